/*
 * Pulls beats or times towards a grid whose step is a fraction of a beat. The type is an index
 * into a fixed table, and the step is a cached copy of that table's fraction, so each change of
 * the index has to be followed by updateFraction(). Rounding divides by the step, adds an offset
 * that decides the direction, takes the floor and then moves the value by the amount. Times take
 * the same path through the edit's tempo sequence.
 */
#include "model/QuantisationType.h"

#include "library/core/XmlElement.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
struct TypeEntry
{
    const char* name;
    double fraction;
};

// The position in this table is the type index, and index 0 has to stay "(none)" because the
// rounding methods test for it. The names are what createXml() stores, so renaming an entry makes
// saved settings read back as none.
const TypeEntry types[QuantisationType::numTypes] = {
    { "(none)", 0.0 },           { "1/64 beat", 1.0 / 64.0 }, { "1/32 beat", 1.0 / 32.0 }, { "1/24 beat", 1.0 / 24.0 },
    { "1/16 beat", 1.0 / 16.0 }, { "1/12 beat", 1.0 / 12.0 }, { "1/9 beat", 1.0 / 9.0 },   { "1/8 beat", 1.0 / 8.0 },
    { "1/6 beat", 1.0 / 6.0 },   { "1/4 beat", 1.0 / 4.0 },   { "1/3 beat", 1.0 / 3.0 },   { "1/2 beat", 1.0 / 2.0 },
    { "1 beat", 1.0 },
};

// Just short of a half (or a whole): a point exactly half-way goes to the
// earlier grid point, and rounding up leaves a point on the grid where it is.
constexpr double nearestOffset = 0.4999999999;
constexpr double upOffset = 0.9999999999;

bool validIndex(int index) noexcept { return index >= 0 && index < QuantisationType::numTypes; }

// The negated test also catches NaN, which fails every comparison, and turns it into 0.
float clampAmount(double a)
{
    if (!(a >= 0.0))
        return 0.0f;
    return (float) std::min(a, 1.0);
}
} // namespace

QuantisationType::QuantisationType() = default;

QuantisationType::QuantisationType(const QuantisationType& other) : typeIndex(other.typeIndex), amount(other.amount)
{
    updateFraction();
}

QuantisationType& QuantisationType::operator=(const QuantisationType& other)
{
    typeIndex = other.typeIndex;
    amount = other.amount;
    updateFraction();
    return *this;
}

QuantisationType::~QuantisationType() = default;

// An index outside the table gives a step of 0, which the rounding methods treat as no grid, so
// they do not divide by zero.
void QuantisationType::updateFraction() noexcept
{
    beatFraction = validIndex(typeIndex) ? types[typeIndex].fraction : 0.0;
}

namespace
{
bool sameLetterIgnoringCase(char a, char b) noexcept
{
    // Setting bit 0x20 makes an ASCII capital small. The range test then limits this to letters:
    // "@" and "`" also differ by that bit alone, but must not match.
    const unsigned x = (unsigned char) a | 0x20u;
    return a == b || (x == ((unsigned char) b | 0x20u) && x - 'a' <= (unsigned) ('z' - 'a'));
}

/** The type whose name is text, ignoring ASCII case and taking "note" for
    "beat"; 0 (none) for any other text. Every clip read from a file names its
    type, so nothing is copied or made to find it. */
int typeIndexForName(const char* text) noexcept
{
    const size_t length = std::strlen(text);
    for (int i = QuantisationType::numTypes; --i >= 0;)
    {
        const char* name = types[i].name;
        if (std::strlen(name) != length)
            continue;

        // Names ending in "beat" are compared up to that word, and the last four letters are then
        // checked against both words. "1/4 NOTE" thus matches "1/4 " first and "note" after it.
        const bool endsInBeat = length >= 4 && std::strcmp(name + length - 4, "beat") == 0;
        const size_t common = endsInBeat ? length - 4 : length;
        size_t n = 0;
        while (n < common && sameLetterIgnoringCase(text[n], name[n]))
            ++n;
        if (n != common)
            continue;
        if (!endsInBeat)
            return i;

        const char* end = text + common;
        bool isBeat = true, isNote = true;
        for (int k = 0; k < 4; ++k)
        {
            isBeat = isBeat && sameLetterIgnoringCase(end[k], "beat"[k]);
            isNote = isNote && sameLetterIgnoringCase(end[k], "note"[k]);
        }
        if (isBeat || isNote)
            return i;
    }
    return 0;
}
} // namespace

