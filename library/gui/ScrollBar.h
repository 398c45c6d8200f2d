/*
 * Declares a scroll bar over integer units and the arrow buttons it is built from. The bar creates
 * both buttons and passes itself to them; a button scrolls by calling back into its owner. Users
 * of the bar set limits and a visible range, and hear of changes through ChangeBroadcaster. Pixel
 * positions of the thumb are derived from the range and recomputed when range or layout changes.
 */
#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "library/gui/KeyListener.h"

namespace VOKA
{

class ScrollBar;

/** One of the two arrow buttons of a scroll bar; fires on press and
    repeats while held (first after 200 ms, then every 50 ms). */
class ScrollbarButton : public Component, private Timer
{
public:
    /** direction: 0 up, 1 right, 2 down, 3 left. */
    ScrollbarButton(int direction, ScrollBar& owner);
    ~ScrollbarButton() override;

    // Public because ScrollBar rewrites it when its orientation changes.
    int direction;

    virtual void clicked();
    virtual void paintButton(GraphicsContext& g, bool isMouseOver, bool isButtonDown);

    void paint(GraphicsContext& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;

private:
    // The bar must outlive its buttons, which use this to scroll and to paint.
    ScrollBar& owner;
    void timerTick() override;
};

/** A horizontal or vertical scroll bar over an integer range: limits
    (minimum, maximum) and a visible range (start, size) inside them. */
class ScrollBar : public Component, public KeyListener, public ChangeBroadcaster, public Timer
{
public:
    explicit ScrollBar(bool isVertical);
    ~ScrollBar() override;

    void setRangeLimits(int newMinimum, int newMaximum);
    void setCurrentRange(int newStart, int newSize);
    // Moves the range at its present size; only setCurrentRange changes the size.
    void setCurrentRangeStart(int newStart);
    void setSingleStepSize(int step) { singleStepSize = step; }
    void setOrientation(bool shouldBeVertical);

    int getMinimumRangeLimit() const noexcept { return minimum; }
    int getMaximumRangeLimit() const noexcept { return maximum; }
    int getCurrentRangeStart() const noexcept { return rangeStart; }
    int getCurrentRangeSize() const noexcept { return rangeSize; }
    int getSingleStepSize() const noexcept { return singleStepSize; }
    bool isVerticalBar() const noexcept { return isVertical; }

    int getThumbAreaStart() const noexcept { return thumbAreaStart; }
    int getThumbAreaSize() const noexcept { return thumbAreaSize; }
    int getThumbStart() const noexcept { return thumbStart; }
    int getThumbSize() const noexcept { return thumbSize; }
    ScrollbarButton* getUpButton() const noexcept { return upButton; }
    ScrollbarButton* getDownButton() const noexcept { return downButton; }

    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;
    void paint(GraphicsContext& g) override;
    void resized() override;

    using Component::keyPressed;
    // The using-declaration above is needed because this overload would otherwise hide Component's
    // own keyPressed.
    void keyPressed(const KeyPress& key, Component* originatingComponent) override;
    void timerTick() override;

private:
    int minimum = 0, maximum = 100, rangeStart = 0, rangeSize = 1, singleStepSize = 1;
    // Pixels along the bar's long axis. thumbStart counts from the bar's edge, not the track's, so
    // it includes thumbAreaStart.
    int thumbAreaStart = 0, thumbAreaSize = 1, thumbStart = 0, thumbSize = 0;
    // The first two are fixed at the press as the reference for mouseDrag; lastMousePos follows
    // the pointer for paging.
    int dragStartMousePos = 0, dragStartThumbStart = 0, lastMousePos = 0;
    bool isVertical;
    bool isDraggingThumb = false;
    // Raw pointers, owned as child components and freed by deleteAllChildren.
    ScrollbarButton* upButton = nullptr;
    ScrollbarButton* downButton = nullptr;

    void updateThumbPosition();
    int positionAlong(const MouseEvent& e) const { return isVertical ? e.y : e.x; }
    void pageTowards(int pos);
};

} // namespace VOKA
