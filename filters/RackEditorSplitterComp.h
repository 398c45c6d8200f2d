#pragma once

#include "library/gui/Component.h"

#include <functional>

/** The strip along the top of the rack editor area: dragging it sets how
    much of the edit window the area takes. */
class RackEditorSplitterComp : public VOKA::Component
{
public:
    RackEditorSplitterComp();
    ~RackEditorSplitterComp() override;

    /** The window whose height the area shares, and what it does with a new
        share; without them a drag does nothing. */
    std::function<VOKA::Component*()> findWindow;
    std::function<void(float)> setProportion;

    /** The share for a drag to mouseY (window coordinates) that began at pressY. */
    static float proportionFor(int mouseY, int pressY, int windowHeight) noexcept;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;

private:
    int pressY = 0;
};
