// Opening an edit through the main window, as the user does from the
// projects screen: its plug-ins come back working, missing ones are pointed
// out, and leaving or minimising the window hands back what the edit held.
#include "tests/misc/AppTestFixture.h"

#include "filters/FilterList.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/core/XmlElement.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "playback/TransportControl.h"
#include "tests/plugins/LabState.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
const char* const missingText =
    "This edit contains references to plugin filters which are not installed on this machine";

/** Descriptors of this process open on the file. */
int descriptorsOpenOn(const std::string& path)
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd"))
    {
        while (dirent* e = readdir(dir))
        {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = readlink(link.c_str(), target, sizeof(target) - 1);
            if (len > 0 && std::string(target, (size_t) len) == path)
                ++n;
        }
        closedir(dir);
    }
    return n;
}

/** The application on a headless audio device, with a project whose edit
    plays a 2 s quiet clip on its one track, and the "Lab" test plug-in in
    the plug-in folder that start-up scans. */
class ShowEditTest : public AppTest
{
protected:
    platform::audio::HeadlessBackend audio;
    platform::audio::Backend* previous = nullptr;
    platform::audio::DeviceId device = 0;
    ProjectPtr project;
    MediaObjectPtr editItem, waveItem;
    std::string wavPath;
    void* labHandle = nullptr;
    LabState* lab = nullptr;

    void SetUp() override
    {
        AppTest::SetUp();
        platform::audio::DeviceScript script;
        script.name = "Headless Audio";
        script.outputStreams = { 2 };
        script.bufferSize = 512;
        device = audio.addDevice(script);
        previous = platform::audio::setBackend(&audio);

        // the folder start() points the plug-in search at
        const File plugins(home.file("no-plugins").c_str());
        ASSERT_TRUE(plugins.createDirectory());
        const File labFile = plugins.getChildFile("Lab.so");
        ASSERT_TRUE(File(BREVALUNE_TEST_PLUGINS "/Lab.so").copyFileTo(labFile));
        VSTPluginManager::setScannerProgram(File(BREVALUNE_VST_SCANNER));
        // held open here, so the host's load finds this module and its state
        labHandle = dlopen(labFile.fullPath.toCString(), RTLD_NOW);
        ASSERT_NE(labHandle, nullptr);
        lab = reinterpret_cast<LabState* (*) ()>(dlsym(labHandle, "labState"))();
        lab->numParams = 2;
        lab->numPrograms = 1;
        lab->numInputs = lab->numOutputs = 2;
        lab->flags = effFlagsCanReplacing;
        lab->category = 1;

        const auto files = testsupport::writeQuietWavFiles(home.path(), 1, 2.0);
        ASSERT_EQ(files.paths.size(), 1u);
        wavPath = files.paths[0];
        project = testsupport::makeTestProject(0x10, "plugged");
        waveItem = testsupport::addTestItem(*project, 1, "wave", "quiet", String(wavPath.c_str()));
        writeFile(home.file("Song.bvxedit"), testsupport::makeWaveEditText(1, 2.0, 0x10, 1));
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        start();
        ASSERT_NE(mainWindow, nullptr);
    }

    void TearDown() override
    {
        if (mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        AppTest::TearDown();
        platform::audio::setBackend(previous);
        VSTPluginManager::resetForTesting();
        VSTPluginManager::setScannerProgram(File::nonexistent);
        editItem = nullptr;
        waveItem = nullptr;
        project = nullptr;
        if (labHandle != nullptr)
            dlclose(labHandle);
    }

    Edit& openEdit()
    {
        editItem->openForEditing();
        EXPECT_TRUE(mainWindow->isEditScreenShowing());
        return *mainWindow->getCurrentEdit();
    }

    /** Saves the open edit and closes it, so the next open reads it from its file. */
    void saveAndClose()
    {
        Edit* edit = mainWindow->getCurrentEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_NE(edit->save(true, true, false), 0);
        mainWindow->showProjectsScreen();
        ASSERT_TRUE(mainWindow->closeEdit(true, false));
        ASSERT_EQ(mainWindow->getCurrentEdit(), nullptr);
    }

    /** Plays the open edit for a number of device blocks. */
    void play(int blocks)
    {
        TransportControl::getInstance()->play();
        pump.advance(300); // the transport's ticks build the graph and start the device
        auto* cache = AudioFileCache::getInstance();
        for (int i = 0; i < blocks; ++i)
        {
            audio.pump(1);
            while (cache->getNumQueuedClientsForTesting() > 0)
                cache->runOnePass();
            pump.dispatchPending();
        }
        TransportControl::getInstance()->stop(false, true);
    }
};
} // namespace

TEST_F(ShowEditTest, AReopenedEditsPluginIsInitialisedKeepsItsSettingAndPlays)
{
    {
        Edit& edit = openEdit();
        ReferencePtr<VSTPlugin> filter(new VSTPlugin(String("Lab")));
        ASSERT_NE(filter->getEffect(), nullptr);
        edit.getTrack(0)->getFilterList().insertFilter(AudioFilterPtr(filter.get()), 0, false);
        filter->setPluginParameter(1, 0.25f);
    }
    saveAndClose();
    mainWindow->clearErrorBubbleTexts();

    Edit& edit = openEdit();
    EXPECT_TRUE(edit.areFiltersAttached());
    EXPECT_FALSE(edit.hasChangedSinceSaved()) << "attaching is not a change";
    auto& filters = edit.getTrack(0)->getFilterList();
    auto* filter = filters.size() > 0 ? dynamic_cast<VSTPlugin*>(filters.getFilter(0)) : nullptr;
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->hasFailedToLoad()) << filter->getPropertyValue("error_");
    ASSERT_NE(filter->getEffect(), nullptr);
    EXPECT_FLOAT_EQ(filter->getPluginParameter(1), 0.25f);
    EXPECT_EQ(mainWindow->getErrorBubbleTexts().size(), 0);

    const int blocksBefore = lab->replacingCalls + lab->processCalls;
    play(20);
    EXPECT_GT(lab->replacingCalls + lab->processCalls, blocksBefore + 10);
    EXPECT_TRUE(filter->isMainsOn());
    EXPECT_FALSE(testsupport::writeComponentToPng(*mainWindow, "main-window-reopened-plugin-edit").empty());
}

