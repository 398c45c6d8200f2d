#pragma once

#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class KeyboardComp;

/** The arrow handle above or below the pop-out keyboard: dragging it zooms
    the pitch view with the opposite edge held still, and a click offers the
    octave ranges. */
class KeyboardResizerComp : public VOKA::Component, public TopicalTipComponent
{
public:
    KeyboardResizerComp(KeyboardComp& keyboard, bool isTop);
    ~KeyboardResizerComp() override;

    bool isTopHandle() const noexcept { return isTop != 0; }

    VOKA::String getTipText() override;
    VOKA::MouseCursor getMouseCursor() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    int isTop;
    KeyboardComp& keyboard;
    bool over = false, pressed = false, dragging = false;

    int toKeyboardY(int y) const;
};
