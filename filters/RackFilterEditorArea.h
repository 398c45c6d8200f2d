#pragma once

#include "filters/RackFilterType.h"
#include "library/gui/Component.h"

class Edit;

/** The edit window's panel in which the edit's racks are edited, one or two at a time. */
class RackFilterEditorArea : public VOKA::Component
{
public:
    explicit RackFilterEditorArea(Edit* edit);
    ~RackFilterEditorArea() override;

    /** Brings the rack's tab to the front; nothing for a rack not of the edit. */
    void showRack(const RackFilterTypePtr& rack);

    /** The area among the component's descendants, or null. */
    static RackFilterEditorArea* findIn(VOKA::Component* parent);

private:
    Edit* edit;
};
