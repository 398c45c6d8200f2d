/*
 * Runs imports into a project and into the tracks of an edit, and checks the items, clips, copied
 * files and messages that result. Small WAV and MIDI files are generated in a temporary home, and
 * the answers to menus, file choosers and alerts are queued before the call that asks for them,
 * because that call returns when the import is over. The clipboard, selected project, alert queue,
 * chooser backend and non-local folder are shared beyond a single test, so fixtures and small
 * guards reset them. The derived fixtures run the base SetUp first and the base TearDown last.
 */
#include "library/audio/MidiFile.h"
#include "library/core/FileOutputStream.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "model/Clipboard.h"
#include "model/ProjectManager.h"
#include "model/SimpleFileArchive.h"
#include "wave/AudioFile.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/model/EditTestSupport.h"
#include "library/core/MessageManager.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
// Creates the parent folder too, so a test can write to "in/drums.wav" without further
// preparation. A failed ASSERT_TRUE leaves only this helper, not the test.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(File(path.c_str()).getParentDirectory().createDirectory());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize) bytes.size());
}

// Low byte first, as RIFF files store their numbers.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t) (v >> (8 * i)));
}

// Stores the low 16 bits and drops the rest.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back((uint8_t) v);
    b.push_back((uint8_t) (v >> 8));
}

/** A mono 16-bit WAV file of silence. */
void writeWav(const std::string& path, double seconds, int rate = 8000)
{
    // Fractions of a sample are cut off. 1.5 seconds at 8000 Hz give 12000 samples, or 24000 bytes
    // of data.
    const uint32_t numSamples = (uint32_t) (seconds * rate);
    std::vector<uint8_t> b { 'R', 'I', 'F', 'F' };
    // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's head make 36. The whole file is therefore 44 bytes longer than its samples.
    put32(b, 36 + numSamples * 2);
    b.insert(b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    // The format chunk has 16 bytes: format 1 for PCM, one channel, the sample rate, the bytes per
    // second, the bytes per sample frame and the bits per sample.
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, (uint32_t) rate);
    put32(b, (uint32_t) rate * 2);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), { 'd', 'a', 't', 'a' });
    put32(b, numSamples * 2);
    // The added bytes are zero, which is silence in signed 16-bit samples.
    b.resize(b.size() + numSamples * 2, 0);
    writeBytes(path, b);
}

/** A one-track MIDI file at 120 bpm whose last note ends at the given beat. */
void writeMidi(const std::string& path, double lastBeat)
{
    MidiMessageSequence seq;
    MidiMessage on(MidiMessage::noteOn(1, 60, (uint8) 100));
    on.setTimeStamp(0);
    seq.addEvent(on);
    MidiMessage off(MidiMessage::noteOff(1, 60));
    // Time stamps are in ticks, 96 to a beat: a last beat of 4 gives tick 384. The file carries no
    // tempo event, so MIDI's default of 120 bpm applies and the note lasts 2 seconds.
    off.setTimeStamp(lastBeat * 96);
    seq.addEvent(off);
    seq.pairNoteOffs();

    MidiFile file;
    // Must stay the same number as the factor used for the note-off's time stamp, or the length in
    // beats changes.
    file.setTimeFormat(96);
    file.addTrack(seq);
    ASSERT_TRUE(File(path.c_str()).getParentDirectory().createDirectory());
    // The stream is destroyed on return, before a test hands the file to an import.
    FileOutputStream out(File(path.c_str()), 0x1000);
    ASSERT_TRUE(file.writeTo(out));
}

// Keeps the order given, which tests rely on for the order of results and of pasted clips.
StringArray pathsOf(std::initializer_list<std::string> paths)
{
    StringArray a;
    for (auto& p : paths)
        a.add(String(p.c_str()));
    return a;
}

