/*
 * Drives whole filters against a lab plug-in whose shape and answers are set through the shared
 * lab record, before makeFilter wherever they affect set-up. The plug-in's dispatcher calls are
 * recorded, so the life cycle tests clear the list, act on the filter and compare opcode, index
 * and value in order. The pump moves timers and messages on by hand, which shows the state after
 * another thread has asked for something and before the message thread has acted on it. Alerts are
 * answered by keys queued beforehand.
 */
#include "filters/vst/VSTPlugUpdateTimer.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/FilterTypes.h"
#include "library/gui/KeyPress.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/TestProjects.h"

#include <thread>

using namespace VOKA;
using namespace vsttest;

namespace
{
using Calls = std::vector<std::vector<long long>>;
// calls() returns only the recorded calls whose opcode is in the given set, so other queries made
// in between do not disturb the expected order.
const std::set<int> setUpOpcodes {
    effIdentify,     effSetSampleRate, effSetBlockSize, effOpen,         effSetProgram,
    effConnectInput, effConnectOutput, effMainsChanged, effStartProcess, effStopProcess
};
} // namespace

//==============================================================================
// Life cycle
TEST_F(VstFilterTest, ANewInstanceIsSetUpInOrderAndASpareOneIsNot)
{
    lab->numInputs = 3;
    {
        auto f = makeFilter();
        ASSERT_NE(f->getEffect(), nullptr);
        const Calls got = calls(setUpOpcodes);
        ASSERT_GE(got.size(), 5u);
        EXPECT_EQ(got[0], (std::vector<long long> { effIdentify, 0, 0 }));
        EXPECT_EQ(got[1][0], effSetSampleRate);
        EXPECT_EQ(got[2][0], effSetBlockSize);
        EXPECT_GE(got[2][2], 16);
        const Calls rest(got.begin() + 3, got.end());
        // Pins are connected from the last to the first. The value is 1 for the first two inputs
        // and 0 for the third, which is told that it is unused. No mains call appears: set-up
        // leaves the plug-in off.
        EXPECT_EQ(rest, (Calls { { effOpen, 0, 0 },
                                 { effSetProgram, 0, 0 },
                                 { effConnectInput, 2, 0 },
                                 { effConnectInput, 1, 1 },
                                 { effConnectInput, 0, 1 },
                                 { effConnectOutput, 1, 1 },
                                 { effConnectOutput, 0, 1 } }));
        EXPECT_EQ(f->getName(), "Lab");
        EXPECT_EQ(f->getUniqueId(), 0x42764c62);
    }
    clearCalls();
    auto again = makeFilter(); // within a second: the spare
    ASSERT_NE(again->getEffect(), nullptr);
    EXPECT_EQ(calls({ effIdentify, effSetSampleRate, effSetBlockSize, effOpen, effConnectInput, effConnectOutput }),
              Calls {});
}

TEST_F(VstFilterTest, TheEntryPointIsToldAUsableBlockSizeAndRateBeforeAnyDeviceIsOpen)
{
    // a plug-in that keeps the block size it is told while its entry point
    // runs must never be told 1 (it would then refuse larger blocks)
    auto f = makeFilter();
    ASSERT_NE(f->getEffect(), nullptr);
    // The lab plug-in noted these answers inside its entry point, before an effect existed that
    // could lead the callback to a filter, so they are the host's defaults.
    EXPECT_EQ(lab->blockSizeAtEntry, 512);
    EXPECT_EQ(lab->sampleRateAtEntry, 44100);
    EXPECT_EQ(VSTPluginType::hostCallback(f->getEffect(), audioMasterGetBlockSize, 0, 0, nullptr, 0.0f), 512);
}

TEST_F(VstFilterTest, InitialiseUnchangedWhileOnSendsOnlyStartProcess)
{
    auto f = makeFilter();
    f->initialise(48000.0, 256);
    EXPECT_TRUE(f->isMainsOn());
    clearCalls();
    f->initialise(48000.0, 256);
    EXPECT_EQ(calls({ effMainsChanged, effSetSampleRate, effSetBlockSize, effStartProcess }),
              (Calls { { effStartProcess, 0, 0 } }));
    clearCalls();
    // deinitialise ends processing and leaves the mains on; switching them off takes
    // suspendProcessing.
    f->deinitialise();
    EXPECT_EQ(countCalls(effStopProcess), 1);
    f->suspendProcessing();
    EXPECT_FALSE(f->isMainsOn());
}

