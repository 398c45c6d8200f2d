#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "library/core/Types.h"
#include "library/core/XmlElement.h"

#include <atomic>

class Selectable;
class SelectableClass;
class PropertySet;

//==============================================================================
/** Told, on the message thread, that a selectable changed or is going away. */
class SelectableListener
{
public:
    /** Delivered on the message thread; any number of changed() calls between
        two deliveries give one call. */
    virtual void selectableObjectChanged(Selectable* object) = 0;

    /** The object is in its destructor; it still counts as live here. */
    virtual void selectableObjectAboutToBeDeleted(Selectable* object) = 0;

protected:
    ~SelectableListener() = default;
};

//==============================================================================
/** A selectable pointer together with the serial number the object had when
    the handle was taken. An address alone cannot tell a dead object from a new
    one built at the same place; the serial can, so anything that keeps a
    selectable across turns of the message loop keeps one of these.

    Taking a handle never touches the object: a pointer that is not live gives
    a handle that is never valid.
*/
class SelectableHandle
{
public:
    SelectableHandle() noexcept = default;
    SelectableHandle(const Selectable* object) noexcept;

    /** The object while it is the same live object, else null. */
    Selectable* get() const noexcept;
    bool isValid() const noexcept { return get() != nullptr; }

    /** The pointer as taken, alive or not; for comparisons only. */
    Selectable* getPointer() const noexcept { return object; }
    VOKA::uint64 getSerial() const noexcept { return serial; }

    bool operator==(const SelectableHandle& other) const noexcept
    {
        return object == other.object && serial == other.serial;
    }

private:
    Selectable* object = nullptr;
    VOKA::uint64 serial = 0;
};

/** Handles to each of a list of selectables.

    A menu, an alert or a chooser runs the message loop: timers and posted
    messages keep going, and an undo or a rebuild may delete some of the
    objects a caller's list names (or the list itself, when it is the live
    selection). Take these before the loop, and afterwards work only on what
    getLive() gives back.
*/
class SelectableHandles
{
public:
    explicit SelectableHandles(const VOKA::Array<Selectable*>& items);

    /** The objects still alive, in the list's order. */
    VOKA::Array<Selectable*> getLive() const;

private:
    VOKA::Array<SelectableHandle> handles;
};

//==============================================================================
/** Anything the user can pick: edits, tracks, clips, filters, parameters,
    media items, devices, the clipboard.

    Every live selectable is listed by the SelectableUpdateTimer, which must
    exist before the first one is built.
*/
class Selectable
{
public:
    Selectable();
    virtual ~Selectable();

    Selectable(const Selectable&) = delete;
    Selectable& operator=(const Selectable&) = delete;

    virtual SelectableClass* getSelectableClass() = 0;

    /** One line naming the object for the selection panel. */
    virtual VOKA::String getSelectableDescription() = 0;

    virtual void selectionStatusChanged(bool isNowSelected);

    virtual void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) = 0;
    virtual VOKA::String getPropertyValue(const VOKA::String& propertyName) = 0;

    /** Callable on any thread: the listeners hear of it later, once, on the
        message thread. Without listeners it does nothing at all. */
    virtual void changed();

    //==============================================================================
    /** False for null and for anything not a live selectable. A new object
        built where a dead one was counts as live: keep a SelectableHandle
        where that matters. */
    static bool isValid(const Selectable* s);

    void addListener(SelectableListener* listener);
    void removeListener(SelectableListener* listener);
    int getNumListeners() const;

    /** Forgets a pending change without telling anyone (after loading). */
    void cancelPendingChange() noexcept { changePending.store(0); }
    bool isChangePending() const noexcept { return changePending.load() != 0; }

    /** Calls every listener's selectableObjectChanged; message thread only.
        Stops as soon as a listener has deleted this object. */
    void deliverPendingChange();

    /** A number no other selectable of this run has had. */
    VOKA::uint64 getSerialNumber() const noexcept { return serialNumber; }

private:
    VOKA::Array<SelectableListener*> listeners;
    std::atomic<VOKA::int32> changePending { 0 };
    VOKA::uint64 serialNumber = 0;
};

//==============================================================================
/** Acts for a whole selection of one kind of object: names it, builds its
    property rows and carries out copy, cut, delete, paste and navigation.

    Every items argument holds objects of this class's kind.
*/
class SelectableClass
{
public:
    explicit SelectableClass(const VOKA::String& className);
    virtual ~SelectableClass();

    SelectableClass(const SelectableClass&) = delete;
    SelectableClass& operator=(const SelectableClass&) = delete;

    /** One item's own description, or "n objects of type: <class name>". */
    virtual VOKA::String getDescriptionOfSelectedItems(const VOKA::Array<Selectable*>& items);

    virtual PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) = 0;

    /** Gives every item the value, the last item first; an item that throws
        is logged and the others still get it. */
    virtual void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                                  const VOKA::String& value);

    /** The first item's value, or empty. */
    virtual VOKA::String getPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name);

    /** Appends new elements describing the items; the caller deletes them. */
    virtual void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out);
    virtual void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut);
    virtual bool pasteInto(const VOKA::Array<Selectable*>& items);
    virtual bool canShareSelectionWith(SelectableClass* other);
    virtual void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection);
    virtual void scrollToShow(const VOKA::Array<Selectable*>& items);

    VOKA::String getClassName() const { return className; }

private:
    VOKA::String className;
};
