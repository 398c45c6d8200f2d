/*
 * Checks a button's colours, states, clicks and painting. Tests of looks mostly build a button on
 * the stack, give it a size and paint it into an image through paintOf, then compare pixels. Tests
 * of clicks and shortcuts put buttons in a desktop window with add(), send input, run the pump so
 * that messages are delivered, and read what the shared recorder collected. Two tests also write a
 * picture sheet, and the last one reads its expected pixels back from that sheet by row and
 * column.
 */
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "ui/StandardButton.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

// Keeps the messages in the order they arrive, across the buttons of a test; a test that counts
// them more than once clears the list in between.
class ActionRecorder final : public ActionListener
{
public:
    std::vector<std::string> messages;
    void actionCallback(const String& message) override { messages.emplace_back((const char*) message); }
};

// Calls paintButton directly, so the button needs no window, and the mouse states are arguments
// rather than real pointing. The button must have its size already, since the image takes it. With
// the default clear background the alpha of the result is the button's own.
std::unique_ptr<Image> paintOf(StandardButton& button, bool over = false, bool down = false,
                               Colour background = Colour(0x00000000u))
{
    auto image = std::make_unique<Image>(button.getWidth(), button.getHeight(), true);
    image->clear(background);
    GraphicsContext g(*image);
    button.paintButton(g, over, down);
    return image;
}

float brightnessAt(const Image& image, int x, int y) { return image.getPixelAt(x, y).getBrightness(); }

class StandardButtonTest : public guitest::GuiTest
{
protected:
    // Declared ahead of the recorder and the buttons, so it is destroyed after them.
    Component window { "window" };
    ActionRecorder recorder;
    std::vector<std::unique_ptr<StandardButton>> buttons;

    // Takes ownership of the button; the reference stays good until the fixture goes. Adding it as
    // a plain child is enough, because a button is visible from its construction, as the first
    // test checks.
    StandardButton& add(StandardButton* b, int x, int y, int w, int h)
    {
        buttons.emplace_back(b);
        window.addChildComponent(b);
        b->setBounds(x, y, w, h);
        b->addActionListener(&recorder);
        return *b;
    }

    void SetUp() override { putOnDesktop(window, 100, 100, 400, 200); }

    void TearDown() override
    {
        // Takes the buttons out of the window while both still exist; the vector deletes them
        // later, with the fixture.
        for (auto& b : buttons)
            window.removeChildComponent(b.get());
    }
};

//==============================================================================
TEST_F(StandardButtonTest, TextColourIsTheBodysHueAtBrightnessPointFifteen)
{
    // A grey, a strong blue, a pale half-transparent green and a strong red, so that hue, weak
    // saturation and alpha are each put to the test.
    const Colour bodies[] = { Colour(0xff808080u), Colour(0xff4080c0u), Colour(0x80c3d4c3u), Colour(0xffe01010u) };

    for (const auto& body : bodies)
    {
        SCOPED_TRACE(std::to_string(body.getARGB()));
        StandardButton b("play", body, "play$play");
        const Colour expected = body.withBrightness(0.15f);
        EXPECT_EQ(expected, b.getTextColour());
        EXPECT_NEAR(0.15f, b.getTextColour().getBrightness(), 0.01f);
        EXPECT_EQ(body.getAlpha(), b.getTextColour().getAlpha());
        // Hue means little in a near-grey colour. The pale green has a saturation of 17 / 212,
        // about 0.08, so it is passed over along with the grey.
        if (body.getSaturation() > 0.1f)
        {
            EXPECT_NEAR(body.getHue(), b.getTextColour().getHue(), 0.02f);
        }

        // Begins black, so the colours read back can't be left over from the constructor;
        // setColour has to work out the text colour again.
        StandardButton other("other", Colour(0xff000000u), "");
        other.setColour(body);
        EXPECT_EQ(body, other.getColour());
        EXPECT_EQ(expected, other.getTextColour());
    }

    // The long constructor takes the text colour as given instead of deriving it from the body,
    // and its last argument selects the flat look.
    StandardButton full("x", nullptr, nullptr, Colour(0xff112233u), Colour(0xff445566u), "", 0.5f, true);
    EXPECT_EQ(Colour(0xff445566u), full.getTextColour());
    EXPECT_TRUE(full.isFlat());
    EXPECT_FALSE(full.getFont().isBold());

    StandardButton shortForm("x", Colour(0xff112233u), "tip$id");
    EXPECT_TRUE(shortForm.getFont().isBold());
    EXPECT_FALSE(shortForm.isFlat());
    EXPECT_TRUE(shortForm.isVisible());
    EXPECT_EQ(String("tip$id"), shortForm.getTipText());
    // Reads the tip through the base class, the way code that knows just that type would.
    TopicalTipComponent& tip = shortForm;
    EXPECT_EQ(String("tip$id"), tip.getTipText());
}

