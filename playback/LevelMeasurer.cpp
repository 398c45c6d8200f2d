/*
 * Turns audio buffers and MIDI messages into channel levels, clip flags and held peaks for a meter
 * to read. Updates that come within windowMs of a window's start are merged into it, and a later
 * one opens a new window. Audio and MIDI have separate levels and window times, and getLevel
 * returns the larger, but both feed the same held peaks. The values are separate relaxed atomics,
 * so a reader may see some from before an update and some from after it.
 */
#include "playback/LevelMeasurer.h"

#include "library/core/Time.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"

#include <algorithm>

LevelMeasurer::LevelMeasurer() { reset(); }

LevelMeasurer::~LevelMeasurer() = default;

void LevelMeasurer::reset()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        level[c].store(0.0f, relaxed);
        midiLevel[c].store(0.0f, relaxed);
        clipped[c].store(0, relaxed);
        peakHold[c].store(0.0f, relaxed);
        peakHoldCounter[c].store(0, relaxed);
    }

    numChannelsShown.store(1, relaxed);
}

void LevelMeasurer::setMode(int newMode)
{
    // Without this a stored peak could be averaged into the first RMS readings, since
    // processBuffer merges new values with the old level.
    reset();
    mode.store(newMode, relaxed);
}

float LevelMeasurer::getLevel(int channel) const noexcept
{
    if (!isValidChannel(channel))
        return 0.0f;

    return std::max(level[channel].load(relaxed), midiLevel[channel].load(relaxed));
}

float LevelMeasurer::getPeakHold(int channel) const noexcept
{
    return isValidChannel(channel) ? peakHold[channel].load(relaxed) : 0.0f;
}

bool LevelMeasurer::isClipped(int channel) const noexcept
{
    return isValidChannel(channel) && clipped[channel].load(relaxed) != 0;
}

void LevelMeasurer::resetClipFlags() noexcept
{
    for (auto& c : clipped)
        c.store(0, relaxed);
}

void LevelMeasurer::holdPeakInSameWindow(int c, float value)
{
    if (value > peakHold[c].load(relaxed))
    {
        peakHold[c].store(value, relaxed);
        peakHoldCounter[c].store(0, relaxed);
    }
}

// Counts windows, not blocks, since the peak was last set. Once the count reaches peakHoldWindows
// the current value replaces the peak even if it is lower, which is how a held peak comes down.
void LevelMeasurer::holdPeakInNewWindow(int c, float value)
{
    const int counter = peakHoldCounter[c].load(relaxed) + 1;

    if (value > peakHold[c].load(relaxed) || counter >= peakHoldWindows)
    {
        peakHold[c].store(value, relaxed);
        peakHoldCounter[c].store(0, relaxed);
    }
    else
    {
        peakHoldCounter[c].store(counter, relaxed);
    }
}

void LevelMeasurer::processBuffer(const SampleBuffer& buffer, int startSample, int numSamples)
{
    if (numClients.load(relaxed) <= 0)
        return;

    float values[maxChannels] = {};
    int numValues = 0;
    const int m = mode.load(relaxed);

    if (m == averageAndSpreadMode)
    {
        buffer.getMagnitudeSpread(values[0], values[1], startSample, numSamples);
        numValues = 2;

        for (int c = 0; c < 2; ++c)
            if (values[c] > 1.00001f)
                clipped[c].store(1, relaxed);
    }
    else
    {
        // The cap keeps a buffer with more channels from writing past values and the per-channel
        // arrays.
        numValues = std::min(buffer.getNumChannels(), (int) maxChannels);

        for (int c = 0; c < numValues; ++c)
        {
            values[c] = m == rmsMode ? buffer.getRMSLevel(c, startSample, numSamples)
                                     : buffer.getMagnitude(c, startSample, numSamples);
            if (values[c] > 1.0f)
                clipped[c].store(1, relaxed);
        }
    }

    numChannelsShown.store(std::max(1, numValues), relaxed);

    const VOKA::uint32 now = VOKA::Time::getCachedMillisecondCounter();

    // The unsigned difference stays right when the millisecond counter wraps round to zero.
    if (now - lastAudioUpdateMs.load(relaxed) < windowMs)
    {
        for (int c = 0; c < numValues; ++c)
        {
            const float old = level[c].load(relaxed);
            // RMS readings are averaged pairwise, so later blocks weigh more: 0.4, 0.8 and 0.2
            // give 0.6 and then 0.4. Other modes keep the window's maximum.
            level[c].store(m == rmsMode ? (old + values[c]) * 0.5f : std::max(old, values[c]), relaxed);
            holdPeakInSameWindow(c, values[c]);
        }
    }
    else
    {
        lastAudioUpdateMs.store(now, relaxed);

        for (int c = 0; c < numValues; ++c)
        {
            level[c].store(values[c], relaxed);
            holdPeakInNewWindow(c, values[c]);
        }
    }
}

void LevelMeasurer::processMidi(const MidiMessageArray& messages, const float* gains)
{
    float left = 0.0f, right = 0.0f;

    if (numClients.load(relaxed) > 0)
    {
        for (int i = 0; i < messages.size(); ++i)
        {
            const VOKA::MidiMessage* msg = messages.getUnchecked(i);

            if (msg == nullptr || msg->isMetaEvent())
                continue;

            const float v = msg->getFloatVelocity();

            if (v != 0.0f)
                left = right = std::max(left, v);
        }

        if (gains != nullptr)
        {
            left *= gains[0];
            right *= gains[1];
        }
    }

    // Called even with no messages or no clients, because the MIDI level falls only through these
    // updates.
    updateMidi(left, right);
}

void LevelMeasurer::processMidiLevel(double value)
{
    const float v = numClients.load(relaxed) > 0 ? (float) value : 0.0f;
    updateMidi(v, v);
}

// Within a window the level can only rise. Each new window lowers it by midiFallPerWindow unless
// the input is louder, and a zero input stops the fall at zero. In RMS mode the right level is
// held at zero.
void LevelMeasurer::updateMidi(float left, float right)
{
    const VOKA::uint32 now = VOKA::Time::getCachedMillisecondCounter();
    const bool rms = mode.load(relaxed) == rmsMode;

    if (now - lastMidiUpdateMs.load(relaxed) < windowMs)
    {
        midiLevel[0].store(std::max(midiLevel[0].load(relaxed), left), relaxed);
        midiLevel[1].store(rms ? 0.0f : std::max(midiLevel[1].load(relaxed), right), relaxed);

        for (int c = 1; c >= 0; --c)
            holdPeakInSameWindow(c, midiLevel[c].load(relaxed));
    }
    else
    {
        lastMidiUpdateMs.store(now, relaxed);
        midiLevel[0].store(std::max(midiLevel[0].load(relaxed) - midiFallPerWindow, left), relaxed);
        midiLevel[1].store(rms ? 0.0f : std::max(midiLevel[1].load(relaxed) - midiFallPerWindow, right), relaxed);

        for (int c = 1; c >= 0; --c)
            holdPeakInNewWindow(c, midiLevel[c].load(relaxed));
    }
}

void LevelMeasurer::clearIfIdle()
{
    const VOKA::uint32 now = VOKA::Time::getCachedMillisecondCounter();

    // Both sources must have been quiet, as reset clears their shared peaks and clip flags too.
    // MIDI updates renew their time even without clients, whereas processBuffer then returns
    // before renewing its own.
    if (now - lastAudioUpdateMs.load(relaxed) > idleClearMs && now - lastMidiUpdateMs.load(relaxed) > idleClearMs)
        reset();
}
