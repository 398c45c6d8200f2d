/*
 * Runs real exports of a small project inside a temporary home folder and inspects what lands on
 * disk. The fixture builds audio files with computable samples, a project and an edit; a test then
 * calls exportItems or drives ExportDialogue, opens the result as a new Project and compares
 * files, ids and clip offsets with the source. Alerts, file choosers, menus, free space and the
 * stop check are scripted through process-wide hooks, so answers must be queued before the call
 * that needs them and the hooks reset afterwards.
 */
#include "library/core/MessageManager.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/ExportDialogue.h"
#include "model/Exporter.h"
#include "model/ProjectManager.h"
#include "model/SimpleFileArchive.h"
#include "model/Track.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/posix/FileCalls.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

using namespace VOKA;

namespace
{
// Samples per second of the generated WAV files. The tests also multiply clip offsets by it to get
// sample positions, so the writer and the comparisons must share this one value.
constexpr int rate = 8000;

/** A mono 16-bit WAV whose sample n holds (n * step + seed) & 0x7fff, so
    every stretch of every file is told apart by its samples. */
void writeRampWav(const File& f, double seconds, int seed)
{
    // A fatal assertion in a helper returns from the helper only, so the calling test carries on
    // and fails again later where it needs the file.
    ASSERT_TRUE(f.getParentDirectory().createDirectory());
    // A fraction of a sample is cut off; 0.5 seconds gives 4000 samples, or 8000 bytes of data.
    const uint32_t n = (uint32_t) (seconds * rate);
    std::vector<uint8_t> b { 'R', 'I', 'F', 'F' };
    // WAV fields are little-endian, so the low byte goes first whatever the byte order of the
    // machine running the test.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t) (v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        b.push_back((uint8_t) v);
        b.push_back((uint8_t) (v >> 8));
    };
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of the fmt chunk and 8
    // of the data chunk's header make 36, plus two bytes a sample. For 2 seconds that is 36 +
    // 32000 = 32036.
    put32(36 + n * 2);
    b.insert(b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32(16);
    // Format tag 1 is uncompressed PCM; the 1 after it is the channel count.
    put16(1);
    put16(1);
    put32(rate);
    // Bytes per second, then bytes per sample frame and bits per sample: these three must agree
    // with the mono 16-bit layout, or a reader may work out a wrong length.
    put32(rate * 2);
    put16(2);
    put16(16);
    b.insert(b.end(), { 'd', 'a', 't', 'a' });
    put32(n * 2);
    // The mask keeps values within 0 to 32767, so none turns negative when read back as int16_t.
    // With seed 1 the samples run 1, 4, 7 and so on; the sequence comes round again after 32768
    // samples, which is 4.096 seconds.
    for (uint32_t i = 0; i < n; ++i)
        put16((i * 3 + (uint32_t) seed) & 0x7fff);
    std::ofstream out(f.fullPath.toCString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize) b.size());
}

