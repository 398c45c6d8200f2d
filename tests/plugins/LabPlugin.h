// The configurable plug-in of the plug-in filter's tests (the "Lab" module):
// the test sets its shape in labState() before an instance is made and reads
// back every dispatcher call, parameter change, block and event it saw.
// Included by TestPlugin.cpp only.
#include "tests/plugins/LabState.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

namespace
{
// One zero-filled block serves all instances of the module. labState() returns its address, so a
// test writes to it directly, and the contents last until the module is unloaded or the test
// clears them.
LabState state {};
VstHostCallback host = nullptr;

constexpr int maxPrograms = 16;

struct Instance
{
    // Must stay the first member: of() turns the AEffect pointer the host holds back into an
    // Instance by a plain cast.
    AEffect effect;
    // One row of values per program, so changing the program swaps the whole set of parameters at
    // once.
    float values[maxPrograms][labMaxParams];
    char programNames[maxPrograms][32];
    int program = 0;
    // Owns the bytes effGetChunk points the host at. They have to outlive that call, and stay
    // valid until the next effGetChunk or effClose.
    std::vector<char> chunk;
};

Instance* of(AEffect* e) { return reinterpret_cast<Instance*>(e); }

// Copies of the events last received. The host's own list need not exist any more when echo()
// sends them back at the end of a block.
VstMidiEvent echoEvents[labMaxEvents];
struct
{
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[labMaxEvents];
} echoList;

// Keeps the first labMaxCalls calls and drops later ones, so numCalls stops at 8192.
void log(int opcode, int index, intptr_t value, float opt)
{
    if (state.numCalls < labMaxCalls)
        state.calls[state.numCalls++] = LabCall { opcode, index, value, opt };
}

void paramName(AEffect*, int index, char* dest)
{
    static const char* const names[] = { "Gain", "gain", "Mix", "", "Bypass" };
    // Mode 1 gives names that differ only in case, an empty one, and "Other" from index 5 on.
    if (state.nameMode == 1)
        std::strcpy(dest, index < 5 ? names[index] : "Other");
    else if (state.nameMode == 2)
        std::memset(dest, 'A', 48); // all 48 bytes, no NUL
    else
        std::snprintf(dest, 16, "Param %d", index);
}

/** The editor's child window, through Xlib loaded at run time (the module
    links nothing), on a display connection of its own as real plug-ins do. */
struct ChildWindow
{
    void* xlib = nullptr;
    void* display = nullptr;

    // F must be the exact signature of the named Xlib function, because the cast from dlsym's
    // result cannot check it.
    template<typename F>
    F fn(const char* name)
    {
        return reinterpret_cast<F>(dlsym(xlib, name));
    }

