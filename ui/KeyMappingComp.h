#pragma once

#include "library/gui/Component.h"
#include "library/gui/KeyPress.h"
#include "ui/ComponentBag.h"
#include "ui/TopicalTipComponent.h"

class KeySettingsPanel;

/** One key of the key-mapping list and the command it runs. A mappable row
    pops up the commands when clicked and binds the key to the one chosen; a
    fixed row describes a key whose meaning is built in. */
class KeyMappingComp : public VOKA::Component, public TopicalTipComponent, public ComponentBagComponent
{
public:
    static constexpr int rowHeight = 18;
    static constexpr const char* fixedRowMessage = "this key can't be mapped to other commands";

    /** An empty key text makes a mappable row for the key; a given text makes
        a fixed row showing the texts given. */
    KeyMappingComp(const VOKA::KeyPress& key, const VOKA::String& keyText, const VOKA::String& description,
                   int rowIndex, KeySettingsPanel* owner);

    const VOKA::KeyPress& getKey() const noexcept { return key; }
    const VOKA::String& getKeyText() const noexcept { return keyText; }
    const VOKA::String& getCommandDescription() const noexcept { return commandDescription; }
    bool isMappableRow() const noexcept { return isMappable; }
    bool isShowingMenu() const noexcept { return isMenuShowing; }

    VOKA::String getTipText() override { return "click on a row to change its key-mapping"; }
    void resizeForBag(int availableWidth, int maximumHeight) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::KeyPress key;
    VOKA::String keyText, commandDescription;
    int rowIndex;
    bool isMappable = false;
    bool isMenuShowing = false;
    KeySettingsPanel* owner;

    void chooseCommand();
};
