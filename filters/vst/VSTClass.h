#pragma once

#include "filters/FilterSelectableClass.h"

class VSTPlugin;

/** "VST plugin": the panel of one selected plug-in filter. A plug-in with its
    own editor gets the editor area over the panel; any other gets one bar per
    parameter in two to four columns, paged when they do not fit. */
class VSTClass : public AudioFilterBaseSelectableClass
{
public:
    static VSTClass* getInstance();
    ~VSTClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name) override;

    int getPageStart() const noexcept { return pageStart; }
    int getPageSize() const noexcept { return pageSize; }

    /** The panel's grid rows: the main window's, 7 without one. */
    static int getNumRows();

private:
    VSTClass() : AudioFilterBaseSelectableClass("VST plugin") {}

    int pageStart = 0, pageSize = 0;
    const VSTPlugin* lastShownPlugin = nullptr; // only compared, never followed
};
