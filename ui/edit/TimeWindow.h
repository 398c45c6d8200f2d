#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/gui/Component.h"
#include "model/Edit.h"

/** A component that lays time out along x over the edit's visible range,
    scaled to its own width: every time window of one edit shows the same
    stretch of time. It carries the three gestures that move the view or the
    cursor (zoom drag, pan drag, cursor drag); subclasses start them from
    their mouse handlers. While a button is held, drag steps keep coming
    every 40 ms even when the mouse stands still. */
class TimeWindow : public VOKA::Component, public EditListener, private VOKA::AsyncUpdater
{
public:
    explicit TimeWindow(Edit& edit);
    ~TimeWindow() override;

    Edit& getEdit() const noexcept { return edit; }

    int timeToX(double t) const;
    double timeToXExact(double t) const;
    double xToTime(int x) const;
    double pixelsToDuration(int pixels) const;
    double getCursorTime() const;

    bool isDraggingView() const noexcept { return isDragging; }

    /** Dragging away from the anchor zooms in, towards it zooms out; the
        anchor time keeps its pixel. */
    void beginZoomDrag(int x, double anchorTime);
    void zoomDrag(int x);
    /** The time under the mouse stays under the mouse; start with beginZoomDrag
        or beginCursorDrag, which store the range. */
    void panDrag(int x);

    /** With panView the view moves under the cursor instead of the cursor moving. */
    void beginCursorDrag(int x, bool panView);
    void dragCursorTo(int x, bool snap);
    void endCursorDrag(int x, bool snap);
    /** Ends a cursor drag whose release will not come here: the transport
        hears of its end as from the release, and the cursor stays where the
        last step put it. The window's going runs it. */
    void stopCursorDrag();

protected:
    Edit& edit;

private:
    int dragStartX = 0;
    int anchorX = 0;
    int lastDragX = 0;
    double dragStartTime = 0.0;
    double anchorTime = 0.0;
    double viewStartAtDragStart = 0.0;
    double viewLengthAtDragStart = 0.0;
    bool panView = false;
    bool isDragging = false;
    bool cursorDragging = false; // the transport was told of this window's drag

    void storeViewRange();
    void asyncUpdateCallback() override;
    void moveCursor(double t, bool snap);
};
