#include "filters/RackCommands.h"

#include "filters/FilterManager.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

using namespace VOKA;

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

    if (takenOut)
        rack->insertFilter(f, index, x, y, wires);
    else
        rack->addFilter(f, x, y, wireIfFirst);

    if (!rack->containsFilter(f.get()))
        return false;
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

    index = rack->indexOfFilter(f.get());
    x = rack->getFilterX(index);
    y = rack->getFilterY(index);
    wires = rack->getConnectionsOf(*f);
    state.reset(f->createXmlWithId());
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
    : edit(rack.getEdit()), rackId(rack.getId()), connection(c), adding(isAdding)
{}

bool RackConnectionCommand::change(bool add)
{
    auto rack = RackFilterType::findRackWithId(edit, rackId);
    if (rack == nullptr)
        return false;
    return add ? rack->addConnection(connection) : rack->removeConnection(connection);
}