/** A project in its own folder of a temporary home, with scripted choosers. */
struct ProjectImportFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse. home comes first because the
    // project's path needs it, and the project goes before the window does.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project { new Project(File(home.file("songs/songs.brevalune").c_str())) };
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        // A fixed project id lets tests write expected media ids directly, such as MediaId(1,
        // 0x5a).
        project->setProjectId(0x5a);
        // The old backend is kept so that TearDown can put it back.
        previousChooser = filechooser::setBackend(chooser);
        // An answer left in the queue by an earlier test could otherwise answer a question of this
        // one.
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // The next getInstance() makes a new clipboard, so the test begins with an empty one. A
        // pointer to the old instance must not be kept across this.
        delete Clipboard::getInstance();
    }

    void TearDown() override
    {
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // The window lets go of its selection and its edit while the objects they refer to still
        // exist.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        delete Clipboard::getInstance();
        // every import selects its project, which lists it: leave no list behind
        ProjectManager::getInstance()->deselectProject();
        // The stored list has to be emptied before it is loaded again; in the other order the
        // manager would read the old projects back.
        setAppSetting("projects", String());
        ProjectManager::getInstance()->loadProjectList();
    }

    std::string file(const std::string& relative) const { return home.file(relative); }
};
} // namespace

//==============================================================================
TEST_F(ProjectImportFixture, DroppedFilesBecomeItemsByTheirKind)
{
    writeWav(file("in/drums.wav"), 1.5);
    writeMidi(file("in/tune.mid"), 4); // 2 s at 120 bpm
    writeMidi(file("in/other.rmi"), 2);
    writeBytes(file("in/notes.txt"), { 'h', 'i' });
    writeBytes(file("in/song.xml"), { '<', 'E', 'D', 'I', 'T', '/', '>' });
    // An edit file by its name, but with a TRACK at the root instead of an EDIT, so it must not
    // become an item.
    writeBytes(file("in/track.bvxedit"), { '<', 'T', 'R', 'A', 'C', 'K', '/', '>' });
    // XML that breaks off in the middle of a tag.
    writeBytes(file("in/broken.bvxedit"), { '<', 'E', 'D' });

    StringArray paths;
    for (const char* name : { "drums.wav", "tune.mid", "other.rmi", "notes.txt", "song.xml", "track.bvxedit",
                              "broken.bvxedit", "gone.wav" })
        paths.add(String(file(std::string("in/") + name).c_str()));
    paths.add(String(file("in").c_str())); // a folder is not a file

    RefCountedArray<MediaObject> results;
    project->importFiles(paths, results);

    // Nine paths give four items. The text file, the two unsuitable edit files, the missing file
    // and the folder are passed over, and the rest keep the order of the paths.
    ASSERT_EQ(results.size(), 4);
    const char* types[] = { "wave", "midi", "midi", "edit" };
    const char* names[] = { "drums", "tune", "other", "song" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(results[i]->getType(), String(types[i])) << i;
        EXPECT_EQ(results[i]->getName(), String(names[i])) << i;
    }

    // imported items go to the top, the last imported first; selecting the
    // project afterwards opened it again, so its items are read anew
    ASSERT_EQ(project->getNumItems(), 4);
    EXPECT_EQ(project->getItem(0)->getMediaId(), results[3]->getMediaId());
    EXPECT_EQ(project->getItem(3)->getMediaId(), results[0]->getMediaId());
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject(), project);

    EXPECT_NEAR(results[0]->getLength(), 1.5, 0.001);
    EXPECT_NEAR(results[1]->getLength(), 2.0, 0.001);
    EXPECT_EQ(results[0]->getDescription(), "imported from directory: " + String(file("in").c_str()));
    EXPECT_EQ(results[3]->getDescription(), String("imported edit"));
    EXPECT_EQ(results[0]->getHistory().toString(), "imported from: " + String(file("in/drums.wav").c_str()));
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0); // dropped files ask nothing

    // the same file again: the first item, its history set anew
    const MediaId drums(results[0]->getMediaId());
    // Changes the history first, so that the check below can tell a renewed history from one
    // merely left as it was.
    project->getItemForId(drums)->setHistory(MediaHistory("something else"));
    RefCountedArray<MediaObject> again;
    project->importFiles(pathsOf({ file("in/drums.wav") }), again);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0]->getMediaId(), drums);
    EXPECT_EQ(project->getItemForId(drums)->getHistory().toString(),
              "imported from: " + String(file("in/drums.wav").c_str()));
    EXPECT_EQ(project->getNumItems(), 4);
}

