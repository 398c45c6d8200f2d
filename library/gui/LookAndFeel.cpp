/*
 * Paints the stock look of the library's widgets with rectangles, lines, filled paths and text,
 * and supplies the colours, fonts and sizes that go with them. The caller passes the graphics
 * context and geometry into each paint call, and nothing about a widget is kept between calls.
 * Several painters fetch their palette from a getter in the same class, so a colour changed in
 * such a getter shows up in each painter that uses it. Sizes reported by the measuring methods
 * rest on the same fonts and margins the painters use, so the two sides have to change together.
 * The one piece of member state touched here is the scrollbar shadow, set up in the constructor
 * and handed out by pointer.
 */
#include "library/gui/LookAndFeel.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Justification.h"
#include "library/graphics/PathStroke.h"
#include "library/graphics/TextLayout.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ComboBox.h"
#include "library/gui/Desktop.h"
#include "library/gui/ScrollBar.h"
#include "library/gui/ShapeButton.h"
#include "library/gui/Slider.h"
#include "library/gui/TextButton.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

namespace
{
// the graphics layer rounds halves to even; so do the measures here
int roundEven(double v) noexcept { return (int) std::nearbyint(v); }

// Written as alpha, red, green, blue from the top byte down, so the leading ff makes both fully
// opaque; withAlpha derives the translucent shades below.
const Colour white(0xffffffffu);
const Colour black(0xff000000u);

// Uses whatever colour and opacity the context holds at the time, so set them before calling.
void fillTriangle(GraphicsContext& g, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Path p;
    p.addTriangle(x1, y1, x2, y2, x3, y3);
    g.fillPath(p, AffineTransform());
}

// Mitred joins keep the corners of the thin triangles sharp. The colour comes from the context, as
// in fillTriangle.
void strokeThin(GraphicsContext& g, const Path& p, float thickness)
{
    g.strokePath(p, PathStroke(thickness, PathStroke::mitered, PathStroke::butt), AffineTransform());
}

// Replays a flat float array in which each op letter is followed by its coordinates. count is the
// number of floats, not of ops. Only the position of an op is tested against count, so the data
// must give each op its full set of coordinates.
Path pathFromPoints(const float* data, int count)
{
    // 's' start, 'l' line, 'q' quadratic (control, end), 'c' close
    Path p;
    for (int i = 0; i < count;)
    {
        // Small character codes are exact in a float, so the cast gives the letter back. The
        // increment leaves i on the first coordinate; 's', 1351, 247 thus uses three entries, one
        // here and two in its branch.
        const int op = (int) data[i++];
        if (op == 's')
        {
            p.startNewSubPath(data[i], data[i + 1]);
            i += 2;
        }
        else if (op == 'l')
        {
            p.lineTo(data[i], data[i + 1]);
            i += 2;
        }
        else if (op == 'q')
        {
            p.quadraticTo(data[i], data[i + 1], data[i + 2], data[i + 3]);
            i += 4;
        }
        else
        {
            // Takes no coordinates, so i already points at the next op. Any code other than the
            // three above also lands here, so a miscounted coordinate closes the path instead of
            // stopping the loop.
            p.closeSubPath();
        }
    }
    return p;
}
} // namespace

// Configured once, since getScrollbarEffect returns this same object on each call.
LookAndFeel::LookAndFeel() { scrollbarShadow.setShadowProperties(3, 0.6f, 0, 0); }

LookAndFeel::~LookAndFeel() = default;

// The function-local static is built on the first call and shared by all callers, who get a
// reference and must not delete it.
LookAndFeel& LookAndFeel::getDefault()
{
    static LookAndFeel defaultLook;
    return defaultLook;
}