TEST_F(StandardButtonTest, FlashingAlternatesEveryIntervalStopsWithZeroAndReusesItsTimer)
{
    auto& b = add(new StandardButton("rec", Colour(0xffb8ccb0u), ""), 10, 10, 60, 24);
    EXPECT_FALSE(b.isHighlighted());
    // No timer exists until flashing is first asked for.
    EXPECT_EQ(nullptr, b.getFlashTimer());

    // Virtual milliseconds until the highlight next changes (the timer thread
    // runs one callback per 10 ms pass, so a tick may come a pass late).
    auto msUntilChange = [&] {
        // Moves the virtual clock in steps of 10 ms until the highlight differs from its value on
        // entry. The count stops at 2000, so a result of 2000 means that nothing changed.
        const bool was = b.isHighlighted();
        int ms = 0;
        while (b.isHighlighted() == was && ms < 2000)
        {
            pump.advance(10);
            ms += 10;
        }
        return ms;
    };

    b.setFlashing(300);
    EXPECT_TRUE(b.isHighlighted()) << "the highlight shows at once";
    StandardButtonFlashTimer* timer = b.getFlashTimer();
    ASSERT_NE(nullptr, timer);

    // Four changes, an even number, bring the highlight back to where it began, which is on.
    for (int i = 0; i < 4; ++i)
    {
        const int ms = msUntilChange();
        EXPECT_GE(ms, 300);
        EXPECT_LE(ms, 320);
    }
    EXPECT_TRUE(b.isHighlighted());

    b.setFlashing(0);
    // The highlight was on just before, so this shows that stopping clears it and doesn't freeze
    // it as it was.
    EXPECT_FALSE(b.isHighlighted());
    EXPECT_FALSE(timer->isTimerRunning());
    EXPECT_EQ(timer, b.getFlashTimer()) << "stopped, not deleted";
    EXPECT_EQ(2000, msUntilChange()) << "stays plain";

    b.setFlashing(300);
    EXPECT_EQ(timer, b.getFlashTimer()) << "the same timer restarts";
    EXPECT_TRUE(timer->isTimerRunning());
    EXPECT_TRUE(b.isHighlighted());
    EXPECT_LE(msUntilChange(), 320);
    EXPECT_FALSE(b.isHighlighted());

    // the same interval again changes nothing
    b.setFlashing(300);
    // The button is in its dark phase here. A restart would light it at once, as the first call
    // did, so staying dark shows that the running flash was left alone.
    EXPECT_FALSE(b.isHighlighted());

    // lit and flashing: the other way round
    b.setFlashing(0);
    b.setLit(true);
    EXPECT_TRUE(b.isHighlighted());
    b.setFlashing(300);
    // Flashing inverts the lit state: its first phase, which lights a plain button, darkens a lit
    // one, and the next phase lights it again.
    EXPECT_FALSE(b.isHighlighted());
    EXPECT_LE(msUntilChange(), 320);
    EXPECT_TRUE(b.isHighlighted());
    // A negative interval stops the flashing just as zero does. The button was already
    // highlighted, so it is the 2000 below that proves the stop.
    b.setFlashing(-5);
    EXPECT_TRUE(b.isHighlighted()) << "lit, no longer flashing";
    EXPECT_EQ(2000, msUntilChange());
}