std::string bytesOf(const File& f)
{
    // A file that can't be opened gives an empty string, just as an empty file does, so callers
    // check existence separately where the difference matters.
    std::ifstream in(f.fullPath.toCString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** The 16-bit samples of a mono WAV file (its data chunk). */
std::vector<int16_t> samplesOf(const File& f)
{
    const std::string bytes(bytesOf(f));
    std::vector<int16_t> samples;
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". The walk goes chunk by
    // chunk rather than assuming a 44-byte header, because the exporter's files may carry other
    // chunks before the data.
    size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        // Going through uint8_t stops a byte of 0x80 or above from being sign-extended and
        // spoiling the higher bits of the size.
        const uint32_t size = (uint8_t) bytes[pos + 4] | ((uint8_t) bytes[pos + 5] << 8)
                              | ((uint8_t) bytes[pos + 6] << 16) | ((uint32_t) (uint8_t) bytes[pos + 7] << 24);
        if (bytes.compare(pos, 4, "data") == 0)
        {
            // The end is held to the real file size, so a data chunk that claims more than the
            // file has is read only as far as it goes, and an odd last byte is dropped.
            for (size_t i = pos + 8; i + 1 < std::min(bytes.size(), pos + 8 + size); i += 2)
                samples.push_back((int16_t) ((uint8_t) bytes[i] | ((uint8_t) bytes[i + 1] << 8)));
            break;
        }
        // RIFF chunks are padded to an even length and the size field doesn't count the padding: a
        // chunk of 5 bytes moves the position by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return samples;
}

/** Every path below the folder with its bytes. */
std::map<std::string, std::string> snapshot(const File& folder)
{
    // Keys are paths relative to the folder, and being a map it compares independently of the
    // order in which the files are found. Two equal snapshots mean the same files, the same
    // folders and the same bytes.
    std::map<std::string, std::string> all;
    OwningArray<File> files;
    folder.findChildFiles(files, false, true, "*");
    for (int i = 0; i < files.size(); ++i)
        all[files[i]->getRelativePathFrom(folder).toCString()] = bytesOf(*files[i]);
    OwningArray<File> folders;
    folder.findChildFiles(folders, true, true, "*");
    // Folders are entered too, with a trailing slash and no content, so that an empty folder left
    // behind by an export still makes two snapshots differ.
    for (int i = 0; i < folders.size(); ++i)
        all[std::string(folders[i]->getRelativePathFrom(folder).toCString()) + "/"] = "";
    files.clear(true);
    folders.clear(true);
    return all;
}

/** A saved project of three audio files, a MIDI file and an edit whose
    clips use parts of two of them. */
struct ExportFixture : public ::testing::Test
{
    // Members are destroyed in reverse order, so the project and its items go before the window,
    // and the temporary home outlives them all. Keep home first.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project;
    MediaObjectPtr take, bass, pad, tune, song;
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // The backend that was installed before the test, put back by TearDown since the setting is
    // shared by the whole process.
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // The stop check outlives a test, so one left set would cut short the exports of the next;
        // it is cleared on both sides of a test.
        Exporter::stopCheckForTesting() = nullptr;

        const File folder(home.file("songs").c_str());
        project = new Project(folder.getChildFile("songs.brevalune"));
        project->setProjectId(0x5c);
        project->setName("songs");
        // Lengths and seeds differ, so a copy can be recognised by its duration or by its samples.
        writeRampWav(folder.getChildFile("take.wav"), 10.0, 1);
        writeRampWav(folder.getChildFile("bass.wav"), 4.0, 2);
        writeRampWav(folder.getChildFile("pad.wav"), 2.0, 3);
        ASSERT_TRUE(folder.getChildFile("tune.mid").replaceWithText("MThd"));
        take = project->createNewItem(folder.getChildFile("take.wav"), "wave", "take", "the take", false);
        bass = project->createNewItem(folder.getChildFile("bass.wav"), "wave", "bass", String(), false);
        pad = project->createNewItem(folder.getChildFile("pad.wav"), "wave", "pad", String(), false);
        tune = project->createNewItem(folder.getChildFile("tune.mid"), "midi", "tune", String(), false);
        for (auto* item : { take.get(), bass.get(), pad.get() })
            item->readDetails();

        // The clips refer to audio by media id, and the ids exist only once the items have been
        // created, so the edit's text is put together here rather than held as a constant.
        const String t(take->getMediaId().toString()), b(bass->getMediaId().toString());
        // The clips use seconds 1 to 2 and 6 to 7 of take and 0.5 to 1.5 of bass. No clip uses pad
        // or tune, so an export of the edit has no need of them. Most expected lengths and counts
        // below follow from these numbers.
        ASSERT_TRUE(folder.getChildFile("song.bvxedit")
                        .replaceWithText("<EDIT><TRACK name=\"a\">"
                                         "<CLIP name=\"one\" type=\"wave\" source=\""
                                         + t + "\" start=\"0\" length=\"1\" offset=\"1\"/>"
                                         + "<CLIP name=\"two\" type=\"wave\" source=\"" + t
                                         + "\" start=\"2\" length=\"1\" offset=\"6\"/>"
                                         + "<CLIP name=\"three\" type=\"wave\" source=\"" + b
                                         + "\" start=\"4\" length=\"1\" offset=\"0.5\"/></TRACK></EDIT>"));
        song = project->createNewItem(folder.getChildFile("song.bvxedit"), "edit", "Song", String(), false);
        ASSERT_NE(song, nullptr);
        ASSERT_TRUE(project->save());
    }

    void TearDown() override
    {
        Exporter::stopCheckForTesting() = nullptr;
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // TearDown runs before the fixture's members are destroyed, so the selection is emptied
        // while the project and its items still exist.
        window.deselectAll();
    }

    // Paths are relative to the temporary home: "songs" is the project's own folder, while a name
    // such as "out" doesn't exist until a test or the exporter creates it.
    File file(const std::string& relative) const { return File(home.file(relative).c_str()); }

    std::vector<std::string> alertTitles() const
    {
        // Titles come in the order the alerts were shown, since the last clearing. An empty list
        // means that the export neither asked nor complained.
        std::vector<std::string> titles;
        for (int i = 0; i < AlertWindow::getNumScriptedAlertsShown(); ++i)
            titles.push_back(AlertWindow::getScriptedAlertShown(i).title.toCString());
        return titles;
    }

    /** The (source, offset) of every clip of the edit in that file. */
    std::vector<std::pair<MediaId, double>> clipsOf(const MediaObjectPtr& editItem)
    {
        // The order is by track and then by clip, so index 2 is clip "three" in the fixture's
        // edit. Tests pair the clips of the source and the copy by this index.
        std::vector<std::pair<MediaId, double>> clips;
        Edit edit(editItem);
        for (int t = 0; t < edit.getNumTracks(); ++t)
            if (auto* track = edit.getTrack(t))
                for (int c = 0; c < track->getNumClips(); ++c)
                    clips.emplace_back(track->getClip(c)->getSourceId(), track->getClip(c)->getOffset());
        return clips;
    }
};
} // namespace

