// The stand-in ReWire library loaded as the application would load it, its
// test controls, and a fixture that leaves no system open behind it.
#pragma once

#include "filters/rewire/ReWireDevice.h"
#include "filters/rewire/ReWireFilter.h"
#include "filters/rewire/ReWireLibrary.h"
#include "filters/rewire/ReWireSystem.h"
#include "library/audio/MidiMessage.h"
#include "library/core/CodeLibrary.h"
#include "library/core/Logger.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/Renderer.h"
#include "model/TempoSequencePosition.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"
#include "platform/rewire/standin/ReWireStandInControl.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rewiretest
{
/** The stand-in's test controls, found in the loaded file. */
struct Controls
{
    // These stay null until find() has succeeded. The methods below call through them without a
    // check, so find() must come first.
    BrwTestResetFn reset = nullptr;
    BrwTestAddDeviceFn addDevice = nullptr;
    BrwTestSetFaultsFn setFaults = nullptr;
    BrwTestQueueRequestFn queueRequest = nullptr;
    BrwTestSetPanelRunningFn setPanelRunning = nullptr;
    BrwTestSetPanelLaunchFailsFn setPanelLaunchFails = nullptr;
    BrwTestGetCountersFn getCounters = nullptr;

    // Looks each function up by name in the library the application code loads, so the tests and
    // the filter work on the same loaded copy. Returns false if the library does not load or a
    // single function is missing.
    bool find()
    {
        int result = 0;
        // Loading comes before the handle is asked for, since the symbols are searched for through
        // it.
        if (ReWireLibrary::load(result) == nullptr)
            return false;
        const int h = ReWireLibrary::getCodeHandle();
        reset = (BrwTestResetFn) VOKA::CodeLibrary::findSymbol(h, "brwTestReset");
        addDevice = (BrwTestAddDeviceFn) VOKA::CodeLibrary::findSymbol(h, "brwTestAddDevice");
        setFaults = (BrwTestSetFaultsFn) VOKA::CodeLibrary::findSymbol(h, "brwTestSetFaults");
        queueRequest = (BrwTestQueueRequestFn) VOKA::CodeLibrary::findSymbol(h, "brwTestQueueRequest");
        setPanelRunning = (BrwTestSetPanelRunningFn) VOKA::CodeLibrary::findSymbol(h, "brwTestSetPanelRunning");
        setPanelLaunchFails =
            (BrwTestSetPanelLaunchFailsFn) VOKA::CodeLibrary::findSymbol(h, "brwTestSetPanelLaunchFails");
        getCounters = (BrwTestGetCountersFn) VOKA::CodeLibrary::findSymbol(h, "brwTestGetCounters");
        return reset && addDevice && setFaults && queueRequest && setPanelRunning && setPanelLaunchFails && getCounters;
    }

    // Returns a copy taken at the time of the call, so it has to be fetched again to see the
    // effect of a later block.
    BrwTestCounters counters() const
    {
        BrwTestCounters c {};
        getCounters(&c);
        return c;
    }

    // Which values matter depends on the type: tempo uses value1 in thousandths of a bpm,
    // signature uses value1 over value2, and reposition uses position in ticks. Play and stop need
    // none of them.
    void request(int type, int value1 = 0, int value2 = 0, VOKA::int64 position = 0) const
    {
        // Cleared first, so that members the request does not set are zero.
        BrwEvent e {};
        e.request.type = (uint16_t) type;
        e.request.value1 = value1;
        e.request.value2 = value2;
        e.request.position = position;
        queueRequest(&e);
    }

    // A loop has a start and an end, so it goes through the event's loop part and not through the
    // single position of request(). Both are in ticks, 15360 to the quarter note.
    void loopRequest(VOKA::int64 start, VOKA::int64 end, bool on) const
    {
        BrwEvent e {};
        e.loop.type = brwEventLoop;
        e.loop.start = start;
        e.loop.end = end;
        e.loop.on = on ? 1 : 0;
        queueRequest(&e);
    }
};

/** Keeps the lines written to the log while it lives. */
struct LogCapture : public VOKA::Logger
{
    std::vector<std::string> lines;
    // Registers itself for as long as it lives. The destructor leaves no logger set and does not
    // put a former one back, so captures must not be nested.
    LogCapture() { VOKA::Logger::setCurrentLogger(this); }
    ~LogCapture() override { VOKA::Logger::setCurrentLogger(nullptr); }
    void logMessage(const VOKA::String& message) override { lines.push_back(message.toCString()); }
    // Matches a whole line, not a part of one.
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

/** What the stand-in writes for frame i of device channel c. */
inline float encoded(int channel, int frame) { return (float) (channel * 65536 + frame); }

// The caller owns the element. The result may be null, which makeEdit checks for.
inline std::unique_ptr<VOKA::XmlElement> parse(const char* text)
{
    VOKA::XmlParser parser { VOKA::String(text) };
    return std::unique_ptr<VOKA::XmlElement>(parser.getDocumentElement());
}

// A test opens the system with systemWithTestDevice, makes filters with makeFilter, and then calls
// newBlock before render for each audio block. The library, its path, the settings and the
// rendering flag outlive a test, so SetUp and TearDown both bring them to a known state.
class ReWireFixture : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the edits go before the pump, and the temporary
    // home goes last.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    Controls controls;
    std::vector<std::unique_ptr<Edit>> edits;

    void SetUp() override
    {
        saveAppSettings(true); // settings are read afresh from this test's home
        forgetReWireEnabledAtStartupForTesting();
        // Must be set before find(), which loads the library from this path.
        ReWireLibrary::setLibraryPathForTesting(BREVALUNE_REWIRE_STANDIN);
        ASSERT_TRUE(controls.find());
        controls.reset();
    }

    void TearDown() override
    {
        // Faults are cleared first, because a refused close left on by a test would make the
        // shutdown below fail.
        controls.setFaults(0);
        EXPECT_TRUE(ReWireSystem::shutDown());
        controls.reset();
        Renderer::setRenderingForTesting(false);
        if (auto* p = PlayHead::getInstance())
            p->stop();
        ReWireLibrary::setLibraryPathForTesting(VOKA::String());
        ReWireLibrary::setLibraryForTesting(nullptr);
        forgetReWireEnabledAtStartupForTesting();
        saveAppSettings(true);
    }

    /** The stand-in with its test device, and the system opened on it. */
    ReWireSystem& systemWithTestDevice()
    {
        // Added before the system is opened, so that the device is there when the system looks for
        // it.
        controls.addDevice();
        VOKA::String error;
        auto* s = ReWireSystem::getInstance(error);
        EXPECT_NE(s, nullptr) << error.toCString();
        return *s;
    }

    Edit& makeEdit(const char* text = "<EDIT/>")
    {
        // Held by pointer, so a reference returned earlier stays valid when the vector grows with
        // a further edit.
        edits.push_back(std::make_unique<Edit>(MediaObjectPtr()));
        auto e = parse(text);
        if (e != nullptr)
            edits.back()->restoreFromXml(*e);
        return *edits.back();
    }

    /** A filter on the test device with the given channels, prepared for blocks of blockSize. */
    VOKA::ReferencePtr<ReWireFilter> makeFilter(Edit* edit, const char* left = "Mix L", const char* right = "Mix R",
                                                int blockSize = 64)
    {
        VOKA::ReferencePtr<ReWireFilter> f(new ReWireFilter(edit));
        auto xml = parse((std::string("<FILTER type=\"ReWire\" device=\"Test Device\" channelL=\"") + left
                          + "\" channelR=\"" + right + "\"/>")
                             .c_str());
        // The device and channel names reach the filter as saved state, the way a stored edit
        // would bring them. The owner is set only when there is an edit, and initialise comes
        // last, once the filter knows what it is to play.
        f->restoreFromXml(xml.get());
        if (edit != nullptr)
            f->setOwner(edit, nullptr, nullptr);
        f->editAttached();
        f->initialise(44100.0, blockSize);
        return f;
    }

    // Publishes the tempo and position at the given time for the next block. Renders that follow
    // without another call belong to the same block.
    static void newBlock(Edit& edit, double time = 0.0)
    {
        TempoSequencePosition pos(edit.getTempoSequence());
        pos.setTime(time);
        ReWireSystem::updateTempo(pos);
    }

    // The position the device is driven with comes from newBlock. The buffer must hold at least
    // numSamples frames, and midi may be null.
    static void render(ReWireFilter& f, SampleBuffer& b, MidiMessageArray* midi, double editTime = 0.0,
                       int numSamples = 64)
    {
        f.applyToBuffer(&b, 0, numSamples, midi, 0.0, editTime);
    }
};
} // namespace rewiretest
