/*
 * Keeps a parameter's automation as a list of points sorted by time, and routes single-point edits
 * through undo commands or straight to the list. addPoint, removePoint and movePoint ask
 * commandManager which way to go; both ways end in a method that changes the list and then calls
 * curveChanged. Larger edits, XML loading and pasting are built from these single-point edits.
 * Commands hold a filter id, a parameter name and a point id instead of pointers, and look the
 * curve up again on each perform and undo. AutomationPointIds saves point ids and puts them back,
 * so that such commands can still find their points in rebuilt curves.
 */
#include "model/AutomationCurve.h"

#include "filters/AudioFilter.h"
#include "library/core/Logger.h"
#include "model/AutomatableParameter.h"
#include "model/Clip.h"
#include "model/RunUniqueId.h"
#include "model/Track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace VOKA;

namespace
{
/** Where p falls on the segment q..r: the projection factor limited to 0..1. */
double projection(double pt, double pv, double qt, double qv, double rt, double rv)
{
    const double dt = rt - qt, dv = rv - qv;
    const double lengthSquared = dt * dt + dv * dv;
    // Both ends of the segment coincide, so there is no direction to project on and the division
    // would be by zero. Either factor then gives the same place.
    if (lengthSquared <= 0.0)
        return pt < qt ? 0.0 : 1.0;
    // For q (0, 0), r (4, 0) and p (1, 5) the factor is 4 / 16 = 0.25, a quarter of the way along.
    // The clamp keeps the result on the segment when p lies beyond an end.
    return std::clamp(((pt - qt) * dt + (pv - qv) * dv) / lengthSquared, 0.0, 1.0);
}
} // namespace

// Points are copied together with their ids. The broadcaster base starts fresh, so listeners of
// the other curve are not carried over.
AutomationCurve::AutomationCurve(const AutomationCurve& other) : ChangeBroadcaster(), points(other.points) {}

double AutomationCurve::getPointTime(int index) const noexcept
{
    // An index out of range reads as 0.0, which a caller cannot tell from a real point at time 0.
    return index >= 0 && index < getNumPoints() ? points[(size_t) index].time : 0.0;
}

float AutomationCurve::getPointValue(int index) const noexcept
{
    return index >= 0 && index < getNumPoints() ? points[(size_t) index].value : 0.0f;
}

AutomationPoint AutomationCurve::getPoint(int index) const noexcept
{
    return index >= 0 && index < getNumPoints() ? points[(size_t) index] : AutomationPoint();
}

int AutomationCurve::indexOfFirstPointAtOrAfter(double t) const noexcept
{
    // The binary search relies on the points being sorted. With times 1, 2, 2, 5 a search for 2
    // gives index 1, the first of the equals, and a search for 6 gives 4, the number of points.
    auto i = std::lower_bound(points.begin(), points.end(), t,
                              [](const AutomationPoint& p, double time) { return p.time < time; });
    return (int) (i - points.begin());
}

int AutomationCurve::insertionIndexFor(double time) const noexcept
{
    // Goes past all points of the same time, so a new point lands behind those already there: with
    // times 1, 2, 2, 5 the time 2 gives index 3. replaceSection depends on this to build steps.
    auto i = std::upper_bound(points.begin(), points.end(), time,
                              [](double t, const AutomationPoint& p) { return t < p.time; });
    return (int) (i - points.begin());
}

float AutomationCurve::getValueAt(double t) const noexcept
{
    // A curve without points has no say in the value, so the parameter's current value stands in
    // for it.
    if (points.empty())
        return parameter != nullptr ? parameter->getCurrentValue() : 0.0f;

    const int i = indexOfFirstPointAtOrAfter(t);
    // Before the first point and after the last one the curve holds the value of that point.
    if (i == 0)
        return points.front().value;
    if (i >= getNumPoints())
        return points.back().value;

    // Here a.time < t <= b.time, so the divisor below is above zero even when other points share a
    // time. For points (0, 0.2) and (4, 1.0), t = 1 gives the fraction 0.25 and the value 0.4.
    const auto& a = points[(size_t) i - 1];
    const auto& b = points[(size_t) i];
    // times a denormal apart can make the fraction overflow: keep it within 0..1
    double fraction = (t - a.time) / (b.time - a.time);
    // The negated test also catches NaN, which fails every comparison and would slip through a
    // plain "< 0".
    if (!(fraction >= 0.0))
        fraction = 0.0;
    else if (fraction > 1.0)
        fraction = 1.0;
    return (float) (a.value + fraction * ((double) b.value - (double) a.value));
}