//==============================================================================
TEST_F(ExportFixture, AProjectIntoAFolderGetsANewIdAndNumbersClashingNames)
{
    // a second "take.wav" from another folder
    writeRampWav(file("other/take.wav"), 1.0, 9);
    // Six items now, two of which have files called take.wav, in different folders that the export
    // flattens into one.
    auto second = project->createNewItem(file("other/take.wav"), "wave", "other take", String(), false);
    ASSERT_TRUE(project->save());

    const File dest(file("out"));
    // A null item with the first flag set exports the whole project; the second flag chooses an
    // archive over a folder. The last argument asks for files of library projects as well.
    exportItems(MediaObjectPtr(), project, true, false, dest, false, 1.0, 0, true);
    EXPECT_TRUE(alertTitles().empty());

    ProjectPtr copy(new Project(dest.getChildFile("songs.brevalune")));
    ASSERT_TRUE(copy->isValid());
    // Source and copy are open together here and clips find their audio by project id, so a shared
    // id would make it unclear which file a clip plays.
    EXPECT_NE(copy->getProjectId(), project->getProjectId());
    ASSERT_EQ(copy->getNumItems(), project->getNumItems());

    // A set drops duplicates: had both take.wav items been given the same file, there would be
    // five names here and not six.
    std::set<std::string> names;
    for (int i = 0; i < copy->getNumItems(); ++i)
    {
        auto item = copy->getItem(i);
        ASSERT_TRUE(item->getFile().existsAsFile()) << item->getName();
        EXPECT_TRUE(item->getFile().isAChildOf(dest));
        names.insert(item->getFile().getFileName().toCString());
        EXPECT_FALSE(item->getHistory().toString().contains("compressed:"));
    }
    EXPECT_EQ(names,
              (std::set<std::string> { "take.wav", "take(2).wav", "bass.wav", "pad.wav", "tune.mid", "song.bvxedit" }));

    // the edit's clips now use the copy's items
    auto editCopy = copy->getItem(project->indexOfItem(song->getMediaId()));
    // The copy was looked up by index, which relies on the export keeping the items in the order
    // of the source project.
    for (auto& clip : clipsOf(editCopy))
        EXPECT_EQ(clip.first.getProjectId(), copy->getProjectId());
}

TEST_F(ExportFixture, AnEditWithOneSecondHandlesKeepsOnlyTheUsedPartsAndPlaysTheSameSamples)
{
    const auto before = clipsOf(song);
    const File dest(file("out"));
    // With the first flag off the edit is the thing exported, and 1.0 is the handle in seconds
    // kept on either side of the used parts.
    exportItems(song, project, false, false, dest, false, 1.0, 0, true);
    EXPECT_TRUE(alertTitles().empty());

    // sections 1..2 and 6..7 of take widen to 0..3 and 5..8; bass 0.5..1.5 to 0..2.5
    struct Expected
    {
        const char* name;
        double seconds;
    } expected[] = { { "take.wav", 3.0 }, { "take_1.wav", 3.0 }, { "bass.wav", 2.5 } };
    // The widened parts of take, 0 to 3 and 5 to 8, don't touch, so they become two files. The
    // part of bass would begin at 0.5 - 1 = -0.5 and is held at 0, which leaves 2.5 seconds rather
    // than 3.
    for (auto& e : expected)
    {
        ASSERT_TRUE(dest.getChildFile(e.name).existsAsFile()) << e.name;
        // The tolerance of 0.002 seconds is 16 samples at this rate.
        EXPECT_NEAR(AudioFile(dest.getChildFile(e.name), 0).getLength(), e.seconds, 0.002) << e.name;
    }
    EXPECT_FALSE(dest.getChildFile("pad.wav").exists());

    ProjectPtr copy(new Project(dest.getChildFile("Song_project.brevalune")));
    ASSERT_TRUE(copy->isValid());
    // The edit itself, two pieces of take and one of bass, with the edit as the first item.
    ASSERT_EQ(copy->getNumItems(), 4);
    EXPECT_TRUE(copy->getItem(0)->isEdit());

    // every clip plays the samples it played before
    const auto after = clipsOf(copy->getItem(0));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        auto oldItem = ProjectManager::getInstance()->findMediaObject(before[i].first);
        auto newItem = ProjectManager::getInstance()->findMediaObject(after[i].first);
        ASSERT_NE(newItem, nullptr);
        EXPECT_EQ(after[i].first.getProjectId(), copy->getProjectId());
        const auto oldSamples = samplesOf(oldItem->getFile()), newSamples = samplesOf(newItem->getFile());
        // Clip "two" started at 6 seconds of take, sample 48000. Its piece begins at second 5, so
        // its offset there should be 1, sample 8000. Both positions must hold (48000 * 3 + 1) &
        // 0x7fff = 12929, and an offset left at its old value would miss this.
        const size_t oldAt = (size_t) std::lround(before[i].second * rate);
        const size_t newAt = (size_t) std::lround(after[i].second * rate);
        // std::equal takes no end for the second range and trusts the first, so the 100 samples
        // must be known to fit before the comparison.
        ASSERT_LT(newAt + 100, newSamples.size());
        EXPECT_TRUE(std::equal(newSamples.begin() + (long) newAt, newSamples.begin() + (long) newAt + 100,
                               oldSamples.begin() + (long) oldAt))
            << "clip " << i;
    }
}

