/*
 * Shifts the pitch of audio, and of the MIDI notes passing with it, by up to three octaves either
 * way. The shift lives in an automatable parameter; applyToBuffer() reads it for each block,
 * limits it, and hands it to the channels' shifters and to transposeNotes(). That method remembers
 * where a note-on went, so its note-off follows even after the shift has moved. The class object
 * at the end supplies the panel's rows, whose property names setPropertyValue() and
 * getPropertyValue() match literally.
 */
#include "filters/PitchShiftFilter.h"

#include "filters/FilterPanelRows.h"
#include "misc/ColourScheme.h"

#include "library/core/Mutex.h"
#include "misc/StandardPopupMenu.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"
#include "ui/PropertySet.h"

#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
constexpr float maxShift = 36.0f;

/** Within the shifter's three octaves; a value that is no number keeps the fallback. */
float limitShift(double v, float fallback) noexcept
{
    if (std::isnan(v))
        return fallback;
    return v < -maxShift ? -maxShift : (v > maxShift ? maxShift : (float) v);
}

String menuText(int amount, bool octaves)
{
    if (amount == 0)
        return "original pitch";
    const int magnitude = amount < 0 ? -amount : amount;
    // String(amount) brings its own minus sign, so only the plus is added by hand: 2 gives "+2
    // octaves" and -1 gives "-1 octave".
    return (amount > 0 ? "+" : "") + String(amount)
           + (octaves ? (magnitude == 1 ? " octave" : " octaves") : (magnitude == 1 ? " semitone" : " semitones"));
}
} // namespace

PitchShiftFilter::PitchShiftFilter() : AudioFilter(String("pitchShifter"))
{
    semitones = new AutomatableParameter("semitones up", this, -maxShift, maxShift);
    addAutomatableParameter(semitones.get());
    semitones->setValue(0.0f, false);
    // memset fills single bytes, which suits this table because its entries are one byte wide.
    // noNote marks a key with no remembered note-on.
    std::memset(soundingNotes, noNote, sizeof(soundingNotes));
    cancelDeferredUpdate();
}

PitchShiftFilter::~PitchShiftFilter() = default;

SelectableClass* PitchShiftFilter::getSelectableClass() { return PitchShiftClass::getInstance(); }

// Takes the number unlimited and does not announce the change: setPropertyValue() limits it
// beforehand, and both callers call changed() themselves.
void PitchShiftFilter::setQuality(int newQuality)
{
    if (newQuality == quality)
        return;
    quality = newQuality;
    // the shifters hand their new buffers to the audio thread themselves,
    // so building them needs no lock that a block could wait on
    for (auto& s : shifters)
        s.setQuality(quality);
}

void PitchShiftFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "pitch")
    {
        const double v = value.toDouble();
        // A NaN leaves the pitch alone; other values are brought into range, so 40 becomes 36.
        if (!std::isnan(v))
            semitones->setValue(limitShift(v, 0.0f), true);
    }
    else if (property == "set pitch<p>")
        showPitchMenu();
    else if (property == "quality")
    {
        const double v = value.toDouble();
        if (std::isnan(v))
            return;
        // The panel's 0, 0.5 and 1 become 0, 1 and 2; 0.3 doubles to 0.6 and rounds to 1, medium.
        // The limits are applied while the value is still a double, since casting one too large
        // for an int is undefined.
        const double twice = std::nearbyint(2.0 * v);
        const int q = twice < 0.0 ? 0 : (twice > 2.0 ? 2 : (int) twice);
        if (q != quality)
        {
            setQuality(q);
            changed();
        }
    }
}

