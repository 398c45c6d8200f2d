#pragma once

#include "model/TimeCodeFormat.h"

class Edit;

/** Walks the grid lines of an edit's current snap type from a start time,
    for rulers: each line's time, its label and whether it is a major one
    (a bar, or a whole second or frame-format step). */
class TimeCodeGridIterator
{
public:
    TimeCodeGridIterator(const Edit& edit, double startTime);

    /** The next line after the current one. */
    double next();
    VOKA::String getLabel() const;
    bool isMajorLine() const noexcept;
    /** How much coarser the current line is than the iterator's own grid:
        0 for a line of the finest level. */
    int getLineLevel() const noexcept { return currentSnap.level - snapType.level; }

    TimeCodeSnapType snapType;
    TimeCodeSnapType currentSnap;
    const TempoSequence* sequence;
    double time;
};