// Moves time and value to the closest place on the curve and returns the index at which a point
// put there would be inserted. valueScale turns values into the unit of time, so that distances in
// both directions can be compared. Outside the span of the points only the value changes, to the
// one held there.
int AutomationCurve::findNearestPosition(double& time, float& value, double valueScale) const
{
    if (points.empty())
    {
        value = parameter != nullptr ? parameter->getCurrentValue() : 0.0f;
        return 0;
    }
    if (points.size() == 1)
    {
        value = points[0].value;
        return time > points[0].time ? 1 : 0;
    }
    if (time <= points.front().time)
    {
        value = points.front().value;
        return 0;
    }
    if (time >= points.back().time)
    {
        value = points.back().value;
        return getNumPoints();
    }

    double best = 1e10, bestTime = time, bestValue = value;
    int bestIndex = 0;
    const double pv = value * valueScale;
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto& q = points[i - 1];
        const auto& r = points[i];
        const double qv = q.value * valueScale, rv = r.value * valueScale;
        // With points (0, 0) and (10, 1) and a scale of 10, the position (4, 0.8) becomes (4, 8).
        // The factor is (40 + 80) / 200 = 0.6, so the result is time 6, value 0.6 and index 1.
        const double u = projection(time, pv, q.time, qv, r.time, rv);
        const double nt = q.time + u * (r.time - q.time), nv = qv + u * (rv - qv);
        const double d = std::hypot(time - nt, pv - nv);
        // The strict comparison keeps the earlier segment when two are equally near.
        if (d < best)
        {
            best = d;
            bestTime = nt;
            bestValue = nv;
            bestIndex = (int) i;
        }
    }
    time = bestTime;
    value = (float) (valueScale != 0.0 ? bestValue / valueScale : bestValue);
    return bestIndex;
}

// Gives back the manager only if a command could find this curve again, which takes a parameter
// and an owner filter. A null result tells the callers to change the list directly, without undo.
UndoManager* AutomationCurve::commandManager(UndoManager* um) const noexcept
{
    if (um == nullptr || parameter == nullptr || parameter->getOwnerFilter() == nullptr)
        return nullptr;
    return um;
}

int AutomationCurve::addPoint(double time, float value, UndoManager* um)
{
    // Worked out before the edit and handed to the command, so both ways put the point at the same
    // index. Unlike movePoint, this method does not limit the value to the parameter's range.
    const int index = insertionIndexFor(time);
    if (auto* manager = commandManager(um))
        manager->perform(
            new AddPointCommand(parameter->getOwnerFilter()->getFilterId(), parameter->getName(), time, value, index));
    else
        insertPointAt(index, time, value);
    return index;
}

void AutomationCurve::insertPointAt(int index, double time, float value)
{
    // Only the bounds are enforced here; the caller must choose an index that keeps the times in
    // order. The point gets a new id.
    index = std::clamp(index, 0, getNumPoints());
    points.insert(points.begin() + index, AutomationPoint { time, value, newRunUniqueId() });
    curveChanged(true);
}

void AutomationCurve::insertPointDirect(int index, const AutomationPoint& point)
{
    // Keeps the id the point came with, so that a point restored by undo or redo is still found by
    // other commands that refer to it.
    index = std::clamp(index, 0, getNumPoints());
    points.insert(points.begin() + index, point);
    curveChanged(true);
}

void AutomationCurve::removePointDirect(int index)
{
    if (index < 0 || index >= getNumPoints())
        return;
    points.erase(points.begin() + index);
    curveChanged(true);
}

void AutomationCurve::removePoint(int index, UndoManager* um)
{
    if (index < 0 || index >= getNumPoints())
        return;
    // The id identifies the point; the index is only a hint for finding it quickly and for putting
    // it back in the same place.
    if (auto* manager = commandManager(um))
        manager->perform(new RemovePointCommand(parameter->getOwnerFilter()->getFilterId(), parameter->getName(),
                                                points[(size_t) index].id, index));
    else
        removePointDirect(index);
}

