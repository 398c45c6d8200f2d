#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/String.h"
#include "library/core/UndoManager.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"

#include <vector>

class AutomatableParameter;

/** One point of a curve: a value in the parameter's own units at an edit time. */
struct AutomationPoint
{
    double time = 0.0;
    float value = 0.0f;
    /** The value the history (or a load) last gave the point. It differs from
        the value only while a lone point follows its control, outside the
        history: the steps that recorded the point still know it by this. */
    float historyValue = 0.0f;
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

    int addPoint(double time, float value, VOKA::UndoManager* um);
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
    /** Moves the point, keeping its index while its neighbours allow; the
        point's index afterwards. */
    int movePointDirect(int index, double newTime, float newValue);
    /** A curve of one point follows its control: the point takes the value,
        outside the history, and keeps the value the history gave it. */
    void followControl(float newValue);

    /** Where a point a command recorded at that index now sits: a point at
        its time (within the rounding of the saved form) that holds the
        recorded value, or held it when the history last gave it one (a lone
        point that followed its control); among several, the one nearest the
        recorded index. -1 when no point matches: changes made outside the
        history (a preset loaded, a filter brought back from its saved form)
        move what sits at a recorded index and may put another point at the
        same time, and a command must never act on a point it did not record. */
    int findRecordedPoint(int recordedIndex, double time, float value) const noexcept;
    /** Where a point a command takes back in goes: the recorded index while
        the point still fits there in time order, else its place by time. */
    int placeForRecordedPoint(int recordedIndex, double time) const noexcept;

private:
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

class AddPointCommand : public AutomatableCommandBase
{
public:
    AddPointCommand(int filterId, const VOKA::String& name, double time, float value, int index);
    bool perform() override;
    bool undo() override;

    double time;
    float value;
    int index;
};

class RemovePointCommand : public AutomatableCommandBase
{
public:
    RemovePointCommand(int filterId, const VOKA::String& name, int index);
    bool perform() override;
    bool undo() override;

    AutomationPoint removed;
    int index;
    /** Set by the first perform: from then on the point is known by its time
        and value. */
    bool recorded = false;
};

class MovePointCommand : public AutomatableCommandBase
{
public:
    MovePointCommand(int filterId, const VOKA::String& name, int index, double newTime, float newValue);
    bool perform() override;
    bool undo() override;

    int index;
    double oldTime = 0.0, newTime;
    float oldValue = 0.0f, newValue;
    /** Set by the first perform, which takes the old position. */
    bool recorded = false;
};
