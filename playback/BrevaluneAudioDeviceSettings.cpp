// The audio device's stored settings, the channel and pairing changes that
// restart it, the rate and latency texts, and its property rows.
#include "library/audio/CoreAudioInternal.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "ui/PropertySet.h"

#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
/** Runs a restart unless the same operation is already restarting: a change
    asked for meanwhile is only stored. */
template<typename Restart>
String restartGuarded(bool& flag, Restart&& restart)
{
    // An empty string means "no error" to the callers, so a request that arrives during a restart
    // of the same kind reports success without touching the device.
    if (flag)
        return {};
    flag = true;
    String error;
    try
    {
        error = restart();
    }
    catch (...)
    {
        // Without this reset an exception would leave the flag set, and later calls using the same
        // flag would return without restarting anything.
        flag = false;
        throw;
    }
    flag = false;
    return error;
}

// These are file-level variables, not members, so all device objects share them. Each kind of
// change has its own flag: a restart for the sample rate does not hold back one for the latency.
bool outputEnableGuard = false, inputEnableGuard = false, outputPairGuard = false, inputPairGuard = false,
     sampleRateGuard = false, latencyGuard = false;

constexpr int maxHardwareChannels = VOKA::CoreAudioInternal::maxChannels;

String numberText(double value) { return String(value, 0); }
} // namespace

void BrevaluneAudioDevice::loadSettings()
{
    // Defaults go in first, so a missing document or attribute still leaves complete settings: 20
    // ms, 44100 Hz, channels 0 and 1 on in both directions, and no mono bits, which means that all
    // pairs are stereo.
    latencyMs = 20.0;
    sampleRate = 44100.0;
    monoOutputPairs.clear();
    monoInputPairs.clear();
    outputChannelsEnabled.clear();
    outputChannelsEnabled.setBit(0);
    outputChannelsEnabled.setBit(1);
    inputChannelsEnabled.clear();
    inputChannelsEnabled.setBit(0);
    inputChannelsEnabled.setBit(1);

    XmlParser parser(getAppSetting("audiosettings_" + deviceName));
    std::unique_ptr<XmlElement> e(parser.getDocumentElement());

    if (e == nullptr)
        return;

    // The present value is passed as the fallback, so an absent attribute leaves the default
    // alone.
    sampleRate = e->getAttributeDouble("sampleRate", sampleRate);
    latencyMs = e->getAttributeDouble("latencyMs", latencyMs);
    // Not-a-number reads as unusable too.
    if (!(latencyMs > 0.0))
        latencyMs = 50.0;
    // Only infinities and not-a-number are replaced here. A zero or negative rate stays, which is
    // why the latency methods test the rate before dividing by it.
    if (!std::isfinite(sampleRate))
        sampleRate = 44100.0;
    // Infinity passes the greater-than-zero test above, so it needs this second check.
    if (!std::isfinite(latencyMs))
        latencyMs = 50.0;

    // The set's own bits, written as text, serve as the fallback, so a missing attribute parses
    // back to the bits it already had.
    auto parse = [&e](BitSet& bits, const char* name) {
        const String current = bits.toBinaryString();
        const String text = e->getAttribute(name, current);
        bits.parseBinaryString(text);
    };
    parse(monoOutputPairs, "monoChansOut");
    parse(monoInputPairs, "monoChansIn");
    parse(outputChannelsEnabled, "outEnabled");
    parse(inputChannelsEnabled, "inEnabled");

    // Stored text may name channels the hardware table can never hold.
    auto limit = [](BitSet& bits, int first) {
        // Clears the bits from the highest down to the first one that is out of range; a set whose
        // highest bit is below that is left untouched.
        for (int bit = bits.getHighestBit(); bit >= first; --bit)
            bits.clearBit(bit);
    };
    limit(outputChannelsEnabled, maxHardwareChannels);
    limit(inputChannelsEnabled, maxHardwareChannels);
    // One bit here stands for two channels, so the limit is half the channel count.
    limit(monoOutputPairs, maxHardwareChannels / 2);
    limit(monoInputPairs, maxHardwareChannels / 2);
}

