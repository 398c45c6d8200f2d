/*
 * Exercises how an Edit is read from its XML file, held to legal values and written back, chiefly
 * through real files in a temporary home. Most tests write a small document, open an Edit on it
 * through the project item, then check the getters, the XML it creates or the bytes a save leaves
 * on disk. Questions to the user are answered from a queue on AlertWindow, so a button has to be
 * queued before the call that asks. The two plain TEST cases need no file of their own and work
 * from text or from elements built in memory.
 */
#include "library/core/Logger.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/MainWindow.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; it is handed to the child process so that it gets
// the same environment.
extern char** environ;
#include <string>

using namespace VOKA;
using namespace edittest;

namespace
{
// One document mixing what the model builds with what it merely carries along. The tests that use
// it count on two tracks, a clip on the first, and the reverb's id 920. Ids inside racks are
// hexadecimal where a connection refers to a filter: dst "0/387" means the chorus, as 0x387 is
// 903.
const char* const representativeEdit =
    "<EDIT appVersion=\"1.5.0\">"
    "<VIEWSTATE viewleft=\"-1\" viewright=\"40\" tracktop=\"0\" cursorpos=\"3.5\" markIn=\"2\" markOut=\"9\" "
    "loopPlayback=\"1\">"
    "<MARKER number=\"2\" time=\"7.25\"/><MARKER number=\"5\" time=\"12\"/></VIEWSTATE>"
    "<TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"100\" numerator=\"3\" denominator=\"4\" ramped=\"1\"/><TEMPO "
    "startBeat=\"12\" bpm=\"140\" numerator=\"4\" denominator=\"4\"/></TEMPOSEQUENCE>"
    "<CLICKTRACK active=\"1\" outputDevice=\"speakers\" level=\"0.5\" emphasiseBars=\"0\" onlyRecording=\"1\"/>"
    "<MASTERVOLUME fadeIn=\"1.5\" fadeOut=\"2\" fadeInType=\"1\" fadeOutType=\"2\"><FILTER type=\"volume\" id=\"900\" "
    "volume=\"0.7\" pan=\"-0.2\"/></MASTERVOLUME>"
    "<MASTERFILTERS><FILTER type=\"vst\" id=\"901\" name=\"Some Reverb\" enabled=\"1\"><STATE data=\"abc\"/></FILTER>"
    "<FILTER type=\"rack\" id=\"902\" rackType=\"5\"/></MASTERFILTERS>"
    "<RACKFILTERS><RACKFILTER id=\"5\" name=\"my rack\"><CONNECTION src=\"0\" dst=\"1\"/></RACKFILTER>"
    "<RACKFILTER name=\"chorus wrapper\" id=\"1a\"><FILTERINSTANCE x=\"0.5\" y=\"0.25\"><FILTER type=\"chorus\" "
    "id=\"903\"/></FILTERINSTANCE><FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/387\" dstPin=\"1\"/>"
    "<INPUT name=\"midi input\" midi=\"0\"/><OUTPUT name=\"midi output\" midi=\"0\"/></RACKFILTER></RACKFILTERS>"
    "<DEVICES><INPUTDEVICE name=\"in 1\" targetTrack=\"0.5\" x=\"2\"/></DEVICES>"
    "<TRACK name=\"drums\" height=\"80\" mute=\"1\">"
    "<CLIP name=\"loop\" type=\"wave\" start=\"1\" length=\"4\" offset=\"0.5\" speed=\"1.5\" colour=\"ff123456\" "
    "fadeIn=\"0.1\">"
    "<SECTION id=\"3\"/><FILTER type=\"reverb\" id=\"920\" mix=\"0.5\"/></CLIP>"
    "<FILTER type=\"volume\" id=\"910\"/><FILTER type=\"level\" id=\"911\"/>"
    "<OUTPUTDEVICES><DEVICE name=\"bass\"/></OUTPUTDEVICES></TRACK>"
    "<TRACK name=\"bass\" latency=\"0.012\" useAutoLatency=\"0\">"
    "<CLIP name=\"notes\" type=\"midi\" start=\"2\" length=\"8\" offset=\"0\"><SEQUENCE><NOTE p=\"60\" b=\"0\" "
    "l=\"1\"/></SEQUENCE></CLIP>"
    "</TRACK>"
    "</EDIT>";

/** xmllint's exit status for the file, 127 when it cannot be run. */
int runXmllint(const char* path)
{
    // The spawn call takes an array of non-const char pointers, so the arguments are local arrays
    // rather than literals; the list must end with a null pointer.
    char noout[] = "--noout";
    char program[] = "xmllint";
    std::string file(path);
    char* argv[] = { program, noout, file.data(), nullptr };
    pid_t pid = 0;
    // A failure comes back as a non-zero error number, not through errno. An implementation that
    // notices the failed exec only in the child lets that child exit with 127, so both routes give
    // the same answer.
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0)
        return 127;
    int status = 0;
    // Blocks until the child ends and also reaps it, so no zombie process stays behind.
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status; it counts as 1, which the caller takes for a
    // failure and not for a missing program.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The members are built in the order they are declared, and the later ones use the earlier:
// editFile needs home, and item needs both project and editFile. Keep that order when adding a
// member.
struct EditFileFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    ProjectPtr project = testsupport::makeTestProject(0x61, "editfile");
    // Just names a path. The file does not exist until a test writes it, which the tests for a
    // missing file and for an unchanged save depend on.
    File editFile { String(home.file("Song.bvxedit").c_str()) };
    MediaObjectPtr item = testsupport::addTestItem(*project, 3, "edit", "Song", editFile.fullPath);

