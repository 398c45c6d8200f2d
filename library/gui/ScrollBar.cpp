/*
 * Maps an integer range onto a draggable thumb and back. Paging, dragging, keys, the wheel and the
 * arrow buttons all go through setCurrentRangeStart, which clamps the start, recomputes the thumb
 * and broadcasts only if the start changed. updateThumbPosition turns range units into pixels and
 * mouseDrag does the reverse, so the two formulas must stay in step. resized sets the track both
 * depend on. Bar and buttons each use their own timer to repeat while the mouse is held.
 */
#include "library/gui/ScrollBar.h"

#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

ScrollbarButton::ScrollbarButton(int dir, ScrollBar& ownerBar) : Component(String()), direction(dir), owner(ownerBar) {}

ScrollbarButton::~ScrollbarButton() { stopTimer(); }

void ScrollbarButton::clicked()
{
    if (direction == 1 || direction == 2)
        owner.setCurrentRangeStart(owner.getCurrentRangeStart() + owner.getSingleStepSize());
    else
        owner.setCurrentRangeStart(owner.getCurrentRangeStart() - owner.getSingleStepSize());
}

void ScrollbarButton::paintButton(GraphicsContext& g, bool over, bool down)
{
    getLookAndFeel().drawScrollbarButton(g, owner, getWidth(), getHeight(), direction, owner.isVerticalBar(), over,
                                         down);
}

void ScrollbarButton::paint(GraphicsContext& g) { paintButton(g, isMouseOver(), isMouseButtonDown()); }

void ScrollbarButton::mouseDown(const MouseEvent&)
{
    repaint();
    startTimer(200);
    clicked();
}

void ScrollbarButton::mouseUp(const MouseEvent&)
{
    stopTimer();
    repaint();
}

void ScrollbarButton::timerTick()
{
    // Checks the actual button state, so repeating ends even if no mouseUp arrived.
    if (!isMouseButtonDown())
    {
        stopTimer();
        return;
    }
    startTimer(50);
    clicked();
}

//==============================================================================
ScrollBar::ScrollBar(bool vertical) : isVertical(vertical)
{
    upButton = new ScrollbarButton(vertical ? 0 : 3, *this);
    downButton = new ScrollbarButton(vertical ? 2 : 1, *this);
    addVisibleChild(upButton);
    addVisibleChild(downButton);
    updateThumbPosition();
    setRepaintOnMouseMoves(true);
}

ScrollBar::~ScrollBar()
{
    stopTimer();
    // The buttons hold a reference to this bar, so they are deleted while it still exists.
    deleteAllChildren();
}

void ScrollBar::setRangeLimits(int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    setCurrentRangeStart(rangeStart);
    updateThumbPosition();
}

void ScrollBar::setCurrentRange(int newStart, int newSize)
{
    const int oldStart = rangeStart, oldSize = rangeSize;

    // The end is checked first, and the size is cut only if the start then falls below the
    // minimum. With limits 0 to 100, (80, 40) becomes (60, 40), while (0, 150) becomes (-50, 150)
    // and then (0, 100).
    if (newStart + newSize > maximum)
        newStart = maximum - newSize;

    if (newStart < minimum)
    {
        newSize -= minimum - newStart;
        newStart = minimum;
    }

    rangeStart = newStart;
    rangeSize = newSize;
    updateThumbPosition();

    if (rangeStart != oldStart || rangeSize != oldSize)
        broadcastChange(this);
}

void ScrollBar::setCurrentRangeStart(int newStart)
{
    if (newStart < minimum)
        newStart = minimum;
    else if (newStart + rangeSize >= maximum)
        newStart = maximum - rangeSize;

    // Compared after clamping, so pushing against a limit sends no message.
    const bool changed = newStart != rangeStart;
    rangeStart = newStart;
    updateThumbPosition();

    if (changed)
    {
        repaint();
        broadcastChange(this);
    }
}