// Moves the point without limiting its time to the neighbours, and returns the index it ends up
// at.
int AutomationCurve::movePointDirect(int index, double newTime, float newValue)
{
    if (index < 0 || index >= getNumPoints())
        return index;

    // Equal times count as fitting, so a point keeps its place among others of the same time.
    const bool fitsHere = (index == 0 || points[(size_t) index - 1].time <= newTime)
                          && (index == getNumPoints() - 1 || newTime <= points[(size_t) index + 1].time);
    const AutomationPoint moved { newTime, newValue, points[(size_t) index].id };
    if (fitsHere)
    {
        points[(size_t) index] = moved;
    }
    else
    {
        // the point overtook a neighbour (an undo after later moves): keep the order
        points.erase(points.begin() + index);
        // Searched after the erase, so the moved point does not count itself. With times 1, 2, 3,
        // moving index 0 to 2.5 leaves 2, 3 and gives index 1.
        index = insertionIndexFor(newTime);
        points.insert(points.begin() + index, moved);
    }
    curveChanged(true);
    return index;
}

void AutomationCurve::followControl(float newValue)
{
    // A single point makes the curve one constant value, which can follow the control. With more
    // points the shape would be altered, and an empty curve has nothing to update. The change
    // bypasses undo.
    if (points.size() != 1)
        return;
    points.front().value = newValue;
    curveChanged(true);
}

int AutomationCurve::indexOfPointWithId(int id, int nearIndex) const noexcept
{
    // Id 0 marks a point without identity, as in the pieces made by createSectionXml, so it must
    // not match anything.
    if (id == 0)
        return -1;
    if (nearIndex >= 0 && nearIndex < getNumPoints() && points[(size_t) nearIndex].id == id)
        return nearIndex;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].id == id)
            return (int) i;
    return -1;
}

int AutomationCurve::placeForRecordedPoint(int recordedIndex, double time) const noexcept
{
    // Prefers the recorded index wherever it keeps the order, because insertionIndexFor alone
    // would lose the place among equal times. With times 1, 2, 2, 3 a point of time 2 recorded at
    // index 1 returns to 1, not to 3.
    const bool fits = recordedIndex >= 0 && recordedIndex <= getNumPoints()
                      && (recordedIndex == 0 || points[(size_t) recordedIndex - 1].time <= time)
                      && (recordedIndex == getNumPoints() || time <= points[(size_t) recordedIndex].time);
    return fits ? recordedIndex : insertionIndexFor(time);
}

// Moves a point within its neighbours' times and the parameter's range. With removeOverlapped the
// points between the old and the new time are removed first, so the point can pass over them;
// otherwise it stops at the neighbour. Returns the resulting index.
int AutomationCurve::movePoint(int index, double newTime, float newValue, bool removeOverlapped, UndoManager* um)
{
    if (index < 0 || index >= getNumPoints())
        return index;

    if (removeOverlapped)
    {
        const double oldTime = points[(size_t) index].time;
        const double lo = std::min(oldTime, newTime) - 0.00001, hi = std::max(oldTime, newTime) + 0.00001;
        // Runs backwards so that a removal does not shift the points still to be visited. With
        // times 1, 2, 3, 4, moving index 0 to 3.5 removes 3 and 2 and leaves 1, 4.
        for (int i = getNumPoints(); --i >= 0;)
        {
            const double t = points[(size_t) i].time;
            if (t < lo)
                break;
            if (i != index && t < hi)
            {
                removePoint(i, um);
                // A removal in front of the moved point shifts it down by one.
                if (i < index)
                    --index;
            }
        }
    }

    // The first point has no neighbour before it and is stopped at time 0 instead.
    const double previous = index > 0 ? points[(size_t) index - 1].time : 0.0;
    newTime = std::max(newTime, previous);
    if (index < getNumPoints() - 1)
        newTime = std::min(newTime, points[(size_t) index + 1].time);
    if (parameter != nullptr)
        newValue = std::clamp(newValue, parameter->getMinimum(), parameter->getMaximum());

    // Compared after the limits are applied, so a drag against a limit adds no empty step to the
    // undo history.
    if (points[(size_t) index].time == newTime && points[(size_t) index].value == newValue)
        return index;

    if (auto* manager = commandManager(um))
    {
        auto* command = new MovePointCommand(parameter->getOwnerFilter()->getFilterId(), parameter->getName(),
                                             points[(size_t) index].id, index, newTime, newValue);
        // the manager owns the command; a failed one is deleted at once
        return manager->perform(command) ? command->index : index;
    }
    return movePointDirect(index, newTime, newValue);
}

