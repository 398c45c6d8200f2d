#pragma once

#include "model/TempoSequence.h"

/** A cursor on a tempo sequence that remembers the section it is in, so that
    code walking forward through time (the audio callback once a block, the
    click track, time texts) reads bars, beats and quarter notes without a
    search. It also steps by beats and bars across tempo changes.

    A plain value: it holds no reference on the sequence, which must outlive
    it. Nothing here allocates or locks, so the audio thread may use it.
*/
class TempoSequencePosition
{
public:
    explicit TempoSequencePosition(const TempoSequence& sequence) noexcept;
    TempoSequencePosition(const TempoSequencePosition&) noexcept = default;
    TempoSequencePosition& operator=(const TempoSequencePosition&) noexcept = default;
    ~TempoSequencePosition() = default;

    double getTime() const noexcept { return time; }
    void setTime(double seconds) noexcept;
    void setBarsAndBeats(int bar, double beat) noexcept;
    void setPPQPosition(double quarterNotes) noexcept;

    /** Moves by beats, each converted at the tempo in force where it falls. */
    void addBeats(double beats) noexcept;
    /** Moves a bar at a time, so bars of different lengths are stepped right. */
    void addBars(int bars) noexcept;

    /** The section in force (the last one when the sequence has shrunk). */
    const TempoSection& getCurrentSection() const noexcept;

    /** Bars and beats from 0; the beat is fractional. */
    void getBarsAndBeats(int& bar, double& beat) const noexcept;
    /** Quarter notes from the start of the edit. */
    double getPPQPosition() const noexcept;
    /** The quarter-note position of the bar line that began the current bar. */
    double getPPQPositionOfLastBarStart() const noexcept;

private:
    const TempoSequence* sequence;
    double time = 0.0;
    int sectionIndex = 0;

    void clampStaleIndex() noexcept;
};
