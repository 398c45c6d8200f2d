/*
 * Connects one hardware control surface to the edit on screen, the transport and a pair of MIDI
 * devices. State flows outwards through sendToSurface, as numbered messages sent either one at a
 * time by the change notifications or as a full set by refresh. Requests flow inwards through
 * surfaceCallback, handleSurfaceMessage and performRequest, which runs a named command or changes
 * the edit, transport or bank. MIDI bytes and requests from other threads first wait in two queues
 * sharing incomingLock, which asyncUpdateCallback empties. Track numbers are translated to strips
 * through channelStart, channelEnd and numChannels, so the description that sets numChannels must
 * be read before any state is sent.
 */
#include "external/ExternalController.h"

#include "filters/VolumeAndPanFilter.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/core/Utf8.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/DeviceManager.h"
#include "playback/RWFFButtonRepeater.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace VOKA;

namespace
{
// A surface that nobody reads while the message thread is stuck must not
// grow the queue without end.
constexpr size_t maxQueuedItems = 65536;

// The surface's name is appended to form the settings key, so a surface named "Desk" keeps its
// input under "externControlIn_Desk". Changing a prefix would orphan the choices users have
// already stored.
const char* const inputSettingPrefix = "externControlIn_";
const char* const outputSettingPrefix = "externControlOut_";

/** The command each request opcode from 7 to 33 runs, or null where the
    request is carried out directly. */
const char* commandForRequest(int opcode) noexcept
{
    // These strings are handed unchanged to AcceleratorTable::invokeCommand, so rewording one here
    // changes which command is asked for. performRequest looks here before its own switch, so an
    // opcode listed here never reaches a case there.
    switch (opcode)
    {
        case 7: return "start/stop playing";
        case 8: return "record";
        case 10: return "move cursor to start of marked clips or edit";
        case 11: return "move cursor to end of marked clips or edit";
        case 12: return "mark in";
        case 13: return "mark out";
        case 20: return "jump backwards to next cut point";
        case 21: return "jump forwards to next cut point";
        case 22: return "nudge selected clips left";
        case 23: return "nudge selected clips right";
        case 24: return "toggle timecode between bars/seconds";
        case 25: return "turn click track on/off";
        case 26: return "turn looping on/off";
        case 27: return "turn snapping on/off";
        case 28: return "zoom in";
        case 29: return "zoom out";
        case 30: return "scroll tracks up";
        case 31: return "scroll tracks down";
        case 32: return "scroll tracks left";
        case 33: return "scroll tracks right";
        default: return nullptr;
    }
}

// Without a MessageManager the caller counts as being on the message thread, so surfaceCallback
// then carries the request out directly instead of queueing it.
bool onMessageThread()
{
    auto* mm = MessageManager::getInstanceIfExists();
    return mm == nullptr || mm->onMessageThread();
}

// Gives null unless the edit screen is showing. Both refresh and the track and master setters go
// through this, so a surface neither displays nor changes an edit while another screen is up.
Edit* editOnScreen()
{
    if (mainWindow == nullptr || !mainWindow->isEditScreenShowing())
        return nullptr;
    return mainWindow->getCurrentEdit();
}

// The wide parameter lets callers add two ints as long long and clamp the sum before it is
// narrowed, so an extreme value from a driver cannot overflow on the way.
int clampToInt(long long v, int lo, int hi) noexcept { return (int) std::clamp<long long>(v, lo, hi); }
} // namespace