    void open(unsigned long parent, int w, int h)
    {
        // One child window at a time: a second open before close() keeps the first window.
        if (parent == 0 || state.childWindow != 0)
            return;
        if (xlib == nullptr)
            xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr)
            return;
        // The library handle and the connection are kept across close(), so reopening the editor
        // uses them again.
        if (display == nullptr)
            display = fn<void* (*) (const char*)>("XOpenDisplay")(nullptr);
        if (display == nullptr)
            return;
        // After the size come border width, border colour and background colour. The last two are
        // unsigned long in the signature, hence the suffix on 0x3366cc.
        state.childWindow = fn<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                 unsigned long, unsigned long)>("XCreateSimpleWindow")(
            display, parent, 0, 0, (unsigned) w, (unsigned) h, 0, 0, 0x3366ccul);
        fn<int (*)(void*, unsigned long)>("XMapWindow")(display, state.childWindow);
        // Xlib buffers its requests. XSync sends them and waits for the server, so the window
        // already exists for other connections when effEditOpen returns.
        fn<int (*)(void*, int)>("XSync")(display, 0);
    }

    void close()
    {
        if (display != nullptr && state.childWindow != 0)
        {
            fn<int (*)(void*, unsigned long)>("XDestroyWindow")(display, state.childWindow);
            fn<int (*)(void*, int)>("XSync")(display, 0);
        }
        // Zero is what lets the next open() create a window again.
        state.childWindow = 0;
    }
} child;

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Logged before the throw below, so a call that throws still shows up in the test's record.
    log(opcode, index, value, opt);
    // The offset of one lets a zeroed state mean "never": 0 gives -1, while 1 selects opcode 0.
    if (opcode == state.throwOpcodePlusOne - 1)
        throw std::runtime_error("lab plug-in throws");
    Instance& in = *of(e);
    const int p = std::clamp(in.program, 0, maxPrograms - 1);
    switch (opcode)
    {
        case effClose:
            // Balances the increment in entry(), so a test can count instances not yet closed.
            // Both e and in dangle after the delete, so this case must return at once.
            --state.liveEffects;
            delete of(e);
            return 0;
        case effIdentify: return 0x4e764566;
        case effSetProgram: in.program = std::clamp((int) value, 0, maxPrograms - 1); return 0;
        case effGetProgram: return in.program;
        case effSetProgramName:
            // Zero-filling first and copying at most 31 characters keeps the stored name
            // terminated. Of a 40-character name the program keeps 31 characters, while
            // lastProgramNameSent shows all 40.
            std::memset(in.programNames[p], 0, 32);
            std::strncpy(in.programNames[p], static_cast<const char*>(ptr), 31);
            std::strncpy(state.lastProgramNameSent, static_cast<const char*>(ptr), 63);
            return 0;
        case effGetProgramName:
            if (state.nameMode == 2)
                std::memset(ptr, 'B', 24);
            else
                std::strcpy(static_cast<char*>(ptr), in.programNames[p]);
            return 0;
        case effGetProgramNameIndexed:
            // Answering 0 without touching ptr says there is no name for this index.
            if (state.noIndexedNames || index < 0 || index >= maxPrograms)
                return 0;
            std::strcpy(static_cast<char*>(ptr), in.programNames[index]);
            return 1;
        case effGetParamName: paramName(e, index, static_cast<char*>(ptr)); return 0;
        case effGetParamDisplay:
            if (state.nameMode == 2)
                std::memset(ptr, 'C', 48); // no NUL
            else if (index >= 0 && index < labMaxParams)
                std::snprintf(static_cast<char*>(ptr), 8, "%.2f", (double) in.values[p][index]);
            return 0;
        case effGetParamLabel:
            if (state.nameMode == 2)
                std::memset(ptr, 'D', 48);
            else
                std::strcpy(static_cast<char*>(ptr), "dB");
            return 0;
        // The exception is the "Bypass" entry of name mode 1, at index 4.
        case effCanBeAutomated: return state.nameMode == 1 && index == 4 ? 0 : 1;
        case effGetPlugCategory: return state.category;
        case effCanDo: return state.wantsMidi && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0;
        case effIdle: ++state.idleCalls; return state.idleAnswer;
        case effEditGetRect:
        {
            // Static because the host receives a pointer to it and reads it after this call
            // returns. ERect runs top, left, bottom, right, so the height comes before the width:
            // the default is 240 high and 320 wide.
            static ERect rect {};
            if (state.editorRect == 2)
                return 0;
            rect = state.editorRect == 1 ? ERect { 0, 0, (int16_t) state.editorHeight, (int16_t) state.editorWidth }
                                         : ERect { 0, 0, 240, 320 };
            *static_cast<ERect**>(ptr) = &rect;
            return 1;
        }
        case effEditOpen:
            // Recorded even when no child window is wanted, so a test can check which parent the
            // host passed.
            state.parentWindow = reinterpret_cast<intptr_t>(ptr);
            if (state.makesChildWindow)
                child.open((unsigned long) state.parentWindow, state.editorRect == 1 ? state.editorWidth : 320,
                           state.editorRect == 1 ? state.editorHeight : 240);
            return 1;
        case effEditClose: child.close(); return 0;
        case effEditIdle:
            // Runs while the host is still inside its dispatcher call, which is what makes the
            // re-entry real.
            if (state.onEditIdle != nullptr)
                state.onEditIdle(state.onEditIdleArg);
            return 1;
        case effEditMouse:
            if (state.onEditMouse != nullptr)
                state.onEditMouse(state.onEditMouseArg);
            return 0;
        case effKeysRequired: return state.keysRequiredAnswer;
        case effGetInputProperties:
        case effGetOutputProperties:
            std::snprintf(static_cast<VstPinProperties*>(ptr)->label, 64, "%s %d",
                          opcode == effGetInputProperties ? "In" : "Out", index + 1);
            return 1;
        case effGetChunk:
        {
            // Returns before ptr is written, so the host gets a huge size and whatever its pointer
            // held before.
            if (state.absurdChunk == 1)
                return 1 << 30; // a size with no data
            // The reverse case: the pointer leads to 16 real bytes, but the size is negative.
            if (state.absurdChunk == 2)
            {
                in.chunk.assign(16, 0);
                *static_cast<void**>(ptr) = in.chunk.data();
                return -5;
            }
            // Never smaller than a 4-byte header plus one float per parameter. With 3 parameters
            // the minimum is 16 bytes; a chunkSize of 100 gives 100, and 0 gives 16.
            const size_t n = (size_t) std::max<long long>(state.chunkSize, (long long) (4 * e->numParams + 4));
            in.chunk.assign(n, 0);
            // A repeating pattern makes lost or shifted bytes visible in large chunks. The program
            // number and the floats then overwrite the start; with 3 parameters the pattern
            // resumes at byte 16 with the value 112.
            for (size_t i = 0; i < n; ++i)
                in.chunk[i] = (char) (i * 7);
            in.chunk[0] = (char) in.program;
            std::memcpy(in.chunk.data() + 4, in.values[p], sizeof(float) * (size_t) e->numParams);
            *static_cast<void**>(ptr) = in.chunk.data();
            return (intptr_t) n;
        }
        case effSetChunk:
            ++state.setChunkCalls;
            state.lastSetChunkSize = value;
            // like plug-ins keeping text chunks, it reads one byte past the size for the NUL
            if (value > 0)
                state.chunkEndsInNul = static_cast<const char*>(ptr)[value] == 0 ? 1 : 0;
            // Shorter data is counted above but changes no parameter. The program is taken from
            // byte 0 first, because the floats go into that program's row; the other rows keep
            // their values.
            if (value >= 4 + 4 * e->numParams)
            {
                const char* d = static_cast<const char*>(ptr);
                in.program = std::clamp((int) d[0], 0, maxPrograms - 1);
                std::memcpy(in.values[in.program], d + 4, sizeof(float) * (size_t) e->numParams);
            }
            return 0;
        case effProcessEvents:
        {
            const auto* list = static_cast<const VstEvents*>(ptr);
            // Each call replaces the events of the one before, in the record as well as in the
            // list to be echoed.
            state.numEvents = 0;
            for (int i = 0; i < list->numEvents && i < labMaxEvents; ++i)
            {
                const auto* me = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
                auto& rec = state.events[state.numEvents++];
                rec.delta = me->deltaFrames;
                std::memcpy(rec.data, me->midiData, 4);
                echoEvents[i] = *me;
                echoList.events[i] = reinterpret_cast<VstEvent*>(&echoEvents[i]);
            }
            echoList.numEvents = state.numEvents;
            return 1;
        }
        default: return 0;
    }
}

