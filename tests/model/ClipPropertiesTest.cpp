/*
 * Checks how a clip reacts when its properties are set as text, and how it finds or replaces its
 * source file. The first fixture holds an edit and its undo manager: tests open a transaction, set
 * values by name, then compare the clip and the undo steps. The second adds a project, a temporary
 * folder, a scripted file chooser and scripted alerts. There, answers must be queued before the
 * call that shows the dialogs, since that call runs the whole exchange before it returns; the
 * recorded alerts and requests are read afterwards.
 */
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "misc/UserSettings.h"
#include "model/ProjectManager.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/edit/StripComponent.h"

#include <memory>

using namespace VOKA;
using namespace edittest;

namespace
{
// The test framework builds a new fixture for each test, so step counts start from a new edit.
// edit must stay the first member: track and um are references into it and are bound in
// declaration order.
struct ClipPropertiesFixture : public ::testing::Test
{
    std::unique_ptr<Edit> edit = makeEdit();
    Track& track = *edit->getTrack(0);
    UndoManager& um = edit->getUndoManager();

    /** What the property rows do when the user starts editing a value. */
    void startEditingAValue() { um.beginNewTransaction("edit value"); }
};
} // namespace

// Values set within one transaction replace each other in it: the start goes 10, 12, 15, and one
// undo leads from 15 back to 10 without stopping at 12.
TEST_F(ClipPropertiesFixture, TypingStartTwiceLeavesOneUndoStepHoldingTheLast)
{
    auto* c = addClip(track, 10, 8);
    const int before = um.getNumTransactions();

    startEditingAValue();
    c->setPropertyValue("start", "12");
    c->setPropertyValue("start", "15");
    EXPECT_DOUBLE_EQ(c->getStart(), 15);
    EXPECT_EQ(um.getNumTransactions(), before + 1);

    // a value started afresh is a step of its own
    startEditingAValue();
    // A start below zero is held at 0 rather than refused, so it still makes an undo step.
    c->setPropertyValue("start", "-4");
    EXPECT_DOUBLE_EQ(c->getStart(), 0);
    EXPECT_EQ(um.getNumTransactions(), before + 2);

    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getStart(), 15);
    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getStart(), 10);
    EXPECT_DOUBLE_EQ(c->getLength(), 8);
}

TEST_F(ClipPropertiesFixture, NumbersThatAreNotFiniteAreIgnored)
{
    auto* c = addClip(track, 10, 8, "wave", 1);
    startEditingAValue();
    c->setPropertyValue("start", "12");
    // Four names by three texts give twelve writes, all inside the transaction that already holds
    // the start of 12. A refused text must not disturb that value.
    for (auto* name : { "start", "end", "offset", "speed" })
        for (auto* text : { "nan", "inf", "-inf" })
            c->setPropertyValue(name, text);

    EXPECT_DOUBLE_EQ(c->getStart(), 12); // the last good value stays, as its own step
    EXPECT_DOUBLE_EQ(c->getLength(), 8);
    EXPECT_DOUBLE_EQ(c->getOffset(), 1);
    EXPECT_DOUBLE_EQ(c->getSpeed(), 1);
    // An absolute count works here because adding the clip leaves no step in the history; the one
    // step is the typed start.
    EXPECT_EQ(um.getNumTransactions(), 1);
}

TEST_F(ClipPropertiesFixture, EndAndOffsetFollowTheSameRule)
{
    // The clip runs from 10 to 18. An end of 14 and then 16 leaves the start alone, so the length
    // finishes at 16 - 10 = 6.
    auto* c = addClip(track, 10, 8, "wave", 1);
    startEditingAValue();
    c->setPropertyValue("end", "14");
    c->setPropertyValue("end", "16");
    EXPECT_DOUBLE_EQ(c->getLength(), 6);
    EXPECT_DOUBLE_EQ(c->getOffset(), 1); // the content stays put

    startEditingAValue();
    c->setPropertyValue("offset", "3");
    // The offset is held at 0 or above. As the 3 belongs to the same transaction, the undo below
    // returns to 1 and not to 3.
    c->setPropertyValue("offset", "-2");
    EXPECT_DOUBLE_EQ(c->getOffset(), 0);

    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getOffset(), 1);
    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getLength(), 8);
    EXPECT_FALSE(um.canUndo());
}

