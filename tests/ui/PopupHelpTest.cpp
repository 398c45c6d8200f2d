/*
 * Follows the pop-up help from finding a named entry in popuphelp.dat, through filling in
 * shortcuts and choosing platform words, to the marked-up layout and the placing of the bubble.
 * The fixture points the lookup at a folder in the test's home and gives PopupHelp a small window
 * of its own; tests write a help file or copy in the shipped one, then ask for a topic and advance
 * the pump by milliseconds until the bubble is due. PopupHelp is shared by the tests, so SetUp
 * sets its state afresh and TearDown detaches it from the window.
 */
#include "library/core/File.h"
#include "library/gui/Component.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/misc/ShellTestFixture.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageWriter.h"
#include "ui/AcceleratorTable.h"
#include "ui/PopupHelp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

/** A help folder of the test's own, a window of 800 x 600 with a target in
    it, and the help switched on with the short delay. */
class PopupHelpTest : public shelltest::ShellTest
{
protected:
    std::string docs = home.file("docs");
    // One instance serves the whole process, so its switch and delay may still be as an earlier
    // test left them until SetUp sets both.
    PopupHelp& help = *PopupHelp::getInstance();
    // Declared before target, so it is destroyed after it.
    Component window { "window" };
    Component target { "target" };

    void SetUp() override
    {
        ASSERT_TRUE(File(docs.c_str()).createDirectory());
        setHelpFolderForTesting(File(docs.c_str()));
        // Empty stored mappings are loaded so that saved keys cannot change the shortcuts the
        // tests expect, such as R for record.
        UserSettings::getInstance()->setValue("keyMappings", String());
        AcceleratorTable::getInstance()->loadKeyMappings();
        window.setBounds(0, 0, 800, 600);
        window.addVisibleChild(&target);
        target.setBounds(100, 100, 40, 20);
        PopupHelp::setWindowForTesting(&window);
        help.setEnabled(true);
        // Also puts the delay back to its short start of 100 ms, from which the timing test
        // counts.
        help.setLongDelay(false);
    }

    // The bubble is a child of window and PopupHelp points to it, so both ties are cut here,
    // before the fixture's components are destroyed.
    void TearDown() override
    {
        help.hideBubble();
        PopupHelp::setWindowForTesting(nullptr);
        setHelpFolderForTesting(File());
        ShellTest::TearDown();
    }

    void writeHelp(const std::string& text) { writeFile(docs + "/popuphelp.dat", text); }

    // The help file the program ships, put where the help is looked up.
    std::string useShippedHelp()
    {
        const std::string text = readFile(std::string(BREVALUNE_SOURCE_DIR) + "/docs/popuphelp.dat");
        writeHelp(text);
        return text;
    }

    // A topic as its bubble shows it: every key filled in, platform sections resolved.
    std::string shownTopic(const std::string& id) const
    {
        // Platform sections are resolved here because getHelpText() is not relied on to do it.
        return applyPlatformSections(help.getHelpText(id.c_str())).toCString();
    }

    // The runs of a laid-out text, blanks left out.
    struct Run
    {
        std::string text;
        bool bold, italic;
        float height;
    };
    static std::vector<Run> wordsOf(const TextLayout& layout)
    {
        std::vector<Run> runs;
        for (int i = 0; i < layout.getNumTokens(); ++i)
        {
            const auto& t = layout.getToken(i);
            if (!t.isWhitespace && !t.isNewLine)
                runs.push_back({ t.text.toCString(), t.font.isBold(), t.font.isItalic(), t.font.getHeight() });
        }
        return runs;
    }
    // Puts one blank between runs whatever stood there, so the place where a line wraps does not
    // affect a comparison.
    static std::string wordsJoined(const TextLayout& layout)
    {
        std::string s;
        for (const auto& r : wordsOf(layout))
            s += (s.empty() ? "" : " ") + r.text;
        return s;
    }
};

