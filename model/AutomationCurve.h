#pragma once

#include "library/core/Array.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/String.h"
#include "library/core/UndoManager.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"

#include <vector>

class AutomatableParameter;
class AudioFilter;
class Clip;
class Track;

/** One point of a curve: a value in the parameter's own units at an edit time. */
struct AutomationPoint
{
    double time = 0.0;
    float value = 0.0f;
    /** Run-unique (0 for a point of no curve's): the steps that record the
        point, and a drag that grabbed it, find it by this whatever its time
        and value became. Moves, a lone point following its control and the
        undo and redo of every step keep it; no file holds it. */
    int id = 0;
};

/** The points that say which value a parameter takes at which time of the
    edit, in time order (two points may share a time: a vertical step).

    Every change can go through an undo manager as point commands, which find
    the curve again through its filter's id and its parameter's name, or be
    applied directly when the undo manager is null. */
class AutomationCurve : public VOKA::ChangeBroadcaster
{
public:
    AutomationCurve() = default;
    /** Copies the points; the copy belongs to no parameter. */
    AutomationCurve(const AutomationCurve& other);
    AutomationCurve& operator=(const AutomationCurve&) = delete;
    ~AutomationCurve() override = default;

    void setOwner(AutomatableParameter* p) noexcept { parameter = p; }
    AutomatableParameter* getOwner() const noexcept { return parameter; }

    int getNumPoints() const noexcept { return (int) points.size(); }
    double getPointTime(int index) const noexcept;
    float getPointValue(int index) const noexcept;
    AutomationPoint getPoint(int index) const noexcept;
    int indexOfFirstPointAtOrAfter(double t) const noexcept;
    double getLength() const noexcept { return points.empty() ? 0.0 : points.back().time; }

    float getValueAt(double t) const noexcept;
    /** Moves time and value onto the nearest place of the line; the index a
        new point there would get. */
    int findNearestPosition(double& time, float& value, double valueScale) const;

    /** The index the point went to; its id is the point's there. */
    int addPoint(double time, float value, VOKA::UndoManager* um);
    /** A new point, with a new id. */
    void insertPointAt(int index, double time, float value);
    void removePoint(int index, VOKA::UndoManager* um);
    int movePoint(int index, double newTime, float newValue, bool removeOverlapped, VOKA::UndoManager* um);
    void clear(VOKA::UndoManager* um);
    void removePointsInRange(double start, double end, VOKA::UndoManager* um);
    int countPointsInRange(double start, double end) const noexcept;
    void shiftTimes(double delta, VOKA::UndoManager* um);
    void scaleTimes(double factor, VOKA::UndoManager* um);
    void scaleValues(double factor, double start, double end, VOKA::UndoManager* um);
    void offsetValues(double delta, double start, double end, VOKA::UndoManager* um);
    /** Returns the number of points removed. */
    int simplify(double start, double end, double timeTolerance, float valueTolerance, VOKA::UndoManager* um);
    void replaceSection(double start, double end, const AutomationCurve& source, double sourceOffset, double fadeLength,
                        bool leaveEnd, VOKA::UndoManager* um);

    VOKA::XmlElement* createXml() const;
    void restoreFromXml(const VOKA::XmlElement& element, VOKA::UndoManager* um);
    VOKA::XmlElement* createSectionXml(double start, double end) const;
    void pasteSection(const VOKA::XmlElement* section, double pasteTime, double regionStart, double regionEnd,
                      VOKA::UndoManager* um);

    void curveChanged(bool notifyParameter);

    /** Direct changes for the point commands. */
    void removePointDirect(int index);
    /** Puts back a point that a step took out, with its id. */
    void insertPointDirect(int index, const AutomationPoint& point);
    /** Moves the point, keeping its id, and its index while its neighbours
        allow; the point's index afterwards. */
    int movePointDirect(int index, double newTime, float newValue);
    /** A curve of one point follows its control: the point takes the value,
        outside the history, and stays the point the steps recorded. */
    void followControl(float newValue);

    /** Where the point with that id sits (looked for first at nearIndex), or
        -1 when the curve no longer holds it: a point that changes made
        outside the history (a preset loaded) took away, whatever sits at its
        time or its index now, is never taken for it. */
    int indexOfPointWithId(int id, int nearIndex = -1) const noexcept;
    /** Where a point a command takes back in goes: the recorded index while
        the point still fits there in time order, else its place by time. */
    int placeForRecordedPoint(int recordedIndex, double time) const noexcept;

private:
    friend class AutomationPointIds;
    AutomatableParameter* parameter = nullptr;
    std::vector<AutomationPoint> points;

    int insertionIndexFor(double time) const noexcept;
    /** The undo manager to use: null when the commands could not find this
        curve again (no parameter, or one without a filter). */
    VOKA::UndoManager* commandManager(VOKA::UndoManager* um) const noexcept;
};

//==============================================================================
/** The base of the point commands: the curve is found afresh by its filter's
    id and its parameter's name each time, and nothing happens when either is
    gone. */
class AutomatableCommandBase : public VOKA::UndoableAction
{
public:
    AutomatableCommandBase(int filterId, const VOKA::String& parameterName);
    int getCostUnits() override { return 2; }
    AutomationCurve* findCurve() const;

    const int filterId;
    const VOKA::String parameterName;
};

/** The ids of the automation points of an object's filters, kept beside
    its element while the object is out of the edit: a filter, a track (its
    filters and its clips') or a clip. The object brought back from that
    element within the run takes them again, so that the steps that recorded
    its points still find them. Neither the element nor the edit file holds
    them. */
class AutomationPointIds
{
public:
    AutomationPointIds() = default;
    explicit AutomationPointIds(const AudioFilter& filter);
    explicit AutomationPointIds(const Track& track);
    explicit AutomationPointIds(const Clip& clip);

    /** Each curve of a filter with the same id that came back with as many
        points as it had takes its ids again; any other keeps the new ones it
        got. A plug-in's curves exist once it has joined its edit. */
    void giveBackTo(AudioFilter& filter) const;
    void giveBackTo(const Track& track) const;
    void giveBackTo(const Clip& clip) const;

private:
    struct CurveIds
    {
        int filterId = 0;
        VOKA::String parameterName;
        std::vector<int> ids;
    };
    std::vector<CurveIds> curves;

    void take(const AudioFilter& filter);
    void takeAll(const VOKA::Array<AudioFilter*>& filters);
    void giveBackToAll(const VOKA::Array<AudioFilter*>& filters) const;
};

//==============================================================================
/** Every point command finds its point by the id it recorded, and fails,
    changing nothing, when the curve no longer holds that point. */
class AddPointCommand : public AutomatableCommandBase
{
public:
    /** The point gets its id here: every redo puts back the same point. */
    AddPointCommand(int filterId, const VOKA::String& name, double time, float value, int index);
    bool perform() override;
    bool undo() override;

    AutomationPoint point;
    int index;
};

class RemovePointCommand : public AutomatableCommandBase
{
public:
    RemovePointCommand(int filterId, const VOKA::String& name, int pointId, int index);
    bool perform() override;
    bool undo() override;

    const int pointId;
    /** As the last perform found it. */
    AutomationPoint removed;
    int index;
};

class MovePointCommand : public AutomatableCommandBase
{
public:
    MovePointCommand(int filterId, const VOKA::String& name, int pointId, int index, double newTime, float newValue);
    bool perform() override;
    bool undo() override;

    const int pointId;
    int index;
    /** The old position is taken by each perform. */
    double oldTime = 0.0, newTime;
    float oldValue = 0.0f, newValue;
};