void BrevaluneAudioDevice::saveSettings()
{
    // The attribute names must match those in loadSettings, which silently falls back to its
    // defaults for a name it does not find.
    XmlElement e("AUDIODEVICE");
    // A rate or latency that is not positive is left out, so the next load takes the default
    // instead of an unusable number.
    if (sampleRate > 0.0)
        e.setAttribute("sampleRate", sampleRate);
    if (latencyMs > 0.0)
        e.setAttribute("latencyMs", latencyMs);
    e.setAttribute("outEnabled", outputChannelsEnabled.toBinaryString());
    e.setAttribute("inEnabled", inputChannelsEnabled.toBinaryString());
    e.setAttribute("monoChansOut", monoOutputPairs.toBinaryString());
    e.setAttribute("monoChansIn", monoInputPairs.toBinaryString());
    // The device's name is part of the key, so settings are kept per device and must be read back
    // under the same name.
    setAppSetting("audiosettings_" + deviceName, e.toDocumentText(String(), false, true, "UTF-8"));
}

//==============================================================================
StringArray BrevaluneAudioDevice::getOutputChannelNames() const
{
    return ioDevice != nullptr ? ioDevice->getOutputChannelNames() : StringArray();
}

StringArray BrevaluneAudioDevice::getInputChannelNames() const
{
    return ioDevice != nullptr ? ioDevice->getInputChannelNames() : StringArray();
}

namespace
{
// Sets one or two channels and tells whether anything differed, so that callers restart only for a
// real change. A negative channel is skipped, which lets a caller pass just one. With only bit 0
// set, enabling 0 and 1 returns true; repeating the call returns false.
bool setChannels(BitSet& bits, int a, int b, bool enabled)
{
    bool differs = false;
    for (int c : { a, b })
        if (c >= 0 && bits[c] != enabled)
            differs = true;

    if (differs)
        for (int c : { a, b })
            if (c >= 0)
                bits.setBit(c, enabled);
    return differs;
}
} // namespace

// The new bits are stored before the restart and stay stored if it fails; the restart's error text
// is handed back to the caller.
String BrevaluneAudioDevice::setOutputChannelsEnabled(int channelA, int channelB, bool enabled)
{
    if (!setChannels(outputChannelsEnabled, channelA, channelB, enabled))
        return {};
    return restartGuarded(outputEnableGuard, [this] { return restartDevice(); });
}

String BrevaluneAudioDevice::setInputChannelsEnabled(int channelA, int channelB, bool enabled)
{
    if (!setChannels(inputChannelsEnabled, channelA, channelB, enabled))
        return {};
    return restartGuarded(inputEnableGuard, [this] { return restartDevice(); });
}

namespace
{
// Either channel of a pair may be given: 4 and 5 both lead to pair 2. Returns false when the pair
// is already in the wanted state.
bool setPair(BitSet& monoPairs, BitSet& enabled, int channel, bool stereo)
{
    const int pair = channel / 2;
    // The set marks mono pairs, so a bit means the opposite of the stereo argument; equality here
    // means there is nothing to change.
    if (!monoPairs[pair] == stereo)
        return false;

    monoPairs.setBit(pair, !stereo);

    // Both halves of a stereo pair must share one enabled state, and a single enabled half is
    // enough to turn both on: channel 4 off and 5 on gives both on. Going to mono leaves the
    // enabled bits as they were.
    if (stereo)
    {
        const int first = pair * 2;
        const bool on = enabled[first] || enabled[first + 1];
        enabled.setBit(first, on);
        enabled.setBit(first + 1, on);
    }
    return true;
}
} // namespace

// The restart's error text is dropped, as this method has no way to return it. A negative channel
// does nothing.
void BrevaluneAudioDevice::setOutputStereoPair(int channel, bool stereo)
{
    if (channel >= 0 && setPair(monoOutputPairs, outputChannelsEnabled, channel, stereo))
        (void) restartGuarded(outputPairGuard, [this] { return restartDevice(); });
}

void BrevaluneAudioDevice::setInputStereoPair(int channel, bool stereo)
{
    if (channel >= 0 && setPair(monoInputPairs, inputChannelsEnabled, channel, stereo))
        (void) restartGuarded(inputPairGuard, [this] { return restartDevice(); });
}

//==============================================================================
std::vector<double> BrevaluneAudioDevice::getAvailableSampleRates() const
{
    std::vector<double> rates;
    if (ioDevice != nullptr)
        for (int i = 0; i < ioDevice->getNumSampleRates(); ++i)
            rates.push_back(ioDevice->getSampleRate(i));
    return rates;
}

