// The material an edit uses: the sections its clips list, importing items
// borrowed from other projects, and caching files on slow volumes.

#include "filters/AudioFilter.h"
#include "library/core/File.h"
#include "library/gui/AlertWindow.h"
#include "misc/Utilities.h"
#include "misc/Task.h"
#include "misc/TempDirectory.h"
#include "model/CacheSlowFilesTask.h"
#include "model/Exportable.h"
#include "model/ProjectManager.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaitLimit.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"

#include <fstream>
#include <string>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
/** A filter that plays one project item, as a sampler would. */
struct SamplerFilter : public AudioFilter, public Exportable
{
    // element() runs before the base class is built, which is possible because it is static and
    // touches no member.
    explicit SamplerFilter(const MediaId& id) : AudioFilter(element()), item(id) {}

    // Appends one entry to each array, so that the three stay in step: the same index describes
    // the same section.
    void addSourceSections(Array<MediaId>& ids, Array<double>& starts, Array<double>& lengths) override
    {
        ids.add(item);
        starts.add(0.0);
        lengths.add(1.0);
    }
    // Swaps the item and ignores the other two arguments, which is all that re-pointing needs
    // here.
    void moveContentBy(int, const MediaId& newSource, double) override { item = newSource; }

    static XmlElement element()
    {
        XmlElement e("FILTER");
        e.setAttribute("type", "sampler");
        // A new id each time, so two samplers in one test remain separate filters.
        e.setAttribute("id", AudioFilter::createNewFilterId());
        return e;
    }

    MediaId item;
};

/** A 16-bit stereo WAV of silence. */
void writeWav(const std::string& path, int numFrames)
{
    // The stream creates no folders, so the parent folder must exist before this is called; tests
    // that write below "net" create it first.
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the bytes in the machine's own order, which matches the little-endian
    // fields of a WAV file on little-endian machines.
    auto u32 = [&out](unsigned v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](unsigned short v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // Four bytes per frame: two channels of two bytes. 1000 frames make 4000 bytes.
    const unsigned dataBytes = (unsigned) numFrames * 4;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The format chunk in its fixed order: 16 bytes long, PCM, two channels, sample rate, bytes
    // per second, bytes per frame, bits per sample.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    const std::vector<char> silence(dataBytes, 0);
    out.write(silence.data(), (std::streamsize) silence.size());
}

// Sets up an edit whose item lives in project 0x51, with one wave item of its own and one in
// project 0x52 for it to borrow. Members are built in the order they are declared, which matters
// here: the paths need home, the items need their projects, and the edit needs its item.
struct EditMediaTest : public ::testing::Test
{
    testsupport::TempHome home;
    String at(const std::string& relative) const { return String(home.file(relative).c_str()); }
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr own = testsupport::makeTestProject(0x51, "media-own");
    ProjectPtr other = testsupport::makeTestProject(0x52, "media-other");
    MediaObjectPtr editItem = testsupport::addTestItem(*own, 1, "edit", "Song", at("Song.bvxedit"));
    MediaObjectPtr ownWave = testsupport::addTestItem(*own, 2, "wave", "own", at("own.wav"));
    MediaObjectPtr borrowed = testsupport::addTestItem(*other, 7, "wave", "drums", at("drums.wav"));
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);

    void SetUp() override
    {
        auto e = parse("<EDIT><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        // The scripted alerts are static and outlive a test, so old answers and counts are dropped
        // before each one.
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    // The slow folder and the free space are static overrides too. GoogleTest runs this even when
    // an ASSERT has ended the test early, so they do not leak into the next test.
    void TearDown() override
    {
        AlertWindow::clearScriptedKeys();
        AudioFile::setFolderTreatedAsNonLocal(File());
        TempDirectory::setFreeSpaceForTesting(-1);
    }

    // Places a clip two seconds long and only then points it at the item. The offset is in the
    // clip's own time, before its speed is applied.
    Clip* clipUsing(int trackIndex, const MediaId& id, double start, double offset = 0.0)
    {
        auto* clip = addClip(*edit->getTrack(trackIndex), start, 2.0, "wave", offset);
        clip->setSourceId(id);
        return clip;
    }
};
} // namespace

TEST_F(EditMediaTest, SectionsFollowTheClipsSpeedAndTheOrderOfTracksAndClips)
{
    auto* slow = clipUsing(0, ownWave->getMediaId(), 0.0, 3.0);
    slow->setSpeed(2.0, false);
    auto* later = clipUsing(1, borrowed->getMediaId(), 5.0);

    Array<Exportable*> all;
    edit->getAllExportables(all);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], static_cast<Exportable*>(later)) << "the last track first";
    EXPECT_EQ(all[1], static_cast<Exportable*>(slow));

    Array<MediaId> ids;
    Array<double> starts, lengths;
    slow->addSourceSections(ids, starts, lengths);
    ASSERT_EQ(ids.size(), 1);
    // Sections are measured in source time, so both values are scaled by the speed: the offset 3.0
    // * 2 gives 6.0 and the length 2.0 * 2 gives 4.0.
    EXPECT_DOUBLE_EQ(starts[0], 6.0);
    EXPECT_DOUBLE_EQ(lengths[0], 4.0);

    EXPECT_TRUE(edit->usesMediaObject(ownWave->getMediaId()));
    EXPECT_FALSE(edit->usesMediaObject(MediaId(9, 0x51)));
}