    // The queued buttons and the record of alerts are static, so they outlive a test. Without
    // this, a button left unused here could answer a question in the next test, and the counts
    // would start too high.
    void TearDown() override
    {
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    // Loading happens inside the constructor, so a refused file throws from here and any load
    // question must have its button queued beforehand. Each call gives a separate Edit on the same
    // item.
    std::unique_ptr<Edit> open() { return std::make_unique<Edit>(item); }

    // ASSERT_TRUE needs a function returning void, and leaves this helper alone: after a failed
    // write the test is marked as failed but its body runs on.
    void write(const File& f, const char* text) { ASSERT_TRUE(f.replaceWithText(text)); }
};
} // namespace

// Compares the first save with the second, not with the input, because the writer has its own
// spelling. For example colour "ff123456" comes out as "70123456", and a rack's name is put before
// its id.
TEST_F(EditFileFixture, SaveLoadSaveIsByteIdentical)
{
    write(editFile, representativeEdit);
    std::string first, second;
    {
        // This edit is destroyed at the end of the block, so the second one can draw on nothing
        // but the saved file.
        auto edit = open();
        ASSERT_EQ(edit->getNumTracks(), 2);
        // With the last argument true the file is written even though nothing has been changed
        // since loading; 1 means success.
        EXPECT_EQ(edit->save(false, false, true), 1);
        first = editFile.readAsString().toCString();
        // the audio clip's chain is live, on the clip's track
        EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(920)), 0);
    }
    {
        auto edit = open();
        EXPECT_EQ(edit->save(false, false, true), 1);
        second = editFile.readAsString().toCString();
    }
    EXPECT_EQ(first, second);

    // what the model keeps of the kinds and filters it does not build yet
    // (a rack keeps its own children; an unknown one such as CONNECTION is not among them)
    for (auto* kept : { "type=\"vst\"", "<STATE data=\"abc\"/>", "<RACKFILTER name=\"my rack\" id=\"5\"",
                        "<SECTION id=\"3\"/>", "<NOTE p=\"60\"", "<FILTERINSTANCE", "type=\"chorus\"", "fadeIn=\"0.1\"",
                        "<INPUTDEVICE", "speed=\"1.5\"", "colour=\"70123456\"", "ramped=\"1\"",
                        "<FILTER type=\"reverb\" ", "<DEVICE name=\"bass\"/>", "outputDevice=\"speakers\"" })
        EXPECT_NE(first.find(kept), std::string::npos) << kept;

    const int lint = runXmllint(editFile.fullPath.toCString());
    // A missing xmllint skips the check instead of failing the test, while any other non-zero
    // status fails below.
    if (lint != 127) // 127: xmllint is not installed
    {
        EXPECT_EQ(lint, 0);
    }
}

// Traced for the start time: Start="1" and START="9" both match the clip's look-up, the first
// wins, and the file gets start="1". Names must match as a whole, so "namex" and "nam" are foreign
// to the clip and are kept as they came.
TEST_F(EditFileFixture, AClipKeepsOnlyTheAttributesItDoesNotRead)
{
    // The names the clip reads are matched ignoring case, as its look-ups
    // match them: one read is written once, in the writer's spelling, and of
    // a name given twice the first counts.
    write(editFile, "<EDIT><TRACK><CLIP type=\"wave\" NAME=\"n\" Start=\"1\" LENGTH=\"2\" mediaid=\"61/50\" "
                    "fadeOut=\"0.3\" namex=\"k\" nam=\"j\" START=\"9\" source=\"61/7\" Colour=\"ff00ff00\" "
                    "SOURCE=\"61/8\" SPEED=\"1\" Offset=\"0\" TYPE=\"midi\"/></TRACK></EDIT>");
    std::string saved;
    {
        auto edit = open();
        ASSERT_EQ(edit->getTrack(0)->getNumClips(), 1);
        EXPECT_EQ(edit->save(false, false, true), 1);
        saved = editFile.readAsString().toCString();
    }
    // The colour shows a value changed on the way: ff00ff00 keeps its last six digits and gets 70
    // as its first two.
    for (auto* kept : { "fadeOut=\"0.3\"", "namex=\"k\"", "nam=\"j\"", "name=\"n\"", "start=\"1\"", "length=\"2\"",
                        "source=\"61/7\"", "colour=\"7000ff00\"" })
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in " << saved;
    // The search is case-sensitive, so " Start=" does not hit the writer's own " start=". The
    // leading space ties the match to the beginning of an attribute name.
    for (auto* dropped : { " NAME=", " Start=", " LENGTH=", " mediaid=", " START=", " SOURCE=", "61/8",
                           " Colour=", " SPEED=", " Offset=", " TYPE=" })
        EXPECT_EQ(saved.find(dropped), std::string::npos) << dropped << " in " << saved;
}

