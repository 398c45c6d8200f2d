// The property panels of MIDI inputs and outputs: their rows, what each row
// reads and what setting it does, the program menu and the on-screen keyboard.

#include "external/ExternalController.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiSoftKeyboardComp.h"
#include "midi/MidiSoftKeyboardCompHolder.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
// One property row reduced to its name and its place in the panel's grid, so that a whole layout
// can be compared as a vector. The order of the rows counts in that comparison too.
struct Row
{
    std::string name;
    int x, y, w, h;
    bool operator==(const Row& o) const { return name == o.name && x == o.x && y == o.y && w == o.w && h == o.h; }
};

// GoogleTest prints a failing value through this operator, so a wrong cell shows up as text such
// as "action @0,0 19x1" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.name << " @" << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// Walks the set in its own order and copies each row's grid cell. The result holds no pointer into
// the set, so it may be built from a temporary one.
std::vector<Row> rowsOf(const PropertySet& set)
{
    std::vector<Row> rows;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto p = set.getProperty(i);
        rows.push_back({ std::string(set.getPropertyName(i).toCString()), p->getGridX(), p->getGridY(),
                         p->getGridWidth(), p->getGridHeight() });
    }
    return rows;
}

// Returns the first row of that name, or null when the set has none. The tests use that null to
// tell a missing row from one of the wrong kind.
PropertyComponentPtr findRow(const PropertySet& set, const char* name)
{
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (set.getPropertyName(i) == name)
            return set.getProperty(i);
    return nullptr;
}

// Installs a virtual MIDI backend with one input and one output, so index 0 is the right endpoint
// for both kinds of device. The temporary home is declared first and so is destroyed last, after
// the destructor body has reset the settings.
struct MidiDevicePanelTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    pm::VirtualBackend backend;
    // The backend that was installed before this test, held only so that the destructor can put it
    // back.
    pm::Backend* previous = nullptr;

    MidiDevicePanelTest()
    {
        // Settings left by an earlier test in the same process would otherwise show through as
        // this test's starting values.
        UserSettings::resetInstanceForTesting();
        backend.addSource("Keys");
        backend.addDestination("Synth");
        previous = pm::setBackend(&backend);
    }
    ~MidiDevicePanelTest() override
    {
        // The destructor body runs before the members are destroyed, so the global pointer is
        // moved off the virtual backend while that object still exists.
        pm::setBackend(previous);
        UserSettings::resetInstanceForTesting();
    }

    // Builds a selection of just one object. The array holds a plain pointer, so the object has to
    // outlive the list and whatever is made from it.
    static Array<Selectable*> itemsOf(Selectable& s)
    {
        Array<Selectable*> items;
        items.add(&s);
        return items;
    }
};