//==============================================================================
void LookAndFeel::drawButtonBackground(GraphicsContext& g, TextButton& button, bool isMouseOverButton,
                                       bool isButtonDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    // The smaller of a fifth of the width and two fifths of the height, so neither a narrow nor a
    // flat button is rounded too far. At 100 by 24 that is min(20, 10) = 10. The text inset below
    // reuses it.
    const int corner = std::min(roundEven(width * 0.2), roundEven(height * 0.4));

    Path p;
    // The 2-unit margin leaves room for the outline, which is centred on this edge and spills up
    // to 1 unit outwards when stroked at 2.0.
    p.addRoundedRectangle(2.0f, 2.0f, (float) (width - 4), (float) (height - 4), (float) corner);

    const Colour textColour(button.getTextColour());
    Colour fill(button.getButtonColour());

    // The pressed look needs the mouse to be over the button too, so dragging off a held button
    // shows the normal fill again.
    if (isMouseOverButton)
    {
        // While pressed, the fill is chosen to contrast with the text: black text sums to 0, below
        // 384, and gets white; white text sums to 765 and gets black. On a plain hover the button
        // colour only shifts slightly, darker if bright and brighter if dark.
        if (isButtonDown)
            fill = (textColour.getRed() + textColour.getGreen() + textColour.getBlue() < 384) ? white : black;
        else
            fill = fill.getBrightness() > 0.5f ? fill.darker(0.1f) : fill.brighter(0.1f);
    }

    g.setColour(fill);
    g.fillPath(p, AffineTransform());

    g.setColour(button.getOutlineColour().withAlpha(isMouseOverButton ? 0.6f : 0.4f));
    strokeThin(g, p, isMouseOverButton ? 2.0f : 1.4f);

    g.setColour(textColour);
    g.setFont(button.getFont());
    // Half the corner is kept free on each side: with a corner of 10 and a width of 100 the text
    // runs from 5 to 95.
    g.drawTextFitted(button.getName(), corner / 2, 4, width - corner, height - 8, Justification(Justification::centred),
                     2, 0.8f);
}

// Reads what the painting needs from the window up front, so that drawAlertBoxContents depends on
// plain values alone.
void LookAndFeel::drawAlertBox(GraphicsContext& g, AlertWindow& alert, const Rectangle& textArea,
                               TextLayout& messageLayout)
{
    drawAlertBoxContents(g, alert.getWidth(), alert.getHeight(), alert.getName(), alert.getIconType(),
                         alert.containsAnyExtraComponents(), alert.getNumButtons(), textArea, messageLayout);
}

// Works from back to front: background, large pale icon, title and message, then the border. The
// text overlaps the icon's area, so the icon has to be painted first.
void LookAndFeel::drawAlertBoxContents(GraphicsContext& g, int width, int height, const String& title, int iconType,
                                       bool hasExtraComponents, int numButtons, const Rectangle& textArea,
                                       TextLayout& messageLayout)
{
    const Colour background(Colour::greyLevel(0.9f));
    g.fillAll(background);

    // Extra components or more than two buttons tie the icon to the text height, so it reaches
    // less far down behind them. With a height of 200 the size starts at 130; a text area 60 high
    // then cuts it to 110.
    int iconSize = std::min(130, height + 20);
    if (hasExtraComponents || numButtons > 2)
        iconSize = std::min(iconSize, textArea.getHeight() + 50);

    // Pushes a tenth of the icon past the top left corner: a size of 130 gives an offset of -13.
    const int ix = -iconSize / 10, iy = -iconSize / 10;
    const float x = (float) ix, y = (float) iy, w = (float) iconSize, h = (float) iconSize;
    // Any other type draws no icon, and the text is then centred over the full width.
    const bool hasIcon = iconType >= 1 && iconType <= 3;

    // Types 1 and 3 share the disc and differ in tint and letter. The letter is painted in the
    // background colour, so it looks cut out of the disc.
    if (iconType == 1 || iconType == 3)
    {
        const Colour tint(iconType == 1 ? Colour(0xffffd700u).darker(0.4f).withAlpha(0.25f)
                                        : Colour(0xff0000ffu).withAlpha(0.16f));
        g.setColour(background.blendedOver(tint));
        g.fillEllipse(x, y, w, h);
        g.setColour(background);
        g.setFont(Font(h * 0.9f, Font::bold));
        g.drawText(iconType == 1 ? "?" : "i", ix, iy, iconSize, iconSize, Justification(Justification::centred), false);
    }
    else if (iconType == 2)
    {
        Path triangle;
        triangle.addTriangle(x + w * 0.5f, y, x + w, y + h, x, y + h);
        g.setColour(background.blendedOver(Colour(0xffff0000u).withAlpha(0.2f)));
        g.fillPath(triangle.createPathWithRoundedCorners(5.0f), AffineTransform());
        g.setColour(background);
        g.setFont(Font(h * 0.9f, Font::bold));
        // The box is an eighth taller than the icon, which lowers the centred mark into the wide
        // part of the triangle: 130 becomes 146, moving the centre down by 8.
        g.drawText("!", ix, iy, iconSize, iconSize + iconSize / 8, Justification(Justification::centred), false);
    }

    // Moves title and message to the right of the icon. The widths below shrink by the same
    // amount, so the right edge stays where it was.
    const int inset = hasIcon ? 80 : 0;
    const int horizontal = hasIcon ? Justification::left : Justification::horizontallyCentred;

    g.setColour(black);
    g.setFont(Font(15.6f, Font::bold));
    g.drawText(title, textArea.getX() + inset, textArea.getY(), textArea.getWidth() - inset, textArea.getHeight(),
               Justification(horizontal | Justification::top), true);

    // Starts 24 lower to clear the title line and is 24 shorter, which keeps the bottom edge of
    // the text area.
    messageLayout.drawWithin(g, textArea.getX() + inset, textArea.getY() + 24, textArea.getWidth() - inset,
                             textArea.getHeight() - 24, Justification(horizontal | Justification::top));

    g.setColour(Colour::greyLevel(0.4f));
    // Drawn last, because the icon runs over the top and left edges and would cover the frame.
    g.drawRect(0, 0, width, height, 1);
}