TEST_F(ProjectImportFixture, InvalidAndReadOnlyProjectsImportNothing)
{
    writeWav(file("in/drums.wav"), 1);
    RefCountedArray<MediaObject> results;

    // A project id of 0 makes the project invalid, though its file could be written.
    project->setProjectId(0);
    project->importFiles(pathsOf({ file("in/drums.wav") }), results);
    EXPECT_EQ(results.size(), 0);

    // a project "file" that is a folder cannot be written
    ProjectPtr readOnly(new Project(File(file("in").c_str())));
    // With a valid id, the read-only state is the one reason left for refusing the import.
    readOnly->setProjectId(0x5b);
    ASSERT_TRUE(readOnly->isReadOnly());
    readOnly->importFiles(pathsOf({ file("in/drums.wav") }), results);
    EXPECT_EQ(results.size(), 0);
    EXPECT_EQ(window.getErrorBubbleTexts().size(), 0); // silent for dropped files

    testsupport::ScriptedPopupMenus menus;
    readOnly->showImportMenu(results, true, false);
    EXPECT_EQ(window.getLastErrorBubbleText(), String("Can't import into this project, because it's read-only"));
    // The refusal comes before the menu and the chooser, so the user isn't asked for a file that
    // can't be taken.
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_EQ(chooser->getRequests().size(), 0u);
}

TEST_F(ProjectImportFixture, TheImportMenuAndTheFileChooser)
{
    writeWav(file("in/drums.wav"), 1);
    writeBytes(file("in/notes.txt"), { 'h', 'i' });
    RefCountedArray<MediaObject> results;

    testsupport::ScriptedPopupMenus menus;
    // Entry 1 imports a file, 2 a folder and 4 an archive.
    menus.chooseId(1);
    chooser->queuePath(file("in/notes.txt"));
    // Answers the message about the text file. A file picked in the chooser is refused aloud,
    // unlike a dropped one.
    AlertWindow::queueScriptedButton("ok");
    project->showImportMenu(results, true, false);

    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(0).texts().size(), 3u);
    EXPECT_NE(menus.shown(0).findId(1), nullptr);
    EXPECT_EQ(menus.shown(0).findId(2)->text, "import all files in a directory...");
    // Asserted before the pointer is used, so a missing entry ends the test instead of crashing
    // it.
    ASSERT_NE(menus.shown(0).findId(4), nullptr);
    EXPECT_EQ(menus.shown(0).findId(4)->text, "unpack an archive and add it to this project...");
    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Select a file to import..");
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, String("Couldn't handle this file format"));
    EXPECT_EQ(results.size(), 0);

    // without the folder choice, and with the menu skipped
    chooser->queuePath(file("in/drums.wav"));
    // The first flag withholds the folder choice, the second skips the menu and goes straight to
    // the chooser. The count of menus shown therefore stays at 1.
    project->showImportMenu(results, false, true);
    EXPECT_EQ(menus.numShown(), 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0]->getType(), String("wave"));
    EXPECT_EQ(getLastPath("importFile").fullPath, String(file("in/drums.wav").c_str()));

    // nothing chosen: nothing imported
    menus.dismiss();
    project->showImportMenu(results, true, false);
    // Still the two requests from before: a dismissed menu must not lead on to a chooser.
    EXPECT_EQ(chooser->getRequests().size(), 2u);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(ProjectImportFixture, ImportingAFolder)
{
    // The folder has one usable file, one of a kind that can't be imported and a sub-folder, whose
    // presence is what brings up the question.
    writeWav(file("folder/a.wav"), 1);
    writeBytes(file("folder/readme.txt"), { 'x' });
    writeMidi(file("folder/sub/b.mid"), 2);

    testsupport::ScriptedPopupMenus menus;
    RefCountedArray<MediaObject> results;

    // sub-folders declined
    menus.chooseId(2);
    chooser->queuePath(file("folder"));
    AlertWindow::queueScriptedButton("no");
    project->showImportMenu(results, true, false);
    // The question is the one alert shown: unlike a file picked by hand, readme.txt is skipped
    // without a message.
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              String("Do you want to search all sub-directories in this directory as well?"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0]->getName(), String("a"));

    // and taken
    menus.chooseId(2);
    chooser->queuePath(file("folder"));
    AlertWindow::queueScriptedButton("yes");
    project->showImportMenu(results, true, false);
    // results is added to and not cleared: one entry from the first import, then "a" again and "b"
    // from the sub-folder. The project itself holds just two items.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[1]->getMediaId(), results[0]->getMediaId()); // already there: the same item
    EXPECT_EQ(results[2]->getName(), String("b"));
    EXPECT_EQ(project->getNumItems(), 2);

    // a folder without sub-folders asks nothing
    menus.chooseId(2);
    chooser->queuePath(file("folder/sub"));
    project->showImportMenu(results, true, false);
    // The count stays at 2 from the imports before. "b" is known already, so results grows by one
    // while the project doesn't.
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
    EXPECT_EQ(results.size(), 4);
}

