/*
 * Scrolls one content component by moving it inside this frame: scrolling right or down gives the
 * child a more negative position. The content area is copied into this object, and proportions are
 * worked out from that copy until copyContentBounds() refreshes it. Those proportions translate
 * between pixels and the bars' fixed range. Changes of layout end in updateScrollBars(), while bar
 * movements arrive in changeCallback(), which moves the content without writing back to the bars.
 */
#include "library/gui/ViewportContainer.h"

#include "library/gui/KeyPress.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

ViewportContainer::ViewportContainer()
{
    horizontalScrollBar = new ScrollBar(false);
    verticalScrollBar = new ScrollBar(true);

    for (ScrollBar* bar : { horizontalScrollBar, verticalScrollBar })
    {
        bar->addListener(this);
        bar->setRangeLimits(0, scrollRange);
        addChildComponent(bar);
    }

    setAcceptsKeyboardFocus(true);
}

ViewportContainer::~ViewportContainer()
{
    // The bars may still have a change message queued for us.
    horizontalScrollBar->removeListener(this);
    verticalScrollBar->removeListener(this);
    deleteAllChildren();
}

void ViewportContainer::copyContentBounds()
{
    contentX = viewedComponent->getContentX();
    contentY = viewedComponent->getContentY();
    contentWidth = viewedComponent->getContentWidth();
    contentHeight = viewedComponent->getContentHeight();
}

void ViewportContainer::setViewedComponent(ViewportComponent* content)
{
    // Setting the same content again must stop here, or the code below would delete the component
    // it is about to show.
    if (content == viewedComponent)
        return;

    if (auto* old = viewedComponent.get())
        delete old;

    viewedComponent = content;

    if (viewedComponent != nullptr)
    {
        addVisibleChild(viewedComponent);
        copyContentBounds();
    }

    setViewPosition(0, 0);
    // The content was added after the bars, so the bars are raised again to stay on top of it.
    horizontalScrollBar->toFront(false);
    verticalScrollBar->toFront(false);
}

// Needs content: both callers have checked for null. A child at x = -400 is seen from its own x =
// 400 onwards, hence the negation.
void ViewportContainer::tellVisibleArea()
{
    viewedComponent->visibleAreaChanged(-viewedComponent->getX(), -viewedComponent->getY(),
                                        std::min(contentWidth, getWidth()), std::min(contentHeight, getHeight()));
}

void ViewportContainer::setViewPosition(int x, int y)
{
    if (viewedComponent == nullptr)
        return;

    viewedComponent->setBounds(contentX - x, contentY - y, contentWidth, contentHeight);
    tellVisibleArea();
    updateScrollBars();
}

void ViewportContainer::setViewPositionProportionately(double px, double py)
{
    if (viewedComponent == nullptr)
        return;

    // With contentX 0, a content 1000 wide, a frame 200 wide and px 0.5, there are 800 pixels to
    // scroll, so the child goes to -400. The cap at 0 keeps its left edge from moving inside the
    // frame.
    const int newX = std::min(0, contentX - (int) std::trunc(px * (contentWidth - getWidth())));
    const int newY = std::min(0, contentY - (int) std::trunc(py * (contentHeight - getHeight())));
    viewedComponent->setBounds(newX, newY, contentWidth, contentHeight);
    tellVisibleArea();
}

double ViewportContainer::getViewPositionProportionX() const
{
    if (viewedComponent != nullptr && contentWidth > getWidth())
        return -viewedComponent->getX() / (double) (contentWidth - getWidth());
    return 0.0;
}

double ViewportContainer::getViewPositionProportionY() const
{
    if (viewedComponent != nullptr && contentHeight > getHeight())
        return -viewedComponent->getY() / (double) (contentHeight - getHeight());
    return 0.0;
}

double ViewportContainer::getVisibleProportionX() const
{
    return contentWidth > getWidth() ? getWidth() / (double) contentWidth : 1.0;
}

double ViewportContainer::getVisibleProportionY() const
{
    return contentHeight > getHeight() ? getHeight() / (double) contentHeight : 1.0;
}

