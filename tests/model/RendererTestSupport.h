// Shared by the renderer and freezing tests: an edit of quiet wave files in a
// project, a probe node that records how the renderer drives it, and
// readers for the files written.
#pragma once

#include "filters/VolumeAndPanFilter.h"
#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/core/BitSet.h"
#include "library/core/FileInputStream.h"
#include "library/gui/AlertWindow.h"
#include "misc/TempDirectory.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Renderer.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/AudioNode.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/MainWindow.h"
#include "wave/AudioFormatManager.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rendertest
{

/** Channels of float samples read back from a file. */
struct Samples
{
    std::vector<std::vector<float>> channels;
    int numFrames() const { return channels.empty() ? 0 : (int) channels[0].size(); }
};

/** Reads a file with the format its name gives; words of integer formats
    become fractions of full scale. Empty when it cannot be read. */
inline Samples readSamples(const VOKA::File& file, int* bitsPerSample = nullptr)
{
    Samples s;
    auto* format = AudioFormatManager::getInstance()->findFormatForFile(file);
    if (format == nullptr)
        return s;
    std::unique_ptr<VOKA::AudioFileReader> reader(format->createReaderFor(new VOKA::FileInputStream(file)));
    if (reader == nullptr)
        return s;
    if (bitsPerSample != nullptr)
        *bitsPerSample = reader->bitsPerSample;

    const int n = reader->lengthInSamples;
    std::vector<int> l((size_t) n), r((size_t) n);
    int* dest[] = { l.data(), r.data() };
    if (!reader->read(dest, 0, n))
        return s;

    auto toFloat = [&](int w) {
        if (reader->usesFloatingPointData)
        {
            float f;
            std::memcpy(&f, &w, 4);
            return f;
        }
        return (float) ((double) w / 2147483648.0);
    };

    for (int c = 0; c < std::min(2, reader->numChannels); ++c)
    {
        std::vector<float> ch((size_t) n);
        for (int i = 0; i < n; ++i)
            ch[(size_t) i] = toFloat(c == 0 ? l[(size_t) i] : r[(size_t) i]);
        s.channels.push_back(std::move(ch));
    }
    return s;
}

//==============================================================================
/** A node that records each block it is asked for (with the play head's
    state then) and plays a signal given as a function of the sample's time.
    The records outlive the node, which the renderer deletes. */
class ProbeNode : public AudioNode
{
public:
    struct Call
    {
        double start, end;
        bool playing;
        double playHeadPosition;
    };

    struct Log
    {
        std::vector<Call> calls;
        int prepared = 0, released = 0;
        double preparedRate = 0.0;
    };

    ProbeNode(Log& logToUse, std::function<float(int channel, double time)> signalToPlay, int numChannels = 2)
        : log(logToUse), signal(std::move(signalToPlay)), channels(numChannels)
    {}

    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = 1;
        out.numChannels = std::max(out.numChannels, channels);
    }
    void prepareToPlay(double, double sampleRate, int) override
    {
        ++log.prepared;
        log.preparedRate = sampleRate;
        rate = sampleRate;
    }
    bool purgeSubNodes(bool keepAudio, bool) override { return keepAudio; }
    void releaseResources() override
    {
        ++log.released;
        if (onRelease)
            onRelease();
    }
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double, bool addToDest) override
    {
        auto* playHead = PlayHead::getInstance();
        if (log.calls.size() < log.calls.capacity())
            log.calls.push_back({ startTime, endTime, playHead->isPlaying(), playHead->getPosition() });
        if (onBlock)
            onBlock(startTime);

        if (midiDest != nullptr && !addToDest)
            midiDest->clear(true);
        if (dest == nullptr)
            return;

        // sample times from the sample index, so that no rounding of block
        // times moves the signal
        const double first = std::round(startTime * rate);
        for (int c = 0; c < dest->getNumChannels(); ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            for (int i = 0; i < numSamples; ++i)
            {
                const float v = signal(std::min(c, channels - 1), (first + i) / rate);
                d[i] = addToDest ? d[i] + v : v;
            }
        }
    }
    void readAhead(int, double) override {}

    std::function<void(double)> onBlock;
    std::function<void()> onRelease;

private:
    Log& log;
    std::function<float(int, double)> signal;
    int channels;
    double rate = 44100.0;
};

//==============================================================================
/** A main window (for the task thread and the bubbles), a project of quiet
    wave files and an edit of one track per file. */
