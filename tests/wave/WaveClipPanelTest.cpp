#include "misc/ColourScheme.h"
#include "platform/launch/Launcher.h"
#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/wave/WaveClipTestSupport.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"
#include "ui/StandardButton.h"
#include "wave/ChannelChooserComponent.h"
#include "wave/WaveSelectableClass.h"

#include <string>
#include <vector>

using namespace VOKA;
using namespace wavetests;

namespace
{
// Collects the pointers in the order given without taking ownership. The order matters to callers
// that set a value on several clips, as the expected shifts are worked out from the first one.
Array<Selectable*> itemsOf(std::initializer_list<Selectable*> list)
{
    Array<Selectable*> a;
    for (auto* s : list)
        a.add(s);
    return a;
}

// Reduces a row to a short word so that the tables can state its type as text. The casts run from
// top to bottom and the first match wins, so a row type that derives from another one tested here
// has to come before it. A null or unlisted row gives "other".
std::string kindOf(PropertyComponent* row)
{
    if (dynamic_cast<ChannelChooserComponent*>(row) != nullptr)
        return "channels";
    // Toggles and plain buttons share one class, so the cast alone can't tell them apart and the
    // row itself is asked.
    if (auto* b = dynamic_cast<ButtonPropertyComponent*>(row))
        return b->isToggleButton() ? "toggle" : "button";
    if (dynamic_cast<DurationPropertyComponent*>(row) != nullptr)
        return "duration";
    if (dynamic_cast<NumberPropertyComponent*>(row) != nullptr)
        return "number";
    if (dynamic_cast<ChoicePropertyComponent*>(row) != nullptr)
        return "choice";
    if (dynamic_cast<TextPropertyComponent*>(row) != nullptr)
        return "text";
    return "other";
}

// One expected panel row. The tables fill it by position, so the order of the fields is part of
// every table entry.
struct Row
{
    const char* name;
    const char* kind;
    // Position and size in the units of the panel's grid, compared with getGridX and its siblings,
    // not pixels.
    int x, y, w, h;
    // Compared as a whole with the row's tip text, including the "$" and the word after it where
    // there is one.
    const char* help;
};

const char* const fadeInHelp = "set the shape of the fade-in curve$fadeshape";
const char* const fadeOutHelp = "set the shape of the fade-out curve$fadeshape";

// Rows expected only when exactly one wave clip is selected. expectRows compares by index, so the
// entries stand in the order in which the panel adds them, which is not the order of their grid
// positions: "stretch" at column 0 comes after rows at columns 8 and 16.
const Row singleClipRows[] = {
    { "fade in", "duration", 17, 0, 8, 1, "length of fade-in" },
    { "fade out", "duration", 17, 1, 8, 1, "length of fade-out" },
    { "fiv", "toggle", 17, 2, 1, 1, fadeInHelp },
    { "fil", "toggle", 18, 2, 1, 1, fadeInHelp },
    { "fic", "toggle", 19, 2, 1, 1, fadeInHelp },
    { "fis", "toggle", 20, 2, 1, 1, fadeInHelp },
    { "fov", "toggle", 21, 2, 1, 1, fadeOutHelp },
    { "fol", "toggle", 22, 2, 1, 1, fadeOutHelp },
    { "foc", "toggle", 23, 2, 1, 1, fadeOutHelp },
    { "fos", "toggle", 24, 2, 1, 1, fadeOutHelp },
    { "autoxfade", "button", 17, 3, 8, 1, "automatically creates a crossfade between overlapping clips$autocrossfade" },
    { "add/remove markers<p>", "button", 17, 4, 8, 1, "adds/removes markers from this clip" },
    { "file", "text", 8, 5, 18, 1, "file" },
    { "view source info", "button", 8, 6, 8, 1, "click to view the info for this clip's source media" },
    { "searchLost", "button", 16, 6, 8, 1,
      "searches for the missing audio file that this clip refers to$searchformissingaudiobutton" },
    { "stretch", "choice", 0, 6, 8, 1, "the type of time-stretch algorithm to use for this clip$timestretchmode" },
    { "", "channels", 8, 4, 8, 1, "selects which channels are used from the file$audioclipchannelselector" },
};

// Rows expected for one wave clip and for several alike. With one clip they follow singleClipRows,
// so the two tables can be joined to give the full list.
const Row sharedRows[] = {
    { "gain", "number", 8, 0, 8, 1, "gain" },
    { "pan", "number", 8, 1, 8, 1, "pan" },
    { "looping", "button", 8, 2, 8, 1, "change this clip's loop properties$cliploopingbutton" },
    { "pitch", "button", 0, 5, 8, 1, "sets the playback speed in terms of pitch" },
};

// Compares the rows from index first to the end of the set with the table. The count must be
// exactly first plus the table's size, so an extra row at the end fails as well as a missing one.
// With 5 rows before it and a table of 4, the set must hold 9, and indices 5 to 8 are compared.
void expectRows(const PropertySet& set, int first, const std::vector<Row>& rows)
{
    // Stops here on a wrong count, since the loop would otherwise ask for rows past the end. The
    // assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(set.getNumProperties(), first + (int) rows.size());
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const Row& r = rows[(size_t) i];
        auto row = set.getProperty(first + i);
        EXPECT_EQ(set.getPropertyName(first + i), String(r.name)) << i;
        EXPECT_EQ(kindOf(row.get()), r.kind) << r.name;
        EXPECT_EQ(row->getGridX(), r.x) << r.name;
        EXPECT_EQ(row->getGridY(), r.y) << r.name;
        EXPECT_EQ(row->getGridWidth(), r.w) << r.name;
        EXPECT_EQ(row->getGridHeight(), r.h) << r.name;
        EXPECT_EQ(row->getTipText(), String(r.help)) << r.name;
    }
}

