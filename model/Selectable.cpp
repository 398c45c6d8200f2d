/*
 * Gives selectable objects an identity that outlasts their address and passes their changes on to
 * listeners. The constructor registers the object with SelectableUpdateTimer, and handles later
 * compare serial numbers with that timer. A change raises a flag and queues a handle; delivery
 * lowers the flag and calls the listeners one at a time. The timer's lock guards the listener
 * lists and is released before each callback. SelectableClass adds default actions for whole
 * selections.
 */
#include "model/Selectable.h"

#include "misc/Log.h"
#include "model/SelectableUpdateTimer.h"
#include "ui/PropertySet.h"

using namespace VOKA;

//==============================================================================
SelectableHandle::SelectableHandle(const Selectable* s) noexcept : object(const_cast<Selectable*>(s))
{
    // For null, or with no timer, the serial stays 0, which get() treats as never valid.
    if (auto* timer = SelectableUpdateTimer::getInstance(); timer != nullptr && s != nullptr)
        serial = timer->getLiveSerial(s);
}

Selectable* SelectableHandle::get() const noexcept
{
    if (object == nullptr || serial == 0)
        return nullptr;

    auto* timer = SelectableUpdateTimer::getInstance();
    // The pointer goes to the timer only as an address. If another object now lives there, its
    // serial differs and the handle gives null.
    return (timer != nullptr && timer->getLiveSerial(object) == serial) ? object : nullptr;
}

SelectableHandles::SelectableHandles(const Array<Selectable*>& items)
{
    for (auto* s : items)
        handles.add(SelectableHandle(s));
}

Array<Selectable*> SelectableHandles::getLive() const
{
    Array<Selectable*> live;
    for (auto& h : handles)
        if (auto* s = h.get())
            live.add(s);
    return live;
}

//==============================================================================
Selectable::Selectable()
{
    // Without a timer the object is never registered and its serial stays 0.
    if (auto* timer = SelectableUpdateTimer::getInstance())
        serialNumber = timer->registerSelectable(this);
}

// The derived parts are already destroyed here, so a listener may use the pointer to identify the
// object but must not call its pure virtual methods.
Selectable::~Selectable()
{
    auto* timer = SelectableUpdateTimer::getInstance();

    if (timer != nullptr)
    {
        // Every listener hears of it, even when an earlier one throws: a
        // listener left untold would keep a pointer to a dead object.
        for (int index = getNumListeners(); --index >= 0;)
        {
            SelectableListener* l = nullptr;
            {
                // Held only while the pointer is read, so that the callback runs without the lock.
                const ScopedLock sl(timer->getListenerLock());
                l = listeners[index]; // null once the list has shrunk below it
            }

            try
            {
                if (l != nullptr)
                    l->selectableObjectAboutToBeDeleted(this);
            }
            catch (...)
            {
                logException("model/SelectionManager", __LINE__);
            }
        }

        // Only after the listeners were told, since handles and isValid ask the timer and would
        // otherwise already treat the object as gone.
        timer->unregisterSelectable(this);

        const ScopedLock sl(timer->getListenerLock());
        listeners.clear();
    }
}

void Selectable::selectionStatusChanged(bool) {}

bool Selectable::isValid(const Selectable* s)
{
    if (s == nullptr)
        return false;

    auto* timer = SelectableUpdateTimer::getInstance();
    return timer != nullptr && timer->isLive(s);
}

void Selectable::addListener(SelectableListener* listener)
{
    auto* timer = SelectableUpdateTimer::getInstance();
    if (timer == nullptr || listener == nullptr)
        return;

    const ScopedLock sl(timer->getListenerLock());
    // A listener is held once however often it is added, so a single removal is enough.
    if (!listeners.contains(listener))
        listeners.add(listener);
}

void Selectable::removeListener(SelectableListener* listener)
{
    auto* timer = SelectableUpdateTimer::getInstance();
    if (timer == nullptr)
        return;

    const ScopedLock sl(timer->getListenerLock());
    listeners.removeValue(listener);
}

int Selectable::getNumListeners() const
{
    auto* timer = SelectableUpdateTimer::getInstance();
    if (timer == nullptr)
        return 0;

    const ScopedLock sl(timer->getListenerLock());
    return listeners.size();
}

void Selectable::changed()
{
    auto* timer = SelectableUpdateTimer::getInstance();
    // The flag stays down when nobody listens, so a listener added later does not hear of this
    // change.
    if (timer == nullptr || getNumListeners() == 0)
        return;

    // Only the call that raises the flag queues the object; later ones until
    // the delivery merge into it.
    if (changePending.exchange(1) == 0)
        timer->addPendingChange(SelectableHandle(this));
}

void Selectable::deliverPendingChange()
{
    auto* timer = SelectableUpdateTimer::getInstance();
    if (timer == nullptr)
        return;

    const SelectableHandle self(this);
    // Lowered before the calls: a change made by a listener raises it again and queues another
    // delivery instead of being lost.
    changePending.store(0);

    for (int index = getNumListeners(); --index >= 0;)
    {
        // A listener may have deleted this object: from then on nothing of
        // it may be read, so the handle is checked before each step.
        if (self.get() != this)
            return;

        SelectableListener* l = nullptr;
        {
            const ScopedLock sl(timer->getListenerLock());
            l = listeners[index]; // null once the list has shrunk below it
        }

        try
        {
            if (l != nullptr)
                l->selectableObjectChanged(this);
        }
        catch (...)
        {
            logException("model/SelectionManager", __LINE__);
        }
    }
}

//==============================================================================
SelectableClass::SelectableClass(const String& name) : className(name) {}

SelectableClass::~SelectableClass() = default;

String SelectableClass::getDescriptionOfSelectedItems(const Array<Selectable*>& items)
{
    if (items.size() == 1 && items[0] != nullptr)
        return items[0]->getSelectableDescription();

    // A single null item ends up here as well and is counted like the others.
    return String(items.size()) + " objects of type: " + className;
}

void SelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    // Handles first: an item's edit may delete other items of the list.
    Array<SelectableHandle> handles;
    for (auto* s : items)
        handles.add(SelectableHandle(s));

    for (int i = handles.size(); --i >= 0;)
    {
        if (i >= handles.size())
            continue;

        // Null when an earlier edit in this loop deleted the item, which is then skipped.
        if (auto* s = handles[i].get())
        {
            try
            {
                s->setPropertyValue(name, value);
            }
            catch (...)
            {
                logException("model/SelectionManager", __LINE__);
            }
        }
    }
}

String SelectableClass::getPropertyValue(const Array<Selectable*>& items, const String& name)
{
    // Only the first item is asked; differing values among the others go unnoticed.
    if (items.isEmpty() || items[0] == nullptr)
        return String();

    return items[0]->getPropertyValue(name);
}

// The empty bodies from here on let a kind of object override only the actions it supports.
void SelectableClass::copyToClipboard(const Array<Selectable*>&, Array<XmlElement*>&) {}

void SelectableClass::deleteItems(const Array<Selectable*>&, bool) {}

// False tells the caller that nothing was pasted.
bool SelectableClass::pasteInto(const Array<Selectable*>&) { return false; }

// Compares the class objects themselves, so by default two instances with the same name do not
// share a selection.
bool SelectableClass::canShareSelectionWith(SelectableClass* other) { return other == this; }

void SelectableClass::selectAdjacent(const Array<Selectable*>&, int, bool) {}

void SelectableClass::scrollToShow(const Array<Selectable*>&) {}
