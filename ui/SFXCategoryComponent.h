#pragma once

#include "library/core/StringArray.h"
#include "ui/PropertyComponent.h"

/** The categories row of a media item: the display names of the categories
    the item belongs to, as the category trees know them. Ids no tree knows
    show nothing. */
class SFXCategoryComponent : public PropertyComponent
{
public:
    explicit SFXCategoryComponent(const VOKA::Array<Selectable*>& items);
    ~SFXCategoryComponent() override;

    /** The names shown, as the last refresh found them. */
    const VOKA::StringArray& getCategoryNames() const noexcept { return categoryNames; }

    void paint(VOKA::GraphicsContext& g) override;
    void refresh() override;

private:
    VOKA::StringArray categoryNames;
};