// Loads values at or beyond the edge of what is allowed, then reloads the same Edit to try the
// upper end.
TEST_F(EditFileFixture, NumbersAndDefaultsAsWritten)
{
    write(editFile, "<EDIT><VIEWSTATE viewleft=\"4\" viewright=\"4\"><MARKER number=\"1\" time=\"-3\"/></VIEWSTATE>"
                    "<CLICKTRACK level=\"0\"/><TRACK name=\"a\"/></EDIT>");
    auto edit = open();
    // A view from 4 to 4 has no width, so it is opened up to a smallest length of about 0.00227.
    EXPECT_DOUBLE_EQ(edit->getViewLength(), 100.0 / 44100.0);
    // Level 0 lies below the range and is lifted to 0.2.
    EXPECT_FLOAT_EQ(edit->getClickTrackLevel(), 0.2f);
    EXPECT_EQ(edit->getClickTrackOutput(), String());
    bool isSet = false;
    // The time -3 is held at 0, yet the marker still counts as set; the second argument reports
    // that separately from the time.
    EXPECT_DOUBLE_EQ(edit->getMarker(1, isSet), 0.0);
    EXPECT_TRUE(isSet);

    // The caller owns the tree from createXml, and view points into it, so view must not be used
    // after the reset further down.
    std::unique_ptr<XmlElement> xml(edit->createXml());
    auto* view = xml->findChildWithTag("VIEWSTATE");
    // The file has no such attribute, so this is the default of -0.4 held as a float: the nearest
    // float is -0.40000000596, which nine significant digits show as -0.400000006.
    EXPECT_EQ(view->getAttribute("rackEditorHeight"), String("-0.400000006"));
    EXPECT_EQ(view->countChildren(), 1); // only the marker that is set

    write(editFile, "<EDIT><CLICKTRACK level=\"5\" outputDevice=\"(default audio output)\"/></EDIT>");
    edit->reload();
    EXPECT_FLOAT_EQ(edit->getClickTrackLevel(), 1.0f);
    xml.reset(edit->createXml());
    // The name for the default output is not stored: it is written as a missing attribute, which
    // reads back as the default.
    EXPECT_FALSE(xml->findChildWithTag("CLICKTRACK")->hasAttribute("outputDevice"));
}

// Words such as "nan" and "inf" must not reach the model as numbers, since a NaN fails ordinary
// range comparisons. The value used instead depends on the field: 50 for a track's height, 0.2 for
// the click level, 0 for the times.
TEST_F(EditFileFixture, NonFiniteNumbersReadAsDefaults)
{
    write(editFile, "<EDIT><VIEWSTATE viewleft=\"nan\" viewright=\"inf\" cursorpos=\"-inf\" markIn=\"nan\">"
                    "<MARKER number=\"0\" time=\"nan\"/></VIEWSTATE><CLICKTRACK level=\"nan\"/>"
                    "<MASTERVOLUME fadeIn=\"inf\"/><TRACK name=\"a\" height=\"nan\" latency=\"inf\"/></EDIT>");
    auto edit = open();
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 0);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 0);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 0);
    EXPECT_DOUBLE_EQ(edit->getMarkIn(), 0);
    EXPECT_FLOAT_EQ(edit->getClickTrackLevel(), 0.2f);
    EXPECT_DOUBLE_EQ(edit->getFadeIn(), 0);
    EXPECT_DOUBLE_EQ(edit->getTrack(0)->getHeight(), 50);
    EXPECT_DOUBLE_EQ(edit->getTrack(0)->getManualLatency(), 0);
}

