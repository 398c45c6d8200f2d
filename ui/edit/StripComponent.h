#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"
#include "model/Clip.h"
#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"

namespace VOKA
{
class GraphicsContext;
}

/** The strip that shows one clip in its track's clip holder. It holds the
    clip for its whole life; the wave and MIDI strips build on it.

    It keeps the clip's start and the span of edit time its width shows, and
    maps between clip times and its pixels. It follows the clip (a change
    refreshes it) and the main window's selection (a press selects the clip).
    Moving and trimming by dragging come with the clip holder. Every strip is
    listed by the StripManager for as long as it lives. */
class StripComponent : public VOKA::Component,
                       public TopicalTipComponent,
                       private SelectableListener,
                       private VOKA::ChangeListener
{
public:
    explicit StripComponent(Clip& clip);
    ~StripComponent() override;

    Clip& getClip() const noexcept { return *clip; }
    int getTrackIndex() const noexcept { return trackIndex; }

    virtual double getStartTime() const { return clip->getStart(); }
    virtual double getEndTime() const { return clip->getEnd(); }

    //==============================================================================
    /** The span of edit time that the strip's width shows (the part of the
        clip in view); the holder sets the bounds to match. */
    virtual void setVisibleRange(double startTime, double endTime);
    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleEnd() const noexcept { return visibleEnd; }

    /** Clip time (0 = the clip's start) to a pixel of the strip. */
    int timeToX(double clipTime) const;
    double xToClipTime(int x) const;
    double xToEditTime(int x) const;
    /** A distance in pixels as a duration. */
    double xDistanceToTime(double dx) const;

    /** Darkens the strip where it shows clip times before contentStart or
        after contentEnd: where the clip has no source to play. */
    void shadeOutsideContent(VOKA::GraphicsContext& g, double contentStart, double contentEnd);

    //==============================================================================
    /** An optional bar across the top (the strip owns it); the wave strip
        draws below it while it is visible. */
    void setTitleComponent(VOKA::Component* newTitle);
    VOKA::Component* getTitleComponent() const noexcept { return titleComponent; }
    /** The title's height when it shows, else 0. */
    int getTitleHeight() const;

    //==============================================================================
    /** Whether the main window has the clip selected. */
    bool isSelected() const;
    /** Told when the clip became selected or stopped being selected. */
    virtual void selectionStateChanged();
    /** Told when the clip changed: re-reads what the strip shows of it. */
    virtual void selectedObjectChanged();
    /** An audio file was rewritten on disk; strips that draw a file's overview drop it. */
    virtual void sourceFileChanged(const VOKA::File&) {}
    /** Told instead of a placement when the holder's track no longer has the clip. */
    virtual void clipLeftTrack() {}

    VOKA::String getTipText() override;

    void resized() override;
    /** A press selects the clip (command toggles, shift extends). */
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

protected:
    double clipStartTime = 0.0, visibleStart = 0.0, visibleEnd = 1.0;

private:
    ClipPtr clip;
    int trackIndex = -1;
    VOKA::Component* titleComponent = nullptr;
    bool wasSelected = false;
    bool listeningToSelection = false;

    void selectableObjectChanged(Selectable*) override;
    void selectableObjectAboutToBeDeleted(Selectable*) override {}
    void changeCallback(void*) override;
};