TEST_F(ShowEditTest, AnEditWithAMissingPluginOpensAndSaysSo)
{
    {
        Edit& edit = openEdit();
        // a filter saved on a machine that had a plug-in this one lacks
        XmlElement saved("FILTER");
        saved.setAttribute("type", "vst");
        saved.setAttribute("name", "Elsewhere");
        saved.setAttribute("filename", "ElsewhereVerb");
        saved.setAttribute("uid", "7a7a7a7a");
        edit.getTrack(0)->getFilterList().insertFilter(AudioFilterPtr(new VSTPlugin(saved)), 0, false);
    }
    saveAndClose();
    mainWindow->clearErrorBubbleTexts();

    Edit& edit = openEdit();
    EXPECT_TRUE(mainWindow->isEditScreenShowing());
    EXPECT_EQ(edit.getTrack(0)->getNumClips(), 1);
    pump.dispatchPending();
    EXPECT_TRUE(mainWindow->getErrorBubbleTexts().contains(missingText)) << mainWindow->getErrorBubbleTexts().join("|");
    EXPECT_EQ(mainWindow->getLastBubbleText(), String(missingText));

    // and an edit with nothing missing opens without it
    mainWindow->showProjectsScreen();
    edit.getTrack(0)->getFilterList().removeFilter(0, false);
    mainWindow->clearErrorBubbleTexts();
    openEdit();
    pump.dispatchPending();
    EXPECT_FALSE(mainWindow->getErrorBubbleTexts().contains(missingText));
}

TEST_F(ShowEditTest, AReopenedTrackPlayedByItsSynthShowsNoInaudibleWarning)
{
    const String midiWarning("This track contains midi clips which may be inaudible as it doesn't output to a midi "
                             "device or a plugin synthesiser.\n\nTo change a track's destination, select the track "
                             "and use its destination list.");
    lab->flags = effFlagsCanReplacing | effFlagsIsSynth;
    lab->numInputs = 0;
    {
        Edit& edit = openEdit();
        // track 2 is played by the synth; track 3's synth is not installed here
        for (int index : { 1, 2 })
        {
            Track* track = edit.insertNewTrack(index, nullptr);
            ASSERT_NE(track, nullptr);
            ASSERT_NE(track->insertNewClip("notes", "midi", 0.0, 4.0, 0.0, MediaId(), false, false, nullptr), nullptr);
        }
        ReferencePtr<VSTPlugin> synth(new VSTPlugin(String("Lab")));
        ASSERT_TRUE(synth->isSynth());
        edit.getTrack(1)->getFilterList().insertFilter(AudioFilterPtr(synth.get()), 0, false);
        XmlElement saved("FILTER");
        saved.setAttribute("type", "vst");
        saved.setAttribute("name", "Elsewhere Synth");
        saved.setAttribute("filename", "ElsewhereSynth");
        saved.setAttribute("uid", "7a7a7a7b");
        edit.getTrack(2)->getFilterList().insertFilter(AudioFilterPtr(new VSTPlugin(saved)), 0, false);
        ASSERT_EQ(edit.getTrack(1)->getWarningText(), String());
    }
    saveAndClose();

    Edit& edit = openEdit();
    pump.advance(500); // whatever the edit tells its rows on opening has arrived
    auto* holder = mainWindow->getStripWindow()->getTrackComponentHolder();
    struct Case
    {
        int track;
        String warning;
    } cases[] = { { 1, String() }, { 2, midiWarning } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(edit.getTrack(c.track)->getWarningText(), c.warning);
        auto* row = holder->getTrackComponent(c.track);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getWarning()->getText(), c.warning) << "what the sign's bubble says";
        EXPECT_EQ(row->getWarning()->isVisible(), c.warning.isNotEmpty()) << "the sign in the track's header";
    }
    EXPECT_FALSE(testsupport::writeComponentToPng(*mainWindow, "main-window-reopened-synth-tracks").empty());
}

TEST_F(ShowEditTest, LeavingTheEditRecordsItsLengthOnItsItem)
{
    ASSERT_LT(editItem->getLength(), 1.0);
    Edit& edit = openEdit();
    ASSERT_NEAR(edit.getLength(), 2.0, 1e-3);
    mainWindow->showProjectsScreen();
    EXPECT_NEAR(editItem->getLength(), 2.0, 1e-3);
}

TEST_F(ShowEditTest, MinimisingClosesTheOpenAudioFiles)
{
    openEdit();
    AudioFile file(File(wavPath.c_str()), 0);
    ASSERT_TRUE(file.isValid());
    ASSERT_GT(descriptorsOpenOn(wavPath), 0);

    mainWindow->setMinimised(true);
    pump.dispatchPending();
    // a thumbnail still being built when the window went down may hold the
    // file a moment longer: what counts is that nothing keeps it open
    EXPECT_TRUE(pump.runUntil([&] { return descriptorsOpenOn(wavPath) == 0; })) << descriptorsOpenOn(wavPath);

    // they open again when next read
    mainWindow->setMinimised(false);
    pump.dispatchPending();
    int left[10], right[10];
    int* dest[2] = { left, right };
    file.readSamples(0, 10, dest);
    EXPECT_GT(descriptorsOpenOn(wavPath), 0);
}