TEST_F(EditMediaTest, FiltersOfTheMasterChainAreNotSearchedButTrackFiltersAre)
{
    // Both filters play the same item, so only the place where they sit can change the answer.
    const MediaId sample(3, 0x51);
    AudioFilterPtr master(new SamplerFilter(sample));
    edit->getMasterFilters().insertFilter(master.get(), -1);
    EXPECT_FALSE(edit->usesMediaObject(sample));

    AudioFilterPtr onTrack(new SamplerFilter(sample));
    edit->getTrack(1)->getFilterList().insertFilter(onTrack.get(), -1);
    EXPECT_TRUE(edit->usesMediaObject(sample));
}

TEST_F(EditMediaTest, AnEditUsingOnlyItsOwnItemsImportsNothing)
{
    clipUsing(0, ownWave->getMediaId(), 0.0);
    const int numItems = own->getNumItems();
    // Nothing was borrowed, so the count is zero even though re-pointing was asked for.
    EXPECT_EQ(edit->importExternalClips(true), 0);
    EXPECT_EQ(own->getNumItems(), numItems);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
}

TEST_F(EditMediaTest, ABorrowedItemIsImportedOnceAndBothClipsPointAtIt)
{
    auto* a = clipUsing(0, borrowed->getMediaId(), 0.0, 0.5);
    auto* b = clipUsing(1, borrowed->getMediaId(), 4.0, 1.25);
    const int numItems = own->getNumItems();

    // The count is of borrowed items and not of clips: two clips share one item, so it is 1 and
    // the project grows by one.
    EXPECT_EQ(edit->importExternalClips(true), 1);
    EXPECT_EQ(own->getNumItems(), numItems + 1);
    EXPECT_EQ(a->getSourceId(), b->getSourceId());
    EXPECT_EQ(a->getSourceId().getProjectId(), 0x51);
    // Re-pointing changes which item a clip plays but not where in it the clip starts, so each
    // clip keeps its own offset.
    EXPECT_DOUBLE_EQ(a->getOffset(), 0.5);
    EXPECT_DOUBLE_EQ(b->getOffset(), 1.25);
    auto imported = own->getItemForId(a->getSourceId());
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->getName(), "drums");
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
}

