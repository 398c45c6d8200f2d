/*
 * Stands in for a loaded plug-in by filling an AEffect with static callbacks that find their
 * object again through its object field. Parameter values and names are kept per program, and the
 * current program decides which row the callbacks read and write. Chunk data is only stored and
 * handed back; it doesn't alter the parameters.
 */
#pragma once

// An in-process plug-in for the plug-in filter's fuzz targets: 8 parameters,
// 4 programs, optionally chunks. Every index and size the host hands it is
// checked; a wrong one is a finding.
#include "fuzz/FuzzHome.h"
#include "platform/vst/VstInterface.h"

#include <cstring>
#include <vector>

namespace fuzzsupport
{
struct FakeVstEffect
{
    AEffect effect {};
    float values[4][8] {};
    char names[4][32] {};
    int program = 0;
    std::vector<char> chunk;

    explicit FakeVstEffect(bool chunks)
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = dispatch;
        effect.process = process;
        // Both entry points share one function, which overwrites the output rather than adding to
        // it.
        effect.processReplacing = process;
        effect.setParameter = setParameter;
        effect.getParameter = getParameter;
        effect.numPrograms = 4;
        effect.numParams = 8;
        effect.numInputs = effect.numOutputs = 2;
        effect.flags = effFlagsCanReplacing | (chunks ? effFlagsProgramChunks : 0);
        effect.uniqueID = 0x46616b65;
        // The callbacks reach the object through this pointer, so the effect must stay at its
        // address: a copy would still point to the original.
        effect.object = this;
        chunk.assign(40, 1);
    }

    static FakeVstEffect& of(AEffect* e) { return *static_cast<FakeVstEffect*>(e->object); }

    static intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float)
    {
        auto& f = of(e);
        switch (opcode)
        {
            case effSetProgram:
                check(value >= 0 && value < 4);
                f.program = (int) value;
                return 0;
            case effGetProgram: return f.program;
            case effSetProgramName:
                check(ptr != nullptr && std::strlen(static_cast<const char*>(ptr)) <= 24);
                // Copies at most 31 characters into a zeroed array of 32, so the last byte always
                // ends the string.
                std::strncpy(f.names[f.program], static_cast<const char*>(ptr), 31);
                return 0;
            case effGetProgramName: std::strcpy(static_cast<char*>(ptr), f.names[f.program]); return 0;
            case effGetProgramNameIndexed:
                check(index >= 0 && index < 4);
                std::strcpy(static_cast<char*>(ptr), f.names[index]);
                return 1;
            case effGetParamName:
                check(index >= 0 && index < 8);
                std::strcpy(static_cast<char*>(ptr), "P");
                return 0;
            case effCanBeAutomated: return 1;
            // Lends the vector's own memory; the pointer holds until the next effSetChunk replaces
            // the contents.
            case effGetChunk: *static_cast<void**>(ptr) = f.chunk.data(); return (intptr_t) f.chunk.size();
            case effSetChunk:
            {
                check(value > 0 && ptr != nullptr);
                // touch every byte the host says it gave
                const auto* d = static_cast<const unsigned char*>(ptr);
                // The sum feeds the return value, so the reads can't be optimised away and a
                // memory checker can notice a buffer shorter than claimed. Data whose sum is 0,
                // such as all zeros, answers 1; anything else answers 0.
                unsigned sum = 0;
                for (intptr_t i = 0; i < value; ++i)
                    sum += d[i];
                f.chunk.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + value);
                return sum != 0 ? 0 : 1;
            }
            default: return 0;
        }
    }

    static void process(AEffect* e, float** in, float** out, int32_t frames)
    {
        // Indexes the inputs by output channel, which works because both counts are 2.
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c][i] * 0.5f;
    }

    static void setParameter(AEffect* e, int32_t index, float value)
    {
        check(index >= 0 && index < 8);
        // Writes only the current program's row, so a value set under program 0 isn't seen after
        // switching to program 1.
        of(e).values[of(e).program][index] = value;
    }

    static float getParameter(AEffect* e, int32_t index)
    {
        check(index >= 0 && index < 8);
        return of(e).values[of(e).program][index];
    }
};
} // namespace fuzzsupport
