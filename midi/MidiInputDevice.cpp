/*
 * Receives one MIDI input port's messages, filters and stamps them, and hands them to an external
 * controller or else to the take being recorded and the live nodes in the render graph. A
 * recording runs through prepareToRecord, startRecording, stopRecording and then
 * applyRecordingToEdit, which cuts the take into passes or a trimmed range and puts it on a track.
 * The property rows and setters change the same settings, which are kept as XML under the device's
 * name. takeLock guards the take and liveNodesLock the node list, as messages can arrive while
 * other threads use them.
 */
#include "midi/MidiInputDevice.h"

#include "external/ExternalController.h"
#include "library/core/BitSet.h"
#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/graphics/Colours.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "playback/DeviceManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiInputAudioNode.h"
#include "midi/MidiList.h"
#include "midi/MidiSoftKeyboardCompHolder.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/MediaId.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <thread>
#include <cmath>
#include <cstring>

using namespace VOKA;

// The order matters: getPropertyValue picks an entry by index and setPropertyValue compares the
// chosen text with entries 0, 2 and 3.
const char* const MidiInputDevice::recordModeNames[4] = { "merge newly recorded midi into any existing clips",
                                                          "overlay new clips containing newly recorded midi",
                                                          "replace existing clips with newly recorded midi clips",
                                                          "end-to-end from this device, but don't actually record" };

MidiInputDevice::MidiInputDevice(const String& deviceName, int index)
    : InputDevice("Midi Input", deviceName), portIndex(index)
{
    if (auto* us = UserSettings::getInstance())
        for (int i = 0; i < numComputerKeys; ++i)
        {
            const String text(us->getValue("keyNote" + String(i)));
            if (text.isNotEmpty())
            {
                const KeyPress k(KeyPress::fromDescription(text));
                keyCodes[i] = k.getKeyCode();
                keyModifiers[i] = k.getModifiers().getRawFlags();
            }
        }

    // Comes after the key bindings, and ends by sending the stored program through
    // midiMessageReceived, so the members that uses must be ready by now.
    loadSettings();
}

MidiInputDevice::~MidiInputDevice()
{
    if (mainWindow != nullptr)
    {
        // The window lets go of the device before it is destroyed, so that neither the selection
        // nor the property panel goes on showing it.
        mainWindow->deselect(this);
        mainWindow->refreshPropertiesIfShowing(this);
    }
    closeDevice();
}

//==============================================================================
PropertySet MidiInputDevice::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getSelectableDescription(), items);
    const Colour buttonColour = SchemeColours::lightBlueButton;

    StringArray modes;
    for (auto* text : recordModeNames)
        modes.add(text);
    addChoiceProperty(set, "action", modes, "the action used when adding newly recorded midi to the edit", 0, 0, 19, 1,
                      0.054);

    addTextProperty(set, "midi filter", "selects which midi channels are allowed in", 0, 1, 3, 1, 1, Colour(),
                    Colour(0xff000000));
    // The toggles are named "1" to "16"; channelToggleNumber turns such a name back into its
    // channel.
    for (int n = 1; n <= 16; ++n)
        addToggleButtonProperty(set, String(n).toCString(), "whether to accept incoming events on this midi channel",
                                buttonColour, n + 2, 1, 1, 1, 0, nullptr, Colours::black, 0.4);

    addNumberProperty(set, "channel",
                      "the channel number to use for midi that gets recorded from this device$midiinputchannum", 0, 2,
                      19, 1, 0.0, 16.0, 1.0, 1, 0, 0.054, 0, nullptr, 0.6f, 1.0);
    // the program change goes out once, when the slider is let go
    addNumberProperty(set, "program",
                      "the program number to use for midi that gets recorded from this device$midiinputprognum", 0, 3,
                      19, 1, 0.0, 128.0, 1.0, 1, 0, 0.054, 1, nullptr, 0.6f, 1.0);
    addButtonProperty(set, "set program<p>", "choose program by its GM instrument name$setmidiinputprogramnum",
                      buttonColour, 14, 4, 5, 1, 0, 0);

    addChoiceProperty(set, "quantise", QuantisationType::getAllTypeNames(),
                      "the type of quantisation to apply to the input events$midiinputquantisebutton", 20, 0, 12, 1,
                      0.054);
    addToggleButtonProperty(set, "set all incoming note velocities to full",
                            "if enabled, all incoming note-on events will be given a velocity of 127", buttonColour, 20,
                            1, 12, 1, 0, nullptr, Colours::black, 0.4);
    addNumberProperty(set, "time adjust", "the time by which recorded midi will be shifted before adding to the edit",
                      20, 2, 12, 1, -100.0, 100.0, 0.05, 1, 0, 0.054, 0, nullptr, 0.7f, 1.0);
    addToggleButtonProperty(set, "enable end-to-end",
                            "whether midi events from this device are passed through into its track's filters",
                            buttonColour, 24, 4, 8, 1, 0, nullptr, Colours::black, 0.4);
    addStringProperty(set, "alias", "the name that gets shown on-screen for this device", 0, 4, 12, 1, 0, 0, 0.054);

    if (mainWindow != nullptr && mainWindow->isEditScreenShowing())
    {
        // The cast gives null when the first item is not a MIDI input, so the holder is handed
        // either a real device or null.
        auto* first = items.size() > 0 ? dynamic_cast<MidiInputDevice*>(items.getFirst()) : nullptr;
        set.addProperty(PropertyComponentPtr(new MidiSoftKeyboardCompHolder(first, items)), 0,
                        mainWindow->getNumPropertyRows() - 2, 32, 2);
    }

    return set;
}

