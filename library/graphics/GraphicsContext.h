#pragma once

#include "library/core/String.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Rectangle.h"

namespace VOKA
{

class Brush;
class Image;
class Path;
class PathStroke;

/** Draws into one image through the library's own rasteriser.

    Drawing operations take local co-ordinates: local (x, y) is target pixel
    (x + originX, y + originY). The clip box is kept in target co-ordinates and
    nothing is drawn outside it.
*/
class GraphicsContext
{
public:
    explicit GraphicsContext(Image& target);
    GraphicsContext(Image& target, int originX, int originY, int clipX, int clipY, int clipWidth, int clipHeight);
    /** A sub-context on the parent's target with fresh state and an empty clip
        box until the parent's intersectClip fills it. */
    GraphicsContext(const GraphicsContext& parent);
    ~GraphicsContext();

    GraphicsContext& operator=(const GraphicsContext&) = delete;

    //==============================================================================
    bool intersectClip(GraphicsContext& sub, int x, int y, int w, int h) const;

    int getClipLeft() const noexcept { return clipX - originX; }
    int getClipTop() const noexcept { return clipY - originY; }
    int getClipRight() const noexcept { return clipRight - originX; }
    int getClipBottom() const noexcept { return clipBottom - originY; }
    int getClipWidth() const noexcept { return clipWidth; }
    int getClipHeight() const noexcept { return clipHeight; }
    bool clipRegionIntersects(int x, int y, int w, int h) const noexcept;

    int getOriginX() const noexcept { return originX; }
    int getOriginY() const noexcept { return originY; }
    Image& getTarget() const noexcept { return *target; }

    //==============================================================================
    void setColour(const Colour& newColour);
    Colour getColour() const noexcept { return colour; }
    void setOpacity(float opacity);
    /** Takes ownership of the brush (null allowed). */
    void setBrush(Brush* newBrush);
    Brush* getBrush() const noexcept { return brush; }

    void setFont(const Font& newFont);
    void setFont(float height, int styleFlags);
    Font getFont() const { return font; }

    //==============================================================================
    void fillRect(int x, int y, int w, int h);
    void fillRect(const Rectangle& r);
    void fillAll();
    void fillAll(const Colour& c);
    void setPixel(int x, int y);

    /** Spans in target co-ordinates, in the drawing colour (never the brush). */
    void drawVerticalLine(int x, float top, float bottom);
    void drawHorizontalLine(int y, float left, float right);

    void drawRect(int x, int y, int w, int h, int lineThickness);
    void drawBevel(int x, int y, int w, int h, int bevelThickness, const Colour& topLeftColour,
                   const Colour& bottomRightColour);

    //==============================================================================
    void fillPath(const Path& path, const AffineTransform& transform);
    void strokePath(const Path& path, const PathStroke& stroke, const AffineTransform& transform);
    void fillRect(float x, float y, float w, float h);
    void fillEllipse(float x, float y, float w, float h);
    void drawEllipse(float x, float y, float w, float h, float lineThickness);
    void fillRoundedRectangle(float x, float y, float w, float h, float cornerSize);
    void drawArrow(float x1, float y1, float x2, float y2, float lineThickness, float arrowheadWidth,
                   float arrowheadLength);
    void drawLine(float x1, float y1, float x2, float y2, float lineThickness);
    void drawLine(float x1, float y1, float x2, float y2);
    void drawDashedLine(float x1, float y1, float x2, float y2, const float* dashLengths, int numDashLengths,
                        float lineThickness);

    //==============================================================================
    /** positions may be null; an array passed in is always freed here. */
    void drawGlyphs(const Font& font, const String& text, int x, int baselineY, float* positions);
    void drawSingleLineText(const String& text, int x, int baselineY);
    void drawMultiLineText(const String& text, int x, int topY, int maximumLineWidth);
    void drawTextAsPath(const String& text, const AffineTransform& transform);
    void drawText(const String& text, int x, int y, int w, int h, const Justification& justification,
                  bool useEllipsesIfTooBig);
    void drawTextFitted(const String& text, int x, int y, int w, int h, const Justification& justification,
                        int maximumLines, float minimumHorizontalScale);
    void fillAlphaMap(const uint8* maskData, int maskLineStride, int maskPixelStride, int x, int y, int w, int h);

    /** Copies the next line of text into lineOut (room for the text's length
        + 1) and answers the number of characters it consumed. */
    static int getNextLine(const char* text, const float* positions, int start, char* lineOut, int maximumWidth);

    //==============================================================================
    void drawImageAt(const Image* image, int x, int y);
    void drawImage(const Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW,
                   int srcH);
    void drawImageJustified(const Image* image, int x, int y, int w, int h, const Justification& justification);
    void fillImageAlphaAt(const Image* image, int x, int y);
    void fillImageAlpha(const Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW,
                        int srcH);
    void drawImageWithin(const Image* image, int x, int y, int w, int h, bool placeWithinArea,
                         bool fillAlphaChannelWithCurrentColour, const Justification& justification,
                         bool onlyReduceInSize);

private:
    Image* target;
    int32 clipX, clipY;
    int32 clipWidth, clipHeight;
    int32 clipRight, clipBottom;
    int32 originX, originY;
    Colour colour;
    uint8 drawRed, drawGreen, drawBlue, drawAlpha;
    Brush* brush;
    Font font;

    void setClip(int x, int y, int w, int h) noexcept;
    void drawImageSection(const Image* image, int X, int Y, int w, int h, int srcX, int srcY, int srcW, int srcH,
                          bool stencil);
    /** drawImage or, with stencil, fillImageAlpha: the area in user co-ordinates. */
    void drawImageArea(const Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW,
                       int srcH, bool stencil);
};

} // namespace VOKA
