// Shared by the audio file tests: a fresh HOME and temporary folder per test,
// fixture files written with our own writers, and whole-file reads.
#pragma once

#include "library/core/File.h"
#include "misc/AppSettings.h"
#include "misc/TempDirectory.h"
#include "misc/Utilities.h"
#include "tests/library/audio/AudioTestHelpers.h"
#include "tests/support/TempHome.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace wavetests
{

/** Per channel, one 32-bit word per sample: left-justified integers or the
    bits of floats, as the readers deliver them. */
using Channels = std::vector<std::vector<int>>;

class WaveTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;

    void SetUp() override { TempDirectory::resetInstanceForTesting(); }

    void TearDown() override
    {
        AudioFile::closeAllFiles();
        AudioFile::setFolderTreatedAsNonLocal(VOKA::File::nonexistent);
        TempDirectory::resetInstanceForTesting();
        saveAppSettings(true);
        resetUtilitiesForTesting();
    }

    VOKA::File file(const std::string& name) const { return VOKA::File(home.file(name).c_str()); }

    static AudioFormatManager& formats() { return *AudioFormatManager::getInstance(); }
};

inline int floatBits(float f)
{
    int i;
    std::memcpy(&i, &f, 4);
    return i;
}

inline float bitsToFloat(int i)
{
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

/** A sine per channel (each at its own frequency), as words of the given
    depth, or as float bits when bits is 0. */
inline Channels sine(int numChannels, int numFrames, int bits, double amplitude = 0.7, double rate = 44100.0)
{
    Channels ch((size_t) numChannels, std::vector<int>((size_t) numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
        {
            const double v = amplitude * std::sin(2.0 * M_PI * (440.0 + 110.0 * c) * i / rate);
            if (bits == 0)
                ch[(size_t) c][(size_t) i] = floatBits((float) v);
            else
            {
                const double scale = std::ldexp(1.0, bits - 1) - 1.0;
                ch[(size_t) c][(size_t) i] = (int) ((unsigned) (int) std::lround(v * scale) << (32 - bits));
            }
        }
    return ch;
}

/** Writes the channels through AudioFile in the given format. */
inline bool writeAudio(const VOKA::File& f, VOKA::AudioFileFormat* format, int bits, double rate, const Channels& ch)
{
    AudioFile out(f, 0);
    if (!out.openForWriting(format, (int) ch.size(), rate, bits))
        return false;
    const int frames = ch.empty() ? 0 : (int) ch[0].size();
    for (int done = 0; done < frames;)
    {
        const int n = std::min(4096, frames - done);
        const int* p[2] = { ch[0].data() + done, ch.size() > 1 ? ch[1].data() + done : nullptr };
        if (!out.appendRaw(p, n))
            return false;
        done += n;
    }
    return out.finishWriting();
}

/** Every frame of the first two channels through AudioFile::readSamples. */
inline Channels readAudio(AudioFile& f)
{
    const int n = f.getLengthInSamples();
    const int channels = std::min(2, f.getNumChannels());
    Channels ch((size_t) channels, std::vector<int>((size_t) std::max(n, 0)));
    if (n > 0 && channels > 0)
    {
        int* dest[2] = { ch[0].data(), channels > 1 ? ch[1].data() : nullptr };
        f.readSamples(0, n, dest);
    }
    return ch;
}

inline Channels readAudio(const VOKA::File& f)
{
    AudioFile a(f, 0);
    return readAudio(a);
}

inline audiotests::Bytes bytesOf(const VOKA::File& f) { return audiotests::readWholeFile((const char*) f.fullPath); }

} // namespace wavetests
