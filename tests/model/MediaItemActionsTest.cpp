#include "library/core/FileOutputStream.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "library/core/MessageListener.h"
#include "model/Clip.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/HistoryViewComponent.h"
#include "model/MediaHistory.h"
#include "model/Track.h"
#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "model/ReferencedMaterialList.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/launch/Launcher.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/MediaListComponent.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"

#include <fstream>
#include <functional>
#include <unistd.h>
#include <map>
#include <vector>

using namespace VOKA;

namespace
{
// Writes a mono 16-bit file of silence at 8000 samples per second, so the default 800 samples last
// 0.1 s. A failed assertion here leaves only this helper, and the calling test carries on.
void writeSmallWav(const File& f, int numSamples = 800)
{
    // Has to succeed for a folder that already exists too, since tests write several files into
    // the same one.
    ASSERT_TRUE(f.getParentDirectory().createDirectory());
    std::vector<uint8_t> b { 'R', 'I', 'F', 'F' };
    // RIFF numbers are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t) (v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        b.push_back((uint8_t) v);
        b.push_back((uint8_t) (v >> 8));
    };
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of remaining header plus 2
    // per sample, 1636 for 800 samples.
    put32(36 + (uint32_t) numSamples * 2);
    b.insert(b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    // The format block is 16 bytes: PCM, one channel, 8000 samples per second, 16000 bytes per
    // second, 2 bytes per frame and 16 bits per sample. The byte rate and frame size must change
    // along with the sample format.
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    b.insert(b.end(), { 'd', 'a', 't', 'a' });
    put32((uint32_t) numSamples * 2);
    b.resize(b.size() + (size_t) numSamples * 2, 0);
    // The stream closes when the function returns, so callers can open the finished file at once.
    std::ofstream out(f.fullPath.toCString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize) b.size());
}

// Sets up what the tests share. The order of the members matters: the project's path is built from
// the temporary home, which therefore has to be declared before it and is destroyed after it.
struct MediaItemFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project { new Project(File(home.file("songs/songs.brevalune").c_str())) };
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    // Installed by its bare address, so TearDown has to uninstall it before this member goes away.
    platform::launch::RecordingBackend launches;

    void SetUp() override
    {
        // The helpers below build their ids with 0x5b, so the project must carry the same number
        // for its items to be found.
        project->setProjectId(0x5b);
        // The backend that was active is kept so that TearDown can put it back. The script queues
        // are emptied as well, because they are static and would otherwise carry answers over from
        // an earlier test.
        previousChooser = filechooser::setBackend(chooser);
        platform::launch::setBackend(&launches);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    void TearDown() override
    {
        platform::launch::setBackend(nullptr);
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // Drops the selection while the project and its items are still alive, since members are
        // destroyed only after TearDown.
        window.deselectAll();
    }

    File folder() const { return project->getProjectDirectory(); }

    void clearItems()
    {
        // The ids are collected first, so the removals do not change a list that is being walked.
        Array<MediaId> ids;
        project->getAllItemIds(ids);
        for (auto& id : ids)
            ASSERT_TRUE(project->removeItem(id, false));
    }

    // Adds a wave item with a chosen item number, its file name relative to the project folder.
    // Without a file the item is still added, which is how the tests get an item whose source is
    // missing.
    MediaObjectPtr addWave(int id, const String& name, const String& fileName, bool withFile = true)
    {
        if (withFile)
            writeSmallWav(folder().getChildFile(fileName));
        return project->addItemWithFilePath(fileName, "wave", name, String(), MediaId(id, 0x5b));
    }

    MediaObjectPtr addEdit(int id, const String& name, const String& fileName, bool withFile = true)
    {
        if (withFile)
        {
            // An edit with one empty track is enough here. EXPECT is used because ASSERT returns
            // without a value and would not compile in a function that returns one.
            EXPECT_TRUE(folder().getChildFile(fileName).replaceWithText("<EDIT><TRACK/></EDIT>"));
        }
        return project->addItemWithFilePath(fileName, "edit", name, String(), MediaId(id, 0x5b));
    }

    // Titles in the order the alerts appeared, so one comparison checks both which dialogs came up
    // and their sequence.
    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (int i = 0; i < AlertWindow::getNumScriptedAlertsShown(); ++i)
            titles.push_back(AlertWindow::getScriptedAlertShown(i).title.toCString());
        return titles;
    }
};

// Holds bare pointers, so the caller has to keep the items alive through their own references
// while the selection is in use.
Array<Selectable*> selectionOf(std::initializer_list<MediaObject*> items)
{
    Array<Selectable*> a;
    for (auto* i : items)
        a.add(i);
    return a;
}

// Builds the text box contents for a scripted alert as a pair: the name of the box, then the text
// typed into it.
StringArray nameField(const char* text)
{
    StringArray a;
    a.add("nm");
    a.add(text);
    return a;
}

/** name → "x,y,w,h" of every row of the set. */
std::map<std::string, std::string> rowsOf(const PropertySet& set)
{
    // Keyed by name, so the order of the rows does not matter, and two rows with the same name
    // would show up as one.
    std::map<std::string, std::string> rows;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        rows[set.getPropertyName(i).toCString()] =
            String::format("%d,%d,%d,%d", row->getGridX(), row->getGridY(), row->getGridWidth(), row->getGridHeight())
                .toCString();
    }
    return rows;
}
} // namespace

