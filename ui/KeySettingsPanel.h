#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/gui/Component.h"
#include "ui/KeyMappingsEditor.h"

#include <memory>

class StandardButton;

/** The "key-mappings" category of the settings screen: the list of keys and
    their commands, "reset to defaults" and "view as HTML...". Bindings change
    in the command table at once and are stored in the user settings when the
    page closes, if anything changed them. */
class KeySettingsPanel : public VOKA::Component, public VOKA::ActionListener
{
public:
    static constexpr const char* resetButtonText = "reset to defaults";
    static constexpr const char* htmlButtonText = "view as HTML...";

    KeySettingsPanel();
    ~KeySettingsPanel() override;

    KeyMappingsEditor* getEditor() const noexcept { return editor.get(); }
    StandardButton* getResetButton() const noexcept { return resetButton; }
    StandardButton* getHtmlButton() const noexcept { return htmlButton; }

    bool haveMappingsChanged() const noexcept { return mappingsChanged; }
    void setMappingsChanged() noexcept { mappingsChanged = true; }

    void actionCallback(const VOKA::String& message) override;
    void resized() override;

private:
    VOKA::ReferencePtr<KeyMappingsEditor> editor;
    StandardButton* resetButton = nullptr;
    StandardButton* htmlButton = nullptr;
    bool mappingsChanged = false;

    void buildEditor();
    void resetToDefaults();
    void showAsHtml();
};
