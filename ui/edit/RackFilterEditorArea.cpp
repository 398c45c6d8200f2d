/*
 * Paints the rack area's background with a one-pixel line along the top; the component is opaque,
 * so the fill must cover all of it.
 */
#include "ui/edit/RackFilterEditorArea.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"

using namespace VOKA;

RackFilterEditorArea::RackFilterEditorArea(Edit& e) : Component("racks"), edit(e) { setOpaque(true); }

RackFilterEditorArea::~RackFilterEditorArea() = default;

void RackFilterEditorArea::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::mainBackground.darker(0.1f));
    g.setColour(Colour(0xff555555u));
    g.fillRect(0, 0, getWidth(), 1);
}
