// A MIDI clip keeps its notes as their MIDISEQUENCE element; the changes that
// merging a recording needs work on that element, each as one undoable swap.
#include "library/audio/MidiMessageSequence.h"
#include "model/Clip.h"
#include "model/ClipCommands.h"
#include "midi/MidiSelectableClass.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace VOKA;

namespace
{
constexpr const char* sequenceTag = "MIDISEQUENCE";

// The order of the enumerators is the sort order: sortSequence compares them as numbers, so a new
// group must go where its events belong in the sequence.
enum Group
{
    noteGroup,
    controlGroup,
    sysexGroup,
    otherGroup
};

Group groupOf(const XmlElement& e)
{
    if (e.matchesTag("NOTE"))
        return noteGroup;
    if (e.matchesTag("CONTROL"))
        return controlGroup;
    if (e.matchesTag("SYSEX"))
        return sysexGroup;
    return otherGroup;
}

// System-exclusive elements keep their position under "time", notes and controller events under
// "b". Callers leave otherGroup out before they use the answer.
const char* positionAttribute(Group g) { return g == sysexGroup ? "time" : "b"; }

double positionOf(const XmlElement& e)
{
    const auto g = groupOf(e);
    return g == otherGroup ? 0.0 : e.getAttributeDouble(positionAttribute(g));
}

/** Notes, then controller events, then system-exclusive events, each group
    in order of position, as the reader expects; other children last. */
void sortSequence(XmlElement& sequence)
{
    // Gathered first, since detaching a child would break the walk along its siblings; detached
    // without deleting, because the same objects go back in below.
    std::vector<XmlElement*> children;
    for (auto* c = sequence.getFirstChild(); c != nullptr; c = c->getNextSibling())
        children.push_back(c);
    for (auto* c : children)
        sequence.removeChild(c, false);

    // Stable, so events at the same position keep the order they had, and children of otherGroup,
    // which compare as equal, stay in their old order behind the rest.
    std::stable_sort(children.begin(), children.end(), [](const XmlElement* a, const XmlElement* b) {
        const auto ga = groupOf(*a), gb = groupOf(*b);
        if (ga != gb)
            return ga < gb;
        return ga != otherGroup && positionOf(*a) < positionOf(*b);
    });
    for (auto* c : children)
        sequence.appendChild(c);
}

/** An element without "ver" (or below 1) holds seconds of the clip's source;
    factor turns them into beats. */
void convertToBeats(XmlElement& sequence, double factor)
{
    for (auto* c = sequence.getFirstChild(); c != nullptr;)
    {
        auto* next = c->getNextSibling();
        const auto g = groupOf(*c);
        if (g == noteGroup || g == controlGroup)
        {
            auto* e = new XmlElement(c->getTagName());
            if (g == noteGroup)
            {
                e->setAttribute("p", c->getAttribute("p", "0"));
                e->setAttribute("v", c->getAttribute("v", "0"));
                // With a factor of 2, a note at 1.5 seconds lands on beat 3, and a length of 0.25
                // seconds becomes half a beat. Negative lengths become 0.
                e->setAttribute("b", c->getAttributeDouble("t") * factor);
                e->setAttribute("l", std::max(0.0, c->getAttributeDouble("l")) * factor);
            }
            else
            {
                e->setAttribute("b", c->getAttributeDouble("time") * factor);
                e->setAttribute("type", c->getAttribute("type", "0"));
                e->setAttribute("val", c->getAttribute("val", "0"));
            }
            sequence.replaceChild(c, e);
        }
        else if (g == sysexGroup)
        {
            c->setAttribute("time", c->getAttributeDouble("time") * factor);
        }
        c = next;
    }
    // Marks the positions as beats, so getEditableSequence doesn't multiply them a second time.
    sequence.setAttribute("ver", 1);
}

// Shifts positions only, lengths stay. A result below zero is held at 0: moved by -2, events at
// 1.5 and 0.5 both end up on 0.
void moveAllBeatsBy(XmlElement& sequence, double delta)
{
    for (auto* c = sequence.getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        const auto g = groupOf(*c);
        if (g != otherGroup)
            c->setAttribute(positionAttribute(g), std::max(0.0, c->getAttributeDouble(positionAttribute(g)) + delta));
    }
}

String hexBytes(const uint8* data, int size)
{
    String text;
    char pair[3];
    for (int i = 0; i < size; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", data[i]);
        text += pair;
    }
    return text;
}

XmlElement* controlElement(double beat, int type, int value)
{
    auto* e = new XmlElement("CONTROL");
    e->setAttribute("b", beat);
    e->setAttribute("type", type);
    e->setAttribute("val", value);
    return e;
}
} // namespace

