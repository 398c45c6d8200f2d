#pragma once

// What the effect benchmarks share: a fixed stereo noise source, the CPU
// clock of the calling thread, the source written as a float WAV file for the
// peer, and sox timed on that file.

#include "bench/PeerProcess.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
/** The equaliser the filter and headline benchmarks both run: all four bands
    active, as the peers' "bass 2 100 0.5q equalizer 1000 1q 3 equalizer 5000
    1q -2 treble -2 10000 0.5q" (a shelf Q of 0.5 matches sox's default slope). */
inline const std::vector<std::pair<const char*, const char*>>& equaliserSettings()
{
    static const std::vector<std::pair<const char*, const char*>> settings = {
        { "low gain", "2" },    { "low frequency", "100" },    { "low Q", "0.5" },
        { "mid gain 1", "3" },  { "mid freq 1", "1000" },      { "mid Q 1", "1" },
        { "mid gain 2", "-2" }, { "mid freq 2", "5000" },      { "mid Q 2", "1" },
        { "high gain", "-2" },  { "high frequency", "10000" }, { "high Q", "0.5" },
    };
    return settings;
}

/** The CPU seconds the calling thread has used. */
inline double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

/** Uniform noise at ±0.25 on two channels, the same on every run. */
struct StereoNoise
{
    std::vector<float> left, right;

    explicit StereoNoise(long numFrames) : left((size_t) numFrames), right((size_t) numFrames)
    {
        std::uint32_t seed = 12345;
        for (long i = 0; i < numFrames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[(size_t) i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
            seed = seed * 1664525u + 1013904223u;
            right[(size_t) i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
        }
    }

    long size() const noexcept { return (long) left.size(); }
};

/** The source as a 32-bit float stereo WAV in the scratch folder, removed
    with the object. */
struct FloatWavFile
{
    std::string path;

    FloatWavFile(const std::string& program, const StereoNoise& source, int sampleRate)
        : path(scratchPath(program, "in.wav"))
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return;
        const long numFrames = source.size();
        const std::uint32_t dataBytes = (std::uint32_t) numFrames * 2 * 4;
        auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
        auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
        std::fwrite("RIFF", 1, 4, f);
        u32(38 + dataBytes);
        std::fwrite("WAVEfmt ", 1, 8, f);
        u32(18); // with the (empty) extension a float format should carry
        u16(3);  // IEEE float
        u16(2);
        u32((std::uint32_t) sampleRate);
        u32((std::uint32_t) sampleRate * 8);
        u16(8);
        u16(32);
        u16(0);
        std::fwrite("data", 1, 4, f);
        u32(dataBytes);
        std::vector<float> frames(8192 * 2);
        for (long i = 0; i < numFrames; i += 8192)
        {
            const long n = numFrames - i < 8192 ? numFrames - i : 8192;
            for (long k = 0; k < n; ++k)
            {
                frames[(size_t) k * 2] = source.left[(size_t) (i + k)];
                frames[(size_t) k * 2 + 1] = source.right[(size_t) (i + k)];
            }
            std::fwrite(frames.data(), sizeof(float), (size_t) n * 2, f);
        }
        std::fclose(f);
    }
    ~FloatWavFile() { std::remove(path.c_str()); }

    FloatWavFile(const FloatWavFile&) = delete;
    FloatWavFile& operator=(const FloatWavFile&) = delete;
};

/** The interleaved float samples of a 32-bit float WAV file (as sox writes
    one with "-e floating-point -b 32"), or nothing when it is not one. */
inline std::vector<float> readFloatWav(const std::string& path)
{
    std::vector<float> samples;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return samples;
    char riff[12];
    if (std::fread(riff, 1, 12, f) == 12 && std::string(riff, 4) == "RIFF" && std::string(riff + 8, 4) == "WAVE")
    {
        char id[4];
        std::uint32_t size = 0;
        std::uint16_t format = 0, bits = 0;
        while (std::fread(id, 1, 4, f) == 4 && std::fread(&size, 4, 1, f) == 1)
        {
            const std::string tag(id, 4);
            if (tag == "fmt " && size >= 16)
            {
                std::uint16_t fmt[8];
                if (std::fread(fmt, 2, 8, f) != 8)
                    break;
                format = fmt[0];
                bits = fmt[7];
                if (format == 0xfffe && size >= 26)
                {
                    std::uint16_t ext[5];
                    if (std::fread(ext, 2, 5, f) != 5)
                        break;
                    format = ext[4]; // the sub-format's first two bytes
                    std::fseek(f, (long) (size - 26 + (size & 1)), SEEK_CUR);
                }
                else
                {
                    std::fseek(f, (long) (size - 16 + (size & 1)), SEEK_CUR);
                }
            }
            else if (tag == "data")
            {
                if (format == 3 && bits == 32)
                {
                    samples.resize(size / 4);
                    samples.resize(std::fread(samples.data(), 4, samples.size(), f));
                }
                break;
            }
            else
            {
                std::fseek(f, (long) (size + (size & 1)), SEEK_CUR);
            }
        }
    }
    std::fclose(f);
    return samples;
}

/** The CPU seconds of sox reading the file and applying the effect (none:
    decoding alone) with no output, or -1 when it could not run. */
inline double soxCpuSeconds(const char* soxPath, const std::string& wavPath, const std::vector<std::string>& effect)
{
    std::vector<std::string> args = { "sox", wavPath, "-n" };
    args.insert(args.end(), effect.begin(), effect.end());
    return runPeerCpuSeconds(soxPath, args);
}
} // namespace bench