// progress is a proportion, with 1 filling the bar inside a 1-pixel margin.
void LookAndFeel::drawProgressBar(GraphicsContext& g, int x, int y, int width, int height, float progress)
{
    g.setColour(white.withAlpha(0.6f));
    g.fillRect(x, y, width, height);

    // Clamping keeps out-of-range progress inside the frame: at a width of 102, 0.5 gives 50,
    // while 1.5 gives 150 and is cut to 100. The inner max stops the upper limit from going
    // negative when the width is below 2.
    const int barWidth = jlimit(0, std::max(0, width - 2), roundEven(progress * (float) (width - 2)));
    if (barWidth > 0)
    {
        g.setColour(Colour(0xff008000u).withAlpha(0.7f));
        g.fillRect(x + 1, y + 1, barWidth, height - 2);
    }
}

void LookAndFeel::drawScrollbarButton(GraphicsContext& g, ScrollBar&, int width, int height, int buttonDirection, bool,
                                      bool isMouseOverButton, bool isButtonDown)
{
    const float w = (float) width, h = (float) height;
    Path p;

    // Directions run clockwise from up: 0 up, 1 right, 2 down, 3 left; anything else draws
    // nothing. The triangles stay within the top left 80 percent of the button, in line with the
    // 0.8 factor in drawScrollbar.
    switch (buttonDirection)
    {
        case 0: p.addTriangle(w * 0.4f, h * 0.2f, 0.0f, h * 0.7f, w * 0.8f, h * 0.7f); break;
        case 1: p.addTriangle(w * 0.8f, h * 0.4f, w * 0.3f, 0.0f, w * 0.3f, h * 0.8f); break;
        case 2: p.addTriangle(w * 0.4f, h * 0.8f, 0.0f, h * 0.3f, w * 0.8f, h * 0.3f); break;
        case 3: p.addTriangle(w * 0.2f, h * 0.4f, w * 0.7f, 0.0f, w * 0.7f, h * 0.8f); break;
        default: return;
    }

    // Pressed is tested first, so it wins over hover.
    if (isButtonDown)
        g.setColour(white);
    else if (isMouseOverButton)
        g.setColour(white.withAlpha(0.7f));
    else
        g.setColour(getScrollbarColour().withAlpha(0.5f));

    g.fillPath(p, AffineTransform());
    g.setColour(black.withAlpha(0.5f));
    strokeThin(g, p, 0.5f);
}