TEST_F(ExportFixture, WholeFilesWithChoiceZeroAndAGoneItemPointsNowhere)
{
    // Clip "three" still names the removed item, so the export meets a source id that it can't
    // resolve.
    ASSERT_TRUE(project->removeItem(bass->getMediaId(), false));
    const File dest(file("out"));
    exportItems(song, project, false, false, dest, true, ExportDialogue::handleForChoice(0), 0, true);

    // With whole files asked for, the two clips of take share a single complete copy, so no
    // take_1.wav appears.
    EXPECT_NEAR(AudioFile(dest.getChildFile("take.wav"), 0).getLength(), 10.0, 0.002);
    EXPECT_FALSE(dest.getChildFile("take_1.wav").exists());
    EXPECT_FALSE(dest.getChildFile("bass.wav").exists());

    ProjectPtr copy(new Project(dest.getChildFile("Song_project.brevalune")));
    const auto clips = clipsOf(copy->getItem(0));
    // The clip that lost its source is kept in the copied edit, with an invalid id instead of one
    // that refers to the old project.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_FALSE(clips[2].first.isValid());
}

TEST_F(ExportFixture, AnEditIntoItsOwnProjectsFolderIsRefusedAndNothingThereChanges)
{
    const File folder(project->getProjectDirectory());
    // Taken after the fixture saved the project, so any file or folder that the refused export
    // wrote or left here shows as a difference.
    const auto before = snapshot(folder);
    AlertWindow::queueScriptedButton("ok");
    exportItems(song, project, false, false, folder, false, 1.0, 0, true);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { "Couldn't export" }));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              "The destination directory to export a project to must be different from its source directory");
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(ExportFixture, AnEditIntoAFolderWithFilesOfTheSameNamesTouchesNoneOfThem)
{
    // Three files that clash with names the export would choose itself: the audio, the new project
    // and the edit.
    const File dest(file("out"));
    writeRampWav(dest.getChildFile("take.wav"), 0.5, 7);
    ASSERT_TRUE(dest.getChildFile("Song_project.brevalune").replaceWithText("not a project"));
    ASSERT_TRUE(dest.getChildFile("song.bvxedit").replaceWithText("theirs"));
    const auto before = snapshot(dest);

    // Answers the question asked before exporting into a folder that already has files; the single
    // "Export" title below shows that nothing else was reported.
    AlertWindow::queueScriptedButton("export");
    exportItems(song, project, false, false, dest, false, 1.0, 0, true);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { "Export" }));

    for (auto& entry : before)
        EXPECT_EQ(bytesOf(dest.getChildFile(entry.first.c_str())), entry.second) << entry.first;

    ProjectPtr copy(new Project(dest.getChildFile("Song_project(2).brevalune")));
    ASSERT_TRUE(copy->isValid());
    ASSERT_EQ(copy->getNumItems(), 4);
    // A new file under an old name would mean that a file of the user's had been taken over, so
    // the copied items must have names the folder didn't hold before.
    for (int i = 0; i < copy->getNumItems(); ++i)
        EXPECT_EQ(before.count(copy->getItem(i)->getFile().getFileName().toCString()), 0u)
            << copy->getItem(i)->getFile().getFileName();
}

