#pragma once

namespace VOKA
{

class GraphicsContext;
class Image;

/** Draws a component's painted image into the destination with some effect
    (a shadow, a glow). */
class ComponentEffect
{
public:
    virtual void applyEffect(Image& componentImage, GraphicsContext& destination) = 0;
    virtual ~ComponentEffect() = default;
};

} // namespace VOKA