void AutomationCurve::clear(UndoManager* um)
{
    // Backwards, so each index is still valid after the removals before it. With an undo manager
    // every point becomes a command of its own.
    for (int i = getNumPoints(); --i >= 0;)
        removePoint(i, um);
}

void AutomationCurve::removePointsInRange(double start, double end, UndoManager* um)
{
    // The end is exclusive: a point exactly at end stays. countPointsInRange uses the same test.
    for (int i = getNumPoints(); --i >= 0;)
        if (points[(size_t) i].time >= start && points[(size_t) i].time < end)
            removePoint(i, um);
}

int AutomationCurve::countPointsInRange(double start, double end) const noexcept
{
    int n = 0;
    for (auto& p : points)
        if (p.time >= start && p.time < end)
            ++n;
    return n;
}

void AutomationCurve::shiftTimes(double delta, UndoManager* um)
{
    if (delta == 0.0)
        return;
    const int n = getNumPoints();
    for (int k = 0; k < n; ++k)
    {
        // movePoint stops at neighbours, so the point leading in the direction of travel must go
        // first. With times 1 and 2 and a shift of 5, starting at the first point would stop it at
        // 2; starting at the last gives 7, then 6.
        const int i = delta > 0.0 ? n - 1 - k : k;
        movePoint(i, points[(size_t) i].time + delta, points[(size_t) i].value, false, um);
    }
}

void AutomationCurve::scaleTimes(double factor, UndoManager* um)
{
    if (factor == 1.0)
        return;
    const int n = getNumPoints();
    for (int k = 0; k < n; ++k)
    {
        // Same order rule as in shiftTimes: when stretching, the last point has to make room
        // first, when shrinking, the first one.
        const int i = factor > 1.0 ? n - 1 - k : k;
        movePoint(i, points[(size_t) i].time * factor, points[(size_t) i].value, false, um);
    }
}

void AutomationCurve::scaleValues(double factor, double start, double end, UndoManager* um)
{
    if (factor == 1.0 || points.empty())
        return;
    for (int i = 0; i < getNumPoints(); ++i)
        if (points[(size_t) i].time >= start && points[(size_t) i].time < end)
            movePoint(i, points[(size_t) i].time, (float) (points[(size_t) i].value * factor), false, um);
}

void AutomationCurve::offsetValues(double delta, double start, double end, UndoManager* um)
{
    if (delta == 0.0)
        return;
    // Values that reach the limit of the range stay there and the shape flattens: in a range of 0
    // to 1, 0.7 and 0.9 raised by 0.2 become 0.9 and 1.0.
    for (int i = 0; i < getNumPoints(); ++i)
        if (points[(size_t) i].time >= start && points[(size_t) i].time < end)
            movePoint(i, points[(size_t) i].time, (float) (points[(size_t) i].value + delta), false, um);
}

int AutomationCurve::simplify(double start, double end, double timeTolerance, float valueTolerance, UndoManager* um)
{
    // Both tolerances combined into one distance for the line test below; 3 and 4 give 5. The
    // comparisons are strict, so zero tolerances remove nothing.
    const double d = std::sqrt(timeTolerance * timeTolerance + (double) valueTolerance * valueTolerance);
    if (getNumPoints() < 2)
        return 0;

    int removed = 0;
    // The first point is never a candidate, since each test needs a point before it.
    int i = 1;
    while (i < getNumPoints())
    {
        const auto p = points[(size_t) i];
        if (p.time < start || p.time > end)
        {
            ++i;
            continue;
        }
        const auto q = points[(size_t) i - 1];
        // A point goes if it nearly repeats the one before it, or else if it lies close to the
        // straight line between its neighbours. The last point has no right neighbour, so only the
        // first test applies to it.
        bool remove = std::abs(q.time - p.time) < timeTolerance && std::abs(q.value - p.value) < valueTolerance;
        if (!remove && i + 1 < getNumPoints())
        {
            const auto r = points[(size_t) i + 1];
            const double u = projection(p.time, p.value, q.time, q.value, r.time, r.value);
            const double nt = q.time + u * (r.time - q.time), nv = q.value + u * (r.value - q.value);
            remove = std::hypot(p.time - nt, p.value - nv) < d;
        }
        if (remove)
        {
            const int before = getNumPoints();
            removePoint(i, um);
            if (getNumPoints() == before)
                ++i; // nothing could be removed: move on rather than loop
            else
            {
                ++removed;
                // The remaining neighbours now span a longer segment, so points already passed are
                // tested again: after removing index 5 the loop resumes at 3.
                i = std::max(i - 2, 2);
            }
        }
        else
        {
            ++i;
        }
    }
    return removed;
}