// Takes a zero-based program number, so callers holding the stored 1 to 128 subtract one. The
// target track's own names come first, the General MIDI names are the fallback.
String MidiInputDevice::getProgramNameForMenu(int programNumber) const
{
    if (mainWindow != nullptr)
        if (auto* track = getTargetTrack(mainWindow->getCurrentEdit()))
            return track->getProgramName(programNumber);
    return MidiMessage::getInstrumentName(programNumber);
}

namespace
{
/** A number row's value: the number, then the text shown for it in quotes. */
String numberWithShownText(const String& number, const String& shown) { return number + "\"" + shown + "\""; }

// Gives 0 for a name that is not a channel toggle. Comparing with String(n) demands the exact
// spelling: "12" gives 12, but "012" also reads as 12 and is refused.
int channelToggleNumber(const String& propertyName)
{
    const int n = propertyName.toInt();
    return n >= 1 && n <= 16 && propertyName == String(n) ? n : 0;
}
} // namespace

String MidiInputDevice::getPropertyValue(const String& propertyName)
{
    if (const int n = channelToggleNumber(propertyName))
        return isChannelAllowed(n) ? "1" : "0";
    if (propertyName == "enable end-to-end")
        return endToEnd ? "1" : "0";
    if (propertyName == "set all incoming note velocities to full")
        return useFullVelocity ? "1" : "0";
    if (propertyName == "channel")
        return channel > 0 ? String(channel) : numberWithShownText("0", "(none)");
    if (propertyName == "program")
    {
        const int p = program;
        if (p <= 0)
            return numberWithShownText("0", "(none)");
        const String programName(getProgramNameForMenu(p - 1));
        if (programName.isEmpty())
            return String(p);
        return numberWithShownText(String(p), String(p) + " (" + programName + ")");
    }
    if (propertyName == "midi filter")
        return String();
    // A device that does not record shows entry 3 whatever the other flags say; after that merging
    // wins over replacing, and with neither set the row shows entry 1, the overlay.
    if (propertyName == "action")
        return recordModeNames[!recEnabled ? 3 : mergeRecordings ? 0 : replaceExisting ? 2 : 1];
    if (propertyName == "quantise")
        return quantisation.getTypeName();
    if (propertyName == "time adjust")
    {
        // The plain number goes first, for the slider, then the text: -12.5 gives -12.5"-12.50 ms
        // (early)".
        const double ms = manualAdjustMs;
        const String shown(String(ms > 0.0 ? "+" : "") + String::format("%.2f", ms) + " ms"
                           + (ms < 0.0   ? " (early)"
                              : ms > 0.0 ? " (late)"
                                         : ""));
        return numberWithShownText(String::format("%.9g", ms), shown);
    }
    if (propertyName == "alias")
        return getAlias();
    if (propertyName == "set program<p>")
        return propertyName; // a button shows its own name
    return String();
}

