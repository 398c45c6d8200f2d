/*
 * Ties a track to one ReWire device that ReWireSystem owns and several filters may share.
 * setDevice borrows the device and picks two of its audio channels by name. initialise then turns
 * those names into indexes, and applyToBuffer renders with them. Between playbacks a timer rereads
 * the device's buses, channels and panel state through the library's function table, and the
 * property pane is refreshed when they differ. The device pointer is borrowed, so most uses first
 * ask ReWireSystem::isLiveDevice whether it still exists.
 */
#include "filters/rewire/ReWireFilter.h"

#include "filters/FilterComponent.h"
#include "filters/rewire/ReWireClass.h"
#include "filters/rewire/ReWireDevice.h"
#include "filters/rewire/ReWireLibrary.h"
#include "filters/rewire/ReWireSystem.h"
#include "library/core/Logger.h"
#include "library/graphics/Path.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "playback/SampleBuffer.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

#include <cstring>

using namespace VOKA;

namespace
{
// Stops at the first zero byte or at capacity, whichever comes first, so a name that fills its
// whole array without a terminator is still read within bounds.
String nameFrom(const char* text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return String(text, (int) n);
}

/** The number at the start of a list entry ("3. Synth" is 3), counted from 1. */
int entryNumber(const String& value) { return value.toInt(); }
} // namespace

// Brings the ReWire system up if it isn't open yet, but opens no device: that waits for
// editAttached or a choice by the user. A failure is kept in errorText, which the "device"
// property shows.
ReWireFilter::ReWireFilter(Edit*) : AudioFilter(String("ReWire"))
{
    if (isReWireEnabled(true))
        ReWireSystem::getInstance(errorText);
}

ReWireFilter::~ReWireFilter()
{
    // The timer goes first, so that no tick runs updateLists on a filter that is giving up its
    // device.
    stopTimer();
    letGoOfDevice();
}

// Gives back the use that openDevice counted for this filter. The device object itself stays with
// the system, which can hand it to the next filter that asks.
void ReWireFilter::letGoOfDevice()
{
    // the system may have been shut down (and its devices deleted) before us
    if (ReWireSystem::isLiveDevice(device))
        --device->useCount;
    device = nullptr;
}

StringArray ReWireFilter::getDeviceChannelNames() const
{
    return device != nullptr ? device->getChannelNames() : StringArray();
}

// Makes the property pane read the values again, but only while this filter is the selected
// object; otherwise there is nothing on show to refresh.
void ReWireFilter::reselectInMainWindow()
{
    if (mainWindow != nullptr && mainWindow->isSelected(this))
        mainWindow->sendSelectionChangeMessage();
}

// The answer is also empty when ReWire is switched off or the device is already held, so an empty
// string doesn't prove that a device was opened.
String ReWireFilter::setDevice(const String& name)
{
    String error;
    if (!isReWireEnabled(true))
        return error;

    auto* system = ReWireSystem::getInstance(error);
    if (system == nullptr)
        return error;

    // Asking again for the device already held returns before the transport is touched, so
    // playback isn't interrupted for nothing.
    if (device != nullptr && name == deviceName)
        return error;

    TransportControl::getInstance()->stop(false, true);

    // The new device is opened before the old one is let go. If opening fails, the filter keeps
    // its former device, name and channels.
    if (auto* d = system->openDevice(name, error))
    {
        letGoOfDevice();
        device = d;
        deviceName = name;
        const StringArray& names = d->getChannelNames();
        if (names.size() > 0)
        {
            // A channel name that the new device also has is kept. Otherwise left takes the first
            // channel and right the second; a device with one channel feeds both sides from it.
            // With no channels at all, the old names stay.
            if (names.indexOf(leftChannelName) < 0)
                leftChannelName = names[0];
            if (names.indexOf(rightChannelName) < 0)
                rightChannelName = names.size() > 1 ? names[1] : names[0];
        }
        // From here on timerTick polls the device, since its buses, channels and panel can change
        // without the filter being told.
        startTimer(2000);
    }

    // An empty name means that no device was ever chosen, as when a new filter is attached to an
    // edit. The lookup then fails too, but the user isn't bothered with it.
    if (name.isNotEmpty() && error.isNotEmpty() && mainWindow != nullptr)
        mainWindow->showErrorBubble("ReWire error - Couldn't open device: " + error);

    updateLists();
    changed();
    reselectInMainWindow();
    return error;
}