void AutomationCurve::replaceSection(double start, double end, const AutomationCurve& source, double sourceOffset,
                                     double fade, bool leaveEnd, UndoManager* um)
{
    // Read before anything is removed, because these values depend on the points about to go.
    const float oldStart = getValueAt(start), oldEnd = getValueAt(end);
    const float sourceStart = source.getValueAt(sourceOffset),
                sourceEnd = source.getValueAt(sourceOffset + (end - start));

    removePointsInRange(start, end, um);
    // Pins the old value at start, so the curve before the section keeps its shape.
    addPoint(start, oldStart, um);

    bool fadeInWritten = false, fadeOutWritten = false;
    for (auto& sp : source.points)
    {
        // Maps source time to curve time: with start 10 and sourceOffset 2, a source point at 3
        // lands at 11.
        const double t = sp.time + start - sourceOffset;
        float v = sp.value;
        if (t < start || t > end)
            continue;
        if (t < start + fade)
        {
            // Blends from the old value to the source: with oldStart 0.2, a source value of 1.0,
            // start 10 and a fade of 2, the point at 11 becomes 0.6. With a fade of 0 neither
            // branch is entered, so there is no division by zero. Where the two fades overlap, the
            // fade-in wins.
            v = (float) (oldStart + ((double) v - oldStart) * (t - start) / fade);
            fadeInWritten = true;
        }
        else if (t > end - fade)
        {
            v = (float) (oldEnd + ((double) v - oldEnd) * (end - t) / fade);
            fadeOutWritten = true;
        }
        addPoint(t, v, um);
    }

    // No source point fell into the fade-in, so its end is marked with the source's own value.
    // With a fade of 0 this lands at start behind the old value and forms a step.
    if (!fadeInWritten)
        addPoint(start + fade, sourceStart, um);
    // With leaveEnd the closing points are left out, and the curve runs from the last written
    // point straight to whatever follows the section.
    if (!leaveEnd)
    {
        if (!fadeOutWritten)
            addPoint(end - fade, sourceEnd, um);
        addPoint(end, oldEnd, um);
    }
}

XmlElement* AutomationCurve::createXml() const
{
    // Ids are not written, so a curve loaded from this element has points with new ids. The caller
    // receives the new element.
    auto* e = new XmlElement("AUTOMATIONCURVE");
    for (auto& p : points)
    {
        auto* point = new XmlElement("POINT");
        point->setAttribute("t", p.time);
        point->setAttribute("v", (double) p.value);
        e->appendChild(point);
    }
    return e;
}

void AutomationCurve::restoreFromXml(const XmlElement& element, UndoManager* um)
{
    // The element replaces the curve rather than adding to it. The POINT children may come in any
    // order, since addPoint sorts each one in.
    clear(um);
    for (auto* c = element.getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        if (!c->matchesTag("POINT"))
            continue;
        const double t = c->getAttributeDouble("t", 0.0);
        const double v = c->getAttributeDouble("v", 0.0);
        // one unordered time would break the order every operation relies on
        if (!std::isfinite(t) || !std::isfinite(v) || !std::isfinite((float) v))
        {
            Logger::writeToLog("!skipped an automation point that is not a finite number");
            continue;
        }
        addPoint(t, (float) v, um);
    }
    curveChanged(true);
}