//==============================================================================
TEST_F(ExportFixture, AProjectArchiveExtractsToAProjectWhoseItemsAllResolve)
{
    const File archiveFile(file("out/songs.bvxarch"));
    exportItems(MediaObjectPtr(), project, true, true, archiveFile, false, 1.0, 0, true);
    EXPECT_TRUE(alertTitles().empty());
    ASSERT_TRUE(archiveFile.existsAsFile());
    // One entry in the snapshot is the archive itself; a leftover working folder would count as a
    // second, even if empty.
    EXPECT_EQ(snapshot(file("out")).size(), 1u) << "no temporary folder or partial archive left";

    const File unpacked(file("unpacked"));
    ASSERT_TRUE(unpacked.createDirectory());
    {
        // The block ends the archive object's life before the unpacked project is opened, so what
        // follows depends only on the extracted files.
        SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.isValid());
        ASSERT_TRUE(archive.extractAll(unpacked));
    }
    ProjectPtr copy(new Project(unpacked.getChildFile("songs.brevalune")));
    ASSERT_TRUE(copy->isValid());
    ASSERT_EQ(copy->getNumItems(), 5);
    for (int i = 0; i < copy->getNumItems(); ++i)
        EXPECT_TRUE(copy->getItem(i)->getFile().existsAsFile()) << copy->getItem(i)->getName();
    // Archiving adds a line to the history of the audio item; the plain folder export above checks
    // that no such line is written there.
    EXPECT_TRUE(copy->getItem(project->indexOfItem(take->getMediaId()))
                    ->getHistory()
                    .toString()
                    .contains("compressed: flac at 2:1 (lossless)"));
}

TEST_F(ExportFixture, AStoppedArchiveExportLeavesTheOlderArchiveByteForByte)
{
    const File archiveFile(file("out/songs.bvxarch"));
    ASSERT_TRUE(archiveFile.getParentDirectory().createDirectory());
    {
        SimpleFileArchive older(archiveFile, SimpleFileArchive::standardTag);
        // The older archive holds take alone, so its bytes can't be mistaken for those of a
        // finished export of the project.
        ASSERT_TRUE(older.addFile(take->getFile(), take->getFile().getParentDirectory(), 0));
    }
    const auto before = snapshot(file("out"));

    for (float stopAt : { 0.3f, 0.7f }) // while copying, while archiving
    {
        // The value is captured by copy because the check is stored in a shared hook and called
        // from inside the exporter.
        Exporter::stopCheckForTesting() = [stopAt](float progress) { return progress >= stopAt; };
        AlertWindow::queueScriptedButton("overwrite");
        exportItems(MediaObjectPtr(), project, true, true, archiveFile, false, 1.0, 0, true);
        EXPECT_EQ(snapshot(file("out")), before) << stopAt;
        // Titles pile up over both rounds, so only the newest is checked. As it is still the
        // question about overwriting, no failure alert followed it.
        EXPECT_EQ(alertTitles().back(), "Create archive");
    }
}

TEST_F(ExportFixture, AStoppedFolderExportLeavesExactlyTheFolderItHad)
{
    const File dest(file("out"));
    writeRampWav(dest.getChildFile("take.wav"), 0.5, 7);
    // A nested file puts a subfolder into the snapshot too, so a clean-up that removed more than
    // the export had made would be noticed.
    ASSERT_TRUE(dest.getChildFile("keep/notes.txt").create());
    const auto before = snapshot(dest);

    for (bool isProject : { true, false })
    {
        // Stops once some of the work is done, so the export has files of its own to take away
        // again without touching the older take.wav.
        Exporter::stopCheckForTesting() = [](float progress) { return progress > 0.3f; };
        AlertWindow::queueScriptedButton("export");
        exportItems(isProject ? MediaObjectPtr() : song, project, isProject, false, dest, false, 1.0, 0, true);
        EXPECT_EQ(snapshot(dest), before) << isProject;
        EXPECT_EQ(alertTitles().back(), "Export") << "a stopped export reports no failures";
    }
}