void MidiInputDevice::setPropertyValue(const String& propertyName, const String& value)
{
    auto accepted = [this] {
        changed();
        saveSettings();
    };

    if (const int n = channelToggleNumber(propertyName))
    {
        // A set bit blocks its channel, so switching the toggle off sets the bit: channel 10 uses
        // bit 9, 0x200.
        const uint32_t bit = 1u << (n - 1);
        disallowedChannels =
            value.toInt() == 0 ? (disallowedChannels.load() | bit) : (disallowedChannels.load() & ~bit);
        accepted();
    }
    else if (propertyName == "enable end-to-end")
    {
        // createLiveInputNode reads this flag when it makes a node, so a node that already exists
        // is not changed by the flag itself.
        endToEnd = value.toInt() != 0;
        if (mainWindow != nullptr)
            mainWindow->markCurrentEditChanged();
        accepted();
    }
    else if (propertyName == "channel")
    {
        // 0 means no fixed channel: messages then keep the one they came with.
        channel = jlimit(0, 16, value.toInt());
        accepted();
    }
    else if (propertyName == "program")
    {
        program = jlimit(0, 128, value.toInt());
        // While the slider is dragged the number is just stored; the program change waits for a
        // value whose text contains "release". Program 0 stands for none and sends nothing.
        if (value.containsIgnoreCase("release") && program > 0)
            sendProgramChange();
        accepted();
    }
    else if (propertyName == "set all incoming note velocities to full")
    {
        useFullVelocity = value.toInt() != 0;
        accepted();
    }
    else if (propertyName == "set program<p>")
    {
        StandardPopupMenu menu;
        for (int n = 1; n <= 128; ++n)
            menu.addItem(n, String(n) + ".  " + getProgramNameForMenu(n - 1));
        // the device manager may drop its devices while the menu's loop runs
        const SelectableHandle self(this);
        const int chosen = menu.show(program);
        if (self.isValid() && chosen >= 1 && chosen <= 128)
            setPropertyValue("program", String(chosen));
    }
    else if (propertyName == "action")
    {
        // The three flags are derived together from the one text. Picking entry 1, or a text not
        // in the list, leaves merging and replacing off and recording on, which is the overlay
        // mode.
        mergeRecordings = value == recordModeNames[0];
        replaceExisting = value == recordModeNames[2];
        recEnabled = value != recordModeNames[3];
        accepted();
    }
    else if (propertyName == "quantise")
    {
        quantisation.setTypeFromName(value);
        accepted();
    }
    else if (propertyName == "time adjust")
    {
        const double ms = jlimit(-100.0, 100.0, value.toDouble());
        // A value that did not change is neither announced nor saved, and one that is not finite
        // is ignored.
        if (std::isfinite(ms) && ms != manualAdjustMs)
        {
            manualAdjustMs = ms;
            accepted();
        }
    }
    else if (propertyName == "alias")
    {
        setAlias(value);
    }
}

// firstEnable lets the first call through even when the loaded setting already equals the wish: a
// device loaded as enabled has no open port yet. Later calls with the same state do nothing.
void MidiInputDevice::setEnabled(bool shouldBeEnabled)
{
    if (shouldBeEnabled == isEnabled() && !firstEnable)
        return;

    if (shouldBeEnabled)
    {
        // while the port opens, a crash leaves the device disabled for the next start
        enabled = 0;
        saveSettings();
        // The message is set before the port opens and emptied after, so it is left behind only if
        // the program dies in between.
        setDeadMansPedalMessage("The last time Brevalune was started, the midi input device \"" + name
                                + "\" failed to start properly, and has been disabled.\n\nUse the settings panel to "
                                  "re-enable it.");
        const String error(openDevice());
        // Enabled means that the port really opened; the save further down replaces the disabled
        // state written before the attempt.
        enabled = error.isEmpty() ? 1 : 0;
        setDeadMansPedalMessage(String());

        if (error.isNotEmpty())
            DeviceManager::showErrorBubble(error);
    }
    else
    {
        enabled = 0;
        closeDevice();
    }

    firstEnable = false;
    saveSettings();
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->checkDefaultDevices();
}

// Does nothing to a port that is already open, so it may be called again. An empty string means
// success, otherwise it is the text for the user.
String MidiInputDevice::openDevice()
{
    if (port == nullptr)
    {
        port.reset(MidiInput::openDevice(portIndex, this));
        if (port != nullptr)
            port->start();
    }
    return port != nullptr ? String() : String("Couldn't open the midi port");
}

// The nodes are forgotten first, so a message still coming in reaches none of them. The lock is
// let go before the port closes, because such a message needs it in midiMessageReceived.
void MidiInputDevice::closeDevice()
{
    {
        const ScopedLock sl(liveNodesLock);
        liveNodes.clear();
    }
    if (port != nullptr)
    {
        Logger::writeToLog("closing midi in device: " + name);
        port.reset();
    }
    saveSettings();
}