XmlElement* AutomationCurve::createSectionXml(double start, double end) const
{
    auto* section = new XmlElement("CURVESECTION");
    section->setAttribute("name", "automation curve section");
    if (parameter != nullptr)
    {
        // The range travels with the section, so that pasteSection can map the values to a
        // parameter with another range.
        section->setAttribute("min", (double) parameter->getMinimum());
        section->setAttribute("max", (double) parameter->getMaximum());
    }

    AutomationCurve piece;
    bool atStart = false, atEnd = false;
    for (auto& p : points)
    {
        if (p.time == start)
            atStart = true;
        if (p.time == end)
            atEnd = true;
        if (p.time >= start && p.time <= end)
            piece.points.push_back(AutomationPoint { p.time - start, p.value, 0 });
    }
    // Missing edges are filled with the curve's value there, so the piece spans the whole section.
    // For points (0, 0) and (4, 1), the section 2 to 6 gives (0, 0.5), (2, 1) and (4, 1).
    if (!atStart)
        piece.points.insert(piece.points.begin(), AutomationPoint { 0.0, getValueAt(start), 0 });
    if (!atEnd)
        piece.points.push_back(AutomationPoint { end - start, getValueAt(end), 0 });

    section->appendChild(piece.createXml());
    return section;
}

void AutomationCurve::pasteSection(const XmlElement* section, double pasteTime, double regionStart, double regionEnd,
                                   UndoManager* um)
{
    if (parameter == nullptr || section == nullptr || !section->matchesTag("CURVESECTION"))
        return;

    AutomationCurve piece;
    if (auto* c = section->getFirstChild())
        piece.restoreFromXml(*c, nullptr);

    const double min = section->getAttributeDouble("min", 0.0), max = section->getAttributeDouble("max", 1.0);
    const double pmin = parameter->getMinimum(), pmax = parameter->getMaximum();
    if (min != pmin || max != pmax)
    {
        // a section with no usable range has no scale to map from: every
        // value goes to the minimum rather than becoming NaN
        const bool usable = std::isfinite(min) && std::isfinite(max) && min != max;
        for (auto& p : piece.points)
        {
            // Keeps the relative position in the range: 0.25 from a range of 0 to 1 becomes -5 in
            // a range of -10 to 10.
            double v = usable ? (pmax - pmin) * (p.value - min) / (max - min) + pmin : pmin;
            if (std::isnan(v))
                v = pmin;
            p.value = (float) std::clamp(v, pmin, pmax);
        }
    }

    const double len = piece.getLength();
    // The negated test rejects a NaN length along with zero, and the division by len below relies
    // on it.
    if (!(len > 0.0) || !std::isfinite(pasteTime + len))
        return;

    // A marked region takes precedence over pasteTime and stretches the piece to fit: a point at 2
    // in a length of 4 moves to 4 in a region of 8.
    if (regionStart < regionEnd)
    {
        // divided first: a tiny length would overflow the factor itself
        const double regionLength = regionEnd - regionStart;
        for (auto& p : piece.points)
            p.time = p.time / len * regionLength;
        replaceSection(regionStart, regionEnd, piece, 0.0, 0.0, false, um);
    }
    else
    {
        replaceSection(pasteTime, pasteTime + len, piece, 0.0, 0.0, false, um);
    }
}

void AutomationCurve::curveChanged(bool notifyParameter)
{
    broadcastChange(this);
    if (notifyParameter && parameter != nullptr)
        parameter->curveChanged();
}

//==============================================================================
AutomatableCommandBase::AutomatableCommandBase(int id, const String& name) : filterId(id), parameterName(name) {}

AutomationCurve* AutomatableCommandBase::findCurve() const
{
    // Looked up on every call, because the filter may have been deleted or recreated since the
    // command was made. Null makes perform and undo return false.
    if (auto* f = AudioFilter::findFilterWithId(filterId))
        if (auto* p = f->getParameterByName(parameterName))
            return &p->getCurve();
    return nullptr;
}

AddPointCommand::AddPointCommand(int id, const String& name, double t, float v, int i)
    : AutomatableCommandBase(id, name), point { t, v, newRunUniqueId() }, index(i)
{}

bool AddPointCommand::perform()
{
    auto* c = findCurve();
    // An id already in the curve means the point is there, and a second insert would duplicate it.
    if (c == nullptr || c->indexOfPointWithId(point.id) >= 0)
        return false;
    index = c->placeForRecordedPoint(index, point.time);
    c->insertPointDirect(index, point);
    return true;
}

bool AddPointCommand::undo()
{
    auto* c = findCurve();
    const int at = c != nullptr ? c->indexOfPointWithId(point.id, index) : -1;
    if (at < 0)
        return false;
    index = at;
    c->removePointDirect(index);
    return true;
}

