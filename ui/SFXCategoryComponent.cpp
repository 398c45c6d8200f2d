/*
 * Turns the category ids stored on a media item into display names and draws them as a single
 * line. refresh() rebuilds the list and asks for a repaint, while paint() reads what the last
 * refresh left, so a change to the item shows only after another refresh.
 */
#include "ui/SFXCategoryComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "model/CategoryTreeManager.h"
#include "model/MediaObject.h"

using namespace VOKA;

SFXCategoryComponent::SFXCategoryComponent(const Array<Selectable*>& items)
    : PropertyComponent("categories", "shows the categories that this clip belongs to$mediaobjcategory", items)
{}

SFXCategoryComponent::~SFXCategoryComponent() = default;

void SFXCategoryComponent::refresh()
{
    categoryNames.clear();

    // The first item alone supplies the names; with no items, or a first one that is not a
    // MediaObject, the list stays empty.
    auto* item = getItems().size() > 0 ? dynamic_cast<MediaObject*>(getItems()[0]) : nullptr;
    if (item != nullptr)
    {
        const StringArray ids(item->getCategories());
        for (int i = 0; i < ids.size(); ++i)
        {
            // an id holding a blank is stored in double quotes
            String id(ids[i]);
            // The length test stops a lone quote from counting as both ends. "big cat" in quotes
            // has 9 characters, so substring(1, 8) leaves big cat.
            if (id.length() >= 2 && id.startsWithChar('"') && id.endsWithChar('"'))
                id = id.substring(1, id.length() - 1);
            categoryNames.add(CategoryTreeManager::getInstance()->findElementForLabel(id));
        }
    }

    categoryNames.trimAll();
    // Trimming has to come first, so that names differing only in outer blanks count as
    // duplicates.
    categoryNames.removeDuplicates(true);
    categoryNames.removeBlank(false);
    repaint();
}

void SFXCategoryComponent::paint(GraphicsContext& g)
{
    if (categoryNames.size() == 0)
        return;

    const int w = getWidth(), h = getHeight();
    g.fillAll(SchemeColours::labelledPropertyBackground);
    g.setColour(Colours::black);
    g.setFont(0.6f * (float) h, Font::italic);
    g.drawTextFitted(categoryNames.join("; "), 4, 0, w - 8, h, Justification(Justification::centredLeft), 256, 0.7f);
}
