#pragma once

/** Converts one mono stream of float samples at a varying ratio (input samples
    per output sample): produces a requested number of outputs and reports
    how many inputs it used, interpolating linearly or, in high quality, with
    a 5-point Lagrange polynomial.

    The history and the fractional position carry the stream from one call to
    the next, and the ratio may change between calls. The three ways of working
    (stretching below 1, copying at exactly 1, compressing above 1) keep their
    position in different terms; a call that switches to another one first
    converts the position, so the stream goes on at about the same point
    (within two samples) and never reads before the start of the new input.

    The caller passes enough input for the call (up to about
    numOutputs x ratio + 2 samples). A ratio that is not a number, zero,
    negative or above maxRatio makes nothing: no input is used, process writes
    silence and processAdding adds nothing.
*/
class Resampler
{
public:
    static constexpr double maxRatio = 1024.0;

    Resampler() noexcept = default;

    /** Starts a stream: silent history, position 1. */
    void reset(int highQuality) noexcept;

    /** Compressing (ratio above 1) uses the 5-point polynomial even without
        high quality; stretching still follows the quality. Kept across reset. */
    void setFivePointWhenCompressing(bool shouldUse) noexcept { fivePointCompressing = shouldUse; }

    /** Writes numOutputs samples; returns the number of input samples used. */
    int process(double ratio, const float* input, float* output, int numOutputs) noexcept;

    /** Adds gain x each output sample to output; returns the inputs used. */
    int processAdding(double ratio, const float* input, float* output, int numOutputs, float gain) noexcept;

    double getPosition() const noexcept { return position; }

private:
    enum class Path
    {
        none,
        stretch,
        copy,
        compress
    };

    float history[5] = { 0, 0, 0, 0, 0 }; // newest first
    double position = 1.0;
    int highQuality = 0;
    bool fivePointCompressing = false;
    Path lastPath = Path::none;

    template<bool adding>
    int run(double ratio, const float* input, float* output, int numOutputs, float gain) noexcept;

    void switchTo(Path path, double ratio) noexcept;
    void refreshHistory(const float* input, int count) noexcept;
    bool usesLagrange(Path path) const noexcept
    {
        return highQuality != 0 || (path == Path::compress && fivePointCompressing);
    }
};
