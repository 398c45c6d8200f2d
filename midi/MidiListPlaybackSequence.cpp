// Turning a clip's list into the timed messages its node plays: the beats of
// the list pass through the clip's quantisation and the edit's tempo (and,
// for notes, the clip's groove) without the list itself changing.
#include "library/audio/MidiMessage.h"
#include "midi/MidiClip.h"
#include "midi/MidiList.h"
#include "model/Edit.h"
#include "model/GrooveTemplateManager.h"
#include "model/TempoSequence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace VOKA;

namespace
{
/** The edit time of a position in the clip's content, as the clip plays it. */
double playedTimeOf(const MidiClip* clip, double beat)
{
    if (clip == nullptr)
        return 0.0;
    const double editBeat = clip->getQuantisation().roundBeat(beat + clip->getContentStartBeat());
    return clip->contentBeatToTime(editBeat - clip->getContentStartBeat());
}

/** Times before the clip start (a quantised or grooved event pulled a little
    earlier) play at the start; a time that is not a number plays nowhere. */
double clampedOffset(double t) { return t > 0.0 ? t : 0.0; }

const GrooveTemplate* grooveOf(const MidiClip& clip)
{
    auto* manager = GrooveTemplateManager::getInstance();
    if (manager == nullptr)
        return nullptr;
    auto* groove = manager->findTemplate(clip.getGrooveTemplateName());
    return groove != nullptr && !groove->isEmpty() ? groove : nullptr;
}
} // namespace

//==============================================================================
double MidiNote::getStartTime(const MidiClip* clip) const { return playedTimeOf(clip, startBeat); }

double MidiNote::getEndTime(const MidiClip* clip) const { return playedTimeOf(clip, startBeat + lengthInBeats); }

double MidiNote::getLengthInSeconds(const MidiClip* clip) const { return getEndTime(clip) - getStartTime(clip); }

double MidiControllerEvent::getTime(const MidiClip* clip) const { return playedTimeOf(clip, beat); }

double MidiSysexEvent::getTime(const MidiClip* clip) const { return playedTimeOf(clip, message.getTimeStamp()); }

//==============================================================================
void MidiList::addToPlaybackSequence(MidiMessageSequence& dest, const MidiClip& clip) const
{
    const GrooveTemplate* groove = grooveOf(clip);

    // The clip's window in content beats, unquantised.
    const double first = clip.timeToContentBeat(clip.getStart());
    const double last = clip.timeToContentBeat(clip.getEnd());

    for (int i = 0; i < notes.size(); ++i)
    {
        const auto& note = *notes.getUnchecked(i);
        if (note.startBeat >= last)
            break;

        const double end = note.getEndBeat();

        // A later note of the same pitch starting inside this one (or at its
        // end) takes over the sound; the node ends this one there.
        bool addNoteOff = true;
        for (int j = i + 1; j < notes.size(); ++j)
        {
            const auto& next = *notes.getUnchecked(j);
            if (next.startBeat >= last)
                break;
            if (next.noteNumber == note.noteNumber && next.startBeat <= end)
            {
                addNoteOff = false;
                break;
            }
            if (next.startBeat > end)
                break;
        }

        if (end > first + 0.0001)
            addNoteToSequence(note, dest, channel, &clip, addNoteOff, groove);
    }

    // Controller and system-exclusive events are gathered apart and merged in
    // once: inserted one by one after the notes, each would walk back over them.
    MidiMessageSequence changes;

    // Controllers set before the clip starts are chased to its start: the
    // last value of each type, found walking backwards.
    std::vector<bool> typeChased(65536, false);
    for (int i = controllerEvents.size(); --i >= 0;)
    {
        const auto& event = *controllerEvents.getUnchecked(i);
        const auto typeIndex = (size_t) (uint16) event.type;
        if (event.beat < first && !typeChased[typeIndex])
        {
            typeChased[typeIndex] = true;
            addControllerToSequence(event, changes, channel, &clip);
        }
    }

    for (auto* event : controllerEvents)
        if (event->beat >= first && event->beat < last)
            addControllerToSequence(*event, changes, channel, &clip);

    for (auto* event : sysexEvents)
    {
        const double beat = event->getBeat();
        if (beat >= first && beat < last)
            addSysexToSequence(*event, changes, &clip);
    }

    dest.addSequence(changes, 0.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
}

void MidiList::addNoteToSequence(const MidiNote& note, MidiMessageSequence& dest, int channel, const MidiClip* clip,
                                 bool addNoteOff, const GrooveTemplate* groove)
{
    if (note.lengthInBeats <= 1.0e-5)
        return;

    const double clipStart = clip != nullptr ? clip->getStart() : 0.0;
    const double clipEnd = clip != nullptr ? clip->getEnd() : 0.0;
    const Edit* edit = clip != nullptr ? clip->getEdit() : nullptr;

    double on = std::max(note.getStartTime(clip), clipStart);
    if (groove != nullptr)
        on = groove->applyToTime(on, edit);
    on = clampedOffset(on - clipStart);

    dest.addEvent(MidiMessage::noteOn(channel, note.noteNumber, (uint8) note.velocity), on);

    if (addNoteOff)
    {
        // At the note's end. A note that runs to the clip's end or past it
        // stops a microsecond inside the clip, since the node plays nothing
        // at its end: within the clip's last sample and far less than a tick.
        double off = std::min(clipEnd - 1.0e-6, note.getEndTime(clip));
        if (groove != nullptr)
            off = groove->applyToTime(off, edit);
        off = std::max(clampedOffset(off - clipStart), on);

        dest.addEvent(MidiMessage::noteOff(channel, note.noteNumber), off);
    }
}

void MidiList::addControllerToSequence(const MidiControllerEvent& event, MidiMessageSequence& dest, int channel,
                                       const MidiClip* clip)
{
    const double clipStart = clip != nullptr ? clip->getStart() : 0.0;
    const double time = clampedOffset(event.getTime(clip) - clipStart);

    switch (event.type)
    {
        case MidiControllerEvent::aftertouchType:
            dest.addEvent(MidiMessage::aftertouchChange(channel, 0, event.value >> 7), time);
            break;
        case MidiControllerEvent::programChangeType:
            dest.addEvent(MidiMessage::programChange(channel, event.value >> 7), time);
            break;
        case MidiControllerEvent::pitchWheelType:
            dest.addEvent(MidiMessage::pitchWheel(channel, event.value), time);
            break;
        default: dest.addEvent(MidiMessage::controllerEvent(channel, event.type, event.value >> 7), time); break;
    }
}

void MidiList::addSysexToSequence(const MidiSysexEvent& event, MidiMessageSequence& dest, const MidiClip* clip)
{
    // Only whole messages are sent: anything else read from a file (a lone
    // stop marker, a channel message, nothing at all) stays in the list unplayed.
    if (!isPlayableSysEx(event.message))
        return;

    const double clipStart = clip != nullptr ? clip->getStart() : 0.0;
    dest.addEvent(MidiMessage(event.message, clampedOffset(event.getTime(clip) - clipStart)), 0.0);
}