TEST_F(ClipPropertiesFixture, SpeedKeepsTheSameStretchOfSource)
{
    // Length times speed and offset times speed stay constant. At speed 1 the clip uses 8 seconds
    // of source from 2 seconds in; at speed 2 that becomes a length of 8 / 2 = 4 and an offset of
    // 2 / 2 = 1, and at speed 4 a length of 2 and an offset of 0.5.
    auto* c = addClip(track, 10, 8, "wave", 2);
    startEditingAValue();
    c->setPropertyValue("speed", "2.0");
    EXPECT_DOUBLE_EQ(c->getSpeed(), 2.0);
    EXPECT_DOUBLE_EQ(c->getLength(), 4);
    EXPECT_DOUBLE_EQ(c->getOffset(), 1);
    EXPECT_DOUBLE_EQ(c->getStart(), 10);

    // typed again within the same edit: measured from the original speed
    c->setPropertyValue("speed", "4");
    EXPECT_DOUBLE_EQ(c->getLength(), 2);
    EXPECT_DOUBLE_EQ(c->getOffset(), 0.5);

    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(c->getSpeed(), 1.0);
    EXPECT_DOUBLE_EQ(c->getLength(), 8);
    EXPECT_DOUBLE_EQ(c->getOffset(), 2);

    startEditingAValue();
    c->setPropertyValue("speed", "50");
    EXPECT_DOUBLE_EQ(c->getSpeed(), 10.0);

    // the current value records nothing
    const int steps = um.getNumTransactions();
    startEditingAValue();
    // The 50 above was held at the upper limit of 10, so this is no change: the newly begun
    // transaction stays empty and is not counted.
    c->setPropertyValue("speed", "10");
    EXPECT_EQ(um.getNumTransactions(), steps);
}

TEST_F(ClipPropertiesFixture, ColourIsReadAndWrittenAsArgbHex)
{
    auto* c = addClip(track, 0, 4);
    c->setPropertyValue("colour", "ff00ff00");
    EXPECT_EQ(c->getColour().getARGB(), 0xff00ff00u);
    EXPECT_EQ(c->getPropertyValue("colour"), String("ff00ff00"));

    // With an alpha of 00 the leading zeros are dropped on reading back, so a colour text is not
    // always eight digits long.
    c->setPropertyValue("colour", "00123456");
    EXPECT_EQ(c->getPropertyValue("colour"), String("123456"));

    // only the low 32 bits count
    c->setPropertyValue("colour", "7ff00ff00");
    EXPECT_EQ(c->getColour().getARGB(), 0xff00ff00u);
}

TEST_F(ClipPropertiesFixture, TextsOfTheProperties)
{
    auto* c = addClip(track, 1.5, 2.25, "wave", 0.1);
    c->setName("kick");
    // Numbers come back without padding zeros, and the end is worked out as 1.5 + 2.25 = 3.75. The
    // names that stand for actions give a caption rather than a value, in several cases the name
    // itself. An unknown name gives an empty text.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        { "name", "kick" },
        { "start", "1.5" },
        { "end", "3.75" },
        { "offset", "0.1" },
        { "speed", "1" },
        { "delete", "delete clip" },
        { "delete<p>", "delete<p>" },
        { "selectOtherClips", "select clips<p>" },
        { "split clips<p>", "split clips<p>" },
        { "delete region<p>", "delete region<p>" },
        { "copyWithinMarks", "copy marked section" },
        { "neighbours", "move clip<p>" },
        { "auto tempo<p>", "auto tempo<p>" },
        { "no such property", "" },
    };
    for (auto& k : cases)
        EXPECT_EQ(c->getPropertyValue(k.name), String(k.text)) << k.name;

    // Nine decimals are kept, so a text read back and typed in again can differ slightly from the
    // stored value.
    c->setPosition(1.0 / 3.0, 2, 0, false);
    EXPECT_EQ(c->getPropertyValue("start"), String("0.333333333"));
}