RemovePointCommand::RemovePointCommand(int id, const String& name, int pid, int i)
    : AutomatableCommandBase(id, name), pointId(pid), index(i)
{}

bool RemovePointCommand::perform()
{
    auto* c = findCurve();
    const int at = c != nullptr ? c->indexOfPointWithId(pointId, index) : -1;
    if (at < 0)
        return false;
    index = at;
    // Copied before the removal, since undo needs the time, value and id the point had at that
    // moment.
    removed = c->getPoint(index);
    c->removePointDirect(index);
    return true;
}

bool RemovePointCommand::undo()
{
    auto* c = findCurve();
    // The ids differ if perform never captured the point; then there is nothing to put back.
    if (c == nullptr || removed.id != pointId || c->indexOfPointWithId(pointId) >= 0)
        return false;
    index = c->placeForRecordedPoint(index, removed.time);
    c->insertPointDirect(index, removed);
    return true;
}

MovePointCommand::MovePointCommand(int id, const String& name, int pid, int i, double t, float v)
    : AutomatableCommandBase(id, name), pointId(pid), index(i), newTime(t), newValue(v)
{}

bool MovePointCommand::perform()
{
    auto* c = findCurve();
    const int at = c != nullptr ? c->indexOfPointWithId(pointId, index) : -1;
    if (at < 0)
        return false;
    // Read on each perform, before the move overwrites them, so undo returns to the state just
    // before the latest perform.
    oldTime = c->getPointTime(at);
    oldValue = c->getPointValue(at);
    index = c->movePointDirect(at, newTime, newValue);
    return true;
}

bool MovePointCommand::undo()
{
    auto* c = findCurve();
    const int at = c != nullptr ? c->indexOfPointWithId(pointId, index) : -1;
    if (at < 0)
        return false;
    // May give another index than the one before the move if neighbours have changed meanwhile; it
    // is kept as the hint for the next search.
    index = c->movePointDirect(at, oldTime, oldValue);
    return true;
}

//==============================================================================
AutomationPointIds::AutomationPointIds(const AudioFilter& filter) { take(filter); }

AutomationPointIds::AutomationPointIds(const Track& track)
{
    Array<AudioFilter*> filters;
    track.getAllFilters(filters);
    takeAll(filters);
}

AutomationPointIds::AutomationPointIds(const Clip& clip)
{
    Array<AudioFilter*> filters;
    clip.getFilters(filters);
    takeAll(filters);
}

void AutomationPointIds::take(const AudioFilter& filter)
{
    for (int i = 0; i < filter.getNumParameters(); ++i)
        if (auto* p = filter.getParameter(i))
        {
            CurveIds c { filter.getFilterId(), p->getName(), {} };
            for (auto& point : p->getCurve().points)
                c.ids.push_back(point.id);
            // Curves without points are left out, as they have no ids to give back.
            if (!c.ids.empty())
                curves.push_back(std::move(c));
        }
}

void AutomationPointIds::takeAll(const Array<AudioFilter*>& filters)
{
    for (auto* f : filters)
        if (f != nullptr)
            take(*f);
}

void AutomationPointIds::giveBackTo(AudioFilter& filter) const
{
    // Matches curves by filter id and parameter name, so a recreated filter must carry its former
    // id to get its point ids back.
    for (auto& c : curves)
        if (c.filterId == filter.getFilterId())
            if (auto* p = filter.getParameterByName(c.parameterName))
            {
                auto& points = p->getCurve().points;
                // Ids are assigned by position, so a different number of points means they can no
                // longer be paired and the curve keeps its present ids.
                if (points.size() != c.ids.size())
                    continue;
                for (size_t i = 0; i < points.size(); ++i)
                    points[i].id = c.ids[i];
            }
}

void AutomationPointIds::giveBackToAll(const Array<AudioFilter*>& filters) const
{
    for (auto* f : filters)
        if (f != nullptr)
            giveBackTo(*f);
}

void AutomationPointIds::giveBackTo(const Track& track) const
{
    Array<AudioFilter*> filters;
    track.getAllFilters(filters);
    giveBackToAll(filters);
}

void AutomationPointIds::giveBackTo(const Clip& clip) const
{
    Array<AudioFilter*> filters;
    clip.getFilters(filters);
    giveBackToAll(filters);
}