TEST_F(VstFilterTest, TheMainsAreSwitchedOnlyWhenTheirStateChangesAndASpareIsClosedOff)
{
    // Some plug-ins assert when told to switch to the state they are in, so
    // each switch is checked against what the plug-in was last told.
    const std::set<int> lifeCycle { effMainsChanged, effStartProcess, effStopProcess, effSetSampleRate,
                                    effSetBlockSize, effEditClose,    effClose };
    {
        auto f = makeFilter();
        clearCalls();
        f->suspendProcessing(); // never switched on: nothing to switch off
        f->setEnabled(false);
        EXPECT_EQ(calls(lifeCycle), Calls {});

        f->setEnabled(true);
        f->initialise(48000.0, 256); // a new rate switches off first, but only when on
        f->reset();
        f->deinitialise();
        f->suspendProcessing();
        f->suspendProcessing();
        f->setEnabled(false);
        f->setEnabled(true);
        f->initialise(48000.0, 256);
        // Enabling gives the first row. initialise brings new settings, so it switches off, sends
        // rate and block size, switches on and starts. reset is an off and on pair, deinitialise
        // the stop, the first suspendProcessing the off. The second one and the disabling find the
        // mains off already and send nothing. Enabling switches on again, and the last initialise,
        // with unchanged settings, only starts: 12 rows. The rate's value shows as 0 because the
        // rate travels in the float argument.
        EXPECT_EQ(calls(lifeCycle), (Calls { { effMainsChanged, 0, 1 },
                                             { effMainsChanged, 0, 0 },
                                             { effSetSampleRate, 0, 0 },
                                             { effSetBlockSize, 0, 256 },
                                             { effMainsChanged, 0, 1 },
                                             { effStartProcess, 0, 0 },
                                             { effMainsChanged, 0, 0 },
                                             { effMainsChanged, 0, 1 },
                                             { effStopProcess, 0, 0 },
                                             { effMainsChanged, 0, 0 },
                                             { effMainsChanged, 0, 1 },
                                             { effStartProcess, 0, 0 } }));
        f->deinitialise();
        clearCalls();
    }
    // handed back while on: switched off before it waits as a spare
    EXPECT_EQ(calls(lifeCycle), (Calls { { effMainsChanged, 0, 0 } }));

    // the next filter takes the spare, which is off, and switches it on once
    clearCalls();
    {
        auto again = makeFilter();
        again->initialise(48000.0, 256);
        again->deinitialise();
    }
    VSTPluginManager::resetForTesting(); // closes the spares
    // Sample rate and block size arrive without an off before them, as the spare was already off.
    // The final off comes from giving the instance back, and effClose from the reset.
    EXPECT_EQ(calls(lifeCycle), (Calls { { effSetSampleRate, 0, 0 },
                                         { effSetBlockSize, 0, 256 },
                                         { effMainsChanged, 0, 1 },
                                         { effStartProcess, 0, 0 },
                                         { effStopProcess, 0, 0 },
                                         { effMainsChanged, 0, 0 },
                                         { effClose, 0, 0 } }));
}

