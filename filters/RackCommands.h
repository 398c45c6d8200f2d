#pragma once

#include "filters/RackFilterType.h"
#include "library/core/UndoableAction.h"

#include <memory>
#include <vector>

/** A wire as an undo step keeps it: a pin on the rack's own inputs or
    outputs is kept as the identity of its channel, since deleting a channel
    (not an undoable step) renumbers the channels after it. */
struct RecordedConnection
{
    FilterConnection connection;
    int sourceChannel = 0, destChannel = 0;

    static RecordedConnection record(const RackFilterType& rack, const FilterConnection& connection);
    /** The wire with the pins its channels have now; false when a channel it names has gone. */
    bool resolve(const RackFilterType& rack, FilterConnection& result) const;
};

/** Puts a filter into a rack or takes it out, as an undoable step. Like the
    filter lists' commands, it finds the rack again by its id each time and
    keeps a filter that has left the rack only as its FILTER state (with its
    id), its place, its position and its wires, so the filter that comes back
    is a new object with the same id, parameters and connections. */
class RackFilterCommand : public VOKA::UndoableAction
{
public:
    /** The filter goes in at (x, y); it is wired straight through when it is
        the rack's first filter and wireIfFirst is set. */
    static RackFilterCommand* forAdding(RackFilterType& rack, const AudioFilterPtr& filter, float x, float y,
                                        bool wireIfFirst);
    static RackFilterCommand* forRemoving(RackFilterType& rack, const AudioFilterPtr& filter);

    bool perform() override { return adding ? putIn() : takeOut(); }
    bool undo() override { return adding ? takeOut() : putIn(); }
    int getCostUnits() override { return 500; }

private:
    RackFilterCommand(RackFilterType& rack, const AudioFilterPtr& filter, bool adding);

    Edit* edit;
    int rackId, filterId;
    bool adding, wireIfFirst = false, takenOut = false;
    // held from construction until it first goes into the rack
    AudioFilterPtr filter;
    std::unique_ptr<VOKA::XmlElement> state;
    AutomationPointIds pointIds;
    int index = -1;
    float x = 0.0f, y = 0.0f;
    std::vector<RecordedConnection> wires;

    bool putIn();
    bool takeOut();
};

/** Adds a wire to a rack or removes one, as an undoable step. */
class RackConnectionCommand : public VOKA::UndoableAction
{
public:
    RackConnectionCommand(RackFilterType& rack, const FilterConnection& connection, bool adding);

    bool perform() override { return change(adding); }
    bool undo() override { return change(!adding); }
    int getCostUnits() override { return 100; }

private:
    Edit* edit;
    int rackId;
    RecordedConnection connection;
    bool adding;

    bool change(bool add);
};
