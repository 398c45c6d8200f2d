/*
 * Checks how the history of a media item is written as text, read back and stored with the item.
 * Lines are joined with '#' into one string, and a second, readable form is derived from the
 * stored line when it is asked for. CD lines also go back into numbers through a static parser.
 * The last test stores a history through an item, where it becomes part of the item's full
 * description.
 */
#include "model/MediaHistory.h"

#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/MediaObject.h"
#include "tests/support/TempHome.h"

#include "tests/support/TestProjects.h"

#include <gtest/gtest.h>

using namespace VOKA;

TEST(MediaHistory, StoredFormJoinsLinesAndReadsBackWithoutEmptyOnes)
{
    MediaHistory h;
    h.addImportedFrom("/a.wav");
    h.addSubsection(1.5, 3.0);
    EXPECT_EQ(h.toString(), String("imported from: /a.wav#subsection: 1.5 to 3"));
    EXPECT_EQ(h.getLine(1, true), String("subsection: 0:01.500 to 0:03.000"));
    EXPECT_EQ(h.getLine(2, false), String());
    EXPECT_EQ(h.getLine(-1, true), String());

    // Leading, doubled and trailing separators yield empty pieces, which are dropped, so five
    // pieces become two lines.
    const MediaHistory read("#one##two#");
    ASSERT_EQ(read.getNumLines(), 2);
    EXPECT_EQ(read.getLine(0, false), String("one"));
    EXPECT_EQ(read.getLine(1, false), String("two"));
    EXPECT_EQ(MediaHistory(String()).getNumLines(), 0);
    EXPECT_EQ(MediaHistory().toString(), String());
}

TEST(MediaHistory, LinesAsTheyAreWritten)
{
    struct Case
    {
        const char* name;
        void (*add)(MediaHistory&);
        const char* line;
        const char* readable;
    };
    // Names lose the characters that act as separators: '#' between lines, '|' between parts of
    // the description and, for CD names, '/' between fields. A disc id of 0 is left out, and 255
    // is written in hex as (ff). An end before the start is not stored, so 2.0 to 1.0 keeps only
    // the start, and the readable form then shows the absent end as zero.
    const Case cases[] = {
        { "rendered, name cleaned", [](MediaHistory& h) { h.addRendered("  my #mix|2 "); }, "rendered: edit=my mix2",
          "rendered: edit=my mix2" },
        { "compressed lossless", [](MediaHistory& h) { h.addCompressed("flac", 2, true); },
          "compressed: flac at 2:1 (lossless)", "compressed: flac at 2:1 (lossless)" },
        { "compressed lossy", [](MediaHistory& h) { h.addCompressed("ogg-vorbis", 8, false); },
          "compressed: ogg-vorbis at 8:1", "compressed: ogg-vorbis at 8:1" },
        { "cd index, no id", [](MediaHistory& h) { h.addFromCDIndex(0, " Best/Of #1 ", 3, 2); },
          "from cd: BestOf 1/3/i2", "from cd: BestOf 1 track 3 index 2" },
        { "cd index, id", [](MediaHistory& h) { h.addFromCDIndex(255, "x", 1, 0); }, "from cd: x(ff)/1/i0",
          "from cd: x(ff) track 1" },
        { "cd range", [](MediaHistory& h) { h.addFromCD(0, "d", 4, 1.5, 2.25); }, "from cd: d/4/1.50000/2.25000",
          "from cd: d track 4, 0:01.500 to 0:02.250" },
        { "cd range, none", [](MediaHistory& h) { h.addFromCD(0, "d", 4, 0.0, 0.0); }, "from cd: d/4",
          "from cd: d track 4" },
        { "cd range, start only", [](MediaHistory& h) { h.addFromCD(0, "d", 4, 2.0, 1.0); }, "from cd: d/4/2.00000",
          "from cd: d track 4, 0:02.000 to 0:00.000" },
    };

    for (const auto& c : cases)
    {
        MediaHistory h;
        c.add(h);
        ASSERT_EQ(h.getNumLines(), 1) << c.name;
        EXPECT_EQ(h.getLine(0, false), String(c.line)) << c.name;
        EXPECT_EQ(h.getLine(0, true), String(c.readable)) << c.name;
        // the stored form carries the line unchanged
        EXPECT_EQ(MediaHistory(h.toString()).getLine(0, false), String(c.line)) << c.name;
    }
}

TEST(MediaHistory, LiveLineNamesTheUserAndTheLocalTime)
{
    testsupport::TempHome home;
    setUserName("Ann");
    MediaHistory h;
    // Months count from 0 here, so month 2 is written as 3. Minutes are padded to two digits, the
    // hour is not.
    h.addLiveRecording(Time(2007, 2, 9, 7, 5));
    EXPECT_EQ(h.getLine(0, false), String("live: user=Ann time=2007/3/9 7:05"));
    UserSettings::resetInstanceForTesting();
    resetUtilitiesForTesting();
}

TEST(MediaHistory, ParsesCdFieldsWithMissingOnesAsZero)
{
    // Starting at -1 proves that the parser writes zeros itself instead of leaving absent fields
    // untouched.
    int track = -1, index = -1;
    double start = -1.0, end = -1.0;
    MediaHistory::parseFromCD("from cd: a(1)/7/i3", track, start, end, index);
    EXPECT_EQ(track, 7);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 0.0);

    // The variables still hold the values of the first call, so index must fall from 3 back to 0.
    MediaHistory::parseFromCD("from cd: a/2/0.5", track, start, end, index);
    EXPECT_EQ(track, 2);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(end, 0.0);
}

TEST(MediaHistory, ItemKeepsItsHistoryUnderItsMetadata)
{
    auto project = testsupport::makeTestProject(0x3301, "history");
    auto item = project->addItemWithFilePath("w.wav", "wave", "w", "d", MediaId(1, 0x3301));
    EXPECT_EQ(item->getHistory().getNumLines(), 0);
    MediaHistory h;
    h.addImportedFrom("/x.wav");
    h.addRendered("e");
    item->setHistory(h);
    EXPECT_EQ(item->getHistory(), h);
    EXPECT_EQ(item->getDescription(), String("d"));
    // The history follows the plain description after '|', which is why getDescription still
    // answers just "d".
    EXPECT_EQ(item->getFullDescription(), String("d|history|imported from: /x.wav#rendered: edit=e"));

    // an item outside any loaded project keeps no history
    MediaObjectPtr loose(new MediaObject(MediaId(1, 2), "wave", "w", "w.wav", "d"));
    loose->setHistory(h);
    EXPECT_EQ(loose->getHistory().getNumLines(), 0);
}