class WavePanelTest : public WaveClipTest
{
protected:
    WaveSelectableClass& waveClass() { return *WaveSelectableClass::getInstance(); }
    // Counts the rows that the general clip class gives for the same items. Tests use it as the
    // index of the first wave row, so they hold no fixed number that would break when the general
    // clip rows change.
    int numClipRows(const Array<Selectable*>& items)
    {
        return ClipSelectableClass::getInstance()->getPropertyList(items).getNumProperties();
    }
};

/** The panel's "active channels:" row; null when it has none. */
ChannelChooserComponent* channelChooserOf(const PropertySet& set)
{
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (auto* c = dynamic_cast<ChannelChooserComponent*>(set.getProperty(i).get()))
            return c;
    return nullptr;
}

} // namespace

TEST_F(WavePanelTest, OneWaveClipGetsTheClipRowsThenItsOwnThenTheShared)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\"/>");
    const auto items = itemsOf({ clip });
    const PropertySet set = waveClass().getPropertyList(items);

    // The joined table fixes the order too: the rows for a single clip come first, then the shared
    // ones.
    std::vector<Row> expected(std::begin(singleClipRows), std::end(singleClipRows));
    expected.insert(expected.end(), std::begin(sharedRows), std::end(sharedRows));
    expectRows(set, numClipRows(items), expected);

    // the further settings of a few rows
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        const String name = set.getPropertyName(i);
        if (auto* number = dynamic_cast<NumberPropertyComponent*>(row.get()))
        {
            if (name == "gain")
            {
                // The limits are compared exactly, not within a tolerance, so the panel has to be
                // given these very literals.
                EXPECT_EQ(number->getMinimum(), -100.0);
                EXPECT_EQ(number->getMaximum(), 24.0);
                EXPECT_EQ(number->getInterval(), 0.1);
            }
            else if (name == "pan")
            {
                EXPECT_EQ(number->getMinimum(), -1.0);
                EXPECT_EQ(number->getMaximum(), 1.0);
                EXPECT_EQ(number->getInterval(), 0.01);
            }
        }
        if (name == "stretch")
        {
            auto* choice = dynamic_cast<ChoicePropertyComponent*>(row.get());
            ASSERT_NE(choice, nullptr);
            // The count is asserted before the first and last entries are read, as index 3 exists
            // only in a list of at least four.
            ASSERT_EQ(choice->getChoices().size(), 4);
            EXPECT_EQ(choice->getChoices()[0], String("no time-stretching"));
            EXPECT_EQ(choice->getChoices()[3], String("time-stretch (best)"));
        }
        if (name == "fis")
        {
            auto* toggle = dynamic_cast<ButtonPropertyComponent*>(row.get());
            ASSERT_NE(toggle, nullptr);
            EXPECT_NE(toggle->getShape(), nullptr);
            EXPECT_EQ(toggle->getSizeFactor(), 0.5);
        }
        if (name == "view source info")
        {
            EXPECT_EQ(dynamic_cast<ButtonPropertyComponent*>(row.get())->getButtonColour(),
                      SchemeColours::yellowButton);
        }
    }
}

// Two wave clips lose the rows of singleClipRows and keep those of sharedRows. With a MIDI clip in
// the selection not even the shared rows remain, and the count falls back to what the general clip
// class supplies.
TEST_F(WavePanelTest, SeveralClipsGetTheSharedRowsOnlyAndAMidiClipStopsThem)
{
    auto* a = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\"/>");
    auto* b = load("<CLIP type=\"wave\" start=\"5\" length=\"4\" offset=\"0\"/>");
    auto* midi = edittest::addClip(*track, 10, 2, "midi");

    const auto both = itemsOf({ a, b });
    expectRows(waveClass().getPropertyList(both), numClipRows(both),
               std::vector<Row>(std::begin(sharedRows), std::end(sharedRows)));

    const auto mixed = itemsOf({ a, midi });
    EXPECT_EQ(waveClass().getPropertyList(mixed).getNumProperties(), numClipRows(mixed));
}

