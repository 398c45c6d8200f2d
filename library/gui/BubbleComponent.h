#pragma once

#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "library/graphics/Path.h"
#include "library/graphics/TextLayout.h"
#include "library/gui/Component.h"

namespace VOKA
{

/** A speech bubble pointing at a spot in its parent; it goes after a time,
    on a click, or when deleted, and fades out as it goes. */
class BubbleComponent : public Component, public Timer
{
public:
    explicit BubbleComponent(int fadeOutMs);
    ~BubbleComponent() override;

    enum Placement
    {
        above = 1,               // pointer down, bubble above the point
        belowWhenInUpperHalf = 2 // with above: below instead when the point is in the upper half
    };

    /** (x, y) in the parent's co-ordinates; the bubble must already be a child
        of that parent. timeoutMs 0 keeps it until a click or deletion. */
    void showAt(int x, int y, const String& text, int timeoutMs, int placementFlags, bool dismissOnClick);

    /** Fades out and stops the time-out (also hides at once). */
    virtual void timerCallback();

    /** Where the pointer lies inside the bubble. */
    int getPointerX() const noexcept { return pointerX; }
    int getPointerY() const noexcept { return pointerY; }
    int getContentHeight() const noexcept { return contentHeight; }
    const Path& getBubblePath() const noexcept { return bubblePath; }

    void timerTick() override;
    void mouseDown(const MouseEvent& e) override;
    void paint(GraphicsContext& g) override;

private:
    int contentHeight = 0;
    int fadeOutMs;
    Path bubblePath, bubbleOutline;
    ComponentHandle<> watchedComponent;
    TextLayout textLayout;
    Time timeShown;
    int pointerX = 0, pointerY = 0;

    void stopWatching();
};

} // namespace VOKA
