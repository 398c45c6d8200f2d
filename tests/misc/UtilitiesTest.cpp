/*
 * Checks the shared helpers: gain and fader arithmetic, fade curves, time and level texts, file
 * types, ids, the user name, cached settings, folders and the warning mark. Pure functions run as
 * plain tests, mostly from tables of inputs and expected results. Whatever touches settings, the
 * clock or folders runs in the shell fixture, which gives it a home folder and a virtual clock.
 * There dropSettings() stands for a new run: values cached in memory are dropped and read again
 * from what was stored.
 */
#include "misc/Log.h"
#include "tests/misc/ShellTestFixture.h"

#include "library/core/File.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "tests/support/ImageWriter.h"

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace VOKA;

namespace
{
using UtilitiesTest = shelltest::ShellTest;

/** Sets TZ for the scope of the object. */
struct TimeZone
{
    std::string old;
    // Tells a TZ that was unset from one set to an empty text. The two mean different things, and
    // the destructor restores whichever it was.
    bool had = false;

    explicit TimeZone(const char* zone)
    {
        if (const char* tz = std::getenv("TZ"))
        {
            had = true;
            // Copied into a string, because the text getenv() returns may be overwritten by the
            // setenv() that follows.
            old = tz;
        }
        setenv("TZ", zone, 1);
        // The C library keeps its own time zone state, and tzset() makes it take over the new
        // value.
        tzset();
    }

    ~TimeZone()
    {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        // Needed after restoring as well, or local times would stay in the test's zone.
        tzset();
    }
};
} // namespace

