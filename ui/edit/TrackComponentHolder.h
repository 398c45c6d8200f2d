#pragma once

#include "library/core/Array.h"
#include "library/gui/Component.h"
#include "model/Edit.h"
#include "ui/TopicalTipComponent.h"

class Selectable;
class TimeBar;
class TrackComponent;
class StripWindow;

/** The track area of the edit view: one TrackComponent per track, stacked
    by the edit's track layout, over three columns shared by every row (the
    headers, the clip area in step with the time bar above it, the filter
    area). It keeps the rows in step with the edit's tracks, draws the bar
    lines and the lasso over them, and takes the mouse where no row covers:
    cursor and zoom drags, and the alt-lasso that selects clips. */
class TrackComponentHolder : public VOKA::Component, public EditListener, public TopicalTipComponent
{
public:
    /** Without a time bar (a holder shown on its own) the clip area's own
        width stands in for the time bar's. */
    TrackComponentHolder(Edit& edit, TimeBar* timeBar = nullptr);
    ~TrackComponentHolder() override;

    Edit& getEdit() const noexcept { return edit; }
    TimeBar* getTimeBar() const noexcept { return timeBar; }
    StripWindow* getStripWindow() const;

    double getSecondsPerPixel() const noexcept { return secondsPerPixel; }
    int getClipLeft() const noexcept { return clipLeft; }
    int getClipRight() const noexcept { return clipRight; }
    float getClipAreaProportion() const noexcept { return clipAreaProportion; }
    /** 0.5 .. 0.9 of the width; the caller lays out again. */
    void setClipAreaProportion(float p);

    int getTrackTop(int index) const;
    int getTrackIndexAt(int y) const;
    double clipXToTime(int x) const;
    int clipTimeToX(double t) const;
    float clipTimeToXExact(double t) const;

    /** The row showing the track, or null. */
    TrackComponent* getTrackComponent(const Track* track) const;
    TrackComponent* getTrackComponent(int trackIndex) const;
    void syncTrackComponents();
    /** Every row reads its track again: clips, warning sign, filter boxes.
        What a track shows can change without the edit changing, as when its
        plug-ins get their instances once the edit is shown. */
    void refreshTrackComponents();

    /** One step of the lasso at (x, y) of the holder; starts one when none runs. */
    void dragLasso(int x, int y, const VOKA::ModifierKeys& mods);
    void endLasso();
    bool isLassoActive() const noexcept { return lassoActive; }

    void updateZoom();
    void refreshAutomationEditors();

    void viewRangeChanged() override;
    void cursorPositionChanged(double) override;
    void editChanged() override;
    void trackLayoutChanged() override;
    void muteOrSoloChanged() override;

    VOKA::String getTipText() override;

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;

    /** The clip area's width in pixels: the time bar's, or the holder's own. */
    int getTimeWidth() const;

private:
    Edit& edit;
    TimeBar* timeBar;
    double secondsPerPixel = 0.0;
    bool isCursorDrag = false;
    bool pressLeftOfFilterColumn = false;
    int clipLeft = 0, clipRight = 0;
    float clipAreaProportion = 0.8f;
    bool lassoActive = false;
    double lassoStartTime = 0.0, lassoEndTime = 0.0;
    double lassoStartTrack = 0.0, lassoEndTrack = 0.0;
    VOKA::Array<Selectable*> selectionBeforeLasso;
    bool barLinesDrawn = false;

    int toTimeBarX(int x) const;
    void repaintLasso();
    void getLassoPixels(int& x1, int& x2, int& y1, int& y2) const;
    void updateVerticals();
    int countTrackComponents() const;
};
