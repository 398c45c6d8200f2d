#pragma once

#include "library/gui/Component.h"

/** The strip along the top of the rack editor area: dragging it sets how
    much of the edit window (the enclosing strip window) the area takes. */
class RackEditorSplitterComp : public VOKA::Component
{
public:
    RackEditorSplitterComp();
    ~RackEditorSplitterComp() override;

    /** The share for a drag to mouseY (window coordinates) that began at pressY. */
    static float proportionFor(int mouseY, int pressY, int windowHeight) noexcept;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;

private:
    int pressY = 0;
};