bool ReWireFilter::updateLists()
{
    // The system may have deleted the device since the last call. The pointer is dropped without
    // touching useCount, which went with the device.
    if (device != nullptr && !ReWireSystem::isLiveDevice(device))
        device = nullptr;
    if (device == nullptr)
    {
        panelRunning = 0;
        return false;
    }

    auto* system = ReWireSystem::getInstanceIfOpen();
    if (system == nullptr)
        return false;
    const auto& lib = system->getLibrary();
    const int32 h = device->getHandle();

    StringArray newBuses;
    BrwEventInfo eventInfo;
    std::memset(&eventInfo, 0, sizeof(eventInfo));
    const int r = lib.getEventInfo(h, &eventInfo);
    if (r == brwResultOk)
    {
        // Used buses are bits packed into 32-bit words: bus 37 is bit 5 of word 1 and is listed as
        // "38. name". The loop ends at 254, the highest bus clampBus lets through.
        for (int b = 0; b < 255; ++b)
            if ((eventInfo.usedBuses[b / 32] >> (b % 32)) & 1u)
            {
                BrwBusInfo busInfo;
                std::memset(&busInfo, 0, sizeof(busInfo));
                // A bus whose details can't be read is left out of the list, and the others are
                // still offered. Since each entry carries its own number, a gap doesn't shift the
                // rest.
                if (lib.getBusInfo(h, b, &busInfo) != brwResultOk)
                    continue;
                String busName = nameFrom(busInfo.name, sizeof(busInfo.name)).trim();
                if (busName.isEmpty())
                    busName = "(unnamed)";
                newBuses.add(String(b + 1) + ". " + busName);
            }
    }
    else
        Logger::writeToLog("ReWire - " + getReWireErrorText(r));

    // The comparison has to come before the assignment, which overwrites the old list. The same
    // order is kept for the channels and the panel below.
    const bool busesChanged = newBuses != busNames;
    busNames = newBuses;

    StringArray newChannels;
    BrwBusInfo chosen;
    std::memset(&chosen, 0, sizeof(chosen));
    // Only the channels of the currently chosen bus are listed, so this must run again whenever
    // bus changes. If the bus can't be read, the channel list ends up empty.
    if (lib.getBusInfo(h, bus, &chosen) == brwResultOk)
        for (int c = 0; c < 16; ++c)
            if ((chosen.usedChannels >> c) & 1u)
            {
                BrwChannelInfo channelInfo;
                std::memset(&channelInfo, 0, sizeof(channelInfo));
                if (lib.getChannelInfo(h, bus, c, &channelInfo) == brwResultOk)
                    newChannels.add(String(c + 1) + ". " + nameFrom(channelInfo.name, sizeof(channelInfo.name)));
            }
    const bool channelsChanged = newChannels != channelNames;
    channelNames = newChannels;

    int32 running = 0;
    // A failed query counts as a panel that isn't running.
    const int newPanelRunning = (lib.isPanelRunning(h, &running) == brwResultOk && running != 0) ? 1 : 0;
    const bool panelChanged = newPanelRunning != panelRunning;
    panelRunning = newPanelRunning;

    return busesChanged || channelsChanged || panelChanged;
}

// Asks about the filter's own bus and channel and ignores the channel passed in, because
// applyToBuffer sends the MIDI there. False means the device has no name for the note, or none
// could be read.
bool ReWireFilter::getNameForMidiNote(int note, int, String& nameOut)
{
    auto* system = ReWireSystem::getInstanceIfOpen();
    if (system == nullptr || !ReWireSystem::isLiveDevice(device))
        return false;
    BrwNoteInfo info;
    std::memset(&info, 0, sizeof(info));
    if (system->getLibrary().getNoteInfo(device->getHandle(), bus, channel, note, &info) != brwResultOk
        || info.hasName == 0)
        return false;
    nameOut = nameFrom(info.name, sizeof(info.name));
    return nameOut.isNotEmpty();
}

// After restoreFromXml only the device's name is known; this is the step that opens it. If the
// device is already held, setDevice returns at once.
void ReWireFilter::editAttached() { (void) setDevice(deviceName); }

// Until a device is really held the general name is used, even if a name was restored from a saved
// edit.
String ReWireFilter::getName() const { return device != nullptr ? deviceName : String("ReWire Device"); }

