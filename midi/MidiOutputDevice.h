#pragma once

#include "library/core/BitSet.h"
#include "library/core/Mutex.h"
#include "library/core/Thread.h"
#include "playback/OutputDevice.h"

#include <atomic>
#include <memory>

namespace VOKA
{
class MidiOutput;
class MidiMessage;
} // namespace VOKA
class MidiMessageArray;
class SampleBuffer;

/** One MIDI destination as an output device. It does not render on the audio
    thread: its own sending thread renders the device's graph a little ahead
    of the play head, in blocks of 256 samples, and sends each message when
    it is due. It remembers the notes it left sounding so that stops and
    jumps can silence them. Settings: one "SETTINGS" element under
    "midiout_" + name. */
class MidiOutputDevice : public OutputDevice, private VOKA::Thread
{
public:
    MidiOutputDevice(const VOKA::String& name, int portIndex);
    ~MidiOutputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    /** "pre-delay" only: the number, then its shown text in double quotes. */
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    bool isMidi() const override { return true; }
    VOKA::String openDevice() override;
    void closeDevice() override;
    bool isOpen() const noexcept { return port != nullptr; }

    void loadSettings();
    void saveSettings();

    int getPreDelay() const noexcept { return preDelay; }
    void setPreDelay(int milliseconds);

    /** Starts the sending thread, which waits until startPlaying(). */
    VOKA::String prepareToPlay(double editTime);
    bool startPlaying();
    /** Ends the sending thread and silences what it left sounding. */
    void stopPlaying();
    bool isPlaying() const noexcept { return playing; }

    /** Audio thread, once a block: never waits. */
    void setStreamTime(double streamTime) noexcept;
    double getStreamTime() const noexcept { return streamAtSync.load(); }

    /** Sends at once, outside playback, keeping track of held notes. */
    void sendMessageNow(const VOKA::MidiMessage& message);
    /** A note-off for every held note on every channel used, then all-notes-off
        (and all-controllers-off when that setting is on). */
    void sendNoteOffs();

    static void setSendControllerOffMessages(bool shouldSend);
    static bool getSendControllerOffMessages();

    /** Two audio blocks, in milliseconds, set when the thread starts. */
    int getLatencyMs() const noexcept { return latencyMs; }

    static constexpr int blockSamples = 256;
    /** How long before a block starts the thread renders it: a late wake-up
        within this still sends the block's first notes on time. */
    static constexpr int renderLeadMs = 4;
    /** The longest wait slept to the microsecond rather than woken by the event. */
    static constexpr int longestSleepMs = 10;

protected:
    /** Sending thread: renders the graph for [start, end) into the array. */
    virtual void renderGraph(double start, double end, SampleBuffer& buffer, MidiMessageArray& messages);

private:
    void run() override;
    void sleepUntilCounter(VOKA::uint32 target);
    void noteSent(const VOKA::MidiMessage& m); // under stateLock
    void readSync(double& stream, VOKA::uint32& ms) const noexcept;
    void writeSync(double stream, VOKA::uint32 ms) noexcept;
    /** False when the thread was still running after the time-out. */
    bool stopSendingThread();

    const int portIndex;
    int preDelay = 0;
    std::atomic<int> latencyMs { 0 };
    bool firstEnable = true;
    double playStartTime = 0.0;
    double lastRendered = 0.0;

    // the (stream time, counter) pair written by the audio thread; the sending
    // thread retries a read that a write overlapped
    std::atomic<VOKA::uint32> syncSequence { 0 };
    std::atomic<double> streamAtSync { 0.0 };
    std::atomic<VOKA::uint32> msAtSync { 0 };

    std::atomic<bool> playing { false }, threadStarted { false };
    VOKA::ThreadEvent threadRunning;
    double sampleRate = 44100.0;
    std::unique_ptr<VOKA::MidiOutput> port;
    float savedLeft = 1.0f, savedRight = 1.0f;
    bool volumeSaved = false;

    VOKA::BitSet notesOn, channelsUsed;
    VOKA::Mutex stateLock;
};