//==============================================================================
void MidiInputDevice::loadSettings()
{
    streamTimeOffset = 0.0;
    manualAdjustMs = 0.0;
    mergeRecordings = true;
    useFullVelocity = false;
    endToEnd = true;
    recEnabled = true;
    replaceExisting = false;
    channel = 0;
    program = 0;
    recording = false;
    disallowedChannels = 0;

    const String text(getAppSetting("midiin_" + name));
    std::unique_ptr<XmlElement> e;
    if (text.trim().startsWithChar('<'))
    {
        XmlParser parser { text };
        e.reset(parser.getDocumentElement());
    }

    if (e != nullptr && e->matchesTag("SETTINGS"))
    {
        enabled = e->getAttributeBool("enabled", isEnabled()) ? 1 : 0;
        endToEnd = e->getAttributeBool("endToEnd", endToEnd);
        recEnabled = e->getAttributeBool("recEnabled", recEnabled);
        mergeRecordings = e->getAttributeBool("mergeRecordings", mergeRecordings);
        replaceExisting = e->getAttributeBool("replaceExisting", replaceExisting);
        quantisation.setTypeFromName(e->getAttribute("quantisation"));
        // Stored numbers are forced into range, since the rest of the code counts on it: a channel
        // of 40 becomes 16, a program of -3 becomes 0.
        channel = jlimit(0, 16, e->getAttributeInt("channel", channel));
        program = jlimit(0, 128, e->getAttributeInt("program", program));
        useFullVelocity = e->getAttributeBool("useFullVelocity", useFullVelocity);
        const double adjust = e->getAttributeDouble("manualAdjustMs", manualAdjustMs);
        manualAdjustMs = std::isfinite(adjust) ? adjust : 0.0;
        // Bit i stands for channel i + 1, as in saveSettings. The mask is built in a local and
        // stored in one go, so a message arriving meanwhile never meets a half-read one.
        BitSet bits;
        bits.parseBinaryString(e->getAttribute("disallowedChannels"));
        uint32_t mask = 0;
        for (int i = 0; i < 16; ++i)
            if (bits[i])
                mask |= 1u << i;
        disallowedChannels = mask;
        usePCKeyboard = e->getAttributeBool("usePCKeyboard", usePCKeyboard);
    }
    else if (text.isNotEmpty())
    {
        // the bare flag an older version wrote
        enabled = text.trim() == "1" ? 1 : 0;
    }

    sendProgramChange();
}

// Writes the whole state each time, so a setting added here needs its counterpart in loadSettings
// or it is lost at the next start.
void MidiInputDevice::saveSettings()
{
    XmlElement e("SETTINGS");
    e.setAttribute("enabled", isEnabled() ? "1" : "0");
    e.setAttribute("endToEnd", endToEnd ? "1" : "0");
    e.setAttribute("recEnabled", recEnabled ? "1" : "0");
    e.setAttribute("mergeRecordings", mergeRecordings ? "1" : "0");
    e.setAttribute("replaceExisting", replaceExisting ? "1" : "0");
    e.setAttribute("quantisation", quantisation.getTypeName());
    e.setAttribute("channel", channel);
    e.setAttribute("program", program);
    e.setAttribute("useFullVelocity", useFullVelocity ? "1" : "0");
    e.setAttribute("manualAdjustMs", String::format("%.9g", manualAdjustMs));
    BitSet bits;
    for (int i = 0; i < 16; ++i)
        if ((disallowedChannels.load() >> i) & 1u)
            bits.setBit(i);
    e.setAttribute("disallowedChannels", bits.toBinaryString());
    e.setAttribute("usePCKeyboard", usePCKeyboard ? "1" : "0");
    setAppSetting("midiin_" + name, e.toDocumentText(String(), true, true, "UTF-8"));
}

//==============================================================================
void MidiInputDevice::setChannel(int newChannel)
{
    channel = jlimit(0, 16, newChannel);
    saveSettings();
}

void MidiInputDevice::setProgram(int newProgram)
{
    program = jlimit(0, 128, newProgram);
    saveSettings();
}

// Numbers outside 1 to 16 pass, which lets through messages that carry no channel. With the mask
// at 0x200, channel 10 shifts it by 9 and finds the bit set, so it is blocked.
bool MidiInputDevice::isChannelAllowed(int midiChannel) const noexcept
{
    return midiChannel < 1 || midiChannel > 16 || ((disallowedChannels.load() >> (midiChannel - 1)) & 1u) == 0;
}

void MidiInputDevice::setChannelAllowed(int midiChannel, bool allowed)
{
    if (midiChannel < 1 || midiChannel > 16)
        return;
    const uint32_t bit = 1u << (midiChannel - 1);
    disallowedChannels = allowed ? (disallowedChannels.load() & ~bit) : (disallowedChannels.load() | bit);
    saveSettings();
}

void MidiInputDevice::setUseFullVelocity(bool b)
{
    useFullVelocity = b;
    saveSettings();
}

void MidiInputDevice::setManualAdjustMs(double ms)
{
    manualAdjustMs = std::isfinite(ms) ? ms : 0.0;
    saveSettings();
}

void MidiInputDevice::setUsePCKeyboard(bool b)
{
    // Must happen before the flag goes off: pollKeyboardInput then returns at once, and a key
    // still held would never get its note-off.
    if (!b)
        releaseComputerKeys();
    usePCKeyboard = b;
    saveSettings();
}

void MidiInputDevice::setExternalController(ExternalController* controller) noexcept
{
    externalController = controller;
}