String BrevaluneAudioDevice::setSampleRate(double rate)
{
    // Zero is not taken as a rate, and rates within 4 Hz of the present one count as the same, so
    // 44103 against 44100 causes no restart.
    if (rate == 0.0 || std::abs(rate - sampleRate) <= 4.0)
        return {};
    sampleRate = rate;
    return restartGuarded(sampleRateGuard, [this] { return restartDevice(); });
}

// Built from getAvailableSampleRates in the same order, because getPropertyValue finds an index in
// one list and uses it in the other. The cast drops any fraction of a hertz.
StringArray BrevaluneAudioDevice::getSampleRateTexts() const
{
    StringArray texts;
    for (double rate : getAvailableSampleRates())
        texts.add(String((int) rate) + " Hz");
    return texts;
}

// Turns buffer sizes into milliseconds at the stored rate: 441 samples at 44100 Hz are 10 ms.
// Empty without a device or a positive rate.
std::vector<double> BrevaluneAudioDevice::getAvailableLatencies() const
{
    std::vector<double> latencies;
    if (ioDevice != nullptr && sampleRate > 0.0)
        for (int i = 0; i < ioDevice->getNumBufferSizesAvailable(); ++i)
            latencies.push_back(ioDevice->getBufferSizeSamples(i) / (sampleRate / 1000.0));
    return latencies;
}

String BrevaluneAudioDevice::setLatencyMs(double ms) { return applyLatencyMs(ms, false); }

// Moves the request to the nearest latency the device offers and restarts it. The flag skips the
// comparison with the stored value, for a caller that has stored it already.
String BrevaluneAudioDevice::applyLatencyMs(double ms, bool evenIfUnchanged)
{
    if (!evenIfUnchanged && std::abs(latencyMs - ms) <= 0.001)
        return {};

    // With no open device there is nothing to match against, so the value is kept exactly as
    // asked.
    if (ioDevice == nullptr || !ioDevice->isOpen())
    {
        latencyMs = ms;
        changed();
        return {};
    }

    double nearest = 0.0;
    bool first = true;
    // The first entry is taken whatever its distance, so the starting 0.0 cannot win by being
    // closer. Asking for 8 ms from 5 and 12 picks 5; on a tie the earlier entry stays.
    for (double l : getAvailableLatencies())
        if (first || std::abs(l - ms) < std::abs(nearest - ms))
        {
            nearest = l;
            first = false;
        }

    latencyMs = nearest;
    return restartGuarded(latencyGuard, [this] { return restartDevice(); });
}

// 512 samples at 44100 Hz read "512 samples  (11.6 millisecs)".
String BrevaluneAudioDevice::getLatencyText(int bufferSize) const
{
    if (!(sampleRate > 0.0))
        return {};
    return String(bufferSize) + " samples  (" + String(bufferSize / (sampleRate / 1000.0), 1) + " millisecs)";
}

StringArray BrevaluneAudioDevice::getLatencyTexts() const
{
    StringArray texts;
    if (ioDevice != nullptr)
        for (int i = 0; i < ioDevice->getNumBufferSizesAvailable(); ++i)
            texts.add(getLatencyText(ioDevice->getBufferSizeSamples(i)));
    return texts;
}

int BrevaluneAudioDevice::getNearestBufferSizeIndex(double ms) const
{
    if (ioDevice == nullptr || !(sampleRate > 0.0))
        return 0;

    int best = 0;
    double distance = 10000.0;
    // Counts down with a strict comparison, so of two equally near sizes the higher index wins.
    // Sizes 10000 ms or more away are not considered, which leaves index 0.
    for (int i = ioDevice->getNumBufferSizesAvailable(); --i >= 0;)
    {
        const double d = std::abs(ioDevice->getBufferSizeSamples(i) / (sampleRate / 1000.0) - ms);
        if (d < distance)
        {
            distance = d;
            best = i;
        }
    }
    return best;
}