TEST_F(WavePanelTest, WaveClipsShareTheSelectionWithClipsOnly)
{
    EXPECT_TRUE(waveClass().canShareSelectionWith(&waveClass()));
    EXPECT_TRUE(waveClass().canShareSelectionWith(ClipSelectableClass::getInstance()));
    // A null class must be answered with false, not dereferenced.
    EXPECT_FALSE(waveClass().canShareSelectionWith(nullptr));
    EXPECT_FALSE(waveClass().canShareSelectionWith(MediaSelectableClass::getInstance()));
}

// The text holds the plain number, then the display form in double quotes. Gain shows one decimal
// with a sign, and zero counts as positive: "+0.0 dB". At -96 dB the figure is still shown, while
// at -96.5 dB the display becomes -INF and the number before it is written short, without the six
// decimals. Pan shows two decimals.
TEST_F(WavePanelTest, GainAndPanTexts)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\"/>");
    const struct
    {
        const char* property;
        float value;
        const char* text;
    } cases[] = {
        { "gain", -100.0f, "-100\"-INF\"" },          { "gain", -96.5f, "-96.5\"-INF\"" },
        { "gain", -96.0f, "-96.000000\"-96.0 dB\"" }, { "gain", 3.25f, "3.250000\"+3.2 dB\"" },
        { "gain", 0.0f, "0.000000\"+0.0 dB\"" },      { "pan", 0.25f, "0.250000\"+0.25\"" },
        { "pan", -1.0f, "-1.000000\"-1.00\"" },
    };
    for (const auto& c : cases)
    {
        if (String(c.property) == "gain")
            clip->setGainDb(c.value, false);
        else
            clip->setPan(c.value, false);
        EXPECT_EQ(clip->getPropertyValue(c.property), String(c.text)) << c.text;
    }
}

// The toggles of one fade act as a radio group: setting one to "1" selects its type, and the other
// three of that side then read "0". After "fic" is set, the fade-in type is 3 and "fil", "fiv" and
// "fis" read "0".
TEST_F(WavePanelTest, FadeShapeTogglesShowAndSetTheTypes)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" fadeIn=\"1\" fadeOut=\"2\"/>");
    const struct
    {
        const char* name;
        bool fadeIn;
        // The type number stored in the clip. It doesn't follow the order of the rows, where "fiv"
        // with type 2 stands before "fil" with type 1.
        int type;
    } cases[] = { { "fil", true, 1 },  { "fiv", true, 2 },  { "fic", true, 3 },  { "fis", true, 4 },
                  { "fol", false, 1 }, { "fov", false, 2 }, { "foc", false, 3 }, { "fos", false, 4 } };
    for (const auto& c : cases)
    {
        clip->setPropertyValue(c.name, "1");
        EXPECT_EQ(c.fadeIn ? clip->getFadeInType() : clip->getFadeOutType(), c.type) << c.name;
        // Only toggles of the same side are compared, because the other side keeps whatever an
        // earlier case left there.
        for (const auto& other : cases)
            if (other.fadeIn == c.fadeIn)
            {
                EXPECT_EQ(clip->getPropertyValue(other.name), String(other.type == c.type ? "1" : "0")) << other.name;
            }
    }
    // Choosing shapes must leave the fade lengths as they were loaded.
    EXPECT_EQ(clip->getPropertyValue("fade in"), String("1"));
    EXPECT_EQ(clip->getPropertyValue("fade out"), String("2"));
}

// Four clips cover the ways a source can be present or absent: a file that exists, an item whose
// path leads nowhere, an item without a path, and no item at all. A known path is shown even if
// its file is gone; the last two both read "(unknown file)".
TEST_F(WavePanelTest, FileSearchAndLoopingTexts)
{
    const String present = addSource("here.wav", 1, 44100);
    auto lostItem = testsupport::addTestItem(*project, 50, "wave", "lost", "/nowhere/lost.wav");
    auto noPath = testsupport::addTestItem(*project, 51, "wave", "nothing");

    auto* ok = addOver(present, 0, 1);
    auto* lost = addOver(lostItem->getMediaId().toString(), 2, 1);
    auto* empty = addOver(noPath->getMediaId().toString(), 4, 1);
    // Has no source but does have a loop length, which is enough for the "looping" text below to
    // offer turning the loop off.
    auto* none = load("<CLIP type=\"wave\" start=\"6\" length=\"1\" offset=\"0\" loopLength=\"1\"/>");

    EXPECT_EQ(ok->getPropertyValue("file"), String(home.file("here.wav").c_str()));
    EXPECT_EQ(lost->getPropertyValue("file"), String("/nowhere/lost.wav"));
    EXPECT_EQ(empty->getPropertyValue("file"), String("(unknown file)"));
    EXPECT_EQ(none->getPropertyValue("file"), String("(unknown file)"));

    EXPECT_EQ(ok->getPropertyValue("searchLost"), String("change source file"));
    EXPECT_EQ(lost->getPropertyValue("searchLost"), String("search for lost material"));

    EXPECT_EQ(ok->getPropertyValue("looping"), String("loop this clip<p>"));
    EXPECT_EQ(none->getPropertyValue("looping"), String("disable looping"));

    EXPECT_EQ(ok->getPropertyValue("pitch"), String("change pitch/speed<p>"));
    EXPECT_EQ(ok->getPropertyValue("autoxfade"), String("auto crossfade"));
    EXPECT_EQ(ok->getPropertyValue("name"), ok->getName()) << "the clip's own rows still answer";
}