TEST_F(ProjectImportFixture, AFolderImportRunsAsAModalTaskUnderTheOverlay)
{
    writeWav(file("loops/a.wav"), 1);
    writeWav(file("loops/b.wav"), 1);
    writeWav(file("loops/more/c.wav"), 1);
    // The task asks its question through the message loop and waits for the
    // answer, so the loop turns under the overlay however fast the walk is.
    AudioFile::setFolderTreatedAsNonLocal(File(file("loops").c_str()));
    // A destructor does the reset, because a failing ASSERT returns from the test early and would
    // otherwise leave the folder marked for later tests.
    struct NonLocalReset
    {
        ~NonLocalReset() { AudioFile::setFolderTreatedAsNonLocal(File::nonexistent); }
    } nonLocalReset;

    // each turn of the modal loop notes whether the overlay covers the window
    int turns = 0, turnsUnderOverlay = 0;
    // The hook replaces one turn of the modal loop and passes on the dispatcher's result. It
    // refers to local variables, so it has to be removed before the test returns.
    MainWindow::setModalDispatchForTesting([&] {
        ++turns;
        turnsUnderOverlay += window.getInterrupter() != nullptr ? 1 : 0;
        return MessageManager::getInstance()->dispatchNextMessage();
    });

    testsupport::ScriptedPopupMenus menus;
    RefCountedArray<MediaObject> results;
    menus.chooseId(2);
    chooser->queuePath(file("loops"));
    // The two questions are answered in different ways, the first by a key and the second by a
    // button.
    AlertWindow::queueScriptedKey('y'); // search the sub-folders too
    AlertWindow::queueScriptedButton("make local copy");
    project->showImportMenu(results, true, false);
    MainWindow::setModalDispatchForTesting(nullptr);

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              String("Do you want to search all sub-directories in this directory as well?"));
    EXPECT_TRUE(AlertWindow::getScriptedAlertShown(1).message.endsWith(
        "\n\n..do you want to make a local copy of the file before importing it?"));
    // Without this check the comparison after it would also pass if the loop never ran, as 0
    // equals 0.
    EXPECT_GT(turns, 0);
    EXPECT_EQ(turnsUnderOverlay, turns);
    // The overlay must be gone again once the import has returned.
    EXPECT_EQ(window.getInterrupter(), nullptr);
    EXPECT_FALSE(window.isLastTaskInBackground());

    ASSERT_EQ(results.size(), 3);
    std::vector<std::string> names;
    for (auto* item : results)
        names.emplace_back(item->getName().toCString());
    // Sorted first, so the test doesn't depend on the order in which the folder is walked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(project->getNumItems(), 3);
}

//==============================================================================
/** Files on a volume treated as networked or removable: the local-copy question. */
struct LocalCopyFixture : public ProjectImportFixture
{
    void SetUp() override
    {
        // Runs first, as saving the project below needs the state it sets up.
        ProjectImportFixture::SetUp();
        for (const char* name : { "a", "b", "c", "d", "e" })
            writeWav(file(std::string("net/") + name + ".wav"), 0.5);
        // Half as long as net/a.wav, so its size tells whether the import has overwritten it.
        writeWav(file("songs/a.wav"), 0.25); // the project's folder holds an a.wav already
        ASSERT_TRUE(project->save());
        AudioFile::setFolderTreatedAsNonLocal(File(file("net").c_str()));
    }
    void TearDown() override
    {
        // The mark outlives the fixture object, so it must be cleared here or later tests would
        // get the local-copy question too.
        AudioFile::setFolderTreatedAsNonLocal(File::nonexistent);
        ProjectImportFixture::TearDown();
    }