// The first clip is the hard one: start and length are each finite, but 1e308 + 1e308 exceeds the
// largest double and becomes infinite, so limiting the two separately by finiteness would not do.
TEST_F(EditFileFixture, NumbersOutOfRangeObeyTheSettersBounds)
{
    // a file's numbers are held where the setters would hold a user's
    write(editFile, "<EDIT><VIEWSTATE viewleft=\"-1e300\" viewright=\"1e300\" cursorpos=\"-5\" "
                    "filterAreaWidth=\"1e300\" rackEditorHeight=\"-1e300\"/>"
                    "<TRACK name=\"a\"><CLIP type=\"wave\" start=\"1e308\" length=\"1e308\" offset=\"-1e308\"/>"
                    "<CLIP type=\"midi\" start=\"-7\" length=\"3\"/>"
                    "<CLIP type=\"wave\" start=\"21000\" length=\"1000\"/></TRACK></EDIT>");
    auto edit = open();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 0.0);
    EXPECT_EQ(edit->getFilterAreaWidth(), 1.0f);
    EXPECT_EQ(edit->getRackEditorHeight(), -1.0f);
    EXPECT_DOUBLE_EQ(edit->getLength(), Clip::maximumEndTime);
    // The view may reach a little outside the edit: -1e300 stops at -5, and 1e300 at 300 past the
    // latest end a clip can have.
    EXPECT_DOUBLE_EQ(edit->getViewStart(), -5.0);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), Clip::maximumEndTime + 300.0);

    auto* track = edit->getTrack(0);
    // Clips with impossible times are moved into range and not dropped, so all three are still
    // there.
    ASSERT_EQ(track->getNumClips(), 3);
    for (int i = 0; i < track->getNumClips(); ++i)
    {
        const Clip* c = track->getClip(i);
        EXPECT_GE(c->getStart(), 0.0);
        EXPECT_GE(c->getLength(), 0.0);
        EXPECT_LE(c->getEnd(), Clip::maximumEndTime);
        EXPECT_GE(c->getOffset(), 0.0);
    }

    // what is written back reads again, with no "inf" in it
    ASSERT_EQ(edit->save(false, false, true), 1);
    const std::string text = editFile.readAsString().toCString();
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_NE(text.find("filterAreaWidth=\"1\""), std::string::npos) << text;

    // the setters hold the same ranges
    edit->setFilterAreaWidth(-3.0f);
    // Together with the file's values above, this reaches both ends of each range: width 0 to 1
    // and rack editor height -1 to 1.
    EXPECT_EQ(edit->getFilterAreaWidth(), 0.0f);
    edit->setRackEditorHeight(40.0f);
    EXPECT_EQ(edit->getRackEditorHeight(), 1.0f);
}

// A missing file and one of zero length both count as a new edit, unlike a file with unusable
// content, which is refused. Default track names count from 1, so index 7 is "track 8".
TEST_F(EditFileFixture, MissingOrEmptyFileOpensWithEightTracks)
{
    {
        auto edit = open();
        ASSERT_EQ(edit->getNumTracks(), 8);
        EXPECT_EQ(edit->getTrack(7)->getName(), String("track 8"));
    }
    write(editFile, "");
    auto edit = open();
    EXPECT_EQ(edit->getNumTracks(), 8);
}

// The first text is not XML; the second is well-formed but has the wrong root element. Both must
// throw and leave the file's content as it was, so that a file of another kind is not replaced by
// an empty edit.
TEST_F(EditFileFixture, UnreadableOrForeignFileIsRefusedAndKept)
{
    for (auto* text : { "this is not xml <", "<PROJECT><TRACK name=\"x\"/></PROJECT>" })
    {
        write(editFile, text);
        EXPECT_THROW(open(), EditFileError) << text;
        EXPECT_EQ(editFile.readAsString(), String(text));
    }
}

TEST_F(EditFileFixture, TemporaryCopyIsOfferedOnlyWhenNewer)
{
    // The name is made from the edit's file name without its extension, behind ".tmp_".
    const File temp = Edit::getTemporaryFileFor(editFile);
    EXPECT_EQ(temp.getFileName(), String(".tmp_Song"));

    write(editFile, "<EDIT><TRACK name=\"original\"/></EDIT>");
    write(temp, "<EDIT><TRACK name=\"newer\"/></EDIT>");
    // Both files get one explicit time, 100 seconds in the past, because two writes in a row would
    // leave it to the clock which is newer.
    const Time t(Time::getCurrentTime().toMilliseconds() - 100000);
    editFile.setLastModificationTime(t);
    temp.setLastModificationTime(t);
    {
        auto edit = open(); // same time: not offered
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
        EXPECT_EQ(edit->getTrack(0)->getName(), String("original"));
    }

    write(temp, "<EDIT><TRACK name=\"newer\"/></EDIT>");
    // Set after the write, as writing itself moves the modification time. The copy is now 5
    // seconds newer than the edit file.
    temp.setLastModificationTime(Time(t.toMilliseconds() + 5000));
    AlertWindow::queueScriptedButton("open temporary");
    auto edit = open();
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Loading edit"));
    EXPECT_EQ(edit->getTrack(0)->getName(), String("newer"));
    // Accepting the copy also moves its content into the edit's own file and removes the copy, so
    // it is not offered again.
    EXPECT_FALSE(temp.exists());
    EXPECT_TRUE(editFile.readAsString().contains("newer"));
}