//==============================================================================
TEST_F(MediaItemFixture, TheRowsFollowTheKindOfItemAndWhetherItsFileExists)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    auto lost = addWave(2, "Lost", "lost.wav", false);
    auto midi = project->addItemWithFilePath("tune.mid", "midi", "Tune", String(), MediaId(3, 0x5b));
    ASSERT_TRUE(folder().getChildFile("tune.mid").replaceWithText("MThd"));
    auto edit = addEdit(4, "Song", "song.bvxedit");
    auto draft = addEdit(5, "Draft", "draft.bvxedit", false);
    // The expected positions are written out for seven rows: "delete" sits in the last one, y = 6,
    // and the preview starts at 3 with a height of 4 and so ends at 7. Another row count would
    // shift them, hence the assertion.
    const int r = window.getNumPropertyRows();
    ASSERT_EQ(r, 7);

    const std::map<std::string, std::string> common { { "name", "0,0,12,1" },       { "project", "0,1,12,1" },
                                                      { "file", "0,2,12,1" },       { "description", "12,0,20,2" },
                                                      { "delete", "0,6,8,1" },      { "view history...", "0,3,8,1" },
                                                      { "categories", "12,2,20,1" } };
    // Adds the rows of one kind of item to a copy of the common ones. insert does not replace an
    // existing key, so an extra row cannot override a common position.
    auto with = [&](std::map<std::string, std::string> extra) {
        auto all = common;
        all.insert(extra.begin(), extra.end());
        return all;
    };

    struct Case
    {
        MediaObject* item;
        std::map<std::string, std::string> rows;
    } cases[] = {
        { wave.get(), with({ { "delete source file", "0,5,8,1" },
                             { "edit audio file<p>", "0,4,8,1" },
                             { "preview", "8,3,24,4" } }) },
        { lost.get(), with({ { "find missing file", "0,5,8,1" }, { "preview", "8,3,24,4" } }) },
        { midi.get(), with({ { "delete source file", "0,5,8,1" }, { "preview", "8,3,24,4" } }) },
        { edit.get(), with({ { "open for editing", "24,6,8,1" },
                             { "create a copy", "12,3,8,1" },
                             { "export edit", "12,4,8,1" },
                             { "find referenced material", "12,5,8,1" },
                             { "import external files...", "12,6,8,1" },
                             { "create a new edit", "24,3,8,1" },
                             { "import material<p>", "24,4,8,1" } }) },
        { draft.get(), with({ { "create a new edit", "24,3,8,1" }, { "import material<p>", "24,4,8,1" } }) },
    };
    // The maps are compared whole, so an unexpected extra row fails just as a lost one does. That
    // is what shows, for example, that an edit without a file offers no "open for editing".
    for (auto& c : cases)
        EXPECT_EQ(rowsOf(MediaSelectableClass::getInstance()->getPropertyList(selectionOf({ c.item }))), c.rows)
            << c.item->getName();

    // With more than one item selected only the two delete rows remain, even though the wave and
    // the edit differ in kind.
    const auto several = MediaSelectableClass::getInstance()->getPropertyList(selectionOf({ wave.get(), edit.get() }));
    EXPECT_EQ(rowsOf(several),
              (std::map<std::string, std::string> { { "delete", "0,0,6,1" }, { "delete source file", "0,1,6,1" } }));

    // help texts and colours of a few rows
    const auto set = MediaSelectableClass::getInstance()->getPropertyList(selectionOf({ wave.get() }));
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        const String rowName(set.getPropertyName(i));
        if (rowName == "file")
        {
            EXPECT_EQ(row->getTipText(), "source file$mediasourcefile");
        }
        // Only button rows have a button colour; the cast gives null for the others and they are
        // passed over.
        if (auto* button = dynamic_cast<ButtonPropertyComponent*>(row.get()))
        {
            // Whatever is neither the history nor the audio file button must be one of the delete
            // buttons, so those need no names here.
            const Colour expected(rowName == "view history..."      ? SchemeColours::yellowButton
                                  : rowName == "edit audio file<p>" ? SchemeColours::actionButton
                                                                    : SchemeColours::deleteButton);
            EXPECT_EQ(button->getButtonColour(), expected) << rowName;
        }
    }
}

TEST_F(MediaItemFixture, PropertyValuesAnswerAndUnknownNamesAreIgnored)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    wave->setDescription("punchy");
    EXPECT_EQ(wave->getPropertyValue("name"), "Kick");
    EXPECT_EQ(wave->getPropertyValue("type"), "wave");
    EXPECT_EQ(wave->getPropertyValue("file"), "kick.wav");
    EXPECT_EQ(wave->getPropertyValue("project"), project->getName());
    EXPECT_EQ(wave->getPropertyValue("description"), "punchy");
    EXPECT_EQ(wave->getPropertyValue("delete"), "delete item");
    EXPECT_EQ(wave->getPropertyValue("view history..."), "view history...");
    // An unknown name comes back as it was asked for.
    EXPECT_EQ(wave->getPropertyValue("whatever"), "whatever");

    wave->setPropertyValue("whatever", "x");
    EXPECT_EQ(wave->getName(), "Kick");
    // '|' separates the description from the data stored after it, so it is removed from typed
    // text, and "soft|tail" becomes "softtail".
    wave->setPropertyValue("description", "soft|tail");
    EXPECT_EQ(wave->getDescription(), "softtail");

    // Project 0x77 is not loaded, so its name cannot be looked up and a placeholder is shown.
    MediaObjectPtr orphan(new MediaObject(MediaId(9, 0x77), "wave", "Far", "far.wav", String()));
    EXPECT_EQ(orphan->getPropertyValue("project"), "(project not found)");
}

