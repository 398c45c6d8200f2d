/*
 * Turns edits to a rack's filters and wires into steps that can be undone and redone. Neither
 * command keeps a pointer to the rack: each run looks it up by id and returns false when it has
 * gone. The filter command records what it needs just before taking a filter out, and putting the
 * filter back reads that record, so the two halves must stay in step. Wires go through
 * RecordedConnection, which turns channel identities back into pin numbers at the moment of use.
 */
#include "filters/RackCommands.h"

#include "filters/FilterManager.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

using namespace VOKA;

RecordedConnection RecordedConnection::record(const RackFilterType& rack, const FilterConnection& c)
{
    RecordedConnection r;
    r.connection = c;
    if (c.source == MediaId())
        r.sourceChannel = rack.getChannelId(true, c.sourcePin);
    if (c.destination == MediaId())
        r.destChannel = rack.getChannelId(false, c.destPin);
    return r;
}

// Only ends on the rack itself are looked up again; pins on filters are used as recorded. A wire
// recorded at rack input pin 3 comes back at pin 2 once the channel at pin 1 has been deleted. The
// result is written even when false is returned, so check the return value first.
bool RecordedConnection::resolve(const RackFilterType& rack, FilterConnection& result) const
{
    result = connection;
    if (connection.source == MediaId())
        result.sourcePin = rack.findChannelPin(true, sourceChannel);
    if (connection.destination == MediaId())
        result.destPin = rack.findChannelPin(false, destChannel);
    return result.sourcePin >= 0 && result.destPin >= 0;
}

//==============================================================================
RackFilterCommand::RackFilterCommand(RackFilterType& rack, const AudioFilterPtr& f, bool isAdding)
    : edit(rack.getEdit()), rackId(rack.getId()), filterId(f != nullptr ? f->getFilterId() : 0), adding(isAdding)
{}

RackFilterCommand* RackFilterCommand::forAdding(RackFilterType& rack, const AudioFilterPtr& f, float px, float py,
                                                bool wire)
{
    auto* c = new RackFilterCommand(rack, f, true);
    c->filter = f;
    c->wireIfFirst = wire;
    c->x = px;
    c->y = py;
    return c;
}

RackFilterCommand* RackFilterCommand::forRemoving(RackFilterType& rack, const AudioFilterPtr& f)
{
    return new RackFilterCommand(rack, f, false);
}

bool RackFilterCommand::putIn()
{
    auto rack = RackFilterType::findRackWithId(edit, rackId);
    if (rack == nullptr)
        return false;

    AudioFilterPtr f(filter);
    if (f == nullptr && state != nullptr)
        f = FilterManager::createFilterFromXml(*state, edit);
    if (f == nullptr)
        return false;

    // The first add lets the rack place the filter, with the optional wiring; after a takeOut the
    // recorded index, position and wires are used instead.
    if (takenOut)
    {
        // a wire whose rack channel has gone stays out
        std::vector<FilterConnection> current;
        for (const auto& w : wires)
        {
            FilterConnection c;
            if (w.resolve(*rack, c))
                current.push_back(c);
        }
        rack->insertFilter(f, index, x, y, current);
    }
    else
        rack->addFilter(f, x, y, wireIfFirst);

    if (!rack->containsFilter(f.get()))
        return false;
    // a plug-in's curves exist once it has joined the edit
    pointIds.giveBackTo(*f);
    // The id is read back after joining because takeOut finds the filter by it. Dropping the
    // reference then leaves the recorded state as the source for a later return.
    filterId = f->getFilterId();
    filter = nullptr;
    return true;
}

bool RackFilterCommand::takeOut()
{
    auto rack = RackFilterType::findRackWithId(edit, rackId);
    if (rack == nullptr)
        return false;
    const AudioFilterPtr f(rack->findFilterInRack(MediaId(filterId, 0)));
    if (f == nullptr)
        return false;

    // Index, position and wires can only be read while the filter is still in the rack, so all of
    // this comes before removeFilter.
    index = rack->indexOfFilter(f.get());
    x = rack->getFilterX(index);
    y = rack->getFilterY(index);
    // Emptied first because a redo records the wires afresh.
    wires.clear();
    for (const auto& c : rack->getConnectionsOf(*f))
        wires.push_back(RecordedConnection::record(*rack, c));
    state.reset(f->createXmlWithId());
    pointIds = AutomationPointIds(*f);
    // a filter that cannot describe itself comes back as the same object
    if (state == nullptr)
        filter = f;
    takenOut = true;

    if (mainWindow != nullptr)
        mainWindow->deselect(f.get());
    rack->removeFilter(f);
    return true;
}

//==============================================================================
RackConnectionCommand::RackConnectionCommand(RackFilterType& rack, const FilterConnection& c, bool isAdding)
    : edit(rack.getEdit()), rackId(rack.getId()), connection(RecordedConnection::record(rack, c)), adding(isAdding)
{}

bool RackConnectionCommand::change(bool add)
{
    auto rack = RackFilterType::findRackWithId(edit, rackId);
    FilterConnection c;
    if (rack == nullptr || !connection.resolve(*rack, c))
        return false;
    return add ? rack->addConnection(c) : rack->removeConnection(c);
}