// Called at the end of both process functions. The count is cleared even when echoing is off, so
// events are sent at most once and old ones do not appear if echoing is turned on later.
void echo(AEffect* e)
{
    if (state.echoMidi && echoList.numEvents > 0)
        host(e, audioMasterProcessEvents, 0, 0, &echoList, 0.0f);
    echoList.numEvents = 0;
}

// Outputs beyond the last input repeat that input at half level. With one input at 0.8 and gain 1,
// output 0 gets 0.8 and output 1 gets 0.4. Without inputs the result is a constant 0.25 times the
// gain.
float sampleFor(AEffect* e, float** in, int c, int i)
{
    const float gain = of(e)->values[std::clamp(of(e)->program, 0, maxPrograms - 1)][0];
    if (e->numInputs == 0)
        return 0.25f * gain;
    const int from = std::min(c, e->numInputs - 1);
    return in[from][i] * gain * (c == from ? 1.0f : 0.5f);
}

void processReplacing(AEffect* e, float** in, float** out, int32_t frames)
{
    // Counted before the possible throw, so a failed block is counted too.
    ++state.replacingCalls;
    if (state.throwInProcess)
        throw std::runtime_error("lab plug-in throws in process");
    for (int i = 0; i < frames; ++i)
    {
        // The whole frame is computed before any output is written. The host may pass the same
        // buffers for input and output, and writing output 0 first would change the input that
        // output 1 still has to read.
        float column[64];
        for (int c = 0; c < e->numOutputs && c < 64; ++c)
            column[c] = sampleFor(e, in, c, i);
        for (int c = 0; c < e->numOutputs && c < 64; ++c)
            out[c][i] = column[c];
    }
    echo(e);
}

