#pragma once

#include "external/BrevaluneControlSurface.h"
#include "library/audio/MidiMessage.h"
#include "library/core/AsyncUpdater.h"
#include "library/core/String.h"

#include <deque>
#include <mutex>
#include <vector>

class Edit;
class MidiOutputDevice;
class Selectable;
class Track;

/** The host side of one hardware control surface.

    It binds the surface to a MIDI input (which it claims: everything the input
    receives comes here) and a MIDI output, both chosen by name and kept in
    the application settings under the surface's name. It shows the surface a
    bank of channel strips of the current edit, and carries out what the
    surface asks for.

    Everything runs on the message thread except queueIncomingMidi, which the
    claimed input calls on its MIDI thread, and requests a driver makes from a
    thread of its own: those are copied and carried out on the message thread,
    in the order they were made. */
class ExternalController : private VOKA::AsyncUpdater
{
public:
    /** The surface must outlive the controller; the controller never deletes it. */
    explicit ExternalController(BrevaluneControlSurface* surface);

    /** A controller without a surface: it keeps whatever a claimed input
        hands it (see getQueuedMessages) and does nothing else. */
    ExternalController();

    ~ExternalController() override;

    ExternalController(const ExternalController&) = delete;
    ExternalController& operator=(const ExternalController&) = delete;

    VOKA::String getName() const { return name; }
    VOKA::String getInputDeviceName() const { return inputDeviceName; }
    VOKA::String getOutputDeviceName() const { return outputDeviceName; }
    bool wantsMidiOutput() const noexcept { return wantsOutput != 0; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaxNameLength() const noexcept { return maxNameLength; }
    int getNumParameterSlots() const noexcept { return numParameterSlots; }
    int getChannelStart() const noexcept { return channelStart; }
    int getChannelEnd() const noexcept { return channelEnd; }
    int getParameterOffset() const noexcept { return parameterOffset; }
    MidiOutputDevice* getMidiOutput() const noexcept { return midiOutput; }
    Selectable* getParameterOwner() const noexcept { return parameterOwner; }

    void setInputDeviceName(const VOKA::String& deviceName);
    void setOutputDeviceName(const VOKA::String& deviceName);
    /** Claims the enabled input of the stored name (releasing the others) and
        picks the output of the stored name, the lowest index winning. */
    void updateMidiDevices();

    /** Sends the whole visible state; nothing unless the edit screen shows an edit. */
    void refresh();
    void moveChannelBank(int delta);
    void setParameterOwner(Selectable* owner);
    void getSurfaceDescription(SurfaceDescription& description);
    void sendToSurface(int opcode, int arg1, int arg2, int arg3, float value1, float value2, void* data);

    //==============================================================================
    // The manager's notifications, for this surface alone.
    bool isTrackInBank(int trackIndex) const noexcept { return trackIndex >= channelStart && trackIndex < channelEnd; }
    /** The strip a track in the bank is shown on. */
    int channelForTrack(int trackIndex) const noexcept;

    void trackVolumeChanged(int trackIndex, float position);
    void trackPanChanged(int trackIndex, float pan);
    void masterLevelsChanged(float left, float right);
    void soloChanged(int trackIndex, bool solo);
    void muteChanged(int trackIndex, bool mute);
    void playStateChanged(bool playing);
    void recordStateChanged(bool recording);
    void automationModesChanged(bool reading, bool writing);
    void trackLevelChanged(int trackIndex, float level);
    void extraValuesChanged(float a, float b);
    void timecodeChanged(int a, int b, int c, int d, bool isBarsBeats);
    void snapChanged(bool snapping);
    void loopChanged(bool looping);
    void clickChanged(bool clickOn);

    //==============================================================================
    /** MIDI input thread: takes only the short queue lock. */
    void queueIncomingMidi(const VOKA::MidiMessage& message);

    /** Carries out one surface request (message thread). */
    void handleSurfaceMessage(int type, int opcode, int arg1, int arg2, int arg3, float value1, float value2,
                              void* data);

    /** What arrived and has not been given to a surface yet; a controller
        without a surface keeps everything. */
    std::vector<VOKA::MidiMessage> getQueuedMessages() const;

    /** The longest message request 1 may send: a long system-exclusive dump. */
    static constexpr int maxMidiRequestBytes = 65536;
    static constexpr int maxChannels = 128;
    static constexpr int maxTrackNameLength = 255;
    static constexpr int maxChannelStart = 127;

    //==============================================================================
    static Track* getTrackForSurface(int trackIndex);
    static void setTrackVolumeFromSurface(int trackIndex, float position);
    static void setTrackPanFromSurface(int trackIndex, float pan);
    static void toggleTrackSolo(int trackIndex);
    static void toggleTrackMute(int trackIndex);
    static void setMasterVolumeFromSurface(float position);

    /** The fader positions of the master's left and right level at a volume
        position and a pan. */
    static void masterLevelsFor(float position, float pan, float& left, float& right);

private:
    struct PendingRequest
    {
        int type, opcode, arg1, arg2, arg3;
        float value1, value2;
        bool hasData;
        std::vector<VOKA::uint8> bytes;
    };

    VOKA::String inputDeviceName, outputDeviceName;
    BrevaluneControlSurface* surface = nullptr;
    VOKA::String name;
    int numChannels = 8, maxNameLength = 0, channelStart = 0, channelEnd = 8;
    int numParameterSlots = 0, parameterOffset = 0, wantsOutput = 0;
    Selectable* parameterOwner = nullptr;
    std::vector<void*> parameters;
    MidiOutputDevice* midiOutput = nullptr;

    mutable std::mutex incomingLock;
    std::deque<VOKA::MidiMessage> incoming;
    std::deque<PendingRequest> pendingRequests; // guarded by incomingLock too

    void asyncUpdateCallback() override;
    void takeDescription();
    void performRequest(int opcode, int arg1, float value1, void* data);
    void sendMidiRequest(const void* data, int numBytes);
    void sendTrackNames(Edit& edit);
    void sendAutomationModes();

    friend void surfaceCallback(SurfaceMessage*);
};