TEST_F(ExportFixture, FailuresAreReportedWithTheirMessages)
{
    // Each destination is of the wrong kind: a plain file where a folder is needed, and a folder
    // where the archive file should go.
    ASSERT_TRUE(file("afile").replaceWithText("x"));
    ASSERT_TRUE(file("adir.bvxarch").createDirectory());
    struct Case
    {
        bool isProject, toArchive;
        std::string destination;
        const char* title;
        const char* message;
    } cases[] = {
        { true, true, "adir.bvxarch", "Couldn't create archive",
          "Couldn't create an archive as the file you chose was a directory" },
        { true, false, "afile", "Couldn't export", "Couldn't create the target directory" },
        { true, false, "songs", "Couldn't export",
          "The destination directory to export a project to must be different from its source directory" },
        { false, false, "songs", "Couldn't export",
          "The destination directory to export a project to must be different from its source directory" },
    };
    for (auto& c : cases)
    {
        // Clearing in each round keeps the count at one and the alert at index 0, whichever cases
        // ran before.
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("ok");
        exportItems(c.isProject ? MediaObjectPtr() : song, project, c.isProject, c.toArchive, file(c.destination),
                    false, 1.0, 0, true);
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << c.destination;
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, c.title);
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, c.message);
    }

    // an item whose file went missing is left pointing where it did, without a failure
    ASSERT_TRUE(pad->getFile().deleteFile());
    AlertWindow::clearScriptedAlertsShown();
    exportItems(MediaObjectPtr(), project, true, false, file("out2"), false, 1.0, 0, true);
    EXPECT_TRUE(alertTitles().empty());
    // The missing file is passed over and the remaining ones are still copied, as take.wav shows.
    EXPECT_FALSE(file("out2/pad.wav").exists());
    EXPECT_TRUE(file("out2/take.wav").existsAsFile());
}

//==============================================================================
TEST_F(ExportFixture, TheDialoguesRowsAndValues)
{
    // The dialogue takes its first destination from this setting, so it is set before the box is
    // built.
    setAppSetting("lastExportDir", home.file("exports").c_str());
    {
        ExportDialogue box(song, project, false);
        std::vector<std::string> names;
        for (int i = 0; i < box.getProperties().getNumProperties(); ++i)
            names.push_back(box.getProperties().getPropertyName(i).toCString());
        EXPECT_EQ(names, (std::vector<std::string> { "export type", "destination", "handle size", "compression",
                                                     "export", "cancel", "include files from library projects" }));

        struct Row
        {
            const char* name;
            const char* value;
        } rows[] = {
            { "export type", "export as a single Brevalune Archive file" },
            { "destination", "" },
            { "handle size", "use handles of 1 second" },
            { "compression", "lossless (approx 2:1)" },
            { "include files from library projects", "1" },
            { "export", "export" },
        };
        for (auto& r : rows)
        {
            // An empty value marks a row whose text depends on the temporary path; the destination
            // is checked on its own below.
            if (*r.value != 0)
            {
                EXPECT_EQ(box.getPropertyValue(r.name), r.value) << r.name;
            }
        }
        EXPECT_EQ(box.getPropertyValue("destination"), String(home.file("exports/Song.bvxarch").c_str()));

        box.setPropertyValue("export type", "export as files in a directory");
        // Changing the type turns the archive path into its folder: exports/Song.bvxarch becomes
        // exports. Compression applies to archives only, so that row goes away.
        EXPECT_EQ(box.getPropertyValue("destination"), String(home.file("exports").c_str()));
        for (int i = 0; i < box.getProperties().getNumProperties(); ++i)
            EXPECT_NE(box.getProperties().getPropertyName(i), "compression");

        box.setPropertyValue("destination", home.file("elsewhere").c_str());
        box.setPropertyValue("handle size", "use handles of 5 seconds");
        box.setPropertyValue("include files from library projects", "0");
        EXPECT_EQ(box.getPropertyValue("handle size"), "use handles of 5 seconds");
        EXPECT_EQ(box.getPropertyValue("include files from library projects"), "0");

        box.setPropertyValue("export type", "export as a single Brevalune Archive file");
        // The chooser's answer is queued before the value that opens it. The extension is
        // replaced, not added to: mine.zip becomes mine.bvxarch.
        chooser->queuePath(home.file("picked/mine.zip"));
        box.setPropertyValue("destination", "$browse");
        EXPECT_EQ(box.getPropertyValue("destination"), String(home.file("picked/mine.bvxarch").c_str()));

        // cancelling the browser, or typing nothing usable, keeps the destination
        chooser->queueCancel();
        box.setPropertyValue("destination", "$browse");
        EXPECT_EQ(box.getPropertyValue("destination"), String(home.file("picked/mine.bvxarch").c_str()));
        box.setPropertyValue("destination", "");
        EXPECT_EQ(box.getPropertyValue("destination"), String(home.file("picked/mine.bvxarch").c_str()));
    }
    // What is remembered is the folder of the last archive path, not the path itself, and the next
    // dialogue starts there.
    EXPECT_EQ(getAppSetting("lastExportDir"), String(home.file("picked").c_str()));

    ExportDialogue forProject(MediaObjectPtr(), project, true);
    // Two rows fewer than the seven an edit's dialogue shows in its archive form. The suggested
    // file is named after the project instead of the edit.
    EXPECT_EQ(forProject.getProperties().getNumProperties(), 5);
    EXPECT_EQ(forProject.getPropertyValue("destination"), String(home.file("picked/songs.bvxarch").c_str()));
}

