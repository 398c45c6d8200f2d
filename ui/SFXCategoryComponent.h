#pragma once

#include "library/core/StringArray.h"
#include "ui/PropertyComponent.h"

/** The categories row of a project item: the display names of the item's
    category labels, as the merged category tree knows them. */
class SFXCategoryComponent : public PropertyComponent
{
public:
    explicit SFXCategoryComponent(const VOKA::Array<Selectable*>& items);
    ~SFXCategoryComponent() override;

    /** The shown names: each label's display name, or the label itself when
        the tree does not know it. */
    VOKA::StringArray getDisplayNames() const;

    void paint(VOKA::GraphicsContext& g) override;
    void refresh() override;
};