// The user accepts the copy, but its XML breaks off in the middle of a name. The load falls back
// to the edit's file, which must not have been overwritten by then.
TEST_F(EditFileFixture, DamagedTemporaryCopyLeavesTheOriginal)
{
    const File temp = Edit::getTemporaryFileFor(editFile);
    write(editFile, "<EDIT><TRACK name=\"original\"/></EDIT>");
    write(temp, "<EDIT><TRACK name=\"cut off");
    // Moving just the original back in time makes the copy the newer one, so that it is offered.
    editFile.setLastModificationTime(Time(Time::getCurrentTime().toMilliseconds() - 100000));

    AlertWindow::queueScriptedButton("open temporary");
    auto edit = open();
    EXPECT_EQ(edit->getTrack(0)->getName(), String("original"));
    EXPECT_EQ(editFile.readAsString(), String("<EDIT><TRACK name=\"original\"/></EDIT>"));
}

// The limit lies above 1.3.2 and no higher than 1.4; an empty version does not ask either. Passing
// true as the first argument of save lets it put questions to the user.
TEST_F(EditFileFixture, OldVersionQuestion)
{
    struct Case
    {
        const char* version;
        bool asks;
    };
    for (auto k : { Case { "1.3.2", true }, Case { "1.4", false }, Case { "2.0", false }, Case { "", false } })
    {
        write(editFile, ("<EDIT appVersion=\"" + std::string(k.version) + "\"><TRACK name=\"a\"/></EDIT>").c_str());
        auto edit = open();
        // Cleared after opening, so the counts below cover the save alone and start from 0 in each
        // round.
        AlertWindow::clearScriptedAlertsShown();
        if (k.asks)
        {
            AlertWindow::queueScriptedButton("cancel"); // the old-version question
            AlertWindow::queueScriptedButton("cancel"); // then the failure question
        }
        EXPECT_EQ(edit->save(true, false, true), k.asks ? 0 : 1) << k.version;
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), k.asks ? 2 : 0) << k.version;
        if (k.asks)
        {
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("WARNING!"));
        }

        // the temporary copy never asks
        edit->setChanged(true);
        EXPECT_TRUE(edit->saveToTemporaryFile()) << k.version;
        AlertWindow::clearScriptedKeys();
    }
}

// Looks at the disk where the previous test looks at the return value: the file keeps its old
// version number and every other byte.
TEST_F(EditFileFixture, OldVersionCancelWritesNothing)
{
    const char* text = "<EDIT appVersion=\"1.3.2\"><TRACK name=\"a\"/></EDIT>";
    write(editFile, text);
    auto edit = open();
    AlertWindow::queueScriptedButton("cancel"); // the old-version question
    AlertWindow::queueScriptedButton("cancel"); // then the failure question
    EXPECT_EQ(edit->save(true, false, true), 0);
    EXPECT_EQ(editFile.readAsString(), String(text));
}

// With the last argument false and nothing changed, save reports success without touching the
// disk, so a 1 does not prove that a file exists.
TEST_F(EditFileFixture, UnchangedSaveWritesNothing)
{
    auto edit = open();
    EXPECT_FALSE(editFile.exists());
    EXPECT_EQ(edit->save(false, false, false), 1);
    EXPECT_FALSE(editFile.exists());
}

TEST_F(EditFileFixture, FailedWriteKeepsTheOldFileAndTheFlags)
{
    write(editFile, representativeEdit);
    auto edit = open();
    edit->getTrack(0)->rename("changed");
    // Lets pending messages run before the changed flag is checked.
    pump.advance(20);
    ASSERT_TRUE(edit->hasChangedSinceSaved());
    // The clips start at 20, 21 and so on up to 49 and last 0.5 each, so they do not overlap.
    for (int i = 0; i < 30; ++i)
        addClip(*edit->getTrack(1), 20.0 + i, 0.5); // the new file outgrows the limit
    const String before = editFile.readAsString();

    // Logging begins before the limit applies and ends after it, so that the error line written by
    // the failing save gets into the log.
    startLogging();
    {
        testsupport::FileSizeLimit limit(1200); // room for the log lines, not for the edit
        EXPECT_EQ(edit->save(false, false, false), 0);
    }
    stopLogging();

    // A failed save must leave both flags standing; if they were cleared, a later unforced save
    // would find nothing to do and the changes would be lost.
    EXPECT_TRUE(edit->hasChangedSinceSaved());
    EXPECT_TRUE(edit->hasStateChanged());
    // The old content survives whole, neither cut short nor mixed with part of the new text.
    EXPECT_EQ(editFile.readAsString(), before);
    EXPECT_TRUE(
        BrevaluneLogger::getLogFile().readAsString().contains("!error writing to edit file: " + editFile.fullPath));
}

