/*
 * Tests how a piano keyboard maps mouse positions to notes, reports presses and releases, and
 * paints its keys. A recording subclass logs the note callbacks and counts paints, while the
 * fixture puts it on the desktop so that simulated mouse input and queued repaints reach it. At
 * the fixture's width of 1280 pixels an octave takes 120, or 10 per note, and the expected notes
 * and x positions follow from that. Tests that need another size set their own bounds.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "ui/KeyboardComponent.h"

#include <map>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

class RecordingKeyboard final : public KeyboardComponent
{
public:
    std::vector<std::string> log;
    int paints = 0;

    // Both callbacks write to one log, so a test can check the order of releases and presses as
    // well as their number.
    void notePressed(int note, BitSet&) override { log.push_back("press " + std::to_string(note)); }
    void noteReleased(int note, BitSet&) override { log.push_back("release " + std::to_string(note)); }
    void paint(GraphicsContext& g) override
    {
        ++paints;
        // The base class still has to draw, since the picture test examines the pixels painted
        // through this override.
        KeyboardComponent::paint(g);
    }
};

// Takes the note's place in its octave, counted from C as 0: 61 % 12 is 1, a black key, and 64 %
// 12 is 4, a white one.
bool isBlack(int note)
{
    const int n = note % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

class KeyboardComponentTest : public guitest::GuiTest
{
protected:
    RecordingKeyboard keyboard;
    void SetUp() override { putOnDesktop(keyboard, 50, 50, 1280, 60); }
};

TEST_F(KeyboardComponentTest, UpperHalfGivesBlackKeysOfThatOctaveLowerHalfWhiteKeys)
{
    // One octave is 120 pixels wide here: the upper half is five zones of 24 pixels.
    for (int x = 0; x < 1280; x += 3)
    {
        const int upper = keyboard.getNoteAt(x, 5);
        const int lower = keyboard.getNoteAt(x, 50);
        const int octave = x / 120;
        // A position may have no note: the last octave starts at 1200, so its fourth upper zone
        // starts at 1272 and would be note 128.
        if (upper >= 0)
        {
            EXPECT_TRUE(isBlack(upper)) << x;
            EXPECT_EQ(upper / 12, octave) << x;
        }
        if (lower >= 0)
        {
            EXPECT_FALSE(isBlack(lower)) << x;
            EXPECT_EQ(lower / 12, octave) << x;
        }
    }
    // Above the white D, between C# and D#, still one of the octave's black keys.
    EXPECT_EQ(keyboard.getNoteAt(600 + 20, 5), 61);
    EXPECT_EQ(keyboard.getNoteAt(600 + 30, 5), 63);
}

TEST_F(KeyboardComponentTest, SlidingReleasesBeforePressingAndLeavingReleases)
{
    input.press(keyboard, 605, 50);
    // White keys are 120 / 7, about 17 pixels wide, so 605 lies on the octave's first (60) and 622
    // on its second (62).
    input.dragTo(keyboard, 622, 50);
    ASSERT_EQ(keyboard.log.size(), 3u);
    EXPECT_EQ(keyboard.log[0], "press 60");
    EXPECT_EQ(keyboard.log[1], "release 60");
    EXPECT_EQ(keyboard.log[2], "press 62");
    EXPECT_TRUE(keyboard.getKeysDown()[62]);
    EXPECT_FALSE(keyboard.getKeysDown()[60]);

    input.dragTo(keyboard, 622, 80); // below the component
    EXPECT_EQ(keyboard.log.back(), "release 62");
    EXPECT_EQ(keyboard.getMouseNote(), -1);
    EXPECT_TRUE(keyboard.getKeysDown().isEmpty());
    input.release(keyboard, 622, 80);
    // Still four entries: leaving the component has already ended note 62, so the button's release
    // must not report it again.
    EXPECT_EQ(keyboard.log.size(), 4u);
}

TEST_F(KeyboardComponentTest, ReleaseEndsTheHeldNote)
{
    input.click(keyboard, 605, 50);
    EXPECT_EQ(keyboard.log, (std::vector<std::string> { "press 60", "release 60" }));
    EXPECT_TRUE(keyboard.getKeysDown().isEmpty());
}

TEST_F(KeyboardComponentTest, BlackKeyWidthFollowsTheWidth)
{
    struct Case
    {
        int width;
        int blackWidth;
    };
    for (const Case c : { Case { 128, 2 }, Case { 1280, 11 } })
    {
        KeyboardComponent k;
        k.setBounds(0, 0, c.width, 40);
        Image image(c.width, 40, true);
        image.clear(Colour(0xFFFFFFFFu));
        GraphicsContext g(image);
        k.paint(g);
        // D#'s key starts at noteToX (3) with white E after it: count its black pixels.
        int run = 0;
        // The bounds check comes first, so no pixel past the image is read. The white background
        // or the next key ends the run.
        for (int x = k.noteToX(3); x < c.width && image.getPixelAt(x, 5).getBrightness() < 0.1f; ++x)
            ++run;
        EXPECT_EQ(run, c.blackWidth) << c.width;
    }
}

TEST_F(KeyboardComponentTest, SettingTheShownKeysAgainDoesNotRepaint)
{
    BitSet keys;
    keys.setBit(64);
    keyboard.setKeysDown(keys);
    pump.dispatchPending();
    // Counted after the pending repaints have run, so the first key change cannot be mistaken for
    // a repaint caused by the second call.
    const int paints = keyboard.paints;
    keyboard.setKeysDown(keys);
    pump.dispatchPending();
    EXPECT_EQ(keyboard.paints, paints);
    // A real change must still repaint, which shows that the count above did not stay the same
    // merely because painting had stopped.
    keys.setBit(67);
    keyboard.setKeysDown(keys);
    pump.dispatchPending();
    EXPECT_GT(keyboard.paints, paints);
}

TEST_F(KeyboardComponentTest, NoNoteAboveMidiAndNarrowKeyboardsDivideByNothing)
{
    for (int x = 1180; x < 1280; ++x)
    {
        EXPECT_LE(keyboard.getNoteAt(x, 5), 127) << x;
        EXPECT_LE(keyboard.getNoteAt(x, 50), 127) << x;
    }
    // The last upper zone would be note 128; its white key below is G 127.
    EXPECT_EQ(keyboard.getNoteAt(1279, 5), -1);
    EXPECT_EQ(keyboard.getNoteAt(1279, 50), 127);

    input.press(keyboard, 1279, 5);
    EXPECT_EQ(keyboard.getMouseNote(), -1);
    EXPECT_TRUE(keyboard.log.empty());
    input.release(keyboard, 1279, 5);

    KeyboardComponent narrow;
    for (int width : { 40, 0 })
    {
        narrow.setBounds(0, 0, width, 20);
        for (int x = 0; x < width; ++x)
        {
            EXPECT_LE(narrow.getNoteAt(x, 2), 127);
            EXPECT_LE(narrow.getNoteAt(x, 15), 127);
        }
        // At width 0 the loop above runs no pass, so this is the call that tries an empty
        // keyboard: it must answer -1, not a note.
        EXPECT_EQ(narrow.getNoteAt(0, 15), width > 0 ? 0 : -1);
    }
}

TEST_F(KeyboardComponentTest, PictureWithHeldNotes)
{
    BitSet keys;
    for (int n : { 60, 64, 67, 70 })
        keys.setBit(n);
    keyboard.setBounds(50, 50, 1024, 64);
    keyboard.setPressedKeyColour(Colour(0xFF4A90D9u)); // as an owner would, to show white keys held
    keyboard.setKeysDown(keys);
    EXPECT_FALSE(testsupport::writeComponentToPng(keyboard, "keyboard_held_notes").empty());

    // Held white keys are in the pressed colour below the black keys, across
    // their width (click zones and drawn keys may part by a pixel at an edge);
    // a held black key is lit, the others stay black.
    auto image = testsupport::paintComponent(keyboard);
    ASSERT_NE(image, nullptr);
    const Colour pressedColour(0xFF4A90D9u);
    std::map<int, int> pressedColumns;
    // Row 44 is in the lower half of the 64 pixel height, where getNoteAt gives white keys, so
    // each coloured column is counted for the white key under it.
    for (int x = 0; x < keyboard.getWidth(); ++x)
        if (testsupport::regionContainsColour(*image, { x, 44, 1, 1 }, pressedColour, 8))
            ++pressedColumns[keyboard.getNoteAt(x, 44)];
    for (int n : { 60, 64, 67 })
        EXPECT_GE(pressedColumns[n], 5) << n;
    for (const auto& [note, columns] : pressedColumns)
        if (!keys[note])
        {
            EXPECT_LE(columns, 2) << note << " is not held";
        }
    // At 1024 pixels a note takes 8, so 4 pixels in from the key's left edge is near its middle,
    // and row 10 is in the upper half.
    auto blackKeyMiddle = [&](int note) { return image->getPixelAt(keyboard.noteToX(note) + 4, 10).getARGB(); };
    EXPECT_EQ(blackKeyMiddle(70), pressedColour.getARGB());
    for (int n : { 61, 63, 66, 68, 73 })
        EXPECT_EQ(blackKeyMiddle(n), 0xFF000000u) << n;
}

} // namespace
