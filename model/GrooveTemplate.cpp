/*
 * Holds a repeating pattern of timing shifts, reads and writes it as XML, and applies it to times
 * of an edit. Values coming in through the XML or the setters are clamped, and applyToTime relies
 * on that: the counts are divisors there, and shifts within -1..1 keep grooved time from running
 * backwards inside a slot.
 */
#include "model/GrooveTemplate.h"

#include "library/core/XmlElement.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
float clampShift(double value)
{
    // NaN fails both comparisons in std::clamp and would come through unchanged.
    if (std::isnan(value))
        return 0.0f;
    return (float) std::clamp(value, -1.0, 1.0);
}
} // namespace

GrooveTemplate::GrooveTemplate() : name("unnamed") {}

GrooveTemplate::GrooveTemplate(const XmlElement* e)
{
    if (e == nullptr || !e->getTagName().equalsIgnoreCase("GROOVETEMPLATE"))
        return;

    // Stored files are outside input: a count of 0 would divide by zero when
    // grooving, and a huge one would make a huge pattern.
    name = e->getAttribute("name", "unnamed");
    setNumberOfNotes(e->getAttributeInt("numberOfNotes", 16));
    setNotesPerBeat(e->getAttributeInt("notesPerBeat", 2));

    for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        if (!c->getTagName().equalsIgnoreCase("SHIFT"))
            continue;
        // slots past the longest pattern can never be used
        if (shifts.size() >= maxNotes)
            break;
        shifts.add(clampShift(c->getAttributeDouble("delta", 0.0)));
    }
}

XmlElement* GrooveTemplate::createXml() const
{
    auto* e = new XmlElement("GROOVETEMPLATE");
    e->setAttribute("name", name);
    e->setAttribute("numberOfNotes", numberOfNotes);
    e->setAttribute("notesPerBeat", notesPerBeat);

    // Zeros at the end are not written, since a missing slot reads as 0: shifts 0, 0.5, 0, 0 give
    // two SHIFT elements. Values are rounded to three decimals.
    int last = -1;
    for (int i = 0; i < std::min(numberOfNotes, shifts.size()); ++i)
        if (shifts[i] != 0.0f)
            last = i;

    for (int i = 0; i <= last; ++i)
    {
        auto* s = new XmlElement("SHIFT");
        s->setAttribute("delta", std::nearbyint(shifts[i] * 1000.0) * 0.001);
        e->appendChild(s);
    }
    return e;
}

void GrooveTemplate::setNumberOfNotes(int n) { numberOfNotes = std::clamp(n, minNotes, maxNotes); }

void GrooveTemplate::setNotesPerBeat(int n) { notesPerBeat = std::clamp(n, minNotesPerBeat, maxNotesPerBeat); }

float GrooveTemplate::getShift(int slot) const noexcept { return shifts[slot]; }

void GrooveTemplate::setShift(int slot, float value)
{
    if (slot < 0 || slot >= maxNotes)
        return;
    while (shifts.size() <= slot)
        shifts.add(0.0f);
    shifts.set(slot, clampShift(value));
}

void GrooveTemplate::clearShifts() { shifts = Array<float>(8); }

bool GrooveTemplate::isEmpty() const noexcept
{
    for (auto s : shifts)
        if (s != 0.0f)
            return false;
    return true;
}

double GrooveTemplate::applyToTime(double seconds, const Edit* edit) const
{
    if (edit == nullptr || isEmpty())
        return seconds;

    const auto& tempo = edit->getTempoSequence();
    int bar = 0, beat = 0;
    double fraction = 0.0;
    tempo.timeToBarsBeats(seconds, bar, beat, fraction);

    // Splits the beat into slots: n is the slot within the beat, f the way through it. With 2
    // notes per beat, beat 1 and fraction 0.75, x is 1.5, n is 1, f is 0.5 and k is 3.
    const double x = fraction * notesPerBeat;
    const double n = std::floor(x);
    const double f = x - n;

    const auto slotOf = [this](long long index) {
        const long long m = index % numberOfNotes;
        return (int) (m < 0 ? m + numberOfNotes : m);
    };
    const int k = slotOf((long long) beat * notesPerBeat + (long long) n);
    const double s0 = getShift(k);
    const double s1 = getShift(slotOf(k + 1));

    // The shift slides from this slot's to the next one's, so there is no jump between them.
    // Continuing the example with shifts 1 and 0, half of 0.5 is added: (1 + 0.5 + 0.25) / 2 =
    // 0.875 of the beat.
    const double position = (n + f + 0.5 * (s0 + (s1 - s0) * f)) / notesPerBeat;
    return tempo.barsBeatsToTime(bar, beat + position);
}
