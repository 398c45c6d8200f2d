#pragma once

#include "filters/vst/VSTPlugin.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"
#include "tests/filters/vst/VstTestSupport.h"
#include "tests/plugins/LabState.h"

#include <dlfcn.h>

#include <set>
#include <vector>

namespace vsttest
{

/** A scanned copy of the "Lab" test plug-in in the temporary home, its
    state reachable (the test holds the module open, so the host's load
    finds the same one), shaped as a 2-in, 2-out effect with 2 parameters
    and 3 programs until a test says otherwise. */
class VstFilterTest : public VstTest
{
protected:
    LabState* lab = nullptr;
    void* handle = nullptr;
    VOKA::File labFile;

    void SetUp() override
    {
        VstTest::SetUp();
        labFile = copyTo(testPluginPath("Lab"), VOKA::File(home.file("plugs/Lab.so").c_str()));
        scan(labFile.getParentDirectory());
        ASSERT_EQ(typeLines().size(), 1u) << ::testing::PrintToString(log.lines());
        handle = dlopen(labFile.fullPath.toCString(), RTLD_NOW);
        ASSERT_NE(handle, nullptr);
        lab = reinterpret_cast<LabState* (*) ()>(dlsym(handle, "labState"))();
        lab->numParams = 2;
        lab->numPrograms = 3;
        lab->numInputs = lab->numOutputs = 2;
        lab->flags = effFlagsCanReplacing;
        lab->category = 1;
        lab->idleAnswer = 1;
    }

    void TearDown() override
    {
        VstTest::TearDown();
        if (handle != nullptr)
            dlclose(handle);
    }

    VOKA::ReferencePtr<VSTPlugin> makeFilter() { return new VSTPlugin(VOKA::String("Lab")); }

    /** The dispatcher calls seen since the last clearCalls, only the given opcodes, as (opcode, index, value). */
    std::vector<std::vector<long long>> calls(const std::set<int>& opcodes) const
    {
        std::vector<std::vector<long long>> out;
        for (int i = 0; i < lab->numCalls; ++i)
            if (opcodes.count(lab->calls[i].opcode) != 0)
                out.push_back({ lab->calls[i].opcode, lab->calls[i].index, (long long) lab->calls[i].value });
        return out;
    }
    int countCalls(int opcode) const { return (int) calls({ opcode }).size(); }
    void throwOn(int opcode) { lab->throwOpcodePlusOne = opcode + 1; }
    void clearCalls() { lab->numCalls = 0; }
    /** Log lines holding the text. */
    int logCount(const std::string& part) const
    {
        int n = 0;
        for (auto& line : log.lines())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

/** A message list the processing can own. */
inline void addMessage(MidiMessageArray& list, std::initializer_list<int> bytes, double time)
{
    unsigned char data[8] {};
    int n = 0;
    for (int b : bytes)
        data[n++] = (unsigned char) b;
    list.add(MidiMessageArray::createMessage(VOKA::MidiMessage(data, n, time), time));
}

} // namespace vsttest
