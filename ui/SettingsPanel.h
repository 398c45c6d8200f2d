#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/Button.h"

class SettingsPanel;

/** A category's button at the settings screen's left; its name is the
    category's, and the selected one is drawn joined to the panel like a tab. */
class CategorySelectorComp : public VOKA::Button
{
public:
    explicit CategorySelectorComp(const VOKA::String& categoryName);

    void clicked() override;
    void paintButton(VOKA::GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;
};

/** The card that holds the four category panels; only one shows at a time. */
class CurrentCategoryPanel : public VOKA::Component
{
public:
    CurrentCategoryPanel();
    /** Deletes the category panels. */
    ~CurrentCategoryPanel() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
};

/** The settings screen: a column of category buttons at the left and the
    card of the chosen category. The four panels live as long as the screen
    and keep their state while hidden; every switch and the closing of the
    screen save the machine-wide settings, closing the per-user ones too. */
class SettingsPanel : public VOKA::Component
{
public:
    static constexpr const char* devicesCategory = "audio devices";
    static constexpr const char* pluginsCategory = "plugins";
    static constexpr const char* keyMappingsCategory = "key-mappings";
    static constexpr const char* miscCategory = "miscellaneous";

    /** Delivered to the panel showing by refreshCurrentPanel. */
    static constexpr int refreshCommand = 1;

    SettingsPanel();
    ~SettingsPanel() override;

    /** Shows the category of that name; nothing happens when it shows already. */
    void showCategory(const VOKA::String& name);
    /** Asks the panel showing to refresh itself (the devices panel rebuilds its lists). */
    void refreshCurrentPanel();

    /** The panel of a category (whatever page makes it), named after it. */
    static VOKA::Component* createPanelForCategory(const VOKA::String& name);

    VOKA::Component* getCurrentPanel() const noexcept { return currentPanel; }
    CategorySelectorComp* getCurrentSelector() const noexcept { return currentSelector; }
    CurrentCategoryPanel* getCategoryPanel() const noexcept { return categoryPanel; }
    VOKA::Component* findPanel(const VOKA::String& name) const;
    CategorySelectorComp* findSelector(const VOKA::String& name) const;

    /** The card's colour, shared by the selected button. */
    static VOKA::Colour getSelectedCategoryColour();

    void handleCommand(int commandId) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    CurrentCategoryPanel* categoryPanel = nullptr;
    CategorySelectorComp* currentSelector = nullptr;
    VOKA::Component* currentPanel = nullptr;
    VOKA::Path logoShape;
};
