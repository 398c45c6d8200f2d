#pragma once

#include "model/Selectable.h"
#include "ui/StandardDialogueBox.h"

#include <climits>
#include <functional>

class WaveInputDevice;

/** The "Recording Synchronization Test": with an output looped back into the
    input, plays a short pulse four times, finds it in what comes back and
    proposes the delay as the input's recording time adjustment.

    Playback is suspended while the dialogue is open. A measurement holds up
    the message thread (up to about 4 s) while the audio thread plays and
    captures; tests replace its 10 ms waits with pumping the device. */
class RecordSyncDialogue : public StandardDialogueBox
{
public:
    explicit RecordSyncDialogue(WaveInputDevice* inputDevice);
    ~RecordSyncDialogue() override;

    /** Runs the dialogue modally at its usual size; "ok" and "cancel" close it. */
    int show();

    void updateProperties();
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    /** Four measurements and the verdict in the "help" row. */
    void runTest();
    /** One measurement: the delay in samples beyond the latencies the audio
        device reports, or notFound. */
    int measureOnce();

    static constexpr int notFound = INT_MIN;
    static constexpr double noResult = -100000.0;

    double getResultMs() const noexcept { return resultMs; }
    const VOKA::String& getMessage() const noexcept { return message; }
    const VOKA::String& getOutputDeviceName() const noexcept { return outputDeviceName; }

    /** Test hook: called for each 10 ms step of the wait for the pulse, in
        place of sleeping (a test pumps the headless device in it). */
    static std::function<void()>& waitHookForTesting();
    /** Test hook: answers each measurement of runTest in milliseconds instead
        of measuring; NaN stands for a pulse that was not found. */
    static std::function<double()>& measurementHookForTesting();

private:
    WaveInputDevice* inputDevice;
    // The devices are rebuilt when the hardware changes, maybe at the same
    // address, while this dialogue's loop runs.
    SelectableHandle inputHandle;
    VOKA::String outputDeviceName;
    VOKA::String message;
    double resultMs = noResult;
    VOKA::StringArray outputNames;
    bool closed = false;
    float userVolumePosition = -1.0f; // the output volume's fader before the dialogue

    void setFullOutputVolume();
    void restoreUserVolume();

    WaveInputDevice* getInputDevice() const;
    void close(int result);
};