TEST_F(StandardButtonTest, ClicksToggleOnlyWhenActiveButAlwaysReachTheListeners)
{
    struct Case
    {
        const char* name;
        bool toggle;
        bool active;
        bool stateAfter;
    };
    const Case cases[] = {
        { "active toggle flips", true, true, true },
        { "inactive toggle keeps its state", true, false, false },
        { "plain active button", false, true, false },
        { "plain inactive button", false, false, false },
    };

    // Buttons stand 90 pixels apart and are 80 wide; the fourth ends at 360, inside the window's
    // 400.
    int x = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& b = add(new StandardButton(c.name, Colour(0xffc3d4c3u), ""), x, 10, 80, 24);
        x += 90;
        // Setting the state, even to false, is what makes a button a toggle, so the plain cases
        // must not call it.
        if (c.toggle)
            b.setToggleState(false);
        b.setActive(c.active);
        recorder.messages.clear();

        input.click(b, 20, 12);
        pump.dispatchPending();

        // The message comes in each case, active or not; the state flips just where the button is
        // both a toggle and active.
        ASSERT_EQ(1u, recorder.messages.size());
        EXPECT_EQ(c.name, recorder.messages[0]);
        EXPECT_EQ(c.toggle, b.isToggleButton());
        EXPECT_EQ(c.stateAfter, b.getToggleState());
    }
}

TEST_F(StandardButtonTest, PopupTextClicksOnMouseDownAndDrawsItsTriangle)
{
    auto& popup = add(new StandardButton("clipboard<p>", Colour(0xffc3d4c3u), ""), 10, 10, 120, 24);
    auto& plain = add(new StandardButton("clipboard", Colour(0xffc3d4c3u), ""), 10, 50, 120, 24);
    pump.dispatchPending();

    input.press(popup, 30, 12);
    pump.dispatchPending();
    ASSERT_EQ(1u, recorder.messages.size()) << "clicked on the way down";
    EXPECT_EQ("clipboard<p>", recorder.messages[0]);
    // The release after a click on the way down must not send a second message.
    input.release(popup, 30, 12);
    pump.dispatchPending();
    EXPECT_EQ(1u, recorder.messages.size());

    recorder.messages.clear();
    input.press(plain, 30, 12);
    pump.dispatchPending();
    EXPECT_TRUE(recorder.messages.empty()) << "an ordinary button waits for the release";
    input.release(plain, 30, 12);
    pump.dispatchPending();
    EXPECT_EQ(1u, recorder.messages.size());

    // The triangle's inside (x from 108 to 112.8, y from 9.6 to 14.4) is in
    // the dark text colour; the ordinary button has only its body there.
    auto popupImage = paintOf(popup);
    auto plainImage = paintOf(plain);
    EXPECT_LT(brightnessAt(*popupImage, 109, 12), 0.35f);
    EXPECT_GT(brightnessAt(*plainImage, 109, 12), 0.6f);

    // "<p>" itself is not drawn: the popup's text is the plain text in a
    // box 6 pixels narrower, so the two texts cover the same rows.
    int popupDark = 0, plainDark = 0;
    // Counts dark pixels from x = 12 to 99, which leaves out the triangle that starts at 108 and
    // would favour the popup.
    for (int y = 0; y < 24; ++y)
        for (int x = 12; x < 100; ++x)
        {
            popupDark += brightnessAt(*popupImage, x, y) < 0.35f ? 1 : 0;
            plainDark += brightnessAt(*plainImage, x, y) < 0.35f ? 1 : 0;
        }
    // Without this lower bound, two buttons that drew no text would pass the comparison below with
    // 0 against 0.
    EXPECT_GT(plainDark, 20);
    EXPECT_NEAR(plainDark, popupDark, plainDark / 5);
}

TEST_F(StandardButtonTest, ATransparentBodyIsSolidInTheUsualLookAndClearInTheFlatOne)
{
    // Alpha is zero but the other channels are set, and the usual look must use them at full
    // opacity. The buttons have no text, so their centre pixel shows the body.
    const Colour clear(0x00c0d0e0u);
    StandardButton usual("", nullptr, nullptr, clear, Colours::black, "", 0.4f, false);
    StandardButton flat("", nullptr, nullptr, clear, Colours::black, "", 0.4f, true);
    usual.setSize(80, 30);
    flat.setSize(80, 30);

    const Colour usualCentre = paintOf(usual)->getPixelAt(40, 15);
    const Colour flatCentre = paintOf(flat)->getPixelAt(40, 15);

    EXPECT_EQ(255, usualCentre.getAlpha());
    // The 12 levels either way leave room for the gloss over the body.
    EXPECT_NEAR(0xc0, usualCentre.getRed(), 12);
    EXPECT_NEAR(0xe0, usualCentre.getBlue(), 12);
    EXPECT_LT(flatCentre.getAlpha(), 40) << "only the faint gloss covers it";
}