void LookAndFeel::drawScrollbar(GraphicsContext& g, ScrollBar&, int x, int y, int width, int height,
                                bool isScrollbarVertical, int thumbStart, int thumbSize, bool isMouseOver,
                                bool isMouseDown)
{
    // Without a thumb the track is left out as well.
    if (thumbSize <= 0)
        return;

    // Counting the held button keeps the bar lit when a drag takes the pointer off it.
    const bool hot = isMouseOver || isMouseDown;
    const Colour base(getScrollbarColour());

    // The track is a thin strip along the bar. For a vertical bar 18 wide it starts at x + 5 and
    // is 4 wide.
    g.setColour(base.withAlpha(hot ? 0.4f : 0.15f));
    if (isScrollbarVertical)
        g.fillRect(x + roundEven(width * 0.35 * 0.8), y, roundEven(width * 0.3 * 0.8), height);
    else
        g.fillRect(x, y + roundEven(height * 0.35 * 0.8), width, roundEven(height * 0.3 * 0.8));

    // thumbStart is already a position in the context's coordinates, so x or y is added only
    // across the bar, not along it. An 18-wide vertical bar gets a thumb 14 wide, leaving 4 free
    // on the right.
    int tx, ty, tw, th;
    if (isScrollbarVertical)
    {
        tx = x + roundEven(width * 0.02);
        ty = thumbStart;
        tw = roundEven(width * 0.98 * 0.8);
        th = thumbSize;
    }
    else
    {
        tx = thumbStart;
        ty = y + roundEven(height * 0.02);
        tw = thumbSize;
        th = roundEven(height * 0.98 * 0.8);
    }

    g.setColour(base.withAlpha(hot ? 0.95f : 0.7f));
    g.fillRect(tx, ty, tw, th);

    // The three grip lines span about 9 pixels, so shorter thumbs go without them.
    if (thumbSize > 16)
    {
        const int thickness = isScrollbarVertical ? width : height;
        const float from = thickness * 0.2f;
        const float to = thickness * 0.48f;
        const float origin = (float) (isScrollbarVertical ? x : y);

        for (int k = 1; k >= -1; --k)
        {
            // The lines sit 4 apart around the thumb's middle: a start of 10 and a size of 40 give
            // 34, 30 and 26. Each dark line has a light one a pixel before it, which makes the
            // grip look engraved.
            const float c = (float) (thumbStart + thumbSize / 2 + 4 * k);

            g.setColour(black.withAlpha(0.15f));
            if (isScrollbarVertical)
                g.drawLine(origin + from, c, origin + to, c);
            else
                g.drawLine(c, origin + from, c, origin + to);

            g.setColour(white.withAlpha(0.15f));
            if (isScrollbarVertical)
                g.drawLine(origin + from, c - 1.0f, origin + to, c - 1.0f);
            else
                g.drawLine(c - 1.0f, origin + from, c - 1.0f, origin + to);
        }
    }

    g.setColour(black.withAlpha(hot ? 0.4f : 0.3f));
    g.drawRect(tx, ty, tw, th, 1);
}

Colour LookAndFeel::getScrollbarColour() { return Colour(0xffbbbbddu); }
// Points at a member of this object, so callers must not delete it or use it after this object is
// gone.
ComponentEffect* LookAndFeel::getScrollbarEffect() { return &scrollbarShadow; }
// Above the 16 that drawScrollbar tests for, so a thumb at this minimum still gets its grip lines.
int LookAndFeel::getMinimumScrollbarThumbSize() { return 18; }
int LookAndFeel::getDefaultScrollbarWidth() { return 18; }

// Follows the bar's thickness, not its length: a bar 18 thick gets buttons 20 long.
int LookAndFeel::getScrollbarButtonSize(ScrollBar& bar)
{
    return (bar.isVerticalBar() ? bar.getWidth() : bar.getHeight()) + 2;
}

//==============================================================================
Path LookAndFeel::getStandardShape1(float height)
{
    // Op letters and coordinates share one float array, as pathFromPoints expects. The coordinates
    // are in arbitrary units, since the finished path is scaled to the wanted size.
    static const float data[] = { 's', 1351, 247,    'l',  1383,   293, 'q',  1190, 438,  953.5f, 739.5f,
                                  'q', 717,  1041,   593,  1303,   'l', 526,  1348, 'q',  443,    1406,
                                  414, 1433, 'q',    402,  1391,   362, 1295, 'l',  337,  1236,   'q',
                                  283, 1110, 236.5f, 1050, 'q',    190, 990,  133,  970,  'q',    230,
                                  867, 311,  867,    'q',  380,    867, 465,  1055, 'l',  493,    1118,
                                  'q', 645,  862,    884,  619.5f, 'q', 1123, 377,  1351, 247,    'c' };

    // The element count is worked out from the array, so the data can be edited without a separate
    // number to keep in step.
    Path p(pathFromPoints(data, (int) (sizeof(data) / sizeof(data[0]))));
    p.scaleToFit(0.0f, 0.0f, height * 2.0f, height, true);
    return p;
}