//==============================================================================
TEST_F(MediaItemFixture, DeletingOneItemWithItsFileAsksThreeWays)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    // Copied up front, because the path is still needed after the item has left the project.
    const File f(wave->getFile());

    // The first round is cancelled to show that the question alone removes nothing, which also
    // leaves the item in place for the second round.
    AlertWindow::queueScriptedButton("cancel");
    MediaSelectableClass::getInstance()->deleteItems(selectionOf({ wave.get() }), false);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    // Three buttons, since the file can be kept or deleted besides cancelling.
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).buttonTexts.size(), 3);
    EXPECT_TRUE(AlertWindow::getScriptedAlertShown(0).message.contains(f.fullPath));
    EXPECT_EQ(project->getNumItems(), 1);

    AlertWindow::queueScriptedButton("delete file");
    MediaSelectableClass::getInstance()->deleteItems(selectionOf({ wave.get() }), false);
    EXPECT_EQ(project->getNumItems(), 0);
    EXPECT_FALSE(f.exists());
}

TEST_F(MediaItemFixture, DeletingAnEditOrAnItemWithoutFileAsksOnceAndAnEditTakesItsFile)
{
    auto edit = addEdit(1, "Song", "song.bvxedit");
    auto lost = addWave(2, "Lost", "lost.wav", false);
    const File editFile(edit->getFile());

    // Both take the short path with a single plain question: the edit because its file goes with
    // it, the wave because it has no file left to decide about.
    for (auto* item : { edit.get(), lost.get() })
    {
        // The record is emptied in each round so that the count of 1 and index 0 refer to this
        // item alone.
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("delete");
        MediaSelectableClass::getInstance()->deleteItems(selectionOf({ item }), false);
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "Are you sure you want to delete this item?");
    }
    EXPECT_EQ(project->getNumItems(), 0);
    EXPECT_FALSE(editFile.exists());
}

TEST_F(MediaItemFixture, ACutDeletesNothing)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    // The second argument marks a cut. Neither a question nor a removal may follow; compare the
    // calls with false in the tests above.
    MediaSelectableClass::getInstance()->deleteItems(selectionOf({ wave.get() }), true);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_EQ(project->getNumItems(), 1);
}

TEST_F(MediaItemFixture, DeletingSeveralItemsNamesTheFilesItWillDelete)
{
    Array<Selectable*> items;
    // Owns the items, as the selection holds only bare pointers. The file of the first one is
    // still asked for after all have been removed from the project.
    std::vector<MediaObjectPtr> kept;
    for (int i = 0; i < 23; ++i)
    {
        kept.push_back(addWave(i + 1, "take " + String(i), "take" + String(i) + ".wav"));
        items.add(kept.back().get());
    }

    AlertWindow::queueScriptedButton("cancel");
    MediaSelectableClass::getInstance()->deleteItems(items, false);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    const String message(AlertWindow::getScriptedAlertShown(0).message);
    EXPECT_TRUE(message.contains(kept[0]->getFile().fullPath));
    EXPECT_TRUE(message.contains(kept[19]->getFile().fullPath));
    // The message names 20 files at most. Of 23, those at index 0 to 19 are listed, index 20 is
    // the first left out, and 23 - 20 = 3 are counted as "more".
    EXPECT_FALSE(message.contains(kept[20]->getFile().fullPath));
    EXPECT_TRUE(message.contains("(and 3 more)"));

    // The answer that removes the items and keeps their files, which the last check confirms on
    // disk.
    AlertWindow::queueScriptedButton("just remove clips");
    MediaSelectableClass::getInstance()->deleteItems(items, false);
    EXPECT_EQ(project->getNumItems(), 0);
    EXPECT_TRUE(kept[0]->getFile().existsAsFile());
}