TEST_F(ExportFixture, TheOpenEditGoesOutWithItsUnsavedChangesAndItsFileStaysAsSaved)
{
    // Read before the edit is changed, to show at the end that exporting unsaved work didn't write
    // to the source file.
    const std::string saved = bytesOf(song->getFile());
    const File dest(file("out"));
    {
        Edit edit(song);
        // The exporter has to use this live Edit, as the file on disk still has three clips;
        // making it the window's current edit is what sets this case apart.
        window.setCurrentEdit(&edit);
        auto* track = edit.getTrack(0);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->getNumClips(), 3);
        // clip "three", the only user of bass.wav, deleted and not saved
        track->removeClip(track->getClip(2), true);
        // The changed state can arrive by way of a message, so the pump runs until it is seen
        // instead of testing it at once.
        ASSERT_TRUE(pump.runUntil([&] { return edit.hasChangedSinceSaved(); }));

        exportItems(song, project, false, false, dest, false, 1.0, 0, true);
        // The window was given the address of a local object, so it must let go before the block
        // ends and the edit is destroyed.
        window.setCurrentEdit(nullptr);
    }
    EXPECT_TRUE(alertTitles().empty());

    ProjectPtr copy(new Project(dest.getChildFile("Song_project.brevalune")));
    ASSERT_TRUE(copy->isValid());
    ASSERT_TRUE(copy->getItem(0)->isEdit());
    EXPECT_EQ(clipsOf(copy->getItem(0)).size(), 2u);
    // Only the deleted clip used bass.wav. A copy of it here would mean that the parts to keep
    // were worked out from the saved file.
    EXPECT_FALSE(dest.getChildFile("bass.wav").exists());
    EXPECT_TRUE(dest.getChildFile("take.wav").existsAsFile());
    // nothing was saved over the user's own file
    EXPECT_EQ(bytesOf(song->getFile()), saved);
}

// Without the library files, the material of a project that the "Library
// Projects" tree lists, at its top or in one of its folders, stays where it
// is: the copied edit still plays it from the library.
TEST_F(ExportFixture, LibraryMaterialStaysOutUnlessAskedForWhereverTheLibraryListsIt)
{
    const String listed("<PROJECT file=\"" + project->getProjectFile().fullPath + "\"/>");
    struct Case
    {
        const char* name;
        String activeTree, libraryTree;
        bool includeLibraryFiles, copied;
    } cases[] = {
        { "an active project", listed, String(), false, true },
        { "at the top of the library", String(), listed, false, false },
        { "in a folder of the library", String(), "<FOLDER name=\"drums\">" + listed + "</FOLDER>", false, false },
        { "in the library, its files asked for", String(), listed, true, true },
    };
    auto* manager = ProjectManager::getInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The project list is read from this setting, so it must be written before loadProjectList
        // is called; the assertion after it makes sure the project was really found in the tree.
        setAppSetting("projects", "<projects><FOLDER name=\"Active Projects\">" + c.activeTree
                                      + "</FOLDER><FOLDER name=\"Library Projects\">" + c.libraryTree
                                      + "</FOLDER></projects>");
        manager->loadProjectList();
        ASSERT_NE(manager->findFolderContainingProject(project->getProjectId()), nullptr);

        // A folder for each case, so files copied by an earlier one can't satisfy the checks of a
        // later one.
        const File dest(file(std::string("out/") + c.name));
        exportItems(song, project, false, false, dest, false, 1.0, 0, c.includeLibraryFiles);
        EXPECT_TRUE(alertTitles().empty());
        EXPECT_EQ(dest.getChildFile("take.wav").existsAsFile(), c.copied);
        EXPECT_EQ(dest.getChildFile("bass.wav").existsAsFile(), c.copied);

        ProjectPtr copy(new Project(dest.getChildFile("Song_project.brevalune")));
        ASSERT_TRUE(copy->isValid());
        ASSERT_TRUE(copy->getItem(0)->isEdit());
        // Four items are the edit, two pieces of take and one of bass. With the material left out,
        // only the edit remains, and its clips keep the original project's id.
        EXPECT_EQ(copy->getNumItems(), c.copied ? 4 : 1);
        const auto clips = clipsOf(copy->getItem(0));
        ASSERT_EQ(clips.size(), 3u);
        for (auto& clip : clips)
            EXPECT_EQ(clip.first.getProjectId(), c.copied ? copy->getProjectId() : project->getProjectId());
    }
    // The manager is a shared instance, so the list is emptied again for the tests that follow.
    setAppSetting("projects", String());
    manager->loadProjectList();
}

