#pragma once

#include "library/gui/ViewportContainer.h"
#include "ui/PropertyComponent.h"

class ComponentBag;
class KeyMappingComp;
class KeySettingsPanel;

/** The scrolling list of keys of the key-mapping page, one row per key, each
    showing the command the key runs now. */
class KeyMappingsEditor : public PropertyComponent
{
public:
    explicit KeyMappingsEditor(KeySettingsPanel& owner);
    ~KeyMappingsEditor() override;

    int getNumRows() const;
    KeyMappingComp* getRow(int index) const;
    /** The row showing that key text; null when none. */
    KeyMappingComp* findRow(const VOKA::String& keyText) const;
    ComponentBag* getBag() const noexcept { return bag; }
    VOKA::ViewportContainer& getView() noexcept { return view; }

    void resized() override;

private:
    KeySettingsPanel& owner;
    int rowCounter = 0;
    ComponentBag* bag = nullptr; // owned by the view
    VOKA::ViewportContainer view;

    void addMappableRow(int keyCode, int modifiers);
    void addFixedRow(const char* keyText, const char* description);
};
