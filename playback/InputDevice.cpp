/*
 * Keeps an input's settings and decides from its panel position whether it is connected and from
 * its track position where it records. The constructor loads the stored values, and the setters
 * keep the stored copies in step under keys built by getSettingName. getTargetTrack joins the
 * enabled flag, the connection and the clamped position into a track. The two static functions at
 * the end shift the positions of the device manager's inputs when an edit's tracks change.
 */
#include "playback/InputDevice.h"

#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "midi/MidiInputDevice.h"
#include "playback/DeviceManager.h"
#include "wave/WaveInputDevice.h"
#include "ui/MainWindow.h"
#include "library/core/Utf8.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// Marks an input that has no place in the panel. It lies far below the 0.7 threshold of
// isConnectedAt, and exact comparison works because the same constant is assigned.
const float unplacedPosition = 1.234e-05f;

String numberText(double value) { return String(value, 0); }

bool isConnectedAt(float x) { return x > 0.7f; }
} // namespace

InputDevice::InputDevice(const char* type, const String& deviceName)
    : SelectableClass(type), typeName(type), name(deviceName)
{
    // The setting keys are built from typeName and name, so both must be set before these reads.
    targetTrackPosition = getAppSetting(getSettingName("_track"), numberText(0.49)).toDouble();
    panelPosition = getAppSetting(getSettingName("_x"), numberText(0.0)).toFloat();
    alias = getAppSetting(getSettingName("_alias"));
    defaultAlias = name;
}

InputDevice::~InputDevice() = default;

String InputDevice::getSelectableDescription() { return name + " (" + typeName + ")"; }

String InputDevice::getSettingName(const char* suffix) const { return typeName + "in_" + name + suffix; }

bool InputDevice::isConnectedToTrack() const { return isConnectedAt(panelPosition); }

String InputDevice::getAlias() const { return alias.isNotEmpty() ? alias : defaultAlias; }

void InputDevice::setAlias(const String& newAlias)
{
    if (alias == newAlias)
        return;

    // Choosing the default name drops the override, so the input follows later results of
    // makeDefaultAlias instead of a fixed copy.
    if (newAlias == defaultAlias)
    {
        alias = String();
        removeAppSetting(getSettingName("_alias"));
    }
    else
    {
        alias = utf8::cutToBytes(newAlias, 20);
        setAppSetting(getSettingName("_alias"), newAlias);
    }

    changed();

    if (mainWindow != nullptr)
        if (auto* edit = mainWindow->getCurrentEdit())
            edit->changed();
}

// A name of up to 20 characters is used whole. A longer one is cut but keeps a closing bracketed
// part: "Line Input Channel (HD2)" gives the suffix "HD2", is cut to 17 bytes as "Line Input
// Channe", loses the broken last word and becomes "Line Input (HD2)".
void InputDevice::makeDefaultAlias()
{
    String candidate = name;

    if (candidate.length() > 20)
    {
        String suffix;
        const String trimmed = name.trim();

        if (name.containsChar('(') && trimmed.endsWithChar(')'))
            suffix = name.afterLastOccurrence("(", false, true).beforeFirstOccurrence(")", false, false).trim();

        // A long suffix still leaves 10 bytes for the front, so the result can exceed 20.
        const int keep = std::max(10, 20 - suffix.length());
        candidate = utf8::cutToBytes(candidate, keep).trim();

        if (candidate.containsChar(' '))
            candidate = candidate.beforeLastOccurrence(" ", false, false);
        candidate = candidate.trim();

        if (suffix.isNotEmpty())
            candidate = candidate + " (" + suffix + ")";

        while (candidate.endsWithChar('+') || candidate.endsWithChar('-'))
            candidate = candidate.withoutLastChars(1).trim();
    }

    // Emptied while the others are compared, so this input never meets itself.
    defaultAlias = String();

    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        const int count = isMidi() ? dm->getNumMidiInputs() : dm->getNumWaveInputs();

        for (int i = count; --i >= 0;)
        {
            InputDevice* other = isMidi() ? static_cast<InputDevice*>(dm->getMidiInput(i))
                                          : static_cast<InputDevice*>(dm->getWaveInput(i));
            if (other == nullptr)
                continue;

            const String otherAlias = other->getAlias();
            if (otherAlias.isNotEmpty() && otherAlias == candidate)
            {
                // On a clash the short form gives way to up to 40 bytes of the full name, where a
                // later difference can still show.
                candidate = utf8::cutToBytes(name, 40);
                break;
            }
        }
    }

    defaultAlias = candidate;
}

//==============================================================================
namespace
{
double clampToTracks(Edit* edit, double position)
{
    if (edit == nullptr)
        return position;
    // The 0.01 keeps the integer part on the last track: with 4 tracks, 7.0 becomes 3.99, so track
    // 3. With no tracks the limit is negative and the outer max gives 0.
    return std::max(0.0, std::min(position, edit->getNumTracks() - 0.01));
}
} // namespace

void InputDevice::setTargetTrackPosition(Edit* edit, double position)
{
    position = clampToTracks(edit, position);

    if (position != targetTrackPosition)
    {
        setAppSetting(getSettingName("_track"), numberText(position));
        targetTrackPosition = position;
    }
}

double InputDevice::getTargetTrackPosition(Edit* edit) const { return clampToTracks(edit, targetTrackPosition); }

Track* InputDevice::getTargetTrack(Edit* edit) const
{
    if (edit == nullptr || !isEnabled() || !isConnectedToTrack())
        return nullptr;
    return edit->getTrack((int) getTargetTrackPosition(edit));
}

void InputDevice::storePanelPosition() { setAppSetting(getSettingName("_x"), numberText(panelPosition)); }

void InputDevice::setPanelPosition(double x)
{
    if ((double) panelPosition == x)
        return;

    // Must be read before panelPosition changes: the edit is marked only when the connection
    // changes, not on every move.
    const bool wasConnected = isConnectedToTrack();
    panelPosition = (float) x;
    const bool nowConnected = isConnectedAt((float) x);
    storePanelPosition();

    if (wasConnected != nowConnected && mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
}

bool InputDevice::isUnplaced() const noexcept { return panelPosition == unplacedPosition; }

void InputDevice::setUnplaced()
{
    if (panelPosition == unplacedPosition)
        return;

    const bool wasConnected = isConnectedToTrack();
    panelPosition = unplacedPosition;
    storePanelPosition();

    if (wasConnected && mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
}

//==============================================================================
void InputDevice::tracksInserted(Edit& edit, int index)
{
    // The edit must already hold the new track, because the new position is clamped to its track
    // count. Inserting at 2 moves 2.49 to 3.49; inserting at 3 leaves it.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (int i = dm->getNumInputDevices(); --i >= 0;)
            if (auto* input = dm->getInputDevice(i))
            {
                const double pos = input->getTargetTrackPosition(&edit);
                if (pos >= index)
                    input->setTargetTrackPosition(&edit, pos + 1.0);
            }
}

void InputDevice::trackDeleted(Edit& edit, int index)
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (int i = dm->getNumInputDevices(); --i >= 0;)
            if (auto* input = dm->getInputDevice(i))
            {
                // Read unclamped: the edit has already lost the track, and a
                // position on the old last track still belongs to it.
                const double pos = input->targetTrackPosition;
                // Comparing whole track numbers leaves an input on the deleted track in place:
                // deleting track 2 turns 3.49 into 2.49, but 2.49 stays and then means the track
                // that moved up.
                if ((int) pos > index)
                    input->setTargetTrackPosition(&edit, pos - 1.0);
            }
}
