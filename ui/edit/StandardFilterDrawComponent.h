#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/Component.h"

#include <memory>

namespace VOKA
{
class Image;
}

/** The arrow-shaped box of a filter chain, with its drop shadow rendered
    once into an image and only blitted afterwards: it is rendered again when
    the size, the look or the draw state changes. Hits only inside the arrow,
    so the notch on the left and the corners around the tip miss. */
class StandardFilterDrawComponent : public VOKA::Component
{
public:
    explicit StandardFilterDrawComponent(const VOKA::Colour& colour);
    ~StandardFilterDrawComponent() override;

    int getArrowIndent() const noexcept;
    /** Where the subclasses put their own children. */
    void getContentArea(int& x, int& y, int& w, int& h) const noexcept;
    void clearCachedImage();

    /** How many times the box and its shadow were rendered. */
    int getNumRenders() const noexcept { return numRenders; }
    const VOKA::Path& getShape() const noexcept { return shape; }

    virtual int getDrawState() { return 0; }
    virtual void drawShape(VOKA::GraphicsContext& g, int state);

    bool hitTest(int x, int y) override;
    void lookChanged() override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

protected:
    VOKA::Colour colour;
    VOKA::Path shape;

private:
    std::unique_ptr<VOKA::Image> cachedImage;
    int cachedState = 0;
    int numRenders = 0;
};
