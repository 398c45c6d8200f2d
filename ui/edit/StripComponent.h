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

class StripComponentButtons;
class TimeWindow;

/** The strip that shows one clip in its track's clip holder. It holds the
    clip for its whole life; the wave and MIDI strips build on it, and the
    recording strip is one made for no clip.

    It covers the part of the clip that lies in the edit's visible range and
    maps between that span of time and its pixels. A press selects the clip
    (a click on one of several selected clips narrows the selection on
    release); drags on the body go to the clip holder, or with alt to the
    track holder's lasso. The StripManager makes strips, hands them out again
    and deletes those no holder shows. */
class StripComponent : public VOKA::Component,
                       public TopicalTipComponent,
                       private SelectableListener,
                       private VOKA::ChangeListener
{
public:
    explicit StripComponent(Clip& clip);
    ~StripComponent() override;

    bool hasClip() const noexcept { return clip != nullptr; }
    Clip& getClip() const noexcept { return *clip; }
    int getTrackIndex() const noexcept { return trackIndex; }

    virtual double getStartTime() const;
    virtual double getEndTime() const;

    //==============================================================================
    /** Places the strip over the part of its clip inside [visibleStart,
        visibleEnd) of the holder's time line; a strip the holder does not
        show, or with nothing in view, gets no size. */
    virtual void positionInHolder(TimeWindow& holder, double visibleStart, double visibleEnd, int trackIndex);

    /** The span of edit time the strip's width shows; what a placement
        stores, for strips shown outside a clip holder too. */
    virtual void setVisibleTimes(double startTime, double endTime);
    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleEnd() const noexcept { return visibleEnd; }

    /** Set and cleared by the clip holder while it shows the strip. */
    void setShownByHolder(bool shown) noexcept { shownByHolder = shown; }
    bool isShownByHolder() const noexcept { return shownByHolder; }

    /** Edit time to a pixel of the strip, and back. */
    int timeToX(double editTime) const;
    double xToTime(int x) const;
    /** Time from the clip's start to a pixel of the strip, and back. */
    int timeInClipToX(double clipTime) const;
    double xToTimeInClip(int x) const;
    /** A distance in pixels as a duration. */
    double xToDuration(double dx) const;

    bool isStartClipped() const noexcept { return visibleStart > clipStartTime; }
    bool isEndClipped() const { return getEndTime() > visibleEnd; }

    /** Greys the strip where it shows clip times (from the clip's start)
        outside rangeStart..rangeEnd: where the clip has no source to play. */
    void shadeOutsideRange(VOKA::GraphicsContext& g, double rangeStart, double rangeEnd);

    //==============================================================================
    /** An optional bar across the top (the strip owns it); the wave strip
        draws below it while it is visible. */
    void setTitleComponent(VOKA::Component* newTitle);
    VOKA::Component* getTitleComponent() const noexcept { return titleComponent; }
    /** The title's height when it shows, else 0. */
    int getTitleHeight() const;

    //==============================================================================
    /** The handle bar, present while the clip is selected. */
    void showButtons();
    void hideButtons();
    StripComponentButtons* getButtons() const noexcept { return buttons; }

    //==============================================================================
    /** Whether the main window has the clip selected. */
    bool isSelected() const;
    /** Told when the clip became selected or stopped being selected. */
    virtual void selectionStateChanged();
    /** Told when the clip changed: re-reads what the strip shows of it and,
        inside a clip holder, places itself again. */
    virtual void selectedObjectChanged();
    /** An audio file was rewritten on disk; strips that draw a file's overview drop it. */
    virtual void sourceFileChanged(const VOKA::File&) {}
    /** Told instead of a placement when the holder's track no longer has the clip. */
    virtual void clipLeftTrack() {}

    VOKA::String getTipText() override;

    void resized() override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    VOKA::MouseCursor getMouseCursor() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent&) override {}
    void focusGained() override {}

protected:
    /** A strip of no clip (the recording strip). */
    StripComponent();

    double clipStartTime = 0.0, visibleStart = 0.0, visibleEnd = 1.0;

    /** Hands a press (0), drag (1) or release (2) to the row holding the strip. */
    void passToParent(const VOKA::MouseEvent& e, int which);

private:
    ClipPtr clip;
    int trackIndex = -1;
    VOKA::Component* titleComponent = nullptr;
    StripComponentButtons* buttons = nullptr;
    bool wasSelected = false;
    bool listeningToSelection = false;
    bool shownByHolder = false;
    bool lassoing = false;
    bool forwardingDeferred = false;
    int mouseDownX = 0, mouseDownY = 0;

    void lassoStep(const VOKA::MouseEvent& e);
    void selectableObjectChanged(Selectable*) override;
    void selectableObjectAboutToBeDeleted(Selectable*) override {}
    void changeCallback(void*) override;
};
