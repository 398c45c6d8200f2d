/*
 * Draws one row of the filter chooser and turns a click on a type's row into a choice. The
 * constructors settle the text and fetch the picture from ImageCache, and the destructor hands it
 * back. The mouse methods repaint so that paint() can show the hover or pressed state, and
 * mouseUp() passes the type's id to the FilterPopup found among the row's parents.
 */
#include "filters/FilterTreeComponent.h"

#include "filters/FilterPopup.h"
#include "filters/FilterTreeImages.h"
#include "filters/FilterTypes.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageCache.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"

using namespace VOKA;

FilterTreeComponent::FilterTreeComponent(FilterType* t, int width, int height) : Component(String()), type(t)
{
    text = type != nullptr ? type->name : String();
    setSize(width, height);

    // Tested ahead of isPlugin, so this name gets its own picture whichever kind the type is.
    if (text == "ReWire Device")
    {
        // the picture carries the word, the text completes it
        icon = ImageCache::getFromMemory(reWireLogoPng, reWireLogoPngSize);
        text = " Device";
    }
    else if (type != nullptr && type->isPlugin)
    {
        icon = ImageCache::getFromMemory(pluginFilterPng, pluginFilterPngSize);
    }
    else
    {
        icon = ImageCache::getFromMemory(builtInFilterPng, builtInFilterPngSize);
    }
}

FilterTreeComponent::FilterTreeComponent(const String& folderName, int width, int height)
    : Component(String()), text(folderName), icon(ImageCache::getFromMemory(filterFolderPng, filterFolderPngSize))
{
    setSize(width, height);
}

FilterTreeComponent::~FilterTreeComponent() { ImageCache::release(icon); }

void FilterTreeComponent::mouseEnter(const MouseEvent&) { repaint(); }
void FilterTreeComponent::mouseExit(const MouseEvent&) { repaint(); }
void FilterTreeComponent::mouseDown(const MouseEvent&) { repaint(); }

void FilterTreeComponent::mouseUp(const MouseEvent& e)
{
    repaint();
    // A folder row has no type and stops here, as does a press that was dragged off the row before
    // release.
    if (type == nullptr || !contains(e.x, e.y))
        return;

    for (Component* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* popup = dynamic_cast<FilterPopup*>(c))
        {
            // The row may sit several components deep, so the nearest popup up the chain takes the
            // id. Nothing of the row is used after this call.
            popup->choose(type->uniqueId);
            return;
        }
}

void FilterTreeComponent::paint(GraphicsContext& g)
{
    const int h = getHeight();
    const Font font((float) h * 0.8f, Font::plain);
    const int textWidth = font.getStringWidth(text);
    const int textBoxWidth = textWidth + 16;

    const Image* marker = type != nullptr && type->isSynth && mainWindow != nullptr ? mainWindow->synthMarker : nullptr;
    const int textX = icon != nullptr ? icon->getWidth() + 6 : 4;
    // The highlight's width grows with what the row shows. For a text 50 wide, a picture 15 wide
    // and a marker 24 wide it is 66 + 15 + 28 = 109, with the text's box starting at 21.
    int contentWidth = textBoxWidth;
    if (icon != nullptr)
        contentWidth += icon->getWidth();
    if (marker != nullptr)
        contentWidth += marker->getWidth() + 4;

    if (isMouseOverOrDragging())
    {
        // Stronger while the button is down than while the mouse only hovers.
        g.setColour(SchemeColours::textHighlight.withAlpha(isMouseButtonDown() ? 0.4f : 0.2f));
        g.fillRect(0, 0, contentWidth, h);
    }

    if (icon != nullptr)
    {
        g.setOpacity(1.0f);
        g.drawImageWithin(icon, 4, 0, textX, h, true, false, Justification(Justification::centred), true);
    }

    g.setColour(SchemeColours::filterTreeText);
    g.setFont(font);
    g.drawText(text, textX, 0, textBoxWidth, h, Justification(Justification::centred), true);

    // after the text's box, where the highlight already counts it: placed
    // straight after the text's width it would cover the centred name's end
    if (marker != nullptr)
        g.drawImageWithin(marker, textX + textBoxWidth, 2, 2 * h, h - 2, true, false,
                          Justification(Justification::centredLeft), true);
}