TEST_F(MediaItemFixture, AFileThatCannotBeDeletedIsReportedAndTheRestGoOn)
{
    // Root may delete from a read-only folder, so the error this test waits for would not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root from deleting";
    auto a = addWave(1, "A", "a.wav");
    // Placed in a folder of its own and in the middle of the selection, so that C shows the
    // deletion went on after the failure.
    auto b = addWave(2, "B", "locked/b.wav");
    auto c = addWave(3, "C", "c.wav");
    const File locked(folder().getChildFile("locked"));
    // Deleting a file needs write permission on its folder, not on the file. The permission is
    // given back right after the action, since the folder could not be emptied otherwise.
    ASSERT_TRUE(locked.setReadOnly(true, false));

    AlertWindow::queueScriptedButton("delete");
    // The second answer is for the error message. One "ok" suffices, as only one of the three
    // files fails.
    AlertWindow::queueScriptedButton("ok");
    MediaSelectableClass::getInstance()->setPropertyValue(selectionOf({ a.get(), b.get(), c.get() }),
                                                          "delete source file", String());
    (void) locked.setReadOnly(false, false);

    EXPECT_EQ(alertTitles(), (std::vector<std::string> { "Delete source files", "Error while deleting" }));
    EXPECT_FALSE(a->getFile().exists());
    EXPECT_TRUE(b->getFile().exists());
    EXPECT_FALSE(c->getFile().exists());
    EXPECT_EQ(project->getNumItems(), 3); // the items stay, their files missing
}

TEST_F(MediaItemFixture, TheClipboardCopyHoldsAudioAndMidiItemsButNeverEdits)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    // A stored length is set so that the copied clip has a known value to show, checked below as
    // "0.1".
    wave->setLength(0.1);
    auto edit = addEdit(2, "Song", "song.bvxedit");

    Array<XmlElement*> out;
    // With nothing but an edit selected no element is produced at all, not even an empty one.
    MediaSelectableClass::getInstance()->copyToClipboard(selectionOf({ edit.get() }), out);
    EXPECT_EQ(out.size(), 0);

    MediaSelectableClass::getInstance()->copyToClipboard(selectionOf({ wave.get(), edit.get() }), out);
    ASSERT_EQ(out.size(), 1);
    // The caller owns the elements it gets back. The clip read below belongs to this one and must
    // not be deleted separately.
    std::unique_ptr<XmlElement> set(out[0]);
    ASSERT_EQ(set->countChildren(), 1);
    auto* clip = set->getFirstChild();
    EXPECT_EQ(clip->getAttribute("name"), "Kick");
    EXPECT_EQ(clip->getAttribute("source"), wave->getMediaId().toString());
    EXPECT_EQ(clip->getAttribute("length"), "0.1");
}

//==============================================================================
TEST_F(MediaItemFixture, CopiesTakeTheFirstFreeName)
{
    // The source name is reduced to its base before "copy of" is put in front: "copy of Kick(2)"
    // becomes "Kick". "copy of Kick" is then taken by the other item and "(2)" by the source
    // itself, so the result is "(3)". Names are compared without regard to case, as "copy of kick"
    // blocks "copy of Kick". A number without brackets, as in "Snare 2", belongs to the name and
    // stays.
    struct Case
    {
        const char* source;
        std::vector<const char*> others;
        const char* expected;
    } cases[] = {
        { "Kick", { "copy of kick" }, "copy of Kick(2)" },
        { "copy of Kick(2)", { "copy of Kick" }, "copy of Kick(3)" },
        { "1234", {}, "copy of 1" },
        { "Snare 2", {}, "copy of Snare 2" },
        { "Hat (3)", {}, "copy of Hat " },
        { "Bass", {}, "copy of Bass" },
    };
    // Runs on across the cases so that no id is used twice in the project.
    int id = 1;
    for (auto& c : cases)
    {
        clearItems();
        auto source = addWave(id++, c.source, "src.wav");
        // These need no file, since it is the names of the items that decide which name is free.
        for (auto* other : c.others)
            project->addItemWithFilePath("x.wav", "wave", other, String(), MediaId(id++, 0x5b));
        auto copy = source->createCopy();
        ASSERT_NE(copy, nullptr) << c.source;
        EXPECT_EQ(copy->getName(), c.expected);
    }
}

TEST_F(MediaItemFixture, ACopyGetsABracketedFileNumberAndTheWholeDescription)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    wave->setDescription("dry");
    wave->setCategories("drums");
    auto copy = wave->createCopy();
    ASSERT_NE(copy, nullptr);
    // The number goes in front of the extension, and the copy starts at 2 because the original
    // counts as the first.
    EXPECT_EQ(copy->getFile().getFileName(), "kick(2).wav");
    // The full description also holds the data behind the plain text, so this covers more than
    // "dry".
    EXPECT_EQ(copy->getFullDescription(), wave->getFullDescription());
    EXPECT_TRUE(copy->getFile().existsAsFile());
}