void ScrollBar::setOrientation(bool shouldBeVertical)
{
    if (shouldBeVertical == isVertical)
        return;

    isVertical = shouldBeVertical;
    upButton->direction = isVertical ? 0 : 3;
    downButton->direction = isVertical ? 2 : 1;
    updateThumbPosition();
}

void ScrollBar::updateThumbPosition()
{
    const int minThumb = getLookAndFeel().getMinimumScrollbarThumbSize();
    const int total = maximum - minimum;

    int newSize = thumbAreaSize;
    // The visible share of the track, in 64 bits because the product can exceed an int. A range of
    // 20 out of 100 on a 200-pixel track gives a 40-pixel thumb.
    if (total > 0)
        newSize = (int) ((int64) rangeSize * thumbAreaSize / total);

    // A tiny share is raised to the look's minimum, but on a short track one pixel stays free for
    // movement.
    if (newSize < minThumb)
        newSize = std::min(minThumb, thumbAreaSize - 1);

    if (newSize > thumbAreaSize)
        newSize = thumbAreaSize;

    int newStart = thumbAreaStart;
    // Spreads the hidden units over the pixels the thumb leaves free, so the last start puts the
    // thumb exactly at the track's end. Continuing the example, start 40 gives 40 * 160 / 80 = 80
    // pixels into the track. The test above keeps the divisor positive.
    if (total > rangeSize)
        newStart += (int) ((int64) (rangeStart - minimum) * (thumbAreaSize - newSize) / (total - rangeSize));

    // Hides the bar when everything fits, and also while the range size is 1 or less, as it is
    // before the owner sets one.
    setVisible(total > rangeSize && rangeSize > 1);

    if (newStart != thumbStart || newSize != thumbSize)
    {
        thumbStart = newStart;
        thumbSize = newSize;
        repaint();
    }
}

void ScrollBar::resized()
{
    LookAndFeel& lf = getLookAndFeel();
    setComponentEffect(lf.getScrollbarEffect());

    const int length = isVertical ? getHeight() : getWidth();
    const int buttonSize = std::min(lf.getScrollbarButtonSize(*this), length / 2);

    if (length >= lf.getMinimumScrollbarThumbSize() + 32)
    {
        thumbAreaStart = buttonSize;
        thumbAreaSize = length - 2 * buttonSize;
    }
    else
    {
        // Without a track the buttons meet in the middle, and the zero size makes paint draw
        // nothing and thumb drags stop.
        thumbAreaStart = length / 2;
        thumbAreaSize = 0;
    }

    if (isVertical)
    {
        upButton->setBounds(0, 0, getWidth(), buttonSize);
        downButton->setBounds(0, thumbAreaStart + thumbAreaSize, getWidth(), buttonSize);
    }
    else
    {
        upButton->setBounds(0, 0, buttonSize, getHeight());
        downButton->setBounds(thumbAreaStart + thumbAreaSize, 0, buttonSize, getHeight());
    }

    updateThumbPosition();
}

void ScrollBar::paint(GraphicsContext& g)
{
    if (thumbAreaSize <= 0)
        return;

    LookAndFeel& lf = getLookAndFeel();
    const int shownThumb = thumbAreaSize > lf.getMinimumScrollbarThumbSize() ? thumbSize : 0;

    if (isVertical)
        lf.drawScrollbar(g, *this, 0, thumbAreaStart, getWidth(), thumbAreaSize, isVertical, thumbStart, shownThumb,
                         isMouseOver(), isMouseButtonDown());
    else
        lf.drawScrollbar(g, *this, thumbAreaStart, 0, thumbAreaSize, getHeight(), isVertical, thumbStart, shownThumb,
                         isMouseOver(), isMouseButtonDown());
}

