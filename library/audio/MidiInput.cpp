/*
 * Receives MIDI packets from the platform backend and hands them to a callback as whole messages.
 * openDevice connects a port whose read procedure gets a MidiInputInternal record; the procedure
 * looks the record up in a shared list of live inputs, then lets it cut the packets into messages.
 * One lock covers that list, the parsing state and the active flag, so start, stop and destruction
 * take turns with a packet being handled. The callback runs while the lock is held, so a slow one
 * holds up those calls for every input.
 */
#include "library/audio/MidiInput.h"

#include "library/audio/MidiDevices.h"
#include "library/core/Array.h"
#include "library/core/Logger.h"
#include "library/core/Mutex.h"
#include "library/core/Time.h"

#include <vector>

namespace VOKA
{

namespace pm = platform::midi;

namespace
{
// Longer system-exclusive messages are runaway streams, not data.
constexpr size_t largestSysEx = 1 << 20;

/** Data bytes that follow a status byte. */
int dataBytesFor(int status) noexcept
{
    // Note, aftertouch, controller and pitch wheel messages carry two data bytes; 0xC0 to 0xDF
    // (program change and channel pressure) fall to the next test with one.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 2;
    if (status < 0xE0)
        return 1;
    switch (status)
    {
        case 0xF1:
        case 0xF3: return 1;
        case 0xF2: return 2;
        default: return 0;
    }
}
} // namespace

struct MidiInputInternal
{
    pm::PortRef port = 0;
    pm::EndpointRef source = 0;
    MidiInputCallback* callback = nullptr;
    int active = 0;

    // Parsing state; touched under midiInputLock only.
    int runningStatus = 0;
    std::vector<uint8> sysEx; // a system-exclusive message still arriving

    void deliver(const uint8* bytes, int size, double time)
    {
        callback->midiMessageReceived(MidiMessage(bytes, size, time));
    }

