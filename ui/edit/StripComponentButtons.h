#pragma once

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "model/MediaId.h"
#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"

#include <vector>

class Clip;
class Edit;
class StripComponent;
class TempoSequence;
class TrackClipHolder;

/** The state of one dragged clip when its drag started. */
struct ClipDragRecord
{
    Clip* clip = nullptr;
    SelectableHandle handle; // an undo during the drag may delete the clip
    double start = 0.0, length = 0.0, offset = 0.0, speed = 1.0, maximumLength = 0.0;
    int trackIndex = 0;
};

/** The six handle shapes in a unit square, filled even-odd so that an
    inner figure cuts a hole (a hole: the contents stay put). */
class StandardDraggerShapes
{
public:
    static StandardDraggerShapes* getInstance();
    const VOKA::Path& getShape(int kind) const { return shapes[kind]; }

private:
    StandardDraggerShapes();
    VOKA::Path shapes[6];
};

class StripComponentButtons;

/** One handle of the bar: kinds 0, 1 move the start, 2 both ends, 3 slips
    the contents, 4, 5 move the end; with alt the end kinds stretch. */
class StripDraggerButton : public VOKA::Component, public TopicalTipComponent
{
public:
    StripDraggerButton(StripComponentButtons& bar, int kind);

    int getKind() const noexcept { return kind; }

    VOKA::String getTipText() override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseMove(const VOKA::MouseEvent&) override { repaint(); }
    void mouseEnter(const VOKA::MouseEvent&) override { repaint(); }
    void mouseExit(const VOKA::MouseEvent&) override { repaint(); }
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    StripComponentButtons& bar;
    int kind;
    const VOKA::Path* shape;
    VOKA::AffineTransform shapeTransform;
};

/** The handle bar along the top of a selected clip's strip. Dragging it
    moves or copies the selected clips; its handles trim, slip and stretch
    them. Each drag applies live, silent changes to every selected clip and
    at its end replaces them by undoable ones in one undo step. */
class StripComponentButtons : public VOKA::Component, public TopicalTipComponent
{
public:
    StripComponentButtons(Clip& clip, StripComponent& strip);
    ~StripComponentButtons() override;

    StripDraggerButton* getHandle(int kind) const noexcept { return handles[kind]; }
    int getNumDragRecords() const noexcept { return (int) dragRecords.size(); }

    void startDrag(int screenX, int screenY, int mode, bool stretch);
    VOKA::String dragTo(int screenX, int screenY, bool finalStep);
    void endDrag(int screenX, int screenY);

    double moveClips(double dt, double mouseBeats, bool snap, const TempoSequence& seq, const ClipDragRecord& ref,
                     bool undoable, int trackDelta, bool neighbourSnap, bool shiftHeld);
    double moveStart(double dt, bool withContents, bool snap, const TempoSequence& seq, const ClipDragRecord& ref,
                     bool undoable, double minimumLength, bool neighbourSnap);
    double moveEnd(double dt, bool withContents, bool snap, const TempoSequence& seq, const ClipDragRecord& ref,
                   bool undoable, double minimumLength, bool neighbourSnap);
    double moveEnds(double dt, double mouseBeats, bool snap, const TempoSequence& seq, const ClipDragRecord& ref,
                    bool undoable, bool neighbourSnap);
    double slipContents(double dt, double mouseBeats, bool snap, const TempoSequence& seq, const ClipDragRecord& ref,
                        bool undoable);
    double stretchClips(double dt, double mouseBeats, bool atEnd, bool snap, const TempoSequence& seq,
                        const ClipDragRecord& ref, bool undoable, bool neighbourSnap);

    void applyMove(const ClipDragRecord& r, const TempoSequence& seq, double beatDelta, bool undoable);
    bool snapEdgeToNeighbours(const ClipDragRecord& r, double& beatDelta, double& timeDelta, const TempoSequence& seq,
                              bool snapStart, bool snapEnd, double distance, int trackDelta);
    bool snapMoveToNeighbours(double& beatDelta, const TempoSequence& seq, bool snapStart, bool snapEnd,
                              double distance, int trackDelta);

    VOKA::String getTipText() override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    Clip* clip;
    StripComponent* strip;
    // Leaving the edit screen deletes the rows while this bar (with its strip)
    // lives a moment longer, and the mouse and the drag repeater still reach it
    VOKA::ComponentHandle<TrackClipHolder> holder;
    StripDraggerButton* handles[6] = {};
    std::vector<ClipDragRecord> dragRecords;
    std::vector<MediaId> copyIds; // a copy drag's silent copies, until its release
    double earliestStart = 0.0, dragStartTime = 0.0;
    int dragMode = 6, startTrackIndex = 0, lastDragX = 0;
    bool stretching = false, barDragging = false, copying = false, modifierReleased = true;
    bool previewing = false;

    const ClipDragRecord* referenceRecord() const;
    /** True, and the drag dropped, when its rows or any of its clips have gone
        since it started: nothing more is done to the clips. */
    bool isDragCut();
    /** Ends a drag before its release: the clips left go back to their state
        at the press. */
    void dropDrag();
    void restore(const ClipDragRecord& r);
    void removeLiveCopies(Edit* edit);
    void previewAt(double time);
    double neighbourDistance() const;
};