// Clears the pointer only if it is still this controller, so one that has taken over since stays
// in place. Not to be called from within queueIncomingMidi: the hand-over count could then never
// reach zero, and the wait would not end.
void MidiInputDevice::removeExternalController(ExternalController* controller) noexcept
{
    auto* expected = controller;
    externalController.compare_exchange_strong(expected, nullptr);

    // A controller is deleted right after it lets go: a hand-over that took
    // the old pointer finishes first (it only queues the message).
    while (handOversInProgress.load() != 0)
        std::this_thread::yield();
}

// Ties the millisecond clock to stream time. With the clock at 120 s and a stream time of 5, the
// offset is -115, and a message stamped 121.5 s later becomes 6.5.
void MidiInputDevice::setStreamTime(double streamTime) noexcept
{
    lastStreamTime.store(streamTime);
    streamTimeOffset.store(streamTime - Time::getMillisecondCounter() / 1000.0);
}

//==============================================================================
bool MidiInputDevice::isDroppedFromDevices(const MidiMessage& m) noexcept
{
    // 0xFD is undefined on the wire; inside the engine it marks a jump and
    // silences notes, so only the engine may make it
    return m.isActiveSense() || (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xFD);
}

// The one way in for port messages, computer keys and program changes alike. An external
// controller takes the message whole, before the filter; otherwise it is filtered, stamped in
// stream time, then recorded and passed to the live nodes.
void MidiInputDevice::midiMessageReceived(const MidiMessage& message)
{
    // Counted before the pointer is read: removeExternalController clears the pointer and then
    // waits for zero, so a hand-over that got the old pointer is always seen.
    handOversInProgress.fetch_add(1);
    if (auto* controller = externalController.load())
    {
        controller->queueIncomingMidi(message);
        handOversInProgress.fetch_sub(1);
        return;
    }
    handOversInProgress.fetch_sub(1);

    if (isDroppedFromDevices(message))
        return;

    if (!isChannelAllowed(message.getChannel()))
        return;

    MidiMessage m(message);
    // A stamp of exactly 0 counts as none and becomes the present moment on the same clock that
    // setStreamTime measured against.
    if (m.getTimeStamp() == 0.0)
        m.setTimeStamp(Time::getMillisecondCounter() / 1000.0);
    m.addToTimeStamp(streamTimeOffset.load());

    if (m.isNoteOn())
    {
        // Changed before metering, recording and monitoring, so all three get the same velocity.
        if (useFullVelocity)
            m.setVelocity(1.0f);
        levelMeasurer.processMidiLevel(m.getFloatVelocity());
    }

    if (recording)
    {
        const std::lock_guard<std::mutex> sl(takeLock);
        // Asked again under the lock, as stopRecording clears the flag while holding it: once that
        // returns, nothing more joins the take. The first test spares the lock when nothing is
        // being recorded.
        if (recording)
            take.addEvent(m, 0.0);
    }

    // Held during the whole delivery, so removeLiveInputNode waits for it and the node can be
    // destroyed afterwards. A node must not register or unregister from within its
    // midiMessageReceived, as that would change the list being walked.
    const ScopedLock sl(liveNodesLock);
    if (!liveNodes.empty())
    {
        for (size_t i = liveNodes.size(); i-- > 0;)
            liveNodes[i]->midiMessageReceived(m);
    }
    else if (!recording && m.isNoteOn())
    {
        // heard nowhere: worth telling the user, on the message thread
        postUpdate();
    }
}

// Null when end-to-end is off, so callers must check. The device keeps no pointer to the new node;
// the node adds itself in prepareToPlay.
AudioNode* MidiInputDevice::createLiveInputNode() { return endToEnd ? new MidiInputAudioNode(*this) : nullptr; }

void MidiInputDevice::addLiveInputNode(MidiInputAudioNode* node)
{
    const ScopedLock sl(liveNodesLock);
    // A node prepared twice without a release is listed once, or it would play each message twice.
    if (std::find(liveNodes.begin(), liveNodes.end(), node) == liveNodes.end())
        liveNodes.push_back(node);
}

void MidiInputDevice::removeLiveInputNode(MidiInputAudioNode* node)
{
    const ScopedLock sl(liveNodesLock);
    liveNodes.erase(std::remove(liveNodes.begin(), liveNodes.end(), node), liveNodes.end());
}

void MidiInputDevice::asyncUpdateCallback()
{
    if (mainWindow == nullptr)
        return;
    mainWindow->showMidiLossWarning(this, nullptr, false);
}

//==============================================================================
String MidiInputDevice::prepareToRecord(double startTime, double, int)
{
    {
        const std::lock_guard<std::mutex> sl(takeLock);
        recordStartTime = startTime;
        take.clear();
    }
    isLoopRecording = mainWindow != nullptr && mainWindow->getCurrentEdit() != nullptr
                      && mainWindow->getCurrentEdit()->isLoopPlayback();
    return port != nullptr ? String() : String("Couldn't open the midi port");
}

