/*
 * Lays out text and draws it, and also fills a shape through an alpha mask. Text either goes
 * through a GlyphArrangement or is measured into an array of positions, indexed by byte, and drawn
 * by drawGlyphs. The wrapping calls use that array to choose line ends, then draw each line as its
 * own string. Position arrays are malloc-style blocks with one owner at a time, and drawGlyphs
 * takes over any array it is given.
 */
#include "library/graphics/GraphicsContext.h"

#include "library/core/CharacterFunctions.h"
#include "library/core/Utf8.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/GlyphArrangement.h"
#include "library/graphics/GlyphCache.h"
#include "library/graphics/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VOKA
{

namespace
{
// A hyphen counts as a break but not as whitespace, so it can end a line and still be drawn, while
// trimming removes spaces.
bool isBreakChar(char c) noexcept { return isWhitespaceChar(c) || c == '-'; }

struct FreeOnExit
{
    // A reference, so the guard frees whatever the pointer holds at scope exit: a block assigned
    // later, a replacement, or nothing if it was set to null.
    float*& block;
    ~FreeOnExit() { std::free(block); }
};
} // namespace

void GraphicsContext::drawGlyphs(const Font& f, const String& text, int x, int y, float* positions)
{
    // Must come before the first return, because an array passed in is owned here even when
    // nothing is drawn.
    FreeOnExit freeing { positions };

    const float fy = (float) y;

    // The baseline may lie up to one ascent below the clip or one font height above it, since
    // glyphs reach away from it in both directions.
    if (!((float) x <= (float) (clipRight - originX) && fy <= (float) (clipBottom - originY) + f.getAscent()
          && (float) (clipY - originY) - f.getHeight() <= fy))
        return;

    if (positions == nullptr)
        positions = f.getGlyphPositions(text, 0.0f);

    const int length = text.length();
    const char* chars = text.toCString();
    const int hash = f.getHashCode();
    Typeface* typeface = f.getTypeface();
    GlyphCache& cache = GlyphCache::getInstance();
    const int rightEdge = clipRight - originX;
    int numLeftOfClip = 0;

    // Walks from the end of the text towards its start, so glyphs past the right edge are skipped
    // first and the loop can stop once glyphs no longer show.
    for (int i = length; --i >= 0;)
    {
        // from the last character back: i steps to the start of each
        i = utf8::characterStart(chars, length, i);
        const float cx = (float) x + positions[i];

        if (truncateFloatToInt(cx) > rightEdge || isWhitespaceChar(chars[i]))
            continue;

        uint32 character = 0;
        utf8::decode(chars, length, i, character);
        const CachedGlyph& glyph =
            cache.findGlyph(hash, f.getHeight(), f.getHorizontalScale(), (int) character, typeface);

        // The count is never reset: three false answers from draw in total end the loop, and the
        // earlier characters are not looked up.
        if (!glyph.draw(*this, cx, fy) && ++numLeftOfClip >= 3)
            break;
    }

    if (f.isUnderlined())
    {
        // The bar's thickness is 0.3 of the space below the ascent. A height of 20 with an ascent
        // of 15 gives 1.5, placed 3 below the baseline.
        const float d = (f.getHeight() - f.getAscent()) * 0.3f;
        // positions[length] is the end of the last character, so the array needs one entry more
        // than the text has bytes.
        fillRect((float) x + positions[0], fy + d * 2.0f, positions[length] - positions[0], d);
    }
}

void GraphicsContext::drawSingleLineText(const String& text, int x, int baselineY)
{
    if (text.isEmpty() || (int64) x + originX >= clipRight)
        return;

    GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, (float) x, (float) baselineY);
    glyphs.draw(*this);
}

// Scans forward until the width is reached or a newline is met, then backs up to the last break
// character. The return value includes trimmed whitespace, so adding it to start gives the next
// line's beginning; 0 means the text is used up. At 10 units a byte and a width of 35, "ab cd ef"
// stops at byte 4, backs up to the space at 2, copies "ab" and returns 3.
int GraphicsContext::getNextLine(const char* text, const float* positions, int start, char* lineOut, int maximumWidth)
{
    const int len = (int) std::strlen(text);

    if (start >= len)
        return 0;

    int i = start;

    while (positions[i] - positions[start] < (float) maximumWidth)
    {
        if (text[i] == '\n' || text[i] == '\r')
            break;

        if (++i >= len)
        {
            std::memcpy(lineOut, text + start, (size_t) (len - start));
            lineOut[len - start] = 0;
            return len - start;
        }
    }

    int j = i;

    while (!isBreakChar(text[j]))
    {
        // Without this stop the search would run back into the previous line.
        if (j == start)
        {
            // no break: the line ends after the whole character at i
            j = utf8::nextCharacter(text, len, i) - 1;
            break;
        }

        --j;
    }

    // Taken before trimming, and at least 1 even for a width of 0, so a caller's loop moves
    // forward.
    const int consumed = j - start + 1;

    // The first character stays even if it is whitespace, so an empty line is copied as its
    // newline alone.
    while (j > start && isWhitespaceChar(text[j]))
        --j;

    std::memcpy(lineOut, text + start, (size_t) (j - start + 1));
    lineOut[j - start + 1] = 0;
    return consumed;
}