TEST_F(ClipPropertiesFixture, NameAndDeleteAreUndoable)
{
    auto* c = addClip(track, 0, 4);
    startEditingAValue();
    c->setPropertyValue("name", "bass");
    EXPECT_EQ(c->getName(), String("bass"));

    startEditingAValue();
    c->setPropertyValue("delete", "delete");
    EXPECT_EQ(track.getNumClips(), 0);

    ASSERT_TRUE(um.undo());
    ASSERT_EQ(track.getNumClips(), 1);
    // Undo puts back the same object, not a copy, so a pointer taken before the deletion matches
    // the track's clip again.
    EXPECT_EQ(track.getClip(0), c);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(c->getName(), String());
}

TEST_F(ClipPropertiesFixture, StripComponentKeepsItsClip)
{
    auto* c = addClip(*edit->getTrack(2), 5, 4);
    std::unique_ptr<Component> comp(c->createStripComponent());
    auto* strip = dynamic_cast<StripComponent*>(comp.get());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(&strip->getClip(), c);
    EXPECT_EQ(strip->getTrackIndex(), 2);
    EXPECT_DOUBLE_EQ(strip->getEndTime(), 9);

    // the strip holds the clip after its track let it go
    track.getEdit()->getTrack(2)->removeClip(c, false);
    EXPECT_DOUBLE_EQ(strip->getClip().getStart(), 5);
}

//==============================================================================
namespace
{
/** An edit of a project item, with files in a temporary home. */
struct ClipSourceFixture : public ::testing::Test
{
    // Members are built from top to bottom and destroyed in reverse, so the temporary home exists
    // before the project and outlasts the fixture's edit and project.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    ProjectPtr project = testsupport::makeTestProject(0x71, "clipsource");
    MediaObjectPtr editItem = testsupport::addTestItem(*project, 1, "edit", "Song");
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    Clip* clip = nullptr;

    // Loading a single empty track makes track 0 available for the clip. The alert log is static
    // and may hold entries from an earlier test; the index checks below need it to start empty.
    void SetUp() override
    {
        auto e = parse("<EDIT><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        clip = addClip(*edit->getTrack(0), 0, 4);
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedAlertsShown();
    }

    // Scripted answers and settings outlive the fixture. A key left in the queue could answer an
    // alert in the next test, and the backend found by SetUp has to be put back.
    void TearDown() override
    {
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        UserSettings::resetInstanceForTesting();
    }

    // The checks are EXPECT because the ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    File makeFile(const std::string& relative)
    {
        const File f(String(home.file(relative).c_str()));
        EXPECT_TRUE(f.getParentDirectory().createDirectory());
        EXPECT_TRUE(f.replaceWithText("RIFF"));
        return f;
    }

    /** The clip's source item points at a file that is not there. */
    MediaObjectPtr makeLostSource(const char* fileName)
    {
        auto item = testsupport::addTestItem(*project, 20, "wave", "lost", String(home.file(fileName).c_str()));
        clip->setSourceId(item->getMediaId());
        return item;
    }
};
} // namespace

TEST_F(ClipSourceFixture, SetSourceFileWithoutAnItemMakesOne)
{
    const File f = makeFile("audio/drums.wav");
    clip->setSourceFile(f);

    auto item = ProjectManager::getInstance()->findMediaObject(clip->getSourceId());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getType(), String("wave"));
    EXPECT_EQ(item->getName(), String("drums"));
    EXPECT_EQ(item->getFile(), f);
    EXPECT_EQ(item->getHistory().toString(), "imported from: " + f.fullPath);
    EXPECT_EQ(clip->getSourceFile(), f);

    // a second clip on the same file shares the item
    auto* other = addClip(*edit->getTrack(0), 10, 4);
    other->setSourceFile(f);
    EXPECT_EQ(other->getSourceId(), clip->getSourceId());
}