//==============================================================================
TEST_F(MediaItemFixture, RenamingTheFile)
{
    // One typed name per way through the rename. The extension of the original is kept, so
    // "Boom.aiff" gives "Boom.wav". Typing the current name ends after the name box, which is then
    // the last alert. "other.wav" exists and has to be overwritten first, and "dir.wav" is a
    // folder, so overwriting it fails.
    struct Case
    {
        const char* typed;
        std::vector<const char*> answers; // after the name box
        const char* expectedFile;         // null: unchanged
        const char* lastAlertMessage;
    } cases[] = {
        { "Boom.aiff", { "don't rename" }, "Boom.wav", "Do you also want to change the name of the clip to \"Boom\"?" },
        { "kick.wav", {}, nullptr, "This will rename the file that this clip refers to.\n\nEnter a new name:" },
        { "/:*?", {}, nullptr, "the filename you entered wasn't legal" },
        { "other.wav",
          { "overwrite", "don't rename" },
          "other.wav",
          "Do you also want to change the name of the clip to \"other\"?" },
        { "dir.wav", { "overwrite" }, nullptr, "couldn't overwrite the existing file" },
    };
    for (auto& c : cases)
    {
        clearItems();
        // Files outlast clearItems. A "Boom.wav" or renamed "other.wav" from an earlier case would
        // bring up questions that the next case does not expect.
        for (auto* f : { "Boom.wav", "other.wav" })
            (void) folder().getChildFile(f).deleteFile();
        auto wave = addWave(1, "kick", "kick.wav");
        writeSmallWav(folder().getChildFile("other.wav"), 10);
        ASSERT_TRUE(folder().getChildFile("dir.wav").createDirectory());

        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("ok", nameField(c.typed));
        for (auto* a : c.answers)
            AlertWindow::queueScriptedButton(a);
        AlertWindow::queueScriptedButton("ok"); // for a message box, if any
        wave->renameFile();
        // The spare "ok" is not used in every case, and if left in the queue it would answer the
        // name box of the next one.
        AlertWindow::clearScriptedKeys();

        const int n = AlertWindow::getNumScriptedAlertsShown();
        ASSERT_GT(n, 0);
        // The last alert shows how far the rename got, whatever number of questions came before.
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(n - 1).message, c.lastAlertMessage) << c.typed;
        if (c.expectedFile == nullptr)
            EXPECT_EQ(wave->getFile().getFileName(), "kick.wav") << c.typed;
        else
        {
            EXPECT_EQ(wave->getFile().getFileName(), c.expectedFile) << c.typed;
            EXPECT_TRUE(wave->getFile().existsAsFile());
            EXPECT_FALSE(folder().getChildFile("kick.wav").exists());
        }
        // In no case does the item's own name change: either the rename stops early or the
        // question about it is answered with "don't rename".
        EXPECT_EQ(wave->getName(), "kick");
    }

    // "rename clip" renames the item too
    clearItems();
    auto wave = addWave(1, "kick", "kick.wav");
    // Typed without an extension; the item takes the name as it stands once "rename clip" is
    // chosen.
    AlertWindow::queueScriptedButton("ok", nameField("Thump"));
    AlertWindow::queueScriptedButton("rename clip");
    wave->renameFile();
    EXPECT_EQ(wave->getName(), "Thump");
    EXPECT_EQ(window.getSelectedItems().size(), 1);
}

//==============================================================================
TEST_F(MediaItemFixture, FindingAMissingFile)
{
    auto lost = addWave(1, "Lost", "lost.wav", false);
    // Two files of the wanted name in sister folders, so that one can be turned down and the
    // search has another to offer.
    writeSmallWav(File(home.file("search/a/lost.wav").c_str()));
    writeSmallWav(File(home.file("search/b/lost.wav").c_str()));

    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search"));
    // Turns down the first match; the "ok" after it accepts the second.
    AlertWindow::queueScriptedButton("cancel");
    AlertWindow::queueScriptedButton("ok");
    lost->findMissingFile();
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { "Search for file", "Found file", "Found file" }));
    EXPECT_TRUE(lost->getFile().existsAsFile());
    // Which of the two is found first depends on the order of the directory listing, so only the
    // common parent is checked.
    EXPECT_TRUE(lost->getFile().isAChildOf(File(home.file("search").c_str())));

    // none found
    auto other = addWave(2, "Gone", "gone.wav", false);
    AlertWindow::clearScriptedAlertsShown();
    AlertWindow::queueScriptedButton("search directory");
    chooser->queuePath(home.file("search"));
    AlertWindow::queueScriptedButton("ok");
    other->findMissingFile();
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { "Search for file", "Search for lost material" }));

    // an existing file only offers the browser
    AlertWindow::clearScriptedAlertsShown();
    // No alert answer is queued, because an item whose file exists goes straight to the chooser,
    // and the chosen path replaces the old one.
    chooser->queuePath(home.file("search/b/lost.wav"));
    lost->findMissingFile();
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_EQ(lost->getFile().fullPath, String(home.file("search/b/lost.wav").c_str()));
}

TEST_F(MediaItemFixture, TheFileRowOffersItsMenuOrSearchesAtOnce)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("open the folder containing this file...");
    // The value "$browse" stands for a click on the button of the row, not for a file name.
    wave->setPropertyValue("file", "$browse");
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(0).texts(),
              (std::vector<std::string> { "choose a different file for this clip to refer to...", "rename this file...",
                                          "open the folder containing this file..." }));
    ASSERT_EQ(launches.starts.size(), 1u);
    // Only the last argument is compared, as the command in front of it depends on the platform.
    EXPECT_EQ(launches.starts[0].back(), folder().fullPath.toCString());

    auto lost = addWave(2, "Lost", "lost.wav", false);
    AlertWindow::queueScriptedButton("cancel");
    lost->setPropertyValue("file", "$browse");
    // Still 1 from the wave above: the lost item skips the menu and goes directly to the search
    // dialog, which is cancelled here.
    EXPECT_EQ(menus.numShown(), 1);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { "Search for file" }));
}

