#include "ui/ClipboardContentsComponentHolder.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "ui/ClipboardContentsComponent.h"

using namespace VOKA;

namespace
{
const int titleHeight = 20;
}

ClipboardContentsComponentHolder::ClipboardContentsComponentHolder()
    : Component("clipboard contents"), list(std::make_unique<ClipboardContentsComponent>())
{
    addChildComponent(list.get());
    list->setVisible(true);
}

ClipboardContentsComponentHolder::~ClipboardContentsComponentHolder() = default;

void ClipboardContentsComponentHolder::resized()
{
    list->setBounds(4, titleHeight, getWidth() - 8, getHeight() - titleHeight - 4);
}

void ClipboardContentsComponentHolder::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::propertyPanelBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 6.0f);
    g.setColour(SchemeColours::propertyPanelText);
    g.setFont(13.0f, Font::bold);
    g.drawText("clipboard", 6, 0, getWidth() - 12, titleHeight, Justification::centredLeft, true);
}