TEST_F(MidiDevicePanelTest, TheInputRowsSitInTheirCellsAndTheKeyboardOnlyOnTheEditScreen)
{
    MidiInputDevice d("Keys", 0);
    std::vector<Row> expected = { { "action", 0, 0, 19, 1 }, { "midi filter", 0, 1, 3, 1 } };
    // The sixteen channel rows fill the cells between the "midi filter" row, which ends at column
    // 3, and the left block's edge at column 19: channel 1 lands at x = 3 and channel 16 at x =
    // 18.
    for (int n = 1; n <= 16; ++n)
        expected.push_back({ std::to_string(n), n + 2, 1, 1, 1 });
    // Listed in the order in which the set holds them, not by position: "alias" comes last
    // although it sits at the left of grid row 4.
    const std::vector<Row> rest = {
        { "channel", 0, 2, 19, 1 },
        { "program", 0, 3, 19, 1 },
        { "set program<p>", 14, 4, 5, 1 },
        { "quantise", 20, 0, 12, 1 },
        { "set all incoming note velocities to full", 20, 1, 12, 1 },
        { "time adjust", 20, 2, 12, 1 },
        { "enable end-to-end", 24, 4, 8, 1 },
        { "alias", 0, 4, 12, 1 },
    };
    expected.insert(expected.end(), rest.begin(), rest.end());

    {
        const PropertySet set = d.getPropertyList(itemsOf(d));
        EXPECT_EQ(rowsOf(set), expected);
        EXPECT_EQ(findRow(set, "program")->getTipText(),
                  "the program number to use for midi that gets recorded from this device$midiinputprognum");
        EXPECT_EQ(findRow(set, "7")->getTipText(), "whether to accept incoming events on this midi channel");
    }

    MainWindow window;
    auto edit = edittest::makeEdit();
    window.setCurrentEdit(edit.get());
    // A window with an edit is not enough to bring up the keyboard row; with the edit screen
    // hidden the rows must equal those found before there was a window.
    window.setEditScreenShowing(false);
    EXPECT_EQ(rowsOf(d.getPropertyList(itemsOf(d))), expected);

    window.setEditScreenShowing(true);
    {
        const PropertySet set = d.getPropertyList(itemsOf(d));
        // Asserted before the lookup: the keyboard is one row on top of the ones already checked.
        ASSERT_EQ(set.getNumProperties(), (int) expected.size() + 1);
        auto keyboardRow = findRow(set, "keyboard");
        ASSERT_NE(keyboardRow, nullptr);
        // The keyboard spans the whole grid, whose right block ends at 20 + 12 = 32 columns, and
        // takes the bottom two rows. With ten property rows it would start at y = 8.
        EXPECT_EQ((Row { "keyboard", keyboardRow->getGridX(), keyboardRow->getGridY(), keyboardRow->getGridWidth(),
                         keyboardRow->getGridHeight() }),
                  (Row { "keyboard", 0, window.getNumPropertyRows() - 2, 32, 2 }));
        auto* holder = dynamic_cast<MidiSoftKeyboardCompHolder*>(keyboardRow.get());
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(holder->getKeyboard(), nullptr);
        // Resizing the holder has to lay out its child at once, since the size is read back
        // without running the message loop.
        holder->setSize(900, 50);
        EXPECT_EQ(holder->getKeyboard()->getWidth(), 900);
        EXPECT_EQ(holder->getKeyboard()->getHeight(), 50);
    }

    // another kind of object first in the selection: the row has no keyboard
    MidiOutputDevice out("Synth", 0);
    // The order of adding matters here, as the output device must come first. The panel is still
    // asked of the input device, and its keyboard row stays in place with an empty holder.
    Array<Selectable*> mixed;
    mixed.add(&out);
    mixed.add(&d);
    const PropertySet set = d.getPropertyList(mixed);
    auto* holder = dynamic_cast<MidiSoftKeyboardCompHolder*>(findRow(set, "keyboard").get());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getKeyboard(), nullptr);
    // The edit was declared after the window and so is destroyed before it. Detaching it here
    // keeps the window from holding a pointer to a dead edit.
    window.setCurrentEdit(nullptr);
}