TEST(Decibels, LevelsFaderAndFadeCurves)
{
    struct Case
    {
        const char* what;
        float actual, expected, tolerance;
    };
    float l = 0, r = 0, pos = 0, pan = 0;
    // Fader at the top and pan hard left. The top is +6 dB, a gain of 1.995262; the left side gets
    // twice that, 3.990524, and the right side nothing.
    panVolumeToGains(1.0f, l, r, -1.0f);
    const float leftAtHardLeft = l, rightAtHardLeft = r;
    float pos2 = 0, pan2 = 0;
    // The way back: the mean of 0.5 and 1.5 is a gain of 1, and the pan is their difference over
    // their sum, 1.0 / 2.0 = 0.5 to the right.
    gainsToPanVolume(pos2, pan2, 0.5f, 1.5f);
    // With both sides silent the sum is zero and no pan can be derived from it. The answer has to
    // be plain zeros; a NaN would fail the comparison below.
    gainsToPanVolume(pos, pan, 0.0f, 0.0f);

    // A tolerance of zero marks values that must be exact, such as the floor: gains of 0 and below
    // give -100 dB, and -100 dB gives position 0 and gain 0. The others follow 10^(dB / 20), so -6
    // dB is 0.501187 and +6 dB is 1.995262.
    const Case cases[] = {
        { "gainToDb(1)", gainToDb(1.0f), 0.0f, 1e-6f },
        { "gainToDb(0)", gainToDb(0.0f), -100.0f, 0.0f },
        { "gainToDb(-1)", gainToDb(-1.0f), -100.0f, 0.0f },
        { "dbToGain(-6)", dbToGain(-6.0f), 0.501187f, 1e-5f },
        { "volumeFaderPositionToDb(1)", volumeFaderPositionToDb(1.0f), 6.0f, 1e-6f },
        { "volumeFaderPositionToDb(0)", volumeFaderPositionToDb(0.0f), -100.0f, 0.0f },
        { "dbToVolumeFaderPosition(6)", dbToVolumeFaderPosition(6.0f), 1.0f, 1e-6f },
        { "dbToVolumeFaderPosition(-100)", dbToVolumeFaderPosition(-100.0f), 0.0f, 0.0f },
        { "volumeFaderPositionToGain(1)", volumeFaderPositionToGain(1.0f), 1.995262f, 1e-5f },
        { "volumeFaderPositionToGain(0)", volumeFaderPositionToGain(0.0f), 0.0f, 0.0f },
        { "volumeFaderPositionToHalfGain(1)", volumeFaderPositionToHalfGain(1.0f), 0.997631f, 1e-5f },
        { "gainToVolumeFaderPosition(fader gain)", gainToVolumeFaderPosition(volumeFaderPositionToGain(0.3f)), 0.3f,
          1e-5f },
        { "gainToVolumeFaderPosition(0)", gainToVolumeFaderPosition(0.0f), 0.0f, 0.0f },
        { "hard left: left", leftAtHardLeft, 2.0f * 1.995262f, 1e-4f },
        { "hard left: right", rightAtHardLeft, 0.0f, 0.0f },
        { "pan of 0.5 / 1.5", pan2, 0.5f, 1e-6f },
        { "position of 0.5 / 1.5", pos2, gainToVolumeFaderPosition(1.0f), 1e-6f },
        { "silent sides: pan", pan, 0.0f, 0.0f },
        { "silent sides: position", pos, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.actual, c.expected, c.tolerance) << c.what;

    // Whatever its shape, each curve has to start at silence and end at full gain, or a fade would
    // begin or end with a jump.
    for (int type = 1; type <= 5; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_NEAR(getFadeCurveGain(0.0f, type), 0.0f, 1e-6f);
        EXPECT_NEAR(getFadeCurveGain(1.0f, type), 1.0f, 1e-6f);
    }
    // Halfway, type 2 stands at the sine of 45 degrees, 0.7071, and type 3 at one minus that,
    // 0.2929: one rises early, the other late.
    EXPECT_NEAR(getFadeCurveGain(0.5f, 2), 0.7071068f, 1e-5f);
    EXPECT_NEAR(getFadeCurveGain(0.5f, 3), 0.2928932f, 1e-5f);
    EXPECT_NEAR(getFadeCurveGain(0.5f, 4), 0.5f, 1e-5f);
    EXPECT_NEAR(getFadeCurveGain(0.5f, 1), 0.5f, 0.0f);
    // A type outside 1 to 5 acts as the straight line of type 1, so 0.25 stays 0.25.
    EXPECT_NEAR(getFadeCurveGain(0.25f, 99), 0.25f, 0.0f);
}

TEST(TimeAndLevelTexts, Cases)
{
    struct Case
    {
        String actual;
        const char* expected;
    };
    // For levels, the second argument is the value at or below which "-INF" is printed. Silence is
    // -100 dB, so with a limit of -200 it appears as a number. For times, the second argument is
    // the number of steps in a second: 0.05 s at 1000 gives ".050", and 0 leaves the fraction out.
    // Hours appear when needed or when the last argument is true: 3725.5 s is 1 h, 2 min and 5.5
    // s.
    const Case cases[] = {
        { dbToString(0.0f, -96.0f, 1), "+0.0 dB" },
        { dbToString(-96.0f, -96.0f, 1), "-INF dB" },
        { dbToString(-3.25f, -96.0f, 2), "-3.25 dB" },
        { dbToString(2.5f, -96.0f, 0), "+2.5 dB" },
        { dbToString(-120.0f, -96.0f, 1), "-INF dB" },
        { gainToDbString(1.0f, -96.0f, 1), "+0.0 dB" },
        { gainToDbString(0.0f, -96.0f, 1), "-INF dB" },
        { gainToDbString(0.0f, -200.0f, 1), "-100.0 dB" },
        { secondsToTimeString(-65.0, 0, false), "-1:05" },
        { secondsToTimeString(59.96, 10, false), "0:59.0" },
        { secondsToTimeString(3725.5, 10, false), "1:02:05.5" },
        { secondsToTimeString(5.0, 0, true), "0:00:05" },
        { secondsToTimeString(1.5, 1, false), "0:01.0" },
        { secondsToTimeString(0.25, 100, false), "0:00.25" },
        { secondsToTimeString(0.05, 1000, false), "0:00.050" },
        { secondsToTimeString(-3600.0, 0, false), "-1:00:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, String(c.expected));
}

TEST(VersionAndBuild, VersionNumbersAndTheBuildDay)
{
    const Array<int> v = getVersionNumbers("1.5.1.4");
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(v[3], 4);

    const Time built = getBuildDate();
    EXPECT_GE(built.getYear(), 2026);
    // The build date is good for the day only. Its clock time is fixed at noon, so it can't serve
    // to order two builds of one day.
    EXPECT_EQ(built.getHours(), 12);
    EXPECT_EQ(built.getMinutes(), 0);
}

TEST(FileTypes, AreToldByTheirExtensionIgnoringCase)
{
    struct Case
    {
        const char* name;
        // Holds the function under test, so that one table can cover all the file types.
        std::function<bool(const File&)> test;
        bool expected;
    };
    // Only the part after the last dot decides. "amid" ends in the right letters but has no dot,
    // and "a.brevalune.bak" is a .bak file.
    const Case cases[] = {
        { "/x/SONG.MID", isMidiFile, true },
        { "/x/a.rmi", isMidiFile, true },
        { "/x/a.rmid", isMidiFile, true },
        { "/x/a.Midi", isMidiFile, true },
        { "/x/amid", isMidiFile, false },
        { "/x/a.WAV", isWavOrAiffFile, true },
        { "/x/a.aif", isWavOrAiffFile, true },
        { "/x/a.aiff", isWavOrAiffFile, true },
        { "/x/a.ogg", isWavOrAiffFile, false },
        { "/x/a.OGG", isOggFile, true },
        { "/x/a.bvxedit", isEditFile, true },
        { "/x/a.xml", isEditFile, true },
        { "/x/a.bvxarch", isArchiveFile, true },
        { "/x/a.brevalune", isProjectFile, true },
        { "/x/a.brevalune.bak", isProjectFile, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(File(c.name)), c.expected) << c.name;
}

TEST(PathTexts, AbbreviateDropsFoldersFromTheFront)
{
    const Font font(14.0f, Font::plain);
    const String path("/longfolder/anotherfolder/c.wav");

    EXPECT_EQ(abbreviatePathToFit(path, font, 100000), path);
    // The width is measured with the same font, so the result does not depend on which font is
    // installed. One pixel is added so that the shortened text surely fits.
    EXPECT_EQ(abbreviatePathToFit(path, font, font.getStringWidth(".../c.wav") + 1), String(".../c.wav"));
    // The file name is the least that is ever returned. It is not cut, even though it is wider
    // than the single pixel allowed.
    EXPECT_EQ(abbreviatePathToFit(path, font, 1), String("c.wav"));
}

TEST_F(UtilitiesTest, TheIdCounterStartsAbove1000PastTheSavedValue)
{
    setAppSettingInt("nextUID", 5000, true);
    dropSettings();
    // The saved 5000 plus 1000 is 6000, made odd gives 6001, and each call adds one before it
    // answers: 6002, then 6003. The drop above is needed because the counter is loaded from the
    // setting only once in a run.
    EXPECT_EQ(getNextUID(), 6002);
    EXPECT_EQ(getNextUID(), 6003);

    // A run that asks for no id saves 6002.
    setAppSettingInt("nextUID", 5000, true);
    dropSettings();
    saveNextUID();
    EXPECT_EQ(getAppSettingInt("nextUID", 0), 6002);

    // Nothing saved yet: a random start below 2^30, plus 1000, odd.
    removeAppSetting("nextUID", true);
    dropSettings();
    const int first = getNextUID();
    EXPECT_GT(first, 1000);
    // The largest start is 2^30 - 1. Adding 1000 gives 2^30 + 999, already odd, so the first id is
    // at most 2^30 + 1000, well within an int.
    EXPECT_LE(first, (1 << 30) + 1001);
    // The counter starts odd and is raised by one before the first answer, so the first id is
    // even.
    EXPECT_EQ(first % 2, 0);
}

TEST_F(UtilitiesTest, NextUIDBelowNeverAnswersZero)
{
    setAppSettingInt("nextUID", 5000, true);
    dropSettings();

    // The counter stands at 6001: the next draw is 6002, which is 0 modulo
    // 6002, so a second draw is taken.
    EXPECT_EQ(getNextUIDBelow(6002), 1);
    // Two draws were used up: 6002 was rejected and 6003 gave 1, so the counter goes on with 6004.
    EXPECT_EQ(getNextUID(), 6004);

    // Limits of 1 and below leave no non-zero remainder to draw, and drawing again would never
    // end, so they have to be answered without the loop. For 2 the only possible answer is 1.
    for (int limit : { 1, 2, 0, -5 })
        EXPECT_EQ(getNextUIDBelow(limit), 1) << limit;
    for (int i = 0; i < 200; ++i)
    {
        const int id = getNextUIDBelow(3);
        EXPECT_TRUE(id == 1 || id == 2) << id;
    }
}

TEST_F(UtilitiesTest, UserNamesKeepOnlyPlainCharactersAndAreCut)
{
    EXPECT_EQ(getUserName(), String("unnamed"));
    setUserName("  Jo#e!  ");
    EXPECT_EQ(getUserName(), String("Joe"));
    EXPECT_EQ(UserSettings::getInstance()->getValue("userName"), String("Joe"));
    setUserName("a_b-c d" + String::repeat("x", 40));
    // "a_b-c d" has 7 characters, and 25 of the 40 x's still fit, which makes 32 in all.
    // Underscore, hyphen and inner space are kept.
    EXPECT_EQ(getUserName(), "a_b-c d" + String::repeat("x", 25));
}

TEST_F(UtilitiesTest, SettingsBackedValues)
{
    EXPECT_TRUE(areWaveformsVisible());
    setWaveformsVisible(false);
    EXPECT_FALSE(areWaveformsVisible());
    EXPECT_EQ(UserSettings::getInstance()->getValue("waveformsVisible"), String("0"));

    EXPECT_EQ(getMiddleCOctave(), 4);
    setMiddleCOctave(3);
    EXPECT_EQ(getMiddleCOctave(), 3);
    EXPECT_EQ(UserSettings::getInstance()->getValue("middleC_Octave"), String("3"));

    EXPECT_FLOAT_EQ(getPreviewVolumeDb(), -3.0f);
    setPreviewVolumeDb(10.0f, false);
    // The preview level is held between -50 and +3 dB. Values outside are moved to the nearer end,
    // not refused.
    EXPECT_FLOAT_EQ(getPreviewVolumeDb(), 3.0f);
    setPreviewVolumeDb(-80.0f, false);
    EXPECT_FLOAT_EQ(getPreviewVolumeDb(), -50.0f);
    setPreviewVolumeDb(-6.5f, false);
    EXPECT_EQ(getAppSetting("previewDb", ""), String("-6.5"));

    EXPECT_FALSE(isAntiDenormalNoiseEnabled());
    setAntiDenormalNoiseEnabled(true);
    EXPECT_TRUE(isAntiDenormalNoiseEnabled());

    startLogging();
    EXPECT_FALSE(loadRealtimeSetting());
    setRealtime(true);
    EXPECT_TRUE(getAppSettingBool("useRealtime", false));
    setRealtime(false);
    // Logging is stopped before the file is read, so that both lines are in it.
    stopLogging();
    const std::string log = readFile(home.file("Library/Logs/BrevaluneLog.txt"));
    // Looks for both lines as one text. That fixes their order, their CR LF endings and that
    // nothing comes between them.
    EXPECT_NE(log.find("realtime on\r\nrealtime off\r\n"), std::string::npos);

    // No save() is called in this test, yet the values have to survive the drop.
    dropSettings(); // a new run: the cached values are read again
    EXPECT_FALSE(areWaveformsVisible());
    EXPECT_EQ(getMiddleCOctave(), 3);
    EXPECT_TRUE(isAntiDenormalNoiseEnabled());
}

TEST_F(UtilitiesTest, TimestampedNamesUseTheLocalClock)
{
    // The names are built from local time, so without a fixed zone the result would depend on the
    // machine. The zone goes back when the test ends.
    const TimeZone utc("UTC");
    // The virtual clock stands at 13 Dec 2026 12:00:00 UTC.
    EXPECT_EQ(makeTimestampedName("rec"), String("rec_261213_120000"));
    // Goes back 43200 - 540 - 7 = 42653 seconds from noon. The hour is written without a leading
    // zero, so 00:09:07 becomes "00907", five digits and not six.
    pump.clock().shiftWallClock(-(12 * 3600 - 9 * 60 - 7) * 1000LL); // 00:09:07
    EXPECT_EQ(makeTimestampedName("rec"), String("rec_261213_00907"));
}

TEST_F(UtilitiesTest, CacheFolderIsMadeOrTheFailureLogged)
{
    const File cache(getCacheDirectory(false));
    EXPECT_EQ(cache.fullPath, String(home.file("Library/Caches/Brevalune").c_str()));
    // With false the function only names the folder; with true it also creates it.
    EXPECT_FALSE(cache.exists());
    EXPECT_TRUE(getCacheDirectory(true).isDirectory());

    (void) cache.deleteFile();
    (void) File(home.file("Library/Caches").c_str()).deleteFile();
    // A plain file now sits where the parent folder should be, so the cache folder can't be
    // created, whatever rights the user has.
    writeFile(home.file("Library/Caches"), "a file in the way");
    startLogging();
    getCacheDirectory(true);
    stopLogging();
    EXPECT_NE(readFile(home.file("Library/Logs/BrevaluneLog.txt"))
                  .find("can't create cache directory: " + home.file("Library/Caches/Brevalune")),
              std::string::npos);
}

TEST_F(UtilitiesTest, HelpPagesLieBesideTheExecutableAndTheirAbsenceIsSaid)
{
    EXPECT_EQ(getHelpIndexFile(), File::getExecutableFile().getSiblingFile("docs").getChildFile("index.html"));
    EXPECT_EQ(getApplicationFolder(), File::getExecutableFile().getParentDirectory());

    // The warning appears only when the pages are absent. Where they do lie beside the test
    // program, this part is passed over.
    if (!getHelpIndexFile().exists())
    {
        AlertWindow::queueScriptedKey(KeyPress::returnKey);
        showHelpPages();
        EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
    }
}

TEST(WarningMark, FillsTheEllipseAndDrawsTheMarkInsideIt)
{
    Image image(40, 40, true);
    {
        GraphicsContext g(image);
        drawWarningMark(g, 0, 0, 40, 40);
    }
    testsupport::writeImageToPng(image, "misc_warning_mark");

    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "outside the ellipse";
    EXPECT_GE(image.getPixelAt(20, 4).getAlpha(), 250) << "the ellipse's top edge";
    EXPECT_GE(image.getPixelAt(6, 20).getAlpha(), 250) << "the ellipse's left edge";

    // The mark: a dark column down the middle that the ring around it lacks.
    int darkInMiddle = 0, darkAtSide = 0;
    for (int y = 6; y < 34; ++y)
    {
        // Column 20 runs down the middle and column 9 lies 11 to its left. In a circle of radius
        // 20 that column reaches about 16.7 up and down from the centre, roughly rows 3 to 37, so
        // rows 6 to 33 stay inside the filled area in both columns.
        darkInMiddle += image.getPixelAt(20, y).getBrightness() < 0.3f ? 1 : 0;
        darkAtSide += image.getPixelAt(9, y).getBrightness() < 0.3f ? 1 : 0;
    }
    EXPECT_GT(darkInMiddle, 10);
    EXPECT_EQ(darkAtSide, 0);
}