void QuantisationType::setTypeFromName(const String& name)
{
    typeIndex = typeIndexForName(name.toCString());
    updateFraction();
}

String QuantisationType::getTypeName() const
{
    return validIndex(typeIndex) ? String(types[typeIndex].name) : String();
}

StringArray QuantisationType::getAllTypeNames()
{
    StringArray names;
    for (const auto& t : types)
        names.add(t.name);
    return names;
}

void QuantisationType::setAmount(double newAmount) { amount = clampAmount(newAmount); }

double QuantisationType::roundBeat(double beat) const
{
    if (typeIndex == 0 || beatFraction <= 0.0)
        return beat;

    // On a 1/4 beat grid, 1.1 becomes floor(4.4 + 0.5) = 4, which is beat 1.0. With an amount of
    // 0.5 the result is half-way there, 1.05.
    const double snapped = beatFraction * std::floor(beat / beatFraction + nearestOffset);
    if (amount == 1.0f)
        return snapped;
    return beat + amount * (snapped - beat);
}

// With no type set the step is 0 too, so a beat of 0 stays 0.
double QuantisationType::roundBeatToNonZero(double beat) const
{
    const double r = roundBeat(beat);
    return r == 0.0 ? beatFraction : r;
}

// The offset picks the direction: nearestOffset for the nearest grid point, upOffset for the next
// one. On a 1-beat grid upOffset takes beat 2.1 to 3 but leaves beat 2 where it is.
double QuantisationType::roundTime(double seconds, const Edit* edit, double roundingOffset) const
{
    if (typeIndex == 0 || edit == nullptr || beatFraction <= 0.0)
        return seconds;

    const auto& tempo = edit->getTempoSequence();
    const double beats = tempo.timeToBeats(seconds);
    const double snapped = tempo.beatsToTime(beatFraction * std::floor(beats / beatFraction + roundingOffset));

    if (amount >= 1.0f)
        return snapped;
    // the partial pull is made in seconds, not in beats
    return seconds + amount * (snapped - seconds);
}

double QuantisationType::roundTimeToNearest(double seconds, const Edit* edit) const
{
    return roundTime(seconds, edit, nearestOffset);
}

double QuantisationType::roundTimeUp(double seconds, const Edit* edit) const
{
    return roundTime(seconds, edit, upOffset);
}

double QuantisationType::roundTimeToNearestNonZero(double seconds, const Edit* edit) const
{
    const double r = roundTimeToNearest(seconds, edit);
    // The replacement is the time of the first grid line after beat 0, taken from the tempo
    // sequence because a step has no fixed length in seconds.
    if (r == 0.0 && edit != nullptr)
        return edit->getTempoSequence().beatsToTime(beatFraction);
    return r;
}

XmlElement* QuantisationType::createXml() const
{
    auto* e = new XmlElement("QUANTISATION");
    e->setAttribute("type", getTypeName());
    e->setAttribute("amount", (double) clampAmount(amount));
    return e;
}

void QuantisationType::restoreFromXml(const XmlElement* element)
{
    if (element != nullptr && element->getTagName().equalsIgnoreCase("QUANTISATION"))
    {
        const char* type = element->getAttributeText("type");
        // A missing type reads as none and a missing amount as 1, the full pull. The stored amount
        // is clamped, as it may hold anything.
        typeIndex = type != nullptr ? typeIndexForName(type) : 0;
        amount = clampAmount(element->getAttributeDouble("amount", 1.0));
    }
    updateFraction();
}