//==============================================================================
TEST_F(MediaItemFixture, TheAudioFileMenuAndItsMinimiseSetting)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    testsupport::ScriptedPopupMenus menus;
    // The menu shows the setting as it was before the choice, and choosing it flips it. It starts
    // ticked, so the three rounds show on, off and on again.
    for (bool expectedTick : { true, false, true })
    {
        menus.chooseId(5);
        wave->showAudioFileMenu();
        EXPECT_EQ(menus.last().findId(5)->ticked, expectedTick);
        EXPECT_EQ(menus.last().findId(2)->text, "show this wave file in the file manager...");
    }

    // Item 1 passes on the file itself and item 2 the folder that holds it, as the two recorded
    // launches show.
    menus.chooseId(1);
    wave->showAudioFileMenu();
    menus.chooseId(2);
    wave->showAudioFileMenu();
    ASSERT_EQ(launches.starts.size(), 2u);
    EXPECT_EQ(launches.starts[0].back(), wave->getFile().fullPath.toCString());
    EXPECT_EQ(launches.starts[1].back(), folder().fullPath.toCString());

    // Item 4 makes a copy, so the project goes from one item to two and the new one becomes the
    // selection.
    menus.chooseId(4);
    wave->showAudioFileMenu();
    EXPECT_EQ(project->getNumItems(), 2);
    ASSERT_EQ(window.getSelectedItems().size(), 1);
    EXPECT_EQ(dynamic_cast<MediaObject*>(window.getSelectedItems()[0])->getName(), "copy of Kick");
}

TEST_F(MediaItemFixture, TheExternalEditorGetsThePathAsOneArgument)
{
    // Quotes and spaces in the name would break a command line put together as text.
    auto wave = addWave(1, "Kick", "my \"best\" kick.wav");
    auto lost = addWave(2, "Lost", "lost.wav", false);

    // The file is checked before the editor: no editor has been set yet, and the message is about
    // the file.
    lost->launchExternalEditor();
    EXPECT_EQ(window.getLastErrorBubbleText(), "couldn't find the wave file this clip refers to");

    setAppSetting("audioEditor", home.file("no/such/editor").c_str());
    wave->launchExternalEditor();
    EXPECT_EQ(window.getLastErrorBubbleText(), "no valid wave editor application has been selected");
    EXPECT_TRUE(launches.starts.empty());

    // The editor's path contains a space as well, so both arguments would show any wrong
    // splitting.
    const File editor(home.file("bin/wave editor").c_str());
    ASSERT_TRUE(editor.getParentDirectory().createDirectory());
    ASSERT_TRUE(editor.replaceWithText("#!/bin/sh\n"));
    setAppSetting("audioEditor", editor.fullPath);
    wave->launchExternalEditor();
    // Still the first launch, as neither refused attempt above started anything.
    ASSERT_EQ(launches.starts.size(), 1u);
    EXPECT_EQ(launches.starts[0],
              (std::vector<std::string> { editor.fullPath.toCString(), wave->getFile().fullPath.toCString() }));
}

//==============================================================================