TEST_F(ExportFixture, TheEditsArchiveMenuItemOpensTheDialogueForItsItem)
{
    Edit edit(song);
    window.setCurrentEdit(&edit);
    // Queued first because the menu choice opens the dialogue within showExportMenu, which would
    // otherwise have no answer waiting.
    StandardDialogueBox::queueScriptedButton("cancel");
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("create an archive of this edit...");
    edit.showExportMenu();
    // An empty queue proves that a dialogue appeared and took the "cancel"; the next check shows
    // that it was closed again.
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    EXPECT_FALSE(window.getOpenedDialogues().contains("ExportDialogue"));
    window.setCurrentEdit(nullptr);
}

TEST_F(ExportFixture, PicturesOfTheExportDialogue)
{
    // the labels of the rows are as wide as the main window is high
    window.setSize(1280, 1024);
    setAppSetting("lastExportDir", home.file("exports").c_str());
    ExportDialogue box(song, project, false);
    // every row's label is written where the row shows it
    auto labelsWritten = [](Component& c) {
        auto image = testsupport::paintComponent(c);
        int rows = 0;
        const std::string faults =
            image == nullptr ? "not painted" : testsupport::checkPropertyLabels(*image, c, c, &rows);
        // The row count guards against a picture with no labels, which would have no faults
        // either: two faultless rows return "2 rows", which fails the comparison with an empty
        // string.
        return rows >= 3 ? faults : faults + std::to_string(rows) + " rows";
    };
    box.setBounds(0, 0, 600, 260);
    EXPECT_FALSE(testsupport::writeComponentToPng(box, "export-dialogue-archive").empty());
    EXPECT_EQ(labelsWritten(box), "");
    box.setPropertyValue("export type", "export as files in a directory");
    box.setBounds(0, 0, 600, 260);
    EXPECT_FALSE(testsupport::writeComponentToPng(box, "export-dialogue-folder").empty());
    EXPECT_EQ(labelsWritten(box), "");

    ExportDialogue forProject(MediaObjectPtr(), project, true);
    forProject.setBounds(0, 0, 600, 260);
    EXPECT_FALSE(testsupport::writeComponentToPng(forProject, "export-dialogue-project").empty());
    EXPECT_EQ(labelsWritten(forProject), "");
}

TEST_F(ExportFixture, LowDiskSpaceWarnsOnceAndTheExportGoesOn)
{
    struct Case
    {
        VOKA::int64 freeBytes; // negative: the query fails
        int warnings;
    };
    // Almost no space, 2 to the power of 40 bytes (1 TiB), and a failed query, which must not be
    // taken for a full disk.
    const Case cases[] = { { 1000, 1 }, { VOKA::int64(1) << 40, 0 }, { -1, 0 } };
    int n = 0;
    for (const auto& c : cases)
    {
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton("ok");
        platform::posix::setFreeSpaceForTesting(c.freeBytes);
        const File dest(file("low" + std::to_string(n++)));
        exportItems(MediaObjectPtr(), project, true, false, dest, false, 1.0, 0, true);
        // Removed straight after the export, before an assertion can leave the test early and pass
        // the made-up figure on to others.
        platform::posix::clearFreeSpaceForTesting();
        // Only the first case uses up its queued "ok"; in the others it would remain and answer
        // some later alert.
        AlertWindow::clearScriptedKeys();

        int warnings = 0;
        for (int i = 0; i < AlertWindow::getNumScriptedAlertsShown(); ++i)
        {
            const auto alert = AlertWindow::getScriptedAlertShown(i);
            // Counted by message, so a different alert isn't mistaken for the warning, and a
            // warning repeated for several files would give a count above 1.
            if (alert.message == "Disk space is critically low!\n\nNot all files may be exported correctly.")
            {
                ++warnings;
                EXPECT_EQ(alert.title, "Exporting");
            }
        }
        EXPECT_EQ(warnings, c.warnings) << c.freeBytes;
        // warned or not, every file is copied
        ProjectPtr copy(new Project(dest.getChildFile("songs.brevalune")));
        ASSERT_TRUE(copy->isValid()) << c.freeBytes;
        for (int i = 0; i < copy->getNumItems(); ++i)
            EXPECT_TRUE(copy->getItem(i)->getFile().existsAsFile())
                << c.freeBytes << " " << copy->getItem(i)->getName();
    }
}
