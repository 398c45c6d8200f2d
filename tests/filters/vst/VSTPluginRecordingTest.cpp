// A chunk plug-in's filter copied while the transport records: reading its
// state never stops the recording.
#include "filters/vst/VSTPlugin.h"
#include "tests/filters/vst/VstTestSupport.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/plugins/LabState.h"

#include <dlfcn.h>

using namespace VOKA;
using namespace transporttest;

namespace
{
// Sets up a transport together with a scanned copy of the Lab plug-in that keeps its state as a
// chunk. The tests then use both in one process.
class VstRecordingTest : public TransportTest
{
protected:
    // The test's own hold on the library. Opening the same file twice gives the same loaded copy,
    // so the state changed through it is the one the filter's plug-in sees.
    void* handle = nullptr;

    void SetUp() override
    {
        TransportTest::SetUp();
        VSTPluginManager::resetForTesting();
        VSTPluginManager::setScannerProgram(File(BREVALUNE_VST_SCANNER));
        const File dir(home.file("plugs").c_str());
        ASSERT_TRUE(dir.createDirectory());
        const File lab = dir.getChildFile("Lab.so");
        ASSERT_TRUE(File(vsttest::testPluginPath("Lab").c_str()).copyFileTo(lab));
        VSTPluginManager::getInstance()->scanForPlugins(FileSearchPath(dir.fullPath));
        handle = dlopen(lab.fullPath.toCString(), RTLD_NOW);
        ASSERT_NE(handle, nullptr);
        auto* state = reinterpret_cast<LabState* (*) ()>(dlsym(handle, "labState"))();
        state->numParams = 2;
        state->numPrograms = 3;
        state->numInputs = state->numOutputs = 2;
        // effFlagsProgramChunks is what makes usesChunks true, and with it the path under test.
        state->flags = effFlagsCanReplacing | effFlagsProgramChunks;
        state->chunkSize = 4096;
    }

    void TearDown() override
    {
        VSTPluginManager::resetForTesting();
        TransportTest::TearDown();
        // Closed last, after the manager is reset, and skipped when SetUp stopped before opening
        // the library.
        if (handle != nullptr)
            dlclose(handle);
    }
};
} // namespace

TEST_F(VstRecordingTest, CopyingAChunkPluginsFilterKeepsRecording)
{
    ReferencePtr<VSTPlugin> f(new VSTPlugin(String("Lab")));
    ASSERT_NE(f->getEffect(), nullptr);
    // Without chunks createXml would not read the state this test is about, and the test would
    // pass for nothing.
    ASSERT_TRUE(f->usesChunks());

    addInput(true);
    transport().record();
    ASSERT_TRUE(transport().isRecording());
    pumpBlocks(10);

    const std::unique_ptr<XmlElement> copy(f->createXml()); // a copy, a preset save or an autosave
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->findChildWithTag("VSTDATA"), nullptr);
    EXPECT_TRUE(transport().isRecording());
    // Recording is checked right after the copy and again ten blocks later, so a stop that takes
    // effect only while blocks run is caught too.
    pumpBlocks(10);
    EXPECT_TRUE(transport().isRecording());
    transport().stop(false, false);
}