bool MidiInputDevice::startRecording()
{
    if (!recording && port != nullptr)
    {
        // Done before the flag goes up, so the first recorded event already has the new offset: a
        // message arriving now is stamped recordStartTime. A call while recording leaves the
        // offset alone and returns true.
        setStreamTime(recordStartTime);
        recording = true;
    }
    return recording;
}

// Keeps the take, which applyRecordingToEdit or getTakeCopy reads afterwards.
void MidiInputDevice::stopRecording()
{
    const std::lock_guard<std::mutex> sl(takeLock);
    isLoopRecording = false;
    recording = false;
}

MidiMessageSequence MidiInputDevice::getTakeCopy() const
{
    const std::lock_guard<std::mutex> sl(takeLock);
    return take;
}

//==============================================================================
void MidiInputDevice::setKeyNote(int index, int keyCode, int modifiers)
{
    if (index < 0 || index >= numComputerKeys)
        return;
    keyCodes[index] = keyCode;
    keyModifiers[index] = modifiers;
    if (auto* us = UserSettings::getInstance())
        us->setValue("keyNote" + String(index), KeyPress(keyCode, ModifierKeys(modifiers)).getTextDescription());
}

// Compares each key with its state at the last poll and sends a note only when that changed, so a
// held key does not repeat. The modifiers must match exactly: pressing another one while a key is
// held ends its note. Key i plays baseNote + i.
bool MidiInputDevice::pollKeyboardInput()
{
    if (!usePCKeyboard)
        return false;

    const int mods = ModifierKeys::getCurrentModifiers().getRawFlags();
    bool changed = false;
    for (int i = 0; i < numComputerKeys; ++i)
    {
        const bool down =
            keyCodes[i] != 0 && keyModifiers[i] == mods && NativeDesktopWindow::isKeyCurrentlyDown(keyCodes[i]);
        const bool wasDown = ((keysDown >> i) & 1u) != 0;
        if (down != wasDown)
        {
            midiMessageReceived(down ? MidiMessage::noteOn(channel, baseNote + i, 1.0f)
                                     : MidiMessage::noteOff(channel, baseNote + i));
            keysDown = down ? (keysDown | (1u << i)) : (keysDown & ~(1u << i));
            changed = true;
        }
    }
    return changed;
}

void MidiInputDevice::releaseComputerKeys()
{
    for (int i = 0; i < numComputerKeys; ++i)
        if ((keysDown >> i) & 1u)
            midiMessageReceived(MidiMessage::noteOff(channel, baseNote + i));
    keysDown = 0;
}

// Needs both a program and a fixed channel. Programs are stored from 1 and sent from 0, so 25 goes
// out as 24.
void MidiInputDevice::sendProgramChange()
{
    if (program > 0 && channel > 0)
        midiMessageReceived(MidiMessage::programChange(channel, program - 1));
}

//==============================================================================
namespace
{
// A note without a paired note-off ends at its own start. The pairing must be up to date, so
// pairNoteOffs comes first.
double noteOffTime(const MidiMessageSequence::MidiEventHolder& e) noexcept
{
    return e.noteOffObject != nullptr ? e.noteOffObject->message.getTimeStamp() : e.message.getTimeStamp();
}

MidiMessage stamped(const MidiMessage& m, double time)
{
    MidiMessage copy(m);
    copy.setTimeStamp(time);
    return copy;
}

// Stamps are compared exactly, which works because equal passes are computed in the same way. The
// sizes are checked before memcmp, so it never reads past the shorter message.
bool sameEvents(const MidiMessageSequence& a, const MidiMessageSequence& b) noexcept
{
    if (a.getNumEvents() != b.getNumEvents())
        return false;
    for (int i = 0; i < a.getNumEvents(); ++i)
    {
        const auto& x = a.getEvent(i)->message;
        const auto& y = b.getEvent(i)->message;
        if (x.getTimeStamp() != y.getTimeStamp() || x.getRawDataSize() != y.getRawDataSize()
            || std::memcmp(x.getRawData(), y.getRawData(), (size_t) x.getRawDataSize()) != 0)
            return false;
    }
    return true;
}

bool isPairedNoteOff(const MidiMessageSequence& seq, const MidiMessageSequence::MidiEventHolder* e) noexcept
{
    for (int i = 0; i < seq.getNumEvents(); ++i)
        if (seq.getEvent(i)->noteOffObject == e)
            return true;
    return false;
}
} // namespace

