#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"

namespace VOKA
{
class XmlElement;
}
class Edit;

/** A repeating pattern of small timing shifts (swing, a little looseness)
    that maps a time of an edit to its grooved time. A shift of 1 moves a note
    on its slot half a slot later, -1 half a slot earlier. */
class GrooveTemplate
{
public:
    static constexpr int minNotes = 2, maxNotes = 1024;
    static constexpr int minNotesPerBeat = 1, maxNotesPerBeat = 8;

    GrooveTemplate();
    /** Reads a GROOVETEMPLATE element (null, or another tag, reads nothing);
        the counts and shifts are held to the setters' limits. */
    explicit GrooveTemplate(const VOKA::XmlElement* element);
    GrooveTemplate(const GrooveTemplate&) = default;
    GrooveTemplate& operator=(const GrooveTemplate&) = default;

    /** A new GROOVETEMPLATE element; the caller owns it. */
    VOKA::XmlElement* createXml() const;

    const VOKA::String& getName() const noexcept { return name; }
    void setName(const VOKA::String& newName) { name = newName; }

    int getNumberOfNotes() const noexcept { return numberOfNotes; }
    int getNotesPerBeat() const noexcept { return notesPerBeat; }
    void setNumberOfNotes(int n);
    void setNotesPerBeat(int n);

    /** 0 outside the stored shifts. */
    float getShift(int slot) const noexcept;
    /** Clamped to -1..1; fills the slots before it with zeros. */
    void setShift(int slot, float value);
    int getNumShifts() const noexcept { return shifts.size(); }
    void clearShifts();

    /** True when every shift is 0: such a template changes nothing. */
    bool isEmpty() const noexcept;

    /** The grooved time. Slot 0 of the pattern falls on the first beat of
        each bar. */
    double applyToTime(double seconds, const Edit* edit) const;

private:
    VOKA::Array<float> shifts { 8 };
    int numberOfNotes = 16;
    int notesPerBeat = 2;
    VOKA::String name;
};
