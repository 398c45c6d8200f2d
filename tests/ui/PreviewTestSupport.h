// Audio and MIDI files for the preview tests, and a transport fixture whose
// pumped headless device tells what the previews played.
#pragma once

#include "library/audio/MidiFile.h"
#include "library/core/FileOutputStream.h"
#include "playback/PlayHead.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/support/TestProjects.h"
#include "tests/wave/CacheTestHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace previewtest
{

struct Note
{
    int number;
    double start, end; // seconds
};

/** A one-track file at 120 bpm and 96 ticks a beat (192 ticks a second). */
inline bool writeMidiNotes(const VOKA::File& file, const std::vector<Note>& notes)
{
    VOKA::MidiMessageSequence track;
    for (const auto& n : notes)
    {
        auto on = VOKA::MidiMessage::noteOn(1, n.number, (VOKA::uint8) 100);
        on.setTimeStamp(n.start * 192.0);
        auto off = VOKA::MidiMessage::noteOff(1, n.number);
        off.setTimeStamp(n.end * 192.0);
        track.addEvent(on);
        track.addEvent(off);
    }
    track.sort();
    track.pairNoteOffs();

    VOKA::MidiFile midi;
    midi.setTimeFormat(96);
    midi.addTrack(track);
    VOKA::FileOutputStream out(file, 0x1000);
    return midi.writeTo(out);
}

/** A 16-bit WAV of the position pattern (every frame distinct). */
inline bool writePatternWav(const VOKA::File& file, int channels, double rate, int frames)
{
    return wavetests::writeAudio(file, AudioFormatManager::getInstance()->getWavFormat(), 16, rate,
                                 wavetests::pattern(channels, frames));
}

class PreviewTest : public transporttest::TransportTest
{
protected:
    static constexpr int projectId = 0x65c;
    static constexpr double rate = 44100.0;

    void SetUp() override
    {
        TransportTest::SetUp();
        setPreviewVolumeDb(0.0f, true);
        // The full-screen main window would take the clicks meant for the previews.
        window->removeFromDesktop();
        project = testsupport::makeTestProject(projectId, "previews");
    }

    void TearDown() override
    {
        project = nullptr;
        setPreviewVolumeDb(-3.0f, false);
        TransportTest::TearDown();
    }

    VOKA::File homeFile(const std::string& name) const { return VOKA::File(home.file(name).c_str()); }

    /** Pumps n blocks, serving the cache between them, and answers what
        the channel played meanwhile. */
    std::vector<float> playBlocks(int blocks, int channel = 0)
    {
        const size_t before = headless.getCapturedOutput(deviceId, channel).size();
        for (int i = 0; i < blocks; ++i)
        {
            pumpBlocks(1);
            while (cache().getNumQueuedClientsForTesting() > 0)
                cache().runOnePass();
        }
        const auto all = headless.getCapturedOutput(deviceId, channel);
        return std::vector<float>(all.begin() + (long) before, all.end());
    }

    /** How many samples after a short start ramp differ from the pattern
        heard from frame `from` on. */
    static int mismatchesFrom(const std::vector<float>& heard, int channel, int from, int numFrames)
    {
        const int ramp = std::min(64, DeviceManager::getInstance()->getBlockSize() / 2);
        int mismatches = 0;
        for (size_t i = (size_t) ramp; i < heard.size(); ++i)
        {
            const int frame = from + (int) i;
            const float expected = frame < numFrames ? wavetests::patternSample(channel, frame) : 0.0f;
            if (heard[i] != expected)
                ++mismatches;
        }
        return mismatches;
    }

    ProjectPtr project;
};

} // namespace previewtest
