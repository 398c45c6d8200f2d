#pragma once

#include "library/gui/Component.h"

namespace VOKA
{
class Image;
}
class FilterType;

/** One row of the filter chooser: a picture, the name and, for a synth, the
    synth marker. A type row chooses its type when a click on it is released
    on it; a folder row leaves opening and closing to the tree. */
class FilterTreeComponent : public VOKA::Component
{
public:
    /** A type's row. */
    FilterTreeComponent(FilterType* type, int width, int height);
    /** A folder's row. */
    FilterTreeComponent(const VOKA::String& folderName, int width, int height);
    ~FilterTreeComponent() override;

    FilterType* getType() const noexcept { return type; }
    const VOKA::String& getText() const noexcept { return text; }
    const VOKA::Image* getIcon() const noexcept { return icon; }

    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    FilterType* type = nullptr;
    VOKA::String text;
    VOKA::Image* icon = nullptr;

    FilterTreeComponent(const FilterTreeComponent&) = delete;
    FilterTreeComponent& operator=(const FilterTreeComponent&) = delete;
};