TEST_F(EditFileFixture, ReloadDiscardsUnsavedChanges)
{
    write(editFile, "<EDIT><TRACK name=\"a\"/></EDIT>");
    auto edit = open();
    edit->getTrack(0)->rename("b");
    edit->reload();
    EXPECT_EQ(edit->getTrack(0)->getName(), String("a"));
}

// Older files describe the tempo in TIMECODETYPE, which becomes a sequence of one tempo. Values in
// a SECTION win over those on the element: in the second case 140 and 7/8 replace the outer 90.
// With nothing given the result is 120 in 4/4 without triplets.
TEST(EditFileOlderForms, TimecodeTypeWithAndWithoutSection)
{
    struct Case
    {
        const char* text;
        double bpm;
        int numerator, denominator, triplets;
    };
    const Case cases[] = {
        { "<EDIT><TIMECODETYPE type=\"Bars/Beats\" bpm=\"90\" timeSignature=\"3/4\" triplets=\"1\"/></EDIT>", 90, 3, 4,
          1 },
        { "<EDIT><TIMECODETYPE type=\"Bars/Beats\" bpm=\"90\"><SECTION bpm=\"140\" "
          "timeSignature=\"7/8\"/></TIMECODETYPE></EDIT>",
          140, 7, 8, 0 },
        { "<EDIT><TIMECODETYPE type=\"Bars/Beats\"/></EDIT>", 120, 4, 4, 0 },
    };
    for (auto& k : cases)
    {
        auto edit = makeEdit(k.text);
        auto& seq = edit->getTempoSequence();
        ASSERT_EQ(seq.getNumTempos(), 1) << k.text;
        auto* t = seq.getTempo(0);
        EXPECT_DOUBLE_EQ(t->bpm, k.bpm) << k.text;
        EXPECT_EQ(t->numerator, k.numerator) << k.text;
        EXPECT_EQ(t->denominator, k.denominator) << k.text;
        EXPECT_EQ(t->triplets, k.triplets) << k.text;
        EXPECT_EQ(edit->getTimecodeFormat().getName(), String("Bars/Beats")) << k.text;
    }
}

TEST_F(EditFileFixture, ClickTrackRules)
{
    // the file's level and the stored last level are both held to 0.2..1.0
    struct Case
    {
        const char* setting;
        float level;
    };
    write(editFile, "<EDIT><TRACK name=\"a\"/></EDIT>");
    for (auto k : { Case { "5", 1.0f }, Case { "0", 0.2f }, Case { "0.45", 0.45f }, Case { "nan", 0.6f } })
    {
        // Must come before open, which reads the setting because the file has no CLICKTRACK. A
        // setting of "nan" is not clamped but gives 0.6.
        setAppSetting("lastClickTrackLevel", k.setting);
        auto edit = open();
        EXPECT_FLOAT_EQ(edit->getClickTrackLevel(), k.level) << k.setting;
        EXPECT_FALSE(edit->isClickTrackActive());
        EXPECT_TRUE(edit->isClickEmphasisingBars());
    }
    // The setting belongs to the application and not to the edit, so it is removed before the
    // loads below.
    removeAppSetting("lastClickTrackLevel");

    // a file without CLICKTRACK leaves the output name as it was; one with it
    // but without "outputDevice" gives the default output
    write(editFile, "<EDIT><CLICKTRACK outputDevice=\"speakers\"/><TRACK name=\"a\"/></EDIT>");
    auto edit = open();
    EXPECT_EQ(edit->getClickTrackOutput(), String("speakers"));
    write(editFile, "<EDIT><TRACK name=\"a\"/></EDIT>");
    edit->reload();
    // One Edit is loaded three times here, and this result depends on the load before it:
    // "speakers" is left over from the first file, not read from the second.
    EXPECT_EQ(edit->getClickTrackOutput(), String("speakers"));
    write(editFile, "<EDIT><CLICKTRACK active=\"1\"/><TRACK name=\"a\"/></EDIT>");
    edit->reload();
    EXPECT_EQ(edit->getClickTrackOutput(), String());
    EXPECT_TRUE(edit->isClickTrackActive());
}