String PitchShiftFilter::getPropertyValue(const String& property)
{
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "pitch")
    {
        const float s = getSemitones();
        // The same threshold makes applyToBuffer() leave the audio alone, so the text agrees with
        // what is heard.
        if (std::fabs(s) < 0.01f)
            return "0\"(original pitch)\"";
        return String::format("%.9g", s) + "\"" + (s > 0.0f ? "+" : "") + String::format("%.2f", s)
               + (std::fabs(s) == 1.0f ? " semitone" : " semitones") + "\"";
    }
    if (property == "set pitch<p>")
        return property;
    if (property == "quality")
    {
        // A restored quality can lie outside 0 to 2, so the two outer cases take in everything
        // beyond them.
        if (quality <= 0)
            return "0\"low quality\"";
        return quality == 1 ? "0.5\"medium quality\"" : "1\"high quality\"";
    }
    return {};
}

void PitchShiftFilter::showPitchMenu()
{
    StandardPopupMenu menu;
    for (int octaves = 2; octaves >= 1; --octaves)
        menu.addItem(menuIdForSemitones(octaves * 12), menuText(octaves, true));
    menu.addSeparator();
    for (int s = 10; s >= 1; --s)
        menu.addItem(menuIdForSemitones(s), menuText(s, false));
    menu.addSeparator();
    menu.addItem(menuIdForSemitones(0), menuText(0, false));
    menu.addSeparator();
    for (int s = -1; s >= -10; --s)
        menu.addItem(menuIdForSemitones(s), menuText(s, false));
    menu.addSeparator();
    for (int octaves = -1; octaves >= -2; --octaves)
        menu.addItem(menuIdForSemitones(octaves * 12), menuText(octaves, true));

    // The filter may be gone by the time the menu returns; the handle tells.
    const SelectableHandle self(this);
    const int chosen = menu.show();
    // An id of 62464 decodes to -3072 / 256 = -12 semitones. Original pitch is 65536, which leaves
    // 0 free to mean that nothing was chosen. Going through the property applies the usual limit.
    if (self.isValid() && chosen != 0)
        setPropertyValue("pitch", String((chosen - 65536) / 256));
}

void PitchShiftFilter::initialise(double sampleRate, int)
{
    // Keeps a block from running the shifters while their sample rate changes. Quality is passed
    // on again here because setQuality() returns early when its number is unchanged.
    const ScopedLock sl(lock);
    for (auto& s : shifters)
    {
        s.setSampleRate(sampleRate);
        s.setPitchSemitones(getSemitones());
        s.setQuality(quality);
    }
    std::memset(soundingNotes, noNote, sizeof(soundingNotes));
}

void PitchShiftFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                                     double, double)
{
    // a curve from a file may hold anything: the shift stays within range
    const float s = limitShift(getSemitones(), 0.0f);

    // The limiting above has to come first: a NaN would fail this test and go on to the shifters.
    if (std::fabs(s) < 0.01f)
    {
        // untouched, but a note started under a shift still ends where it went
        if (midi != nullptr)
            transposeNotes(*midi, 0);
        return;
    }

    for (auto& shifter : shifters)
        shifter.setPitchSemitones(s);

    if (buffer != nullptr)
    {
        // Channels beyond the second are dropped, and c then picks the shifter, so each channel
        // keeps its own.
        const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
        if (channels != buffer->getNumChannels())
            buffer->setSize(channels, buffer->getNumSamples(), true);

        const ScopedLock sl(lock);
        for (int c = 0; c < channels; ++c)
            shifters[c].processSamples(buffer->getWritePointer(c, startSample), numSamples);
    }

    // Notes move by whole semitones only: a shift of 2.4 moves them by 2, and one of 0.3 leaves
    // them in place while the audio is still shifted.
    if (midi != nullptr)
        transposeNotes(*midi, (int) std::nearbyint(s));
}

