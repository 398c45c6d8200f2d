#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{

/** Fixtures for playing and rendering many tracks: quiet stereo 16-bit WAV
    files and the text of an edit holding one clip of each on its own track.

    Plain C++ (no test framework, no application classes), so that a
    benchmark program can compile it into itself. Every file peaks at or
    below -36 dBFS, so that 32 of them sum without clipping; its samples are
    a tone and noise, the same for the same file index and length.

    @code
        auto files = testsupport::writeQuietWavFiles (home.file ("mix"), 4, 5.0, 44100.0);
        // register each file as a project item (project id 0x10, item ids 1..4), then:
        std::string edit = testsupport::makeWaveEditText (files, 5.0, 0x10, 1);
    @endcode
*/
struct QuietWavFiles
{
    std::vector<std::string> paths;
    double sampleRate = 44100.0;
    int numFrames = 0;
};

/** The largest sample value any file holds: 10^(-36/20) of full scale, rounded down. */
constexpr int quietPeakValue = 518;

/** The interleaved 16-bit samples (left, right) of file number index. */
std::vector<std::int16_t> quietFileSamples(int index, int numFrames, double sampleRate);

/** Writes numFiles files named "quiet_<n>.wav" into the folder (which must
    exist); paths come back empty when a file could not be written. */
QuietWavFiles writeQuietWavFiles(const std::string& folder, int numFiles, double seconds, double sampleRate = 44100.0);

/** Writes one stereo 16-bit WAV file; false when it could not be written. */
bool writeWav16(const std::string& path, const std::vector<std::int16_t>& interleavedStereo, double sampleRate);

/** An EDIT with one track per file, each holding one wave clip of the given
    length at 0 s whose source is the item firstItemId + n of the project. */
std::string makeWaveEditText(int numFiles, double clipSeconds, int projectId, int firstItemId);

} // namespace testsupport
