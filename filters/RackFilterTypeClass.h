#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "model/Selectable.h"

/** The class of selected racks: the rack's panel (name, delete, presets,
    channels and the dragger that makes new rack filters). What each row does
    is the rack's own property handling. */
class RackFilterTypeClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    static RackFilterTypeClass* getInstance();
    ~RackFilterTypeClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    /** A rack cannot be copied to the clipboard. */
    void copyToClipboard(const VOKA::Array<Selectable*>&, VOKA::Array<VOKA::XmlElement*>&) override {}
    /** Each rack asks before it deletes itself, as its "delete" button does. */
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    void selectAdjacent(const VOKA::Array<Selectable*>&, int, bool) override {}
    void scrollToShow(const VOKA::Array<Selectable*>&) override {}

private:
    RackFilterTypeClass();
};
