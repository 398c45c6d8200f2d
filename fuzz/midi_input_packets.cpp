// Bytes from a MIDI source, split into packets (each packet is a length byte
// then that many bytes), go through the virtual backend into a MidiInput.
// Every message handed to the callback must be whole and well formed.
#include "library/audio/MidiInput.h"
#include "platform/midi/VirtualMidiBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
struct Checker : public VOKA::MidiInputCallback
{
    void midiMessageReceived(const VOKA::MidiMessage& m) override
    {
        const uint8_t* d = m.getRawData();
        const int n = m.getRawDataSize();
        if (n < 1 || d[0] < 0x80)
            __builtin_trap();
        if (d[0] == 0xF0)
        {
            if (n < 2 || d[n - 1] != 0xF7)
                __builtin_trap();
            for (int i = 1; i < n - 1; ++i)
                if (d[i] >= 0x80)
                    __builtin_trap();
            return;
        }
        const int status = d[0];
        const int expected = status < 0xC0                        ? 3
                             : status < 0xE0                      ? 2
                             : status < 0xF0                      ? 3
                             : (status == 0xF1 || status == 0xF3) ? 2
                             : status == 0xF2                     ? 3
                                                                  : 1;
        if (n != expected)
            __builtin_trap();
        for (int i = 1; i < n; ++i)
            if (d[i] >= 0x80)
                __builtin_trap();
    }
};

// The backend and its delivery thread live for the process; every input gets
// a freshly opened and started MidiInput, so that nothing half received (a
// system-exclusive message, a running status) carries over from one input to
// the next and each finding reproduces from its own file.
struct Rig
{
    platform::midi::VirtualBackend backend;
    platform::midi::EndpointRef source;

    Rig()
    {
        source = backend.addSource("fuzz");
        platform::midi::setBackend(&backend);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig* rig = new Rig(); // lives for the process: its thread keeps running

    std::vector<std::vector<uint8_t>> packets;
    size_t at = 0;
    while (at < size)
    {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        packets.emplace_back(data + at, data + at + take);
        at += take;
    }

    Checker checker;
    std::unique_ptr<VOKA::MidiInput> input(VOKA::MidiInput::openDevice(0, &checker));
    if (input == nullptr)
        __builtin_trap();
    input->start();
    rig->backend.inject(rig->source, packets);
    if (!rig->backend.flush())
        __builtin_trap();
    input->stop();
    return 0;
}
