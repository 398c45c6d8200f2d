// The MIDISEQUENCE element: the stored form of a MIDI list. Elements come
// from edit files and the clipboard, so everything read is brought inside the
// list's limits and put in order before anything else sees it.
#include "midi/MidiList.h"

#include "midi/MidiClip.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace VOKA;

namespace
{
constexpr const char* sequenceTag = "MIDISEQUENCE";

/** The attribute as a whole number, saturated instead of wrapped. */
int64 readInteger(const XmlElement& e, const char* name)
{
    // A missing attribute reads as 0, and so does text that does not begin with a number.
    if (!e.hasAttribute(name))
        return 0;
    const String text = e.getAttribute(name);
    const long long v = std::strtoll(text.toCString(), nullptr, 10);
    return (int64) v;
}

int readClamped(const XmlElement& e, const char* name, int low, int high)
{
    // The limits are applied in 64 bits before narrowing. For a range of 0 to 127, 4294967297
    // becomes 127; narrowed first, it would wrap to 1.
    return (int) std::clamp<int64>(readInteger(e, name), low, high);
}

double readPosition(const XmlElement& e, const char* name, double factor)
{
    // Checked after multiplying, so an overflow of the product is caught too. A value that is not
    // a number would upset the comparisons of the later sort. Negative positions pass unchanged.
    const double v = e.getAttributeDouble(name) * factor;
    return std::isfinite(v) ? v : 0.0;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Pairs of hexadecimal digits; anything else between them is skipped. */
std::vector<uint8> parseHexBytes(const String& text)
{
    std::vector<uint8> bytes;
    const char* p = text.toCString();
    // First digit of the pair in progress, or -1 between pairs. Skipped characters do not reset
    // it, so "4 1" gives 0x41, and a single digit left at the end is dropped.
    int high = -1;
    for (; *p != 0; ++p)
    {
        const int v = hexDigitValue(*p);
        if (v < 0)
            continue;
        if (high < 0)
            high = v;
        else
        {
            bytes.push_back((uint8) ((high << 4) | v));
            high = -1;
        }
    }
    return bytes;
}

// Missing data, or data without one full pair of digits, gives a message built from zeros at
// position 0, so the constructors below always have one to pass on.
MidiMessage sysexMessageFrom(const XmlElement& e, const char* timeAttribute, double factor)
{
    if (e.hasAttribute("data"))
    {
        const auto bytes = parseHexBytes(e.getAttribute("data"));
        if (!bytes.empty())
            return MidiMessage(bytes.data(), (int) bytes.size(), readPosition(e, timeAttribute, factor));
    }
    return MidiMessage(0, 0, 0.0);
}
} // namespace

//==============================================================================
MidiNote::MidiNote(const XmlElement& e)
    : MidiNote(readClamped(e, "p", 0, 127), readPosition(e, "b", 1.0), readPosition(e, "l", 1.0),
               readClamped(e, "v", 0, 127))
{}

// Form with times in seconds: the start is under "t" instead of "b", and start and length are both
// scaled. At 2 beats per second a "t" of 1.5 becomes beat 3.
MidiNote::MidiNote(const XmlElement& e, double beatsPerSecond)
    : MidiNote(readClamped(e, "p", 0, 127), readPosition(e, "t", beatsPerSecond), readPosition(e, "l", beatsPerSecond),
               readClamped(e, "v", 0, 127))
{}

// The caller owns the new element; MidiList::createXml passes it on to the parent element.
XmlElement* MidiNote::createXml() const
{
    auto* e = new XmlElement("NOTE");
    e->setAttribute("p", (int) noteNumber);
    e->setAttribute("v", (int) velocity);
    e->setAttribute("b", startBeat);
    e->setAttribute("l", lengthInBeats);
    return e;
}

MidiControllerEvent::MidiControllerEvent(const XmlElement& e)
    : MidiControllerEvent(readPosition(e, "b", 1.0), (int16) readInteger(e, "type"), readClamped(e, "val", 0, 16383))
{}

// Here the position is in seconds under "time"; in the form with beats it is under "b".
MidiControllerEvent::MidiControllerEvent(const XmlElement& e, double beatsPerSecond)
    : MidiControllerEvent(readPosition(e, "time", beatsPerSecond), (int16) readInteger(e, "type"),
                          readClamped(e, "val", 0, 16383))
{}

XmlElement* MidiControllerEvent::createXml() const
{
    auto* e = new XmlElement("CONTROL");
    e->setAttribute("b", beat);
    e->setAttribute("type", (int) type);
    e->setAttribute("val", (int) value);
    return e;
}

// Both forms of a sysex element use "time", so only the factor tells beats from seconds. A factor
// of 1.0 takes the value as beats.
MidiSysexEvent::MidiSysexEvent(const XmlElement& e) : MidiSysexEvent(sysexMessageFrom(e, "time", 1.0)) {}

MidiSysexEvent::MidiSysexEvent(const XmlElement& e, double beatsPerSecond)
    : MidiSysexEvent(sysexMessageFrom(e, "time", beatsPerSecond))
{}

XmlElement* MidiSysexEvent::createXml() const
{
    auto* e = new XmlElement("SYSEX");
    // The position of a sysex event lives in the time stamp of its message.
    e->setAttribute("time", message.getTimeStamp());
    e->setAttribute("data", String::hexDump(message.getRawData(), message.getRawDataSize(), 0));
    return e;
}

//==============================================================================
XmlElement* MidiList::createXml() const
{
    auto* e = new XmlElement(sequenceTag);
    // Tells restoreFromXml that positions are beats; without it they would be read as seconds.
    e->setAttribute("ver", 1);
    e->setAttribute("name", name);
    e->setAttribute("channelNumber", channel);

    // Notes without a positive length are left out, so they do not come back when the element is
    // loaded.
    for (auto* n : notes)
        if (n->lengthInBeats > 0.0)
            e->appendChild(n->createXml());
    for (auto* c : controllerEvents)
        e->appendChild(c->createXml());
    for (auto* s : sysexEvents)
        e->appendChild(s->createXml());
    return e;
}

// Replaces the whole content. The list is cleared before the element is looked at, so a null
// pointer or another tag leaves it empty.
void MidiList::restoreFromXml(const XmlElement* sequence)
{
    clear(nullptr);

    if (sequence != nullptr && sequence->matchesTag(sequenceTag))
    {
        name = sequence->getAttribute("name");
        // 17 is the channel of an imported track's system-exclusive list
        channel = readClamped(*sequence, "channelNumber", 1, sysexChannel);

        // A missing "ver" reads as 0 and selects the form in seconds. One factor then serves the
        // whole list, 2.0 being 120 bpm for a list without a clip.
        const bool inBeats = readInteger(*sequence, "ver") >= 1;
        double beatsPerSecond = 2.0;
        if (!inBeats && ownerClip != nullptr)
        {
            const Edit* edit = ownerClip->getEdit();
            const double bpm = edit != nullptr && edit->getTempoSequence().getNumTempos() > 0
                                   ? edit->getTempoSequence().getTempo(0)->bpm
                                   : 120.0;
            // Uses the first tempo of the edit and the speed of the clip: 90 bpm at speed 0.5
            // gives 90 / 60 / 0.5 = 3 beats per second. The lower limit on the speed keeps a
            // stored 0 from dividing by zero.
            beatsPerSecond = bpm / 60.0 / std::max(ownerClip->getSpeed(), Clip::minimumSpeed);
        }

        for (auto* child = sequence->getFirstChild(); child != nullptr; child = child->getNextSibling())
        {
            // Children with other tags are passed over without an error.
            if (child->matchesTag("NOTE"))
            {
                notes.add(inBeats ? new MidiNote(*child) : new MidiNote(*child, beatsPerSecond));
                notesChanged();
            }
            else if (child->matchesTag("CONTROL"))
                controllerEvents.add(inBeats ? new MidiControllerEvent(*child)
                                             : new MidiControllerEvent(*child, beatsPerSecond));
            else if (child->matchesTag("SYSEX"))
                sysexEvents.add(inBeats ? new MidiSysexEvent(*child) : new MidiSysexEvent(*child, beatsPerSecond));
        }
    }

    // Hand-edited or foreign files may be out of order, and playback stops at
    // the first note past the clip's end.
    sortAllStably();

    // One count runs through all three kinds, so no two events in the list share an id: with 3
    // notes and 2 controllers, the first sysex event gets 6. It follows the sort, so ids rise in
    // list order within each kind.
    int32 id = 0;
    for (auto* n : notes)
        n->id = ++id;
    for (auto* c : controllerEvents)
        c->id = ++id;
    for (auto* s : sysexEvents)
        s->id = ++id;
    // events made from here on must not take an id that a loaded one has
    reserveMidiEventIds(id);
}