// Dragging a slider sets the same property many times. The values set within one transaction have
// to merge, so that a single undo goes back to the value before the drag and not to the last but
// one.
TEST_F(WavePanelTest, ContinuousRowsAreOneUndoStep)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\"/>");
    const struct
    {
        const char* property;
        const char* values[3];
        double expected;
    } cases[] = {
        { "gain", { "-3", "-6", "-9.5" }, -9.5 },
        { "pan", { "0.1", "0.5", "-0.25" }, -0.25 },
        { "fade in", { "0.5", "1", "1.5" }, 1.5 },
        { "fade out", { "0.5", "1", "2" }, 2.0 },
    };
    for (const auto& c : cases)
    {
        // Opened by the test, since setting these properties is expected to join the current
        // transaction. Without it a case would merge with the one before and its undo would go
        // back too far.
        um().beginNewTransaction("drag");
        const String before = clip->getPropertyValue(c.property);
        for (auto* v : c.values)
            clip->setPropertyValue(c.property, v);
        // The gain and pan texts carry a quoted display part after the number, so only the leading
        // number is compared: "-9.500000" followed by the quoted text reads as -9.5.
        EXPECT_NEAR(clip->getPropertyValue(c.property).toDouble(), c.expected, 1e-6) << c.property;

        ASSERT_TRUE(um().undo()) << c.property;
        EXPECT_EQ(clip->getPropertyValue(c.property), before) << "one undo step: " << c.property;
        ASSERT_TRUE(um().redo());
    }
}

// A gain set on several clips is taken as the new value of the first, and the others shift by the
// same amount, so their differences are kept. Clip a starts at -6 dB and b at 0 dB: setting -3
// moves a up by 3 and therefore b to 3.
TEST_F(WavePanelTest, SeveralClipsMoveTogetherFromTheirValuesAtSelection)
{
    auto* a = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" gain=\"-6\"/>");
    auto* b = load("<CLIP type=\"wave\" start=\"5\" length=\"4\" offset=\"0\"/>");
    // The clips are really selected here, not just listed, because the values at the moment of
    // selection are the starting points for the shifts.
    window->select(a, false);
    window->select(b, true);
    const auto items = itemsOf({ a, b });

    um().beginNewTransaction("drag");
    waveClass().setPropertyValue(items, "gain", "-3");
    EXPECT_FLOAT_EQ(a->getGainDb(), -3.0f);
    EXPECT_FLOAT_EQ(b->getGainDb(), 3.0f);
    // Measured from the selection, a has moved from -6 to -1, which is 5 dB, so b stands at 0 + 5.
    waveClass().setPropertyValue(items, "gain", "-1");
    EXPECT_FLOAT_EQ(a->getGainDb(), -1.0f);
    EXPECT_FLOAT_EQ(b->getGainDb(), 5.0f);

    // one undo step for the whole drag
    ASSERT_TRUE(um().undo());
    EXPECT_FLOAT_EQ(a->getGainDb(), -6.0f);
    EXPECT_FLOAT_EQ(b->getGainDb(), 0.0f);
    // Puts -1 and 5 back, which the second selection then takes as its starting points.
    ASSERT_TRUE(um().redo());

    // selecting again takes the new values as the starting point
    window->deselectAll();
    window->select(a, false);
    window->select(b, true);
    um().beginNewTransaction("next drag");
    // From -1 to 0 is a shift of 1 dB, so b goes from 5 to 6.
    waveClass().setPropertyValue(items, "gain", "0");
    EXPECT_FLOAT_EQ(a->getGainDb(), 0.0f);
    EXPECT_FLOAT_EQ(b->getGainDb(), 6.0f);

    // Both clips were loaded without a pan and so start equal; the same shift brings both to 0.5.
    waveClass().setPropertyValue(items, "pan", "0.5");
    EXPECT_FLOAT_EQ(a->getPan(), 0.5f);
    EXPECT_FLOAT_EQ(b->getPan(), 0.5f);
}