// The accumulating variant: it adds to what the output buffers already hold, where
// processReplacing overwrites them.
void process(AEffect* e, float** in, float** out, int32_t frames)
{
    ++state.processCalls;
    if (state.throwInProcess)
        throw std::runtime_error("lab plug-in throws in process");
    for (int c = 0; c < e->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] += sampleFor(e, in, c, i);
    echo(e);
}

void setParameter(AEffect* e, int32_t index, float value)
{
    // The count and the index are recorded even for an index out of range; only the store is
    // guarded, and it reaches the current program alone.
    ++state.setParameterCalls;
    state.lastSetIndex = index;
    if (index >= 0 && index < labMaxParams)
        of(e)->values[std::clamp(of(e)->program, 0, maxPrograms - 1)][index] = value;
}

float getParameter(AEffect* e, int32_t index)
{
    return index >= 0 && index < labMaxParams ? of(e)->values[std::clamp(of(e)->program, 0, maxPrograms - 1)][index]
                                              : 0.0f;
}

AEffect* entry(VstHostCallback callback)
{
    // Must come first: the queries below go through host, and echo() uses it later.
    host = callback;
    // some plug-ins size themselves here, before the host knows them
    state.blockSizeAtEntry = host(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
    state.sampleRateAtEntry = host(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    // The parentheses zero the whole object, so AEffect fields not assigned below start at zero.
    auto* instance = new Instance();
    for (int p = 0; p < maxPrograms; ++p)
    {
        std::snprintf(instance->programNames[p], 32, "Program %d", p);
        // Parameter 0 is the gain and starts at 1 in every program. The others tell the programs
        // apart: in program 3 they are all 0.3.
        for (int j = 0; j < labMaxParams; ++j)
            instance->values[p][j] = j == 0 ? 1.0f : 0.1f * (float) p;
    }
    AEffect& e = instance->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatch;
    e.process = process;
    e.processReplacing = processReplacing;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = state.numPrograms;
    // Capped to the length of a row in values, since the chunk code copies numParams floats from
    // and to it.
    e.numParams = std::min(state.numParams, labMaxParams);
    e.numInputs = state.numInputs;
    e.numOutputs = state.numOutputs;
    e.flags = state.flags;
    e.uniqueID = 0x42764c62; // 'BvLb'
    e.version = 3;
    ++state.liveEffects;
    return &e;
}
} // namespace

// Exported by name so that the test can look it up in the loaded module; the pointer is valid only
// while the module stays loaded.
extern "C" __attribute__((visibility("default"))) LabState* labState() { return &state; }

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VstHostCallback callback)
{
    return entry(callback);
}