TEST_F(MidiDevicePanelTest, EachInputRowReadsAndSetsItsSetting)
{
    MidiInputDevice d("Keys", 0);
    // Instrument names are indexed from 0 while the row counts programs from 1, so name 4 belongs
    // to program 5.
    const String gm4(MidiMessage::getInstrumentName(4));
    ASSERT_TRUE(gm4.isNotEmpty());

    // One step of the table: optionally set a row, then check what it reads and what was stored. A
    // null value leaves the device as the steps before it made it.
    struct Case
    {
        const char* row;
        const char* value;      // set first; null: read the fresh device
        const char* reads;      // what the row reads afterwards
        const char* storedPart; // part of the stored element afterwards, or null
    };
    // A slider row reads as the number followed by its display text in quotes, here 5"5 (name)".
    const std::string program5 = "5\"5 (" + std::string(gm4.toCString()) + ")\"";
    // The steps share one device, so their order is part of the test. A reading marked null must
    // come before any step that sets the same row, and "nan" reads -100 because the step before it
    // was clamped there from -500. Channel 40 is clamped to 16 in the same way. Turning off
    // channel 4 stores "1000", a binary mask with bit 3 set, and turning it on again leaves the
    // mask empty.
    const Case cases[] = {
        { "channel", nullptr, "0\"(none)\"", nullptr },
        { "channel", "3", "3", "channel=\"3\"" },
        { "channel", "0", "0\"(none)\"", "channel=\"0\"" },
        { "channel", "40", "16", "channel=\"16\"" },
        { "program", nullptr, "0\"(none)\"", nullptr },
        { "program", "5", program5.c_str(), "program=\"5\"" },
        { "program", "0", "0\"(none)\"", "program=\"0\"" },
        { "time adjust", nullptr, "0\"0.00 ms\"", nullptr },
        { "time adjust", "-20", "-20\"-20.00 ms (early)\"", "manualAdjustMs=\"-20\"" },
        { "time adjust", "12.5", "12.5\"+12.50 ms (late)\"", "manualAdjustMs=\"12.5\"" },
        { "time adjust", "-500", "-100\"-100.00 ms (early)\"", "manualAdjustMs=\"-100\"" },
        { "time adjust", "nan", "-100\"-100.00 ms (early)\"", nullptr }, // not a number: kept
        { "4", nullptr, "1", nullptr },
        { "4", "0", "0", "disallowedChannels=\"1000\"" },
        { "4", "1", "1", "disallowedChannels=\"\"" },
        { "enable end-to-end", "0", "0", "endToEnd=\"0\"" },
        { "enable end-to-end", "1", "1", "endToEnd=\"1\"" },
        { "set all incoming note velocities to full", "1", "1", "useFullVelocity=\"1\"" },
        { "action", MidiInputDevice::recordModeNames[3], MidiInputDevice::recordModeNames[3], "recEnabled=\"0\"" },
        { "action", MidiInputDevice::recordModeNames[2], MidiInputDevice::recordModeNames[2], "replaceExisting=\"1\"" },
        { "action", MidiInputDevice::recordModeNames[1], MidiInputDevice::recordModeNames[1], "mergeRecordings=\"0\"" },
        { "action", MidiInputDevice::recordModeNames[0], MidiInputDevice::recordModeNames[0], "mergeRecordings=\"1\"" },
        { "quantise", "1/16 beat", "1/16 beat", "quantisation=\"1/16 beat\"" },
        { "midi filter", nullptr, "", nullptr },
        { "alias", "Left hand", "Left hand", nullptr },
        { "set program<p>", nullptr, "set program<p>", nullptr },
        { "no such row", nullptr, "", nullptr },
    };
    for (const auto& c : cases)
    {
        // The null check is needed because a std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(c.row) + " = " + (c.value != nullptr ? c.value : "(fresh)"));
        if (c.value != nullptr)
            d.setPropertyValue(c.row, c.value);
        EXPECT_EQ(std::string(d.getPropertyValue(c.row).toCString()), c.reads);
        if (c.storedPart != nullptr)
        {
            // The setting is looked up straight after the change, so each setter has to store at
            // once and not when the device is destroyed. The key is "midiin_" followed by the
            // device's name.
            EXPECT_TRUE(getAppSetting("midiin_Keys").contains(c.storedPart)) << getAppSetting("midiin_Keys");
        }
    }

    // the rows drive the device itself, not only the texts
    d.setPropertyValue("action", MidiInputDevice::recordModeNames[3]);
    // Mode 3 turns recording off altogether, while mode 1 below records but neither merges with
    // nor replaces what is there.
    EXPECT_FALSE(d.canRecord());
    d.setPropertyValue("action", MidiInputDevice::recordModeNames[1]);
    EXPECT_TRUE(d.canRecord());
    EXPECT_FALSE(d.isMergingRecordings());
    EXPECT_FALSE(d.isReplacingExisting());
    // Both neighbours are checked as well, so a mask that is off by one bit would be noticed.
    d.setPropertyValue("4", "0");
    EXPECT_FALSE(d.isChannelAllowed(4));
    EXPECT_TRUE(d.isChannelAllowed(3));
    EXPECT_TRUE(d.isChannelAllowed(5));
    d.setPropertyValue("enable end-to-end", "0");
    // With end-to-end off there is no live signal path to build, and the device answers with null.
    EXPECT_EQ(d.createLiveInputNode(), nullptr);
    EXPECT_EQ(d.getAlias(), "Left hand");
}

