#pragma once

#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "library/gui/Component.h"
#include "model/Selectable.h"
#include "ui/PropertySet.h"

#include <memory>

class PropertyPanel;

/** The class of the general settings page: its rows are a copy of the page's own. */
class MiscSettingsPanelClass : public SelectableClass
{
public:
    MiscSettingsPanelClass() : SelectableClass("settings") {}
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
};

/** The "miscellaneous" category of the settings screen: the user's name, the
    temporary folder, auto-saving, undo depth, the audio cache and the other
    general options, as property rows that edit the page itself. Each change
    is stored as it is made, except the cache size, which is applied when the
    page closes. */
class MiscSettingsPanel : public VOKA::Component, public Selectable
{
public:
    MiscSettingsPanel();
    ~MiscSettingsPanel() override;

    SelectableClass* getSelectableClass() override { return panelClass.get(); }
    VOKA::String getSelectableDescription() override { return "settings"; }
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    const PropertySet& getProperties() const noexcept { return *settingsPropertySet; }
    PropertyPanel* getPropertyPanel() const noexcept { return settingsPropertyPanel; }
    int getPendingCacheSize() const noexcept { return pendingCacheSizeMB; }

    void resized() override;

private:
    std::unique_ptr<MiscSettingsPanelClass> panelClass;
    std::unique_ptr<PropertySet> settingsPropertySet;
    PropertyPanel* settingsPropertyPanel = nullptr;
    VOKA::File shownTempDirectory;
    int pendingCacheSizeMB = 0;
    VOKA::StringArray autoSaveChoices, savingChoices, middleCChoices, midiPopupChoices, trackResizingChoices;

    void chooseTempDirectory();
    void refreshRows();
};