    // Gives the parent folder and file name of each item, such as "songs/b.wav", which shows
    // whether the item uses the copy or the original. Sorting makes the order of the import
    // irrelevant.
    std::vector<std::string> fileNamesOf(const RefCountedArray<MediaObject>& results) const
    {
        std::vector<std::string> names;
        for (auto* item : results)
            names.emplace_back(item->getFile().getParentDirectory().getFileName().toCString() + std::string("/")
                               + item->getFile().getFileName().toCString());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LocalCopyFixture, AFolderWalkAsksOnceAndCopiesAllFiveNextToTheProject)
{
    testsupport::ScriptedPopupMenus menus;
    RefCountedArray<MediaObject> results;
    menus.chooseId(2);
    chooser->queuePath(file("net"));
    // One answer is queued for five files: in a folder walk, "make local copy" has to hold for the
    // rest as well.
    AlertWindow::queueScriptedButton("make local copy");
    project->showImportMenu(results, true, false);

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_TRUE(AlertWindow::getScriptedAlertShown(0).message.startsWith(
        "This file is stored on a networked or removable disk drive:\n\n" + String(file("net/").c_str())));
    EXPECT_TRUE(AlertWindow::getScriptedAlertShown(0).message.endsWith(
        "\n\n..do you want to make a local copy of the file before importing it?"));
    // a.wav was taken in the project's folder: its copy is a(2).wav
    EXPECT_EQ(fileNamesOf(results), (std::vector<std::string> { "songs/a(2).wav", "songs/b.wav", "songs/c.wav",
                                                                "songs/d.wav", "songs/e.wav" }));
    // The history names the copy in the project's folder, not the file on the marked volume.
    for (auto* item : results)
        EXPECT_EQ(item->getHistory().toString(), "imported from: " + item->getFile().fullPath);
    EXPECT_TRUE(File(file("net/a.wav").c_str()).existsAsFile()) << "the originals stay";
    // 0.25 seconds at 8000 Hz are 2000 samples of 2 bytes, after a 44-byte header. The file from
    // net would have 8044 bytes.
    EXPECT_EQ(File(file("songs/a.wav").c_str()).getSize(), 44 + 4000) << "the file already there is left alone";
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject(), project);
}

TEST_F(LocalCopyFixture, DontCopyAsksAgainForEachFileAndImportsThemInPlace)
{
    RefCountedArray<MediaObject> results;
    // Five answers for five files: unlike "make local copy", "don't copy" counts for a single
    // file.
    for (int i = 0; i < 5; ++i)
        AlertWindow::queueScriptedButton("don't copy");
    project->importFiles(
        pathsOf({ file("net/a.wav"), file("net/b.wav"), file("net/c.wav"), file("net/d.wav"), file("net/e.wav") }),
        results);

    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 5);
    EXPECT_EQ(fileNamesOf(results),
              (std::vector<std::string> { "net/a.wav", "net/b.wav", "net/c.wav", "net/d.wav", "net/e.wav" }));
    // The name a copy of a.wav would have been given, so its absence shows that nothing was
    // copied.
    EXPECT_FALSE(File(file("songs/a(2).wav").c_str()).exists());
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject(), project);

    // a file on a local volume is never asked about
    writeWav(file("local/f.wav"), 0.5);
    project->importFiles(pathsOf({ file("local/f.wav") }), results);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 5);
    // Five files from the marked folder and one from the local one, all in the same results array.
    EXPECT_EQ(results.size(), 6);
}