// Built like getStandardShape1: a fixed outline fitted into a box twice as wide as it is high.
Path LookAndFeel::getStandardShape2(float height)
{
    static const float data[] = { 's',  580, 1163, 'l', 567, 1182, 'q',    426,    1394, 336,  1394, 'q', 232,
                                  1394, 133, 1226, 'q', 146, 1226, 152,    1226,   'q',  270,  1226, 415, 1047,
                                  'l',  440, 1016, 'l', 408, 982,  'q',    276,    841,  276,  743,  'q', 276,
                                  663,  421, 553,  'q', 441, 693,  544,    826,    'l',  571,  860,  'l', 593,
                                  832,  'q', 743,  640, 866, 640,  'q',    961,    640,  1010, 785,  'q', 996,
                                  783,  990, 783,  'q', 947, 783,  868.5f, 841.5f, 'q',  790,  900,  736, 973,
                                  'l',  709, 1010, 'l', 735, 1035, 'q',    880,    1175, 1038, 1175, 'q', 953,
                                  1346, 861, 1346, 'q', 778, 1346, 621,    1201,   'c' };

    Path p(pathFromPoints(data, (int) (sizeof(data) / sizeof(data[0]))));
    p.scaleToFit(0.0f, 0.0f, height * 2.0f, height, true);
    return p;
}

//==============================================================================
void LookAndFeel::drawTreeExpander(GraphicsContext& g, int x, int y, int width, int height, bool isPlus)
{
    const int size = std::min(width, height);
    // Two thirds of the available size, with the lowest bit set to make it odd so that the plus
    // has a true middle pixel. A size of 16 gives 10, then 11, and mid is 5.
    const int s = (2 * size / 3) | 1;
    const int left = x + (height - s) / 2;
    const int top = y + (height - s) / 2;

    g.setColour(white.withAlpha(0.9f));
    g.fillRect(left, top, s, s);
    g.setColour(black.withAlpha(0.5f));
    g.drawRect(left, top, s, s, 1);

    const float fs = (float) s;
    const float mid = 0.5f * (fs - 1.0f);
    g.drawLine(left + 0.25f * fs, top + mid, left + fs - 0.25f * fs, top + mid);

    // The horizontal stroke alone reads as a minus; this one crosses it at mid to form the plus.
    if (isPlus)
        g.drawLine(left + mid, top + 0.25f * fs, left + mid, top + fs - 0.25f * fs);
}

Colour LookAndFeel::getTreeLineColour() { return black.withAlpha(0.3f); }

//==============================================================================
Path LookAndFeel::getBubblePath(float a, float b, float c)
{
    // Traces the outline from the tail's tip, round the body and back to the tail. The body runs
    // from x = 1.7 to a and from y = c to b + c, with corners curved over 3 units; the tip hangs
    // below it. With a = 100, b = 40 and c = 10, the body spans y 10 to 50, the tail leaves it
    // between x 75 and 82, and the tip is at (80, 57).
    Path p;
    p.startNewSubPath(0.8f * a, b + 1.7f * c);
    p.lineTo(0.82f * a, b + c);
    p.lineTo(a - 3.0f, b + c);
    p.quadraticTo(a, b + c, a, b + c - 3.0f);
    p.lineTo(a, c + 3.0f);
    p.quadraticTo(a, c, a - 3.0f, c);
    p.lineTo(4.7f, c);
    p.quadraticTo(1.7f, c, 1.7f, c + 3.0f);
    p.lineTo(1.7f, b + c - 3.0f);
    p.quadraticTo(1.7f, b + c, 4.7f, b + c);
    p.lineTo(0.75f * a, b + c);
    p.closeSubPath();
    return p;
}

// Turns the stroke into a shape of its own, which is why drawBubble fills the outline instead of
// stroking it.
Path LookAndFeel::getBubbleOutline(const Path& bubbleShape)
{
    Path outline;
    PathStroke(1.5f, PathStroke::mitered, PathStroke::butt).createStrokedPath(outline, bubbleShape, AffineTransform());
    return outline;
}

Font LookAndFeel::getBubbleFont() { return Font(15.0f, Font::plain); }