//==============================================================================
const XmlElement* MidiClip::getSequenceXml() const
{
    return keptState != nullptr ? keptState->findChildWithTag(sequenceTag) : nullptr;
}

// The old element is replaced by a copy of the given one, so references from getEditableSequence
// are no longer valid afterwards.
void MidiClip::setSequenceXml(const XmlElement& sequence)
{
    if (keptState == nullptr)
        keptState = std::make_unique<XmlElement>("CLIP");
    auto* copy = new XmlElement(sequence);
    if (auto* current = keptState->findChildWithTag(sequenceTag))
        keptState->replaceChild(current, copy);
    else
        keptState->appendChild(copy);
    changed();
}

// Returns the live element inside keptState, in beats. A missing one is created, an old one in
// seconds is converted in place, outside the undo history. Callers here copy the result and hand
// the copy to performSequenceChange.
XmlElement& MidiClip::getEditableSequence()
{
    if (getSequenceXml() == nullptr)
    {
        XmlElement empty(sequenceTag);
        empty.setAttribute("ver", 1);
        empty.setAttribute("name", "");
        empty.setAttribute("channelNumber", 1);
        setSequenceXml(empty);
    }
    auto* sequence = keptState->findChildWithTag(sequenceTag);
    if (sequence->getAttributeInt("ver", 0) < 1)
    {
        // Beats per second divided by the clip's speed: 120 bpm gives 2 at speed 1, and 1 at speed
        // 2. The tempo at time 0 serves for the whole clip, and minimumSpeed limits the divisor
        // from below.
        const double bpm = getEdit() != nullptr ? getEdit()->getTempoSequence().getBpmAt(0.0) : 120.0;
        convertToBeats(*sequence, bpm / 60.0 / std::max(getSpeed(), minimumSpeed));
    }
    return *sequence;
}

double MidiClip::getContentStartBeat() const
{
    // Time at which position 0 of the content would sound: a clip starting at 10 s with an offset
    // of 2 s has its origin at 8 s. Without an edit, seconds pass for beats.
    const double origin = getStart() - getOffset();
    return getEdit() != nullptr ? getEdit()->getTempoSequence().timeToBeats(origin) : origin;
}

// Takes over the new element. In an edit the swap runs as a command of the undo manager; without
// one it is set directly and can't be undone.
void MidiClip::performSequenceChange(std::unique_ptr<XmlElement> newSequence)
{
    if (auto* edit = getEdit())
        edit->getUndoManager().perform(new MidiSequenceChangeCommand(getMediaId(), std::move(newSequence)));
    else
        setSequenceXml(*newSequence);
}

void MidiClip::setStartKeepingNotes(double newStart)
{
    newStart = std::clamp(newStart, 0.0, maximumEndTime);
    auto beatOf = [this](double t) { return getEdit() != nullptr ? getEdit()->getTempoSequence().timeToBeats(t) : t; };
    // Must be worked out before setStart changes getStart. At a steady 120 bpm, going from 10 s to
    // 8 s gives 20 - 16 = 4 beats, and a note on beat 1 moves to beat 5. A later start gives a
    // negative delta and leaves the sequence alone.
    const double delta = beatOf(getStart()) - beatOf(newStart);

    setStart(newStart, false, false, true);

    if (delta > 0)
    {
        auto sequence = std::make_unique<XmlElement>(getEditableSequence());
        moveAllBeatsBy(*sequence, delta);
        performSequenceChange(std::move(sequence));
    }
}