//==============================================================================
// Menu item 4: an archive chosen and unpacked into the project.
TEST_F(ProjectImportFixture, UnpackingAnArchiveFromTheImportMenu)
{
    ASSERT_TRUE(project->save());
    const File src(File(file("src").c_str()));
    ASSERT_TRUE(src.createDirectory());
    {
        ProjectPtr other(new Project(src.getChildFile("other.brevalune")));
        // Item 1 belongs to the other project here. After unpacking it is expected with the id of
        // the project that took it in, MediaId(1, 0x5a).
        other->addItemWithFilePath("z.wav", "wave", "z", "", MediaId(1, other->getProjectId()));
        ASSERT_TRUE(other->save());
    }
    writeWav(file("src/z.wav"), 0.5);
    const File good(File(file("good.bvxarch").c_str()));
    {
        // The archive is built and closed in its own scope, with the index written after both
        // files, before the import opens it.
        SimpleFileArchive archive(good, SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.addFile(src.getChildFile("other.brevalune"), src, ArchiveCompression::none));
        ASSERT_TRUE(archive.addFile(src.getChildFile("z.wav"), src, ArchiveCompression::flac));
        ASSERT_TRUE(archive.writeIndex());
    }
    writeBytes(file("bad.bvxarch"), { 'B', 'V', 'X', 'A', 0xff, 0xff, 0, 0 });
    // It still gets a valid id, so that being read-only is what stops the import.
    ProjectPtr readOnly(new Project(File(file("src").c_str()))); // a folder: cannot be written
    readOnly->setProjectId(0x5b);

    struct Case
    {
        const char* name;
        Project* target;
        const char* archive;
        int itemsAfter;
        const char* bubble;
    } cases[] = {
        { "valid", project.get(), "good.bvxarch", 1, nullptr },
        { "invalid", project.get(), "bad.bvxarch", 1, "this file wasn't a valid brevalune archive file" },
        { "read-only", readOnly.get(), "good.bvxarch", 0, "Can't import into this project, because it's read-only" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Messages are cleared for each row, or the "valid" row couldn't check that none appeared
        // and a later row might match an old one.
        window.clearErrorBubbleTexts();
        testsupport::ScriptedPopupMenus menus;
        menus.chooseId(4);
        chooser->queuePath(file(c.archive));
        RefCountedArray<MediaObject> results;
        c.target->showImportMenu(results, true, false);

        EXPECT_EQ(c.target->getNumItems(), c.itemsAfter);
        if (c.bubble != nullptr)
            EXPECT_EQ(window.getLastErrorBubbleText(), String(c.bubble));
        else
            EXPECT_EQ(window.getErrorBubbleTexts().size(), 0);
    }
    ASSERT_EQ(chooser->getRequests().size(), 2u) << "a read-only project shows no chooser";
    EXPECT_EQ(chooser->getRequests()[0].title, "Select the archive to import..");
    auto item = project->getItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getMediaId(), MediaId(1, 0x5a));
    // The audio file lands right beside the project, without the src folder it came from.
    EXPECT_EQ(item->getFile().fullPath, String(file("songs/z.wav").c_str()));
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject(), project);
    // The chosen path is remembered even though the last archive turned out to be invalid.
    EXPECT_EQ(getLastPath("importFile").fullPath, String(file("bad.bvxarch").c_str()));
}

//==============================================================================
TEST_F(ProjectImportFixture, RemovingAnItemDropsItsCopiedClipsAndCanDeleteItsFile)
{
    writeWav(file("in/drums.wav"), 1);
    writeWav(file("in/bass.wav"), 1);
    RefCountedArray<MediaObject> results;
    project->importFiles(pathsOf({ file("in/drums.wav"), file("in/bass.wav") }), results);
    ASSERT_EQ(results.size(), 2);
    // The ids are copied now because the references in results are dropped before the items are
    // removed.
    const MediaId drums(results[0]->getMediaId()), bass(results[1]->getMediaId());

    Array<Selectable*> items;
    items.add(results[0]);
    items.add(results[1]);
    Array<XmlElement*> out;
    MediaSelectableClass::getInstance()->copyToClipboard(items, out);
    // Both items go into a single element, one child for each.
    ASSERT_EQ(out.size(), 1);
    Clipboard::getInstance()->addItem(out[0]);
    // The element still belongs to the caller after addItem, so the test deletes it; the clipboard
    // is used further on and therefore must hold a copy.
    delete out[0];
    results.clear();

    // With false the item leaves the project but its file stays on disk. The clip made from it
    // disappears from the clipboard, while the one of the other item remains.
    ASSERT_TRUE(project->removeItem(drums, false));
    EXPECT_TRUE(File(file("in/drums.wav").c_str()).exists());
    ASSERT_EQ(Clipboard::getInstance()->getNumItems(), 1);
    ASSERT_EQ(Clipboard::getInstance()->getItem(0)->countChildren(), 1);
    EXPECT_EQ(Clipboard::getInstance()->getItem(0)->getFirstChild()->getAttribute("source"), bass.toString());

    // With true the file is deleted as well. The copied set loses its last clip, so it is taken
    // off the clipboard altogether.
    ASSERT_TRUE(project->removeItem(bass, true));
    EXPECT_FALSE(File(file("in/bass.wav").c_str()).exists());
    EXPECT_EQ(Clipboard::getInstance()->getNumItems(), 0);
    EXPECT_EQ(project->getNumItems(), 0);
    EXPECT_FALSE(project->removeItem(bass, true)); // gone already
}

//==============================================================================
/** An edit of an item of the project, shown in the main window. */
struct EditImportFixture : public ProjectImportFixture
{
    MediaObjectPtr editItem;
    std::unique_ptr<Edit> edit;