Path* ReWireFilter::createIcon()
{
    // two applications side by side, each with its socket, joined by an arched cable
    auto* icon = new Path();
    icon->addRoundedRectangle(0.0f, 40.0f, 34.0f, 30.0f, 5.0f);
    icon->addRoundedRectangle(66.0f, 40.0f, 34.0f, 30.0f, 5.0f);
    icon->addRectangle(34.0f, 50.0f, 6.0f, 10.0f);
    icon->addRectangle(60.0f, 50.0f, 6.0f, 10.0f);
    // The cable is a closed band: out along the higher curve, 8 units inwards, then back along a
    // flatter one. Their middles lie at y = 15 and y = 23, so it is 8 thick at the top as well.
    icon->startNewSubPath(12.0f, 40.0f);
    icon->quadraticTo(50.0f, -10.0f, 88.0f, 40.0f);
    icon->lineTo(80.0f, 40.0f);
    icon->quadraticTo(50.0f, 6.0f, 20.0f, 40.0f);
    icon->closeSubPath();
    return icon;
}

Component* ReWireFilter::createFilterComponent()
{
    return new TextOnlyFilterComponent(this, createIcon(), 0.2f, false);
}

Colour ReWireFilter::getColour() const { return SchemeColours::builtInFilterBackground; }

SelectableClass* ReWireFilter::getSelectableClass() { return ReWireClass::getInstance(); }

void ReWireFilter::getChannelNames(StringArray* inputNames, StringArray* outputNames)
{
    if (inputNames != nullptr)
    {
        inputNames->add("Left");
        inputNames->add("Right");
    }
    if (outputNames != nullptr)
    {
        outputNames->add(leftChannelName);
        outputNames->add(rightChannelName);
    }
}

//==============================================================================
void ReWireFilter::initialise(double sampleRate, int blockSize)
{
    if (!ReWireSystem::isLiveDevice(device))
        return;
    const StringArray& names = device->getChannelNames();
    // indexOf gives -1 for a name the device lacks, and max turns that into channel 0. Doing the
    // lookup here spares applyToBuffer any string work; a changed name therefore takes effect at
    // the next initialise.
    leftChannel = std::max(0, names.indexOf(leftChannelName));
    rightChannel = std::max(0, names.indexOf(rightChannelName));
    device->prepareToPlay(sampleRate, blockSize, leftChannel, rightChannel, getEdit());
}

void ReWireFilter::deinitialise()
{
    if (ReWireSystem::isLiveDevice(device))
        device->releaseChannels();
}

void ReWireFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi, double,
                                 double editTime)
{
    if (buffer == nullptr || device == nullptr)
        return;
    // The device fills a left and a right channel, so a mono or wider buffer is brought to exactly
    // two before rendering.
    if (buffer->getNumChannels() != 2)
        buffer->setSize(2, buffer->getNumSamples(), true);
    device->renderBlock(editTime, buffer, startSample, numSamples, leftChannel, rightChannel, midi, bus, channel);
}

void ReWireFilter::timerTick()
{
    if (updateLists())
        reselectInMainWindow();
}

