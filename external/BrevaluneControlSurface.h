#pragma once

#include <cstdint>

/** What a surface sends its host: one request with its arguments. Built on
    the sender's stack for the length of the call. */
struct SurfaceMessage
{
    std::int32_t type;
    void* hostData;
    std::int32_t opcode;
    std::int32_t arg1;
    std::int32_t arg2;
    std::int32_t arg3;
    float value1;
    float value2;
    void* data;
};

/** What a driver says about its surface when the host asks. */
struct SurfaceDescription
{
    /** NUL-terminated; it keys the device settings. */
    char name[128];
    std::int32_t wantsMidiOutput;
    std::int32_t numChannels;
    std::int32_t maxNameLength;
    std::int32_t numParameterSlots;
};

using SurfaceCallback = void (*)(SurfaceMessage*);

/** The host side's entry for every request a surface makes: hands it to the
    controller named by the message's hostData. Nothing thrown leaves it. */
void surfaceCallback(SurfaceMessage* message);

/** The class a hardware control-surface driver implements.

    Host to surface: the host calls handleHostCall with a host opcode (0..19)
    and it becomes a call of one of the virtual operations below, always on
    the message thread. Surface to host: the driver calls the senders, each of
    which packs a SurfaceMessage and hands it to the host's callback. */
class BrevaluneControlSurface
{
public:
    BrevaluneControlSurface() = default;
    virtual ~BrevaluneControlSurface() = default;

    BrevaluneControlSurface(const BrevaluneControlSurface&) = delete;
    BrevaluneControlSurface& operator=(const BrevaluneControlSurface&) = delete;

    /** The host calls this once, when it wraps the surface. */
    void setHostCallback(SurfaceCallback callback, void* hostData) noexcept;

    /** Nothing happens before the host installed its callback; an exception
        leaving the callback is dropped here, the driver never sees it. */
    void sendToHost(int opcode, int arg1, int arg2, int arg3, float value1, float value2, void* data) noexcept;

    /** The host's entry point. Opcodes outside 0..19 do nothing. */
    void handleHostCall(int opcode, int arg1, int arg2, int arg3, float value1, float value2, void* data);

    //==============================================================================
    // What the driver implements (host opcode in brackets).
    virtual void getDescription(SurfaceDescription& description) = 0;
    virtual void initialise() = 0;                                                  // 1
    virtual void shutDown() = 0;                                                    // 2
    virtual void acceptMidiMessage(const std::uint8_t* data, int numBytes) = 0;     // 3
    virtual void moveFader(int channel, float position) = 0;                        // 4
    virtual void moveMasterLevelFaders(float left, float right) = 0;                // 5
    virtual void movePanPot(int channel, float pan) = 0;                            // 6
    virtual void soloChanged(int channel, bool solo) = 0;                           // 7
    virtual void muteChanged(int channel, bool mute) = 0;                           // 8
    virtual void playStateChanged(bool playing) = 0;                                // 9
    virtual void recordStateChanged(bool recording) = 0;                            // 10
    virtual void automationReadModeChanged(bool reading) = 0;                       // 11
    virtual void automationWriteModeChanged(bool writing) = 0;                      // 12
    virtual void trackNamesChanged(int firstTrack, char** names) = 0;               // 13
    virtual void trackLevelChanged(int channel, float level) = 0;                   // 14
    virtual void extraValuesChanged(float a, float b) = 0;                          // 15
    virtual void timecodeChanged(int a, int b, int c, int d, bool isBarsBeats) = 0; // 16
    virtual void clickChanged(bool clickOn) = 0;                                    // 17
    virtual void snapChanged(bool snapOn) = 0;                                      // 19
    virtual void loopChanged(bool loopOn) = 0;                                      // 18
    /** A slot with no role; never called. */
    virtual void unusedSlot() {}

    //==============================================================================
    // Requests to the host (request opcode in brackets).
    void jogWheelMoved(float amount) { sendToHost(0, 0, 0, 0, amount, 0.0f, nullptr); }
    void sendMidiToDevice(const std::uint8_t* data, int numBytes)
    {
        sendToHost(1, numBytes, 0, 0, 0.0f, 0.0f, const_cast<std::uint8_t*>(data));
    }
    void faderMoved(int channel, float position) { sendToHost(2, channel, 0, 0, position, 0.0f, nullptr); }
    void masterFaderMoved(float position) { sendToHost(3, 0, 0, 0, position, 0.0f, nullptr); }
    void panPotMoved(int channel, float pan) { sendToHost(4, channel, 0, 0, pan, 0.0f, nullptr); }
    void soloButtonPressed(int channel) { sendToHost(5, channel, 0, 0, 0.0f, 0.0f, nullptr); }
    void muteButtonPressed(int channel) { sendToHost(6, channel, 0, 0, 0.0f, 0.0f, nullptr); }
    void playButtonPressed() { sendPlain(7); }
    void recordButtonPressed() { sendPlain(8); }
    void stopButtonPressed() { sendPlain(9); }
    void homeButtonPressed() { sendPlain(10); }
    void endButtonPressed() { sendPlain(11); }
    void markInButtonPressed() { sendPlain(12); }
    void markOutButtonPressed() { sendPlain(13); }
    void automationReadButtonPressed() { sendPlain(14); }
    void automationWriteButtonPressed() { sendPlain(15); }
    void changeChannelBank(int delta) { sendToHost(16, delta, 0, 0, 0.0f, 0.0f, nullptr); }
    void changeParameterBank(int delta) { sendToHost(17, delta, 0, 0, 0.0f, 0.0f, nullptr); }
    void rewindButtonChanged(bool down) { sendToHost(18, down ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr); }
    void fastForwardButtonChanged(bool down) { sendToHost(19, down ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr); }
    void previousCutButtonPressed() { sendPlain(20); }
    void nextCutButtonPressed() { sendPlain(21); }
    void nudgeLeftButtonPressed() { sendPlain(22); }
    void nudgeRightButtonPressed() { sendPlain(23); }
    void barsBeatsButtonPressed() { sendPlain(24); }
    void clickButtonPressed() { sendPlain(25); }
    void loopButtonPressed() { sendPlain(26); }
    void snapButtonPressed() { sendPlain(27); }
    void zoomInButtonPressed() { sendPlain(28); }
    void zoomOutButtonPressed() { sendPlain(29); }
    void scrollUpButtonPressed() { sendPlain(30); }
    void scrollDownButtonPressed() { sendPlain(31); }
    void scrollLeftButtonPressed() { sendPlain(32); }
    void scrollRightButtonPressed() { sendPlain(33); }

    static constexpr int numHostOpcodes = 20;
    static constexpr int numRequestOpcodes = 34;

private:
    void sendPlain(int opcode) { sendToHost(opcode, 0, 0, 0, 0.0f, 0.0f, nullptr); }

    SurfaceCallback hostCallback = nullptr;
    void* hostData = nullptr;
};
