/*
 * Loads real test plug-in modules through VSTPluginType, without a filter around them, and checks
 * the life of modules and instances and the host callback. createInstance loads the module if
 * needed and runs its entry point; releaseInstance keeps the instance as a spare for a second,
 * after which a timer closes it and, with no instance left, the module is unloaded. That timer
 * holds back while a call is inside a plug-in. The callback tests go through the plug-in's own
 * dispatcher, and the effect's resvd2 decides whether a request has an owner to go to.
 */
#include "filters/vst/VSTPlugUpdateTimer.h"
#include "filters/vst/VSTPluginHost.h"
#include "playback/DeviceManager.h"
#include "tests/filters/vst/VstTestSupport.h"

#include <cstring>
#include <stdexcept>

using namespace VOKA;
using namespace vsttest;

namespace
{
class VSTModuleTest : public VstTest
{
protected:
    /** Gives the instance back and lets the close timer run. */
    void releaseAndClose(VSTPluginType& type, AEffect* effect)
    {
        type.releaseInstance(effect, nullptr);
        // A spare is kept for one second; 1100 ms is past that, while the 900 used in the first
        // test is not.
        pump.advance(1100);
    }
};

// the test plug-ins call the host with (index = opcode, value, ptr, opt) when sent this
constexpr int opcodeCallHost = 50;

// The call goes into the plug-in, which calls back with its own effect, so the callback is reached
// the way a real request reaches it. The host opcode travels in the index argument, and the host's
// answer comes back as the result.
intptr_t callHostThrough(AEffect* effect, int32_t opcode, intptr_t value = 0, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcodeCallHost, opcode, value, ptr, 0.0f);
}

/** A filter's side of the callback: answers with a fixed address, or throws. */
struct RecordingHost : VSTPluginHost
{
    std::vector<int32_t> opcodes;
    bool throwing = false;
    // Only the address is compared, so the contents do not matter; being static, it can be named
    // without an instance.
    static inline char timeInfo[88] {};

    intptr_t handleHostCallback(int32_t opcode, int32_t, intptr_t, void*, float) override
    {
        // Recorded before the throw, so a failing request still shows in the list.
        opcodes.push_back(opcode);
        if (throwing)
            throw std::runtime_error("host side failed");
        if (opcode == audioMasterGetTime)
            return reinterpret_cast<intptr_t>(&timeInfo);
        return 77;
    }
};
} // namespace