// Rewrites the notes in place. A note-on at 60 under +12 goes out as 72 and 72 is stored under key
// 60; if the shift is 0 when the note-off for 60 arrives, it is still sent to 72.
void PitchShiftFilter::transposeNotes(MidiMessageArray& midi, int shift) noexcept
{
    // in time order, so a note-on and its note-off in one block pair up
    for (int i = 0; i < midi.size(); ++i)
    {
        MidiMessage* m = midi.getUnchecked(i);
        if (m == nullptr || !m->isNoteOnOrOff())
            continue;
        // Channels count from 1, the table from 0. The masks keep the indices within 0 to 15 and 0
        // to 127.
        const int channel = (m->getChannel() - 1) & 15;
        const int note = m->getNoteNumber() & 127;
        std::uint8_t& sounding = soundingNotes[channel][note];
        if (m->isNoteOn())
        {
            m->setNoteNumber(note + shift);
            // Read back from the message, not computed, so the table holds the number that really
            // went out.
            sounding = (std::uint8_t) m->getNoteNumber();
        }
        else if (sounding != noNote)
        {
            m->setNoteNumber(sounding);
            // The entry is used up, so a further note-off for this key takes the plain shift
            // below.
            sounding = noNote;
        }
        else
        {
            // No note-on is remembered, for example after initialise() cleared the table, so the
            // current shift is the best guide.
            m->setNoteNumber(note + shift);
        }
    }
}

XmlElement* PitchShiftFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "pitchShifter");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    // A curve beyond the range may have moved the value there: written as
    // played. A curve's -0 is written as 0, which is what reading it gives.
    e->setAttribute("semitonesUp", String::format("%.9g", limitShift(semitones->getCurrentValue(), 0.0f) + 0.0f));
    // Written as the internal number, not as the panel's 0, 0.5 or 1.
    e->setAttribute("quality", quality);
    semitones->saveCurveToXml(*e);
    return e;
}

void PitchShiftFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        // The curve goes first because restoring it may move the parameter's value. The value read
        // afterwards is what a missing or NaN semitonesUp falls back to.
        semitones->restoreCurveFromXml(e, nullptr);
        setEnabled(e->getAttributeBool("enabled", true));
        const float current = semitones->getCurrentValue();
        semitones->setValue(limitShift(e->getAttributeDouble("semitonesUp", current), current), false);
        // kept as read: the shifters take anything below 1 as low and above 1 as high
        setQuality(e->getAttributeInt("quality", quality));
    }
    changed();
}

//==============================================================================
namespace
{
Mutex pitchClassLock;
PitchShiftClass* pitchClassInstance = nullptr;
} // namespace

// Builds the object on first use, under the lock so that two threads cannot both create one.
PitchShiftClass* PitchShiftClass::getInstance()
{
    const ScopedLock sl(pitchClassLock);
    if (pitchClassInstance == nullptr)
        pitchClassInstance = new PitchShiftClass();
    return pitchClassInstance;
}

PitchShiftClass::~PitchShiftClass()
{
    const ScopedLock sl(pitchClassLock);
    // Clearing the pointer lets the next getInstance() build a new object instead of returning a
    // dead one. Only the registered instance may do so.
    if (pitchClassInstance == this)
        pitchClassInstance = nullptr;
}

PropertySet PitchShiftClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set = AudioFilterBaseSelectableClass::getPropertyList(items);
    // An empty or mixed selection gets just the base class's rows.
    if (items.isEmpty() || !allItemsOfSameType(items))
        return set;

    // The ends repeat maxShift as literals, so the two have to be changed together.
    addSliderProperty(set, "pitch", nullptr, 0, 0, 14, 1, -36.0,
                      FilterPanelRows::parameterOfSingle<PitchShiftFilter>(items, "semitones up"), 36.0, 1.0);
    addButtonProperty(set, "set pitch<p>", "sets the pitch in musical terms", SchemeColours::actionButton, 14, 0, 7, 1,
                      0, 0);
    // The panel works in 0 to 1 here; setPropertyValue() turns that into the three quality steps.
    addSliderProperty(set, "quality", "(better quality requires more CPU)", 0, 1, 14, 1, 0.0, nullptr, 1.0, 1.0);
    return set;
}
