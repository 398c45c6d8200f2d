#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/OwningArray.h"
#include "library/core/XmlElement.h"
#include "model/Selectable.h"

/** The application's own clipboard: copies of the XML items the user copied
    (CLIPSET, TRACKSET, MIDINOTES, FILTER, CURVESECTION), in order.

    Selecting it shows its contents, one entry per clip of a clip set and one
    per other item. Used on the message thread; getInstance may be called from
    any thread.
*/
class Clipboard : public VOKA::DeletedAtShutdown, public Selectable, public SelectableClass
{
public:
    /** Made on first use; after it has been deleted the next call makes a
        fresh, empty one. Null only when called from the constructor itself. */
    static Clipboard* getInstance();

    ~Clipboard() override;

    enum
    {
        maxItems = 257
    };

    void clear();
    /** Stores a copy; a null element is ignored, a full clipboard says so in
        the main window's error bubble and keeps its contents. */
    void addItem(const VOKA::XmlElement* element);
    int getNumItems() const { return items.size(); }
    /** Null when out of range. */
    VOKA::XmlElement* getItem(int index) const { return items[index]; }
    /** Deletes every item whose tag is not the given one (ignoring case). */
    void removeAllItemsExcept(const VOKA::String& tag);

    int getNumEntries() const;
    /** 'name' in single quotes, or "unnamed item". */
    VOKA::String getEntryName(int entryIndex) const;
    /** One clip of a set of several, or else the whole item. */
    void removeEntry(int entryIndex);
    /** The index of the item that holds the entry (each clip of a set is its
        own entry), or -1 when there is no such entry. */
    int getItemIndexForEntry(int entryIndex) const { return locateEntry(entryIndex).itemIndex; }

    /** Drops clips whose "source" names no item any project holds, and clip
        sets left empty by that. */
    void removeClipsWithMissingSources();

    void addChangeListener(VOKA::ChangeListener* listener) { changes.addListener(listener); }
    void removeChangeListener(VOKA::ChangeListener* listener) { changes.removeListener(listener); }

    //==============================================================================
    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override { return "Clipboard"; }
    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String& name) override { return name; }

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    Clipboard();

    VOKA::OwningArray<VOKA::XmlElement> items;
    VOKA::ChangeBroadcaster changes;

    struct EntryLocation
    {
        int itemIndex = -1;  // -1 past the end
        int childIndex = -1; // the clip within a CLIPSET, else -1
    };

    EntryLocation locateEntry(int entryIndex) const;
    static int getNumEntriesOf(const VOKA::XmlElement& item);
    void sendChange();
};
