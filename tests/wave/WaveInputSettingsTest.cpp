// A wave input's stored settings, its property rows and texts, and the file
// name pattern (with hostile names from edit files).

#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestProjects.h"
#include "tests/wave/WaveTestHelpers.h"
#include "ui/MainWindow.h"
#include "ui/PropertyComponent.h"
#include "ui/PropertySet.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "wave/WaveInputDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VOKA;

namespace
{
class WaveInputSettingsTest : public wavetests::WaveTest
{
protected:
    void TearDown() override
    {
        // The window lets go of the edit before the edit is destroyed, and the window itself goes
        // last.
        if (window != nullptr)
            window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
        WaveTest::TearDown();
    }

    // Writes the stored settings directly, bypassing the device. They reach a device only if it is
    // called "Line In" and is constructed afterwards.
    void storeSettings(const char* attributes)
    {
        setAppSetting("wavein_Line In", String("<SETTINGS ") + attributes + "/>");
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
};
} // namespace

TEST_F(WaveInputSettingsTest, AFreshDeviceRecordsAiffAtSixteenBitsWithTheDefaults)
{
    // The last two arguments are the channels. With -1 as the second the device is mono; two real
    // channels, as in "Pair" below, make it stereo.
    WaveInputDevice in("Line In", 0, -1);
    EXPECT_EQ(in.getFormatName(), "AIFF file");
    EXPECT_EQ(in.getBitsPerSample(), 16);
    EXPECT_EQ(in.getRecordMode(), 0);
    EXPECT_EQ(in.getTriggerDb(), -50.0f);
    EXPECT_EQ(in.getGainDb(), 0.0f);
    EXPECT_EQ(in.getAdjustMs(), 0.0);
    EXPECT_FALSE(in.isEndToEnd());
    EXPECT_EQ(in.getFilenamePattern(), "%projectdir%/audio_%edit%_%track%_%date%");
    EXPECT_TRUE(in.canRecord());
    EXPECT_FALSE(in.isStereo());
    EXPECT_TRUE(WaveInputDevice("Pair", 2, 3).isStereo());
}

TEST_F(WaveInputSettingsTest, SettingsAreStoredUnderTheDeviceNameAndComeBack)
{
    {
        // The inner scope destroys this device before the setting is read, so what follows depends
        // on the stored text alone and not on a live object.
        WaveInputDevice in("Line In", 0, 1);
        in.setPropertyValue("input gain", "3.5");
        in.setPropertyValue("file format", "WAV file");
        in.setPropertyValue("bit depth", "24 bit");
        in.setPropertyValue("record mode", "replace old clips in edit with new ones");
        in.setPropertyValue("trigger level", "-20");
        in.setPropertyValue("time adjust", "12.5 ms");
        in.setPropertyValue("filename", "/tmp/x_%time%");
    }
    const String stored = getAppSetting("wavein_Line In");
    EXPECT_TRUE(stored.startsWith("<?xml")) << stored.toCString();
    // The XML has to be stored as a single line.
    EXPECT_EQ(stored.indexOfChar('\n'), -1);

    WaveInputDevice again("Line In", 0, 1);
    EXPECT_FLOAT_EQ(again.getGainDb(), 3.5f);
    EXPECT_EQ(again.getFormatName(), "WAV file");
    EXPECT_EQ(again.getBitsPerSample(), 24);
    // Modes are stored as an index: the "replace old clips" text set above is number 1.
    EXPECT_EQ(again.getRecordMode(), 1);
    EXPECT_FLOAT_EQ(again.getTriggerDb(), -20.0f);
    EXPECT_DOUBLE_EQ(again.getAdjustMs(), 12.5);
    EXPECT_EQ(again.getFilenamePattern(), "/tmp/x_%time%");
}

TEST_F(WaveInputSettingsTest, SwitchingToAiffFromThirtyTwoBitWavGivesTwentyFourBits)
{
    WaveInputDevice in("Line In", 0, 1);
    in.setPropertyValue("file format", "WAV file");
    // 32 bits is a depth that WAV offers here and AIFF does not, so the switch below cannot keep
    // it.
    in.setPropertyValue("bit depth", "32 bit");
    ASSERT_EQ(in.getBitsPerSample(), 32);

    window = std::make_unique<MainWindow>();
    struct Counter : public ChangeListener
    {
        void changeCallback(void*) override { ++count; }
        int count = 0;
    } selectionChanges;
    window->addListener(&selectionChanges);

    in.setPropertyValue("file format", "AIFF file");
    testsupport::MessagePump pump;
    // The change arrives through the message loop, so the test has to pump it; without that the
    // count would stay at zero.
    pump.runUntil([&] { return selectionChanges.count > 0; });
    EXPECT_EQ(selectionChanges.count, 1); // the panel is rebuilt with the new choices
    // The counter is a local while the window lives until TearDown, so it must be unregistered
    // before this function returns.
    window->removeListener(&selectionChanges);
    // The depth falls to the highest AIFF offers, not to the 16 bits a fresh device starts with.
    EXPECT_EQ(in.getBitsPerSample(), 24);
    ASSERT_EQ(in.getBitDepthNames().size(), 2);
    EXPECT_EQ(in.getBitDepthNames()[0], "16 bit");
    EXPECT_EQ(in.getBitDepthNames()[1], "24 bit");
    EXPECT_EQ(in.getPropertyValue("bit depth"), "24 bit");
}

TEST_F(WaveInputSettingsTest, PropertyTextsAndEdits)
{
    WaveInputDevice in("Line In", 0, -1);

    struct Case
    {
        const char* name;
        // A null value reads the property without setting it, which shows what earlier rows left
        // behind or what the default is.
        const char* value; // set first unless null
        const char* text;
    };
    // The rows run in order on one device and build on each other. Setting "reset filename" acts
    // as a button whatever its value, so the null "filename" row after it finds the default
    // pattern again instead of "abc". Time adjust is limited to 500 ms either way and gain to 12
    // dB. Slider rows answer the number followed by its display text in quotes, and a trigger of
    // -50 is displayed as -INF.
    const Case cases[] = {
        { "time adjust", "12.5", "12.50 ms" },
        { "time adjust", "900", "500.00 ms" },
        { "time adjust", "-12.5 ms", "-12.50 ms" },
        { "trigger level", "-50", "-50\"-INF dB\"" },
        { "trigger level", "-20", "-20\"-20.0 dB\"" },
        { "input gain", "1.5", "1.500000\"+1.5 dB\"" },
        { "input gain", "40", "12.000000\"+12.0 dB\"" },
        { "input gain", "-40", "-12.000000\"-12.0 dB\"" },
        { "enable end-to-end", "1", "1" },
        { "filename", "", "%projectdir%/audio_%edit%_%track%_%date%" },
        { "filename", "abc", "abc" },
        { "reset filename", "x", "reset filename" },
        { "filename", nullptr, "%projectdir%/audio_%edit%_%track%_%date%" },
        { "record mode", "don't make recordings from this device", "don't make recordings from this device" },
        { "bit depth", "24 bit", "24 bit" },
        { "file format", nullptr, "AIFF file" },
        { "treat as stereo channel pair", nullptr, "0" },
        { "auto-detect...", nullptr, "auto-detect..." },
    };

    for (const auto& c : cases)
    {
        if (c.value != nullptr)
            in.setPropertyValue(c.name, c.value);
        EXPECT_EQ(std::string(in.getPropertyValue(c.name).toCString()), c.text) << c.name << " = " << c.value;
    }

    // Left over from the third "time adjust" row.
    EXPECT_DOUBLE_EQ(in.getAdjustMs(), -12.5);
    // The "don't make recordings" row is the last to have set the mode.
    EXPECT_FALSE(in.canRecord());

    // A mode text that is not one of the three records as overlay with an empty text.
    in.setPropertyValue("record mode", "nonsense");
    // An unknown text gives index -1 instead of keeping the previous mode. That ends the
    // no-recording state set by the table, so the device can record again.
    EXPECT_EQ(in.getRecordMode(), -1);
    EXPECT_TRUE(in.canRecord());
    EXPECT_EQ(in.getPropertyValue("record mode"), "");
}

TEST_F(WaveInputSettingsTest, DamagedStoredValuesAreClampedOrReadAsDefaults)
{
    struct Case
    {
        const char* attributes;
        float gain;
        float trigger;
        double adjust;
        int mode;
    };
    // Gain and time adjust are clamped to their ranges, but a finite trigger level is kept as
    // stored, even 5 or -900. Values that are not finite read as the default, and so does 1e300,
    // which is too large for a float. A mode outside 0 to 2 becomes 0.
    const Case cases[] = {
        { "gainDb=\"1000\" triggerDb=\"5\" adjustMs=\"9000\" mode=\"7\"", 12.0f, 5.0f, 500.0, 0 },
        { "gainDb=\"-1000\" triggerDb=\"-900\" adjustMs=\"-9000\" mode=\"-3\"", -12.0f, -900.0f, -500.0, 0 },
        { "gainDb=\"nan\" triggerDb=\"inf\" adjustMs=\"-inf\" mode=\"2\"", 0.0f, -50.0f, 0.0, 2 },
        { "gainDb=\"2\" triggerDb=\"-20\" adjustMs=\"3\" mode=\"1\"", 2.0f, -20.0f, 3.0, 1 },
        { "triggerDb=\"1e300\"", 0.0f, -50.0f, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        storeSettings(c.attributes);
        // Stored settings are picked up at construction, so each case needs a new device.
        WaveInputDevice in("Line In", 0, -1);
        EXPECT_FLOAT_EQ(in.getGainDb(), c.gain) << c.attributes;
        EXPECT_FLOAT_EQ(in.getTriggerDb(), c.trigger) << c.attributes;
        EXPECT_DOUBLE_EQ(in.getAdjustMs(), c.adjust) << c.attributes;
        EXPECT_EQ(in.getRecordMode(), c.mode) << c.attributes;
    }

    // A format that is not offered goes back to AIFF, a depth it lacks to its last.
    storeSettings("format=\"MP3 file\" bits=\"12\"");
    WaveInputDevice in("Line In", 0, -1);
    EXPECT_EQ(in.getFormatName(), "AIFF file");
    // 12 bits is not on the AIFF list of 16 and 24, so the last entry is taken. That differs from
    // a device with nothing stored, which starts at 16.
    EXPECT_EQ(in.getBitsPerSample(), 24);
}

TEST_F(WaveInputSettingsTest, FilenamePatternWithoutAnEditUsesTheWorkingDirectoryAndUnknown)
{
    WaveInputDevice in("Line In", 0, -1);
    const String cwd = File::getCurrentWorkingDirectory().fullPath;
    // No window or edit exists in this test, so the project folder falls back to the working
    // directory and the edit name to "unknown".
    const String result = in.expandFilenamePattern("%projectdir%/%edit%-%time%", 0);

    const Time now = Time::getCurrentTime();
    const String prefix = cwd + "/unknown-";
    ASSERT_TRUE(result.startsWith(prefix)) << result.toCString();
    const int t = result.substring(prefix.length()).toInt();
    // The time is written as hours, minutes and seconds run together. 134502 splits into 13, 45
    // and 2, which is 46800 + 2700 + 2 = 49502 seconds. Leading zeros lost by toInt() do no harm,
    // as the digits are taken from the right.
    const int seconds = (t / 10000) * 3600 + ((t / 100) % 100) * 60 + t % 100;
    const int expected = now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
    // The clock is read after the pattern was expanded, so a small difference is allowed.
    EXPECT_LE(std::abs(seconds - expected), 2);

    const String date = in.expandFilenamePattern("%date%", 0);
    EXPECT_EQ(date, String(now.getDayOfMonth()) + now.getMonthName(true) + String(now.getYear()));
}

TEST_F(WaveInputSettingsTest, HostileEditAndTrackNamesStayInsideThePatternsFolder)
{
    window = std::make_unique<MainWindow>();
    WaveInputDevice in("Line In", 0, -1);

    auto project = testsupport::makeTestProject(0x4a1, "names");

    // Covers parent and current folder names, embedded and leading slashes, names made only of
    // dots, dots hidden between spaces, and an empty name. Each one is used for both the edit and
    // its track.
    const char* names[] = { "..", ".", "a/b", "/etc", "../../x", "...", " .. ", "" };
    int itemId = 1;
    for (const char* name : names)
    {
        auto item = testsupport::addTestItem(*project, itemId++, "edit", name);
        edit = std::make_unique<Edit>(item);
        auto e = edittest::parse("<EDIT><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        edit->getTrack(0)->setName(name);
        // The pattern takes its names from the window's current edit, so the edit must be set
        // there before expanding.
        window->setCurrentEdit(edit.get());

        const String result = in.expandFilenamePattern("/base/%edit%/%track%/take", 0);
        EXPECT_TRUE(result.startsWith("/base/")) << name << " -> " << result.toCString();
        EXPECT_TRUE(result.endsWith("/take")) << result.toCString();

        // exactly three components below /base, none of them "." or ".."
        StringArray parts;
        // Dropping the six characters of "/base/" leaves the edit, the track and "take". A slash
        // surviving from a name such as "a/b" would add a component and make the count wrong.
        parts.tokenise(result.substring(6).toCString(), "/", "");
        EXPECT_EQ(parts.size(), 3) << result.toCString();
        for (int i = 0; i < parts.size(); ++i)
        {
            const String& p = parts[i];
            EXPECT_FALSE(p.isEmpty()) << result.toCString();
            EXPECT_FALSE(p.containsOnly(".")) << result.toCString();
        }
        // Detached here because the next round's assignment to edit destroys this one.
        window->setCurrentEdit(nullptr);
    }
}

TEST_F(WaveInputSettingsTest, TheRowsCarryTheirNamesCellsAndTheMeterOnlyOnTheEditScreen)
{
    WaveInputDevice in("Line In", 0, 1);
    Array<Selectable*> items;
    items.add(&in);

    struct Row
    {
        const char* name;
        int x, y, w, h;
    };
    // Position and size are in grid cells, in the order the rows are added. The left half covers
    // columns 0 to 15 and the right half 16 to 31, so for example "time adjust" (11 wide) and
    // "auto-detect..." (5 wide) together fill the left half.
    const Row rows[] = {
        { "treat as stereo channel pair", 0, 0, 8, 1 },
        { "enable end-to-end", 8, 0, 8, 1 },
        { "input gain", 0, 1, 16, 1 },
        { "trigger level", 0, 2, 16, 1 },
        { "time adjust", 0, 3, 11, 1 },
        { "auto-detect...", 11, 3, 5, 1 },
        { "record mode", 16, 0, 16, 1 },
        { "filename", 16, 1, 16, 1 },
        { "file format", 16, 2, 8, 1 },
        { "reset filename", 26, 2, 6, 1 },
        { "bit depth", 16, 3, 8, 1 },
        { "alias", 0, 4, 16, 1 },
    };

    {
        PropertySet set = in.getPropertyList(items);
        ASSERT_EQ(set.getNumProperties(), 12);
        for (int i = 0; i < 12; ++i)
        {
            auto p = set.getProperty(i);
            EXPECT_EQ(set.getPropertyName(i), rows[i].name);
            EXPECT_EQ(p->getGridX(), rows[i].x) << rows[i].name;
            EXPECT_EQ(p->getGridY(), rows[i].y) << rows[i].name;
            EXPECT_EQ(p->getGridWidth(), rows[i].w) << rows[i].name;
            EXPECT_EQ(p->getGridHeight(), rows[i].h) << rows[i].name;
        }
        // Indices 2 and 7 are "input gain" and "filename" in the table above.
        EXPECT_EQ(set.getProperty(2)->getTipText(), "the gain factor to apply to the input signal");
        EXPECT_EQ(set.getProperty(7)->getTipText(),
                  "the filename pattern for newly recorded files (see popup help for more info)$filenamepattern");
    }

    window = std::make_unique<MainWindow>();
    edit = edittest::makeEdit();
    window->setCurrentEdit(edit.get());

    // An edit is current by now, yet the meter row must still be absent: the edit screen has to be
    // showing as well.
    window->setEditScreenShowing(false);
    EXPECT_EQ(in.getPropertyList(items).getNumProperties(), 12);

    window->setEditScreenShowing(true);
    PropertySet set = in.getPropertyList(items);
    ASSERT_EQ(set.getNumProperties(), 13);
    // The meter is appended after the twelve fixed rows, so their indices do not shift.
    auto meterRow = set.getProperty(12);
    // Two cells high and starting two rows from the end, the meter fills the bottom of the panel
    // over its full width of 32.
    EXPECT_EQ(meterRow->getGridY(), window->getNumPropertyRows() - 2);
    EXPECT_EQ(meterRow->getGridWidth(), 32);
    EXPECT_EQ(meterRow->getGridHeight(), 2);
    auto* holder = dynamic_cast<BigHorizontalLevelMeterHolder*>(meterRow.get());
    ASSERT_NE(holder, nullptr);
    auto* meter = dynamic_cast<BigInputLevelComp*>(holder->getMeter());
    ASSERT_NE(meter, nullptr);
    // Compared by address: the meter must show this very device and its own measurer, not a copy
    // or another input's.
    EXPECT_EQ(meter->getDevice(), &in);
    EXPECT_EQ(&meter->getMeasurer(), &in.getLevelMeasurer());
    EXPECT_EQ(meter->getHelpText(), "input levels (right-click for options)$waveinputlevels");
}