//==============================================================================
void surfaceCallback(SurfaceMessage* message)
{
    // hostData is the controller pointer given to setHostCallback; without it there is nobody to
    // carry out the request.
    if (message == nullptr || message->hostData == nullptr)
        return;

    auto* controller = static_cast<ExternalController*>(message->hostData);

    // A driver may send from a thread of its own; the edit is only ever
    // changed on the message thread, so such a request waits its turn there.
    if (!onMessageThread())
    {
        // The data pointer is deliberately left out of the copy: hasData starts false, and only
        // opcode 1 fills in bytes below. Any other opcode carried out later therefore receives
        // null data.
        ExternalController::PendingRequest r { message->type,   message->opcode, message->arg1,
                                               message->arg2,   message->arg3,   message->value1,
                                               message->value2, false,           {} };
        if (message->opcode == 1)
        {
            // The length is checked before the copy, because arg1 decides how many bytes are read
            // from the driver's memory and how much is allocated.
            if (message->data == nullptr || message->arg1 < 1
                || message->arg1 > ExternalController::maxMidiRequestBytes)
                return;
            auto* bytes = static_cast<const uint8*>(message->data);
            // The bytes are copied because the request runs after this call has returned, when the
            // driver may already have reused its buffer.
            r.bytes.assign(bytes, bytes + message->arg1);
            r.hasData = true;
        }

        {
            // The lock covers just the size check and the push, and is released before postUpdate.
            // When the queue is full the new request is dropped and the older ones stay.
            const std::lock_guard<std::mutex> sl(controller->incomingLock);
            if (controller->pendingRequests.size() >= maxQueuedItems)
                return;
            controller->pendingRequests.push_back(std::move(r));
        }
        controller->postUpdate();
        return;
    }

    // An exception is logged and ends here, so it does not unwind into the driver code that made
    // the call.
    try
    {
        controller->handleSurfaceMessage(message->type, message->opcode, message->arg1, message->arg2, message->arg3,
                                         message->value1, message->value2, message->data);
    }
    catch (...)
    {
        logException("external/ExternalController", 38);
    }
}

//==============================================================================
ExternalController::ExternalController() = default;

// The order matters: the description supplies the name that forms the settings keys, the settings
// supply the device names that updateMidiDevices looks for, and the channel count must be known
// before the first bank is sent.
ExternalController::ExternalController(BrevaluneControlSurface* s) : surface(s)
{
    if (surface == nullptr)
        return;

    // surfaceCallback casts hostData straight back to ExternalController, so the pointer passed
    // here must be exactly this type.
    surface->setHostCallback(surfaceCallback, this);
    takeDescription();

    inputDeviceName = getAppSetting(inputSettingPrefix + name, String());
    outputDeviceName = getAppSetting(outputSettingPrefix + name, String());
    updateMidiDevices();

    sendToSurface(1, 0, 0, 0, 0.0f, 0.0f, nullptr);
    // A move by 0 leaves the bank at its start but recomputes channelEnd and calls refresh, which
    // gives the surface its first full picture if an edit is showing.
    moveChannelBank(0);
    setParameterOwner(nullptr);
}

// Message 2 goes out first, while the controller is still whole. The inputs are detached before
// the queues are cleared, so that they do not refill them afterwards.
ExternalController::~ExternalController()
{
    if (surface != nullptr)
        sendToSurface(2, 0, 0, 0, 0.0f, 0.0f, nullptr);

    // Every input lets go, disabled ones too: a disabled input that kept
    // pointing here would hand its next message to a deleted controller.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (int i = dm->getNumMidiInputs(); --i >= 0;)
            if (auto* in = dm->getMidiInput(i))
                in->removeExternalController(this);

    const std::lock_guard<std::mutex> sl(incomingLock);
    incoming.clear();
    pendingRequests.clear();
}

void ExternalController::takeDescription()
{
    SurfaceDescription d;
    // Fields the driver leaves unset then read as 0, and the limits below turn them into usable
    // values.
    std::memset(&d, 0, sizeof(d));
    getSurfaceDescription(d);

    // The description comes from a driver: read what fits and say what was mended.
    name = String(d.name, (int) strnlen(d.name, sizeof(d.name) - 1));
    wantsOutput = d.wantsMidiOutput != 0 ? 1 : 0;

    // Brings a number into its range and logs it if it had to change. For channels, 0 is taken as
    // 1 and 200 as 128, while 8 passes without a log line.
    auto take = [this](const char* what, int value, int lo, int hi) {
        const int v = std::clamp(value, lo, hi);
        if (v != value)
            Logger::writeToLog("control surface \"" + name + "\": " + what + " " + String(value) + " taken as "
                               + String(v));
        return v;
    };
    // The lower limit of 1 is essential, because channelForTrack divides by numChannels.
    numChannels = take("channels", d.numChannels, 1, maxChannels);
    maxNameLength = take("name length", d.maxNameLength, 0, maxTrackNameLength);
    numParameterSlots = take("parameter slots", d.numParameterSlots, 0, 1 << 20);
    channelEnd = channelStart + numChannels;
}

