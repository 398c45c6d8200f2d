#pragma once

#include "library/core/ReferencePtr.h"
#include "library/core/Timer.h"
#include "library/gui/DragAndDropContainer.h"
#include "ui/edit/StripComponent.h"

class WaveAudioClip;
class WaveOverview;
class WaveAudioStrip;

/** One of the two small handles of a selected wave strip that drag the
    length of the clip's fade-in or fade-out. A whole drag is one undo step. */
class FadeDragger : public VOKA::Component, public TopicalTipComponent
{
public:
    FadeDragger(WaveAudioStrip& strip, WaveAudioClip& clip, bool isFadeIn);
    ~FadeDragger() override;

    bool isFadeInDragger() const noexcept { return isFadeIn; }

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    VOKA::String getTipText() override;

private:
    WaveAudioStrip& strip;
    ClipPtr clip;
    bool isFadeIn;
    double startFade = 0.0;
    int dragStartX = 0;
    bool changedDuringDrag = false;
    bool mouseOver = false, dragging = false;

    WaveAudioClip& waveClip() const;
};

/** The strip of a wave clip: the waveform from its source's overview (or a
    note that the file is missing or unreadable), the loop repetitions, the
    source's markers, the fade curves and their handles, the clip's filter
    boxes and its name.

    The mouse drags loop boundaries (only while the clip is selected), and a
    second press within 349 ms auditions the clip through the preview player;
    filter boxes dragged onto the strip join the clip's chain. */
class WaveAudioStrip : public StripComponent, private VOKA::Timer, public VOKA::DragAndDropTarget
{
public:
    explicit WaveAudioStrip(WaveAudioClip* clip);
    ~WaveAudioStrip() override;

    /** The strip's clip as a wave clip, or null. */
    WaveAudioClip* getWaveClip() const;

    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    void selectionStateChanged() override;
    VOKA::String getTipText() override;
    void setVisibleTimes(double startTime, double endTime) override;
    /** The edit window's zoom while the strip is in it, else its own span over its width. */
    double getSecondsPerPixel() const;
    void selectedObjectChanged() override;
    void sourceFileChanged(const VOKA::File& file) override;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragMove(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

    /** The loop boundary under x that a press would drag (1 for the first
        repetition's end, and so on), or -1. */
    int hitTestLoopLine(int x);

    //==============================================================================
    // What the strip shows, for its owner and for tests.
    const VOKA::String& getMessage() const noexcept { return message; }
    WaveOverview* getOverview() const noexcept { return overview.get(); }
    bool isOverLoopLine() const noexcept { return overLoopLine; }
    bool isFilterDragOver() const noexcept { return filterDragOver; }
    bool isPreviewing() const noexcept { return previewing; }
    bool isRepaintTimerRunning() const noexcept { return isTimerRunning(); }
    FadeDragger* getFadeInDragger() const noexcept { return fadeInDragger; }
    FadeDragger* getFadeOutDragger() const noexcept { return fadeOutDragger; }
    const VOKA::Array<double>& getMarkerTimes() const noexcept { return markerTimes; }

    /** The gap, in pixels, below which loop boundaries are neither drawn
        apart nor draggable. */
    static constexpr double minimumBoundarySpacing = 3.0;

private:
    VOKA::ReferencePtr<WaveOverview> overview;
    bool filterDragOver = false;
    bool overviewAttempted = false;
    bool overLoopLine = false;
    VOKA::String message;
    FadeDragger* fadeInDragger = nullptr;
    FadeDragger* fadeOutDragger = nullptr;
    bool draggingLoopLine = false;
    bool changeLoopLength = false;
    double dragStartTime = 0.0;
    VOKA::int64 lastClickTime = 0;
    bool previewing = false;
    VOKA::Array<double> markerTimes { 8 };

    void timerTick() override;
    void layoutFadeDraggers();
    void deleteFadeDraggers();
    void refreshFilterComponents();
    void fetchOverview();
    void paintStrip(VOKA::GraphicsContext& g);
    void paintLoopRepetitions(VOKA::GraphicsContext& g, int top, bool drawWaveform);
    void paintFades(VOKA::GraphicsContext& g, int top);
    void paintName(VOKA::GraphicsContext& g);
    void stopMyPreview();
};
