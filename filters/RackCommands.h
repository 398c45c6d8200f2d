#pragma once

#include "filters/RackFilterType.h"
#include "library/core/UndoableAction.h"

#include <memory>
#include <vector>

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
    int index = -1;
    float x = 0.0f, y = 0.0f;
    std::vector<FilterConnection> wires;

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
    FilterConnection connection;
    bool adding;

    bool change(bool add);
};
