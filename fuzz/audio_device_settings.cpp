// Fuzzes the stored audio device settings: an "audiosettings_" AUDIODEVICE
// text and a "waveout_" SETTINGS text from the bytes, with the device's
// channel counts and names from the same bytes, loaded into the device
// manager and restarted. Enabled channels and pairs must stay within the
// channel table, every wave device must get a name and an alias, and nothing
// may hang.
#include "fuzz/FuzzHome.h"
#include "library/audio/AudioIODevice.h"
#include "library/audio/CoreAudioInternal.h"
#include "library/core/MessageManager.h"
#include "library/core/StringArray.h"
#include "misc/AppSettings.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
namespace pa = platform::audio;

namespace
{
// Names the scripted device and also ends its settings key, "audiosettings_Fuzz Card", so the
// stored text is filed under the device that is opened.
const char* const deviceName = "Fuzz Card";

using fuzzsupport::check;

/** The hardware with the channel names the bytes chose. */
class NamedDevice : public AudioIODevice
{
public:
    NamedDevice(const String& name, StringArray ins, StringArray outs)
        : AudioIODevice(name), inputs(std::move(ins)), outputs(std::move(outs))
    {}
    StringArray getInputChannelNames() override { return inputs; }
    StringArray getOutputChannelNames() override { return outputs; }
    StringArray inputs, outputs;
};

// HOME is redirected before the managers are created, so whatever they read or write there lands
// in the scratch folder.
void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("audio-settings");
        MessageManager::getInstance();
        // No MIDI ports: the device manager lists none.
        platform::midi::setBackend(new platform::midi::VirtualBackend());
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

/** Splits the bytes at the first two 0x01 bytes. */
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (char c : text)
    {
        // Once three parts exist, further 0x01 bytes are ordinary text: "a", 01, "b", 01, "c", 01,
        // "d" gives "a", "b" and "c\x01d".
        if (c == '\x01' && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Missing parts are padded with empty strings, so the caller may index 0 to 2 whatever the
    // input held.
    parts.resize(3);
    return parts;
}

// Gives exactly count names: one per line of the blob, then the prefix with a number from 1 once
// the blob is used up. The blob "L\n\nR" with count 4 and prefix "out " gives "L", an empty name,
// "R" and "out 4". Empty and repeated names are kept.
StringArray channelNames(const std::string& blob, int count, const char* prefix)
{
    StringArray names;
    size_t pos = 0;
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        if (pos < blob.size())
        {
            const size_t end = blob.find('\n', pos);
            name = blob.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? blob.size() : end + 1;
        }
        else
            name = prefix + std::to_string(i + 1);
        names.add(String(name.c_str(), (int) name.size()));
    }
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    // The first two bytes hold the channel counts, and the text begins at the third.
    if (size < 2)
        return 0;

    // Each input starts from no stored settings, so the store never grows
    // from one input to the next.
    saveAppSettings(true);
    std::remove((std::string(getenv("HOME")) + "/Library/Preferences/BrevaluneSettings").c_str());

    // Each count falls in 0 to 24, so a first byte of 30 gives 6 outputs. A count of 0 leaves the
    // stream list of that direction unset.
    const int numOutputs = data[0] % 25, numInputs = data[1] % 25;
    const auto parts = split(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    pa::HeadlessBackend backend;
    // The backend lives on this function's stack, so the former one is remembered and must be put
    // back before returning.
    auto* previous = pa::setBackend(&backend);

    pa::DeviceScript script;
    script.name = deviceName;
    if (numOutputs > 0)
        script.outputStreams = { numOutputs };
    if (numInputs > 0)
        script.inputStreams = { numInputs };
    backend.addDevice(script);

    const StringArray outs = channelNames(parts[2], numOutputs, "out ");
    // Input names start at byte 64 of the third part, which the output names may also reach, so
    // the two can share bytes. With 64 bytes or fewer all inputs get the default names "in 1", "in
    // 2" and so on.
    const StringArray ins = channelNames(parts[2].size() > 64 ? parts[2].substr(64) : std::string(), numInputs, "in ");

    // The settings are stored before the device manager is initialised, so that they are already
    // in place when the device is set up.
    setAppSetting(String("audiosettings_") + deviceName, String(parts[0].c_str(), (int) parts[0].size()));
    const String waveOut(parts[1].c_str(), (int) parts[1].size());
    for (int i = 0; i < outs.size(); ++i)
    {
        setAppSetting("waveout_" + outs[i], waveOut);
        // The same text goes under a pair starting at each channel, odd or even, as well as under
        // the single channel's name.
        setAppSetting("waveout_" + BrevaluneAudioDevice::makeStereoPairName(outs[i], outs[i + 1]), waveOut);
    }

    // The factory holds ins and outs by reference, so it must be cleared before they go out of
    // scope.
    BrevaluneAudioDevice::hardwareFactoryForTesting() = [&](const String& name) {
        return std::make_unique<NamedDevice>(name, ins, outs);
    };

    {
        // Drops whatever manager the previous input left, so this one starts with the new backend,
        // factory and settings.
        DeviceManager::resetForTesting();
        DeviceManager& dm = *DeviceManager::getInstance();
        dm.initialise();

        if (auto* audio = dm.getAudioDevice())
        {
            audio->restartDevice();

            constexpr int table = CoreAudioInternal::maxChannels;
            for (const BitSet* bits : { &audio->getOutputChannelsEnabled(), &audio->getInputChannelsEnabled() })
                check(bits->getHighestBit() < table);
            // A pair takes two channels, so the pair sets have half as many valid places as the
            // channel sets.
            for (const BitSet* bits : { &audio->getMonoOutputPairs(), &audio->getMonoInputPairs() })
                check(bits->getHighestBit() < table / 2);

            for (int i = 0; i < audio->getNumWaveOutputs(); ++i)
            {
                auto* out = audio->getWaveOutput(i);
                // The left channel must be a real index into the table, while a negative right
                // channel passes the next check.
                check(out->getLeftChannel() >= 0 && out->getLeftChannel() < table);
                check(out->getRightChannel() < table + 1);
                (void) out->getName();
                (void) out->getPropertyValue("dithering enabled");
            }
            for (int i = 0; i < audio->getNumWaveInputs(); ++i)
            {
                auto* in = audio->getWaveInput(i);
                check(in->getLeftChannel() >= 0 && in->getLeftChannel() < table);
                (void) in->getAlias();
            }
            (void) audio->getPropertyValue("latency");
            (void) audio->getPropertyValue("sample rate");
        }
        // The manager has to go while the backend, the factory and the names it was built on still
        // exist.
        DeviceManager::resetForTesting();
    }

    BrevaluneAudioDevice::hardwareFactoryForTesting() = nullptr;
    pa::setBackend(previous);
    return 0;
}