TEST_F(ClipSourceFixture, AnItemWithItsFileIsLeftForItsOtherUsers)
{
    const File first = makeFile("a.wav");
    const File second = makeFile("b.wav");
    clip->setSourceFile(first);
    const MediaId firstId = clip->getSourceId();

    // The first item still has its file, so the clip changes to another item. Clips that use the
    // first id go on referring to a.wav.
    clip->setSourceFile(second);
    EXPECT_NE(clip->getSourceId(), firstId);
    EXPECT_EQ(ProjectManager::getInstance()->findMediaObject(firstId)->getFile(), first);
    EXPECT_EQ(clip->getSourceFile(), second);
}

TEST_F(ClipSourceFixture, ALostItemIsPointedAtTheNewFile)
{
    auto item = makeLostSource("gone.wav");
    const File found = makeFile("elsewhere/gone.wav");
    // With its file missing, the item keeps its id and gets a new path instead, so other clips
    // with the same id follow along.
    clip->setSourceFile(found);

    EXPECT_EQ(clip->getSourceId(), item->getMediaId());
    EXPECT_EQ(item->getFile(), found);
    EXPECT_EQ(clip->getSourceFile(), found);
}

TEST_F(ClipSourceFixture, SearchFindsTheFileAndTheUserAcceptsTheSecond)
{
    auto item = makeLostSource("take1.wav");
    makeFile("search/a/take1.wav");
    makeFile("search/b/take1.wav");
    makeFile("search/b/take2.wav");

    // the files come in folder order: the user declines the first found
    File wanted;
    {
        // The order of a folder listing can depend on the file system, so the expected file is
        // taken from a scan and not written down as a path.
        OwningArray<File> found;
        File(String(home.file("search").c_str())).findChildFiles(found, false, true, "take1.wav");
        ASSERT_EQ(found.size(), 2);
        wanted = *found[1];
        found.clear(true);
    }

    // The answers are used up in order: search, the folder, Escape to decline the first match,
    // Return to accept the second.
    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search"));
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    AlertWindow::queueScriptedKey(KeyPress::returnKey);

    clip->searchForMissingSource();

    EXPECT_EQ(item->getFile(), wanted);
    EXPECT_EQ(clip->getSourceFile(), wanted);

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 3);
    const auto question = AlertWindow::getScriptedAlertShown(0);
    EXPECT_EQ(question.title, String("Search for file"));
    EXPECT_EQ(question.message, String("Do you want to search through a directory for a file called \"take1.wav\", "
                                       "or browse for a new file to use?"));
    ASSERT_EQ(question.buttonTexts.size(), 3);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(1).title, String("Found file"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(2).message,
              "Do you want to use the file \"" + wanted.fullPath + "\" as the source for this clip?");

    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Directory to search");
    EXPECT_EQ(chooser->getRequests()[0].mode, filechooser::Mode::chooseFolder);
}

TEST_F(ClipSourceFixture, SearchThatFindsNothingSaysWhereItLooked)
{
    auto item = makeLostSource("take1.wav");
    makeFile("search/other.wav");
    const File before = item->getFile();

    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search"));
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    clip->searchForMissingSource();

    EXPECT_EQ(item->getFile(), before);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
    const auto message = AlertWindow::getScriptedAlertShown(1);
    EXPECT_EQ(message.title, String("Search for lost material"));
    EXPECT_EQ(message.message, "No matching files were found in " + String(home.file("search").c_str()));
}