TEST_F(VSTModuleTest, TheFirstInstanceLoadsTheModuleAndCallsTheEntryInsideAPluginCall)
{
    const std::string path = testPluginPath("Gain");
    ASSERT_FALSE(isLoaded(path));
    VSTPluginType::Ptr type = new VSTPluginType(File(path.c_str()), "Gain", 0x4276476e, false, false);

    int countDuringEntry = -1;
    std::string entryUsed;
    // The entry point is plug-in code too, so the count has to be above zero while it runs, or the
    // close timer could act in the middle of loading.
    VSTPluginType::setEntryHookForTesting([&](const char* entry) {
        countDuringEntry = VSTPluginType::getInsidePluginCallCount();
        entryUsed = entry;
    });

    int isNew = -1;
    // Starting from a non-null address here and from -1 above shows that createInstance writes
    // both results itself.
    Component* editor = reinterpret_cast<Component*>(1);
    AEffect* effect = type->createInstance(&isNew, &editor);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(editor, nullptr);
    EXPECT_GT(countDuringEntry, 0);
    EXPECT_EQ(VSTPluginType::getInsidePluginCallCount(), 0) << "the count goes back down";
    EXPECT_EQ(entryUsed, "VSTPluginMain");
    EXPECT_TRUE(log.contains("VST: Gain.so"));
    EXPECT_TRUE(isLoaded(path));
    EXPECT_EQ(type->getNumInstances(), 1);

    TestPluginRecord* r = recordOf(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->versionDuringEntry, 2300);
    // no device is open: the defaults, never 0 or 1 (some plug-ins keep what they hear here)
    EXPECT_EQ(r->rateDuringEntry, 44100);
    EXPECT_EQ(r->blockDuringEntry, 512);
    // A shell plug-in asks for this id in its entry point to learn which of its plug-ins to
    // create, so the type's id must be available before an effect exists.
    EXPECT_EQ(r->currentIdDuringEntry, 0x4276476e);

    type->releaseInstance(effect, nullptr);
    type->releaseInstance(effect, nullptr);
    EXPECT_EQ(type->getNumSpareInstances(), 1) << "an instance given back twice is kept once";

    pump.advance(900);
    isNew = -1;
    AEffect* again = type->createInstance(&isNew, nullptr);
    EXPECT_EQ(again, effect) << "taken again within the second";
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(r->entryCalls, 1);
    EXPECT_FALSE(log.contains("VST closed: "));

    releaseAndClose(*type, again);
    EXPECT_TRUE(log.contains("VST closed: Gain"));
    EXPECT_FALSE(isLoaded(path)) << "no instance left: the module is unloaded";
    EXPECT_EQ(type->getNumInstances(), 0);
    EXPECT_FALSE(type->isModuleLoaded());

    // and it loads again on demand
    AEffect* third = type->createInstance(&isNew, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(isNew, 1);
    releaseAndClose(*type, third);
    EXPECT_FALSE(isLoaded(path));
}

TEST_F(VSTModuleTest, TheCloseTimerWaitsWhileAnyCallNestedOrNotIsInsideAPlugin)
{
    const std::string path = testPluginPath("Gain");
    VSTPluginType::Ptr type = new VSTPluginType(File(path.c_str()), "Gain", 1, false, false);
    AEffect* effect = type->createInstance(nullptr, nullptr);
    ASSERT_NE(effect, nullptr);
    type->releaseInstance(effect, nullptr);

    {
        const VSTPluginType::PluginCallScope outer;
        {
            const VSTPluginType::PluginCallScope inner;
        }
        // the inner call has returned, the outer one has not: a flag would
        // already say "outside" here
        EXPECT_EQ(VSTPluginType::getInsidePluginCallCount(), 1);
        // 1500 ms is beyond the second a spare is kept, so only the outer scope can be holding the
        // close back.
        pump.advance(1500);
        EXPECT_TRUE(isLoaded(path));
        EXPECT_EQ(type->getNumSpareInstances(), 1);
    }

    pump.advance(1100);
    EXPECT_FALSE(isLoaded(path)) << "the timer kept trying and closes once the call is over";
    EXPECT_TRUE(log.contains("VST closed: Gain"));
}

TEST_F(VSTModuleTest, EntriesThatGiveNoValidEffectGiveNoInstance)
{
    struct Case
    {
        const char* plugin;
        bool logsException;
    };
    for (const Case c : { Case { "NullEntry", false }, Case { "WrongMagic", false }, Case { "Throwing", true },
                          Case { "NoSuchPlugin", false } })
    {
        SCOPED_TRACE(c.plugin);
        const std::string path = testPluginPath(c.plugin);
        VSTPluginType::Ptr type = new VSTPluginType(File(path.c_str()), c.plugin, 5, false, false);
        int isNew = -1;
        EXPECT_EQ(type->createInstance(&isNew, nullptr), nullptr);
        EXPECT_EQ(isNew, 0);
        EXPECT_EQ(type->getNumInstances(), 0);
        EXPECT_EQ(VSTPluginType::getInsidePluginCallCount(), 0);
        // The cases share one log, but the line includes the path, so the entry from Throwing
        // cannot be taken for one from a later case.
        EXPECT_EQ(log.contains("! exception when opening VST " + path), c.logsException);
        type = nullptr;
        EXPECT_FALSE(isLoaded(path));
    }
}

TEST_F(VSTModuleTest, TheHostCallbackAnswersHostWideQuestionsItself)
{
    VSTPluginType::Ptr type = new VSTPluginType(File(testPluginPath("Gain").c_str()), "Gain", 0x1234, false, false);
    AEffect* effect = type->createInstance(nullptr, nullptr);
    ASSERT_NE(effect, nullptr);

    struct Case
    {
        int32_t opcode;
        intptr_t answer;
    };
    // resvd2 is not set here, so the effect has no owner: audioMasterGetTime and
    // audioMasterUpdateDisplay answer 0, as the unknown opcode 99 does.
    for (const Case c :
         { Case { audioMasterVersion, 2300 }, Case { audioMasterCurrentId, 0x1234 },
           Case { audioMasterGetNumAutomatableParameters, 256 }, Case { audioMasterGetAutomationState, 1 },
           Case { audioMasterSetOutputSampleRate, 1 }, Case { audioMasterGetVendorVersion, 2 },
           Case { audioMasterGetSampleRate, 44100 }, Case { audioMasterGetBlockSize, 512 },
           Case { audioMasterGetTime, 0 }, Case { audioMasterUpdateDisplay, 0 }, Case { 99, 0 } })
        EXPECT_EQ(callHostThrough(effect, c.opcode), c.answer) << "opcode " << c.opcode;

    struct CanDo
    {
        const char* text;
        intptr_t answer;
    };
    // Texts must match whole and in case: sendVstEventsX and sendvstevents both answer 0 although
    // sendVstEvents answers 1.
    for (const CanDo c :
         { CanDo { "sendVstEvents", 1 }, CanDo { "sendVstMidiEvent", 1 }, CanDo { "sendVstTimeInfo", 1 },
           CanDo { "receiveVstEvents", 1 }, CanDo { "receiveVstMidiEvent", 1 }, CanDo { "supplyIdle", 1 },
           CanDo { "supportShell", 1 }, CanDo { "shellCategory", 1 }, CanDo { "sendVstEventsX", 0 },
           CanDo { "sendvstevents", 0 }, CanDo { "receiveVstTimeInfo", 0 }, CanDo { "", 0 } })
    {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(callHostThrough(effect, audioMasterCanDo, 0, text), c.answer) << c.text;
    }
    EXPECT_EQ(callHostThrough(effect, audioMasterCanDo, 0, nullptr), 0);

    // The x filling shows that the terminator is written too; without it the comparison would run
    // on into the old text.
    char vendor[64] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    EXPECT_EQ(callHostThrough(effect, audioMasterGetVendorString, 0, vendor), 0);
    EXPECT_STREQ(vendor, "Ostrell Audio");
    char product[64] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    EXPECT_EQ(callHostThrough(effect, audioMasterGetProductString, 0, product), 0);
    EXPECT_STREQ(product, "Brevalune");

    type->releaseInstance(effect, nullptr);
    type->closeSpareInstances();
}

TEST_F(VSTModuleTest, InstanceRequestsReachTheOwningFilterAndAnAddressSurvivesWhole)
{
    VSTPluginType::Ptr type = new VSTPluginType(File(testPluginPath("Gain").c_str()), "Gain", 1, false, false);
    AEffect* effect = type->createInstance(nullptr, nullptr);
    ASSERT_NE(effect, nullptr);
    RecordingHost host;
    // The address is converted to the base class first, because resvd2 is read back as a
    // VSTPluginHost and a derived object's address need not be the same.
    effect->resvd2 = reinterpret_cast<intptr_t>(static_cast<VSTPluginHost*>(&host));

    EXPECT_EQ(callHostThrough(effect, audioMasterGetTime), reinterpret_cast<intptr_t>(&RecordingHost::timeInfo))
        << "a pointer-sized answer: the whole address";
    EXPECT_EQ(callHostThrough(effect, audioMasterWantMidi), 77);
    char vendor[64] = {};
    EXPECT_EQ(callHostThrough(effect, audioMasterGetVendorString, 0, vendor), 77) << "copied, then passed on";
    EXPECT_STREQ(vendor, "Ostrell Audio");
    EXPECT_EQ(callHostThrough(effect, audioMasterVersion), 2300);
    EXPECT_EQ(host.opcodes,
              (std::vector<int32_t> { audioMasterGetTime, audioMasterWantMidi, audioMasterGetVendorString }))
        << "host-wide questions are not passed on";

    auto* devices = DeviceManager::getInstance();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(callHostThrough(effect, audioMasterGetSampleRate), (intptr_t) devices->getSampleRate());
    ASSERT_EQ(devices->getAudioDevice(), nullptr);
    EXPECT_EQ(callHostThrough(effect, audioMasterGetBlockSize), 512) << "no device open: the default";

    host.throwing = true;
    // An exception from the host side must not pass through the plug-in's code, so the callback
    // catches it, logs it and answers 0.
    EXPECT_EQ(callHostThrough(effect, audioMasterWantMidi), 0);
    EXPECT_TRUE(log.contains("! exception: filters/vst/VSTPluginType"));

    // host is a local object, so its address is taken out before the effect goes back; a later
    // call from the plug-in must not reach it.
    effect->resvd2 = 0;
    type->releaseInstance(effect, nullptr);
    type->closeSpareInstances();
    DeviceManager::resetForTesting();
}

TEST_F(VSTModuleTest, ABurstOfDisplayUpdateRequestsLeadsToOneRefresh)
{
    auto* timer = VSTPlugUpdateTimer::getInstance();
    ASSERT_NE(timer, nullptr);
    const int before = timer->getNumRefreshes();
    VSTPlugUpdateTimer::trigger();
    pump.advance(50);
    VSTPlugUpdateTimer::trigger();
    pump.advance(60);
    // It is 110 ms after the first request but only 60 after the second, and no refresh has run.
    // The third restarts the wait once more, and 300 ms later exactly one has.
    EXPECT_EQ(timer->getNumRefreshes(), before) << "each request restarts the wait";
    VSTPlugUpdateTimer::trigger();
    pump.advance(300);
    EXPECT_EQ(timer->getNumRefreshes(), before + 1);
    EXPECT_FALSE(timer->isTimerRunning());
}