// bubbleOutline should be made from the same bubbleShape, or the edge will not match the body. The
// text goes on last, over both.
void LookAndFeel::drawBubble(GraphicsContext& g, const Path& bubbleShape, const Path& bubbleOutline, TextLayout& text,
                             int textX, int textY, int textWidth, int textHeight)
{
    g.setColour(white.withAlpha(0.8f));
    g.fillPath(bubbleShape, AffineTransform());
    g.setColour(black.withAlpha(0.4f));
    g.fillPath(bubbleOutline, AffineTransform());
    g.setColour(black);
    text.drawWithin(g, textX, textY, textWidth, textHeight, Justification(Justification::centred));
}

//==============================================================================
void LookAndFeel::drawPopupMenuItem(GraphicsContext& g, int width, int height, bool isSeparator, bool isActive,
                                    bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                    const Image* icon, const Colour* textColourToUse)
{
    const float halfHeight = (float) (height / 2);

    // A separator is a dark line with a light one just below it, and returns before text, icon or
    // state are looked at.
    if (isSeparator)
    {
        g.setColour(black.withAlpha(0.2f));
        g.drawLine(5.5f, halfHeight, (float) width - 5.5f, halfHeight);
        g.setColour(white.withAlpha(0.4f));
        g.drawLine(5.5f, halfHeight + 1.0f, (float) width - 5.5f, halfHeight + 1.0f);
        return;
    }

    Colour textColour, background, highlightedText, highlight;
    getPopupMenuColours(textColour, background, highlightedText, highlight);
    // Replaces only the normal text colour; a highlighted row still uses highlightedText.
    if (textColourToUse != nullptr)
        textColour = *textColourToUse;

    if (isHighlighted)
    {
        g.setColour(highlight);
        g.fillRect(2, 1, width - 4, height - 2);
        g.setColour(highlightedText);
    }
    else
    {
        g.setColour(textColour);
    }

    // Has to follow the colour choice above. No colour is set after this point, so the dimming
    // carries on to the tick, the text and the arrow.
    if (!isActive)
        g.setOpacity(0.3f);

    Font font(getPopupMenuFont());
    g.setFont(font);

    // Icon and tick share the column left of the text, which starts at 24, so an item with an icon
    // shows no tick.
    if (icon != nullptr)
    {
        g.drawImageWithin(icon, 2, 1, 20, height - 2, true, false, Justification(Justification::centred), false);
    }
    else if (isTicked)
    {
        // The height of 1 is arbitrary, as the transform below scales the shape to a box 20 wide
        // and one ascent high, centred in the row. A row 24 high with an ascent of 12 puts the box
        // at y = 6.
        const Path tick(getStandardShape1(1.0f));
        const float ascent = g.getFont().getAscent();
        g.fillPath(tick, tick.makeFitTransform(2.0f, (float) height / 2.0f - ascent / 2.0f, 20.0f, ascent, true,
                                               Justification(Justification::centred)));
    }

    String label(text), shortcut;
    // Text after the marker is a shortcut, trimmed and shown at the right. The 5 below is the
    // marker's length: if it is found at 4, the label is the first four characters and the
    // shortcut starts at 9. Without a marker the whole text is the label.
    const int marker = text.indexOf("<end>");
    if (marker >= 0)
    {
        label = text.substring(0, marker);
        shortcut = text.substring(marker + 5).trim();
    }

    g.drawText(label, 24, 0, width - 28, height, Justification(Justification::centredLeft), true);

    if (shortcut.isNotEmpty())
    {
        // A copy at 80 percent, set only after the label has been drawn at full size.
        Font small(font);
        small.setHeight(font.getHeight() * 0.8f);
        g.setFont(small);
        g.drawText(shortcut, 24, 0, width - 32, height, Justification(Justification::centredRight), true);
    }

    if (hasSubMenu)
    {
        // The arrow scales with the row: at a height of 24 it is 7.2 wide, from width - 10 to
        // width - 2.8.
        const float h = (float) height;
        fillTriangle(g, (float) width - 10.0f, 0.3f * h, (float) width - 10.0f, 0.7f * h,
                     (float) width - 10.0f + 0.3f * h, 0.5f * h);
    }
}