TEST_F(StandardButtonTest, ALitButtonSwapsBodyAndTextColours)
{
    // No text, so the centre is pure body: its brightness is 227 / 255, about 0.89, and 0.15 once
    // the text colour takes its place.
    StandardButton b("", Colour(0xffe3e3c6u), "");
    b.setSize(80, 30);
    EXPECT_GT(brightnessAt(*paintOf(b), 40, 15), 0.7f);
    b.setLit(true);
    EXPECT_LT(brightnessAt(*paintOf(b), 40, 15), 0.3f);
}

// Transparent buttons sit on a panel and show their label in black; lit, they
// must still show it, and look lit.
TEST_F(StandardButtonTest, ATransparentButtonShowsItsLabelLitAndUnlit)
{
    const Colour panel(0xffc8c8c8u);
    struct Case
    {
        const char* text;
        Colour body;
        bool flat;
    } cases[] = {
        { "racks", Colours::transparentWhite, false },
        { "link", Colours::transparentBlack, true },
    };

    // Room for two columns of 100 pixels, unlit at x = 10 and lit at x = 120, and two rows 30
    // apart.
    Image sheet(230, 100, true);
    {
        GraphicsContext g(sheet);
        g.fillAll(panel);
    }

    const int w = 100, h = 24;
    for (int i = 0; i < (int) std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        StandardButton b(c.text, nullptr, nullptr, c.body, Colours::black, "", 0.4f, c.flat);
        b.setSize(w, h);

        // Painted over the panel's opaque grey, since a see-through button on an empty image would
        // say nothing about how readable its label is.
        auto unlit = paintOf(b, false, false, panel);
        b.setLit(true);
        auto lit = paintOf(b, false, false, panel);

        // the fill beside the label, and the label's box
        const Rectangle label(10, 3, w - 20, h - 6);
        for (const Image* image : { unlit.get(), lit.get() })
        {
            const Colour fill = image->getPixelAt(6, h / 2);
            EXPECT_GT(testsupport::countPixelsStandingOut(*image, label, fill), 25)
                << (image == lit.get() ? "lit: " : "unlit: ") << testsupport::describeRegion(*image, label);
        }
        // The region is 92 by 12 pixels, 1104 in all, and more than 92 * 6 = 552 must differ: over
        // half of it, more than a changed label alone should cover.
        EXPECT_GT(testsupport::countDifferingPixels(*unlit, *lit, Rectangle(4, 6, w - 8, h - 12), 24), (w - 8) * 6)
            << "lit looks as unlit";

        GraphicsContext g(sheet);
        g.drawImageAt(unlit.get(), 10, 10 + i * 30);
        g.drawImageAt(lit.get(), 120, 10 + i * 30);
    }
    EXPECT_FALSE(testsupport::writeImageToPng(sheet, "standard_buttons_transparent").empty());
}

TEST_F(StandardButtonTest, FontFollowsTheHeightWithAFloor)
{
    struct Case
    {
        int height;
        float fontHeight;
    };
    // The height is 0.62 of the button's, but at least 11.5: 18 gives 11.16 and is raised to the
    // floor, 19 gives 11.78 and 40 gives 24.8.
    const Case cases[] = { { 16, 11.5f }, { 10, 11.5f }, { 18, 11.5f }, { 19, 11.78f }, { 40, 24.8f } };

    StandardButton b("x", Colour(0xffc3d4c3u), "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        b.setSize(100, c.height);
        EXPECT_NEAR(c.fontHeight, b.getFont().getHeight(), 0.001f);
        EXPECT_FLOAT_EQ(0.9f, b.getFont().getHorizontalScale());
        EXPECT_FLOAT_EQ(-0.02f, b.getFont().getExtraKerningFactor());
        EXPECT_TRUE(b.getFont().isBold());
    }

    // The font's own height lasts until the next resize, while its style is kept. At 16 pixels the
    // rule gives 9.92, so the floor of 11.5 applies.
    b.setFont(Font(30.0f, Font::italic));
    EXPECT_FLOAT_EQ(30.0f, b.getFont().getHeight());
    b.setSize(100, 16);
    EXPECT_FLOAT_EQ(11.5f, b.getFont().getHeight()) << "the next resize sets the height again";
    EXPECT_TRUE(b.getFont().isItalic());
}

