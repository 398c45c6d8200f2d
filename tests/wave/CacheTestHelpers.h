// Shared by the cache, node and overview tests: a cache whose thread the test
// drives pass by pass, and audio files whose every sample says where it is.
#pragma once

#include "tests/wave/WaveTestHelpers.h"
#include "tests/support/MessagePump.h"
#include "wave/AudioFileCache.h"

#include <thread>

namespace wavetests
{

/** The 16-bit value written at frame i of channel c: distinct for every frame
    within 30000 and between channels. */
inline int patternValue(int c, int i) { return ((i % 30000) - 15000) * (c == 0 ? 1 : -1) + (c == 0 ? 0 : 7); }

inline float patternSample(int c, int i) { return (float) patternValue(c, i) / 32768.0f; }

inline Channels pattern(int numChannels, int numFrames)
{
    Channels ch((size_t) numChannels, std::vector<int>((size_t) numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            ch[(size_t) c][(size_t) i] = (int) ((unsigned) patternValue(c, i) << 16);
    return ch;
}

/** A sine as 16-bit words. */
inline Channels sine16(int numChannels, int numFrames, double hz, double rate, double amplitude = 0.5)
{
    Channels ch((size_t) numChannels, std::vector<int>((size_t) numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
        {
            const int v = (int) std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate));
            ch[(size_t) c][(size_t) i] = (int) ((unsigned) v << 16);
        }
    return ch;
}

class CacheTest : public WaveTest
{
protected:
    void SetUp() override
    {
        WaveTest::SetUp();
        AudioFileCache::setThreadEnabledForTesting(false);
        AudioFileCache::setPhysicalMemoryMbForTesting(512);
        setAppSettingInt("cacheSize", 10);
    }

    void TearDown() override
    {
        AudioFileCache::setAfterCopyHookForTesting(nullptr);
        AudioFileCache::setAfterBlockHandledHookForTesting(nullptr);
        AudioFileCache::setPoolRebuildWaitHookForTesting(nullptr);
        AudioFileCache::deleteInstanceForTesting();
        AudioFileCache::setThreadEnabledForTesting(true);
        AudioFileCache::setPhysicalMemoryMbForTesting(0);
        AudioFileCache::setMainWindowPresentForTesting(false);
        AudioFileCache::setForegroundStateForTesting(true);
        WaveTest::TearDown();
    }

    static AudioFileCache& cache() { return *AudioFileCache::getInstance(); }

    /** A 16-bit WAV of the pattern. */
    VOKA::File writePattern(const std::string& name, int numChannels, int numFrames, double rate = 44100.0)
    {
        const VOKA::File f = file(name);
        EXPECT_TRUE(writeAudio(f, formats().getWavFormat(), 16, rate, pattern(numChannels, numFrames)));
        return f;
    }

    VOKA::File writeSine(const std::string& name, int numChannels, int numFrames, double hz, double rate)
    {
        const VOKA::File f = file(name);
        EXPECT_TRUE(writeAudio(f, formats().getWavFormat(), 16, rate, sine16(numChannels, numFrames, hz, rate)));
        return f;
    }

    /** Queues the whole file, a block at a time (one hint is served only up
        to a stream's share of the pool), and runs passes until each is in. */
    static void loadWholeFile(const AudioFile& f)
    {
        const VOKA::ReferencePtr<AudioFileCacheClient> client(new AudioFileCacheClient(f));
        const int length = std::max(1, f.getLengthInSamples());
        for (int start = 0; start < length; start += AudioFileCache::blockNumSamples)
        {
            cache().requestReadAhead(client.get(), start, 1, 0);
            while (cache().getNumQueuedClientsForTesting() > 0)
                cache().runOnePass();
        }
    }
};

} // namespace wavetests
