#pragma once

#include "library/audio/MidiInput.h"
#include "library/audio/MidiMessageSequence.h"
#include "library/core/AsyncUpdater.h"
#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "model/QuantisationType.h"
#include "playback/InputDevice.h"
#include "playback/LevelMeasurer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ExternalController;
class MidiInputAudioNode;

/** One MIDI source as an input device: it monitors what arrives, records it
    into a take while the transport records, and keeps its settings as one
    "SETTINGS" element under "midiin_" + name. A control surface may claim it;
    then every message goes to the surface and nowhere else. */
class MidiInputDevice : public InputDevice, private VOKA::MidiInputCallback, private VOKA::AsyncUpdater
{
public:
    MidiInputDevice(const VOKA::String& name, int portIndex);
    ~MidiInputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    /** The panel's rows; a number row's value is the number, then its shown
        text in double quotes. */
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    bool isMidi() const override { return true; }
    bool canRecord() override { return recEnabled; }
    LevelMeasurer& getLevelMeasurer() override { return levelMeasurer; }
    VOKA::String prepareToRecord(double startTime, double sampleRate, int blockSize) override;
    void discardRecording() override { recording = false; }
    bool startRecording() override;
    bool isRecording() override { return recording; }
    void stopRecording() override;
    void applyRecordingToEdit(Track* track, double recordStart, double recordEnd, bool looped, double markIn,
                              double markOut, bool discard) override;
    AudioNode* createLiveInputNode() override;
    bool pollKeyboardInput() override;
    void sendProgramChange() override;
    VOKA::String openDevice() override;
    void closeDevice() override;
    bool isOpen() const noexcept { return port != nullptr; }

    /** MIDI input thread, or the message thread for computer keys and the
        on-screen keyboard. */
    void midiMessageReceived(const VOKA::MidiMessage& message) override;

    void loadSettings();
    void saveSettings();

    void setKeyNote(int index, int keyCode, int modifiers);
    /** Ends every note the computer keys hold. */
    void releaseComputerKeys();

    int getChannel() const noexcept { return channel; }
    void setChannel(int newChannel);
    int getProgram() const noexcept { return program; }
    void setProgram(int newProgram);
    bool isChannelAllowed(int midiChannel) const noexcept;
    void setChannelAllowed(int midiChannel, bool allowed);
    void setUseFullVelocity(bool b);
    bool isUsingFullVelocity() const noexcept { return useFullVelocity; }
    void setManualAdjustMs(double ms);
    double getManualAdjustMs() const noexcept { return manualAdjustMs; }
    void setUsePCKeyboard(bool b);
    bool isUsingPCKeyboard() const noexcept { return usePCKeyboard; }
    bool isEndToEnd() const noexcept { return endToEnd; }
    bool isMergingRecordings() const noexcept { return mergeRecordings; }
    bool isReplacingExisting() const noexcept { return replaceExisting; }
    bool isLoopRecordingNow() const noexcept { return isLoopRecording; }
    const QuantisationType& getQuantisation() const noexcept { return quantisation; }

    /** The nodes fed by this device: added when prepared, removed when released. */
    void addLiveInputNode(MidiInputAudioNode* node);
    void removeLiveInputNode(MidiInputAudioNode* node);

    void setExternalController(ExternalController* controller) noexcept;
    /** Also waits for a hand-over to a controller still under way, so the
        controller may be deleted as soon as this returns. */
    void removeExternalController(ExternalController* controller) noexcept;

    /** Audio thread, once a block: ties the millisecond counter to stream time. */
    void setStreamTime(double streamTime) noexcept;
    double getStreamTime() const noexcept { return lastStreamTime.load(); }

    /** A copy of the take so far, in stream time. */
    VOKA::MidiMessageSequence getTakeCopy() const;

    static constexpr int numComputerKeys = 24;
    static constexpr int baseNote = 48;
    static const char* const recordModeNames[4];

    /** The name of program 0..127 as the target track's instrument gives it,
        else its General MIDI name. */
    VOKA::String getProgramNameForMenu(int programNumber) const;

private:
    void asyncUpdateCallback() override;
    void addRecordingToTrack(Track& track, VOKA::MidiMessageSequence& seq, double start, double end, bool isLoopPass,
                             int channel);
    static bool isDroppedFromDevices(const VOKA::MidiMessage& m) noexcept;

    const int portIndex;
    std::atomic<double> streamTimeOffset { 0.0 };
    double manualAdjustMs = 0.0;
    std::atomic<bool> useFullVelocity { false };
    QuantisationType quantisation;
    bool endToEnd = true, isLoopRecording = false, mergeRecordings = true, replaceExisting = false;
    // bit n-1 set: channel n is refused; read on the MIDI input thread
    std::atomic<uint32_t> disallowedChannels { 0 };
    int channel = 0, program = 0;
    bool recEnabled = true, firstEnable = true;
    std::atomic<bool> recording { false };
    double recordStartTime = 0.0;

    // The take grows on the MIDI input thread and, for computer keys and the
    // on-screen keyboard, on the message thread; the audio thread never takes
    // this lock.
    mutable std::mutex takeLock;
    VOKA::MidiMessageSequence take;

    std::unique_ptr<VOKA::MidiInput> port;
    std::atomic<ExternalController*> externalController { nullptr };
    std::atomic<int> handOversInProgress { 0 };

    bool usePCKeyboard = false;
    int keyCodes[numComputerKeys] = {}, keyModifiers[numComputerKeys] = {};
    uint32_t keysDown = 0;

    LevelMeasurer levelMeasurer;
    // held for a whole hand-over, so a node being released waits until it is done
    VOKA::Mutex liveNodesLock;
    std::vector<MidiInputAudioNode*> liveNodes;
    std::atomic<double> lastStreamTime { 0.0 };
};