TEST_F(PopupHelpTest, EntriesAreFoundIgnoringCaseAndMissingOrOpenEntriesGiveNothing)
{
    // The markers differ in case from the ids asked for, and the text has blanks around it that
    // must be trimmed. The open entry comes last, so no later end marker can close it.
    writeHelp("notes before\n$Volume$\n  turns it %%record%% up  \n$END$\n\n"
              "$blank$ \n\t $end$\n"
              "$open$ no end marker here");
    struct Case
    {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        { "volume", "turns it [shortcut: 'R'] up" },
        { "VOLUME", "turns it [shortcut: 'R'] up" },
        { "blank", "" },
        { "open", "" },
        { "missing", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(help.getHelpText(c.id), String(c.text)) << c.id;

    // too large a file is refused, the entry notwithstanding
    writeHelp("$volume$ found $end$" + std::string((size_t) PopupHelp::maxHelpFileBytes, ' '));
    // The padding alone is as long as the limit, so the 20 characters of the entry take the file
    // just over it.
    EXPECT_EQ(help.getHelpText("volume"), String());

    // no file: nothing either
    ASSERT_TRUE(File((docs + "/popuphelp.dat").c_str()).deleteFile());
    EXPECT_EQ(help.getHelpText("volume"), String());
}

TEST_F(PopupHelpTest, PlatformSectionsKeepOnlyThisPlatformsWordsAndAlwaysEnd)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A dropped section takes its words along but leaves the blanks around it, hence the leading
    // blank in the third case. The last two cases stop in the middle of a closing tag, where a
    // search for its end must not loop or read on.
    const Case cases[] = {
        // the pc words name the keys and buttons of this desktop
        { "press <pc>control</pc><mac>command</mac> and click", "press control and click" },
        { "<pc>right</pc><mac>ctrl</mac>-click for options", "right-click for options" },
        { "<mac>one</mac> two <pc>three</pc> four", " two three four" },
        { "no sections", "no sections" },
        // unterminated: a mac section runs to the end and goes, a pc one stays
        { "before <mac>other platform", "before " },
        { "before <pc>this platform", "before this platform" },
        { "key: %%record%%", "key: [shortcut: 'R']" },
        { "<pc></", "" },
        { "<mac></", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyPlatformSections(c.text), String(c.expected)) << c.text;
}

TEST_F(PopupHelpTest, TagsChangeTheFontOfTheRunsAfterThem)
{
    TextLayout layout;
    // A size lasts until the next one, as it has no closing tag. Without a number it keeps the
    // current size, so "same" stays at 20, and sizes out of range are limited: 9999 becomes 72 and
    // 1 becomes 6.
    appendMarkedUpText(layout, "plain <b>bold</b> <i>slanted</i> <size 20>big <size>same <size 9999>huge <size 1>tiny",
                       Font(14.0f, Font::plain));
    const auto runs = wordsOf(layout);
    // Asserted because the loop below uses the same index for both lists.
    ASSERT_EQ(runs.size(), 7u);
    const Run expected[] = {
        { "plain", false, false, 14.0f }, { "bold", true, false, 14.0f },  { "slanted", false, true, 14.0f },
        { "big", false, false, 20.0f },   { "same", false, false, 20.0f }, { "huge", false, false, 72.0f },
        { "tiny", false, false, 6.0f },
    };
    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_EQ(runs[i].text, expected[i].text);
        EXPECT_EQ(runs[i].bold, expected[i].bold) << runs[i].text;
        EXPECT_EQ(runs[i].italic, expected[i].italic) << runs[i].text;
        EXPECT_EQ(runs[i].height, expected[i].height) << runs[i].text;
    }
}

TEST_F(PopupHelpTest, AnUnclosedAngleBracketIsShownAsText)
{
    TextLayout layout;
    // A complete tag that is not known vanishes, while the last bracket has no partner and stays
    // in the text.
    appendMarkedUpText(layout, "a <b>b</b> c <unknown> d < e", Font(14.0f, Font::plain));
    EXPECT_EQ(wordsJoined(layout), "a b c d < e");
}

TEST_F(PopupHelpTest, TheBubbleWaitsItsDelayThenEachLaterOneThreeMillisecondsLonger)
{
    writeHelp("$first$ the first $end$ $second$ the second $end$");

    help.showHelpFor("first", &target);
    // The first delay is 100 ms: nothing after 90, the bubble by 110.
    pump.advance(90);
    EXPECT_EQ(help.getBubble(), nullptr);
    pump.advance(20);
    ASSERT_NE(help.getBubble(), nullptr);
    // This is already the delay for the next bubble, 100 + 3.
    EXPECT_EQ(help.getDelayMs(), 103);
    EXPECT_EQ(help.getBubble()->getParentComponent(), &window);
    EXPECT_TRUE(help.getBubble()->isVisible());
    // the text, then the footer in italic
    const auto runs = wordsOf(help.getBubble()->getLayout());
    ASSERT_GT(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "the");
    EXPECT_FALSE(runs[0].italic);
    EXPECT_TRUE(runs.back().italic);

    // the same text again changes nothing; another one hides and waits
    help.showHelpFor("second", &target);
    EXPECT_EQ(help.getBubble(), nullptr);

    help.setLongDelay(true);
    EXPECT_EQ(help.getDelayMs(), 1500);
    help.showHelpFor("first", &target);
    // 1450 falls short of the 1500 ms delay, and the 60 that follow take it past.
    pump.advance(1450);
    EXPECT_EQ(help.getBubble(), nullptr);
    pump.advance(60);
    EXPECT_NE(help.getBubble(), nullptr);

    // The delay stands at 1503 after the last bubble and grows by 3 a round, so it meets its limit
    // of 2000 in round 166 and must stay there. The ids alternate because asking for the same text
    // again would start nothing, and 2010 ms outlasts even the longest delay.
    for (int i = 0; i < 200; ++i)
    {
        help.showHelpFor(i % 2 == 0 ? "second" : "first", &target);
        pump.advance(2010);
    }
    EXPECT_EQ(help.getDelayMs(), 2000);
    EXPECT_NE(help.getBubble(), nullptr);
}

TEST_F(PopupHelpTest, NothingShowsForADeadTargetADisabledHelpOrAnEmptyText)
{
    writeHelp("$x$ text $end$");
    {
        Component doomed;
        window.addVisibleChild(&doomed);
        doomed.setBounds(10, 10, 10, 10);
        // The target is destroyed at the end of this block while the delay is still running, so
        // the help has to notice that it is gone when the time is up.
        help.showHelpFor("x", &doomed);
    }
    pump.advance(200);
    EXPECT_EQ(help.getBubble(), nullptr);

    help.setEnabled(false);
    // The switch is stored too; the fallback of true would show up if it were not.
    EXPECT_FALSE(UserSettings::getInstance()->getBool("popupHelpEnabled", true));
    help.showHelpFor("x", &target);
    pump.advance(200);
    EXPECT_EQ(help.getBubble(), nullptr);

    help.setEnabled(true);
    help.showHelpFor("x", &target);
    pump.advance(200);
    ASSERT_NE(help.getBubble(), nullptr);
    // An id without an entry gives an empty text, which hides the bubble at once and without a
    // delay.
    help.showHelpFor("nothing here", &target);
    EXPECT_EQ(help.getBubble(), nullptr);
    EXPECT_EQ(help.getCurrentText(), String());
}

TEST_F(PopupHelpTest, AClickAnywhereInTheWindowHidesTheBubble)
{
    testsupport::EventSynthesiser input { pump };
    // The synthesised click is sent to this window, so it is put on the desktop and shown first.
    window.addToDesktop(0);
    window.setVisible(true);
    writeHelp("$x$ text $end$");
    help.showHelpFor("x", &target);
    pump.advance(200);
    ASSERT_NE(help.getBubble(), nullptr);

    // Well away from the target, which covers 100 to 140 across and 100 to 120 down.
    input.click(window, 700, 500);
    EXPECT_EQ(help.getBubble(), nullptr);
    // Waits past the delay again, as the click must not merely restart it.
    pump.advance(500);
    EXPECT_EQ(help.getBubble(), nullptr);
    window.removeFromDesktop();
}

TEST_F(PopupHelpTest, TheBubbleTakesTheSideWithTheMostRoomAndStaysInsideTheWindow)
{
    writeHelp("$x$ a short explanation $end$");
    struct Case
    {
        int x, y, w, h;
        int side;
        const char* name;
    };
    // The first target has 700 pixels to its left, 60 to its right and 280 above and below, so
    // left wins. The last one fills the window and leaves no room on any side, which counts as a
    // tie and gives left again.
    const Case cases[] = {
        { 700, 280, 40, 40, PopupHelpComponent::arrowLeftOfTarget, "left" },
        { 20, 280, 40, 40, PopupHelpComponent::arrowRightOfTarget, "right" },
        { 380, 540, 40, 40, PopupHelpComponent::arrowAboveTarget, "above" },
        { 380, 10, 40, 40, PopupHelpComponent::arrowBelowTarget, "below" },
        { 380, 280, 40, 40, PopupHelpComponent::arrowLeftOfTarget, "tie" }, // 380/800 = 380/800: left first
        { 0, 0, 800, 600, PopupHelpComponent::arrowLeftOfTarget, "everywhere" },
    };
    for (const auto& c : cases)
    {
        target.setBounds(c.x, c.y, c.w, c.h);
        // The text is the same in each round, and asking for it while it shows would change
        // nothing, so the bubble is hidden to be placed anew.
        help.hideBubble();
        help.showHelpFor("x", &target);
        // Longer than the 2000 ms limit, so it suffices however far the delay has grown.
        pump.advance(2100);
        auto* bubble = help.getBubble();
        ASSERT_NE(bubble, nullptr) << c.name;
        EXPECT_EQ(bubble->getArrowSide(), c.side) << c.name;
        EXPECT_GE(bubble->getX(), 0) << c.name;
        EXPECT_GE(bubble->getY(), 0) << c.name;
        EXPECT_LE(bubble->getRight(), 800) << c.name;
        EXPECT_LE(bubble->getBottom(), 600) << c.name;
        // The tip's position is relative to the bubble, so the sum is in window coordinates and
        // must be the target's centre: 700 + 20 = 720 in the first case.
        EXPECT_EQ(bubble->getX() + bubble->getArrowTipX(), c.x + c.w / 2) << c.name;
        EXPECT_EQ(bubble->getY() + bubble->getArrowTipY(), c.y + c.h / 2) << c.name;
        // The bubble refuses hits even in its middle, so the mouse reaches what lies beneath it.
        EXPECT_FALSE(bubble->hitTest(bubble->getWidth() / 2, bubble->getHeight() / 2));
        testsupport::writeComponentToPng(*bubble, std::string("popup_help_") + c.name);
    }
}

TEST_F(PopupHelpTest, ShippedTopicsPromiseOnlyWhatTheirControlsDo)
{
    useShippedHelp();
    struct Case
    {
        const char* id;
        // Matched against lower-cased text, so the words in the table must be in lower case.
        std::vector<const char*> says, neverSays;
    };
    const Case cases[] = {
        // a slider row has no text entry, and a double-click does nothing to it
        { "slidercontrol", { "drag" }, { "type", "double-click" } },
        // filter settings are no undo steps: an undo after one takes back the step before
        { "propertiespanel", { "[ctrl + z]", "filter's settings cannot" }, { "changes can be undone" } },
        // an input box has no button: dragging it right onto a track connects it
        { "inputdevice", { "drag", "to the right", "track" }, { "button", "click its" } },
    };
    for (const auto& c : cases)
    {
        std::string text = shownTopic(c.id);
        // The cast to unsigned char matters for bytes above 127, as std::tolower is undefined for
        // negative values.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char ch) { return (char) std::tolower(ch); });
        // An empty text would pass the neverSays checks without proving anything.
        ASSERT_FALSE(text.empty()) << c.id;
        for (const char* words : c.says)
            EXPECT_NE(text.find(words), std::string::npos) << c.id << " should say: " << words << "\n" << text;
        for (const char* words : c.neverSays)
            EXPECT_EQ(text.find(words), std::string::npos) << c.id << " says: " << words << "\n" << text;
    }
}

TEST_F(PopupHelpTest, EveryKeyTheShippedTopicsNameIsBoundAndShown)
{
    const std::string file = useShippedHelp();
    // The body is matched lazily, so an entry stops at its nearest end marker and does not swallow
    // the next. [\s\S] is used because a dot does not match line breaks.
    const std::regex entry(R"(\$([A-Za-z0-9_]+)\$([\s\S]*?)\$end\$)", std::regex::icase);
    const std::regex placeholder("%%([^%]*)%%");
    int topics = 0;
    // The iterators point into file, so it must stay unchanged through the loop. The default-made
    // end also closes the inner loop.
    for (std::sregex_iterator e(file.begin(), file.end(), entry), end; e != end; ++e)
    {
        // Copied into named strings because the inner iterator refers to body while it runs.
        const std::string id = (*e)[1], body = (*e)[2];
        ++topics;
        // a command the key map does not know vanishes from the text, leaving a gap
        for (std::sregex_iterator p(body.begin(), body.end(), placeholder); p != end; ++p)
            EXPECT_TRUE(AcceleratorTable::getInstance()->getKeyTextsForCommand((*p)[1].str().c_str()).isNotEmpty())
                << id << ": " << (*p)[0];
        const std::string shown = shownTopic(id);
        EXPECT_FALSE(shown.empty()) << id;
        // A double percent sign left over means a placeholder that was not paired or not filled
        // in.
        EXPECT_EQ(shown.find("%%"), std::string::npos) << id << ": " << shown;
    }
    // Guards against a pattern that matches nothing, with which the loop would pass without
    // checking a topic.
    EXPECT_GT(topics, 10);
}

} // namespace