// Choices are matched by their text and stored as a mode number, with -1 for no stretching. The
// clip starts in mode 1 and the cases run -1, 2, 0, 1, so every step is a real change.
TEST_F(WavePanelTest, StretchChoices)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" timeStretch=\"1\"/>");
    const struct
    {
        const char* choice;
        int mode;
    } cases[] = { { "no time-stretching", -1 },
                  { "time-stretch (best)", 2 },
                  { "time-stretch (quick)", 0 },
                  { "time-stretch (normal)", 1 } };
    for (const auto& c : cases)
    {
        waveClass().setPropertyValue(itemsOf({ clip }), "stretch", c.choice);
        EXPECT_EQ(clip->getStretchMode(), c.mode) << c.choice;
        EXPECT_EQ(clip->getPropertyValue("stretch"), String(c.choice));
    }
    // Undoes just the last case, from mode 1 back to the 0 of the case before. The test opens no
    // transaction itself, so the choice has to open its own, and reordering the cases changes the
    // number expected here.
    ASSERT_TRUE(um().undo());
    EXPECT_EQ(clip->getStretchMode(), 0) << "each choice is its own undo step";
}

// Looping turns the part of the file under the clip into the loop. The clip covers 3 s from 2 s
// into the file, so the loop starts at 2 and lasts 3, four rounds make the clip 4 * 3 = 12 s long,
// and the offset becomes 0 because it now counts from the loop's start. The clip's own start stays
// at 1.
TEST_F(WavePanelTest, LoopingAClipAndTurningTheLoopOff)
{
    // 441000 samples are ten seconds at 44100 samples a second; the limit on the unlooped length
    // below depends on that.
    const String tenSeconds = addSource("ten.wav", 1, 441000);
    auto* clip = addOver(tenSeconds, 1, 3, 2);

    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("loop x4");
    clip->setPropertyValue("looping", "loop this clip<p>");
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.last().texts(),
              (std::vector<std::string> { "loop x2", "loop x3", "loop x4", "loop x8", "loop x16", "loop x32" }));
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 2);
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 3);
    EXPECT_DOUBLE_EQ(clip->getLength(), 12);
    EXPECT_DOUBLE_EQ(clip->getOffset(), 0);
    EXPECT_DOUBLE_EQ(clip->getStart(), 1);

    // One undo has to bring back loop, length and offset together, so all of them belong to the
    // same step.
    ASSERT_TRUE(um().undo());
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 0);
    EXPECT_DOUBLE_EQ(clip->getLength(), 3);
    EXPECT_DOUBLE_EQ(clip->getOffset(), 2);

    // dismissing changes nothing
    menus.dismiss();
    clip->setPropertyValue("looping", "loop this clip<p>");
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 0);

    // a loop that started 8 s into the file leaves at most its last 2 s
    auto* looped = addOver(tenSeconds, 20, 6, 0, "loopStart=\"8\" loopLength=\"2\"");
    // The clip was 6 s long, but from the loop start at 8 s the file has only 10 - 8 = 2 s left,
    // so the length is cut to 2 and the loop start becomes the offset.
    looped->setPropertyValue("looping", "disable looping");
    EXPECT_DOUBLE_EQ(looped->getLoopLength(), 0);
    EXPECT_DOUBLE_EQ(looped->getLength(), 2);
    EXPECT_DOUBLE_EQ(looped->getOffset(), 8);

    // no readable source: nothing to loop
    auto* lost = load("<CLIP type=\"wave\" start=\"40\" length=\"2\" offset=\"0\"/>");
    lost->setPropertyValue("looping", "loop this clip<p>");
    EXPECT_EQ(window->getLastErrorBubbleText(), String("only clips which refer to a valid wave file can be looped"));
    // Counts the "loop x4" menu and the dismissed one. Turning a loop off and trying to loop a
    // clip without a source open no menu.
    EXPECT_EQ(menus.numShown(), 2);
}

// The menu changes the speed of every clip in the list. A step such as an octave is applied to the
// speed the clip has at that time, while the reset sets 1 whatever it was.
TEST_F(WavePanelTest, PitchMenuSetsSpeedsInCents)
{
    auto* a = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" speed=\"1.37\"/>");
    auto* b = load("<CLIP type=\"wave\" start=\"5\" length=\"4\" offset=\"1\" speed=\"0.5\"/>");
    const auto items = itemsOf({ a, b });

    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("reset to original speed");
    waveClass().setPropertyValue(items, "pitch", "change pitch/speed<p>");
    EXPECT_EQ(a->getSpeed(), 1.0);
    EXPECT_EQ(b->getSpeed(), 1.0);
    // Length times speed stays constant: 4 s at 1.37 use 5.48 s of source, and at speed 1 that
    // takes 5.48 s to play.
    EXPECT_NEAR(a->getLength(), 4 * 1.37, 1e-9) << "the same stretch of source stays under the clip";
    EXPECT_EQ(menus.last().texts().size(), 11u);
    // Seven groups need six separators, and 11 entries with 6 separators make 17 items.
    EXPECT_EQ(menus.last().items.size(), 17u) << "separators between the seven groups";

    menus.chooseText("+ 1 octave");
    waveClass().setPropertyValue(itemsOf({ a }), "pitch", "change pitch/speed<p>");
    EXPECT_DOUBLE_EQ(a->getSpeed(), 2.0);

    menus.chooseText("- 1 semitone");
    waveClass().setPropertyValue(itemsOf({ a }), "pitch", "change pitch/speed<p>");
    // One semitone down multiplies by 2 to the power of -1/12, about 0.944, and starts from the
    // octave set just before: 2 becomes about 1.888.
    EXPECT_NEAR(a->getSpeed(), 2.0 * std::pow(2.0, -1.0 / 12.0), 1e-12);
}