TEST_F(ClipSourceFixture, SearchMatchesTheNameLiterally)
{
    // wildcard characters in a lost file's name name only that file
    int itemId = 30;
    for (const char* name : { "take*.wav", "take?.wav", "take[1].wav" })
    {
        SCOPED_TRACE(name);
        auto item = testsupport::addTestItem(*project, ++itemId, "wave", "lost", String(home.file(name).c_str()));
        clip->setSourceId(item->getMediaId());
        // name[4] is the special character after "take". Its character code gives each pass its
        // own folder, search-42, search-63 and search-91, so files from one pass cannot turn up in
        // another.
        const std::string folder = std::string("search-") + std::to_string((int) (name[4]));
        // Decoys: read as a pattern, each of the three names would match take1.wav, and the first
        // two would match takeX.wav as well.
        makeFile(folder + "/take1.wav");
        makeFile(folder + "/a/takeX.wav");
        // Two of the names contain * or ?, so the test needs a file system that accepts these
        // characters.
        const File literal = makeFile(folder + "/b/" + name);

        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("search directory");
        chooser->queuePath(home.file(folder));
        AlertWindow::queueScriptedKey(KeyPress::returnKey);
        clip->searchForMissingSource();

        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(1).message,
                  "Do you want to use the file \"" + literal.fullPath + "\" as the source for this clip?");
        EXPECT_EQ(item->getFile(), literal);
    }
}

TEST_F(ClipSourceFixture, SearchWithAWildcardNameAndNoSuchFileFindsNothing)
{
    // Taken as a pattern this name would match other.wav; taken literally it matches nothing, so
    // Return answers the closing report and not an offer of a file.
    auto item = makeLostSource("*.wav");
    makeFile("search/other.wav");
    const File before = item->getFile();

    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search"));
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    clip->searchForMissingSource();

    EXPECT_EQ(item->getFile(), before);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(1).title, String("Search for lost material"));
}

TEST_F(ClipSourceFixture, CancellingAnyStepChangesNothing)
{
    auto item = makeLostSource("take1.wav");
    makeFile("search/take1.wav");
    const File before = item->getFile();

    AlertWindow::queueScriptedButton("cancel");
    clip->searchForMissingSource();
    EXPECT_TRUE(chooser->getRequests().empty());

    AlertWindow::queueScriptedButton("search directory");
    chooser->queueCancel();
    clip->searchForMissingSource();

    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search/take1.wav")); // a file, not a folder
    clip->searchForMissingSource();

    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search"));
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    clip->searchForMissingSource();

    EXPECT_EQ(item->getFile(), before);
    // The Escape must have been used, which shows that the last search got as far as offering the
    // file.
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
    EXPECT_EQ(clip->getSourceId(), item->getMediaId());
}

TEST_F(ClipSourceFixture, BrowseTakesOnlyAnExistingFile)
{
    auto item = makeLostSource("take1.wav");
    const File picked = makeFile("picked.wav");

    AlertWindow::queueScriptedButton("browse");
    chooser->queuePath(home.file("nothing-here.wav"));
    clip->searchForMissingSource();
    EXPECT_NE(item->getFile(), picked);

    AlertWindow::queueScriptedButton("browse");
    chooser->queuePath(picked.fullPath.toCString());
    clip->searchForMissingSource();
    EXPECT_EQ(item->getFile(), picked);

    ASSERT_EQ(chooser->getRequests().size(), 2u);
    EXPECT_EQ(chooser->getRequests()[1].title, "Select the new file that this clip should refer to");
    EXPECT_EQ(chooser->getRequests()[1].mode, filechooser::Mode::openFile);

    // with the file in place there is nothing to search for: straight to browsing
    AlertWindow::clearScriptedAlertsShown();
    chooser->queueCancel();
    clip->searchForMissingSource();
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_EQ(chooser->getRequests().size(), 3u);
}

TEST_F(ClipSourceFixture, RenameClipRenamesSourceOnlyWhenSet)
{
    auto item = testsupport::addTestItem(*project, 30, "wave", "original");
    clip->setSourceId(item->getMediaId());

    clip->setName("first");
    EXPECT_EQ(item->getName(), String("original"));

    // The setting lives in a shared instance and takes effect on the next rename; TearDown resets
    // it for later tests.
    UserSettings::getInstance()->setValue("renameClipRenamesSource", "1");
    clip->setPropertyValue("name", "second");
    EXPECT_EQ(clip->getName(), String("second"));
    EXPECT_EQ(item->getName(), String("second"));
}
