#pragma once

#include "library/core/String.h"
#include "library/core/StringArray.h"

namespace VOKA
{
class XmlElement;
}
class Edit;

/** How strongly, and to which grid, MIDI event times are pulled: a MIDI clip
    keeps one for playback and each MIDI input device one for recording. */
class QuantisationType
{
public:
    QuantisationType();
    QuantisationType(const QuantisationType& other);
    QuantisationType& operator=(const QuantisationType& other);
    virtual ~QuantisationType();

    /** Matches a table name ignoring case, or the name with "note" for
        "beat"; anything else gives "(none)". */
    void setTypeFromName(const VOKA::String& name);
    /** Empty for an index outside the table. */
    VOKA::String getTypeName() const;
    static VOKA::StringArray getAllTypeNames();

    int getTypeIndex() const noexcept { return typeIndex; }
    double getBeatFraction() const noexcept { return beatFraction; }
    float getAmount() const noexcept { return amount; }
    /** Clamped to 0..1. */
    void setAmount(double newAmount);

    bool isActive() const noexcept { return typeIndex != 0 && amount > 0.0f; }

    /** The quantised beat; half-way between two grid points goes to the
        earlier one. */
    double roundBeat(double beat) const;
    /** As roundBeat, but a result of 0 becomes one grid step (for lengths). */
    double roundBeatToNonZero(double beat) const;

    /** In seconds, through the edit's tempo sequence; unchanged without an edit. */
    double roundTimeToNearest(double seconds, const Edit* edit) const;
    double roundTimeUp(double seconds, const Edit* edit) const;
    double roundTimeToNearestNonZero(double seconds, const Edit* edit) const;

    /** A new QUANTISATION element; the caller owns it. */
    VOKA::XmlElement* createXml() const;
    /** Reads a QUANTISATION element; null or another tag reads nothing. */
    void restoreFromXml(const VOKA::XmlElement* element);

    static constexpr int numTypes = 13;

private:
    int typeIndex = 0;
    double beatFraction = 0.0;
    float amount = 1.0f;

    void updateFraction() noexcept;
    double roundTime(double seconds, const Edit* edit, double roundingOffset) const;
};