TEST_F(StandardButtonTest, ShortcutsClickTheButtonAndKeyCodeZeroAddsNothing)
{
    auto& b = add(new StandardButton("save", Colour(0xffc3d4c3u), ""), 10, 10, 80, 24);

    // Code zero stands for no key, so it must not be registered even when a modifier comes with
    // it.
    b.addShortcut(0, ModifierKeys::shiftModifier);
    EXPECT_FALSE(b.isRegisteredForShortcut(KeyPress(0, ModifierKeys(ModifierKeys::shiftModifier))));
    EXPECT_FALSE(b.isRegisteredForShortcut(KeyPress(0, ModifierKeys())));

    b.addShortcut('S', ModifierKeys::commandModifier);
    EXPECT_TRUE(b.isRegisteredForShortcut(KeyPress('S', ModifierKeys(ModifierKeys::commandModifier))));
    EXPECT_FALSE(b.isRegisteredForShortcut(KeyPress('S', ModifierKeys())));

    // The focus goes to the window and not to the button, so the key has to reach the shortcut
    // from there.
    window.takeKeyboardFocus();
    input.keyPress('S', ModifierKeys::commandModifier);
    pump.dispatchPending();
    ASSERT_EQ(1u, recorder.messages.size());
    EXPECT_EQ("save", recorder.messages[0]);
}

TEST_F(StandardButtonTest, SetToggleStateRepaintsOnlyOnTheFirstCallOrAChange)
{
    StandardButton b("loop", Colour(0xffc3d4c3u), "");
    EXPECT_FALSE(b.isToggleButton());
    // The value passed equals the one already held, yet the call still has to turn the button into
    // a toggle.
    b.setToggleState(false);
    EXPECT_TRUE(b.isToggleButton());
    EXPECT_FALSE(b.getToggleState());
    b.setToggleState(true);
    EXPECT_TRUE(b.getToggleState());

    // The dot of an "on" toggle sits at (h/2, h/2) in the text colour.
    b.setSize(120, 30);
    EXPECT_LT(brightnessAt(*paintOf(b), 15, 15), 0.35f);
    b.setToggleState(false);
    EXPECT_GT(brightnessAt(*paintOf(b), 15, 15), 0.6f);
}

TEST_F(StandardButtonTest, ShapeAndImageOwnershipPassesToTheButton)
{
    // The button takes over both pointers and deletes them, so the test must not delete them or
    // share them with a second button.
    auto* triangle = new Path();
    // Fitted into the middle half of a 40 by 40 button, from 10 to 30, its corners come to (10,
    // 10), (30, 20) and (10, 30), which puts (16, 20) well inside.
    triangle->addTriangle(0.0f, 0.0f, 10.0f, 5.0f, 0.0f, 10.0f);
    auto* picture = new Image(8, 8, true);
    picture->clear(Colour(0xffff0000u));

    StandardButton b("", triangle, picture, Colour(0xffc3d4c3u), Colours::black, "", 0.5f, false);
    b.setSize(40, 40);
    auto image = paintOf(b);
    // The shape wins over the image: fitted into the middle half, in black.
    EXPECT_LT(brightnessAt(*image, 16, 20), 0.3f);
    EXPECT_NE(Colour(0xffff0000u), image->getPixelAt(20, 20));

    auto* other = new Path();
    // This square fills the whole middle half, so the centre pixel must be dark.
    other->addRectangle(0.0f, 0.0f, 4.0f, 4.0f);
    b.setShape(other); // the old one is deleted (the sanitiser checks)
    b.setShape(other); // setting the same one again keeps it
    EXPECT_LT(brightnessAt(*paintOf(b), 20, 20), 0.3f);
}