class RenderFixture : public ::testing::Test
{
protected:
    static constexpr int projectId = 0x3d5;
    static constexpr double rate = 44100.0;

    testsupport::TempHome home;
    testsupport::MessagePump pump;
    std::unique_ptr<MainWindow> window;
    ProjectPtr project;
    MediaObjectPtr editItem;
    std::unique_ptr<Edit> edit;
    testsupport::QuietWavFiles files;
    std::vector<std::vector<std::int16_t>> sources;

    void SetUp() override
    {
        TempDirectory::resetInstanceForTesting();
        VOKA::AlertWindow::clearScriptedKeys();
        VOKA::AlertWindow::clearScriptedAlertsShown();
        window = std::make_unique<MainWindow>();
        project = testsupport::makeTestProject(projectId, "render");
        editItem = testsupport::addTestItem(*project, 0x100, "edit", "Song");
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            window->deselectAll();
            window->setCurrentEdit(nullptr);
        }
        edit.reset();
        window.reset();
        project = nullptr;
        editItem = nullptr;
        VOKA::AlertWindow::clearScriptedKeys();
        TempDirectory::resetInstanceForTesting();
    }

    /** Writes the files, makes them items and loads the edit of them. */
    void loadFixture(int numFiles, double seconds, const char* extraEditText = "")
    {
        const std::string folder = home.file("mix");
        (void) VOKA::File(folder.c_str()).createDirectory();
        files = testsupport::writeQuietWavFiles(folder, numFiles, seconds, rate);
        sources.clear();
        for (int i = 0; i < numFiles; ++i)
        {
            ASSERT_FALSE(files.paths[(size_t) i].empty());
            testsupport::addTestItem(*project, 1 + i, "wave", VOKA::String("quiet ") + VOKA::String(i + 1),
                                     files.paths[(size_t) i].c_str());
            sources.push_back(testsupport::quietFileSamples(i, files.numFrames, rate));
        }

        std::string text = testsupport::makeWaveEditText(numFiles, seconds, projectId, 1);
        if (*extraEditText != 0)
            text.insert(text.find('>') + 1, extraEditText);
        makeEdit(text.c_str());
    }

    void makeEdit(const char* text)
    {
        if (window != nullptr)
            window->setCurrentEdit(nullptr);
        edit = std::make_unique<Edit>(editItem);
        auto e = edittest::parse(text);
        ASSERT_NE(e, nullptr);
        edit->restoreFromXml(*e);
        edit->updateLength();
        if (window != nullptr)
            window->setCurrentEdit(edit.get());
    }

    /** The sum of every source at a frame (0 outside the files). */
    float mixAt(int channel, int frame) const
    {
        float sum = 0.0f;
        if (frame < 0 || frame >= files.numFrames)
            return 0.0f;
        for (const auto& s : sources)
            sum += (float) s[(size_t) frame * 2 + (size_t) channel] / 32768.0f;
        return sum;
    }

    /** The edit's master volume gain on a channel (renders with the master
        chain and playback go through it). */
    float masterGain(int channel) const
    {
        float left = 0.0f, right = 0.0f;
        auto* master = edit->getMasterVolume();
        panVolumeToGains(master->getVolumeSliderPos(), left, right, master->getPan());
        return channel == 0 ? left : right;
    }

    VOKA::BitSet allTracks() const
    {
        VOKA::BitSet b;
        for (int i = 0; i < edit->getNumTracks(); ++i)
            b.setBit(i);
        return b;
    }

    static AudioFormatManager& formats() { return *AudioFormatManager::getInstance(); }

    VOKA::File file(const std::string& name) const { return VOKA::File(home.file(name).c_str()); }

    /** renderTracks of the tracks over the region, unlevelled, untrimmed, no master chain. */
    MediaObjectPtr render(const VOKA::File& out, VOKA::AudioFileFormat* format, int bits, double start, double end,
                          double tail = 0.0, bool addToProject = false)
    {
        const VOKA::BitSet tracks(allTracks());
        return Renderer::renderTracks("rendering", *edit, start, end, tail, &tracks, nullptr, false, false, 0.0f, false,
                                      false, (int) rate, bits, format, out, false, false, false, addToProject, false);
    }

    /** Frames a render of [start, end) without a tail writes: every block
        that ends at or before the end. */
    static int framesUpTo(double start, double end)
    {
        const double d = 128.0 / rate;
        int blocks = 0;
        while (start + (blocks + 1) * d <= end)
            ++blocks;
        return blocks * 128;
    }
};

} // namespace rendertest