void GraphicsContext::drawMultiLineText(const String& text, int x, int topY, int maximumLineWidth)
{
    const int length = text.length();

    if (length == 0)
        return;

    // Measured once for the whole text; getNextLine subtracts the position at start, so the same
    // array serves each line.
    float* positions = font.getGlyphPositions(text, 0.0f);
    FreeOnExit freeing { positions };
    std::vector<char> line((size_t) length + 1);

    const int lineHeight = roundFloatToInt(font.getHeight());
    const int ascent = roundFloatToInt(font.getAscent());

    int start = 0;
    int y = topY;

    for (;;)
    {
        const int n = getNextLine(text.toCString(), positions, start, line.data(), maximumLineWidth);

        if (n == 0)
            break;

        start += n;
        // The array holds positions within the full text, so the separate line string is measured
        // again by passing null.
        drawGlyphs(font, String(line.data()), x, y + ascent, nullptr);
        y += lineHeight;
    }
}

void GraphicsContext::drawTextAsPath(const String& text, const AffineTransform& transform)
{
    if (text.isEmpty())
        return;

    GlyphArrangement glyphs;
    // Laid out with its baseline start at (0, 0), so the transform alone decides where the text
    // lands.
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    glyphs.draw(*this, transform);
}

void GraphicsContext::drawText(const String& text, int x, int y, int w, int h, const Justification& justification,
                               bool useEllipsesIfTooBig)
{
    if (text.isEmpty())
        return;

    if (!((int64) x + originX < clipRight && (int64) x + w + originX > clipX && y < clipBottom - originY
          && (int64) y + h > clipY - originY))
        return;

    GlyphArrangement glyphs;

    if (useEllipsesIfTooBig)
        glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, (float) w, true);
    else
        glyphs.addLineOfText(font, text, 0.0f, 0.0f);

    // The line is laid out at zero first and moved into the box only now, because its placement
    // depends on the finished glyphs.
    glyphs.justifyGlyphs(0, -1, (float) x, (float) y, (float) w, (float) h, justification);
    glyphs.draw(*this);
}