TEST_F(MediaItemFixture, ReferencedSectionsAreWidenedLimitedAndMerged)
{
    // 8000 * 19 / 2 = 76000 samples at 8000 per second.
    writeSmallWav(folder().getChildFile("take.wav"), 8000 * 19 / 2); // 9.5 s
    writeSmallWav(folder().getChildFile("plain"), 8000 * 10);
    auto take = project->addItemWithFilePath("take.wav", "wave", "take", String(), MediaId(1, 0x5b));
    auto plain = project->addItemWithFilePath("plain", "wave", "plain", String(), MediaId(2, 0x5b));
    plain->setLength(10.0); // no extension: no reader gives its length, the stored one holds
    const MediaId gone(77, 0x5b);

    struct Section
    {
        double start, length;
    };
    // Each section is widened by the handle on both sides, kept at or above 0 and cut off 1 ms
    // after the end of the item. With a handle of 1, a section from 9 to 10 becomes 8 to 11 and is
    // cut to 9.501. In the last case 5 to 6 and 0 to 1 stay apart until 0.5 to 5.5 overlaps both,
    // which leaves 0 to 6.
    struct Case
    {
        double handle;
        std::vector<Section> sections;
        std::vector<std::pair<double, double>> expected;
    } cases[] = {
        { 0.0, { { 0, 1 }, { 1, 1 } }, { { 0, 2 } } },                 // touching ranges merge
        { 1.0, { { 0, 1 }, { 3, 1 } }, { { 0, 5 } } },                 // widened ranges touch
        { 0.5, { { 0, 1 }, { 3, 1 } }, { { 0, 1.5 }, { 2.5, 4.5 } } }, // and here they do not
        { 1.0, { { 9, 1 } }, { { 8, 9.501 } } },                       // limited to the item's length
        { 0.0, { { 12, 1 } }, {} },                                    // past the end adds nothing
        { 0.0, { { 5, 1 }, { 0, 1 }, { 0.5, 5 } }, { { 0, 6 } } },     // a late section joins both
    };
    for (auto& c : cases)
    {
        ReferencedMaterialList list(c.handle);
        for (auto& s : c.sections)
            list.addSection(s.start, s.length, take->getMediaId());
        std::vector<std::pair<double, double>> got;
        // An item without sections may have no ranges at all, so the null pointer is a normal
        // result here and leaves the list empty.
        if (auto* ranges = list.getRangesFor(take->getMediaId()))
            for (int i = 0; i < ranges->getNumRanges(); ++i)
                got.emplace_back(ranges->getStart(i), ranges->getEnd(i));
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(got.size(), c.expected.size()) << c.handle;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-6);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-6);
        }
    }

    // names of trimmed copies, the tolerance before a range and a missing item
    ReferencedMaterialList list(0.0);
    list.addSection(0, 1, take->getMediaId());
    list.addSection(4, 1, take->getMediaId());
    list.addSection(7, 1, take->getMediaId());
    list.addSection(2, 1, plain->getMediaId());
    list.addSection(0, 1, gone);
    // Three ranges of "take" and one of "plain"; the section of the item that is not in the
    // project adds none.
    EXPECT_EQ(list.getTotalNumRanges(), 4);
    EXPECT_EQ(list.getRangesFor(gone), nullptr);

    double start = -1, length = -1;
    // The first range keeps the plain file name and later ones get their position as a suffix
    // before the extension: take.wav, take_1.wav, take_2.wav. 3.9995 lies 0.5 ms before the range
    // at 4 and still belongs to it, while 3.99 is 10 ms away and finds nothing. A start of -1
    // marks a lookup that should fail.
    struct Lookup
    {
        double time;
        const MediaObject* item;
        const char* name;
        double start;
    } lookups[] = {
        { -3.0, take.get(), "take.wav", 0 },     // a negative time reads as 0
        { 3.9995, take.get(), "take_1.wav", 4 }, // within 1 ms before the range
        { 3.99, take.get(), "", -1 },
        { 7.5, take.get(), "take_2.wav", 7 },
        { 2.5, plain.get(), "plain", 2 },
    };
    for (auto& l : lookups)
    {
        // Reset each time, so that values left by the lookup before cannot pass for a result.
        start = length = -1;
        EXPECT_EQ(list.getTrimmedFileInfo(l.time, l.item->getMediaId(), start, length), l.name) << l.time;
        if (l.start >= 0)
        {
            EXPECT_NEAR(start, l.start, 1e-9);
            EXPECT_NEAR(length, 1.0, 1e-9);
        }
    }
    EXPECT_EQ(list.getTrimmedFileInfo(0.5, gone, start, length), "");

    // A second range turns up the numbering for a name without extension, where the suffix simply
    // goes at the end.
    list.addSection(5, 1, plain->getMediaId());
    EXPECT_EQ(list.getTrimmedFileInfo(5.5, plain->getMediaId(), start, length), "plain_1");
}

//==============================================================================
namespace
{
/** Runs a function on the message thread from inside a modal loop. */
struct DeferredCall : public MessageListener
{
    std::function<void()> call;
    // Called when the message loop delivers the posted message, so the function runs later, not at
    // the point where it is posted.
    void handleMessage(const Message&) override { call(); }
};
} // namespace