TEST_F(VstFilterTest, SynthsAndChannelCountsFollowTheFlagsAndTheCategory)
{
    struct Case
    {
        int flags, category, inputs, outputs;
        bool synth;
        int outputsForMono;
    };
    // The synth flag or the synth category alone is enough to make a synth. For one input channel
    // these cases expect 1 output if the plug-in can work in mono or has a single input, and
    // otherwise 2.
    const Case cases[] = {
        { effFlagsCanReplacing, 1, 2, 2, false, 2 },
        { effFlagsIsSynth, 1, 0, 2, true, 2 },
        { 0, kPlugCategSynth, 0, 2, true, 2 },
        { effFlagsCanMono, 1, 2, 2, false, 1 },
        { 0, 1, 1, 0, false, 1 },
    };
    for (const auto& c : cases)
    {
        lab->flags = c.flags;
        lab->category = c.category;
        lab->numInputs = c.inputs;
        lab->numOutputs = c.outputs;
        auto f = makeFilter();
        EXPECT_EQ(f->isSynth(), c.synth) << c.flags << "/" << c.category;
        EXPECT_EQ(f->getNumOutputChannelsGivenInputs(1), c.outputsForMono) << c.flags;
        if (c.synth)
        {
            EXPECT_FALSE(f->takesAudioInput());
            // A synth takes no audio input until its dry level is above zero, when the input has
            // to be passed through.
            f->getDryLevel()->setValue(0.1f, false);
            EXPECT_TRUE(f->takesAudioInput());
        }
        // The filter goes first, since its instance becomes a spare that the reset can close only
        // once it is given back. Otherwise the next case could get an instance with this case's
        // channels.
        f = nullptr;
        VSTPluginManager::resetForTesting(); // no spare of another shape
        scan(labFile.getParentDirectory());
    }
}

