/*
 * Sizes a bubble around its wrapped text, places it so that its pointer meets a given point, and
 * fades it out later. showAt does the layout, positioning and path building in one pass, then
 * starts the time-out and click watching; paint reuses the stored results. The time-out and an
 * accepted click both end in timerCallback, while the destructor does its own fade if the bubble
 * is still visible.
 */
#include "library/gui/BubbleComponent.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/LookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

BubbleComponent::BubbleComponent(int fadeLengthMs) : fadeOutMs(fadeLengthMs) { setReceivesMouseClicks(false); }

BubbleComponent::~BubbleComponent()
{
    stopWatching();
    stopTimer();

    // leaves a fading snapshot in the bubble's place
    if (isVisible() && getParentComponent() != nullptr)
        fadeOutComponent(fadeOutMs, 0, 0, 1.0f);
}

void BubbleComponent::stopWatching()
{
    if (auto* watched = watchedComponent.get())
        watched->removeMouseListener(this);

    watchedComponent.reset();
}

void BubbleComponent::showAt(int x, int y, const String& text, int timeoutMs, int placementFlags, bool dismissOnClick)
{
    LookAndFeel& lf = getLookAndFeel();
    const Font font(lf.getBubbleFont());

    textLayout.setText(text, font);
    textLayout.layoutBalanced(256, Justification(Justification::centredLeft));

    contentHeight = textLayout.getHeight() + (int) std::nearbyint(0.6 * font.getHeight());
    const int w = textLayout.getWidth() + 24;
    const int h = contentHeight + 60;
    setSize(w, h);

    const int parentW = getParentWidth();
    const int parentH = getParentHeight();

    // The pointer sits 20% or 80% along the body, so the bubble extends towards the parent's
    // roomier side. For text 188 wide, w is 212 and the body 200, giving pointerX 40 in the left
    // half and 160 in the right.
    const bool left = x <= parentW / 2;
    const bool isAbove =
        (placementFlags & above) != 0 && !((placementFlags & belowWhenInUpperHalf) != 0 && y <= parentH / 2);

    const float bodyWidth = (float) (w - 12);
    pointerX = left ? (int) (bodyWidth * 0.2f) : (int) (bodyWidth * 0.8f);
    const int d = (h - contentHeight) / 8;
    pointerY = isAbove ? h - d : d;

    // Near an edge the clamp wins over the pointer, which may then miss the point. A bubble larger
    // than its parent goes to 0.
    const int newX = jlimit(0, std::max(0, parentW - w), x - pointerX);
    const int newY = jlimit(0, std::max(0, parentH - h), y - pointerY);
    setBounds(newX, newY, w, h);

    bubblePath = lf.getBubblePath(bodyWidth - 2.0f, (float) contentHeight, (float) (h - contentHeight) * 0.5f);

    const float cx = bodyWidth / 2.0f, cy = (float) h / 2.0f;
    // Mirrors about the body's centre, which relies on the look-and-feel's path having its pointer
    // at the lower right.
    bubblePath.applyTransform(
        AffineTransform().translated(-cx, -cy).scaled(left ? -1.0f : 1.0f, isAbove ? 1.0f : -1.0f).translated(cx, cy));
    bubbleOutline = lf.getBubbleOutline(bubblePath);

    setVisible(true);
    // A time-out left from an earlier call must not end a bubble now shown with timeoutMs 0.
    stopTimer();
    if (timeoutMs > 0)
        startTimer(timeoutMs);

    stopWatching();

    if (dismissOnClick && isShowing())
    {
        // The bubble takes no mouse clicks itself, so it listens through its outermost ancestor.
        Component* top = this;
        while (top->getParentComponent() != nullptr)
            top = top->getParentComponent();

        top->addMouseListener(this, true);
        watchedComponent = top;
    }

    repaint();
    timeShown = Time::getCurrentTime();
}

void BubbleComponent::timerTick() { timerCallback(); }

void BubbleComponent::timerCallback()
{
    stopTimer();
    if (isVisible())
        fadeOutComponent(fadeOutMs, 0, 0, 1.0f);
}

void BubbleComponent::mouseDown(const MouseEvent&)
{
    // the click that brought the bubble up must not dismiss it
    if (Time::getCurrentTime().toMilliseconds() - timeShown.toMilliseconds() > 500)
        timerCallback();
}

void BubbleComponent::paint(GraphicsContext& g)
{
    getLookAndFeel().drawBubble(g, bubblePath, bubbleOutline, textLayout, 8, (getHeight() - contentHeight) / 2,
                                getWidth() - 28, contentHeight);
}

} // namespace VOKA