    void SetUp() override
    {
        ProjectImportFixture::SetUp();
        // The edit is an item of the project itself, so item counts in these tests start at 1, not
        // 0.
        editItem = project->addItemWithFilePath("song.bvxedit", "edit", "Song", String(), MediaId(1, 0x5a));
        edit = std::make_unique<Edit>(editItem);
        auto e = parse("<EDIT><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        // Without snapping, clips keep the exact times the tests expect, such as 4.5 seconds.
        edit->setSnapToTimecode(false);
        window.setCurrentEdit(edit.get());
    }

    void TearDown() override
    {
        // The window holds a plain pointer to the edit, so it has to let go of the selection and
        // the edit before the edit is destroyed.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        edit.reset();
        ProjectImportFixture::TearDown();
    }
};

TEST_F(EditImportFixture, DroppedFilesAreImportedAndPastedEndToEnd)
{
    writeWav(file("in/a.wav"), 1.5);
    writeWav(file("in/b.wav"), 2);
    writeBytes(file("in/c.txt"), { 'x' });

    // A clip selected beforehand on the other track shows that the paste replaces the selection,
    // and that undo leaves earlier clips alone.
    auto* kept = addClip(*edit->getTrack(0), 0, 1);
    window.select(kept, false);
    edit->setPasteLocation(3, 1);
    // Starts a new transaction, so the single undo below takes back the whole drop and not the
    // clip added before it.
    edit->getUndoManager().beginNewTransaction("drop");
    // The text file sits between the two audio files to show that it leaves no gap: the first clip
    // runs from 3 to 4.5 and the second from 4.5 to 6.5.
    edit->importFiles(pathsOf({ file("in/a.wav"), file("in/c.txt"), file("in/b.wav") }));

    Track& t = *edit->getTrack(1);
    ASSERT_EQ(t.getNumClips(), 2);
    EXPECT_DOUBLE_EQ(t.getClip(0)->getStart(), 3.0);
    EXPECT_NEAR(t.getClip(0)->getEnd(), 4.5, 1e-6);
    EXPECT_NEAR(t.getClip(1)->getStart(), 4.5, 1e-6);
    EXPECT_NEAR(t.getClip(1)->getEnd(), 6.5, 1e-6);
    EXPECT_EQ(t.getClip(0)->getSourceId(), project->getItem(1)->getMediaId()); // a.wav, under b.wav
    // The edit's own item and the two audio files; the text file adds none.
    EXPECT_EQ(project->getNumItems(), 3);

    // the pasted clips are selected, not the project items
    EXPECT_EQ(window.getNumSelected(), 2);
    EXPECT_EQ(window.getSelected(0), t.getClip(0));

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(t.getNumClips(), 0);
    EXPECT_EQ(edit->getTrack(0)->getNumClips(), 1);
}

TEST_F(EditImportFixture, TheImportButtonTakesTheChosenFile)
{
    writeWav(file("in/a.wav"), 1);
    edit->setPasteLocation(2, 0);

    testsupport::ScriptedPopupMenus menus;
    menus.chooseId(1);
    chooser->queuePath(file("in/a.wav"));
    edit->showImportMenu(false);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(0).texts().size(), 1u); // no folder choice in an edit
    ASSERT_EQ(edit->getTrack(0)->getNumClips(), 1);
    // The clip starts at the paste location set above, time 2 on track 0.
    EXPECT_DOUBLE_EQ(edit->getTrack(0)->getClip(0)->getStart(), 2.0);

    // skipped menu, cancelled chooser: nothing
    edit->showImportMenu(true);
    EXPECT_EQ(menus.numShown(), 1);
    EXPECT_EQ(edit->getTrack(0)->getNumClips(), 1);
}