TEST_F(EditMediaTest, ItemsOfProjectsNotLoadedCountWarnOnceAndKeepTheirReferences)
{
    // No project with this id is loaded, so the item cannot be found.
    const MediaId gone(4, 0x77);
    auto* a = clipUsing(0, gone, 0.0);
    auto* b = clipUsing(1, MediaId(5, 0x77), 0.0);
    auto* c = clipUsing(1, borrowed->getMediaId(), 3.0);

    // The alert comes up inside the call below, so its answer has to be waiting beforehand.
    AlertWindow::queueScriptedButton("ok");
    // Items that cannot be found are counted as well: two missing and one imported make 3. The two
    // missing ones share a single warning.
    EXPECT_EQ(edit->importExternalClips(true), 3);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Warning");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              "This edit referenced some external clips that didn't exist, so couldn't be imported");
    EXPECT_EQ(a->getSourceId(), gone);
    EXPECT_EQ(b->getSourceId(), MediaId(5, 0x77));
    EXPECT_EQ(c->getSourceId().getProjectId(), 0x51) << "the one that exists is still re-pointed";
}

TEST_F(EditMediaTest, ImportingWithoutRepointingLeavesTheClipsAlone)
{
    writeWav(home.file("drums.wav"), 1000); // only a file that is there is found by its file
    auto* a = clipUsing(0, borrowed->getMediaId(), 0.0);
    // With false the item is still copied into the edit's project and counted, but the clip goes
    // on referring to the other project.
    EXPECT_EQ(edit->importExternalClips(false), 1);
    EXPECT_EQ(a->getSourceId(), borrowed->getMediaId());
    EXPECT_NE(own->findItemForFile(borrowed->getFile()), nullptr);
}

TEST_F(EditMediaTest, NothingSlowMeansNoTaskAndTrue)
{
    writeWav(home.file("own.wav"), 1000);
    clipUsing(0, ownWave->getMediaId(), 0.0);
    // No folder is treated as slow here, so there is nothing to copy, and that counts as success.
    EXPECT_TRUE(edit->cacheSlowFiles());
    EXPECT_FALSE(AudioFile(ownWave->getFile(), 0).getLocalCopyFile().existsAsFile());
}

TEST_F(EditMediaTest, SlowFilesAreCopiedBeforePlaying)
{
    File slowFolder(at("net"));
    ASSERT_TRUE(slowFolder.createDirectory());
    // Makes a plain local folder count as a slow volume, so files below it need a local copy.
    AudioFile::setFolderTreatedAsNonLocal(slowFolder);
    auto first = testsupport::addTestItem(*own, 10, "wave", "a", at("net/a.wav"));
    auto second = testsupport::addTestItem(*own, 11, "wave", "b", at("net/b.wav"));
    writeWav(home.file("net/a.wav"), 2000);
    writeWav(home.file("net/b.wav"), 2000);
    clipUsing(0, first->getMediaId(), 0.0);
    clipUsing(0, second->getMediaId(), 4.0);
    // The first item is used twice, so the three clips stand for only two files to copy.
    clipUsing(1, first->getMediaId(), 4.0);

    EXPECT_TRUE(edit->cacheSlowFiles());
    for (auto* item : { first.get(), second.get() })
    {
        AudioFile f(item->getFile(), 0);
        // Still true after copying: it tells where the original lies, not whether a copy is
        // missing.
        EXPECT_TRUE(f.needsLocalCopy());
        EXPECT_TRUE(f.getLocalCopyFile().existsAsFile()) << item->getName().toCString();
    }
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
}

TEST_F(EditMediaTest, ANearlyFullTemporaryDriveStopsAfterTheFirstItemAndReportsOnTheMessageThread)
{
    File slowFolder(at("net"));
    ASSERT_TRUE(slowFolder.createDirectory());
    AudioFile::setFolderTreatedAsNonLocal(slowFolder);
    auto first = testsupport::addTestItem(*own, 10, "wave", "a", at("net/a.wav"));
    auto second = testsupport::addTestItem(*own, 11, "wave", "b", at("net/b.wav"));
    writeWav(home.file("net/a.wav"), 2000);
    writeWav(home.file("net/b.wav"), 2000);
    // the list of exportables is read backwards, so the first clip's item comes first
    clipUsing(0, first->getMediaId(), 0.0);
    clipUsing(0, second->getMediaId(), 4.0);

    // 5 MB is far more than the two files need, at 8044 bytes each, so it is the low-space limit
    // that stops the work and not a copy that failed to fit.
    TempDirectory::setFreeSpaceForTesting(5 * 1048576);
    AlertWindow::queueScriptedButton("ok");
    EXPECT_FALSE(edit->cacheSlowFiles());

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Error");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              "Not enough space in your temporary directory to cache local files");
    // The copy made before the stop is kept, although the call as a whole reports failure.
    EXPECT_TRUE(AudioFile(first->getFile(), 0).getLocalCopyFile().existsAsFile());
    EXPECT_FALSE(AudioFile(second->getFile(), 0).getLocalCopyFile().existsAsFile());
}

