// A project in a temporary folder whose items are generated WAV files, and a
// sampler prepared at 44.1 kHz, for the sampler tests.
#pragma once

#include "filters/SamplerFilter.h"
#include "model/Project.h"
#include "model/Renderer.h"
#include "playback/MidiMessageArray.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/wave/WaveTestHelpers.h"
#include "wave/AudioFileCache.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace samplertest
{
constexpr double rate = 44100.0;
constexpr int projectId = 0x5a;

/** The value of a file's frame i: what the 16-bit file holds, as a float. */
using Wave = std::function<double(int channel, int frame)>;

inline Wave sineWave(double hz, double amplitude = 0.5)
{
    return [=](int, int i) { return amplitude * std::sin(2.0 * M_PI * hz * i / rate); };
}

/** Distinct values that rise from 0 (so no fade-in is applied). */
inline Wave rampWave()
{
    return [](int c, int i) { return (i % 20000) / 40000.0 * (c == 0 ? 1.0 : -0.5); };
}

inline Wave constantWave(double v)
{
    return [=](int, int i) { return i == 0 ? 0.0 : v; };
}

/** What reading the 16-bit file gives for a value written. */
inline float quantised(double v) { return (float) (std::lround(v * 32767.0) / 32768.0); }

class SamplerTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    ProjectPtr project;
    std::vector<AudioFilterPtr> filters;
    int nextItem = 1;

    void SetUp() override
    {
        TempDirectory::resetInstanceForTesting();
        project = new Project(VOKA::File(home.file("songs.brevalune").c_str()));
        project->setProjectId(projectId);
    }

    void TearDown() override
    {
        Renderer::setRenderingForTesting(false);
        for (auto& f : filters)
            while (f->getNumUsers() > 0)
                f->releaseFromPlayback();
        filters.clear();
        project = nullptr;
        AudioFile::closeAllFiles();
        TempDirectory::resetInstanceForTesting();
    }

    /** Writes a 16-bit WAV into the project's folder. */
    void writeWav(const std::string& name, int channels, int frames, const Wave& wave, double fileRate = rate)
    {
        wavetests::Channels ch((size_t) channels, std::vector<int>((size_t) frames));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                ch[(size_t) c][(size_t) i] = (int) ((unsigned) (int) std::lround(wave(c, i) * 32767.0) << 16);
        ASSERT_TRUE(wavetests::writeAudio(VOKA::File(home.file(name).c_str()),
                                          AudioFormatManager::getInstance()->getWavFormat(), 16, fileRate, ch));
    }

    /** An item of the project naming the file by a path relative to the project's folder. */
    MediaId addItem(const std::string& name)
    {
        const MediaId id(nextItem++, projectId);
        project->addItemWithFilePath(VOKA::String(name.c_str()), "wave", VOKA::String(name.c_str()), VOKA::String(),
                                     id);
        return id;
    }

    MediaId addWavItem(const std::string& name, int channels, int frames, const Wave& wave, double fileRate = rate)
    {
        writeWav(name, channels, frames, wave, fileRate);
        return addItem(name);
    }

    /** A new sampler prepared for 512-sample blocks at 44.1 kHz. */
    SamplerFilter& makeSampler()
    {
        auto f = FilterManager::createNewFilter("sampler");
        EXPECT_NE(dynamic_cast<SamplerFilter*>(f.get()), nullptr);
        f->initialiseForPlayback(0.0, rate, 512);
        filters.push_back(f);
        return *dynamic_cast<SamplerFilter*>(f.get());
    }

    /** One block through the sampler: its buffer starts silent; messages are
        (time in samples, bytes). */
    static SampleBuffer block(SamplerFilter& s, int n, std::vector<std::pair<int, VOKA::MidiMessage>> messages = {},
                              int channels = 2)
    {
        SampleBuffer b(channels, n);
        b.clear();
        MidiMessageArray midi;
        for (auto& m : messages)
            midi.addCopy(m.second, m.first / rate);
        s.applyToBuffer(&b, 0, n, &midi, 0.0, 0.0);
        return b;
    }

    static VOKA::MidiMessage on(int note, int velocity = 127)
    {
        return VOKA::MidiMessage::noteOn(1, note, (VOKA::uint8) velocity);
    }
    static VOKA::MidiMessage off(int note) { return VOKA::MidiMessage::noteOff(1, note); }
};
} // namespace samplertest