//==============================================================================
PropertySet BrevaluneAudioDevice::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(deviceName, items);

    if (ioDevice == nullptr || !initialised)
        return set;

    addChoiceProperty(set, "sample rate", getSampleRateTexts(), "the sample-rate to use for this device", 0, 0, 12, 1,
                      0.054);

    // A long list of sizes becomes a number row, a shorter one a choice. The flag records which
    // was built, since getPropertyValue and setPropertyValue must use the matching format.
    if (ioDevice->getNumBufferSizesAvailable() > 20)
    {
        latencyAsNumber = true;
        const auto latencies = getAvailableLatencies();
        addNumberProperty(set, "latency", "the latency to use for this device", 0, 1, 24, 1,
                          latencies.empty() ? 0.0 : latencies.front(), latencies.empty() ? 0.0 : latencies.back(), 0.0,
                          1, 0, 0.054, 1, AutomatableParameterPtr(), 0.3f, 1.0);
    }
    else
    {
        latencyAsNumber = false;
        addChoiceProperty(set, "latency", getLatencyTexts(), "the latency to use for this device", 0, 1, 12, 1, 0.054);
    }

    addButtonProperty(set, "restart device", "stop and restart this audio device", Colour(0xffaabbcc), 24, 1, 8, 1, 0,
                      0);
    return set;
}

String BrevaluneAudioDevice::getPropertyValue(const String& name)
{
    if (name == "sample rate")
    {
        const auto rates = getAvailableSampleRates();
        const StringArray texts = getSampleRateTexts();
        // The stored rate may differ slightly from the offered ones, so the nearest is shown
        // rather than an exact match.
        int best = 0;
        double distance = 10000000.0;
        for (size_t i = 0; i < rates.size(); ++i)
            if (std::abs(rates[i] - sampleRate) < distance)
            {
                distance = std::abs(rates[i] - sampleRate);
                best = (int) i;
            }
        return texts[best];
    }

    if (name == "latency")
    {
        if (ioDevice == nullptr || !(sampleRate > 0.0))
            return {};

        const int i = getNearestBufferSizeIndex(latencyMs);
        if (!latencyAsNumber)
            return getLatencyTexts()[i];

        // A number row gets the plain value followed by its display text in quotes.
        const int size = ioDevice->getBufferSizeSamples(i);
        return numberText(size / (sampleRate / 1000.0)) + "\"" + getLatencyText(size) + "\"";
    }

    return name;
}

void BrevaluneAudioDevice::setPropertyValue(const String& name, const String& value)
{
    auto showError = [](const String& error) {
        if (error.isNotEmpty())
            DeviceManager::showErrorBubble("Error opening audio device:\n\n" + error);
    };

    if (name == "sample rate")
    {
        const double rate = value.toDouble();
        // Before initialisation the value is only stored; no restart is attempted.
        if (!initialised)
        {
            sampleRate = rate;
            return;
        }
        if (rate != 0.0 && std::abs(rate - sampleRate) > 4.0)
        {
            sampleRate = rate;
            const String error = restartGuarded(sampleRateGuard, [this] { return restartDevice(); });
            if (error.isNotEmpty())
            {
                showError(error);
                // Whatever the failed restart left in the member, the requested rate is what
                // remains.
                sampleRate = rate;
            }
        }
    }
    else if (name == "latency")
    {
        if (!initialised)
        {
            latencyMs = value.toDouble();
            return;
        }

        // While the row is being dragged each value is only stored; the device restarts once, on
        // release.
        if (latencyAsNumber)
        {
            const double ms = value.toDouble();
            changed();
            // The drag already stored the value, so the release applies it
            // even though it matches.
            if (value.containsIgnoreCase("release"))
                showError(applyLatencyMs(ms, true));
            else
                latencyMs = ms;
        }
        else
        {
            // At a positive rate the texts and the latencies run over the same buffer sizes, so
            // one index fits both. Text that matches no entry selects the device's default buffer
            // size, converted at the rate the hardware is running at.
            const int index = getLatencyTexts().indexOf(value);
            double ms = 0.0;
            if (index >= 0)
                ms = getAvailableLatencies()[(size_t) index];
            else if (ioDevice != nullptr && ioDevice->getCurrentSampleRate() > 0.0)
                ms = ioDevice->getDefaultBufferSize() / (ioDevice->getCurrentSampleRate() / 1000.0);
            showError(setLatencyMs(ms));
        }
    }
    else if (name == "restart device")
    {
        // The reopening is put off because it destroys the audio device, the object whose method
        // is running here.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->reopenDeviceLater();
    }
}