void ExternalController::getSurfaceDescription(SurfaceDescription& description)
{
    if (surface != nullptr)
        surface->getDescription(description);
}

// The call goes straight to the surface on the calling thread, and the data pointer is merely
// lent: sendTrackNames, for one, frees its buffers as soon as it returns.
void ExternalController::sendToSurface(int opcode, int arg1, int arg2, int arg3, float value1, float value2, void* data)
{
    if (surface != nullptr)
        surface->handleHostCall(opcode, arg1, arg2, arg3, value1, value2, data);
}

//==============================================================================
void ExternalController::setInputDeviceName(const String& deviceName)
{
    // The name is stored even if no such device is present now; a later updateMidiDevices can
    // still find it.
    inputDeviceName = deviceName;
    setAppSetting(inputSettingPrefix + name, deviceName);
    updateMidiDevices();
}

void ExternalController::setOutputDeviceName(const String& deviceName)
{
    outputDeviceName = deviceName;
    setAppSetting(outputSettingPrefix + name, deviceName);
    updateMidiDevices();
}

void ExternalController::updateMidiDevices()
{
    auto* dm = DeviceManager::getInstanceIfExists();
    // Cleared before anything else, so that no pointer to an earlier output remains when the
    // device manager is gone or no enabled output matches.
    midiOutput = nullptr;
    if (dm == nullptr)
        return;

    for (int i = dm->getNumMidiInputs(); --i >= 0;)
    {
        auto* in = dm->getMidiInput(i);
        // Disabled inputs are skipped altogether, so they are neither claimed nor released here.
        // The destructor covers them when the controller goes away.
        if (in == nullptr || !in->isEnabled())
            continue;
        if (in->getName().equalsIgnoreCase(inputDeviceName))
            in->setExternalController(this);
        else
            in->removeExternalController(this);
    }

    // There is no break: counting down, each later match overwrites the earlier one. With matches
    // at 1 and 4, 4 is set first and 1 remains.
    for (int i = dm->getNumMidiOutputs(); --i >= 0;)
    {
        auto* out = dm->getMidiOutput(i);
        if (out != nullptr && out->isEnabled() && out->getName().equalsIgnoreCase(outputDeviceName))
            midiOutput = out;
    }
}

//==============================================================================
int ExternalController::channelForTrack(int trackIndex) const noexcept
{
    // The remainder can be negative in C++, hence the correction. With a bank of 8 starting at
    // track 8, track 10 gives strip 2, while track 5 gives -3, which becomes 5. An index outside
    // the bank thus still lands on some strip, so callers test isTrackInBank first.
    const int c = (int) (((long long) trackIndex - channelStart) % numChannels);
    return c < 0 ? c + numChannels : c;
}

// The pan is applied to the gain, not to the fader position, since the two scales differ. With a
// gain of 1 and a pan of 0.5, left is 0.5 and right is 1.5, and each is then converted back to a
// position. A side with no gain left, such as left at pan 1, is set to position 0 without calling
// the conversion.
void ExternalController::masterLevelsFor(float position, float pan, float& left, float& right)
{
    const float gain = volumeFaderPositionToGain(position);
    const float l = gain - gain * pan, r = gain + gain * pan;
    left = l > 0.0f ? gainToVolumeFaderPosition(l) : 0.0f;
    right = r > 0.0f ? gainToVolumeFaderPosition(r) : 0.0f;
}

