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
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VOKA;

namespace
{

// Draws every widget of this family in its states on one sheet for a person to look at.
TEST(WidgetSheet, WritesAPngOfEveryWidgetInItsStates)
{
    testsupport::MessagePump pump; // components are only known while messages run
    Image sheet(640, 480, true);
    GraphicsContext g(sheet);
    g.fillAll(Colour(0xffd8d8d8u));

    auto cell = [&](int x, int y, int w, int h, const std::function<void(GraphicsContext&)>& draw) {
        GraphicsContext sub(sheet, x, y, x, y, w, h);
        draw(sub);
    };

    auto withEffect = [&](int x, int y, int w, int h, ComponentEffect& effect,
                          const std::function<void(GraphicsContext&)>& draw) {
        Image source(w, h, true);
        source.clear(Colour(0x00000000u));
        GraphicsContext sg(source);
        draw(sg);
        GraphicsContext dest(sheet, x, y, x, y, w, h);
        effect.applyEffect(source, dest);
    };

    LookAndFeel& lf = LookAndFeel::getDefault();

    // text buttons: normal, over, down
    TextButton text("Press me", Colour(0xff000000u), Colour(0xffa0c0ffu), Colour(0xff000000u));
    text.setSize(100, 30);
    for (int s = 0; s < 3; ++s)
        cell(10 + s * 110, 10, 100, 30, [&](GraphicsContext& c) { text.paintButton(c, s >= 1, s == 2); });

    // arrows in four directions, with their shadows
    for (int d = 0; d < 4; ++d)
    {
        ArrowButton arrow("arrow", d * 0.25f, Colour(0xff2040a0u));
        arrow.setSize(24, 24);
        withEffect(350 + d * 30, 10, 24, 24, const_cast<DropShadowEffect&>(arrow.getShadow()),
                   [&](GraphicsContext& c) { arrow.paintButton(c, false, false); });
    }

    // shape buttons: the dialog close button in three states
    std::unique_ptr<Button> close(lf.createDialogCloseButton());
    close->setSize(20, 20);
    for (int s = 0; s < 3; ++s)
        cell(500 + s * 30, 10, 20, 20, [&](GraphicsContext& c) { close->paintButton(c, s >= 1, s == 2); });

    // hyperlinks: normal, over, down, and one too long for its width
    HyperlinkButton link("a link to somewhere", URL("https://example.org"), Colour(0xff0000ccu));
    link.setSize(140, 20);
    for (int s = 0; s < 3; ++s)
        cell(10 + s * 150, 50, 140, 20, [&](GraphicsContext& c) { link.paintButton(c, s >= 1, s == 2); });
    link.setSize(70, 20);
    cell(460, 50, 70, 20, [&](GraphicsContext& c) { link.paintButton(c, false, false); });

    // labels: plain, coloured and centred
    Label label("A label", Colour(0xff000000u), false);
    label.setSize(120, 20);
    cell(10, 80, 120, 20, [&](GraphicsContext& c) { label.paint(c); });
    label.setColours(Colour(0xffffffffu), Colour(0xff336699u), Colour(0xffadd8e6u));
    label.setJustificationType(Justification(Justification::centred));
    cell(140, 80, 120, 20, [&](GraphicsContext& c) { label.paint(c); });

    // effects: a shadow and a glow round a filled circle
    DropShadowEffect shadow;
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
    cell(420, 80, 200, 110, [&](GraphicsContext& c) {
        const Path shape(lf.getBubblePath(160.0f, 50.0f, 25.0f));
        const Path outline(lf.getBubbleOutline(shape));
        TextLayout layout("A bubble with a short notice", lf.getBubbleFont());
        layout.layoutBalanced(150, Justification(Justification::centredLeft));
        lf.drawBubble(c, shape, outline, layout, 8, 25, 150, 50);
    });

    // resizer, normal
    ResizerComponent resizer;
    resizer.setSize(20, 20);
    cell(10, 110, 20, 20, [&](GraphicsContext& c) { resizer.paint(c); });

    // look-and-feel parts: expanders, progress bars, scroll bars, menu items, tooltip
    cell(40, 110, 12, 12, [&](GraphicsContext& c) { lf.drawTreeExpander(c, 0, 0, 12, 12, true); });
    cell(60, 110, 12, 12, [&](GraphicsContext& c) { lf.drawTreeExpander(c, 0, 0, 12, 12, false); });
    for (int i = 0; i < 3; ++i)
        cell(90, 110 + i * 20, 150, 14, [&](GraphicsContext& c) { lf.drawProgressBar(c, 0, 0, 150, 14, i * 0.5f); });

    ScrollBar bar(true);
    for (int s = 0; s < 2; ++s)
    {
        cell(10 + s * 30, 200, 18, 150,
             [&](GraphicsContext& c) { lf.drawScrollbar(c, bar, 0, 0, 18, 150, true, 30, 60, s == 1, false); });
        cell(70 + s * 30, 200, 18, 18,
             [&](GraphicsContext& c) { lf.drawScrollbarButton(c, bar, 18, 18, s == 0 ? 0 : 2, true, s == 1, false); });
    }

    const char* items[] = { "Open<end>ctrl + O", "Save", "", "Disabled", "Sub-menu" };
    for (int i = 0; i < 5; ++i)
        cell(150, 200 + i * 22, 200, 22, [&](GraphicsContext& c) {
            c.fillAll(Colour(0xffeef5f8u));
            lf.drawPopupMenuItem(c, 200, 22, i == 2, i != 3, i == 1, i == 0, i == 4, items[i], nullptr, nullptr);
        });

    int tipW = 0, tipH = 0;
    lf.getTooltipSize("A tooltip that says something useful", tipW, tipH);
    cell(370, 200, tipW, tipH,
         [&](GraphicsContext& c) { lf.drawTooltip(c, "A tooltip that says something useful", tipW, tipH); });

    // alert boxes: no icon, question, warning, information
    for (int icon = 0; icon < 4; ++icon)
        cell(10 + icon * 155, 360, 150, 110, [&](GraphicsContext& c) {
            TextLayout message("The message of the alert, on two lines.", Font(13.0f, Font::plain));
            message.layoutBalanced(icon == 0 ? 130 : 60, Justification(Justification::left));
            lf.drawAlertBoxContents(c, 150, 110, "Title", icon, false, 1, Rectangle(10, 10, 130, 90), message);
        });

    const std::string path = testsupport::writeImageToPng(sheet, "widget-sheet");
    EXPECT_FALSE(path.empty());
}

} // namespace