// Garbage saved under an audio name, brought in by each road into an edit:
// the user is told, and no item, clip or copied file is left.
TEST_F(EditImportFixture, AnUnreadableAudioFileIsRefusedWithAMessageAndAddsNothing)
{
    writeBytes(file("in/noise.wav"), { 'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', ' ', 'f', 'i', 'l', 'e' });
    // Has the right first bytes but ends before a format or data chunk, so a check of the tag
    // alone would let it through.
    writeBytes(file("net/noise.wav"), { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' }); // cut off
    AudioFile::setFolderTreatedAsNonLocal(File(file("net").c_str()));
    // Clears the mark even when a failing ASSERT ends the test early.
    struct Unmark
    {
        ~Unmark() { AudioFile::setFolderTreatedAsNonLocal(File::nonexistent); }
    } unmark;

    struct Road
    {
        const char* name;
        std::string path;
        std::function<void()> import;
        int alerts; // the local-copy question comes first
    };
    const Road roads[] = {
        { "import command", file("in/noise.wav"),
          [&] {
              chooser->queuePath(file("in/noise.wav"));
              edit->showImportMenu(true);
          },
          1 },
        { "dropped on the edit", file("in/noise.wav"), [&] { edit->importFiles(pathsOf({ file("in/noise.wav") })); },
          1 },
        { "copied from a network disk", file("net/noise.wav"),
          [&] {
              AlertWindow::queueScriptedButton("make local copy");
              edit->importFiles(pathsOf({ file("net/noise.wav") }));
          },
          2 },
    };

    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        // Starts the count anew, so the expected number of alerts applies to this road alone.
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("ok");
        road.import();

        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), road.alerts);
        // The refusal is the last alert: the first one on the direct roads, the second on the
        // network road, after the question about copying. It names the path the user gave and not
        // that of the copy.
        const String message(AlertWindow::getScriptedAlertShown(road.alerts - 1).message);
        EXPECT_TRUE(message.contains(String(road.path.c_str()))) << message;
        EXPECT_TRUE(message.contains("could not be read")) << message;
        EXPECT_EQ(project->getNumItems(), 1) << "only the edit's own item";
        EXPECT_EQ(edit->getTrack(0)->getNumClips() + edit->getTrack(1)->getNumClips(), 0);
        // On the network road the file is copied before it proves unreadable, so the copy has to
        // be removed again.
        EXPECT_FALSE(File(file("songs/noise.wav").c_str()).exists()) << "no copy left behind";
        // Drops answers that were not used up, which could otherwise answer a question on the next
        // road.
        AlertWindow::clearScriptedKeys();
    }
}

TEST_F(EditImportFixture, PastingProjectItems)
{
    auto wave = project->addItemWithFilePath("x.wav", "wave", "x", String(), MediaId(7, 0x5a));
    // No x.wav is written, so the length is set by hand; the pasted clip takes its 3 seconds from
    // the item.
    wave->setLength(3);
    auto* other = addClip(*edit->getTrack(1), 10, 2);
    // A selected clip on another track must not draw the paste away from the paste location.
    window.select(other, false);
    edit->setPasteLocation(0, 0);

    // Puts something else on the clipboard, to show that pasting replaces it. The parsed element
    // is destroyed at the end of this statement, so the clipboard has to keep its own copy.
    Clipboard::getInstance()->addItem(parse("<TRACKSET/>").get());
    RefCountedArray<MediaObject> items;
    items.add(wave.get());
    edit->pasteMediaObjects(items);

    // the clipboard holds the items' clip set now, and it was pasted at the paste target
    ASSERT_EQ(Clipboard::getInstance()->getNumItems(), 1);
    EXPECT_TRUE(Clipboard::getInstance()->getItem(0)->matchesTag("CLIPSET"));
    ASSERT_EQ(edit->getTrack(0)->getNumClips(), 1);
    EXPECT_DOUBLE_EQ(edit->getTrack(0)->getClip(0)->getLength(), 3.0);

    // nothing to paste: nothing happens
    edit->pasteMediaObjects(RefCountedArray<MediaObject>());
    EXPECT_EQ(edit->getTrack(0)->getNumClips(), 1);
}

TEST_F(EditImportFixture, ADroppedMidiFileUnfoldsIntoClips)
{
    writeMidi(file("in/tune.mid"), 4);
    edit->setPasteLocation(3, 0);
    // Lets one undo take back the whole import, as the end of the test checks.
    edit->getUndoManager().beginNewTransaction("drop");
    edit->importFiles(pathsOf({ file("in/tune.mid") }));

    Track& t = *edit->getTrack(0);
    ASSERT_EQ(t.getNumClips(), 1);
    EXPECT_TRUE(t.getClip(0)->isMidi());
    // The note starts at beat 0 of the file, so the clip begins exactly at the paste location.
    EXPECT_DOUBLE_EQ(t.getClip(0)->getStart(), 3.0);
    EXPECT_NEAR(t.getClip(0)->getEnd(), 5.0, 1e-6);        // 4 beats at 120 bpm
    EXPECT_EQ(edit->getTempoSequence().getNumTempos(), 1); // the file has no tempo map

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(t.getNumClips(), 0);
}
