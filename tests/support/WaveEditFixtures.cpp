/*
 * Generates repeatable quiet stereo samples, writes them as WAV files byte by byte, and builds the
 * edit text that plays them. writeQuietWavFiles() joins the first two steps; makeWaveEditText()
 * touches no file and relies on the caller to have registered the items it names.
 */
#include "tests/support/WaveEditFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace testsupport
{
namespace
{
void put16(std::ofstream& out, std::uint16_t v)
{
    const char b[2] = { (char) (v & 0xff), (char) (v >> 8) };
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v)
{
    // Low half first, so 0x12345678 is written as 78 56 34 12 whatever the host's byte order.
    put16(out, (std::uint16_t)(v & 0xffff));
    put16(out, (std::uint16_t)(v >> 16));
}

std::string hex(int v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", (unsigned) v);
    return text;
}
} // namespace

std::vector<std::int16_t> quietFileSamples(int index, int numFrames, double sampleRate)
{
    // A negative frame count is treated as zero and gives an empty vector.
    std::vector<std::int16_t> out((size_t) std::max(0, numFrames) * 2);

    // a tone of 300 and noise of at most 200 either way stay within the peak
    const double hz = 110.0 * (1.0 + 0.37 * index);
    // The seed depends on the index alone, so each file repeats exactly between runs; unsigned
    // arithmetic wraps by definition.
    std::uint32_t noise = 0x9e3779b9u * (std::uint32_t)(index + 1);

    for (int i = 0; i < numFrames; ++i)
    {
        const double tone = 300.0 * std::sin(2.0 * M_PI * hz * i / sampleRate);
        for (int c = 0; c < 2; ++c)
        {
            noise = noise * 1664525u + 1013904223u;
            // The top nine bits give 0 to 511, the remainder 0 to 400, and the result -200 to 200:
            // 511 becomes 110, then -90.
            const int n = (int) (noise >> 23) % 401 - 200;
            const int v = (int) std::lround(c == 0 ? tone : -0.5 * tone) + n;
            out[(size_t) i * 2 + (size_t) c] = (std::int16_t) std::max(-quietPeakValue, std::min(quietPeakValue, v));
        }
    }
    return out;
}

bool writeWav16(const std::string& path, const std::vector<std::int16_t>& samples, double sampleRate)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;

    const std::uint32_t dataBytes = (std::uint32_t)(samples.size() * 2);
    const std::uint32_t rate = (std::uint32_t) std::lround(sampleRate);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. One frame has 4 data bytes, so 40 is written and the file is 48
    // bytes long.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::int16_t s : samples)
        put16(out, (std::uint16_t) s);

    // Buffered bytes may fail only when they reach the disk, so they are pushed out before the
    // state is tested.
    out.flush();
    return (bool) out;
}

QuietWavFiles writeQuietWavFiles(const std::string& folder, int numFiles, double seconds, double sampleRate)
{
    QuietWavFiles files;
    files.sampleRate = sampleRate;
    files.numFrames = (int) std::lround(seconds * sampleRate);

    for (int i = 0; i < numFiles; ++i)
    {
        const std::string path = folder + "/quiet_" + std::to_string(i + 1) + ".wav";
        // A failed file still takes its place in the list, so paths[i] belongs to file i.
        files.paths.push_back(
            writeWav16(path, quietFileSamples(i, files.numFrames, sampleRate), sampleRate) ? path : std::string());
    }
    return files;
}

std::string makeWaveEditText(int numFiles, double clipSeconds, int projectId, int firstItemId)
{
    char length[40];
    // 17 significant digits let the double be read back unchanged.
    std::snprintf(length, sizeof(length), "%.17g", clipSeconds);

    std::string text = "<EDIT>";
    // Both halves of the source are hexadecimal without a prefix: with project 16 and first item
    // 9, the second clip's source is "10/a".
    for (int i = 0; i < numFiles; ++i)
        text += "<TRACK name=\"track " + std::to_string(i + 1) + "\"><CLIP type=\"wave\" name=\"quiet "
                + std::to_string(i + 1) + "\" start=\"0\" length=\"" + length + "\" offset=\"0\" source=\""
                + hex(projectId) + "/" + hex(firstItemId + i) + "\"/></TRACK>";
    return text + "</EDIT>";
}

} // namespace testsupport