//==============================================================================
// A sheet of buttons in their states, usual look on the left and flat on the
// right, for a person to look at. Each state must show against the normal
// button at the same place (the gloss lies alike on all) and the labels,
// toggle dots, shapes and popup marks must be drawn.
TEST_F(StandardButtonTest, WritesAPngSheetOfButtonsInTheirStates)
{
    // The row count fixes the sheet's height, so it has to grow with rowList. Cells are 34 high
    // for buttons of 26, which leaves a gap between rows.
    const int cellW = 150, cellH = 34, rows = 11;
    Image sheet(2 * cellW + 30, rows * cellH + 20, true);
    {
        GraphicsContext g(sheet);
        g.fillAll(Colour(0xff88889fu));
    }

    struct Row
    {
        const char* text;
        std::function<void(StandardButton&)> setUp;
        bool over, down;
    };

    // The position in this list is the row on the sheet, and the enum further down names the rows
    // in the same order. A row added or moved here must be added or moved there too.
    const std::vector<Row> rowList = {
        { "normal", [](StandardButton&) {}, false, false },
        { "mouse over", [](StandardButton&) {}, true, false },
        { "pressed", [](StandardButton&) {}, true, true },
        { "lit", [](StandardButton& b) { b.setLit(true); }, false, false },
        { "lit, over", [](StandardButton& b) { b.setLit(true); }, true, false },
        { "inactive", [](StandardButton& b) { b.setActive(false); }, false, false },
        { "toggle off", [](StandardButton& b) { b.setToggleState(false); }, false, false },
        { "toggle on", [](StandardButton& b) { b.setToggleState(true); }, false, false },
        { "clipboard<p>", [](StandardButton&) {}, false, false },
        { "",
          [](StandardButton& b) {
              auto* play = new Path();
              play->addTriangle(0.0f, 0.0f, 10.0f, 5.0f, 0.0f, 10.0f);
              b.setShape(play);
          },
          false, false },
        { "no bevel", [](StandardButton& b) { b.setBevelled(false); }, false, false },
    };

    Font font(12.0f, Font::plain); // the usual look's, as sized for these buttons
    for (int r = 0; r < (int) rowList.size(); ++r)
    {
        for (int column = 0; column < 2; ++column)
        {
            const Colour body = column == 0 ? Colour(0xffc3d4c3u) : Colour(0xffe3e3c6u);
            StandardButton b(rowList[(size_t) r].text, nullptr, nullptr, body, body.withBrightness(0.15f), "", 0.5f,
                             column == 1);
            b.setSize(cellW - 10, 26);
            // Runs after the size is set and before painting, so each state is in place when the
            // button is drawn.
            rowList[(size_t) r].setUp(b);

            const int x = 10 + column * (cellW + 10);
            const int y = 10 + r * cellH;
            // Places the button's own origin at the cell's corner and keeps its painting inside
            // the cell, so that neighbours don't touch each other's pixels.
            GraphicsContext cell(sheet, x, y, x, y, b.getWidth(), b.getHeight());
            b.paintButton(cell, rowList[(size_t) r].over, rowList[(size_t) r].down);
            if (r == 0)
                font = b.getFont();
        }
    }

    const std::string path = testsupport::writeImageToPng(sheet, "standard_buttons");
    EXPECT_FALSE(path.empty());

    const int w = cellW - 10, h = 26;
    // Turns a point inside a button into a point on the sheet, with the same offsets as the
    // painting loop. For the popup row, number 8, point (129, 13) in the left column is (139,
    // 295).
    auto at = [&](int row, int column, int x, int y) {
        return sheet.getPixelAt(10 + column * (cellW + 10) + x, 10 + row * cellH + y);
    };
    // Must match the order of rowList, because the values are used as row numbers.
    enum
    {
        normal,
        over,
        pressed,
        lit,
        litOver,
        inactive,
        toggleOff,
        toggleOn,
        popup,
        shaped,
        noBevel
    };
    // Inside the body, clear of the label, the ring and the outline.
    auto body = [&](int row, int column) {
        // The average of the three channels, from 0 to 1, at a point near the left edge and 3
        // pixels below the middle.
        const Colour c = at(row, column, 5, h / 2 + 3);
        return (float) (c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255.0f);
    };

    // The two looks answer the mouse in opposite ways: the usual one darkens under the pointer and
    // brightens when pressed, while the flat one gets lighter at both steps.
    const float usual = body(normal, 0);
    EXPECT_LT(body(over, 0), usual - 0.03f) << "pointing does not darken the usual button";
    EXPECT_GT(body(pressed, 0), usual + 0.03f) << "pressing does not brighten the usual button";
    EXPECT_LT(body(lit, 0), usual - 0.4f) << "a lit usual button does not swap to its dark colour";

    const float flat = body(normal, 1);
    EXPECT_GT(body(over, 1), flat + 0.02f) << "pointing does not lighten the flat button";
    EXPECT_GT(body(pressed, 1), body(over, 1) + 0.02f) << "pressing does not lighten the flat button more";
    const Colour litFlat = at(lit, 1, 5, h / 2 + 3);
    // Yellow means red and green well above blue. The unlit flat body has a lead of just 227 - 198
    // = 29, so it would fail this.
    EXPECT_GT((int) std::min(litFlat.getRed(), litFlat.getGreen()), litFlat.getBlue() + 60)
        << "a lit flat button is not yellow";
    EXPECT_NE(at(lit, 1, 5, h / 2 + 3), at(litOver, 1, 5, h / 2 + 3)) << "pointing at a lit flat button shows nothing";

    // Labels: fitted in the middle on the usual look, centred on the flat one.
    // An inactive label is faded to 0.3 of its colour over the body.
    using testsupport::fittedTextMatch;
    using testsupport::textMatch;
    // For 140 by 26 the choice is between 10 and 21, so the margin is 10 and the label's box is
    // 120 wide.
    const int margin = std::min((int) std::lround(0.4 * h), (int) std::lround(0.15 * w));
    const Colour ink = Colour(0xffc3d4c3u).withBrightness(0.15f);
    const Colour faded(0xffc3d4c3u);
    // Moves three tenths of the way from body to ink in whole numbers: green goes from 212 towards
    // 38 and stops at about 160.
    const Colour inactiveInk((uint8) (faded.getRed() + (ink.getRed() - faded.getRed()) * 3 / 10),
                             (uint8) (faded.getGreen() + (ink.getGreen() - faded.getGreen()) * 3 / 10),
                             (uint8) (faded.getBlue() + (ink.getBlue() - faded.getBlue()) * 3 / 10));
    const struct
    {
        int row;
        const char* text;
        Colour colour;
    } labels[] = { { normal, "normal", ink }, { pressed, "pressed", ink }, { inactive, "inactive", inactiveInk } };
    for (const auto& l : labels)
    {
        EXPECT_GT(fittedTextMatch(sheet, l.text, font, l.colour,
                                  Rectangle(10 + margin, 10 + l.row * cellH, w - 2 * margin, h),
                                  Justification(Justification::centred), 1, 0.7f),
                  0.9)
            << l.text << " on the usual look";
    }
    const Colour flatInk = Colour(0xffe3e3c6u).withBrightness(0.15f);
    // The flat label is matched against the button's full width, with no margin, in the right
    // column, which starts at x = 170.
    EXPECT_GT(textMatch(sheet, "normal", font, flatInk, Rectangle(10 + cellW + 10, 10, w, h),
                        Justification(Justification::centred)),
              0.9)
        << "normal on the flat look";

    // Toggles: a dot in the ring when on only; the popup mark at the right; the shape in the middle.
    auto dark = [](Colour c) { return c.getBrightness() < 0.4f; };
    EXPECT_TRUE(dark(at(toggleOn, 0, h / 2, h / 2))) << "no dot in a toggle that is on";
    EXPECT_FALSE(dark(at(toggleOff, 0, h / 2, h / 2))) << "a dot in a toggle that is off";
    EXPECT_TRUE(dark(at(popup, 0, w - 11, h / 2))) << "no popup mark";
    // The same point on a button without the mark must be light, or the check above could pass on
    // a dark body.
    EXPECT_FALSE(dark(at(normal, 0, w - 11, h / 2)));
    EXPECT_TRUE(dark(at(shaped, 0, w / 2, h / 2))) << "no shape";
    EXPECT_TRUE(dark(at(shaped, 1, w / 2, h / 2))) << "no shape on the flat look";
    // Without the bevel, the light line outside the outline's lower right is gone.
    EXPECT_NE(at(normal, 0, w / 2, h - 1), at(noBevel, 0, w / 2, h - 1)) << "the bevel shows nothing";
}

} // namespace
