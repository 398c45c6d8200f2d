// The stand-in ReWire library: the mixer side only. It holds no device of
// its own, so on a user's machine it lists none; tests add a test device
// through the controls in ReWireStandInControl.h.

#include "platform/rewire/standin/ReWireStandInControl.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace
{
// The one handle brwOpenDevice gives out; validDevice compares against it, so a caller that passes
// a device index or a made-up number is refused.
constexpr int32_t testHandle = 77;
constexpr int testChannels = 4;
const char* const channelNames[testChannels] = { "Mix L", "Mix R", "Aux 1", "Aux 2" };

// One record per loaded library, shared by the mixer entry points and the brwTest controls: a
// control changes it and the next entry point call acts on it.
struct State
{
    // Not recursive. has, numChannels and validDevice read the state without taking it, which is
    // what lets brwDriveAudio and brwOpen call them while holding it; adding a lock inside those
    // helpers would deadlock.
    std::mutex lock;
    bool open = false, hasDevice = false, deviceOpen = false, panelRunning = false, panelLaunchFails = false;
    // The brwFault bits or'ed together: 10 means open in use (2) plus 300 channels (8).
    int32_t faults = 0;
    // First in, first out: brwTestQueueRequest appends, brwDriveAudio takes from the front.
    std::deque<BrwEvent> requests;
    BrwTestCounters counters {};
};

State& state()
{
    // Built on the first call, so no entry point depends on the initialisation order of globals.
    static State s;
    return s;
}

bool has(int32_t fault) { return (state().faults & fault) != 0; }

// dest must hold brwNameLength bytes. Longer text is cut to 63 characters and still ends in a
// zero.
void copyName(char* dest, const char* text) { std::snprintf(dest, brwNameLength, "%s", text); }

// With the fault set this exceeds brwMaxChannels, so whoever indexes a table or bit field by it
// must clamp first.
int32_t numChannels() { return has(brwFault300Channels) ? 300 : testChannels; }

// True only between brwOpenDevice and brwCloseDevice; brwTestReset also ends it, after which the
// old handle is refused.
bool validDevice(int32_t handle) { return state().hasDevice && state().deviceOpen && handle == testHandle; }

// Encodes the channel and the frame, so a caller can tell which device
// channel landed where: channel * 65536 + frame (exact in a float for
// channels below 256).
void renderChannel(float* dest, int channel, uint32_t frames)
{
    // Channel 2, frame 5 gives 131077. The mask keeps the frame below 65536 so that it never
    // spills into the channel part; the largest value for channel 255 is 16777215, still exact in
    // a float.
    for (uint32_t i = 0; i < frames; ++i)
        dest[i] = (float) (channel * 65536 + (int) (i & 0xffff));
}
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) int32_t brwOpen(int32_t, int32_t)
    {
        if (has(brwFaultCrashInOpen))
        {
            // Death by a signal does not flush stdio, so output buffered so far would be lost
            // without this.
            std::fflush(nullptr);
            std::raise(SIGSEGV);
        }
        std::lock_guard<std::mutex> g(state().lock);
        // Tested before the open flag, so the answer is 7 whether or not the library is already
        // open, and the state stays unchanged.
        if (has(brwFaultOpenInUse))
            return 7;
        // Opens do not nest: a second one answers 6, and a single brwClose ends the first.
        if (state().open)
            return 6;
        state().open = true;
        state().counters.isOpen = 1;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwGetDeviceCount(int32_t* count)
    {
        if (!state().open)
            return 200;
        *count = state().hasDevice ? 1 : 0;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwGetDeviceInfo(int32_t index, BrwDeviceInfo* info)
    {
        if (!state().hasDevice || index != 0)
            return 3;
        // Leaves the names of channels without one as empty strings.
        std::memset(info, 0, sizeof(*info));
        copyName(info->name, "Test Device");
        // May claim 300 while the name table has 256 entries; the loop below therefore stops at
        // brwMaxChannels, its last name being "Extra 255".
        info->channelCount = numChannels();
        for (int c = 0; c < testChannels; ++c)
            copyName(info->channelNames[c], channelNames[c]);
        if (has(brwFault300Channels))
            for (int c = testChannels; c < brwMaxChannels; ++c)
                std::snprintf(info->channelNames[c], brwNameLength, "Extra %d", c);
        info->maxOutputEvents = 64;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwOpenDevice(int32_t index, int32_t* handle)
    {
        if (!state().hasDevice || index != 0)
            return 5;
        if (state().deviceOpen)
            return 4;
        state().deviceOpen = true;
        state().counters.openDevices = 1;
        *handle = testHandle;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwSetAudioInfo(int32_t sampleRate, int32_t maxBufferSize)
    {
        if (has(brwFaultSetAudioInfoFails))
            return 204;
        // The values are only checked for being positive, not kept; rendering takes its length
        // from each drive's framesToRender.
        return sampleRate > 0 && maxBufferSize > 0 ? brwResultOk : 3;
    }

    __attribute__((visibility("default"))) int32_t brwDriveAudio(int32_t handle, BrwDriveInput* in, BrwDriveOutput* out)
    {
        // Refused drives return before the counters, so drives counts accepted calls only.
        if (!validDevice(handle) || in == nullptr || out == nullptr)
            return 202;

        // Held for the whole drive, so brwTestGetCounters never copies a half-recorded one and no
        // request is queued midway.
        std::lock_guard<std::mutex> g(state().lock);
        auto& c = state().counters;
        ++c.drives;
        c.lastPlayMode = (int32_t) in->playMode;
        c.lastFrames = (int32_t) in->framesToRender;
        c.lastStartPosition = in->startPosition;
        c.lastTempo = (int32_t) in->tempo;
        c.lastNumerator = (int32_t) in->numerator;
        c.lastDenominator = (int32_t) in->denominator;
        c.lastLoopStart = in->loopStart;
        c.lastLoopEnd = in->loopEnd;
        c.lastLoopOn = (int32_t) in->loopOn;

        const uint32_t capacity = brwInputEventCapacity;
        // The event copy is clamped but the recorded count is not: a count of 250 is recorded as
        // 250 while 200 events are copied. Entries past the copied ones keep what earlier drives
        // left.
        const uint32_t numIn = in->events.count < capacity ? in->events.count : capacity;
        c.lastInputEventCount = (int32_t) in->events.count;
        for (uint32_t i = 0; i < numIn; ++i)
            c.lastInputEvents[i] = in->events.events[i].midi;

        // Bits are only or'ed in below, so stale ones from the caller's last drive must go first.
        std::memset(out->servedChannels, 0, sizeof(out->servedChannels));
        // Turns a claimed 300 into 256, the size of audioBuffers and of the bit fields.
        const int served = numChannels() < (int) brwMaxChannels ? numChannels() : (int) brwMaxChannels;
        // Channel 35 is bit 3 of word 1. A requested channel with a null buffer is skipped and its
        // served bit stays clear.
        for (int ch = 0; ch < served; ++ch)
            if ((in->requestedChannels[ch / 32] >> (ch % 32)) & 1u)
                if (in->audioBuffers[ch] != nullptr)
                {
                    renderChannel(in->audioBuffers[ch], ch, in->framesToRender);
                    out->servedChannels[ch / 32] |= 1u << (ch % 32);
                }

        // MIDI comes back as it went in, then the queued requests.
        uint32_t n = 0;
        for (uint32_t i = 0; i < numIn && n < out->events.capacity; ++i)
            if (in->events.events[i].type == brwEventMidi)
                out->events.events[n++] = in->events.events[i];
        // Shares n with the echoed MIDI, which therefore gets the room first. Requests that do not
        // fit stay queued for a later drive.
        while (!state().requests.empty() && n < out->events.capacity)
        {
            out->events.events[n++] = state().requests.front();
            state().requests.pop_front();
        }
        // Only the reported count lies: with a capacity of 64 it says 100064, though no event was
        // written past the buffer.
        out->events.count = has(brwFaultOverfullOutput) ? out->events.capacity + 100000u : n;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) void brwIdle()
    {
        std::lock_guard<std::mutex> g(state().lock);
        ++state().counters.idles;
    }

    __attribute__((visibility("default"))) int32_t brwGetEventInfo(int32_t handle, BrwEventInfo* info)
    {
        if (!validDevice(handle))
            return 202;
        std::memset(info, 0, sizeof(*info));
        info->usedBuses[0] = 0x3u; // buses 0 and 1
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwGetBusInfo(int32_t handle, int32_t bus, BrwBusInfo* info)
    {
        if (!validDevice(handle) || bus < 0 || bus > 1)
            return 3;
        std::memset(info, 0, sizeof(*info));
        copyName(info->name, bus == 0 ? "Synth Rack" : "Drum Rack");
        // Channels 0 to 2 on the first bus, 0 and 1 on the second.
        info->usedChannels = bus == 0 ? 0x7u : 0x3u;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwGetChannelInfo(int32_t handle, int32_t bus, int32_t channel,
                                                                     BrwChannelInfo* info)
    {
        // Any channel from 0 to 15 gets a name, including those brwGetBusInfo does not mark as
        // used.
        if (!validDevice(handle) || bus < 0 || bus > 1 || channel < 0 || channel > 15)
            return 3;
        std::snprintf(info->name, brwNameLength, "%s %d", bus == 0 ? "Synth" : "Drums", channel + 1);
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwGetNoteInfo(int32_t handle, int32_t, int32_t, int32_t note,
                                                                  BrwNoteInfo* info)
    {
        if (!validDevice(handle))
            return 202;
        std::memset(info, 0, sizeof(*info));
        // Notes 36 to 51 become "Pad 1" to "Pad 16" on every bus and channel; other notes succeed
        // with hasName 0.
        if (note >= 36 && note <= 51)
        {
            info->hasName = 1;
            std::snprintf(info->name, brwNameLength, "Pad %d", note - 35);
        }
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwLaunchPanel(int32_t handle)
    {
        if (!validDevice(handle))
            return 202;
        // Answered before the counter, so panelLaunches counts successful launches only.
        if (state().panelLaunchFails)
            return 5;
        ++state().counters.panelLaunches;
        state().panelRunning = true;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwQuitPanel(int32_t handle)
    {
        if (!validDevice(handle))
            return 202;
        // Counts each accepted call, even when no panel is running.
        ++state().counters.panelQuits;
        state().panelRunning = false;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwIsPanelRunning(int32_t handle, int32_t* running)
    {
        if (!validDevice(handle))
            return 202;
        *running = state().panelRunning ? 1 : 0;
        return brwResultOk;
    }

    // Only an answer to a question: brwCloseDevice does not consult the refusal fault itself.
    __attribute__((visibility("default"))) int32_t brwMayCloseDevice(int32_t handle, int32_t* allowed)
    {
        if (!validDevice(handle))
            return 202;
        *allowed = has(brwFaultRefuseClose) ? 0 : 1;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwCloseDevice(int32_t handle)
    {
        if (!validDevice(handle))
            return 202;
        state().deviceOpen = false;
        state().counters.openDevices = 0;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwMayClose(int32_t* allowed)
    {
        *allowed = state().deviceOpen ? 0 : 1;
        return brwResultOk;
    }

    __attribute__((visibility("default"))) int32_t brwClose()
    {
        if (!state().open)
            return 200;
        state().open = false;
        state().counters.isOpen = 0;
        return brwResultOk;
    }

    //==============================================================================
    __attribute__((visibility("default"))) void brwTestReset()
    {
        std::lock_guard<std::mutex> g(state().lock);
        state().hasDevice = state().deviceOpen = state().panelRunning = state().panelLaunchFails = false;
        state().faults = 0;
        state().requests.clear();
        // The reset leaves the library open if it was, so this counter must survive the clearing
        // to keep matching the open flag.
        const int32_t wasOpen = state().counters.isOpen;
        state().counters = BrwTestCounters {};
        state().counters.isOpen = wasOpen;
    }

    __attribute__((visibility("default"))) void brwTestAddDevice() { state().hasDevice = true; }

    // Replaces the whole set rather than adding to it; 0 clears every fault.
    __attribute__((visibility("default"))) void brwTestSetFaults(int32_t faults) { state().faults = faults; }

    __attribute__((visibility("default"))) void brwTestQueueRequest(const BrwEvent* event)
    {
        std::lock_guard<std::mutex> g(state().lock);
        // Stores a copy, so the caller's event need not outlive the call.
        state().requests.push_back(*event);
    }

    __attribute__((visibility("default"))) void brwTestSetPanelRunning(int32_t running)
    {
        // Changes the state without touching the launch and quit counters, as if the panel had
        // started or ended by itself.
        state().panelRunning = running != 0;
    }

    __attribute__((visibility("default"))) void brwTestSetPanelLaunchFails(int32_t fails)
    {
        state().panelLaunchFails = fails != 0;
    }

    __attribute__((visibility("default"))) void brwTestGetCounters(BrwTestCounters* out)
    {
        std::lock_guard<std::mutex> g(state().lock);
        *out = state().counters;
    }
}