// Works on a copy of the take. A looped recording that ran past markOut is cut into passes, each
// laid over the same loop range; anything else is trimmed to one stretch. Either way the events
// reach addRecordingToTrack with times counted from the start it is given.
void MidiInputDevice::applyRecordingToEdit(Track* track, double recordStart, double recordEnd, bool looped,
                                           double markIn, double markOut, bool discard)
{
    MidiMessageSequence seq;
    {
        const std::lock_guard<std::mutex> sl(takeLock);
        // Discarding leaves an empty copy, so the next test returns. A missing track returns there
        // too, but keeps the take.
        if (discard)
            take.clear();
        seq = take;
    }
    if (seq.getNumEvents() == 0 || track == nullptr)
        return;

    seq.pairNoteOffs();

    // Without a fixed channel the first one found in the take serves for all: events on channels 3
    // and then 5 both end up on 3. A take with no channel messages leaves c at 0.
    int c = channel;
    if (c <= 0)
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const int ch = seq.getEvent(i)->message.getChannel();
            if (ch >= 1 && ch <= 16)
            {
                c = ch;
                break;
            }
        }
    if (c > 0)
        for (int i = 0; i < seq.getNumEvents(); ++i)
            if (seq.getEvent(i)->message.getChannel() > 0)
                seq.getEvent(i)->message.setChannel(c);

    if (manualAdjustMs != 0.0)
        seq.addTimeToMessages(manualAdjustMs * 0.001);

    const double loopLength = markOut - markIn;

    // a loop without length has no passes: such a take is handled as a linear one
    if (looped && recordEnd > markOut && loopLength > 0.0)
    {
        // passes after the take's last event would be empty; a tiny loop over a
        // long take is bounded rather than left to run for ever
        const double lastEvent = seq.getEndTime();
        // The smallest limit wins. For a loop from 4 to 8 s, recorded from 4 to 17 with the last
        // event at 14.5, they are 5, 3 and 10000, so three passes run. A last event before markIn
        // gives zero or less, and the loop does not run at all.
        const double numPasses = std::min({ std::trunc((recordEnd - recordStart) / loopLength) + 2.0,
                                            std::floor((lastEvent - markIn) / loopLength) + 1.0, 10000.0 });
        MidiMessageSequence previousPass;
        for (int p = 0; p < (numPasses > 0.0 ? (int) numPasses : 0); ++p)
        {
            // Take times run straight on across the wraps, so pass p covers its own stretch: with
            // marks at 4 and 8, pass 1 is 8 to 12.
            const double ps = markIn + p * loopLength, pe = ps + loopLength;
            MidiMessageSequence pass;
            for (int i = 0; i < seq.getNumEvents(); ++i)
            {
                const auto* e = seq.getEvent(i);
                const double t = e->message.getTimeStamp();
                if (e->message.isNoteOn())
                {
                    const double f = noteOffTime(*e);
                    // A note sounding across a wrap is split, each piece with its own note-off. In
                    // a loop from 4 to 8, a note from 7 to 9 gives 3 to 4 in the first pass and 0
                    // to 1 in the second, counted from markIn.
                    if (f > ps && t < pe)
                    {
                        pass.addEvent(stamped(e->message, t < ps ? 0.0 : std::fmod(t - markIn, loopLength)));
                        pass.addEvent(MidiMessage::noteOff(e->message.getChannel(), e->message.getNoteNumber()),
                                      f >= pe ? loopLength : std::fmod(f - markIn, loopLength));
                    }
                }
                else if (!e->message.isNoteOff() && t >= ps && t < pe)
                {
                    pass.addEvent(stamped(e->message, std::fmod(t - markIn, loopLength)));
                }
            }
            // A pass that only repeats the one before holds nothing but notes
            // sustained right through it: merging it again would stack an
            // identical copy of each on the clip, pass after pass.
            if (pass.getNumEvents() > 0 && !sameEvents(pass, previousPass))
            {
                // Copied before the call, because addRecordingToTrack quantises the pass in place
                // and the next comparison needs the times as played.
                previousPass = pass;
                addRecordingToTrack(*track, pass, markIn, markOut, true, c);
            }
        }
    }
    else
    {
        auto* edit = track->getEdit();
        // Events up to half a second after the end still count in a plain recording, while a punch
        // below sets the cutoff to its own end.
        double start = recordStart, end = recordEnd, cutoff = recordEnd + 0.5;

        if (edit != nullptr && edit->isRecordPunchInOut() && recordStart < markOut)
        {
            // a punch that ended before its punch-in keeps the take for the next try
            if (recordEnd <= markIn)
                return;
            start = std::max(recordStart, markIn);
            // A punch lasts at least 0.1 s. With marks at 4 and 8, a recording from 2 to 10 gives
            // 4 to 8, and one that stops at 4.05 gives 4 to 4.1.
            end = recordEnd < start + 0.1 ? start + 0.1 : (recordEnd > markOut ? markOut : recordEnd);
            cutoff = end;
        }
        else if (edit != nullptr && edit->getNumCountInBeats() > 0)
        {
            if (auto* ph = PlayHead::getInstance())
                start = std::max(recordStart, ph->getPlayRangeStart());
        }

        MidiMessageSequence trimmed;
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const auto* e = seq.getEvent(i);
            const double t = e->message.getTimeStamp();
            if (e->message.isNoteOn())
            {
                if (t > cutoff)
                    continue;
                const bool hasOff = e->noteOffObject != nullptr;
                double f = noteOffTime(*e);
                double newT = t;
                if (t < start)
                {
                    // A note begun too early survives only if it still sounds at the start. With a
                    // start of 4, one from 3.5 to 5 becomes 4 to 5 and one from 3 to 3.8 is
                    // dropped. Its end is capped at the range's end, so its note-off passes the
                    // cutoff test below.
                    if (!hasOff || f <= start)
                        continue;
                    newT = start;
                    f = std::min(f, end);
                }
                trimmed.addEvent(stamped(e->message, newT));
                if (hasOff && f <= cutoff)
                    trimmed.addEvent(stamped(e->noteOffObject->message, f));
            }
            else if (e->message.isNoteOff() && isPairedNoteOff(seq, e))
            {
                continue; // travels with its note-on
            }
            else if (t >= start && t <= cutoff)
            {
                trimmed.addEvent(e->message);
            }
        }

        // addRecordingToTrack expects times counted from the start it gets.
        trimmed.addTimeToMessages(-start);
        if (trimmed.getNumEvents() > 0)
            addRecordingToTrack(*track, trimmed, start, end, false, c);
    }

    const std::lock_guard<std::mutex> sl(takeLock);
    // Reached once the take has been dealt with; the early returns above leave it in place.
    take.clear();
}

