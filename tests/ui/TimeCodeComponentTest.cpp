/*
 * Drives a time display made of one part per field and checks its digits, its time and its change
 * count after dragging, typing, cursor keys and format changes. A test calls make(), which sets
 * the edit's format, builds a fresh display at a given time and zeroes the count; mouse and key
 * input then goes to single parts. Parts are numbered from the least significant field, so part 0
 * is the rightmost one. The edit outlives the displays and carries the format from one to the
 * next.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/KeyPress.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/TimeCodeComponent.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

class CountingTimeCode final : public TimeCodeComponent
{
public:
    CountingTimeCode(Edit* e, bool duration, bool negatives)
        : TimeCodeComponent("time", e, duration, negatives, Colour(0xFFF0F0F0u))
    {}
    int changes = 0;
    void valueChanged() override
    {
        // Counts each call, so a test can tell one notification from two as well as from none.
        ++changes;
        TimeCodeComponent::valueChanged();
    }
};

class TimeCodeComponentTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit("<EDIT><TRACK/></EDIT>");
    std::unique_ptr<CountingTimeCode> timeCode;

    // Destroys the display of an earlier call, so a reference kept from that call dangles
    // afterwards. The format is set before the display is built, and the count is zeroed last so
    // that the setup never shows in it.
    CountingTimeCode& make(const char* format, double time, bool duration = false, bool negatives = true)
    {
        edit->setTimecodeFormat(format);
        timeCode = std::make_unique<CountingTimeCode>(edit.get(), duration, negatives);
        timeCode->setTime(time, false);
        putOnDesktop(*timeCode, 200, 200, 200, 30);
        timeCode->changes = 0;
        return *timeCode;
    }

    std::string text(int index) { return (const char*) timeCode->getSubPart(index)->getDisplayedText(); }
    std::string shown()
    {
        // Joins the parts from the highest index down to part 0, which puts the most significant
        // field first: parts 250, 03, 02 and 1 by index become "1,02,03,250".
        std::string s;
        for (int i = timeCode->getNumSubParts() - 1; i >= 0; --i)
            s += text(i) + (i > 0 ? "," : "");
        return s;
    }
};

TEST_F(TimeCodeComponentTest, SubPartsOfEachFormat)
{
    struct Case
    {
        const char* format;
        double time;
        bool duration;
        const char* parts;
        std::vector<int> digits; // most significant first
    };
    // 3723.25 s is 1 hour, 2 minutes, 3 seconds and 250 ms. Half a second is 12 frames at 24 fps,
    // 15 at 30 fps, and 12.5 at 25 fps, which is cut down to 12. A position in bars starts at bar
    // 1, beat 1, while a duration of zero reads 0 in both.
    const Case cases[] = {
        { "Minutes/Seconds/Milliseconds", 3723.25, false, "1,02,03,250", { 2, 2, 2, 3 } },
        { "Bars/Beats", 0.0, false, "1,1,000", { 4, 2, 3 } },
        { "Bars/Beats", 0.0, true, "0,0,000", { 4, 2, 3 } },
        { "Minutes/Seconds/Frames (24 fps)", 61.5, false, "0,01,01,12", { 2, 2, 2, 2 } },
        { "Minutes/Seconds/Frames (25 fps)", 61.5, false, "0,01,01,12", { 2, 2, 2, 2 } },
        { "Minutes/Seconds/Frames (30 fps)", 61.5, false, "0,01,01,15", { 2, 2, 2, 2 } },
    };
    for (const auto& c : cases)
    {
        auto& tc = make(c.format, 1.0, c.duration);
        tc.setTime(c.time, false);
        // A wrong number of parts has to end the test here, because the loop below uses the part
        // count to index the digits.
        ASSERT_EQ(tc.getNumSubParts(), (int) c.digits.size()) << c.format;
        EXPECT_EQ(shown(), c.parts) << c.format;
        const int digitWidth = tc.getFont().getStringWidth("0");
        // The digits are listed from the most significant field and the parts from the least, so
        // the index is flipped: with four parts, i = 0 is part 3. A part is as wide as its digits
        // plus 4 pixels.
        for (int i = 0; i < tc.getNumSubParts(); ++i)
            EXPECT_EQ(tc.getSubPart(tc.getNumSubParts() - 1 - i)->getWidth(), c.digits[(size_t) i] * digitWidth + 4);
        // Only the bars format has three fields. Separators are also counted from the right, so
        // number 0 stands before the lowest field.
        const bool bars = c.digits.size() == 3;
        EXPECT_STREQ(edit->getTimecodeFormat().getFieldSeparator(0), bars ? "|" : ".");
        EXPECT_STREQ(edit->getTimecodeFormat().getFieldSeparator(1), bars ? "|" : ":");
    }
}

TEST_F(TimeCodeComponentTest, DraggingCarriesInTheLowPartsAndStopsInTheHighOnes)
{
    auto& tc = make("Minutes/Seconds/Milliseconds", 59.0);
    // Eight pixels make one step, so 16 pixels add 2 seconds to 59, and the surplus carries into
    // the minutes.
    auto& seconds = *tc.getSubPart(1);
    input.drag(seconds, 5, 10, 5, -6); // up by 16 pixels
    EXPECT_DOUBLE_EQ(tc.getTime(), 61.0);
    EXPECT_EQ(shown(), "0,01,01,000");

    // 160 pixels would be 20 steps, from 50 to 70 minutes; the minutes stop at 59 and nothing
    // carries into the hours.
    tc.setTime(50 * 60.0, false);
    input.drag(*tc.getSubPart(2), 5, 10, 5, -150); // minutes up far past 59
    EXPECT_DOUBLE_EQ(tc.getTime(), 59 * 60.0);

    // Dragging sideways counts too, with the same 8 pixels to a step. The first drag falls one
    // pixel short and leaves 10 s as the start of the second.
    tc.setTime(10.0, false);
    input.drag(*tc.getSubPart(1), 5, 10, 12, 10); // 7 pixels right
    EXPECT_DOUBLE_EQ(tc.getTime(), 10.0);
    input.drag(*tc.getSubPart(1), 5, 10, 13, 10); // 8 pixels right
    EXPECT_DOUBLE_EQ(tc.getTime(), 11.0);
}

TEST_F(TimeCodeComponentTest, TypingIntoAPart)
{
    struct Case
    {
        double start;
        int part;
        const char* typed;
        double expected;
    };
    // A single 7 turns 250 ms into 257, not into 7. Of four digits the last three count, and 75
    // minutes are limited to 59.
    const Case cases[] = {
        { 1.25, 0, "7", 1.257 },
        { 1.25, 0, "1234", 1.234 },
        { 0.0, 2, "75", 59 * 60.0 },
    };
    for (const auto& c : cases)
    {
        auto& tc = make("Minutes/Seconds/Milliseconds", c.start);
        auto& part = *tc.getSubPart(c.part);
        input.click(part, 5, 5);
        ASSERT_TRUE(part.hasKeyboardFocus());
        for (const char* p = c.typed; *p != 0; ++p)
            input.keyPress(*p);
        EXPECT_TRUE(part.isTypingNow());
        if (std::string(c.typed) == "1234")
        {
            EXPECT_STREQ(part.getTypedText(), "234");
        }
        // Return applies the digits, and the whole entry counts as one change however many keys it
        // took.
        input.keyPress(KeyPress::returnKey);
        EXPECT_NEAR(tc.getTime(), c.expected, 1e-9) << c.typed;
        EXPECT_FALSE(part.isTypingNow());
        EXPECT_EQ(tc.changes, 1);
    }
}

TEST_F(TimeCodeComponentTest, CursorKeysMoveBetweenPartsAndStopAtTheEnds)
{
    auto& tc = make("Minutes/Seconds/Milliseconds", 1.0);
    input.click(*tc.getSubPart(1), 5, 5);
    input.keyPress(KeyPress::leftKey);
    EXPECT_TRUE(tc.getSubPart(2)->hasKeyboardFocus());
    // The first press goes from part 2 to part 3, the hours; the second has nowhere further to go.
    input.keyPress(KeyPress::leftKey);
    input.keyPress(KeyPress::leftKey); // past the hours: stays
    EXPECT_TRUE(tc.getSubPart(3)->hasKeyboardFocus());
    // Three presses lead from part 3 to part 0, and the fourth checks that the focus stays there.
    for (int i = 0; i < 4; ++i)
        input.keyPress(KeyPress::rightKey);
    EXPECT_TRUE(tc.getSubPart(0)->hasKeyboardFocus());

    // A move applies what was typed.
    input.keyPress('5');
    input.keyPress(KeyPress::leftKey);
    EXPECT_NEAR(tc.getTime(), 1.005, 1e-9);
}

TEST_F(TimeCodeComponentTest, EscapeRestoresThenHandsTheFocusBack)
{
    auto& tc = make("Minutes/Seconds/Milliseconds", 1.25);
    // The main window has to be on the desktop to receive the focus at the end. It covers the
    // display's place, so the display is brought to the front again before the click.
    putOnDesktop(window, 0, 0, 800, 600);
    tc.toFront(true);
    auto& ms = *tc.getSubPart(0);
    input.click(ms, 5, 5);
    input.keyPress('9');
    // The first escape only drops the typed digit and keeps the focus; the second, with nothing
    // being typed, gives the focus to the main window.
    input.keyPress(KeyPress::escapeKey);
    EXPECT_FALSE(ms.isTypingNow());
    EXPECT_STREQ(ms.getDisplayedText(), "250");
    EXPECT_DOUBLE_EQ(tc.getTime(), 1.25);
    EXPECT_TRUE(ms.hasKeyboardFocus());
    input.keyPress(KeyPress::escapeKey);
    EXPECT_FALSE(ms.hasKeyboardFocus());
    EXPECT_TRUE(window.hasKeyboardFocus());
}

TEST_F(TimeCodeComponentTest, NegativesUnchangedTimesAndFormatChanges)
{
    auto& positive = make("Minutes/Seconds/Milliseconds", 0.0, false, false);
    positive.setTime(-3.0, true);
    EXPECT_EQ(positive.getTime(), 0.0);
    EXPECT_EQ(shown(), "0,00,00,000");
    EXPECT_EQ(positive.changes, 0); // 0 again is no change

    positive.setTime(4.0, true);
    positive.setTime(4.0, true);
    EXPECT_EQ(positive.changes, 1);

    // The new format reaches the parts with the next paint, so the old four remain until the
    // repaint has been dispatched.
    edit->setTimecodeFormat("Bars/Beats");
    EXPECT_EQ(positive.getNumSubParts(), 4);
    positive.repaint();
    pump.dispatchPending();
    EXPECT_EQ(positive.getNumSubParts(), 3);
}

TEST_F(TimeCodeComponentTest, FontFollowsTheSize)
{
    auto& tc = make("Minutes/Seconds/Milliseconds", 0.0);
    struct Case
    {
        int w, h;
        float expected;
    };
    // At 200 x 30 the font is three quarters of the height. At 100 x 60 that rule would give 45,
    // so the width sets the limit instead.
    for (const Case c : { Case { 200, 30, 22.5f }, Case { 100, 60, 14.0f } })
    {
        tc.setSize(c.w, c.h);
        EXPECT_FLOAT_EQ(tc.getFont().getHeight(), c.expected);
    }
}

TEST_F(TimeCodeComponentTest, PicturesOfEachFormatWithAPartBeingTyped)
{
    int i = 0;
    for (const char* format : { "Minutes/Seconds/Milliseconds", "Bars/Beats", "Minutes/Seconds/Frames (24 fps)",
                                "Minutes/Seconds/Frames (25 fps)", "Minutes/Seconds/Frames (30 fps)" })
    {
        auto& tc = make(format, 75.5);
        input.click(*tc.getSubPart(1), 5, 5);
        input.keyPress('4');
        EXPECT_FALSE(testsupport::writeComponentToPng(tc, "timecode_format" + std::to_string(i++)).empty());

        // The part being typed is shaded apart from its neighbours, and each
        // part writes its digits.
        auto image = testsupport::paintComponent(tc);
        ASSERT_NE(image, nullptr);
        const auto typedPart = testsupport::boundsWithin(*tc.getSubPart(1), tc);
        // Taken one pixel inside the corner, where the shading is expected rather than a digit.
        const Colour focusShade = image->getPixelAt(typedPart.getX() + 1, typedPart.getY() + 1);
        EXPECT_GT(focusShade.getRed(), focusShade.getGreen() + 60) << format << ": reddish";
        // Gives the share of a part's pixels that are close to the shade, in whole percent;
        // anything under one percent counts as 0.
        auto shaded = [&](int part) {
            const auto r = testsupport::boundsWithin(*tc.getSubPart(part), tc);
            return testsupport::countPixelsNear(*image, r, focusShade, 4) * 100 / (r.getWidth() * r.getHeight());
        };
        EXPECT_GT(shaded(1), 50) << format << ": " << testsupport::describeRegion(*image, typedPart);
        EXPECT_EQ(shaded(0), 0) << format;
        EXPECT_EQ(shaded(2), 0) << format;
        for (int part = 0; part < 3; ++part)
        {
            const auto r = testsupport::boundsWithin(*tc.getSubPart(part), tc);
            EXPECT_GT(testsupport::countDistinctColours(*image, r), 4)
                << format << " " << part << ": " << testsupport::describeRegion(*image, r);
        }
        input.keyPress(KeyPress::escapeKey);
    }
}

} // namespace