// Adding and moving need the cursor inside the clip; moving and deleting need a marker within 256
// pixels of it. As that distance is in pixels, the same cursor enables different entries at
// different zooms, which is why the cases vary the track width as well.
TEST_F(WavePanelTest, MarkerMenuFollowsTheCursorAndReachesTheItem)
{
    const String tenSeconds = addSource("ten.wav", 1, 441000);
    auto item = ProjectManager::getInstance()->findMediaObject(MediaId(tenSeconds));
    ASSERT_NE(item, nullptr);
    Array<double> marks;
    // In the edit this marker is at 10 + (6 - 1) = 15 s.
    marks.add(6.0); // 5 s into a clip with offset 1
    item->setMarks(marks);

    auto* clip = addOver(tenSeconds, 10, 6, 1);
    // The view range and the track width together give the zoom: 100 s over 1000 pixels are 0.1 s
    // a pixel. At 100000 pixels it is 0.001, and 256 pixels shrink to 0.256 s.
    edit->setViewRange(0.0, 100.0, false);
    window->setEditScreenShowing(true);
    window->setEditAreaSizes(1000, 1000, 500); // 256 pixels are 25.6 s
    EXPECT_DOUBLE_EQ(window->getSecondsPerPixel(), 0.1);

    struct Case
    {
        double cursor;
        int trackWidth;
        bool add, move, remove;
    };
    const Case cases[] = {
        { 5.0, 1000, false, false, true },    // outside the clip, the marker within 25.6 s
        { 5.0, 100000, false, false, false }, // zoomed in: the marker is too far away
        { 12.0, 1000, true, true, true },
        { 12.0, 100000, true, false, false },
    };
    for (const auto& c : cases)
    {
        edit->setCursorPosition(c.cursor, false);
        window->setEditAreaSizes(1000, c.trackWidth, 500);
        // Made anew for each case, so the count of shown menus starts again at zero. No choice is
        // scripted, which counts as dismissing the menu.
        testsupport::ScriptedPopupMenus menus;
        clip->setPropertyValue("add/remove markers<p>", "add/remove markers<p>");
        ASSERT_EQ(menus.numShown(), 1);
        const auto& m = menus.last();
        // The entries have fixed ids: 1 adds, 2 moves and 3 deletes.
        EXPECT_EQ(m.findId(1)->enabled, c.add) << c.cursor << " " << c.trackWidth;
        EXPECT_EQ(m.findId(2)->enabled, c.move) << c.cursor << " " << c.trackWidth;
        EXPECT_EQ(m.findId(3)->enabled, c.remove) << c.cursor << " " << c.trackWidth;
        EXPECT_EQ(item->getMarks().size(), 1) << "dismissed: nothing changes";
    }

    // add at the cursor, 2 s into the clip: 3 s into the file
    edit->setCursorPosition(12.0, false);
    window->setEditAreaSizes(1000, 1000, 500);
    testsupport::ScriptedPopupMenus menus;
    menus.chooseId(1);
    clip->setPropertyValue("add/remove markers<p>", "");
    ASSERT_EQ(item->getMarks().size(), 2);
    // The new marker is appended behind the one at 6, not sorted in by time, so it is read at
    // index 1.
    EXPECT_DOUBLE_EQ(item->getMarks()[1], 3.0);

    // the nearest marker (now the new one) moves to the cursor, then goes
    edit->setCursorPosition(13.0, false);
    menus.chooseId(2);
    clip->setPropertyValue("add/remove markers<p>", "");
    ASSERT_EQ(item->getMarks().size(), 2);
    EXPECT_DOUBLE_EQ(item->getMarks()[1], 4.0);
    menus.chooseId(3);
    clip->setPropertyValue("add/remove markers<p>", "");
    ASSERT_EQ(item->getMarks().size(), 1);
    EXPECT_DOUBLE_EQ(item->getMarks()[0], 6.0);

    // a clip without a source item
    auto* lost = load("<CLIP type=\"wave\" start=\"40\" length=\"2\" offset=\"0\"/>");
    lost->setPropertyValue("add/remove markers<p>", "");
    EXPECT_EQ(window->getLastErrorBubbleText(), String("this clip doesn't refer back to any source material"));
}