// Draws on one line if the text is narrower than the box. Otherwise it tries more lines and
// smaller fonts until the text fits at the allowed squeeze, splits it into parts of similar
// length, and narrows any line that is still too wide.
void GraphicsContext::drawTextFitted(const String& text, int x, int y, int w, int h, const Justification& justification,
                                     int maximumLines, float minimumHorizontalScale)
{
    const int len = text.length();

    if (len == 0 || w < 0 || h < 0)
        return;

    if (!((int64) x + originX < clipRight && (int64) x + w + originX > clipX && (int64) y + originY < clipBottom
          && (int64) y + h + originY > clipY))
        return;

    const int flags = justification.getFlags();
    const char* chars = text.toCString();

    float* positions = font.getGlyphPositions(text, 0.0f);
    FreeOnExit freeing { positions };
    float width = positions[len];

    if (width < (float) w)
    {
        const int fontHeight = roundFloatToInt(font.getHeight());

        if ((flags & Justification::verticallyCentred) != 0)
            y += (h - fontHeight) / 2;
        else if ((flags & Justification::bottom) != 0)
            y += h - fontHeight;

        if ((flags & Justification::horizontallyCentred) != 0)
            x += (w - roundFloatToInt(width)) / 2;
        else if ((flags & Justification::right) != 0)
            x += w - roundFloatToInt(width);

        float* handedOver = positions;
        // drawGlyphs will free the block, so the guard must be left with null or it would be freed
        // twice.
        positions = nullptr;
        drawGlyphs(font, text, x, y + roundFloatToInt(font.getAscent()), handedOver);
        return;
    }

    Font f(font);
    int numLines = 1;

    // A short single word is squeezed onto one line rather than split in the middle.
    if (len <= 12 && !text.trim().containsAnyOf(" \t\n\r-"))
        maximumLines = 1;

    if (maximumLines > 1)
    {
        const int maxLines = std::min(maximumLines, len);
        const float H = (float) h;

        do
        {
            const int fit = std::max(1, truncateFloatToInt(H / f.getHeight()));
            const int tryLines = std::min(maxLines, fit);

            // Accepts the current font if the text, squeezed to the minimum scale, fits the lines
            // available. A width of 300 at 0.8 needs 240, which fails for two lines of 100 but
            // passes for three.
            if (width * minimumHorizontalScale < (float) w * (float) tryLines)
                break;

            // Grows by at least one each pass, so the loop ends at maxLines if the font height
            // does not end it first.
            numLines = std::max(numLines + 1, tryLines + 1);

            if (numLines > maxLines)
                break;

            f.setHeight(H / (float) numLines);
            std::free(positions);
            // Later line widths are read from this array, so it has to be measured again whenever
            // f changes.
            positions = f.getGlyphPositions(text, 0.0f);
            width = positions[len];
        } while (f.getHeight() > 8.0f);

        // The count is worked out afresh from the final font: a width of 225 in a box of 100 asks
        // for 3 lines, reduced if fewer rows fit the height.
        numLines = std::max(
            1, std::min(truncateFloatToInt(width / (float) w) + 1, std::max(1, truncateFloatToInt(H / f.getHeight()))));

        // never more lines than the caller allows
        numLines = std::min(numLines, maxLines);
    }

    std::vector<int> ends((size_t) numLines);
    ends[(size_t) numLines - 1] = len;

    // Each end starts at an equal share of the bytes, then moves to the nearest break on either
    // side. For 30 bytes on 3 lines, the first target is 10 and the search stays between 0 and 20.
    // With no break in reach, the target itself is kept and the word is split.
    for (int k = 0; k < numLines - 1; ++k)
    {
        const int target = std::min((int) ((int64) (k + 1) * len / numLines), len);
        const int upper = std::min((int) ((int64) (k + 2) * len / numLines), len);
        const int lower = std::min((int) ((int64) k * len / numLines), len);
        int end = target;

        if (!isBreakChar(chars[target]))
        {
            for (int d = 1; target + d < upper - 1; ++d)
            {
                // The later side is tried first at each distance, so a tie makes the line longer.
                if (isWhitespaceChar(chars[target + d]))
                {
                    int p = target + d;

                    while (p < upper - 1 && isBreakChar(chars[p]))
                        ++p;

                    end = p < upper - 1 ? p : target;
                    break;
                }

                if (target - d > lower + 1 && isBreakChar(chars[target - d]))
                {
                    end = target - d + 1;
                    break;
                }
            }
        }

        // a line never ends inside a character
        ends[(size_t) k] = utf8::characterStart(chars, len, end);
    }

    const int total = roundFloatToInt(f.getHeight() * (float) numLines);

    if ((flags & Justification::verticallyCentred) != 0)
        y += (h - total) / 2;
    else if ((flags & Justification::bottom) != 0)
        y += h - total;

    y += roundFloatToInt(f.getAscent());

    int start = 0;

    for (int k = 0; k < numLines; ++k)
    {
        // Ends are chosen independently, so this keeps one from falling before the text already
        // drawn; such a line is empty.
        int end = std::max(start, ends[(size_t) k]);

        while (end > start && isWhitespaceChar(chars[end - 1]))
            --end;

        int lineStart = start;

        while (lineStart < end && isWhitespaceChar(chars[lineStart]))
            ++lineStart;

        float lineWidth = positions[end] - positions[lineStart];
        Font g(f);

        if (lineWidth > (float) w)
        {
            // Only the copy g is narrowed, so the next line starts from the shared scale. A line
            // of 125 in a box of 100 is drawn at 0.8 of it.
            g.setHorizontalScale(f.getHorizontalScale() * (float) w / lineWidth);
            lineWidth = (float) w;
        }

        int offset = 0;

        if ((flags & Justification::horizontallyCentred) != 0)
            offset = (w - roundFloatToInt(lineWidth)) / 2;
        else if ((flags & Justification::right) != 0)
            offset = truncateFloatToInt((float) w - lineWidth);

        drawGlyphs(g, text.substring(lineStart, end), x + offset, y, nullptr);
        y += roundFloatToInt(f.getHeight());
        // Whitespace trimmed from this line's end is left to the next one, which skips it at its
        // start.
        start = end;
    }
}

// Cuts the mask rectangle to the clip box and moves the mask's starting point by the amount cut
// from the left and top. The arithmetic is 64-bit so that large positions cannot overflow.
void GraphicsContext::fillAlphaMap(const uint8* maskData, int maskLineStride, int maskPixelStride, int x, int y, int w,
                                   int h)
{
    int64 X = (int64) x + originX;
    int64 Y = (int64) y + originY;
    int64 maskX = 0, maskY = 0;
    int64 availableWidth, availableHeight;

    if (X < clipX)
    {
        // With X at -5, a clip from 0 to 10 and a w of 20, reading starts at mask column 5 and the
        // width is the smaller of 10 and 15.
        maskX = clipX - X;
        X = clipX;
        availableWidth = clipWidth;
    }
    else
    {
        availableWidth = clipRight - X;
    }

    if (availableWidth <= 0)
        return;

    if (Y < clipY)
    {
        maskY = clipY - Y;
        Y = clipY;
        availableHeight = clipHeight;
    }
    else
    {
        availableHeight = clipBottom - Y;
    }

    if (availableHeight <= 0)
        return;

    const int64 width = std::min(availableWidth, (int64) w - maskX);
    const int64 height = std::min(availableHeight, (int64) h - maskY);

    if (width <= 0 || height <= 0 || maskData == nullptr)
        return;

    // The casts lose nothing: a positive width and height mean the mask offsets are below w and h,
    // and the rest lies within the clip box.
    target->fillThroughMask((int) X, (int) Y, (int) maskX, (int) maskY, (int) width, (int) height, maskData,
                            maskLineStride, maskPixelStride, drawRed, drawGreen, drawBlue, brush, drawAlpha);
}

} // namespace VOKA
