// Fuzzes the DEVICES element of the edit file, which places the input devices
// on tracks and in the inputs panel, and the names of freeze files, whose
// middle part names an output device. The first byte chooses the number of
// tracks; the rest is a DEVICES element restored into a small edit over a few
// input devices, spread, stored and restored again, and, line by line, a list
// of freeze-file names looked up for their device. Every target and panel
// place must be finite and within its range, and nothing may hang.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/RandomGenerator.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/OutputDevice.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "platform/midi/VirtualMidiBackend.h"

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;
namespace pa = platform::audio;

namespace
{
using fuzzsupport::check;

/** Three stereo wave inputs, one MIDI input, two stereo wave outputs and one
    MIDI output, made once. */
DeviceManager& setUpOnce()
{
    static DeviceManager* const manager = [] {
        fuzzsupport::useScratchHome("edit-devices");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        auto* midi = new platform::midi::VirtualBackend();
        midi->addSource("Keys");
        midi->addDestination("Synth");
        platform::midi::setBackend(midi);

        auto* audio = new pa::HeadlessBackend();
        pa::DeviceScript script;
        script.name = "Fuzz Card";
        script.outputStreams = { 4 };
        script.inputStreams = { 6 };
        audio->addDevice(script);
        pa::setBackend(audio);

        auto* dm = DeviceManager::getInstance();
        dm->initialise();
        return dm;
    }();
    return *manager;
}

void checkPlaces(DeviceManager& dm, Edit& edit)
{
    const int numTracks = edit.getNumTracks();
    for (int i = 0; i < dm.getNumInputDevices(); ++i)
    {
        auto* input = dm.getInputDevice(i);
        const double target = input->getTargetTrackPosition(&edit);
        const double x = input->getPanelPosition();
        check(std::isfinite(target) && target >= 0.0 && target <= numTracks - 0.01);
        check(std::isfinite(x) && x >= 0.0 && x <= 1.0);
        auto* track = input->getTargetTrack(&edit);
        check(track == nullptr || edit.indexOfTrack(track) == (int) target);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& dm = setUpOnce();
    if (size < 1)
        return 0;

    // the same bytes give the same spreading
    RandomGenerator::getSystemRandom().setSeed(1234567);

    const int numTracks = 1 + data[0] % 6;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    XmlElement editElement("EDIT");
    for (int i = 0; i < numTracks; ++i)
        editElement.appendChild(new XmlElement("TRACK"));

    XmlParser parser { String(text.c_str(), (int) text.size()) };
    if (auto* devices = parser.getDocumentElement())
    {
        if (devices->matchesTag("DEVICES"))
            editElement.appendChild(devices);
        else
            delete devices;
    }

    {
        Edit edit { MediaObjectPtr() };
        edit.restoreFromXml(editElement);

        edit.restoreInputAssignments();
        checkPlaces(dm, edit);

        edit.storeInputAssignments();
        edit.restoreInputAssignments();
        checkPlaces(dm, edit);

        edit.spreadUnconnectedInputs();
        checkPlaces(dm, edit);
    }

    // each line a freeze-file name: it names an existing device or none
    size_t pos = 0;
    for (int lines = 0; pos <= text.size() && lines < 64; ++lines)
    {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const String name(text.c_str() + pos, (int) (end - pos));
        if (auto* device = Edit::findOutputDeviceOfFreezeFile(name))
        {
            bool known = false;
            for (int i = 0; i < dm.getNumOutputDevices(); ++i)
                known = known || dm.getOutputDevice(i) == device;
            check(known && name.contains(device->getDeviceId()));
        }
        pos = end + 1;
    }
    return 0;
}
