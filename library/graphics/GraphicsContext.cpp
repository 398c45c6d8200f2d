/*
 * Draws rectangles, lines, pixels and bevels on an image, within a clip and relative to an origin.
 * The rectangle and pixel methods add the origin, cut the result to the clip and pass target
 * coordinates to the image; the two line methods expect target coordinates from the start. The
 * current colour is kept both as an object and as separate components, and the setters have to
 * keep the two in step. A context for a sub-area is made from its parent and then positioned by
 * intersectClip.
 */
#include "library/graphics/GraphicsContext.h"

#include "library/graphics/Brush.h"
#include "library/graphics/Image.h"

#include <algorithm>

namespace VOKA
{

GraphicsContext::GraphicsContext(Image& targetImage)
    : GraphicsContext(targetImage, 0, 0, 0, 0, targetImage.getWidth(), targetImage.getHeight())
{}

GraphicsContext::GraphicsContext(Image& targetImage, int ox, int oy, int cx, int cy, int cw, int ch)
    : target(&targetImage), originX(ox), originY(oy), colour(0x00000000u), drawRed(0), drawGreen(0), drawBlue(0),
      drawAlpha(255), brush(nullptr), font(12.0f, Font::plain)
{
    setClip(cx, cy, cw, ch);
}

// Shares the target but starts with an empty clip, so it draws nothing until intersectClip sets
// one. Colour, brush and font are not inherited, which also keeps two contexts from deleting the
// same brush.
GraphicsContext::GraphicsContext(const GraphicsContext& parent) : GraphicsContext(*parent.target, 0, 0, 0, 0, 0, 0) {}

GraphicsContext::~GraphicsContext() { delete brush; }

// The right and bottom edges are stored as well as the size, and callers read either form, so the
// clip should be changed through here.
void GraphicsContext::setClip(int x, int y, int w, int h) noexcept
{
    clipX = x;
    clipY = y;
    clipWidth = w;
    clipHeight = h;
    clipRight = x + w;
    clipBottom = y + h;
}

//==============================================================================
bool GraphicsContext::intersectClip(GraphicsContext& sub, int x, int y, int w, int h) const
{
    // Sums are taken in 64 bits, so that large coordinates cannot wrap round and pass the tests.
    const int64 X = (int64) x + originX;
    const int64 Y = (int64) y + originY;
    const int64 left = std::max(X, (int64) clipX);
    const int64 right = std::min(X + w, (int64) clipX + clipWidth);
    const int64 top = std::max(Y, (int64) clipY);
    const int64 bottom = std::min(Y + h, (int64) clipY + clipHeight);

    // Without an overlap sub is left as it was.
    if (right - left < 1 || bottom - top < 1)
        return false;

    // The origin is not cut to the clip, so the sub-area's own (0, 0) stays at its true corner. At
    // x -10 and width 50 in a clip from 0 to 100, the origin becomes -10 and the clip 0 to 40.
    sub.originX = (int) X;
    sub.originY = (int) Y;
    sub.setClip((int) left, (int) top, (int) (right - left), (int) (bottom - top));
    return true;
}

bool GraphicsContext::clipRegionIntersects(int x, int y, int w, int h) const noexcept
{
    const int64 X = (int64) x + originX;
    const int64 Y = (int64) y + originY;
    // Edges are half-open: a rectangle starting exactly at clipRight does not intersect.
    return X < clipRight && Y < clipBottom && X + w > clipX && Y + h > clipY;
}

//==============================================================================
void GraphicsContext::setColour(const Colour& newColour)
{
    colour = newColour;
    drawRed = newColour.getRed();
    drawGreen = newColour.getGreen();
    drawBlue = newColour.getBlue();
    drawAlpha = newColour.getAlpha();
    // Drops the brush, so that the plain colour takes effect.
    setBrush(nullptr);
}

// Changes the alpha in both copies of the colour and keeps the brush.
void GraphicsContext::setOpacity(float opacity)
{
    colour = colour.withAlpha(opacity);
    drawAlpha = colour.getAlpha();
}

// Takes ownership of the brush. Setting the current one again does not delete it but refreshes its
// origin. Since intersectClip does not update a brush, set it after the context has been
// positioned.
void GraphicsContext::setBrush(Brush* newBrush)
{
    if (newBrush != brush)
    {
        delete brush;
        brush = newBrush;
    }

    if (brush != nullptr)
        brush->setOrigin(originX, originY);
}

void GraphicsContext::setFont(const Font& newFont) { font = newFont; }

void GraphicsContext::setFont(float height, int styleFlags) { font.setSizeAndStyle(height, styleFlags, 1.0f, 0.0f); }

//==============================================================================
void GraphicsContext::fillRect(int x, int y, int w, int h)
{
    if (drawAlpha == 0)
        return;

    const int64 X = (int64) x + originX;
    const int64 Y = (int64) y + originY;
    const int64 left = std::max(X, (int64) clipX);
    // With origin 10, clip 0 to 50, x 20 and w 100, left is 30 and the width comes out as 20.
    const int64 width = std::min(X + w, (int64) clipX + clipWidth) - left;
    const int64 top = std::max(Y, (int64) clipY);
    const int64 height = std::min(Y + h, (int64) clipY + clipHeight) - top;

    if (width < 1 || height < 1)
        return;

    target->fillRectangle((int) left, (int) top, (int) width, (int) height, drawRed, drawGreen, drawBlue, brush,
                          drawAlpha);
}

void GraphicsContext::fillRect(const Rectangle& r) { fillRect(r.getX(), r.getY(), r.getWidth(), r.getHeight()); }

void GraphicsContext::fillAll()
{
    if (drawAlpha == 0 || clipWidth < 1 || clipHeight < 1)
        return;

    // The clip is already in target coordinates, so no origin is added.
    target->fillRectangle(clipX, clipY, clipWidth, clipHeight, drawRed, drawGreen, drawBlue, brush, drawAlpha);
}

void GraphicsContext::fillAll(const Colour& c)
{
    if (c.isTransparent() || clipWidth < 1 || clipHeight < 1)
        return;

    // Uses c alone; the current colour, opacity and brush play no part and stay unchanged.
    target->fillRectangle(clipX, clipY, clipWidth, clipHeight, c.getRed(), c.getGreen(), c.getBlue(), nullptr,
                          c.getAlpha());
}

void GraphicsContext::setPixel(int x, int y)
{
    const int64 X = (int64) x + originX;
    const int64 Y = (int64) y + originY;

    // Blends with the colour object, so the brush has no effect here.
    if (X >= clipX && X < clipRight && Y >= clipY && Y < clipBottom)
        target->blendPixelAt((int) X, (int) Y, colour);
}

//==============================================================================
void GraphicsContext::drawVerticalLine(int x, float top, float bottom)
{
    // All three arguments are target coordinates, as drawRect and drawBevel pass them, so the
    // origin must not be added again.
    if (x < clipX || x >= clipX + clipWidth)
        return;

    // Cutting the ends keeps fractions inside the clip: -5 to 20.5 in a clip starting at 0 becomes
    // 0 to 20.5.
    if (top < (float) clipY)
        top = (float) clipY;
    else if (top >= (float) clipBottom)
        return;

    if (bottom > (float) clipBottom)
        bottom = (float) clipBottom;
    else if (bottom <= (float) clipY)
        return;

    // Also filters out lines given with their ends reversed.
    if (bottom > top)
        target->blendVerticalLine(x, top, bottom, drawRed, drawGreen, drawBlue, (float) drawAlpha / 255.0f);
}

void GraphicsContext::drawHorizontalLine(int y, float left, float right)
{
    if (y < clipY || y >= clipY + clipHeight)
        return;

    if (left < (float) clipX)
        left = (float) clipX;
    else if (left >= (float) clipRight)
        return;

    if (right > (float) clipRight)
        right = (float) clipRight;
    else if (right <= (float) clipX)
        return;

    if (right > left)
        target->blendHorizontalLine(y, left, right, drawRed, drawGreen, drawBlue, (float) drawAlpha / 255.0f);
}

//==============================================================================
void GraphicsContext::drawRect(int x, int y, int w, int h, int t)
{
    if (t != 1)
    {
        // The top and bottom bars own the corners and the side bars fit between them, so a
        // translucent colour is not blended twice there. A 10 by 8 frame with t 2 has sides 4
        // high, starting at row 2.
        fillRect(x, y, w, t);
        fillRect(x, y + t, t, h - t * 2);
        fillRect(x + w - t, y + t, t, h - t * 2);
        fillRect(x, y + h - t, w, t);
        return;
    }

    // The line methods do not add the origin, unlike fillRect above.
    const int X = x + originX;
    const int Y = y + originY;

    drawHorizontalLine(Y, (float) X, (float) (X + w) - 0.00001f);
    drawHorizontalLine(Y + h - 1, (float) X, (float) (X + w) - 0.00001f);
    // Starts one row down and stops before the last row, which leaves the corners to the
    // horizontal lines.
    drawVerticalLine(X, (float) (Y + 1), (float) (Y + h - 1));
    drawVerticalLine(X + w - 1, (float) (Y + 1), (float) (Y + h - 1));
}

// Draws t nested one-pixel rings that fade towards the inside. Unless it returns early, it drops
// the brush and leaves the colour changed, so the caller has to set both again.
void GraphicsContext::drawBevel(int x, int y, int w, int h, int t, const Colour& topLeftColour,
                                const Colour& bottomRightColour)
{
    const int X = x + originX;
    const int Y = y + originY;
    const int R = X + w;
    const int B = Y + h;

    if (X > clipRight || Y > clipBottom || R < clipX || B < clipY || t < 1)
        return;

    // with nothing to draw at (drawAlpha 0) every ring comes out transparent
    const float k = drawAlpha == 0 ? 0.0f : ((float) t * 255.0f) / (float) drawAlpha;
    const auto alphaFor = [k](int n, float divisor) { return k == 0.0f ? 0.0f : (float) n / (k * divisor); };

    // Runs from the innermost ring outwards, so n grows from 1 to t.
    for (int i = t; --i >= 0;)
    {
        const int n = t - i;

        setColour(topLeftColour.withAlpha(alphaFor(n, 1.0f)));
        drawHorizontalLine(Y + i, (float) (X + i), (float) (R - i) - 0.01f);

        // Left and right sides are fainter than top and bottom by the factor 1.3. Both copies of
        // the alpha change, as the line methods read drawAlpha.
        colour = colour.withAlpha(alphaFor(n, 1.3f));
        drawAlpha = colour.getAlpha();
        drawVerticalLine(X + i, (float) (Y + i + 1), (float) (B - i - 1) - 0.01f);

        setColour(bottomRightColour.withAlpha(alphaFor(n, 1.3f)));
        drawVerticalLine(R - i - 1, (float) (Y + i + 1), (float) (B - i - 1) - 0.01f);

        colour = colour.withAlpha(alphaFor(n, 1.0f));
        drawAlpha = colour.getAlpha();
        drawHorizontalLine(B - i - 1, (float) (X + i), (float) (R - i) - 0.01f);
    }
}

} // namespace VOKA
