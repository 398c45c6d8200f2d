/*
 * Turns an output name into a route, which is either a device looked up by name at each question
 * or another track held by id. Restoring and setting both pass names to applyName, which resolves
 * "track n" against the tracks the edit has at that moment. An undoable change goes round through
 * SetTrackOutputCommand, which calls back into the direct path. Questions about names put the
 * destination track before the stored name, while device lookups try the stored name first and
 * then follow the destination.
 */
#include "model/TrackOutput.h"

#include "library/core/BitSet.h"
#include "library/core/StringArray.h"
#include "library/core/XmlElement.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/DeviceManager.h"
#include "playback/OutputDevice.h"

using namespace VOKA;

// The text is cut at the bracket so that digits in a track's name are not taken for its number,
// and trimmed so that the number comes last: "track 12 (Take 3)" becomes "track 12" and gives 12.
int TrackOutput::getTrackNumberFromName(const String& name)
{
    const int bracket = name.indexOfChar('(');
    return (bracket >= 0 ? name.substring(0, bracket) : name).trim().getTrailingNumber();
}

void TrackOutput::restoreFromXml(const XmlElement* outputDevices)
{
    outputName = String();
    destinationTrackId = MediaId();

    if (outputDevices != nullptr)
        for (auto* device = outputDevices->getFirstChild(); device != nullptr; device = device->getNextSibling())
            if (device->matchesTag("DEVICE"))
                applyName(device->getAttribute("name").trim());

    // A name such as "track 5" whose track is not loaded yet is not empty, so it escapes the
    // default and stays for reapplyOutput to resolve.
    if (outputName.isEmpty() && getDestinationTrack() == nullptr)
        outputName = defaultAudioOutputName;
}

// Saves the destination's present number, not the stored text: an output set as "track 3" whose
// destination has since moved to index 4 is written as "track 5".
XmlElement* TrackOutput::createXml() const
{
    auto* e = new XmlElement("OUTPUTDEVICES");
    auto* device = new XmlElement("DEVICE");
    device->setAttribute("name", getOutputName());
    e->appendChild(device);
    return e;
}

// Works from the stored text, not from the destination id held now.
void TrackOutput::reapplyOutput() { setOutputByName(outputName, false); }

void TrackOutput::setOutputByName(const String& name, bool undoable)
{
    auto* edit = owner.getEdit();

    // The command calls this method again with undoable false, which does the real work. A track
    // without an edit has no undo manager, so an undoable call then changes nothing.
    if (undoable)
    {
        if (edit != nullptr)
            edit->getUndoManager().perform(new SetTrackOutputCommand(*edit, owner.getIndex(), name));
        return;
    }

    // The tracks this one fed into, and those it feeds into now, play from
    // their inputs again: a freeze file made without this track's sound, or
    // with it, would no longer be right.
    unfreezeDestinations();
    applyName(name);
    // Called on both sides of applyName because each call can see just the route of its moment:
    // the first walks the old destinations, this one the new.
    unfreezeDestinations();

    if (edit != nullptr)
        edit->markAsChanged(false, true);
    owner.changed();
    owner.setFrozen(false);
}

// Walks the whole chain downstream, since a track further along also contains this one's sound
// through those between. The count ends the walk if the ids form a circle.
void TrackOutput::unfreezeDestinations()
{
    int depth = 0;
    for (auto* t = getDestinationTrack(); t != nullptr && depth < Edit::maxNumTracks; ++depth)
    {
        t->setFrozen(false);
        t = t->getOutput().getDestinationTrack();
    }
}