void LookAndFeel::getPopupMenuColours(Colour& textColour, Colour& backgroundColour, Colour& highlightedTextColour,
                                      Colour& highlightColour)
{
    textColour = black;
    backgroundColour = Colour(0xffeef5f8u);
    highlightedTextColour = black;
    // Derived from the background set above, so that must be assigned first. The saturation is
    // multiplied by five and capped at 1, giving a stronger shade of the same hue.
    highlightColour = backgroundColour.withSaturation(std::min(1.0f, backgroundColour.getSaturation() * 5.0f))
                          .darker(0.2f)
                          .withAlpha(0.75f);
}

Font LookAndFeel::getPopupMenuFont()
{
    const float monitorHeight = (float) Desktop::getInstance().getMainMonitorArea().getHeight();
    // Scales with the screen, 14 at a monitor height of 1024, but never falls below 11.5: a height
    // of 768 would give 10.5 and is raised.
    return Font(std::max(11.5f, monitorHeight * 14.0f / 1024.0f), Font::plain);
}

// Companion to drawPopupMenuItem, using the same font. A separator gets a fixed size, whatever its
// text.
void LookAndFeel::measurePopupMenuItem(const String& text, bool isSeparator, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 10;
        return;
    }

    const Font font(getPopupMenuFont());
    // Measures the whole string, including any marker and shortcut. Of the 44 extra, 24 is the
    // column left of the label and 20 is room on the right.
    idealWidth = font.getStringWidth(text) + 44;
    idealHeight = roundEven(font.getHeight() * 1.5);
}

void LookAndFeel::drawPopupMenuBorder(GraphicsContext& g, int width, int height)
{
    g.setColour(black.withAlpha(0.6f));
    g.drawRect(0, 0, width, height, 1);
}

//==============================================================================
void LookAndFeel::drawComboBox(GraphicsContext& g, int width, int height, bool isButtonDown, int bx, int by, int bw,
                               int bh, ComboBox& box)
{
    // The getter fills all seven colours, so each needs a variable even though only background,
    // outline and buttonDown are used here.
    Colour background, text, outline, buttonDown, listBackground, listText, listHighlight;
    getComboBoxColours(background, text, outline, buttonDown, listBackground, listText, listHighlight);
    (void) box;

    g.setColour(outline);
    g.drawRect(0, 0, width, height, 1);

    // Pressing swaps two colours: the button takes buttonDown and the arrows below take
    // background, so the arrows stay visible in both states.
    g.setColour(isButtonDown ? buttonDown : background);
    g.fillRect(bx, by, bw, bh);

    const float x = (float) bx, y = (float) by, w = (float) bw, h = (float) bh;
    Path arrows;
    // One arrow points up in the upper half and one down in the lower half, with a tenth of the
    // height between them. At 20 high they cover 3 to 9 and 11 to 17.
    arrows.addTriangle(x + 0.5f * w, y + 0.15f * h, x + 0.8f * w, y + 0.45f * h, x + 0.2f * w, y + 0.45f * h);
    arrows.addTriangle(x + 0.5f * w, y + 0.85f * h, x + 0.8f * w, y + 0.55f * h, x + 0.2f * w, y + 0.55f * h);
    g.setColour(isButtonDown ? background : buttonDown);
    g.fillPath(arrows, AffineTransform());
}

void LookAndFeel::drawComboBoxPopupBackground(GraphicsContext& g, int width, int height)
{
    // Takes its colours from the same getter as the box, so the closed box and its open list stay
    // matched.
    Colour background, text, outline, buttonDown, listBackground, listText, listHighlight;
    getComboBoxColours(background, text, outline, buttonDown, listBackground, listText, listHighlight);

    g.fillAll(listBackground);
    g.setColour(listText.withAlpha(0.6f));
    g.drawRect(0, 0, width, height, 1);
}

void LookAndFeel::getComboBoxColours(Colour& backgroundColour, Colour& textColour, Colour& outlineColour,
                                     Colour& buttonDownColour, Colour& listBackgroundColour, Colour& listTextColour,
                                     Colour& listHighlightColour)
{
    backgroundColour = Colour::greyLevel(0.9f);
    textColour = black;
    outlineColour = black.withAlpha(0.5f);
    buttonDownColour = Colour(0xffd3d3d3u);
    listBackgroundColour = Colour::greyLevel(0.9f);
    listTextColour = black;
    listHighlightColour = Colour(0xffadd8e6u);
}