//==============================================================================
void ReWireFilter::setPropertyValue(const String& propertyName, const String& value)
{
    if (propertyName == "enabled")
        setEnabled(value.toInt() != 0);
    else if (propertyName == "choose device<p>")
    {
        String error;
        auto* system = ReWireSystem::getInstance(error);
        if (system == nullptr || system->getNumDevices() == 0)
        {
            if (mainWindow != nullptr)
                mainWindow->showErrorBubble("Can't find any ReWire devices!");
            return;
        }
        const StringArray names = system->getDeviceNames();
        StandardPopupMenu menu;
        for (int i = 0; i < names.size(); ++i)
            menu.addItem(i + 1, names[i]);
        // The filter may be deleted while the menu is open. The handle tells whether it still
        // exists, and must be asked before any member is used again.
        const SelectableHandle self(this);
        // Item ids start at 1, so a result of 0 or less means nothing was chosen, and id 1 stands
        // for names[0].
        const int chosen = menu.show();
        if (self.isValid() && chosen > 0 && chosen <= names.size())
            (void) setDevice(names[chosen - 1]);
    }
    else if (propertyName == "left channel" || propertyName == "right channel")
    {
        // A reference, so that the steps below serve both sides.
        String& target = propertyName == "left channel" ? leftChannelName : rightChannelName;
        if (value == target)
            return;
        auto* transport = TransportControl::getInstance();
        // Must be read before stop, or playback could not be resumed afterwards.
        const bool wasPlaying = transport->isPlaying();
        transport->stop(false, true);
        target = value;
        changed();
        if (mainWindow != nullptr)
            mainWindow->markCurrentEditChanged();
        updateLists();
        if (wasPlaying)
            transport->play();
    }
    else if (propertyName == "launch editor...")
    {
        auto* system = ReWireSystem::getInstanceIfOpen();
        if (system != nullptr && ReWireSystem::isLiveDevice(device))
        {
            const int r = system->getLibrary().launchPanel(device->getHandle());
            if (r != brwResultOk)
            {
                const String text(getReWireErrorText(r));
                Logger::writeToLog("ReWire - " + text);
                if (mainWindow != nullptr)
                    mainWindow->showErrorBubble("ReWire error opening interface: " + text);
            }
            // Picks up the panel's new state at once instead of at the next timer tick; the
            // "warning" property depends on it.
            updateLists();
        }
    }
    else if (propertyName == "midi bus")
    {
        // This is the placeholder getPropertyValue gives for an empty list. Parsed as a number it
        // would wrongly select the first bus.
        if (value == "<none>")
            return;
        // Entries count from 1 and bus from 0: "3. Synth" gives 2. Text without a number gives -1,
        // which clampBus raises to 0.
        const int newBus = clampBus(entryNumber(value) - 1);
        if (newBus != bus)
        {
            bus = newBus;
            // Another bus has other channels, so the channel list is read again for it.
            if (updateLists())
                reselectInMainWindow();
        }
    }
    else if (propertyName == "channel")
    {
        if (value == "<none>")
            return;
        const int newChannel = clampChannel(entryNumber(value) - 1);
        if (newChannel != channel)
        {
            channel = newChannel;
            changed();
        }
    }
    else
        AudioFilter::setPropertyValue(propertyName, value);
}

String ReWireFilter::getPropertyValue(const String& propertyName)
{
    // Finds the list entry for a stored index by its number, not its position, as unused buses and
    // channels are missing from the lists. The dot in the prefix keeps "1." from matching "11.
    // Pads".
    auto entryFor = [](const StringArray& list, int index) -> String {
        if (list.size() == 0)
            return "<none>";
        const String prefix = String(index + 1) + ".";
        for (int i = list.size(); --i >= 0;)
            if (list[i].startsWith(prefix.toCString()))
                return list[i];
        // The chosen bus or channel isn't in use on the device at present. Its bare number, such
        // as "5." for index 4, still shows what is set.
        return prefix;
    };

    if (propertyName == "enabled")
        return isEnabled() ? "1" : "0";
    if (propertyName == "device")
    {
        if (errorText.isNotEmpty())
            return "ReWire unavailable: " + errorText;
        return deviceName.isNotEmpty() ? deviceName : String("(no device open)");
    }
    if (propertyName == "left channel")
        return leftChannelName;
    if (propertyName == "right channel")
        return rightChannelName;
    if (propertyName == "midi bus")
        return entryFor(busNames, bus);
    if (propertyName == "channel")
        return entryFor(channelNames, channel);
    if (propertyName == "warning")
        return panelRunning != 0
                   ? String()
                   : String("(note: these channel lists may be blank when the device's UI is not running)");
    // Properties that act as buttons, such as "launch editor...", have no value and show their own
    // name.
    return propertyName;
}

//==============================================================================
XmlElement* ReWireFilter::createXml() const
{
    // Audio channels are saved by name, so they survive a device that lists them in another order.
    // Bus and channel are saved as indexes from 0.
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "ReWire");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("device", deviceName);
    e->setAttribute("channelL", leftChannelName);
    e->setAttribute("channelR", rightChannelName);
    e->setAttribute("bus", bus);
    e->setAttribute("channel", channel);
    return e;
}

void ReWireFilter::restoreFromXml(const XmlElement* state)
{
    if (state == nullptr)
        return;
    setEnabled(state->getAttributeBool("enabled", true));
    // Only the name is taken over; no device is opened until editAttached runs.
    deviceName = state->getAttribute("device", "");
    leftChannelName = state->getAttribute("channelL", "");
    rightChannelName = state->getAttribute("channelR", "");
    // A saved value may lie outside the range: 300 becomes 254 and -1 becomes 0.
    bus = clampBus(state->getAttributeInt("bus", 0));
    channel = clampChannel(state->getAttributeInt("channel", 0));
    changed();
}