// The name is stored whether or not it leads to a track, so it can be resolved later. Without an
// edit, or with a name that lacks the lower-case "track " prefix, there is no destination.
void TrackOutput::applyName(const String& name)
{
    destinationTrackId = MediaId();
    outputName = name;

    auto* edit = owner.getEdit();
    if (edit == nullptr || !name.startsWith("track "))
        return;

    // Names count tracks from 1 and the edit from 0, so "track 3" asks for index 2. If track 2
    // already feeds track 1, then "track 2" set on track 1 is refused as a destination, which
    // keeps the routing free of loops.
    auto* destination = edit->getTrack(getTrackNumberFromName(name) - 1);
    if (destination != nullptr && destination != &owner && !destination->getOutput().feedsInto(&owner))
        destinationTrackId = destination->getMediaId();
}

void TrackOutput::setDefaultOutput(bool midi, bool undoable)
{
    setOutputByName(midi ? defaultMidiOutputName : defaultAudioOutputName, undoable);
}

// Looks the id up afresh at each call, so no pointer to a deleted track is kept. A default MediaId
// means no destination, and finding the owner itself counts as none.
Track* TrackOutput::getDestinationTrack() const
{
    auto* edit = owner.getEdit();
    if (edit == nullptr || destinationTrackId == MediaId())
        return nullptr;

    auto* t = edit->findTrackWithId(destinationTrackId);
    return t != &owner ? t : nullptr;
}

bool TrackOutput::feedsInto(const Track* t) const { return feedsInto(t, 0); }

bool TrackOutput::feedsInto(const Track* t, int depth) const
{
    // no routing makes a loop, but two tracks pasted with one id could fake one
    auto* destination = getDestinationTrack();
    // A chain that runs past the limit counts as not reaching t.
    if (destination == nullptr || depth > Edit::maxNumTracks)
        return false;
    return destination == t || destination->getOutput().feedsInto(t, depth + 1);
}

String TrackOutput::getOutputName() const
{
    if (auto* destination = getDestinationTrack())
        return "track " + String(destination->getIndex() + 1);
    return outputName;
}

String TrackOutput::getDescription() const
{
    auto* destination = getDestinationTrack();
    if (destination == nullptr)
        return outputName;

    const String number(destination->getIndex() + 1);
    // A destination whose name starts with "track " is given by number alone, to avoid "track 3
    // (Track 3)"; one named "Drums" gives "feeds into track 3 (Drums)".
    if (destination->getName().startsWithIgnoreCase("track "))
        return "feeds into track " + number;
    return "feeds into track " + number + " (" + destination->getName() + ")";
}

namespace
{
/** The device manager when it exists; routing questions never open devices. */
DeviceManager* devices() { return DeviceManager::getInstanceIfExists(); }

/** Whether a and b are the default name and the enabled default device's name. */
bool isAlias(const String& a, const String& b, const char* defaultName, OutputDevice* defaultDevice)
{
    // The default name stands for a device only while that device is enabled. The match works both
    // ways round, so either the stored name or the one asked about may be the default.
    if (defaultDevice == nullptr || !defaultDevice->isEnabled())
        return false;
    const String deviceName(defaultDevice->getName());
    return (a.equalsIgnoreCase(defaultName) && b.equalsIgnoreCase(deviceName))
           || (b.equalsIgnoreCase(defaultName) && a.equalsIgnoreCase(deviceName));
}
} // namespace

bool TrackOutput::isOutputName(const String& name, bool allowDefaultAliases) const
{
    // With a destination, just the number is compared, so "track 3 (Bass)" still matches after
    // that track is renamed. Device names and aliases are not tried in this case.
    if (auto* destination = getDestinationTrack())
        return name.startsWithIgnoreCase("track ") && getTrackNumberFromName(name) == destination->getIndex() + 1;

    if (outputName.equalsIgnoreCase(name))
        return true;

    if (allowDefaultAliases)
        if (auto* dm = devices())
            return isAlias(name, outputName, defaultAudioOutputName, dm->getDefaultWaveOutput())
                   || isAlias(name, outputName, defaultMidiOutputName, dm->getDefaultMidiOutput());

    return false;
}