TEST_F(WavePanelTest, TheMarkerMenuActsOnTheCursorWhereItStandsAtTheChoice)
{
    // Playback moves the cursor while the menu is up: the item chosen acts on
    // the cursor then, and does nothing where it would have been disabled.
    const String tenSeconds = addSource("ten.wav", 1, 441000);
    auto item = ProjectManager::getInstance()->findMediaObject(MediaId(tenSeconds));
    ASSERT_NE(item, nullptr);
    auto* clip = addOver(tenSeconds, 10, 6, 1); // the file's t is the edit's t + 9, from 10 to 16
    edit->setViewRange(0.0, 100.0, false);
    window->setEditScreenShowing(true);
    window->setEditAreaSizes(1000, 1000, 500); // "near" is 25.6 s

    struct Case
    {
        const char* what;
        int choice;
        double cursorShown, cursorChosen;
        // Order counts as well as the values: an added marker stands last, so 5.0 comes after 6.0.
        std::vector<double> marks; // in the file, after the choice
    };
    // The rows pair a choice that still applies with one that no longer does. Adding at 14 s gives
    // 14 - 9 = 5 in the file, but 30 s is past the clip's end at 16, so nothing is added. Deleting
    // at 15.5 s takes the marker at 15, although the one at 11 was nearest when the menu opened;
    // at 90 s the nearest is 75 s away, beyond 25.6 s, and both stay.
    const Case cases[] = {
        { "add, the cursor gone past the clip", 1, 12.0, 30.0, { 2.0, 6.0 } },
        { "add, the cursor moved within the clip", 1, 12.0, 14.0, { 2.0, 6.0, 5.0 } },
        { "move, the cursor moved within the clip", 2, 12.0, 14.5, { 2.0, 5.5 } },
        { "move, the cursor gone before the clip", 2, 12.0, 5.0, { 2.0, 6.0 } },
        { "delete, the cursor moved nearer the other marker", 3, 11.0, 15.5, { 2.0 } },
        { "delete, the cursor gone far from every marker", 3, 11.0, 90.0, { 2.0, 6.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Array<double> marks;
        marks.add(2.0); // at 11 in the edit
        marks.add(6.0); // at 15
        // Sets both markers again for each case, so that no case starts from the result of the one
        // before.
        item->setMarks(marks);
        edit->setCursorPosition(c.cursorShown, false);

        testsupport::ScriptedPopupMenus menus;
        // The callback moves the cursor after the menu has opened and before the choice takes
        // effect, which plays the part of playback running on.
        menus.chooseId(c.choice, [&] { edit->setCursorPosition(c.cursorChosen, false); });
        clip->setPropertyValue("add/remove markers<p>", "");
        ASSERT_EQ(menus.numShown(), 1);
        // The entry must have been enabled when the menu opened; otherwise an unchanged list would
        // prove nothing about the check made at the choice.
        ASSERT_TRUE(menus.last().findId(c.choice)->enabled);

        // Joining the values into text with six decimals hides tiny rounding differences, compares
        // count and order at once, and shows both lists in a failure message.
        std::string now, wanted; // to the microsecond
        for (auto m : item->getMarks())
            now += std::to_string(m) + " ";
        for (auto m : c.marks)
            wanted += std::to_string(m) + " ";
        EXPECT_EQ(now, wanted);
    }
}

// The clip starts with the right channel only. The buttons keep at least one channel in use:
// turning off the right one switches to the left, and a further click on the right adds it to the
// left.
TEST_F(WavePanelTest, ChannelButtonsFollowTheClip)
{
    testsupport::MessagePump pump;
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" channels=\"r\"/>");
    const PropertySet set = waveClass().getPropertyList(itemsOf({ clip }));

    ChannelChooserComponent* chooser = channelChooserOf(set);
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->getLeftButton()->isLit());
    EXPECT_TRUE(chooser->getRightButton()->isLit());

    // turning the only channel off turns the other on
    chooser->getRightButton()->clicked();
    // The result of a click is checked only once the pending messages have been delivered.
    pump.dispatchPending();
    EXPECT_TRUE(clip->isUsingLeftChannel());
    EXPECT_FALSE(clip->isUsingRightChannel());
    EXPECT_TRUE(chooser->getLeftButton()->isLit());
    EXPECT_FALSE(chooser->getRightButton()->isLit());

    chooser->getRightButton()->clicked();
    pump.dispatchPending();
    EXPECT_TRUE(clip->isUsingLeftChannel() && clip->isUsingRightChannel());

    // a change made elsewhere shows at the next refresh
    clip->setUseLeftChannel(false);
    // The buttons don't follow a change made directly on the clip until they are refreshed.
    chooser->refresh();
    EXPECT_FALSE(chooser->getLeftButton()->isLit());
    // None of the channel changes, by button or by call, has left a step in the undo history.
    EXPECT_EQ(um().getNumTransactions(), 0);
}

