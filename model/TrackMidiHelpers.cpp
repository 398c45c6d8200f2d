// A track's MIDI helpers: note and program names asked of the filters that
// play its MIDI, the MIDI strip's view, and the notes sounded while editing.
#include "model/Track.h"

#include "library/audio/MidiMessageSequence.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "midi/MidiClip.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// Ends the walk in askChain should the routing ever run in a circle.
constexpr int maxRoutingDepth = 256;

// Calls ask on one filter after another until one returns true, having written its answer to
// result. False means no filter answered, and the callers then fall back on standard names.
template<typename Ask>
bool askChain(Track* track, Ask&& ask, String& result)
{
    // the track's own filters, then those of the tracks it feeds, then the master chain
    for (int depth = 0; track != nullptr && depth < maxRoutingDepth; ++depth)
    {
        auto& list = track->getFilterList();
        for (int i = 0; i < list.size(); ++i)
            if (ask(*list.getFilter(i), result))
                return true;
        auto* next = track->getOutput().getDestinationTrack();
        // The end of the route: the master chain is asked once, after the last track, and not at
        // each track on the way. A walk cut off by the depth limit never gets here.
        if (next == nullptr || next == track)
        {
            if (auto* edit = track->getEdit())
            {
                auto& master = edit->getMasterFilters();
                for (int i = 0; i < master.size(); ++i)
                    if (ask(*master.getFilter(i), result))
                        return true;
            }
            return false;
        }
        track = next;
    }
    return false;
}
} // namespace

// Filters are asked first, so an instrument's own name for a note beats the general one.
String Track::getNoteName(int note, int channel)
{
    String name;
    if (askChain(
            this, [&](AudioFilter& f, String& out) { return f.getNameForMidiNote(note, channel, out); }, name))
        return name;
    // Channels count from 1 here, and 10 is the General MIDI drum channel, where a note stands for
    // a drum sound and not a pitch. For the other channels, a middle C octave of 4 gives an offset
    // of 2 below, so note 60 reads as C4.
    if (channel == 10)
        return MidiMessage::getDrumSoundName(note);
    // The library counts octaves from an offset: middle C (60) is in octave 6 - offset.
    return MidiMessage::getMidiNoteName(note, true, true, 6 - getMiddleCOctave());
}

String Track::getProgramName(int program)
{
    String name;
    if (askChain(
            this, [&](AudioFilter& f, String& out) { return f.getNameForMidiProgram(program, out); }, name))
        return name;
    return MidiMessage::getInstrumentName(program);
}

void Track::setMidiView(double proportion, double offset)
{
    // The offset is limited first, so that the wanted proportion still fits below 1: proportion
    // 0.5 with offset 0.8 gives offset 0.5. The proportion is then kept at 0.1 or more; the inner
    // max holds the upper bound at 0.1 too, because std::clamp needs its low bound not to exceed
    // the high one.
    proportion = std::clamp(proportion, 0.0, 1.0);
    midiVOffset = std::clamp(offset, 0.0, 1.0 - proportion);
    midiVProp = std::clamp(proportion, 0.1, std::max(0.1, 1.0 - midiVOffset));
}

void Track::playPreviewNotes(const Array<int>& notes, int channel, const Array<uint8>& velocities, bool stopOthers)
{
    // Comes before the checks below, so earlier notes are silenced even when the new ones are not
    // to be sounded.
    if (stopOthers)
        stopPreviewNotes(channel);
    // A chord of more than seven notes is not cut down to seven: none of it sounds.
    if (midiStripMode >= 0 || notes.size() > 7 || !UserSettings::getInstance()->getBool("playMidiGuideNotes", true))
        return;

    for (int i = 0; i < notes.size(); ++i)
    {
        const int note = std::clamp(notes[i], 0, 127);
        // A note already sounding is not started again, so each entry in previewNotes needs one
        // note-off. The test uses the clamped value: 127 and 130 together start note 127 once.
        if (previewNotes.contains(note))
            continue;
        previewNotes.add(note);
        injectLiveMidiMessage(MidiMessage::noteOn(channel, note, i < velocities.size() ? velocities[i] : (uint8) 0));
    }
}

// previewNotes keeps no channels, so the note-offs match only if this is the channel the notes
// were started on.
void Track::stopPreviewNotes(int channel)
{
    for (int i = previewNotes.size(); --i >= 0;)
        injectLiveMidiMessage(MidiMessage::noteOff(channel, previewNotes[i]));
    previewNotes.clear();
}

// True when a play head node took the message. Otherwise the main window, if there is one, shows a
// warning.
bool Track::injectLiveMidiMessage(const MidiMessage& message)
{
    if (PlayHeadAudioNode::injectMidiMessage(this, new MidiMessage(message)))
        return true;
    if (mainWindow != nullptr)
        mainWindow->showMidiLossWarning(nullptr, this);
    return false;
}

// The whole recording goes into the first MIDI clip in list order that overlaps it; false when it
// is empty or no clip does. A copy is shifted, leaving the caller's sequence as it was.
bool Track::mergeInMidiRecording(const MidiMessageSequence& sequence, double timeOffset)
{
    MidiMessageSequence copy(sequence);
    if (copy.getNumEvents() == 0)
        return false;
    // The shift comes before the range is measured, so that start and end can be compared with
    // clip times.
    copy.addTimeToMessages(timeOffset);
    const double start = copy.getStartTime(), end = copy.getEndTime();

    for (int i = 0; i < clips.size(); ++i)
    {
        auto* clip = dynamic_cast<MidiClip*>(clips[i]);
        if (clip == nullptr || !clip->overlaps(start, end))
            continue;
        // The clip is widened to hold the recording with 0.1 to spare at each side that falls
        // short: a clip from 5 to 8 given notes from 4 to 9 becomes 3.9 to 9.1. The start never
        // goes below zero.
        if (clip->getStart() > start)
            clip->setStartKeepingNotes(std::max(start - 0.1, 0.0));
        if (clip->getEnd() < end)
            clip->setEnd(end + 0.1, true, true);
        clip->addRecordedSequence(copy);
        return true;
    }
    return false;
}