    /** Splits one packet into whole messages, all with the packet's time. */
    void split(const uint8* data, int length, double time)
    {
        // A packet 90 3C 40 3E 40 yields two note-ons, 90 3C 40 and then 90 3E 40, because 3E
        // arrives without a status and takes over runningStatus.
        int i = 0;
        while (i < length)
        {
            const uint8 byte = data[i];

            if (byte >= 0xF8) // real-time: may come anywhere, even inside other messages
            {
                deliver(&byte, 1, time);
                ++i;
                continue;
            }

            if (!sysEx.empty())
            {
                if (byte < 0x80 || byte == 0xF7)
                {
                    // The size is tested before the byte is added, so a delivered message has at
                    // most 1,048,576 bytes with its F0 and F7 counted.
                    if (sysEx.size() >= largestSysEx)
                    {
                        Logger::writeToLog("MIDI input: dropped a system-exclusive message longer than "
                                           + String(int(largestSysEx)) + " bytes");
                        sysEx = {};
                        // With no running status, the rest of the oversized message is skipped as
                        // stray data bytes, and its F7 later counts as an end with no start.
                        runningStatus = 0;
                        ++i;
                        continue;
                    }
                    sysEx.push_back(byte);
                    ++i;
                    if (byte == 0xF7)
                    {
                        deliver(sysEx.data(), int(sysEx.size()), time);
                        sysEx.clear();
                    }
                    continue;
                }
                Logger::writeToLog("MIDI input: dropped a system-exclusive message that never ended");
                // i stays put here, so the byte that broke off the message is handled below as a
                // fresh status.
                sysEx.clear();
            }

            if (byte == 0xF0)
            {
                sysEx.push_back(byte);
                runningStatus = 0;
                ++i;
                continue;
            }

            int status = byte;
            if (byte < 0x80)
            {
                if (runningStatus == 0)
                {
                    ++i; // a data byte with nothing to belong to
                    continue;
                }
                status = runningStatus;
            }
            else
            {
                ++i;
                if (byte == 0xF7)
                    continue; // an end with no start
            }

            runningStatus = status < 0xF0 ? status : 0; // system common messages cancel running status

            const int needed = dataBytesFor(status);
            uint8 message[3] = { uint8(status), 0, 0 };
            int got = 0;
            // A status byte below F8 leaves the loop without advancing i, so the outer loop reads
            // it again as the start of the next message.
            while (got < needed && i < length)
            {
                if (data[i] >= 0xF8)
                    deliver(&data[i], 1, time); // real-time bytes may sit between data bytes
                else if (data[i] < 0x80)
                    message[1 + got++] = data[i];
                else
                    break;
                ++i;
            }

            if (got == needed)
                deliver(message, 1 + needed, time);
            // else: cut short by the packet's end or another status byte; it's dropped
        }
    }
};

namespace
{
Mutex midiInputLock;
Array<MidiInputInternal*> activeMidiInputs(8);

void midiInputReadProc(const pm::PacketList& packets, void* refCon)
{
    ScopedLock sl(midiInputLock);
    auto* record = static_cast<MidiInputInternal*>(refCon);
    // The list is searched by address before the record is touched, since refCon may point to a
    // record that is already deleted or not yet added.
    if (!activeMidiInputs.contains(record) || !record->active || record->callback == nullptr)
        return;

    const double time = Time::getMillisecondCounter() * 0.001;
    for (int i = 0; i < packets.numPackets; ++i)
    {
        const auto& packet = packets.packets[i];
        if (packet.data != nullptr && packet.length > 0)
            record->split(packet.data, packet.length, time);
    }
}
} // namespace

StringArray MidiInput::getDevices() { return MidiDevices::getEndpointNames(true, 198); }

MidiInput* MidiInput::openDevice(int index, MidiInputCallback* callback)
{
    MidiDevices::routeBackendLog();
    auto& backend = pm::getBackend();
    if (index < 0 || index >= backend.getNumberOfSources())
        return nullptr;

    const pm::EndpointRef source = backend.getSource(index);
    if (source == 0)
        return nullptr;

    String name;
    if (!MidiDevices::getEndpointName(source, name, 264))
        return nullptr;
    Logger::writeToLog("CoreMidi - opening inp: " + name);

    pm::ClientRef client = 0;
    if (!MidiDevices::getClient(client))
        return nullptr;

    auto* record = new MidiInputInternal();
    pm::PortRef port = 0;
    if (MidiDevices::checkStatus(backend.createInputPort(client, name.toCString(), &midiInputReadProc, record, port),
                                 277))
    {
        delete record;
        return nullptr;
    }

    if (MidiDevices::checkStatus(backend.connectSource(port, source), 279))
    {
        MidiDevices::checkStatus(backend.disposePort(port), 293);
        delete record;
        return nullptr;
    }

    record->port = port;
    record->source = source;
    record->callback = callback;
    record->active = 0;
    auto* input = new MidiInput(record);

    // Packets that arrive between connectSource and this point are dropped, because the record
    // isn't in the list yet.
    ScopedLock sl(midiInputLock);
    activeMidiInputs.add(record);
    return input;
}

MidiInput::MidiInput(MidiInputInternal* i) : internal(i) {}

MidiInput::~MidiInput()
{
    {
        // Waits for a packet in progress, then takes the record out of the list; a read procedure
        // that gets the lock later doesn't find it and returns.
        ScopedLock sl(midiInputLock);
        internal->active = 0;
        activeMidiInputs.removeValue(internal);
    }

    // The backend is called with the lock released, so a read procedure waiting for it can finish.
    // The record is deleted last because the port was created with a pointer to it.
    auto& backend = pm::getBackend();
    MidiDevices::checkStatus(backend.disconnectSource(internal->port, internal->source), 324);
    MidiDevices::checkStatus(backend.disposePort(internal->port), 325);
    delete internal;
}

void MidiInput::start()
{
    ScopedLock sl(midiInputLock);
    internal->active = 1;
    internal->runningStatus = 0; // nothing from before the gap continues
    internal->sysEx.clear();
}

void MidiInput::stop()
{
    ScopedLock sl(midiInputLock);
    internal->active = 0;
}

} // namespace VOKA
