// Plug-ins for the host's tests, built against our interface header. One
// source, many modules: TEST_PLUGIN_KIND chooses what the module does, and
// the tests inspect it through testPluginRecord after loading the same file.
#include "platform/vst/VstInterface.h"

#include <cstring>
#include <stdexcept>

#ifndef TEST_PLUGIN_KIND
#error "TEST_PLUGIN_KIND must be defined"
#endif

// KIND_GAIN has no branch of its own: it is what remains when none of the special cases below
// applies.
#define KIND_GAIN 1
#define KIND_SYNTH 2
#define KIND_SHELL 3
#define KIND_NULL_ENTRY 4
#define KIND_WRONG_MAGIC 5
#define KIND_THROWING 6
#define KIND_CRASH_ON_OPEN 7
#define KIND_HANG_ON_OPEN 8
#define KIND_LAB 9

#if TEST_PLUGIN_KIND == KIND_LAB
#include "tests/plugins/LabPlugin.h"
#else

#ifndef TEST_PLUGIN_UID
#define TEST_PLUGIN_UID 0x4276476e /* 'BvGn' */
#endif

/** What the plug-in saw, read by the tests. */
struct TestPluginRecord
{
    int entryCalls;
    // The host's answers to queries made with a null effect, before any instance exists. Each
    // entry call overwrites them.
    intptr_t versionDuringEntry, rateDuringEntry, blockDuringEntry, currentIdDuringEntry;
    // liveEffects rises in makeEffect and falls on effClose, so it returns to zero once each
    // instance made has been closed.
    int opens, closes, identifies, liveEffects;
};

namespace
{
TestPluginRecord record {};
VstHostCallback host = nullptr;

struct Instance
{
    // First member for the cast in of(), which relies on both addresses being equal.
    AEffect effect;
    float parameters[2] = { 1.0f, 0.0f };
    int program = 0;
};

Instance* of(AEffect* e) { return reinterpret_cast<Instance*>(e); }

constexpr int shellUids[] = { 0x1A2B, 0x3C4D };
const char* const shellNames[] = { "Shell One", "Shell Two" };
// Position in the shell's listing, shared by all instances and rewound only by entry().
int shellNext = 0;

// the test asks the plug-in to call the host with: index = opcode, then value, ptr, opt
constexpr int opcodeCallHost = 50;

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
        // Counted before the crash or hang below, so the call is on record by then.
        case effOpen: ++record.opens;
#if TEST_PLUGIN_KIND == KIND_CRASH_ON_OPEN
            *static_cast<volatile int*>(static_cast<void*>(ptr)) = 1; // ptr is null
#endif
#if TEST_PLUGIN_KIND == KIND_HANG_ON_OPEN
            // The volatile counter is a side effect, so the compiler may not assume that the loop
            // ends and remove it.
            for (volatile int spin = 0;; spin = spin + 1)
            {}
#endif
            return 0;

        case effClose:
            ++record.closes;
            --record.liveEffects;
            delete of(e);
            return 0;

        case effIdentify: ++record.identifies; return 0x4e764566; // 'NvEf'

        case effSetProgram: of(e)->program = (int) value; return 0;
        case effGetProgram: return of(e)->program;

        case effGetParamName:
            if (ptr != nullptr && index >= 0 && index < e->numParams)
                std::strcpy(static_cast<char*>(ptr), index == 0 ? "Gain" : "Pan");
            return 0;

        case effGetPlugCategory:
#if TEST_PLUGIN_KIND == KIND_SHELL
            // The id decides the role: an instance made for one of the two listed ids reports
            // itself as an ordinary effect, any other as the shell.
            return e->uniqueID == shellUids[0] || e->uniqueID == shellUids[1] ? 1 : kPlugCategShell;
#elif TEST_PLUGIN_KIND == KIND_SYNTH
            return kPlugCategSynth;
#else
            return 1;
#endif

        case effShellGetNextPlugin:
            // Each call yields one entry: first "Shell One" with 0x1A2B, then "Shell Two" with
            // 0x3C4D, then 0 to end the listing. A null ptr also gives 0 and does not advance.
            if (shellNext >= 2 || ptr == nullptr)
                return 0;
            std::strcpy(static_cast<char*>(ptr), shellNames[shellNext]);
            return shellUids[shellNext++];

