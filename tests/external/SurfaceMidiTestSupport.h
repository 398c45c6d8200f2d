// Controllers over the device manager's MIDI devices, which sit on the
// virtual MIDI ports: "Surface In" and "Keys" in, "Surface Out" and two
// "Twin" out, all enabled.
#pragma once

#include "external/ExternalController.h"
#include "external/ExternalControllerManager.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/external/SurfaceTestSupport.h"
#include "tests/playback/TransportTestSupport.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace surfacetest
{
namespace pm = platform::midi;
using Bytes = std::vector<std::uint8_t>;

// Puts a virtual MIDI backend under the transport fixture. Controllers made here point at surfaces
// owned here, so the controllers have to go first; TearDown sees to that before the members are
// destroyed.
struct SurfaceMidiFixture : public transporttest::TransportTest
{
    pm::VirtualBackend midi;
    pm::Backend* previousMidi = nullptr;
    pm::EndpointRef source = 0, destination = 0, twinA = 0, twinB = 0;
    // Held by pointer so that references returned by newSurface stay valid when the vector grows.
    std::vector<std::unique_ptr<TestSurface>> surfaces;

    void SetUp() override
    {
        source = midi.addSource("Surface In");
        midi.addSource("Keys");
        destination = midi.addDestination("Surface Out");
        twinA = midi.addDestination("Twin");
        twinB = midi.addDestination("Twin");
        // The ports exist and the backend is switched before the base class sets up, so that the
        // device manager finds these ports and not the machine's own. The earlier backend is kept
        // for TearDown.
        previousMidi = pm::setBackend(&midi);
        TransportTest::SetUp();
        window->setEditScreenShowing(true);
        auto& dm = *DeviceManager::getInstance();
        for (int i = 0; i < dm.getNumMidiInputs(); ++i)
            dm.getMidiInput(i)->setEnabled(true);
        for (int i = 0; i < dm.getNumMidiOutputs(); ++i)
            dm.getMidiOutput(i)->setEnabled(true);
    }

    void TearDown() override
    {
        ExternalControllerManager::getInstance()->deleteControllersForTesting();
        window->setEditScreenShowing(false);
        TransportTest::TearDown();
        // Comes last, after the base class has finished with the devices, because the virtual
        // backend dies with this fixture.
        pm::setBackend(previousMidi);
    }

    template<class Surface = TestSurface>
    Surface& newSurface(const char* name = "Desk")
    {
        surfaces.push_back(std::make_unique<Surface>(name));
        return static_cast<Surface&>(*surfaces.back());
    }

    ExternalController& addController(TestSurface& s, const char* in = "Surface In", const char* out = "Surface Out")
    {
        auto& m = *ExternalControllerManager::getInstance();
        m.addControllerForTesting(std::make_unique<ExternalController>(&s));
        // A new controller is appended, so the last index is the one just added.
        auto& c = *m.getController(m.getNumControllers() - 1);
        c.setInputDeviceName(in);
        c.setOutputDeviceName(out);
        return c;
    }

    // Throws when no input has the name, so a caller never gets an invalid reference and the test
    // fails at once.
    MidiInputDevice& input(const char* name)
    {
        auto& dm = *DeviceManager::getInstance();
        for (int i = 0; i < dm.getNumMidiInputs(); ++i)
            if (dm.getMidiInput(i)->getName() == name)
                return *dm.getMidiInput(i);
        throw std::runtime_error("no such input");
    }

    Bytes sent(pm::EndpointRef to)
    {
        // Flushes before reading, then joins the packets in order of arrival. Callers can compare
        // bytes without knowing how a long message was split. Nothing is cleared, so a second call
        // returns the earlier bytes too.
        midi.flush();
        Bytes all;
        for (auto& r : midi.getReceived(to))
            all.insert(all.end(), r.bytes.begin(), r.bytes.end());
        return all;
    }
};

} // namespace surfacetest
