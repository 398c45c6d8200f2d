/*
 * Paints a family of widgets and look-and-feel parts into one 640 by 480 image, saves it as a PNG,
 * then checks the same image pixel by pixel. Two lambdas do the placing: one draws straight into a
 * rectangle of the sheet, the other draws into a separate image and lets an effect put the result
 * on the sheet. Both record the rectangle under the current widget name, so a later loop can test
 * that it was painted. The further checks largely repeat the drawing positions as plain numbers,
 * so moving a widget means changing its checks too.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/TextLayout.h"
#include "library/gui/ArrowButton.h"
#include "library/gui/BubbleComponent.h"
#include "library/gui/DropShadowEffect.h"
#include "library/gui/GlowEffect.h"
#include "library/gui/HyperlinkButton.h"
#include "library/gui/Label.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ResizerComponent.h"
#include "library/gui/ScrollBar.h"
#include "library/gui/ShapeButton.h"
#include "library/gui/TextButton.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <memory>

using namespace VOKA;

namespace
{

// Draws every widget of this family in its states on one sheet for a person to
// look at; each must paint its cell, and what a state or a setting is for must
// show in the pixels.
TEST(WidgetSheet, WritesAPngOfEveryWidgetInItsStates)
{
    testsupport::MessagePump pump; // components are only known while messages run
    Image sheet(640, 480, true);
    GraphicsContext g(sheet);
    g.fillAll(Colour(0xffd8d8d8u));

    // Must equal the fill colour above: the blank-cell check counts pixels of this colour with a
    // tolerance of 0.
    const Colour paper(0xffd8d8d8u);
    struct Cell
    {
        std::string what;
        Rectangle r;
    };
    // Order matters: the text button checks take entries 0 to 2, so those three buttons have to
    // stay the first cells drawn.
    std::vector<Cell> cells;
    std::string what; // the widget the next cells hold

    // The drawing function works in coordinates that start at the cell's own corner. It runs
    // before this lambda returns, which is why callers can capture loop variables by reference.
    auto cell = [&](int x, int y, int w, int h, const std::function<void(GraphicsContext&)>& draw) {
        cells.push_back({ what + " " + std::to_string(cells.size()), Rectangle(x, y, w, h) });
        GraphicsContext sub(sheet, x, y, x, y, w, h);
        draw(sub);
    };

    // The widget is drawn on a transparent image first, because the effect needs the shape apart
    // from the sheet's grey background. Only the effect writes to the sheet.
    auto withEffect = [&](int x, int y, int w, int h, ComponentEffect& effect,
                          const std::function<void(GraphicsContext&)>& draw) {
        Image source(w, h, true);
        source.clear(Colour(0x00000000u));
        GraphicsContext sg(source);
        draw(sg);
        cells.push_back({ what + " " + std::to_string(cells.size()), Rectangle(x, y, w, h) });
        GraphicsContext dest(sheet, x, y, x, y, w, h);
        effect.applyEffect(source, dest);
    };

    LookAndFeel& lf = LookAndFeel::getDefault();

    // text buttons: normal, over, down
    what = "text button";
    TextButton text("Press me", Colour(0xff000000u), Colour(0xffa0c0ffu), Colour(0xff000000u));
    text.setSize(100, 30);
    for (int s = 0; s < 3; ++s)
        cell(10 + s * 110, 10, 100, 30, [&](GraphicsContext& c) { text.paintButton(c, s >= 1, s == 2); });

    // arrows in four directions, with their shadows
    what = "arrow";
    // The direction goes 0, 0.25, 0.5, 0.75, and the cells start at x 350, 380, 410 and 440.
    for (int d = 0; d < 4; ++d)
    {
        ArrowButton arrow("arrow", d * 0.25f, Colour(0xff2040a0u));
        arrow.setSize(24, 24);
        // The cast is needed because withEffect takes a reference that isn't const.
        withEffect(350 + d * 30, 10, 24, 24, const_cast<DropShadowEffect&>(arrow.getShadow()),
                   [&](GraphicsContext& c) { arrow.paintButton(c, false, false); });
    }

    // shape buttons: the dialog close button in three states
    what = "close button";
    // The look-and-feel hands over a new button, and the unique_ptr deletes it at the end of the
    // test.
    std::unique_ptr<Button> close(lf.createDialogCloseButton());
    close->setSize(20, 20);
    for (int s = 0; s < 3; ++s)
        cell(500 + s * 30, 10, 20, 20, [&](GraphicsContext& c) { close->paintButton(c, s >= 1, s == 2); });

    // hyperlinks: normal, over, down, and one too long for its width
    what = "hyperlink";
    HyperlinkButton link("a link to somewhere", URL("https://example.org"), Colour(0xff0000ccu));
    link.setSize(140, 20);
    for (int s = 0; s < 3; ++s)
        cell(10 + s * 150, 50, 140, 20, [&](GraphicsContext& c) { link.paintButton(c, s >= 1, s == 2); });
    // Same link and text at half the width, 70 instead of 140. Only the check for a blank cell
    // covers this one.
    link.setSize(70, 20);
    cell(460, 50, 70, 20, [&](GraphicsContext& c) { link.paintButton(c, false, false); });

    // labels: plain, coloured and centred
    what = "label";
    Label label("A label", Colour(0xff000000u), false);
    label.setSize(120, 20);
    cell(10, 80, 120, 20, [&](GraphicsContext& c) { label.paint(c); });
    // The one label object is changed between two cells. The first cell is already painted, so it
    // keeps the black text and left placement that are checked below.
    label.setColours(Colour(0xffffffffu), Colour(0xff336699u), Colour(0xffadd8e6u));
    label.setJustificationType(Justification(Justification::centred));
    cell(140, 80, 120, 20, [&](GraphicsContext& c) { label.paint(c); });

    // effects: a shadow and a glow round a filled circle
    what = "effect";
    DropShadowEffect shadow;
    // The checks below rely on the offset of 2 right and 2 down, with the circle covering 10 to 40
    // of the cell both ways.
    shadow.setShadowProperties(6, 0.7f, 2, 2);
    withEffect(280, 80, 60, 60, shadow, [](GraphicsContext& c) {
        c.setColour(Colour(0xffcc3333u));
        c.fillEllipse(10.0f, 10.0f, 30.0f, 30.0f);
    });
    GlowEffect glow;
    glow.setGlowProperties(4.0f, 1.0f, Colour(0xffffff00u));
    withEffect(350, 80, 60, 60, glow, [](GraphicsContext& c) {
        c.setColour(Colour(0xff3333ccu));
        c.fillEllipse(15.0f, 15.0f, 30.0f, 30.0f);
    });

    // bubble
    what = "bubble";
    cell(420, 80, 200, 110, [&](GraphicsContext& c) {
        const Path shape(lf.getBubblePath(160.0f, 50.0f, 25.0f));
        const Path outline(lf.getBubbleOutline(shape));
        TextLayout layout("A bubble with a short notice", lf.getBubbleFont());
        layout.layoutBalanced(150, Justification(Justification::centredLeft));
        lf.drawBubble(c, shape, outline, layout, 8, 25, 150, 50);
    });

    // resizer, normal
    what = "resizer";
    ResizerComponent resizer;
    resizer.setSize(20, 20);
    cell(10, 110, 20, 20, [&](GraphicsContext& c) { resizer.paint(c); });

    // look-and-feel parts: expanders, progress bars, scroll bars, menu items, tooltip
    what = "expander/progress";
    cell(40, 110, 12, 12, [&](GraphicsContext& c) { lf.drawTreeExpander(c, 0, 0, 12, 12, true); });
    cell(60, 110, 12, 12, [&](GraphicsContext& c) { lf.drawTreeExpander(c, 0, 0, 12, 12, false); });
    // Progress is 0, 0.5 and 1, in rows at y 110, 130 and 150.
    for (int i = 0; i < 3; ++i)
        cell(90, 110 + i * 20, 150, 14, [&](GraphicsContext& c) { lf.drawProgressBar(c, 0, 0, 150, 14, i * 0.5f); });

    ScrollBar bar(true);
    what = "scroll bar";
    for (int s = 0; s < 2; ++s)
    {
        cell(10 + s * 30, 200, 18, 150,
             [&](GraphicsContext& c) { lf.drawScrollbar(c, bar, 0, 0, 18, 150, true, 30, 60, s == 1, false); });
        cell(70 + s * 30, 200, 18, 18,
             [&](GraphicsContext& c) { lf.drawScrollbarButton(c, bar, 18, 18, s == 0 ? 0 : 2, true, s == 1, false); });
    }

    what = "menu item";
    // Each position has its own role in the call below: 0 is ticked, 1 highlighted, 3 inactive and
    // 4 has a sub-menu. The checks address rows by these indices, so the order can't change alone.
    const char* items[] = { "Open<end>ctrl + O", "Save", "", "Disabled", "Sub-menu" };
    for (int i = 0; i < 5; ++i)
        cell(150, 200 + i * 22, 200, 22, [&](GraphicsContext& c) {
            // The expected highlight colour further down is blended over this fill, channel by
            // channel, so the two must agree.
            c.fillAll(Colour(0xffeef5f8u));
            lf.drawPopupMenuItem(c, 200, 22, i == 2, i != 3, i == 1, i == 0, i == 4, items[i], nullptr, nullptr);
        });

    int tipW = 0, tipH = 0;
    what = "tooltip";
    // Fills in tipW and tipH, so it has to run before the cell is made, and with the same text
    // that is drawn.
    lf.getTooltipSize("A tooltip that says something useful", tipW, tipH);
    cell(370, 200, tipW, tipH,
         [&](GraphicsContext& c) { lf.drawTooltip(c, "A tooltip that says something useful", tipW, tipH); });

    // alert boxes: no icon, question, warning, information
    what = "alert box";
    // The message wraps at 130 without an icon and at 60 with one, which leaves room beside it.
    // The last box starts at x 475 and ends at 625, inside the sheet.
    for (int icon = 0; icon < 4; ++icon)
        cell(10 + icon * 155, 360, 150, 110, [&](GraphicsContext& c) {
            TextLayout message("The message of the alert, on two lines.", Font(13.0f, Font::plain));
            message.layoutBalanced(icon == 0 ? 130 : 60, Justification(Justification::left));
            lf.drawAlertBoxContents(c, 150, 110, "Title", icon, false, 1, Rectangle(10, 10, 130, 90), message);
        });

    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    const std::string path = testsupport::writeImageToPng(sheet, "widget-sheet");
    EXPECT_FALSE(path.empty());

    using namespace testsupport;
    // Fewer background pixels than the cell's area means at least one pixel was changed.
    for (const Cell& c : cells)
        EXPECT_LT(countPixelsNear(sheet, c.r, paper, 0), c.r.getWidth() * c.r.getHeight())
            << c.what << " paints nothing";

    // Pointing at and pressing a text button show.
    const Rectangle buttons[] = { cells[0].r, cells[1].r, cells[2].r };
    // Counts the pixels that differ at the same offset in both rectangles. The size comes from the
    // first, so the second must be at least as large.
    auto differing = [&](const Rectangle& a, const Rectangle& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += sheet.getPixelAt(a.getX() + x, a.getY() + y) != sheet.getPixelAt(b.getX() + x, b.getY() + y);
        return n;
    };
    EXPECT_GT(differing(buttons[0], buttons[1]), 50) << "pointing at a text button shows nothing";
    EXPECT_GT(differing(buttons[1], buttons[2]), 50) << "pressing a text button shows nothing";

    // Labels write their text where their justification puts it, in their colours.
    const Rectangle plainLabel(10, 80, 120, 20), colouredLabel(140, 80, 120, 20);
    EXPECT_GT(textMatch(sheet, "A label", label.getFont(), Colour(0xff000000u),
                        Rectangle(plainLabel.getX() + 3, plainLabel.getY() + 2, 116, 16),
                        Justification(Justification::centredLeft)),
              0.9);
    EXPECT_GT(textMatch(sheet, "A label", label.getFont(), Colour(0xffffffffu),
                        Rectangle(colouredLabel.getX() + 3, colouredLabel.getY() + 2, 116, 16),
                        Justification(Justification::centred)),
              0.9);
    // The background must fill more than half of the label, 1200 of 2400 pixels; the text takes
    // some of the rest.
    EXPECT_GT(countPixelsNear(sheet, colouredLabel, Colour(0xff336699u), 4), 120 * 20 / 2)
        << describeRegion(sheet, colouredLabel);

    // The shadow falls beside the circle, down and right; the glow rings it in yellow.
    auto darkish = [](Colour c) { return c.getBrightness() < 0.6f && c.getSaturation() < 0.3f; };
    // The circle's right edge is at x 320, so this strip from 321 holds only what falls beside it.
    // The red circle is too saturated to count as shadow and the grey sheet too bright.
    EXPECT_GT(countPixelsWhere(sheet, Rectangle(280 + 41, 80 + 12, 10, 36), darkish), 20) << "no shadow";
    EXPECT_EQ(countPixelsWhere(sheet, Rectangle(280, 80, 8, 60), darkish), 0) << "shadow on the wrong side";
    // The limit on blue keeps the sheet itself out: its grey has 216 in all three channels.
    auto yellowish = [](Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 160; };
    // The circle covers 15 to 45 of its cell. These four strips of 60 pixels touch it on the left,
    // right, top and bottom.
    for (const Rectangle& side : { Rectangle(350 + 9, 80 + 25, 6, 10), Rectangle(350 + 45, 80 + 25, 6, 10),
                                   Rectangle(350 + 25, 80 + 9, 10, 6), Rectangle(350 + 25, 80 + 45, 10, 6) })
        EXPECT_GT(countPixelsWhere(sheet, side, yellowish), 4) << "no glow at " << describeRegion(sheet, side);

    // Open and closed expanders differ; progress bars fill in proportion.
    EXPECT_GT(differing(Rectangle(40, 110, 12, 12), Rectangle(60, 110, 12, 12)), 4) << "expander states alike";
    // Grey has equal channels and can't pass, so only the coloured part of a bar is counted.
    auto greenish = [](Colour c) { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40; };
    const int filled[] = { countPixelsWhere(sheet, Rectangle(90, 110, 150, 14), greenish),
                           countPixelsWhere(sheet, Rectangle(90, 130, 150, 14), greenish),
                           countPixelsWhere(sheet, Rectangle(90, 150, 150, 14), greenish) };
    EXPECT_EQ(filled[0], 0);
    // The fill area is the 150 by 14 bar less one pixel on each side, 148 by 12. Half of it is 888
    // pixels, and the tolerance of 24 allows two columns of 12.
    EXPECT_NEAR(filled[1], 148 * 12 / 2, 12 * 2);
    EXPECT_NEAR(filled[2], 148 * 12, 12 * 2);

    // Menu items: the highlighted one lies on the highlight, the active ones
    // write their labels, the ticked one shows its tick.
    Colour menuText, menuBackground, menuHighlightedText, menuHighlight;
    lf.getPopupMenuColours(menuText, menuBackground, menuHighlightedText, menuHighlight);
    // Repeats the position used when the menu rows were drawn; the two must stay in step.
    auto itemBox = [](int i) { return Rectangle(150, 200 + i * 22, 200, 22); };
    // The highlight may be translucent: seen over the menu's background.
    const float a = menuHighlight.getFloatAlpha();
    // Blends one channel and rounds by adding 0.5 before the cast. The difference is taken as int,
    // so it may be negative: top 0 over under 238 at alpha 0.5 gives 119.5, cut to 119. At alpha 1
    // the result is top.
    auto over = [a](uint8 top, uint8 under) { return (uint8) (under + (top - under) * a + 0.5f); };
    const Colour lit(over(menuHighlight.getRed(), 0xee), over(menuHighlight.getGreen(), 0xf5),
                     over(menuHighlight.getBlue(), 0xf8));
    EXPECT_GT(countPixelsNear(sheet, itemBox(1), lit, 4), 200 * 22 / 2) << describeRegion(sheet, itemBox(1));
    EXPECT_EQ(countPixelsNear(sheet, itemBox(0), lit, 4), 0);
    // Rows 2 and 3 are left out: one has an empty text, the other is drawn inactive.
    const struct
    {
        int item;
        const char* text;
        Colour ink;
    } written[] = { { 0, "Open", menuText }, { 1, "Save", menuHighlightedText }, { 4, "Sub-menu", menuText } };
    for (const auto& w : written)
    {
        const Rectangle r = itemBox(w.item);
        // The text box starts 24 pixels in, past the column where the tick is looked for, and ends
        // 4 short of the row's right edge.
        EXPECT_GT(textMatch(sheet, w.text, lf.getPopupMenuFont(), w.ink,
                            Rectangle(r.getX() + 24, r.getY(), r.getWidth() - 28, r.getHeight()),
                            Justification(Justification::centredLeft)),
                  0.9)
            << w.text;
    }
    // The wide tolerance of 60 also takes in pixels close to the text colour, such as softened
    // edges. The next check applies the same limit of 4 to row 4, which has no tick.
    EXPECT_GT(countPixelsNear(sheet, Rectangle(152, 201, 20, 20), menuText, 60), 4) << "no tick";
    EXPECT_LE(countPixelsNear(sheet, Rectangle(152, 201 + 4 * 22, 20, 20), menuText, 60), 4) << "an unticked tick";
}

} // namespace
