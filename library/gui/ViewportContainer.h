#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/gui/ScrollBar.h"
#include "library/gui/ViewportComponent.h"

namespace VOKA
{

/** A scrolling frame: shows the part of one ViewportComponent that fits and
    keeps a horizontal and a vertical scroll bar in step with it. */
class ViewportContainer : public Component, public ChangeListener
{
public:
    /** The scroll bars work in this fixed range. */
    static constexpr int scrollRange = 262143;

    ViewportContainer();
    ~ViewportContainer() override;

    /** Takes ownership; the previous content is deleted. */
    void setViewedComponent(ViewportComponent* content);
    ViewportComponent* getViewedComponent() const noexcept { return viewedComponent.get(); }

    void setViewPosition(int x, int y);
    void setViewPositionProportionately(double proportionX, double proportionY);
    double getViewPositionProportionX() const;
    double getViewPositionProportionY() const;
    double getVisibleProportionX() const;
    double getVisibleProportionY() const;

    void updateScrollBars();
    /** 0x01/0x04 allow the horizontal bar, 0x02/0x08 the vertical one. */
    void setScrollBarFlags(uint16 flags);
    void setScrollBarThickness(int thickness);
    int getScrollBarThickness() const noexcept { return scrollBarThickness; }

    ScrollBar* getVerticalScrollBar() const noexcept { return verticalScrollBar; }
    ScrollBar* getHorizontalScrollBar() const noexcept { return horizontalScrollBar; }

    void handleCommand(int commandId) override;
    void resized() override;
    void changeCallback(void* source) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;
    void keyPressed(const KeyPress& key) override;

private:
    // Owned, but held by a handle: only the very component given is ever deleted.
    ComponentHandle<ViewportComponent> viewedComponent;
    int scrollBarThickness = 18;
    int contentX = 0, contentY = 0, contentWidth = 0, contentHeight = 0;
    ScrollBar* horizontalScrollBar = nullptr;
    ScrollBar* verticalScrollBar = nullptr;
    uint16 scrollBarFlags = 0x0C;

    void copyContentBounds();
    void tellVisibleArea();
};

} // namespace VOKA