TEST_F(MediaItemFixture, AReadOnlyProjectRefusesACopyWithItsBubble)
{
    // a project file this version cannot read opens read-only
    const File lockedFile(home.file("locked/locked.brevalune").c_str());
    ASSERT_TRUE(lockedFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(lockedFile.replaceWithData("BP99", 4));
    ProjectPtr locked(new Project(lockedFile));
    // The rest of the test depends on this, since a writable project would simply make the copies.
    ASSERT_TRUE(locked->isReadOnly());
    writeSmallWav(lockedFile.getParentDirectory().getChildFile("kick.wav"));
    auto kick = locked->addItemWithFilePath("kick.wav", "wave", "Kick", String(), MediaId(1, locked->getProjectId()));
    ASSERT_NE(kick, nullptr);
    // Emptied so that the count of two below covers just the two attempts that follow.
    window.clearErrorBubbleTexts();

    EXPECT_EQ(kick->createCopy(), nullptr);
    // The same action through its property row. Pending messages are then dispatched, so that
    // anything the row posted has run before the bubbles are counted.
    kick->setPropertyValue("create a copy", String());
    pump.dispatchPending();
    EXPECT_EQ(window.getErrorBubbleTexts().size(), 2);
    EXPECT_EQ(window.getLastErrorBubbleText(), "Can't create a new item because this project is read-only");
    // A refusal must leave nothing half done: no second item, no copied file and no changed
    // selection.
    EXPECT_EQ(locked->getNumItems(), 1);
    EXPECT_FALSE(lockedFile.getParentDirectory().getChildFile("kick(2).wav").exists());
    EXPECT_EQ(window.getNumSelected(), 0);
}

TEST_F(MediaItemFixture, ViewHistoryShowsTheLinesUntilOk)
{
    auto wave = addWave(1, "Kick", "kick.wav");
    MediaHistory history;
    history.addImportedFrom("/mnt/old/kick.wav");
    history.addSubsection(1.0, 2.5);
    wave->setHistory(history);

    DeferredCall call;
    int rowsShown = -1;
    bool wasChild = false;
    // Captures the locals by reference, which holds because the modal call below does not return
    // before this has run and closed the view.
    call.call = [&] {
        auto* view = dynamic_cast<HistoryViewComponent*>(Component::getModalComponent());
        ASSERT_NE(view, nullptr);
        wasChild = view->getParentComponent() == &window;
        rowsShown = view->getNumRows();
        // Acts as a press of the OK button, which ends the modal loop. Without it the call that
        // opened the view would not return.
        view->actionCallback(view->getOkButton()->getName());
    };
    // Has to be posted before the view is opened: the next call blocks in the modal loop, and that
    // loop is what delivers the message.
    call.postMessage(new Message());
    wave->setPropertyValue("view history...", String());

    EXPECT_EQ(rowsShown, 2);
    EXPECT_TRUE(wasChild);
    EXPECT_EQ(Component::getModalComponent(), nullptr);
    EXPECT_EQ(wave->getHistory().getNumLines(), 2) << "looking changes nothing";
    // The view must also be gone from the window's children, not just no longer modal.
    for (int i = 0; i < window.getNumChildComponents(); ++i)
        EXPECT_EQ(dynamic_cast<HistoryViewComponent*>(window.getChildComponent(i)), nullptr);
}

TEST_F(MediaItemFixture, ImportExternalFilesAsksHowAndImportsWhatTheEditUsesFromElsewhere)
{
    // Kept in a variable for the whole test, so the project that the external clip refers to stays
    // loaded.
    ProjectPtr other(new Project(File(home.file("elsewhere/elsewhere.brevalune").c_str())));
    other->setProjectId(0x5e);
    writeSmallWav(other->getProjectDirectory().getChildFile("far.wav"));
    auto far = other->addItemWithFilePath("far.wav", "wave", "far away", String(), MediaId(7, 0x5e));
    auto near = addWave(2, "near", "near.wav");

    // Writes an edit whose first clip comes from this project, as source "5b/2", and on request a
    // second from the other one, "5e/7".
    auto writeEdit = [&](const String& fileName, bool withExternal) {
        String text("<EDIT><TRACK><CLIP name=\"n\" type=\"wave\" source=\"" + near->getMediaId().toString()
                    + "\" start=\"0\" length=\"0.05\"/>");
        if (withExternal)
            text << "<CLIP name=\"f\" type=\"wave\" source=\"" << far->getMediaId().toString()
                 << "\" start=\"1\" length=\"0.05\"/>";
        text << "</TRACK></EDIT>";
        EXPECT_TRUE(folder().getChildFile(fileName).replaceWithText(text));
    };
    // Opens the edit anew from its item and returns the project number of each clip on the first
    // track, so the result reflects what was saved.
    auto sourcesOf = [&](const MediaObjectPtr& item) {
        std::vector<int> projectIds;
        Edit edit(item);
        for (int c = 0; c < edit.getTrack(0)->getNumClips(); ++c)
            projectIds.push_back(edit.getTrack(0)->getClip(c)->getSourceId().getProjectId());
        return projectIds;
    };

    struct Case
    {
        const char* button;
        int newItems;
        std::vector<int> sourcesAfter;
    };
    // The cases build on each other and must stay in this order. Cancelling imports nothing, the
    // second case brings in the file but leaves the clip pointing at 0x5e, and the third redirects
    // it to 0x5b.
    const Case cases[] = { { "cancel", 0, { 0x5b, 0x5e } },
                           { "just import files", 1, { 0x5b, 0x5e } },
                           // the file came in with the case before: its item is reused
                           { "update edit", 0, { 0x5b, 0x5b } } };
    int id = 10;
    for (const auto& c : cases)
    {
        // Built from the id before it is raised, so each case gets its own file and an earlier
        // update cannot show in a later one.
        const String fileName("song" + String(id) + ".bvxedit");
        writeEdit(fileName, true);
        auto song = project->addItemWithFilePath(fileName, "edit", "Song", String(), MediaId(id++, 0x5b));
        // Counted after the edit itself was added, so the difference comes from the import alone.
        const int before = project->getNumItems();
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton(c.button);
        song->setPropertyValue("import external files...", String());
        ASSERT_GE(AlertWindow::getNumScriptedAlertsShown(), 1) << c.button;
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
                  "Do you also want to update the clips in this edit to point at the newly imported items?");
        EXPECT_EQ(project->getNumItems(), before + c.newItems) << c.button;
        EXPECT_EQ(sourcesOf(song), c.sourcesAfter) << c.button;
        if (c.newItems > 0)
        {
            // The imported item is appended at the end and keeps the name it had in its own
            // project.
            EXPECT_EQ(project->getItem(project->getNumItems() - 1)->getName(), "far away");
        }
    }

    // nothing external: said so
    writeEdit("plain.bvxedit", false);
    auto plain = project->addItemWithFilePath("plain.bvxedit", "edit", "Plain", String(), MediaId(30, 0x5b));
    AlertWindow::clearScriptedAlertsShown();
    AlertWindow::queueScriptedButton("just import files");
    // The question about updating clips comes up before the edit is searched, so even an edit
    // without external clips needs two answers.
    AlertWindow::queueScriptedButton("ok");
    plain->setPropertyValue("import external files...", String());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(1).message, "No external clips were found in this edit.");
}