OutputDevice* TrackOutput::getOutputDevice(bool followTracks) const { return getOutputDevice(followTracks, 0); }

OutputDevice* TrackOutput::getOutputDevice(bool followTracks, int depth) const
{
    auto* dm = devices();
    auto* device = dm != nullptr ? dm->findOutputDevice(outputName) : nullptr;
    if (device != nullptr && device->isEnabled())
        return device;

    // the depth guards against two tracks pasted with one id faking a loop
    if (followTracks && depth < Edit::maxNumTracks)
        if (auto* destination = getDestinationTrack())
            return destination->getOutput().getOutputDevice(true, depth + 1);

    return device;
}

bool TrackOutput::outputsToAudio() const
{
    // A disabled device counts here, unlike in getPossibleOutputs. Failing that, the destination
    // decides through its own output and filters.
    auto* dm = devices();
    if (auto* device = dm != nullptr ? dm->findOutputDevice(outputName) : nullptr)
        if (!device->isMidi())
            return true;
    auto* destination = getDestinationTrack();
    return destination != nullptr && destination->canPlayAudio();
}

bool TrackOutput::outputsToMidi() const
{
    auto* dm = devices();
    if (auto* device = dm != nullptr ? dm->findOutputDevice(outputName) : nullptr)
        if (device->isMidi())
            return true;
    // canPlayMidi is also true for a destination with a synthesiser that reaches audio, so MIDI
    // routed there counts although no MIDI device is involved.
    auto* destination = getDestinationTrack();
    return destination != nullptr && destination->canPlayMidi();
}

void TrackOutput::getPossibleOutputs(StringArray& names, BitSet& isAudio, BitSet& isMidi) const
{
    // The row number is taken before the name is added, which keeps the bits in step with the
    // names even if the list already held some.
    auto addRow = [&](const String& name, bool audio, bool midi) {
        const int row = names.size();
        names.add(name);
        isAudio.setBit(row, audio);
        isMidi.setBit(row, midi);
    };

    addRow(defaultAudioOutputName, true, false);
    addRow(defaultMidiOutputName, false, true);

    if (auto* dm = devices())
    {
        for (int i = 0; i < dm->getNumOutputDevices(); ++i)
            if (auto* d = dm->getOutputDevice(i))
                if (d->isEnabled() && !d->isMidi())
                    addRow(d->getName(), true, false);
        for (int i = 0; i < dm->getNumOutputDevices(); ++i)
            if (auto* d = dm->getOutputDevice(i))
                if (d->isEnabled() && d->isMidi())
                    addRow(d->getName(), false, true);
    }

    auto* edit = owner.getEdit();
    if (edit == nullptr)
        return;

    for (int i = 0; i < edit->getNumTracks(); ++i)
    {
        auto* t = edit->getTrack(i);
        // Leaves out the choices applyName would refuse: the owner itself and tracks that already
        // feed into it.
        if (t == nullptr || t == &owner || t->getOutput().feedsInto(&owner))
            continue;
        const String number("track " + String(i + 1));
        // Track rows have neither bit set, which tells them from device rows. The text is one
        // applyName can read back: "track 4 (Bass)" leads to index 3.
        addRow(t->getName().startsWithIgnoreCase("track ") ? number : number + " (" + t->getName() + ")", false, false);
    }
}

//==============================================================================
bool SetTrackOutputCommand::perform()
{
    auto* t = edit.getTrack(trackIndex);
    if (t == nullptr)
        return false;
    // Read before the change, and again at each redo. A track destination is kept as its number,
    // so undo relies on the tracks standing in the same order as they did here.
    oldName = t->getOutput().getOutputName();
    t->getOutput().setOutputByName(newName, false);
    return true;
}

bool SetTrackOutputCommand::undo()
{
    auto* t = edit.getTrack(trackIndex);
    if (t == nullptr)
        return false;
    t->getOutput().setOutputByName(oldName, false);
    return true;
}
