#pragma once

#include "filters/AudioFilter.h"
#include "library/core/ActionBroadcaster.h"
#include "ui/PropertyComponent.h"

#include <memory>

class StandardButton;

namespace VOKA
{
class PopupMenu;
}

/** The property row that stores and restores a filter's settings as named
    presets. Each preset set (one per filter type, one per plug-in) keeps its
    presets in the user settings under "presets_" + the set's name, as a
    PRESETS element holding one PRESET (with the filter's FILTER) per preset. */
class FilterPresetComponent : public PropertyComponent, public VOKA::ActionListener
{
public:
    FilterPresetComponent(const VOKA::Array<Selectable*>& items, const VOKA::String& presetSetName,
                          bool allowsPresetFiles);
    ~FilterPresetComponent() override;

    VOKA::String getSettingName() const;

    /** Re-reads the stored presets; none stored gives an empty list. */
    void loadPresets();
    void savePresets();

    void loadPreset();
    void savePreset();
    void deletePreset();

    /** The loaded PRESETS element (never null). */
    const VOKA::XmlElement& getPresets() const noexcept { return *presets; }
    AudioFilter* getFilter() const noexcept { return filter.get(); }

    StandardButton* getLoadButton() const noexcept { return loadButton; }
    StandardButton* getSaveButton() const noexcept { return saveButton; }
    StandardButton* getDeleteButton() const noexcept { return deleteButton; }

    void actionCallback(const VOKA::String& message) override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    AudioFilterPtr filter;
    VOKA::String presetSetName;
    std::unique_ptr<VOKA::XmlElement> presets;
    bool allowsPresetFiles = false;
    StandardButton* loadButton = nullptr;
    StandardButton* saveButton = nullptr;
    StandardButton* deleteButton = nullptr;

    int getNumPresets() const;
    /** The k-th PRESET (from 1), counting only PRESET children. */
    VOKA::XmlElement* getPreset(int number) const;
    void addPresetItems(VOKA::PopupMenu& menu) const;
    void showBubble(StandardButton* button, const VOKA::String& text);

    FilterPresetComponent(const FilterPresetComponent&) = delete;
    FilterPresetComponent& operator=(const FilterPresetComponent&) = delete;
};
