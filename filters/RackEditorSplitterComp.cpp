#include "filters/RackEditorSplitterComp.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"

using namespace VOKA;

RackEditorSplitterComp::RackEditorSplitterComp() : Component("splitter")
{
    setMouseCursor(MouseCursor(9));
    setRepaintOnMouseMoves(true);
}

RackEditorSplitterComp::~RackEditorSplitterComp() = default;

float RackEditorSplitterComp::proportionFor(int mouseY, int press, int windowHeight) noexcept
{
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
    auto* window = findWindow ? findWindow() : nullptr;
    if (window == nullptr || !setProportion)
        return;
    const auto inWindow = e.getEventRelativeTo(window);
    setProportion(proportionFor(inWindow.y, pressY, window->getHeight()));
}