TEST_F(EditMediaTest, ACancelledCacheTaskFailsAndKeepsTheCopiesMadeSoFar)
{
    File slowFolder(at("net"));
    ASSERT_TRUE(slowFolder.createDirectory());
    AudioFile::setFolderTreatedAsNonLocal(slowFolder);
    auto first = testsupport::addTestItem(*own, 10, "wave", "a", at("net/a.wav"));
    auto second = testsupport::addTestItem(*own, 11, "wave", "b", at("net/b.wav"));
    writeWav(home.file("net/a.wav"), 2000);
    writeWav(home.file("net/b.wav"), 2000);

    RefCountedArray<MediaObject> items;
    items.add(first.get());
    items.add(second.get());
    // Starts at 1 so that the 0 expected below must have been written by the task. The task holds
    // a pointer to it, so it has to outlive the task.
    int result = 1;
    CacheSlowFilesTask task(items, &result);
    TaskThread thread;

    // Below 80 MB the temporary folder warns after each copy, on the task
    // thread; that is where the user's cancel is simulated.
    setErrorBubbleHandler([&](const String& message) {
        if (message.contains("almost full"))
            thread.removeTask(&task);
    });
    // 50 MB is low enough for the warning but does not count as out of space, so the task ends
    // through the cancel and ranOutOfSpace stays false.
    TempDirectory::setFreeSpaceForTesting(50 * 1048576);

    thread.addTask(&task, false);
    // The task runs on its own thread, so its result and progress are read only after it has
    // finished.
    ASSERT_TRUE(thread.waitForTask(&task, testsupport::waitLimitMs));
    // The handler refers to the local task and thread, so it is taken away before they are
    // destroyed.
    setErrorBubbleHandler(nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_FALSE(task.ranOutOfSpace());
    // One of two items was done when the cancel took effect, which gives 0.5.
    EXPECT_FLOAT_EQ(task.getProgress(), 0.5f);
    EXPECT_TRUE(AudioFile(first->getFile(), 0).getLocalCopyFile().existsAsFile());
    EXPECT_FALSE(AudioFile(second->getFile(), 0).getLocalCopyFile().existsAsFile());
}

TEST_F(EditMediaTest, RefreshingTheSourcesCachesOnlyWhileTheEditScreenShows)
{
    File slowFolder(at("net"));
    ASSERT_TRUE(slowFolder.createDirectory());
    AudioFile::setFolderTreatedAsNonLocal(slowFolder);
    auto item = testsupport::addTestItem(*own, 10, "wave", "a", at("net/a.wav"));
    writeWav(home.file("net/a.wav"), 2000);
    clipUsing(0, item->getMediaId(), 0.0);

    // The window must know the edit first. This alone is not enough for caching, as the first
    // refresh shows; the edit screen has to be showing as well.
    window.setCurrentEdit(edit.get());
    edit->sourceMediaChanged();
    EXPECT_FALSE(AudioFile(item->getFile(), 0).getLocalCopyFile().existsAsFile());

    window.setEditScreenShowing(true);
    edit->sourceMediaChanged();
    EXPECT_TRUE(AudioFile(item->getFile(), 0).getLocalCopyFile().existsAsFile());
    // Members are destroyed in reverse order, so the edit goes before the window. The window has
    // to let go of its pointer first.
    window.setCurrentEdit(nullptr);
}