// Changes seq in place. The events are merged into the track's clips where the mode or a loop pass
// asks for it and the track accepts them; otherwise they get a new clip. Transactions begun before
// and after keep the recording apart from other undo steps.
void MidiInputDevice::addRecordingToTrack(Track& track, MidiMessageSequence& seq, double start, double end,
                                          bool isLoopPass, int midiChannel)
{
    auto* edit = track.getEdit();
    if (edit == nullptr)
        return;

    if (quantisation.isActive())
        for (int i = seq.getNumEvents(); --i >= 0;)
        {
            // The grid lies in edit time, so start is added for rounding and taken off again.
            // Note-offs round up: on a half-second grid, a note from 1.1 to 1.2 becomes 1.0 to
            // 1.5, where rounding its end to the nearest line would leave it no length.
            auto& m = seq.getEvent(i)->message;
            if (m.isNoteOff())
                m.setTimeStamp(quantisation.roundTimeUp(start + m.getTimeStamp(), edit) - start);
            else if (m.isNoteOn())
                m.setTimeStamp(quantisation.roundTimeToNearest(start + m.getTimeStamp(), edit) - start);
        }

    auto& um = edit->getUndoManager();
    um.beginNewTransaction(String());

    // Loop passes try to merge in every mode, so that they can gather in one clip. If the track
    // refuses, the code below makes a clip, which a later pass may then join.
    if ((mergeRecordings || isLoopPass) && track.mergeInMidiRecording(seq, start))
    {
        um.beginNewTransaction(String());
        return;
    }

    // Rounding can change the order of events, so they are sorted and paired afresh before the
    // length is taken.
    seq.sort();
    seq.pairNoteOffs();
    // Long enough for the last event: from 4 to 6 s with an event at 2.4, the clip lasts 2.4 s
    // instead of 2.
    const double length = std::max(end - start, seq.getEndTime());

    // Must come before the insertion, or it would cut the new clip as well. A loop pass skips it,
    // since it would erase the pass before it.
    if (replaceExisting && !isLoopPass)
        track.deleteRegion(start, start + length);

    if (auto* clip = dynamic_cast<MidiClip*>(
            track.insertNewClip("new midi clip", "midi", start, length, 0.0, MediaId(), false, false, nullptr)))
    {
        MidiMessageSequence events(seq);
        // Back to edit time, using the start the clip really has instead of the one asked for.
        events.addTimeToMessages(clip->getStart());
        clip->addRecordedSequence(events);
        clip->setMidiChannel(midiChannel, true);
        // The stored program counts from 1 and the value is scaled by 128: program 25 is written
        // as 24 * 128 = 3072.
        if (program > 0)
            clip->getMidiList().insertControllerEvent(0x1001, 0.0, (program - 1) * 128, &um);

        if (mainWindow != nullptr)
        {
            mainWindow->select(clip, false);
            mainWindow->makeSelectionVisible();
        }
    }

    um.beginNewTransaction(String());
}
