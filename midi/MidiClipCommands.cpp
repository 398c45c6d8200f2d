/*
 * Carries out and takes back changes to a MIDI clip's channel, quantisation type, groove name and
 * volume. Each perform finds the clip, notes its present value and calls the clip's own setter;
 * undo calls the same setter with the noted value. The setters are told not to use the undo
 * manager, as they would otherwise perform a new command from inside this one.
 */
#include "midi/MidiClipCommands.h"

#include "midi/MidiClip.h"

// Also null when the id belongs to a clip of another kind.
MidiClip* MidiClipCommand::findMidiClip() const { return dynamic_cast<MidiClip*>(findClip()); }

//==============================================================================
ChangeChannelCommand::ChangeChannelCommand(const MediaId& id, int channel) : MidiClipCommand(id), newChannel(channel) {}

bool ChangeChannelCommand::perform()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    // Read at each perform, not in the constructor, so a redo notes the value it really replaces.
    oldChannel = clip->getMidiChannel();
    clip->setMidiChannel(newChannel, false);
    return true;
}

bool ChangeChannelCommand::undo()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    // Goes through the setter, so undoing also asks for a playback rebuild and the old channel is
    // heard again.
    clip->setMidiChannel(oldChannel, false);
    return true;
}

//==============================================================================
SetQuantisationTypeCommand::SetQuantisationTypeCommand(const MediaId& id, const QuantisationType& type)
    : MidiClipCommand(id), newType(type)
{}

bool SetQuantisationTypeCommand::perform()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    // Keeps the whole object, so undo brings back its amount as well as its type.
    oldType = clip->getQuantisation();
    clip->setQuantisation(newType, nullptr);
    return true;
}

bool SetQuantisationTypeCommand::undo()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    clip->setQuantisation(oldType, nullptr);
    return true;
}

//==============================================================================
SetGrooveTemplateCommand::SetGrooveTemplateCommand(const MediaId& id, const VOKA::String& name)
    : MidiClipCommand(id), newName(name)
{}

bool SetGrooveTemplateCommand::perform()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    oldName = clip->getGrooveTemplateName();
    clip->setGrooveTemplate(newName, nullptr);
    return true;
}

bool SetGrooveTemplateCommand::undo()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    clip->setGrooveTemplate(oldName, nullptr);
    return true;
}

//==============================================================================
SetMidiClipVolumeCommand::SetMidiClipVolumeCommand(const MediaId& id, float db) : MidiClipCommand(id), newDb(db) {}

bool SetMidiClipVolumeCommand::perform()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    oldDb = clip->getVolumeDb();
    clip->setVolumeDb(newDb, nullptr);
    return true;
}

bool SetMidiClipVolumeCommand::undo()
{
    auto* clip = findMidiClip();
    if (clip == nullptr)
        return false;
    // The setter writes to the shared holder, so nodes already playing follow the undo too.
    clip->setVolumeDb(oldDb, nullptr);
    return true;
}