// Each channel button writes its name so that it can be read, lit or not, and
// a lit one looks unlike an unlit one.
TEST_F(WavePanelTest, ChannelButtonsReadLitAndUnlit)
{
    testsupport::MessagePump pump;
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" channels=\"r\"/>");
    const PropertySet set = waveClass().getPropertyList(itemsOf({ clip }));
    ChannelChooserComponent* chooser = channelChooserOf(set);
    ASSERT_NE(chooser, nullptr);
    // Nothing has laid the row out here, so it needs a size before it can be painted and measured.
    chooser->setSize(240, 24);

    // Paints the row and checks both buttons. It compares their backgrounds with each other, so it
    // makes sense only while exactly one of them is lit, as both calls below arrange.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto picture = testsupport::paintComponent(*chooser);
        ASSERT_NE(picture, nullptr);
        Colour fills[2];
        int side = 0;
        for (auto* button : { chooser->getLeftButton(), chooser->getRightButton() })
        {
            const auto at = testsupport::boundsWithin(*button, *chooser);
            // A point 6 pixels in from the left edge at half height, just outside the label area
            // that starts at 8, gives the plain background colour to count the letters against.
            const Colour fill = picture->getPixelAt(at.getX() + 6, at.getY() + at.getHeight() / 2);
            const Rectangle label(at.getX() + 8, at.getY() + 3, at.getWidth() - 16, at.getHeight() - 6);
            EXPECT_GT(testsupport::countPixelsStandingOut(*picture, label, fill), 20)
                << button->getName() << (button->isLit() ? " lit: " : " unlit: ")
                << testsupport::describeRegion(*picture, label);
            fills[side++] = fill;
        }
        // The mean of the three colour parts, from 0 to 255. A difference of more than 100 is
        // required, so a mere change of hue at equal brightness would not pass.
        const auto lightness = [](Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3; };
        EXPECT_GT(std::abs(lightness(fills[0]) - lightness(fills[1])), 100) << "lit and unlit look alike";
    };

    check("right lit");
    EXPECT_FALSE(testsupport::writeComponentToPng(*chooser, "wave_clip_channels_right").empty());
    chooser->getRightButton()->clicked(); // only the left one now
    pump.dispatchPending();
    ASSERT_TRUE(chooser->getLeftButton()->isLit());
    ASSERT_FALSE(chooser->getRightButton()->isLit());
    check("left lit");
    EXPECT_FALSE(testsupport::writeComponentToPng(*chooser, "wave_clip_channels_left").empty());
}

// The button replaces the selection with the source item itself, compared by pointer, not by id. A
// clip without an item gets a message instead.
TEST_F(WavePanelTest, ViewSourceInfoSelectsTheItemOrExplains)
{
    const String present = addSource("here.wav", 1, 44100);
    auto* clip = addOver(present, 0, 1);
    clip->setPropertyValue("view source info", "view source info");
    ASSERT_EQ(window->getNumSelected(), 1);
    EXPECT_EQ(window->getSelected(0), ProjectManager::getInstance()->findMediaObject(MediaId(present)).get());

    auto* lost = load("<CLIP type=\"wave\" start=\"4\" length=\"1\" offset=\"0\"/>");
    lost->setPropertyValue("view source info", "view source info");
    EXPECT_EQ(window->getLastErrorBubbleText(), String("Couldn't find the source media object for this clip"));
}

// The file name contains a space, and the recorded start must still hold exactly two entries: the
// editor and the whole path.
TEST_F(WavePanelTest, TheExternalEditorGetsTheSourceAsOneArgument)
{
    platform::launch::RecordingBackend launches;
    // Starts are recorded here in place of real ones. The backend is a local object, so it is
    // taken out again at the end before it goes out of scope.
    platform::launch::setBackend(&launches);

    const String source = addSource("my take.wav", 1, 4410);
    auto* clip = addOver(source, 0, 0.1);
    const std::string editor = home.file("editor");
    // Creates an empty file, so that the editor path set later leads to something that exists.
    std::fclose(std::fopen(editor.c_str(), "wb"));

    // no editor chosen yet
    clip->editInExternalEditor();
    EXPECT_TRUE(launches.starts.empty());
    EXPECT_EQ(window->getLastErrorBubbleText(), String("no valid wave editor application has been selected"));

    setAppSetting("audioEditor", editor.c_str());
    clip->editInExternalEditor();
    ASSERT_EQ(launches.starts.size(), 1u);
    EXPECT_EQ(launches.starts[0], (std::vector<std::string> { editor, home.file("my take.wav") }));

    // an item whose file has gone
    auto lostItem = testsupport::addTestItem(*project, 60, "wave", "lost", "/nowhere/lost.wav");
    auto* lost = addOver(lostItem->getMediaId().toString(), 2, 1);
    // Clears the earlier message, so that the text checked below can only come from this call.
    window->clearErrorBubbleTexts();
    lost->editInExternalEditor();
    // Still one, the start from before: a missing file is reported without starting the editor.
    EXPECT_EQ(launches.starts.size(), 1u);
    EXPECT_EQ(window->getLastErrorBubbleText(), String("couldn't find the wave file this clip refers to"));

    platform::launch::setBackend(nullptr);
}
