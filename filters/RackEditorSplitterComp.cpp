/*
 * Resizes the rack editor area by dragging. The press position is kept in the splitter's own
 * coordinates and each drag is measured in those of the enclosing StripWindow, which is searched
 * for up the parent chain; without one a drag does nothing.
 */
#include "filters/RackEditorSplitterComp.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/edit/StripWindow.h"

using namespace VOKA;

RackEditorSplitterComp::RackEditorSplitterComp() : Component("splitter")
{
    setMouseCursor(MouseCursor(9));
    setRepaintOnMouseMoves(true);
}

RackEditorSplitterComp::~RackEditorSplitterComp() = default;

float RackEditorSplitterComp::proportionFor(int mouseY, int press, int windowHeight) noexcept
{
    // Subtracting the press offset gives the splitter's top edge. In a window 800 high, a press at
    // 3 dragged to 203 gives 1 - 200 / 800 = 0.75.
    return windowHeight > 0 ? 1.0f - (float) (mouseY - press) / (float) windowHeight : 0.0f;
}

void RackEditorSplitterComp::paint(GraphicsContext& g)
{
    if (isMouseOverOrDragging())
    {
        g.setColour(SchemeColours::splitterComponentOver);
        g.fillRect(0, 0, getWidth(), getHeight());
    }
}

void RackEditorSplitterComp::mouseDown(const MouseEvent& e) { pressY = e.y; }

void RackEditorSplitterComp::mouseDrag(const MouseEvent& e)
{
    StripWindow* window = nullptr;
    for (auto* p = getParentComponent(); p != nullptr && window == nullptr; p = p->getParentComponent())
        window = dynamic_cast<StripWindow*>(p);
    if (window == nullptr)
        return;
    const auto inWindow = e.getEventRelativeTo(window);
    window->setRackProportion(proportionFor(inWindow.y, pressY, window->getHeight()));
}
