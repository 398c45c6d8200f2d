#pragma once

#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class StripWindow;

/** The divider between the clip area and the filter area: dragging it sets
    how wide the clip area is (0.5 .. 0.9 of the track area), a double
    click flips between the narrowest and the widest. */
class UprightResizeComponent : public VOKA::Component, public TopicalTipComponent
{
public:
    UprightResizeComponent();
    VOKA::String getTipText() override;
    VOKA::MouseCursor getMouseCursor() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;

private:
    int mouseDownScreenX = 0, xAtMouseDown = 0;
    StripWindow* getStripWindow() const;
    void apply(float filterAreaWidth, float proportion);
};