void ViewportContainer::updateScrollBars()
{
    const bool showV = viewedComponent != nullptr && viewedComponent->getHeight() > 0 && (scrollBarFlags & 0x0A) != 0;
    const bool showH = viewedComponent != nullptr && viewedComponent->getWidth() > 0 && (scrollBarFlags & 0x05) != 0;

    // The bars hide themselves while nothing needs scrolling; bars that are
    // not wanted stay hidden.
    if (!showH)
        horizontalScrollBar->setVisible(false);
    if (!showV)
        verticalScrollBar->setVisible(false);

    if (showH)
    {
        const int thumb = (int) std::lround(scrollRange * getVisibleProportionX());
        const int pos = (int) std::lround(getViewPositionProportionX() * (scrollRange - thumb));
        horizontalScrollBar->setCurrentRange(pos, thumb);
        // The step is scaled from pixels to bar units: 20 pixels of 1000 become 5242. The product
        // is 64-bit because steps above 8192 would overflow an int, and showH guarantees a width
        // above 0.
        horizontalScrollBar->setSingleStepSize(
            (int) ((int64) viewedComponent->getSingleStepX() * scrollRange / viewedComponent->getWidth()));
    }

    if (showV)
    {
        // A content 1000 high in a frame of 250 gives a thumb of 65536. Halfway down, the position
        // is half of the remaining 196607, rounded to 98304.
        const int thumb = (int) std::lround(scrollRange * getVisibleProportionY());
        const int pos = (int) std::lround(getViewPositionProportionY() * (scrollRange - thumb));
        verticalScrollBar->setCurrentRange(pos, thumb);
        verticalScrollBar->setSingleStepSize(
            (int) ((int64) viewedComponent->getSingleStepY() * scrollRange / viewedComponent->getHeight()));
    }

    // Read only now, since setCurrentRange() above may have changed what shows. Each bar stops
    // short of the corner when the other one is visible.
    const bool hVisible = horizontalScrollBar->isVisible();
    const bool vVisible = verticalScrollBar->isVisible();
    const int t = scrollBarThickness;

    verticalScrollBar->setBounds(getWidth() - t, 0, t, getHeight() - (hVisible ? t : 0));
    horizontalScrollBar->setBounds(0, getHeight() - t, getWidth() - (vVisible ? t : 0), t);
}

void ViewportContainer::setScrollBarFlags(uint16 flags)
{
    scrollBarFlags = flags;
    updateScrollBars();
}

void ViewportContainer::setScrollBarThickness(int thickness)
{
    scrollBarThickness = thickness;
    updateScrollBars();
}

void ViewportContainer::handleCommand(int commandId)
{
    if (commandId != ViewportComponent::contentChangedCommandId || viewedComponent == nullptr)
        return;

    // Measured before the new bounds are copied, so that the old size is used. With contentX 0, a
    // child at -400 with 800 pixels to scroll gives 0.5; if the new size leaves 1600 to scroll, it
    // moves to -800.
    const double px = getViewPositionProportionX();
    const double py = getViewPositionProportionY();
    copyContentBounds();
    setViewPositionProportionately(px, py);
    updateScrollBars();
}

void ViewportContainer::resized()
{
    setViewPositionProportionately(getViewPositionProportionX(), getViewPositionProportionY());
    updateScrollBars();
}

void ViewportContainer::changeCallback(void* source)
{
    // The inverse of the position sum in updateScrollBars(): 98304 in a room of 196607 is about
    // 0.5. A thumb that fills the range leaves no room and counts as 0.
    auto proportionOf = [](ScrollBar* bar) {
        const int room = scrollRange - bar->getCurrentRangeSize();
        return room > 0 ? bar->getCurrentRangeStart() / (double) room : 0.0;
    };

    if (source == horizontalScrollBar)
        setViewPositionProportionately(proportionOf(horizontalScrollBar), getViewPositionProportionY());
    else if (source == verticalScrollBar)
        setViewPositionProportionately(getViewPositionProportionX(), proportionOf(verticalScrollBar));
}

void ViewportContainer::mouseWheelMove(const MouseEvent& e, float increment)
{
    if (verticalScrollBar->isVisible())
        verticalScrollBar->mouseWheelMove(e, increment);
    else if (horizontalScrollBar->isVisible())
        horizontalScrollBar->mouseWheelMove(e, increment);
}

// Sideways arrows reach only the horizontal bar, and up, down and page keys only the vertical one;
// other keys go to both.
void ViewportContainer::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code != KeyPress::leftKey && code != KeyPress::rightKey)
        verticalScrollBar->keyPressed(key, this);

    if (code != KeyPress::upKey && code != KeyPress::downKey && code != KeyPress::pageUpKey
        && code != KeyPress::pageDownKey)
        horizontalScrollBar->keyPressed(key, this);
}

} // namespace VOKA