// The racks stand in an order that follows neither name nor id, so sorting them would be noticed.
// NOTARACK is passed over and gives no rack type.
TEST_F(EditFileFixture, RackTypesKeepTheirElementsInFileOrder)
{
    write(editFile,
          "<EDIT><RACKFILTERS>"
          "<RACKFILTER name=\"second\" id=\"1f\"><FILTERINSTANCE x=\"0.25\" y=\"0.5\"><FILTER type=\"chorus\" "
          "id=\"77\"/></FILTERINSTANCE><FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/4d\" dstPin=\"1\"/>"
          "<INPUT name=\"midi input\" midi=\"0\"/><INPUT name=\"in\" midi=\"0\"/>"
          "<OUTPUT name=\"midi output\" midi=\"1\"/></RACKFILTER>"
          "<RACKFILTER name=\"first\" id=\"A\"/><NOTARACK/><RACKFILTER name=\"third\"/>"
          "</RACKFILTERS><TRACK name=\"a\"/></EDIT>");
    auto edit = open();
    ASSERT_EQ(edit->getNumRackTypes(), 3);
    EXPECT_EQ(edit->getRackType(0)->getName(), String("second"));
    // Rack ids are hexadecimal: "1f" is 1 * 16 + 15 = 31. The connection's dst "0/4d" likewise
    // names filter 77, as 4 * 16 + 13 = 77.
    EXPECT_EQ(edit->getRackType(0)->getId(), 31);
    EXPECT_EQ(edit->getRackType(1)->getId(), 10); // 'A' counts 65 - 55
    EXPECT_NE(edit->getRackType(2)->getId(), 0);  // no id: a new one
    // An index outside the list gives null at either end, so callers may probe without checking
    // the count first.
    EXPECT_EQ(edit->getRackType(3), nullptr);
    EXPECT_EQ(edit->getRackType(-1), nullptr);
    EXPECT_EQ(edit->getRackType(0)->getEdit(), edit.get());

    std::unique_ptr<XmlElement> xml(edit->createXml());
    auto* racks = xml->findChildWithTag("RACKFILTERS");
    ASSERT_NE(racks, nullptr);
    EXPECT_EQ(racks->countChildren(), 3);
    const std::string text = toText(*racks).toCString();
    EXPECT_LT(text.find("second"), text.find("first"));
    EXPECT_LT(text.find("first"), text.find("third"));
    for (auto* kept : { "<FILTERINSTANCE x=\"0.25\" y=\"0.5\">", "type=\"chorus\"", "dst=\"0/4d\"", "midi=\"1\"" })
        EXPECT_NE(text.find(kept), std::string::npos) << kept;

    // a rack added later is written after the others and marks the edit changed
    edit->addRackType(RackFilterTypePtr(new RackFilterType(nullptr, edit.get())));
    EXPECT_EQ(edit->getNumRackTypes(), 4);
    EXPECT_TRUE(edit->hasChangedSinceSaved());
}

// Ids are 32-bit signed numbers written as hex digits. "ffffffff" fills all the bits and reads as
// -1; "1ffffffff" has one digit too many, the top one is lost, and the result is -1 again.
TEST(RackFilterTypeTest, IdsAndDefaultChannels)
{
    struct Case
    {
        const char* text;
        int id;
    };
    for (auto k : { Case { "0", 0 }, Case { "1f", 31 }, Case { "7fffffff", 0x7fffffff }, Case { "ffffffff", -1 },
                    Case { "1ffffffff", -1 }, Case { "10", 16 } })
        EXPECT_EQ(RackFilterType::parseId(k.text), k.id) << k.text;

    // Without an element the rack gets a MIDI channel and a stereo pair on each side; the edit may
    // be null as well.
    RackFilterType empty(nullptr, nullptr);
    std::unique_ptr<XmlElement> e(empty.createXml());
    EXPECT_TRUE(e->matchesTag("RACKFILTER"));
    // The id survives being written as hex and parsed again.
    EXPECT_EQ(RackFilterType::parseId(e->getAttribute("id")), empty.getId());
    const std::string text = toText(*e).toCString();
    for (auto* channel :
         { "midi input", "input 1 (left)", "input 2 (right)", "midi output", "output 1 (left)", "output 2 (right)" })
        EXPECT_NE(text.find(channel), std::string::npos) << channel;

    // an element of another kind gives the empty rack too
    XmlElement other("FILTER");
    other.setAttribute("name", "x");
    RackFilterType fromOther(&other, nullptr);
    EXPECT_EQ(fromOther.getName(), String());
}

