#pragma once

#include "library/core/Array.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "model/Track.h"
#include "ui/SelectableComponent.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

class FrozenTrackCover;
class MidiPopoutToolbar;
class TrackClipHolder;
class TrackComponentHolder;

/** The thin band along the bottom of a row: dragging it sets the track's
    height, or with a modifier rescales every track above it. */
class TrackResizerComp : public VOKA::Component, public TopicalTipComponent
{
public:
    TrackResizerComp();
    VOKA::String getTipText() override;
    VOKA::MouseCursor getMouseCursor() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    int pressY = 0;
    // The drag holds its track itself: a key pressed mid-drag may insert or
    // remove tracks above it, and an index would then name a neighbour.
    SelectableHandle draggedTrack;
    double startBottom = 0.0, startHeight = 0.0;
    Edit* getEdit() const;
};

/** The yellow sign beside a track's name while the track may not be heard;
    its text shows in the bubble while the mouse is over it. */
class WarningComponent : public VOKA::Component
{
public:
    WarningComponent() = default;
    void setText(const VOKA::String& newText) { text = newText; }
    const VOKA::String& getText() const noexcept { return text; }
    void paint(VOKA::GraphicsContext& g) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    VOKA::String text;
};

/** One track's row: its header (name, warning sign), the clip area, and
    the filter area (drop slots between the filter boxes, then the mute/solo
    box), with the resizer along the bottom. A click selects the track, a
    drag beyond the row moves it up or down (one undo step), a double click
    toggles its height, a popup click opens the track menu. It also maps MIDI
    notes and controller values to y for the MIDI strips. */
class TrackComponent : public VOKA::Component,
                       public SelectableComponent,
                       public TopicalTipComponent,
                       private VOKA::Timer
{
public:
    explicit TrackComponent(Track& track);
    ~TrackComponent() override;

    Track* getTrack() const noexcept { return track.get(); }
    TrackClipHolder* getClipHolder() const noexcept { return clipHolder; }
    FrozenTrackCover* getFrozenCover() const noexcept { return frozenCover; }
    WarningComponent* getWarning() const noexcept { return warning; }
    TrackResizerComp* getResizer() const noexcept { return resizer; }
    const VOKA::Array<VOKA::Component*>& getFilterAreaComponents() const noexcept { return filterAreaComponents; }
    TrackComponentHolder* getHolder() const;

    void update(bool full);
    void updateRecordingStrip();
    void updateAutomationEditor();
    void rebuildFilterComponents();
    /** Runs the strip manager's pruning at once. */
    static void purgeUnusedStrips();

    //==============================================================================
    // The MIDI view: notes and controller values against y on this row
    int noteToY(int note) const;
    int yToNote(int y) const;
    int getNoteHeight() const;
    int getMidiScrollPixels() const;
    void setMidiScrollPixels(int pixels);
    void setMidiZoom(double a, double b, double proportion);
    int yToControllerValue(int y) const;
    float controllerValueToY(int value) const;

    void showMidiToolbar();
    /** Deletes the toolbar; while a modal loop runs, not before it has ended,
        as one of the toolbar's own menus may be running it. */
    void hideMidiToolbar();
    /** Deletes the toolbar at once, for when its parent goes. */
    void deleteMidiToolbar();
    void refreshMidiToolbar();
    MidiPopoutToolbar* getMidiToolbar() const noexcept { return midiToolbar.get(); }
    /** Places the toolbar beside the strip under the mouse, or hides it when
        it has no place; while a modal loop runs the hiding waits for the
        loop to end, as one of the toolbar's own menus may be running it. */
    void positionMidiToolbar();

    //==============================================================================
    void selectionStateChanged() override;
    void selectedObjectChanged() override;
    VOKA::String getTipText() override;

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void moved() override;

    int getFilterRowY() const noexcept { return filterRowY; }
    int getFilterRowHeight() const noexcept { return filterRowHeight; }

private:
    TrackPtr track;
    TrackClipHolder* clipHolder = nullptr;
    FrozenTrackCover* frozenCover = nullptr;
    VOKA::Array<VOKA::Component*> filterAreaComponents;
    int bottomGap = 3;
    int filterRowY = 0, filterRowHeight = 0;
    int shownTrackIndex = -1;
    TrackResizerComp* resizer = nullptr;
    WarningComponent* warning = nullptr;
    std::unique_ptr<MidiPopoutToolbar> midiToolbar;

    static constexpr int toolbarRecheckMs = 100;
    bool toolbarHideWaiting = false;

    /** Hides or places the toolbar again once the modal loop that held back
        its hiding has ended. */
    void timerTick() override;
    void refreshWarning();
    void showTrackMenu();
    double midiRangeHeight() const;
};