void MidiClip::addRecordedSequence(MidiMessageSequence& events)
{
    auto sequence = std::make_unique<XmlElement>(getEditableSequence());
    const int channel = std::max(1, sequence->getAttributeInt("channelNumber", 0));
    String name = sequence->getAttribute("name");

    // Channel messages are put on the clip's channel first, in the caller's own events, so that
    // the pairing of note-ons and note-offs below works on a single channel.
    for (int i = 0; i < events.getNumEvents(); ++i)
        events.getEvent(i)->message.setChannel(channel);
    events.pairNoteOffs();

    const double originBeat = getContentStartBeat();
    auto positionOfTime = [this, originBeat](double t) {
        return (getEdit() != nullptr ? getEdit()->getTempoSequence().timeToBeats(t) : t) - originBeat;
    };

    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto& m = events.getEvent(i)->message;
        const double position = positionOfTime(m.getTimeStamp());

        if (!m.isForChannel(channel))
        {
            if (m.isTrackNameEvent())
            {
                name = m.getTextFromTextMetaEvent();
            }
            else if (m.isSysEx())
            {
                auto* e = new XmlElement("SYSEX");
                e->setAttribute("time", position);
                e->setAttribute("data", hexBytes(m.getRawData(), m.getRawDataSize()));
                sequence->appendChild(e);
            }
            continue;
        }

        if (channel == 10)
            name = "drums";

        if (m.isNoteOn())
        {
            // A note-on without a key-up takes time 0 as its end. For time stamps of 0 or later
            // that is not after its start, so the check below drops the note.
            const int keyUp = events.getIndexOfMatchingKeyUp(i);
            const double end = keyUp >= 0 ? positionOfTime(events.getEventTime(keyUp)) : positionOfTime(0.0);
            // a note of no length is never written, so it would be lost anyway
            if (end > position)
            {
                auto* e = new XmlElement("NOTE");
                e->setAttribute("p", m.getNoteNumber());
                e->setAttribute("v", m.getVelocity());
                e->setAttribute("b", position);
                e->setAttribute("l", end - position);
                sequence->appendChild(e);
            }
        }
        else if (m.isAftertouch())
        {
            // Shifting by 7 bits brings 7-bit values to the 14-bit scale of the pitch wheel: 64
            // becomes 8192. The types from 0x1001 up cannot clash with controller numbers, which
            // end at 127.
            sequence->appendChild(controlElement(position, 0x1004, m.getAfterTouchValue() << 7));
        }
        else if (m.isPitchWheel())
        {
            sequence->appendChild(controlElement(position, 0x1005, m.getPitchWheelValue()));
        }
        else if (m.isController())
        {
            sequence->appendChild(controlElement(position, m.getControllerNumber(), m.getControllerValue() << 7));
        }
        else if (m.isProgramChange())
        {
            sequence->appendChild(controlElement(position, 0x1001, m.getProgramChangeNumber() << 7));
            if (name.isEmpty())
                name = MidiMessage::getInstrumentName(m.getProgramChangeNumber());
        }
    }

    if (name.isEmpty())
        name = channel == 17 ? String("SysEx") : String("channel ") + String(channel);
    sequence->setAttribute("name", name);
    // Recorded elements were appended behind the existing ones, so the merged sequence has to be
    // put in order before it is handed over.
    sortSequence(*sequence);

    performSequenceChange(std::move(sequence));
}

SelectableClass* MidiClip::getSelectableClass() { return MidiSelectableClass::getInstance(); }
