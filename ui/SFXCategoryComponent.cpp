#include "ui/SFXCategoryComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "model/CategoryTreeManager.h"
#include "model/MediaObject.h"

using namespace VOKA;

SFXCategoryComponent::SFXCategoryComponent(const Array<Selectable*>& items)
    : PropertyComponent("categories", "the categories this clip belongs to", items)
{}

SFXCategoryComponent::~SFXCategoryComponent() = default;

StringArray SFXCategoryComponent::getDisplayNames() const
{
    StringArray names;
    auto* item = getItems().size() > 0 ? dynamic_cast<MediaObject*>(getItems()[0]) : nullptr;
    if (item == nullptr)
        return names;

    const StringArray labels(item->getCategories());
    for (int i = 0; i < labels.size(); ++i)
    {
        const String shown(CategoryTreeManager::getInstance()->findElementForLabel(labels[i]));
        names.add(shown.isNotEmpty() ? shown : labels[i]);
    }
    return names;
}

void SFXCategoryComponent::refresh() { repaint(); }

void SFXCategoryComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::valueEntryBoxBackground);
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(SchemeColours::valueEntryBoxText);
    const StringArray names(getDisplayNames());
    g.drawText(names.size() > 0 ? names.join(", ") : String("(no categories)"), 4, 0, getWidth() - 8, getHeight(),
               Justification::centredLeft, true);
}