TEST_F(MidiDevicePanelTest, AProgramIsSentOnlyWhenTheSliderIsLetGo)
{
    MidiInputDevice d("Keys", 0);
    ExternalController catcher; // sees every message the device passes itself
    d.setExternalController(&catcher);
    // The channel is set first because the program change sent later has to carry it.
    d.setPropertyValue("channel", "2");

    d.setPropertyValue("program", "7"); // dragging
    EXPECT_TRUE(catcher.getQueuedMessages().empty());

    // The quoted word after the number marks the end of the drag. The plain "7" above stored the
    // value without sending anything.
    d.setPropertyValue("program", "7\"Release\"");
    const auto sent = catcher.getQueuedMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].isProgramChange());
    // Program 7 in the panel is 6 in the message, since MIDI counts programs from 0; the channel
    // stays counted from 1.
    EXPECT_EQ(sent[0].getProgramChangeNumber(), 6);
    EXPECT_EQ(sent[0].getChannel(), 2);

    // program 0 is no program: letting go there sends nothing
    d.setPropertyValue("program", "0\"release\"");
    // Reading the queue does not empty it, so the one message counted here is still the program
    // change from before.
    EXPECT_EQ(catcher.getQueuedMessages().size(), 1u);
    // The catcher was declared after the device and is destroyed first, so the device must let go
    // of it here.
    d.removeExternalController(&catcher);
}

TEST_F(MidiDevicePanelTest, TheProgramMenuOffersEveryProgramByName)
{
    MidiInputDevice d("Keys", 0);
    testsupport::ScriptedPopupMenus menus;
    // The answer has to be scripted before the row is set, because setting the row opens the menu
    // and the result is checked right after it.
    menus.chooseId(10);
    d.setPropertyValue("set program<p>", String());
    ASSERT_EQ(menus.numShown(), 1);
    const auto texts = menus.last().texts();
    ASSERT_EQ(texts.size(), 128u);
    // Labels count from 1 and names from 0. Item id 10 is therefore program 10, whose name has
    // index 9.
    EXPECT_EQ(texts[0], "1.  " + std::string(MidiMessage::getInstrumentName(0).toCString()));
    EXPECT_EQ(texts[127], "128.  " + std::string(MidiMessage::getInstrumentName(127).toCString()));
    EXPECT_EQ(d.getProgram(), 10);

    // A menu closed without a choice must leave the program as it was, not reset it to 0.
    menus.dismiss();
    d.setPropertyValue("set program<p>", String());
    EXPECT_EQ(d.getProgram(), 10);
}

