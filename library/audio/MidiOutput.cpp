#include "library/audio/MidiOutput.h"

#include "library/audio/MidiDevices.h"
#include "library/core/Logger.h"

#include <algorithm>

namespace VOKA
{

namespace pm = platform::midi;

struct MidiOutputInternal
{
    pm::PortRef port = 0;
    pm::EndpointRef destination = 0;
};

namespace
{
// A packet's length is a 16-bit count; longer system-exclusive messages go
// out as consecutive packets of one list.
constexpr int largestPacket = 65535;
} // namespace

StringArray MidiOutput::getDevices() { return MidiDevices::getEndpointNames(false, 55); }

MidiOutput* MidiOutput::openDevice(int index)
{
    MidiDevices::routeBackendLog();
    auto& backend = pm::getBackend();
    if (index < 0 || index >= backend.getNumberOfDestinations())
        return nullptr;

    const pm::EndpointRef destination = backend.getDestination(index);
    String name;
    if (destination == 0 || !MidiDevices::getEndpointName(destination, name, 108))
        return nullptr;

    Logger::writeToLog("CoreMidi - opening out: " + name);

    pm::ClientRef client = 0;
    if (!MidiDevices::getClient(client))
        return nullptr;

    pm::PortRef port = 0;
    if (MidiDevices::checkStatus(backend.createOutputPort(client, name.toCString(), port), 118))
        return nullptr;

    auto* internal = new MidiOutputInternal();
    internal->port = port;
    internal->destination = destination;
    return new MidiOutput(internal);
}

MidiOutput::MidiOutput(MidiOutputInternal* i) : internal(i) {}

MidiOutput::~MidiOutput()
{
    pm::getBackend().disposePort(internal->port);
    delete internal;
}

void MidiOutput::sendMessageNow(const MidiMessage& message)
{
    const uint8* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (data == nullptr || size <= 0 || data[0] < 0x80)
        return; // nothing, or no status byte: not a message a device understands

    if (data[0] == 0xFF)
        return; // a file meta event: 0xFF on the wire would be a system reset

    if (data[0] != 0xF0 && size > 3)
        return; // no channel or system message is longer than three bytes

    // The packets point straight into the message's own bytes, however long.
    pm::Packet packets[16];
    int numPackets = 0;
    for (int at = 0; at < size && numPackets < 16; at += largestPacket)
        packets[numPackets++] = { 0.0, data + at, std::min(largestPacket, size - at) };

    if (numPackets * largestPacket < size)
    {
        Logger::writeToLog("CoreMidi: system-exclusive message of " + String(size) + " bytes is too long to send");
        return;
    }

    pm::getBackend().send(internal->port, internal->destination, { packets, numPackets });
}

bool MidiOutput::getVolume(float&, float&) { return false; }

void MidiOutput::setVolume(float, float) {}

void MidiOutput::reset() {}

} // namespace VOKA
