// An edit played through a scripted headless device by the transport, with a
// main window that keeps its bubbles and an input device that logs its calls.
#pragma once

#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/InputDevice.h"
#include "playback/LevelMeasurer.h"
#include "tests/model/EditTestSupport.h"
#include "tests/playback/DeviceTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace transporttest
{

/** Logs every call with the device's stream time when it came (the play
    head's stream-time mapping is edit time while recording). */
class TestInputDevice : public InputDevice
{
public:
    TestInputDevice(std::vector<std::string>& callLog, bool midi)
        : InputDevice(midi ? "midi" : "wave", "Test In"), log(callLog), midiInput(midi)
    {
        setEnabled(true);
    }

    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String& name) override { return name; }
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override
    {
        return PropertySet("test input", items);
    }

    void setEnabled(bool b) override { enabled.store(b ? 1 : 0); }
    bool isMidi() const override { return midiInput; }
    bool isConnectedToTrack() const override { return connected; }
    bool canRecord() override { return able; }
    LevelMeasurer& getLevelMeasurer() override { return measurer; }

    VOKA::String prepareToRecord(double startTime, double, int) override
    {
        preparedAt = startTime;
        add("prepareToRecord");
        return {};
    }
    void discardRecording() override { add("discardRecording"); }
    bool startRecording() override
    {
        add("startRecording");
        recordingNow = true;
        return true;
    }
    bool isRecording() override { return recordingNow; }
    void stopRecording() override
    {
        if (recordingNow)
            add("stopRecording");
        recordingNow = false;
    }
    void applyRecordingToEdit(Track*, double start, double end, bool, double, double, bool discard) override
    {
        appliedStart = start;
        appliedEnd = end;
        appliedDiscard = discard;
        add(std::string("applyRecordingToEdit") + (recordingNow ? " while recording" : "")
            + (devicesRunning() ? " while the device runs" : ""));
    }
    AudioNode* createLiveInputNode() override { return nullptr; }
    VOKA::String openDevice() override { return {}; }
    void closeDevice() override {}

    bool connected = true, able = true;
    double preparedAt = -1.0, appliedStart = -1.0, appliedEnd = -1.0;
    bool appliedDiscard = false;

private:
    void add(const std::string& call) { log.push_back(call); }
    static bool devicesRunning()
    {
        auto* dm = DeviceManager::getInstanceIfExists();
        return dm != nullptr && dm->getAudioDevice() != nullptr && dm->getAudioDevice()->isPlaying();
    }

    std::vector<std::string>& log;
    bool midiInput = false, recordingNow = false;
    LevelMeasurer measurer;
};

class TransportTest : public devicetest::DeviceTest
{
protected:
    /** The per-user settings read here, at their defaults. */
    static void setDefaultSettings()
    {
        auto* settings = UserSettings::getInstance();
        settings->setValue("resetCursorOnStop", "0");
        settings->setValue("stopPlayWhenMinimised", "1");
        settings->setValue("countInMode", "0");
        settings->setSnapCursor(false);
    }

    void SetUp() override
    {
        DeviceTest::SetUp();
        setDefaultSettings();
        deviceId = addDevice("Card");
        manager();
        window = std::make_unique<MainWindow>();
        edit = edittest::makeEdit();
        edit->updateLength();
        window->setCurrentEdit(edit.get());
        transport().setEdit(edit.get());
        // the load's own change and the first live graphs settle
        pump.advance(300);
        window->clearErrorBubbleTexts();
    }

    void TearDown() override
    {
        transport().setEdit(nullptr);
        setDefaultSettings();
        window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
        DeviceTest::TearDown();
    }

    static TransportControl& transport() { return *TransportControl::getInstance(); }
    static PlayHead& playHead() { return *PlayHead::getInstance(); }

    TestInputDevice& addInput(bool midi)
    {
        auto in = std::make_unique<TestInputDevice>(calls, midi);
        auto* raw = in.get();
        DeviceManager::getInstance()->addInputDeviceForTesting(std::move(in));
        return *raw;
    }

    /** One transport tick on the virtual clock: the timer period and one
        pass more, as the timer thread gives one callback per pass and
        another timer may take a pass. */
    void tick() { pump.advance(TransportControl::timerPeriodMs + 10); }

    /** Plays and lets the first tick build the graphs and start the device. */
    void playAndStart()
    {
        transport().play();
        tick();
    }

    VOKA::StringArray bubbles() const { return window->getErrorBubbleTexts(); }

    /** Puts another edit in place of the fixture's, as opening it would. */
    void replaceEdit(std::unique_ptr<Edit> newEdit)
    {
        transport().setEdit(nullptr);
        window->setCurrentEdit(nullptr);
        edit = std::move(newEdit);
        edit->updateLength();
        window->setCurrentEdit(edit.get());
        transport().setEdit(edit.get());
        pump.advance(300);
    }

    devicetest::pa::DeviceId deviceId {};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
    std::vector<std::string> calls;
};

} // namespace transporttest