TEST_F(MidiDevicePanelTest, TheOutputPreDelayRowReadsItsDirectionAndSavesOnlyAChange)
{
    // The window is needed for its count of change marks, which the end of this test compares.
    MainWindow window;
    MidiOutputDevice out("Synth", 0);
    {
        const PropertySet set = out.getPropertyList(itemsOf(out));
        EXPECT_EQ(rowsOf(set), (std::vector<Row> { { "pre-delay", 0, 0, 18, 1 } }));
        EXPECT_EQ(set.getProperty(0)->getTipText(),
                  "time by which midi notes are shifted before playing$midiouttimeadjust");
    }

    struct Case
    {
        const char* value;
        const char* reads;
        int preDelay;
    };
    // Negative values read as early, positive ones as late, and 0 names no direction. Values
    // beyond 250 either way are clamped, so 999 gives 250. The last step leaves the pre-delay at
    // 0, which the check after the loop relies on.
    const Case cases[] = {
        { nullptr, "0\"0\"", 0 },
        { "-20", "-20\"-20 ms (early)\"", -20 },
        { "15", "15\"15 ms (late)\"", 15 },
        { "999", "250\"250 ms (late)\"", 250 },
        { "-999", "-250\"-250 ms (early)\"", -250 },
        { "0", "0\"0\"", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(fresh)");
        if (c.value != nullptr)
            out.setPropertyValue("pre-delay", c.value);
        EXPECT_EQ(std::string(out.getPropertyValue("pre-delay").toCString()), c.reads);
        EXPECT_EQ(out.getPreDelay(), c.preDelay);
        if (c.value != nullptr)
        {
            EXPECT_TRUE(getAppSetting("midiout_Synth").contains("preDelay=\"" + String(c.preDelay) + "\""));
        }
    }

    // the same value again marks nothing changed
    const int marks = window.getNumEditChangeMarks();
    out.setPropertyValue("pre-delay", "0");
    EXPECT_EQ(window.getNumEditChangeMarks(), marks);
    out.setPropertyValue("pre-delay", "-3");
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
    // A name that the device does not know reads as an empty string.
    EXPECT_EQ(out.getPropertyValue("anything else"), String());
}

TEST_F(MidiDevicePanelTest, BothPanelsAreWrittenForAPersonToLookAt)
{
    MainWindow window;
    window.setSize(1400, 900); // the labels are sized from the window's height
    auto edit = edittest::makeEdit();
    window.setCurrentEdit(edit.get());
    window.setEditScreenShowing(true);
    // Read once the window has its size and shows the edit screen, and then used for the grid and
    // the pixel height of both panels alike.
    const int rows = window.getNumPropertyRows();

    MidiInputDevice in("Keys", 0);
    in.setPropertyValue("channel", "3");
    in.setPropertyValue("program", "5");
    in.setPropertyValue("time adjust", "-20");
    in.setPropertyValue("10", "0");
    {
        PropertyPanel panel(in.getPropertyList(itemsOf(in)), 32, rows);
        // This gives 1280 / 32 = 40 pixels a column and 26 a row. The "program" row is then about
        // 19 * 40 = 760 pixels wide and the keyboard about 2 * 26 = 52 high; the limits of 600 and
        // 40 below leave room for margins.
        panel.setSize(1280, rows * 26);
        EXPECT_FALSE(testsupport::writeComponentToPng(panel, "midi_input_panel").empty());
        ASSERT_NE(panel.findRow("program"), nullptr);
        EXPECT_GT(panel.findRow("program")->getWidth(), 600);
        auto* keyboard = panel.findRow("keyboard");
        ASSERT_NE(keyboard, nullptr);
        EXPECT_GT(keyboard->getHeight(), 40);

        auto picture = testsupport::paintComponent(panel);
        ASSERT_NE(picture, nullptr);
        int labelled = 0;
        // The helper answers with a description of what is wrong, empty when nothing is. The count
        // of labels is checked too, as a panel without any labels would otherwise pass.
        EXPECT_EQ(testsupport::checkPropertyLabels(*picture, panel, panel, &labelled), "");
        EXPECT_GE(labelled, 4);
        // The keyboard row draws keys: light ones parted by black ones across
        // its upper part.
        const Rectangle k = testsupport::boundsWithin(*keyboard, panel);
        auto white = [](Colour c) { return c.getBrightness() > 0.8f; };
        auto black = [](Colour c) { return c.getBrightness() < 0.2f; };
        // A strip one pixel high, a third of the way down, crosses black and white keys alike;
        // nearer the bottom edge it would meet white ones only.
        const Rectangle upper(k.getX(), k.getY() + k.getHeight() / 3, k.getWidth(), 1);
        EXPECT_GT(testsupport::countPixelsWhere(*picture, upper, white), k.getWidth() / 4)
            << testsupport::describeRegion(*picture, upper);
        EXPECT_GT(testsupport::countPixelsWhere(*picture, upper, black), k.getWidth() / 8)
            << testsupport::describeRegion(*picture, upper);
    }

    MidiOutputDevice out("Synth", 0);
    out.setPropertyValue("pre-delay", "-20");
    PropertyPanel panel(out.getPropertyList(itemsOf(out)), 32, rows);
    panel.setSize(1280, rows * 26);
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "midi_output_panel").empty());
    auto picture = testsupport::paintComponent(panel);
    ASSERT_NE(picture, nullptr);
    int labelled = 0;
    EXPECT_EQ(testsupport::checkPropertyLabels(*picture, panel, panel, &labelled), "");
    EXPECT_GE(labelled, 1);
    window.setCurrentEdit(nullptr);
}

} // namespace
