#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "model/Selectable.h"

/** The class of tracks in a selection, named "Track": the track panel's rows
    and menus, copying tracks as a TRACKSET, deleting them, moving through
    them with the keys and scrolling them into view. */
class TrackClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    static TrackClass* getInstance();
    ~TrackClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name) override;
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    bool canShareSelectionWith(SelectableClass* other) override { return other == this; }
    /** 0 up, 1 down, 4 to the first (or all before), 5 to the last (or all
        after), 6 every track. */
    void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection) override;
    void scrollToShow(const VOKA::Array<Selectable*>& items) override;

private:
    TrackClass();
};
