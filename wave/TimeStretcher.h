#pragma once

#include "dsp/PitchShifter.h"
#include "dsp/Resampler.h"
#include "library/core/StringArray.h"
#include "library/core/Types.h"

#include <vector>

/**
    Turns source samples into output samples at another speed, applying a
    stretch ratio (duration only, pitch kept) and a resample ratio (speed and
    pitch together) at once.

    Modes: 0 splices the source in the time domain at matching zero crossings,
    then resamples; 1 and 2 resample by stretch x resample and move the pitch
    back with the FFT pitch shifter (4 or 7 overlapping frames).

    Everything is allocated in initialise(); process() allocates nothing.
*/
class TimeStretcher
{
public:
    TimeStretcher();
    ~TimeStretcher();

    static VOKA::StringArray getModeNames();

    /** Takes effect at the next initialise(). */
    void setMode(int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }

    /** Restarts the stream; highQuality makes up-sampling use the 5-point polynomial. */
    void initialise(bool highQuality);

    /** Writes numOut samples per channel; returns the source samples read
        from inLeft (as many from inRight). inRight and outRight may be null.
        The caller gives about numOut x stretch x resample plus a few samples,
        plus 4 x stretch in quick mode. */
    int process(double stretchRatio, double resampleRatio, const float* inLeft, const float* inRight, float* outLeft,
                float* outRight, int numOut);

    /** Source samples the stretcher may read beyond numOut x stretch x resample. */
    static int getExtraInputNeeded(double stretchRatio, double resampleRatio) noexcept;

    bool isHighQuality() const noexcept { return highQuality; }

private:
    int mode = 1;
    double splicePosition = 0.0;
    int lastSign = 0;
    std::vector<float> ringLeft, ringRight;
    std::vector<int> crossingFlags;
    static constexpr float crossfadeStep = 1.0f / 24.0f;
    static constexpr int minSearchOffset = 128, maxSearchOffset = 1024, spliceLength = 24;
    static constexpr int ringSize = 2048, ringMask = 2047;
    VOKA::uint32 readIndex = 4096, writeIndex = 4122, inputCount = 0;
    int crossfadeRemaining = 0;
    int spliceOffset = 0;
    bool highQuality = false;
    bool usesPitchShifter = true;
    Resampler resamplers[2];
    PitchShifter pitchShifters[2];

    // Quick mode: spliced samples waiting for the resampler.
    static constexpr int fifoSize = 8192;
    std::vector<float> fifoLeft, fifoRight;
    int fifoCount = 0;

    void nextSpliceSample(double stretchRatio, const float* inLeft, const float* inRight, int& numRead, float& outL,
                          float& outR);
    void startSplice(double stretchRatio, bool stereo);
    int processQuick(double stretchRatio, double resampleRatio, const float* inLeft, const float* inRight,
                     float* outLeft, float* outRight, int numOut);

    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;
};