void ScrollBar::mouseDown(const MouseEvent& e)
{
    isDraggingThumb = false;
    dragStartMousePos = lastMousePos = positionAlong(e);
    dragStartThumbStart = thumbStart;

    // A press beside the thumb pages once now and again after 500 ms; a press on it starts a drag
    // only when there is room to move.
    if (dragStartMousePos < thumbStart)
    {
        setCurrentRangeStart(rangeStart - rangeSize);
        startTimer(500);
    }
    else if (dragStartMousePos > thumbStart + thumbSize)
    {
        setCurrentRangeStart(rangeStart + rangeSize);
        startTimer(500);
    }
    else
    {
        isDraggingThumb = thumbAreaSize > getLookAndFeel().getMinimumScrollbarThumbSize() && thumbAreaSize > thumbSize;
    }
}

void ScrollBar::mouseDrag(const MouseEvent& e)
{
    if (isDraggingThumb)
    {
        // The owner may have laid itself out again since the press (our own
        // scrolling makes it do so): a thumb that now fills its track, or a
        // bar that lost its track, has nowhere to go.
        const int room = thumbAreaSize - thumbSize;
        if (room <= 0 || thumbAreaSize <= getLookAndFeel().getMinimumScrollbarThumbSize())
            return;

        // Where the thumb would start, measured from the track's start. With 160 free pixels and
        // 80 hidden units, 40 pixels move the range by 20. Overshoot past the track is left to the
        // clamp in setCurrentRangeStart.
        const int offset = positionAlong(e) - dragStartMousePos + dragStartThumbStart - thumbAreaStart;
        const int total = maximum - minimum;
        setCurrentRangeStart(minimum + (int) ((int64) offset * (total - rangeSize) / room));
    }
    else
    {
        // timerTick pages towards this position, so paging follows the pointer while the button is
        // held.
        lastMousePos = positionAlong(e);
    }
}

void ScrollBar::mouseUp(const MouseEvent&)
{
    stopTimer();
    isDraggingThumb = false;
    repaint();
}

void ScrollBar::pageTowards(int pos)
{
    // Does nothing once the thumb covers the position, so paging pauses there although the timer
    // keeps running.
    if (pos < thumbStart)
        setCurrentRangeStart(rangeStart - rangeSize);
    else if (pos > thumbStart + thumbSize)
        setCurrentRangeStart(rangeStart + rangeSize);
}

void ScrollBar::timerTick()
{
    if (isDraggingThumb)
        return;

    pageTowards(lastMousePos);
    stopTimer();
    startTimer(50);
}

void ScrollBar::mouseWheelMove(const MouseEvent&, float increment)
{
    // Ten steps per unit of wheel travel, but at least one for the slightest movement: 0.03 gives
    // 0.3, raised to 1. Positive travel moves towards the minimum.
    float amount = increment * 10.0f;

    if (increment < 0)
        amount = std::min(amount, -1.0f);
    else if (increment > 0)
        amount = std::max(amount, 1.0f);

    const float delta = amount * (float) singleStepSize;
    setCurrentRangeStart(rangeStart - (int) std::nearbyint(delta));
}

void ScrollBar::keyPressed(const KeyPress& key, Component*)
{
    if (!isVisible())
        return;

    switch (key.getKeyCode())
    {
        case KeyPress::upKey:
        case KeyPress::leftKey: setCurrentRangeStart(rangeStart - singleStepSize); break;
        case KeyPress::downKey:
        case KeyPress::rightKey: setCurrentRangeStart(rangeStart + singleStepSize); break;
        case KeyPress::pageUpKey: setCurrentRangeStart(rangeStart - rangeSize); break;
        case KeyPress::pageDownKey: setCurrentRangeStart(rangeStart + rangeSize); break;
        case KeyPress::homeKey: setCurrentRangeStart(minimum); break;
        // The clamp turns this into maximum minus the range size, the last full page.
        case KeyPress::endKey: setCurrentRangeStart(maximum); break;
        default: break;
    }
}

} // namespace VOKA