        // Since index carries the host opcode, the index passed on to the host is fixed at 0. The
        // host's answer comes back as the dispatcher's result.
        case opcodeCallHost: return host != nullptr ? host(e, index, 0, value, ptr, opt) : 0;

        default: return 0;
    }
}

void processReplacing(AEffect* e, float** in, float** out, int32_t frames)
{
    const float gain = of(e)->parameters[0];
    // An output without a matching input is silent. The test on numInputs comes before the read,
    // so the synth, which has no inputs, never touches in.
    for (int c = 0; c < e->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = e->numInputs > c ? in[c][i] * gain : 0.0f;
}

void process(AEffect* e, float** in, float** out, int32_t frames)
{
    const float gain = of(e)->parameters[0];
    // Adds to the buffers; an output without a matching input keeps what it held.
    for (int c = 0; c < e->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] += e->numInputs > c ? in[c][i] * gain : 0.0f;
}

void setParameter(AEffect* e, int32_t index, float value)
{
    if (index >= 0 && index < 2)
        of(e)->parameters[index] = value;
}

float getParameter(AEffect* e, int32_t index) { return index >= 0 && index < 2 ? of(e)->parameters[index] : 0.0f; }

// The kinds that return null or throw from entry() never call this, hence maybe_unused.
[[maybe_unused]] AEffect* makeEffect(int uid)
{
#if TEST_PLUGIN_KIND == KIND_WRONG_MAGIC
    // the host never closes what it cannot recognise
    static Instance only;
    // Gives each load a fresh state in the same storage. As it is static, it needs no effClose to
    // release it.
    only = Instance();
    auto* instance = &only;
#else
    auto* instance = new Instance();
#endif
    AEffect& e = instance->effect;
    e.magic = kEffectMagic;
#if TEST_PLUGIN_KIND == KIND_WRONG_MAGIC
    // The rest of the effect is filled in as usual, so the magic number is the only thing a host
    // can object to.
    e.magic = 0x58585858;
#endif
    e.dispatcher = dispatch;
    e.process = process;
    e.processReplacing = processReplacing;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = 3;
    // Matches the size of Instance::parameters.
    e.numParams = 2;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
#if TEST_PLUGIN_KIND == KIND_SYNTH
    e.numInputs = 0;
    e.flags |= effFlagsIsSynth;
#endif
    e.uniqueID = uid;
    e.version = 1;
    ++record.liveEffects;
    return &e;
}

AEffect* entry(VstHostCallback callback)
{
    ++record.entryCalls;
    host = callback;
    // These queries run before the kinds part ways, so even a module that returns null or throws
    // leaves its record behind.
    record.versionDuringEntry = callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    record.rateDuringEntry = callback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    record.blockDuringEntry = callback(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
    record.currentIdDuringEntry = callback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f);

#if TEST_PLUGIN_KIND == KIND_NULL_ENTRY
    return nullptr;
#elif TEST_PLUGIN_KIND == KIND_THROWING
    throw std::runtime_error("no instance today");
#elif TEST_PLUGIN_KIND == KIND_SHELL
    // A shell is loaded again for each plug-in in it, with the host's current id naming the one
    // wanted. 0x3C4D makes "Shell Two" directly; an id not in the list makes the shell itself,
    // which can then be asked for its listing.
    const int wanted = (int) record.currentIdDuringEntry;
    shellNext = 0;
    if (wanted == shellUids[0] || wanted == shellUids[1])
        return makeEffect(wanted);
    return makeEffect(0x42765368); // 'BvSh'
#else
    return makeEffect(TEST_PLUGIN_UID);
#endif
}
} // namespace

// The tests must load the same module file to reach the record this instance of the code writes
// to.
extern "C" __attribute__((visibility("default"))) TestPluginRecord* testPluginRecord() { return &record; }

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VstHostCallback callback)
{
    return entry(callback);
}

#ifdef TEST_PLUGIN_EXPORT_MAIN
// older plug-ins export their entry under this name as well
extern "C" __attribute__((visibility("default"))) AEffect* testPluginMain(VstHostCallback callback) __asm__("main");
// The asm label on the declaration gives this function the symbol "main", which C++ would not let
// a function with this signature have as its own name.
extern "C" AEffect* testPluginMain(VstHostCallback callback) { return entry(callback); }
#endif
#endif