void LookAndFeel::getComboBoxFonts(Font& textFont, Font& listFont, ComboBox& box)
{
    // Follows the box height up to a limit of 15: a height of 16 gives 13.6, while 20 would give
    // 17 and is capped. The horizontal scale is set afterwards because this assignment replaces
    // the whole font.
    textFont = Font(std::min(15.0f, (float) box.getHeight() * 0.85f), Font::plain);
    textFont.setHorizontalScale(0.9f);
    listFont = Font(14.0f, Font::plain);
}

//==============================================================================
void LookAndFeel::drawSlider(GraphicsContext& g, int width, int height, int trackX, int trackWidth, float thumbPosition,
                             Slider& slider)
{
    Colour background, thumb, boxBackground, boxText, boxHighlight;
    getSliderColours(background, thumb, boxBackground, boxText, boxHighlight);

    g.setColour(background);
    g.fillRect(0, 0, width, height);

    g.setColour(Colour(0xff808080u).withAlpha(0.5f));
    // The track fills the middle 60 percent of the height: at 20 high it starts at 4 and is 12
    // tall.
    g.fillRect(trackX, roundEven(height * 0.2), trackWidth, roundEven(height * 0.6));

    const float h = (float) height;
    Path p;
    // A pointer with its tip down at thumbPosition, which is an x coordinate like trackX, not a
    // proportion. It reaches 7 to either side, so at an end of the track it sticks out past it.
    p.addTriangle(thumbPosition, 0.9f * h, thumbPosition - 7.0f, 0.2f * h, thumbPosition + 7.0f, 0.2f * h);

    g.setColour(slider.isMouseOverOrDragging() ? thumb : thumb.withAlpha(0.7f));
    g.fillPath(p, AffineTransform());
    g.setColour(black.withAlpha(0.7f));
    strokeThin(g, p, 0.3f);
}

void LookAndFeel::getSliderColours(Colour& backgroundColour, Colour& thumbColour, Colour& textBoxBackgroundColour,
                                   Colour& textBoxTextColour, Colour& textBoxHighlightColour)
{
    // Zero alpha, so the background fill in drawSlider leaves what lies beneath visible.
    backgroundColour = Colour(0x00000000u);
    thumbColour = white;
    textBoxBackgroundColour = white;
    textBoxTextColour = black;
    textBoxHighlightColour = Colour(0xffadd8e6u);
}

// Same height rule as the combo box text, but squeezed a little narrower.
void LookAndFeel::getSliderFont(Font& font, Slider& slider)
{
    font = Font(std::min(15.0f, (float) slider.getHeight() * 0.85f), Font::plain);
    font.setHorizontalScale(0.82f);
}

//==============================================================================
void LookAndFeel::getTooltipSize(const String& tipText, int& width, int& height)
{
    // Lays the text out within 300 and adds 8 each way for a margin of 4 per side. Font and margin
    // must match drawTooltip, or the text will wrap differently from what was measured.
    TextLayout layout(tipText, Font(14.0f, Font::bold));
    layout.layoutBalanced(300, Justification(Justification::left));
    width = layout.getWidth() + 8;
    height = layout.getHeight() + 8;
}

void LookAndFeel::drawTooltip(GraphicsContext& g, const String& tipText, int width, int)
{
    g.fillAll(Colour(0xffeeeebbu));

    TextLayout layout(tipText, Font(14.0f, Font::bold));
    // Takes off the 8 that getTooltipSize added, so the text is laid out in the measured width,
    // then drawn 4 in from the corner.
    layout.layoutBalanced(width - 8, Justification(Justification::left));
    g.setColour(black);
    layout.draw(g, 4, 4);
}

//==============================================================================
Button* LookAndFeel::createDialogCloseButton()
{
    // Allocated here and returned without being kept, so the caller has to take charge of it.
    auto* button = new ShapeButton("close", Colour(0x7fff3333u), Colour(0xf7ff3333u), white);

    auto* shape = new Path();
    // Two diagonals of a unit square form the cross; the thickness of 0.35 is relative to that
    // square.
    shape->addLineSegment(0.0f, 0.0f, 1.0f, 1.0f, 0.35f);
    shape->addLineSegment(1.0f, 0.0f, 0.0f, 1.0f, 0.35f);

    button->setShape(shape, true, true);
    button->setResizeBehaviour(true, true);
    return button;
}

} // namespace VOKA
