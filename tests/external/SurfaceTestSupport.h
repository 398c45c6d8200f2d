// A control-surface driver of the tests' own: it records every host call
// with its arguments and can send any request.
#pragma once

#include "external/BrevaluneControlSurface.h"

#include <cstring>
#include <string>
#include <vector>

namespace surfacetest
{
// One recorded host call. The opcode is the number that the TestSurface method passes, and fields
// which that call does not use keep their zero or empty defaults, so tests read only those that
// belong to the opcode.
struct HostCall
{
    int opcode = 0;
    // For mixer calls a is the channel, for opcode 3 the byte count and for opcode 13 the first
    // track. Only the timecode call fills all four.
    int a = 0, b = 0, c = 0, d = 0;
    float v1 = 0.0f, v2 = 0.0f;
    bool flag = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> names;
};

// Each host call is appended to calls in order of arrival. MIDI and play state calls then go to a
// protected hook, through which a derived driver can react without losing the record.
class TestSurface : public BrevaluneControlSurface
{
public:
    explicit TestSurface(const char* surfaceName = "Test Surface", int channels = 8, int nameLength = 6,
                         bool wantsOutput = true, int parameterSlots = 4)
    {
        std::memset(&description, 0, sizeof(description));
        // Copies at most one character less than the field holds. The memset before it has zeroed
        // the last byte, so a name that is too long is cut but still terminated.
        std::strncpy(description.name, surfaceName, sizeof(description.name) - 1);
        description.numChannels = channels;
        description.maxNameLength = nameLength;
        description.wantsMidiOutput = wantsOutput ? 1 : 0;
        description.numParameterSlots = parameterSlots;
    }

    SurfaceDescription description;
    std::vector<HostCall> calls;

    std::vector<int> opcodes() const
    {
        std::vector<int> ops;
        for (auto& c : calls)
            ops.push_back(c.opcode);
        return ops;
    }
    /** The calls with this opcode. */
    std::vector<HostCall> callsOf(int opcode) const
    {
        // Returns copies, so a result taken earlier stays valid and unchanged while further calls
        // are recorded.
        std::vector<HostCall> found;
        for (auto& c : calls)
            if (c.opcode == opcode)
                found.push_back(c);
        return found;
    }

    void getDescription(SurfaceDescription& d) override { d = description; }
    void initialise() override { add(1); }
    void shutDown() override { add(2); }
    void acceptMidiMessage(const std::uint8_t* data, int numBytes) override
    {
        HostCall c;
        c.opcode = 3;
        // The count is stored as it came, even if it is negative or the data is null. In those
        // cases bytes stays empty, because the copy needs both a pointer and a positive count.
        c.a = numBytes;
        if (data != nullptr && numBytes > 0)
            c.bytes.assign(data, data + numBytes);
        // Recorded before the hook runs, so when a driver answers from onMidi, the message that
        // caused the answer is already in the list.
        calls.push_back(c);
        onMidi(data, numBytes);
    }
    void moveFader(int channel, float position) override { add(4, channel, 0, 0, 0, position); }
    void moveMasterLevelFaders(float left, float right) override { add(5, 0, 0, 0, 0, left, right); }
    void movePanPot(int channel, float pan) override { add(6, channel, 0, 0, 0, pan); }
    void soloChanged(int channel, bool solo) override { add(7, channel, 0, 0, 0, 0, 0, solo); }
    void muteChanged(int channel, bool mute) override { add(8, channel, 0, 0, 0, 0, 0, mute); }
    void playStateChanged(bool playing) override
    {
        add(9, 0, 0, 0, 0, 0, 0, playing);
        onPlayState(playing);
    }
    void recordStateChanged(bool recording) override { add(10, 0, 0, 0, 0, 0, 0, recording); }
    void automationReadModeChanged(bool b) override { add(11, 0, 0, 0, 0, 0, 0, b); }
    void automationWriteModeChanged(bool b) override { add(12, 0, 0, 0, 0, 0, 0, b); }
    void trackNamesChanged(int firstTrack, char** names) override
    {
        HostCall c;
        c.opcode = 13;
        c.a = firstTrack;
        // the host sends one name per channel it accepted: at least 1, at most 128
        const int n = description.numChannels < 1 ? 1 : (description.numChannels > 128 ? 128 : description.numChannels);
        // Reads as many names as the clamped channel count: 0 channels still gives one name and
        // 500 gives 128. A null array is recorded as a call without names.
        for (int i = 0; i < n && names != nullptr; ++i)
            c.names.emplace_back(names[i]);
        calls.push_back(c);
    }
    void trackLevelChanged(int channel, float level) override { add(14, channel, 0, 0, 0, level); }
    void extraValuesChanged(float a, float b) override { add(15, 0, 0, 0, 0, a, b); }
    void timecodeChanged(int a, int b, int c, int d, bool isBarsBeats) override
    {
        // The four numbers are kept as they come, and flag tells whether they are bars and beats.
        add(16, a, b, c, d, 0, 0, isBarsBeats);
    }
    void clickChanged(bool b) override { add(17, 0, 0, 0, 0, 0, 0, b); }
    // Snap is 19 and loop, on the next line, is 18, so the numbers do not follow the order of the
    // methods here.
    void snapChanged(bool b) override { add(19, 0, 0, 0, 0, 0, 0, b); }
    void loopChanged(bool b) override { add(18, 0, 0, 0, 0, 0, 0, b); }

protected:
    // Empty by default, so a plain TestSurface only records.
    virtual void onMidi(const std::uint8_t*, int) {}
    virtual void onPlayState(bool) {}

private:
    // The arguments are positional, so a call that carries only a flag must pass zeros for
    // everything before it, v1 and v2 included.
    void add(int op, int a = 0, int b = 0, int c = 0, int d = 0, float v1 = 0, float v2 = 0, bool flag = false)
    {
        HostCall h;
        h.opcode = op;
        h.a = a;
        h.b = b;
        h.c = c;
        h.d = d;
        h.v1 = v1;
        h.v2 = v2;
        h.flag = flag;
        calls.push_back(h);
    }
};
} // namespace surfacetest