TEST_F(EditFileFixture, SaveAsOntoAnExistingFileAsksAndMakesANewItem)
{
    write(editFile, "<EDIT><TRACK name=\"a\"/></EDIT>");
    auto edit = open();
    edit->getTrack(0)->rename("changed");
    pump.advance(20);
    // Leaves a temporary copy beside the old file, so that its removal by a successful saveAs can
    // be seen below.
    ASSERT_TRUE(edit->saveToTemporaryFile());
    const File oldTemp = Edit::getTemporaryFileFor(editFile);
    ASSERT_TRUE(oldTemp.existsAsFile());

    MainWindow window;
    window.setCurrentEdit(edit.get());

    const File other(String(home.file("Other.bvxedit").c_str()));
    write(other, "what was there");
    const int itemsBefore = project->getNumItems();

    AlertWindow::queueScriptedButton("cancel");
    // Cancel must come before any side effect: the target's text, the number of items and the
    // edit's file are all as before.
    EXPECT_FALSE(edit->saveAs(other));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Save edit..."));
    EXPECT_EQ(other.readAsString(), String("what was there"));
    EXPECT_EQ(project->getNumItems(), itemsBefore);
    EXPECT_EQ(edit->getFile(), editFile);

    AlertWindow::queueScriptedButton("overwrite");
    EXPECT_TRUE(edit->saveAs(other));
    ASSERT_EQ(project->getNumItems(), itemsBefore + 1);
    auto newItem = project->getItem(0); // a new item goes first
    EXPECT_EQ(newItem->getName(), String("Other"));
    EXPECT_EQ(newItem->getType(), String("edit"));
    // The edit has moved over to the new item, so later saves go to the new file.
    EXPECT_EQ(edit->getProjectItem().get(), newItem.get());
    EXPECT_EQ(edit->getFile(), other);
    EXPECT_TRUE(other.readAsString().contains("changed"));
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(oldTemp.exists());

    // the old file and item stay as they were; the edit keeps its own id
    EXPECT_EQ(editFile.readAsString(), String("<EDIT><TRACK name=\"a\"/></EDIT>"));
    EXPECT_EQ(item->getName(), String("Song"));
    EXPECT_TRUE(other.readAsString().contains("mediaId=\"" + item->getMediaId().toString() + "\""));
    const StringArray tabs = window.getTabNames();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0], String("projects^"));
    EXPECT_EQ(tabs[2], String("Other"));
    // The window was given a plain pointer to the edit, so it is told to let go before either is
    // destroyed.
    window.setCurrentEdit(nullptr);
}

// Three special cases: the edit's own file succeeds as an ordinary save, while a folder and an
// edit without a project item are refused.
TEST_F(EditFileFixture, SaveAsRefusals)
{
    write(editFile, "<EDIT><TRACK name=\"a\"/></EDIT>");
    auto edit = open();

    // its own file: a plain save, no question
    EXPECT_TRUE(edit->saveAs(editFile));
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);

    // a folder cannot become the edit's file
    const File folder(String(home.file("folder").c_str()));
    ASSERT_TRUE(folder.createDirectory());
    // Even with the overwrite answer at hand the folder is refused, and the edit stays with its
    // old file.
    AlertWindow::queueScriptedButton("overwrite");
    EXPECT_FALSE(edit->saveAs(folder));
    EXPECT_EQ(edit->getFile(), editFile);

    // without a project item there is nothing to make a new item in
    auto loose = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    EXPECT_FALSE(loose->saveAs(File(String(home.file("Loose.bvxedit").c_str()))));
    EXPECT_FALSE(File(String(home.file("Loose.bvxedit").c_str())).exists());
}

// Names typed with letters beyond ASCII are UTF-8; old files may hold Latin-1
// bytes. Both come back byte for byte.
TEST_F(EditFileFixture, NamesWithLettersBeyondAsciiComeBackByteForByte)
{
    // The literal is split before the "e" because a hex escape takes in as many hex digits as
    // follow; joined up, \x9fe would be read as one number.
    const String trackName("Zo\xc3\xab Gr\xc3\xbc\xc3\x9f"
                           "e");
    const String clipName("\xc3\xa9t\xc3\xa9 \xe2\x82\xac 5");
    // Two single Latin-1 bytes that do not form valid UTF-8, so a reader or writer that converts
    // or rejects them would change the name.
    const String oldTrackName("Gr\xfc\xdf"
                              "e");
    write(editFile, representativeEdit);
    std::string first;
    {
        auto edit = open();
        ASSERT_EQ(edit->getNumTracks(), 2);
        edit->getTrack(0)->rename(trackName);
        ASSERT_GT(edit->getTrack(0)->getNumClips(), 0);
        edit->getTrack(0)->getClip(0)->setName(clipName);
        edit->getTrack(1)->rename(oldTrackName);
        EXPECT_EQ(edit->save(false, false, true), 1);
        first = editFile.readAsString().toCString();
    }
    {
        auto edit = open();
        // Compares the bytes up to the terminating zero.
        EXPECT_STREQ(edit->getTrack(0)->getName().toCString(), trackName.toCString());
        EXPECT_STREQ(edit->getTrack(0)->getClip(0)->getName().toCString(), clipName.toCString());
        EXPECT_STREQ(edit->getTrack(1)->getName().toCString(), oldTrackName.toCString());
        // Renaming away and back makes the second save write a name set through rename and not
        // just the one loaded.
        edit->getTrack(0)->rename("x");
        edit->getTrack(0)->rename(trackName);
        EXPECT_EQ(edit->save(false, false, true), 1);
    }
    EXPECT_EQ(std::string(editFile.readAsString().toCString()), first);
}