TEST_F(VstFilterTest, TheIdleTimerStartsAt50MsStopsOnZeroAndOtherThreadsOnlyAskForIt)
{
    auto f = makeFilter();
    f->handleHostCallback(audioMasterNeedIdle, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(f->isIdleTimerRunning());
    EXPECT_EQ(f->getIdleTimerPeriodMs(), 50);
    // The timer goes on as long as the plug-in answers non-zero; the 0 set below ends it.
    f->idleTimerTickForTesting();
    EXPECT_TRUE(f->isIdleTimerRunning());
    lab->idleAnswer = 0;
    f->idleTimerTickForTesting();
    EXPECT_FALSE(f->isIdleTimerRunning());

    f->initialiseForPlayback(0.0, 44100.0, 512); // other threads run while it plays
    const int idles = lab->numCalls;
    // join finishes the request while the pump stands still, so a running timer or an extra
    // plug-in call seen here could only come from the asking thread.
    std::thread([&] { f->handleHostCallback(audioMasterIdle, 0, 0, nullptr, 0.0f); }).join();
    EXPECT_FALSE(f->isIdleTimerRunning()); // only asked: no call into the plug-in meanwhile
    EXPECT_EQ(lab->numCalls, idles);
    pump.advance(50);
    EXPECT_TRUE(f->isIdleTimerRunning());
    f->releaseFromPlayback();
}

//==============================================================================
// Guarded calls
TEST_F(VstFilterTest, AThrowingCallLogsOnceShowsOneAlertAndAnswersZeroAfterOk)
{
    auto f = makeFilter();
    throwOn(effGetParamDisplay);
    // The alert is shown inside dispatch, so the key that closes it must be queued first.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    EXPECT_EQ(f->dispatch(effGetParamDisplay, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Fatal Error");
    EXPECT_EQ(logCount("! exception: "), 1);
    EXPECT_EQ(logCount("VST - error in plugin:Lab  - dispatcher (7, 0, 0, "), 1);
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
}

TEST_F(VstFilterTest, CancelInTheFatalErrorAlertEndsTheProcessAtOnce)
{
    // The threadsafe style runs this test again from its start in a new process, so the child does
    // not depend on threads that a bare fork would lose.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto f = makeFilter();
    throwOn(effGetParamDisplay);
    // If dispatch returned, the process would end with 0 and fail the match with code 1.
    EXPECT_EXIT(
        {
            AlertWindow::queueScriptedKey(KeyPress::escapeKey);
            f->dispatch(effGetParamDisplay, 0, 0, nullptr, 0.0f);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(VstFilterTest, ARenderingThreadOnlyLogsAndNeverWaitsForTheLock)
{
    auto f = makeFilter();
    f->initialise(44100.0, 512);
    // This follows initialise so that switching on works normally; reset then throws twice, once
    // for off and once for on. An alert would need the message thread, which is blocked in join.
    throwOn(effMainsChanged);
    std::thread([&] { f->reset(); }).join();
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_EQ(logCount("! exception: "), 2); // both mains calls threw; each only logged
    throwOn(-1);                             // never

    // the lock is taken: the reset waits for the next block
    clearCalls();
    f->getPluginLock().enter();
    // This thread holds the lock, so a reset that waited for it would keep join from returning. It
    // must leave a pending mark instead, which applyToBuffer picks up below.
    std::thread([&] { f->reset(); }).join();
    EXPECT_TRUE(f->isResetPending());
    EXPECT_EQ(countCalls(effMainsChanged), 0);
    f->getPluginLock().exit();
    SampleBuffer buffer(2, 64);
    f->applyToBuffer(&buffer, 0, 64, nullptr, 0.0, 0.0);
    EXPECT_FALSE(f->isResetPending());
    EXPECT_EQ(calls({ effMainsChanged }), (Calls { { effMainsChanged, 0, 0 }, { effMainsChanged, 0, 1 } }));
}

//==============================================================================
// A missing plug-in
TEST_F(VstFilterTest, AMissingPluginKeepsItsElementAndTriesAgainAtEachAttach)
{
    XmlElement e("FILTER");
    e.setAttribute("type", "vst");
    e.setAttribute("name", "Nowhere Verb");
    e.setAttribute("filename", "NowhereVerb");
    e.setAttribute("uid", "7e57");
    e.setAttribute("wet", "0.5");
    auto* data = new XmlElement("VSTDATA");
    data->appendTextNode("4.AAAA");
    e.appendChild(data);

    auto f = FilterManager::createFilterFromXml(e);
    auto* vst = dynamic_cast<VSTPlugin*>(f.get());
    ASSERT_NE(vst, nullptr);
    vst->editAttached();
    EXPECT_TRUE(vst->hasFailedToLoad());
    const String error = vst->getPropertyValue("error_");
    EXPECT_TRUE(error.contains("Nowhere Verb")) << error.toCString();
    EXPECT_TRUE(error.contains(labFile.getParentDirectory().fullPath) || error.contains("/usr/lib/vst"))
        << error.toCString();
    const std::unique_ptr<XmlElement> saved(vst->createXml());
    // The element must survive unchanged, VSTDATA included, so that saving an edit on a machine
    // without the plug-in keeps the settings for one that has it.
    EXPECT_TRUE(saved->isSameAs(&e, false));
    vst->editAttached();
    EXPECT_TRUE(vst->hasFailedToLoad());

    // a path is no identifier: nothing outside the scanned types loads
    e.setAttribute("filename", labFile.fullPath);
    // With uid 0 the only lead to the plug-in is the path, although the file itself exists.
    e.setAttribute("uid", "0");
    auto byPath = FilterManager::createFilterFromXml(e);
    byPath->editAttached();
    EXPECT_TRUE(byPath->hasFailedToLoad());
}

TEST_F(VstFilterTest, ANewFilterFromItsTypeFindsThePlugin)
{
    auto* filters = FilterManager::getInstance();
    filters->rebuildTypeList();
    auto f = filters->getRoot().createFilterFromUniqueId("Lab", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->hasFailedToLoad());
    EXPECT_EQ(f->getSelectableDescription(), "Lab (VST plug-in)");
}

//==============================================================================
// Parameters
TEST_F(VstFilterTest, ParameterObjectsAreNamedUniquelyAndSkipTheUnnamedAndUnautomatable)
{
    lab->numParams = 5;
    lab->nameMode = 1;
    auto f = makeFilter();
    std::vector<std::string> names;
    for (auto* p : f->getParametersByIndex())
        names.push_back(p != nullptr ? p->getName().toCString() : "null");
    // Names are compared without regard to case, so gain after Gain becomes gain (2). A parameter
    // without an object leaves null in its place, which keeps each position equal to the plug-in's
    // own index.
    EXPECT_EQ(names, (std::vector<std::string> { "Gain", "gain (2)", "Mix", "null", "null" }));
    // Dry and wet level come before the three plug-in parameters, giving 5, so a plug-in index is
    // not an index for getParameter.
    ASSERT_EQ(f->getNumParameters(), 5);
    EXPECT_EQ(f->getParameter(0)->getName(), "dry level");
    EXPECT_EQ(f->getParameter(1)->getName(), "wet level");
}

TEST_F(VstFilterTest, ManyParametersGetAtMost1024ObjectsAndTheRestStayReachable)
{
    lab->numParams = 2000;
    auto f = makeFilter();
    EXPECT_EQ(f->getParametersByIndex().size(), 1024u);
    // Index 1500 has no object among the 1024, so the value has to go straight to the plug-in.
    f->setParameterValue(1500, 0.5f);
    EXPECT_EQ(lab->lastSetIndex, 1500);
    EXPECT_FLOAT_EQ(f->getPluginParameter(1500), 0.5f);

    const int sets = lab->setParameterCalls;
    f->setPluginParameter(1500, 0.5f); // unchanged: nothing sent
    EXPECT_EQ(lab->setParameterCalls, sets);
}

TEST_F(VstFilterTest, ThePluginsOwnChangesAreFollowedAndBadIndicesIgnored)
{
    lab->numParams = 4;
    auto f = makeFilter();
    // The change is made on the effect directly, past the filter, and sets is read afterwards so
    // that this call is not counted.
    f->getEffect()->setParameter(f->getEffect(), 3, 0.75f);
    const int sets = lab->setParameterCalls;
    VSTPluginType::hostCallback(f->getEffect(), audioMasterAutomate, 3, 0, nullptr, 0.75f);
    EXPECT_FLOAT_EQ(f->getParametersByIndex()[3]->getCurrentValue(), 0.75f);
    EXPECT_EQ(lab->setParameterCalls, sets); // nothing sent back

    VSTPluginType::hostCallback(f->getEffect(), audioMasterAutomate, 5000, 0, nullptr, 0.5f);
    VSTPluginType::hostCallback(f->getEffect(), audioMasterAutomate, -1, 0, nullptr, 0.5f);
}

TEST_F(VstFilterTest, HostileNamesAreReadWithinTheirBuffers)
{
    lab->nameMode = 2;
    auto f = makeFilter();
    EXPECT_EQ(f->getParameterName(0).length(), 48);
    EXPECT_EQ(f->getCurrentProgramName().length(), 24);
}

TEST_F(VstFilterTest, WetLevelsReadAsDecibels)
{
    auto f = makeFilter();
    // 20 * log10(0.5) is -6.02, shown as -6.0, and full level gives 0 with a plus sign. Zero has
    // no finite logarithm and needs the -INF text.
    const std::pair<float, const char*> cases[] = { { 0.5f, "-6.0 dB" }, { 1.0f, "+0.0 dB" }, { 0.0f, "-INF dB" } };
    for (auto& c : cases)
        EXPECT_EQ(f->getWetLevel()->getTextForValue(c.first), c.second);
}

TEST_F(VstFilterTest, AutomationDuringABankLoadNeverWaitsAndArrivesAtTheNextBlock)
{
    auto f = makeFilter();
    f->initialise(44100.0, 64);
    f->getPluginLock().enter(); // as a bank load holds it
    // The value comes from another thread while the lock is held here, so waiting for the lock
    // would hang in join. The filter keeps the value and hands it over when it processes the next
    // block.
    std::thread([&] { f->getParametersByIndex()[1]->setValue(0.625f, false); }).join();
    EXPECT_NE(f->getPluginParameter(1), 0.625f);
    f->getPluginLock().exit();
    SampleBuffer buffer(2, 64);
    std::thread([&] { f->applyToBuffer(&buffer, 0, 64, nullptr, 0.0, 0.0); }).join();
    EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.625f);
}

TEST_F(VstFilterTest, TheEditorRectangleAndPinNamesComeFromThePlugin)
{
    lab->flags |= effFlagsHasEditor;
    auto f = makeFilter();
    int width = 0, height = 0;
    EXPECT_TRUE(f->hasEditor());
    EXPECT_TRUE(f->getEditorRect(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    StringArray ins, outs;
    f->getChannelNames(&ins, &outs);
    ASSERT_EQ(ins.size(), 2);
    EXPECT_EQ(ins[1], "In 2");
    EXPECT_EQ(outs[0], "Out 1");
}

TEST_F(VstFilterTest, DisplayRefreshesAskedFromOtherThreadsRunOnTheMessageThread)
{
    auto f = makeFilter();
    f->initialiseForPlayback(0.0, 44100.0, 512);
    auto* timer = VSTPlugUpdateTimer::getInstance();
    ASSERT_NE(timer, nullptr);
    pump.advance(200); // a refresh asked earlier runs first
    ASSERT_FALSE(timer->isTimerRunning());
    const int before = timer->getNumRefreshes();
    std::thread([&] { f->handleHostCallback(audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f); }).join();
    EXPECT_FALSE(timer->isTimerRunning()); // no timer is touched from the audio thread
    pump.advance(200);
    EXPECT_EQ(timer->getNumRefreshes(), before + 1);
    f->releaseFromPlayback();
}

TEST_F(VstFilterTest, TempoQuestionsAreAnsweredFromTheTempoMapOfTheLastGraphBuild)
{
    ProjectPtr project = testsupport::makeTestProject(0x63, "tempo");
    MediaObjectPtr item =
        testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
    auto edit = std::make_unique<Edit>(item);
    // 120 bpm for 8 beats (4 s), then 90 bpm
    std::unique_ptr<XmlElement> tempo(
        XmlParser(String("<TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" "
                         "denominator=\"4\"/><TEMPO startBeat=\"8\" bpm=\"90\" numerator=\"4\" "
                         "denominator=\"4\"/></TEMPOSEQUENCE>"))
            .getDocumentElement());
    edit->getTempoSequence().restoreFromXml(tempo.get());
    ASSERT_EQ(edit->getTempoSequence().getNumTempos(), 2);
    edit->insertNewTrack(0, nullptr);
    auto f = makeFilter();
    edit->getTrack(0)->getFilterList().insertFilter(f.get(), 0);

    auto askAt = [&](double seconds) {
        // The position is passed in samples, so 4.0 s is 176400, and the answer is the tempo times
        // 10000: 120 bpm gives 1200000. Eight beats at 120 bpm last 4 s, so 4.0 already falls in
        // the 90 bpm part.
        return (long long) f->handleHostCallback(audioMasterTempoAt, 0, (std::intptr_t)(seconds * 44100.0), nullptr,
                                                 0.0f);
    };
    f->initialiseForPlayback(0.0, 44100.0, 512);
    struct Case
    {
        double seconds;
        long long answer;
    };
    for (const Case& c : { Case { 0.0, 1200000 }, Case { 3.9, 1200000 }, Case { 4.0, 900000 }, Case { 60.0, 900000 } })
        EXPECT_EQ(askAt(c.seconds), c.answer) << c.seconds;
    // from a plug-in's own thread as well
    long long fromThread = 0;
    std::thread([&] { fromThread = askAt(5.0); }).join();
    EXPECT_EQ(fromThread, 900000);

    // An edit on the message thread is not walked by the asker: the answer
    // changes when the next graph build hands the new map over.
    edit->getTempoSequence().getTempo(0)->setBpm(150.0, nullptr);
    EXPECT_EQ(askAt(1.0), 1200000);
    f->initialiseForPlayback(0.0, 44100.0, 512);
    EXPECT_EQ(askAt(1.0), 1500000);
    // One release for each of the two initialiseForPlayback calls above.
    f->releaseFromPlayback();
    f->releaseFromPlayback();

    // The filter answers from the tempo map of its last build, so the removal shows only after
    // another build.
    edit->getTrack(0)->getFilterList().removeFilter(f.get());
    f->initialiseForPlayback(0.0, 44100.0, 512);
    EXPECT_EQ(askAt(1.0), 0) << "a filter in no edit knows no tempo";
    f->releaseFromPlayback();
}