void ExternalController::refresh()
{
    auto* edit = editOnScreen();
    if (edit == nullptr || surface == nullptr)
        return;

    // The bank may reach past the last track. Strips without a track are sent zeros, as otherwise
    // they would go on showing the values of the previous bank.
    for (int t = channelStart; t < channelEnd; ++t)
    {
        const int channel = channelForTrack(t);
        if (auto* track = edit->getTrack(t))
        {
            auto* vp = track->getVolumeAndPanFilter();
            sendToSurface(4, channel, 0, 0, vp != nullptr ? vp->getVolumeSliderPos() : 0.0f, 0.0f, nullptr);
            sendToSurface(6, channel, 0, 0, vp != nullptr ? vp->getPan() : 0.0f, 0.0f, nullptr);
            sendToSurface(7, channel, track->isSolo() ? 1 : 0, 0, 0.0f, 0.0f, nullptr);
            sendToSurface(8, channel, track->isMuted() ? 1 : 0, 0, 0.0f, 0.0f, nullptr);
        }
        else
        {
            sendToSurface(4, channel, 0, 0, 0.0f, 0.0f, nullptr);
            sendToSurface(6, channel, 0, 0, 0.0f, 0.0f, nullptr);
            sendToSurface(7, channel, 0, 0, 0.0f, 0.0f, nullptr);
            sendToSurface(8, channel, 0, 0, 0.0f, 0.0f, nullptr);
        }
        // the meters light the same strip as the fader above them
        sendToSurface(14, channel, 0, 0, 0.0f, 0.0f, nullptr);
    }

    // Both levels stay at 0 if the edit has no master volume, and message 5 is still sent.
    float left = 0.0f, right = 0.0f;
    if (auto* master = edit->getMasterVolume())
        masterLevelsFor(master->getVolumeSliderPos(), master->getPan(), left, right);
    sendToSurface(5, 0, 0, 0, left, right, nullptr);

    sendTrackNames(*edit);

    auto* transport = TransportControl::getInstance();
    sendToSurface(9, transport != nullptr && transport->isPlaying() ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendToSurface(10, transport != nullptr && transport->isRecording() ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendAutomationModes();
    sendToSurface(19, edit->isSnapToTimecode() ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendToSurface(18, edit->isLoopPlayback() ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendToSurface(17, edit->isClickTrackActive() ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendToSurface(15, 0, 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::sendTrackNames(Edit& edit)
{
    // The zero-filled buffer is two bytes longer than the longest name, so the text stays
    // terminated even at full length.
    const int bufferSize = maxNameLength + 2;
    std::vector<std::unique_ptr<char[]>> buffers((size_t) numChannels);
    std::vector<char*> names((size_t) numChannels);

    for (int i = 0; i < numChannels; ++i)
    {
        buffers[(size_t) i].reset(new char[(size_t) bufferSize]());
        names[(size_t) i] = buffers[(size_t) i].get();

        if (auto* track = edit.getTrack(channelStart + i))
        {
            String text = track->getName();
            // A name starting with "track ", in any case, is replaced by the track's number
            // counted from 1, which suits a short display: "Track 9" at index 8 becomes "9". The
            // test looks at the prefix alone, so "Track lead" at that index also becomes "9".
            if (text.startsWithIgnoreCase("track "))
                text = String(channelStart + i + 1);
            // The cut comes after the replacement and limits the text to what the buffer was sized
            // for.
            text = utf8::cutToBytes(text, maxNameLength);
            std::memcpy(names[(size_t) i], text.toCString(), (size_t) text.length());
        }
    }

    // The array holds numChannels pointers, and strips without a track have an empty string rather
    // than null. The pointers are valid only during this call.
    sendToSurface(13, channelStart, 0, 0, 0.0f, 0.0f, names.data());
}

void ExternalController::sendAutomationModes()
{
    auto* arm = AutomationRecordManager::getInstance();
    const bool reading = arm != nullptr && arm->isReadingAutomation();
    const bool writing = arm != nullptr && arm->isWritingAutomation();
    sendToSurface(11, reading ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendToSurface(12, writing ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::moveChannelBank(int delta)
{
    // The start stays between 0 and 127. From 120, a step of 16 gives 127, and with 8 strips the
    // end becomes 135. refresh runs even when the start did not move.
    channelStart = clampToInt((long long) channelStart + delta, 0, maxChannelStart);
    channelEnd = channelStart + numChannels;
    refresh();
}

void ExternalController::setParameterOwner(Selectable* owner)
{
    // Calling this with the current owner keeps the list and merely brings the offset back into
    // range, which is how request 17 uses it.
    if (owner != parameterOwner)
    {
        // No object offers parameters to a surface yet, so the list stays empty.
        parameters.clear();
        parameterOwner = owner;
    }

    // With parameters present, the offset stops where the last full page begins: 20 parameters and
    // 8 slots allow at most 12. The inner max keeps the upper limit from going below 0 when there
    // are fewer parameters than slots.
    if (parameters.empty())
        parameterOffset = 0;
    else
        parameterOffset = std::clamp(parameterOffset, 0, std::max(0, (int) parameters.size() - numParameterSlots));
}

//==============================================================================
void ExternalController::trackVolumeChanged(int trackIndex, float position)
{
    // The bank test must come first because channelForTrack wraps round. With 8 strips starting at
    // track 0, track 9 would otherwise move the fader of strip 1.
    if (isTrackInBank(trackIndex))
        sendToSurface(4, channelForTrack(trackIndex), 0, 0, position, 0.0f, nullptr);
}

void ExternalController::trackPanChanged(int trackIndex, float pan)
{
    if (isTrackInBank(trackIndex))
        sendToSurface(6, channelForTrack(trackIndex), 0, 0, pan, 0.0f, nullptr);
}

void ExternalController::masterLevelsChanged(float left, float right)
{
    // This is the same message refresh fills from masterLevelsFor, where both values are fader
    // positions.
    sendToSurface(5, 0, 0, 0, left, right, nullptr);
}

void ExternalController::soloChanged(int trackIndex, bool solo)
{
    if (isTrackInBank(trackIndex))
        sendToSurface(7, channelForTrack(trackIndex), solo ? 1 : 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::muteChanged(int trackIndex, bool mute)
{
    if (isTrackInBank(trackIndex))
        sendToSurface(8, channelForTrack(trackIndex), mute ? 1 : 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::playStateChanged(bool playing)
{
    sendToSurface(9, playing ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::recordStateChanged(bool recording)
{
    sendToSurface(10, recording ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::automationModesChanged(bool reading, bool writing)
{
    sendToSurface(11, reading ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
    sendToSurface(12, writing ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr);
}

void ExternalController::trackLevelChanged(int trackIndex, float level)
{
    if (isTrackInBank(trackIndex))
        sendToSurface(14, channelForTrack(trackIndex), 0, 0, level, 0.0f, nullptr);
}

void ExternalController::extraValuesChanged(float a, float b) { sendToSurface(15, 0, 0, 0, a, b, nullptr); }

void ExternalController::timecodeChanged(int a, int b, int c, int d, bool isBarsBeats)
{
    // The message has three integer arguments, so the fourth part travels as a float, which
    // represents whole numbers exactly up to 16,777,216.
    sendToSurface(16, a, b, c, (float) d, isBarsBeats ? 1.0f : 0.0f, nullptr);
}

void ExternalController::snapChanged(bool snapping) { sendToSurface(19, snapping ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr); }

void ExternalController::loopChanged(bool looping) { sendToSurface(18, looping ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr); }

void ExternalController::clickChanged(bool clickOn) { sendToSurface(17, clickOn ? 1 : 0, 0, 0, 0.0f, 0.0f, nullptr); }

//==============================================================================
void ExternalController::queueIncomingMidi(const MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> sl(incomingLock);
        // A full queue refuses the newest message and keeps the older ones in order.
        if (incoming.size() >= maxQueuedItems)
            return;
        incoming.push_back(message);
    }
    // Without a surface no update is posted, so the messages stay queued for getQueuedMessages to
    // read.
    if (surface != nullptr)
        postUpdate();
}

std::vector<MidiMessage> ExternalController::getQueuedMessages() const
{
    // Returns a copy made under the lock, and removes nothing from the queue.
    const std::lock_guard<std::mutex> sl(incomingLock);
    return std::vector<MidiMessage>(incoming.begin(), incoming.end());
}

// Takes one item per turn until both queues are empty, so a single update can serve many posts.
// MIDI has priority: a request is taken only when no MIDI message is waiting, so with two messages
// and one request queued, the request comes last.
void ExternalController::asyncUpdateCallback()
{
    for (;;)
    {
        std::unique_ptr<MidiMessage> message;
        std::unique_ptr<PendingRequest> request;
        {
            const std::lock_guard<std::mutex> sl(incomingLock);
            if (!incoming.empty())
            {
                message = std::make_unique<MidiMessage>(std::move(incoming.front()));
                incoming.pop_front();
            }
            else if (!pendingRequests.empty())
            {
                request = std::make_unique<PendingRequest>(std::move(pendingRequests.front()));
                pendingRequests.pop_front();
            }
            else
            {
                return;
            }
        }

        // the surface is called outside the lock, so the MIDI thread never waits for it
        if (message != nullptr)
        {
            // The message was moved out of the queue and is owned here, so its bytes stay valid
            // for the whole call. The cast is needed because the surface interface takes a plain
            // void pointer.
            sendToSurface(3, message->getRawDataSize(), 0, 0, 0.0f, 0.0f, const_cast<uint8*>(message->getRawData()));
        }
        else
        {
            // The try block sits inside the loop, so a request that throws is logged and the ones
            // behind it are still carried out.
            try
            {
                handleSurfaceMessage(request->type, request->opcode, request->arg1, request->arg2, request->arg3,
                                     request->value1, request->value2,
                                     request->hasData ? request->bytes.data() : nullptr);
            }
            catch (...)
            {
                logException("external/ExternalController", 38);
            }
        }
    }
}

//==============================================================================
Track* ExternalController::getTrackForSurface(int trackIndex)
{
    // Expects a track index within the edit, not a strip number; performRequest has already added
    // the start of the bank.
    auto* edit = editOnScreen();
    return edit != nullptr ? edit->getTrack(trackIndex) : nullptr;
}

void ExternalController::setTrackVolumeFromSurface(int trackIndex, float position)
{
    if (auto* track = getTrackForSurface(trackIndex))
        if (auto* vp = track->getVolumeAndPanFilter())
            vp->setVolumeSliderPos(std::clamp(position, 0.0f, 1.0f));
}

void ExternalController::setTrackPanFromSurface(int trackIndex, float pan)
{
    if (auto* track = getTrackForSurface(trackIndex))
        if (auto* vp = track->getVolumeAndPanFilter())
            vp->setPan(pan); // which zeroes near-centre values and clamps
}

void ExternalController::toggleTrackSolo(int trackIndex)
{
    if (auto* track = getTrackForSurface(trackIndex))
        track->setSolo(!track->isSolo());
}

void ExternalController::toggleTrackMute(int trackIndex)
{
    if (auto* track = getTrackForSurface(trackIndex))
        track->setMute(!track->isMuted());
}

void ExternalController::setMasterVolumeFromSurface(float position)
{
    // Like the track setters, this does nothing without an edit on screen or without a volume
    // object to change.
    if (auto* edit = editOnScreen())
        if (auto* master = edit->getMasterVolume())
            master->setVolumeSliderPos(std::clamp(position, 0.0f, 1.0f));
}

void ExternalController::handleSurfaceMessage(int type, int opcode, int arg1, int, int, float value1, float, void* data)
{
    // Both the direct and the queued path pass through this check. Because a queued request is
    // tested when it runs, one made while the main window existed is dropped if the window has
    // gone by then.
    if (mainWindow == nullptr || type != 1 || opcode < 0 || opcode >= BrevaluneControlSurface::numRequestOpcodes)
        return;

    performRequest(opcode, arg1, value1, data);
}

void ExternalController::performRequest(int opcode, int arg1, float value1, void* data)
{
    // the strip's track, or -1 when the sum leaves the range of tracks
    const long long trackSum = (long long) channelStart + arg1;
    // With the bank starting at 8, strip 2 means track 10, while strip -9 sums to -1 and is
    // ignored. The sum is formed as long long so that an extreme arg1 cannot wrap round into a
    // valid index.
    const int track = trackSum >= 0 && trackSum <= Edit::maxNumTracks ? (int) trackSum : -1;

    // Opcodes with a command end here, even when there is no accelerator table to run it.
    if (auto* command = commandForRequest(opcode))
    {
        if (auto* table = AcceleratorTable::getInstance())
            table->invokeCommand(command);
        return;
    }

    switch (opcode)
    {
        case 0:
            // The distance is passed on without a clamp, so infinities must be refused here as
            // well as NaN.
            if (std::isfinite(value1))
                if (auto* transport = TransportControl::getInstance())
                    transport->nudgeCursor(value1, true);
            break;
        case 1: sendMidiRequest(data, arg1); break;
        case 2:
            // NaN has to be stopped here because std::clamp lets it through. Infinities may pass,
            // since the setter clamps them to 0 or 1.
            if (track >= 0 && !std::isnan(value1))
                setTrackVolumeFromSurface(track, value1);
            break;
        case 3:
            if (!std::isnan(value1))
                setMasterVolumeFromSurface(value1);
            break;
        case 4:
            if (track >= 0 && !std::isnan(value1))
                setTrackPanFromSurface(track, value1);
            break;
        case 5:
            if (track >= 0)
                toggleTrackSolo(track);
            break;
        case 6:
            if (track >= 0)
                toggleTrackMute(track);
            break;
        case 9:
            if (auto* transport = TransportControl::getInstance())
                transport->stop(false, false);
            break;
        case 14:
            if (auto* arm = AutomationRecordManager::getInstance())
                arm->setReadEnabled(!arm->isReadingAutomation());
            break;
        case 15:
            if (auto* arm = AutomationRecordManager::getInstance())
                arm->toggleWriteEnabled();
            break;
        // The start lies between 0 and 127, so any step of 128 or more reaches an end of the range
        // anyway; limiting the step does not alter where the bank lands.
        case 16: moveChannelBank(clampToInt(arg1, -maxChannelStart - 1, maxChannelStart + 1)); break;
        case 17:
            // This first clamp only keeps the sum within an int. setParameterOwner then applies
            // the real limit from the list, which gives 0 while the list is empty.
            parameterOffset = clampToInt((long long) parameterOffset + arg1, 0, 1 << 20);
            setParameterOwner(parameterOwner);
            break;
        // Any nonzero arg1 means the button is down, so the surface has to send 0 on release to
        // end the rewind; request 19 works the same way.
        case 18: RWFFButtonRepeater::setRewindButtonDown(arg1 != 0); break;
        case 19: RWFFButtonRepeater::setFastForwardButtonDown(arg1 != 0); break;
        default: break;
    }
}

// Requests made on the message thread arrive with their length unchecked, so the limits are tested
// here too and not just where surfaceCallback copies the bytes. midiOutput is null whenever no
// enabled output matched the stored name, and the request is then dropped.
void ExternalController::sendMidiRequest(const void* data, int numBytes)
{
    // the count comes from the driver: a null pointer or an absurd length is refused
    if (midiOutput == nullptr || data == nullptr || numBytes < 1 || numBytes > maxMidiRequestBytes)
        return;

    midiOutput->sendMessageNow(MidiMessage(data, numBytes, 0.0));
}
