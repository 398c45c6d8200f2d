/*
 * Steps along the grid of an edit's snap type: construction rounds the start down to a line, and
 * each next() moves to a later line and finds the coarsest level there, which the label and
 * major-line test use.
 */
#include "model/TimeCodeGridIterator.h"

#include "model/Edit.h"

#include <algorithm>

using namespace VOKA;

TimeCodeGridIterator::TimeCodeGridIterator(const Edit& edit, double startTime)
    : snapType(edit.getSnapType()), currentSnap(0, 0), sequence(&edit.getTempoSequence()),
      time(snapType.roundTimeDown(startTime, *sequence))
{}

double TimeCodeGridIterator::next()
{
    // The small push leaves the current line, which would otherwise round up to itself; negative
    // times are lifted to 0.
    double t = std::max(0.0, snapType.roundTimeUp(time + 0.00001, *sequence));

    // No progress (at the start, for one): step by the grid's usual interval.
    if (!(t > time))
        if (auto* first = sequence->getTempo(0))
            t = time + snapType.getApproxIntervalSeconds(*first);

    time = t;
    currentSnap = snapType.getCoarsestLevelAt(time, *sequence);
    return time;
}

String TimeCodeGridIterator::getLabel() const { return currentSnap.getTimeText(time, *sequence, true); }

bool TimeCodeGridIterator::isMajorLine() const noexcept
{
    switch (currentSnap.type)
    {
        case TimeCodeFormat::barsBeats: return currentSnap.level >= 10;
        case TimeCodeFormat::millisecs: return currentSnap.level >= 4;
        default: return currentSnap.level >= 2;
    }
}
