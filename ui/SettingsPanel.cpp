/*
 * Builds the settings screen from a card holding one panel per category and a column of tab
 * buttons beside it. A button and its panel are matched by name alone: a click goes through the
 * button's parent to showCategory(), which makes the panel of that name visible and records the
 * pair as current. Tab and card read that record when they paint, so neither stores a selected
 * state of its own. On closing, the current category is noted first, then the children are
 * deleted, and the settings are saved last.
 */
#include "ui/SettingsPanel.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseCursor.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "ui/KeySettingsPanel.h"
#include "ui/MainWindow.h"
#include "ui/MiscSettingsPanel.h"

#include <cmath>

using namespace VOKA;

namespace
{
/** A category whose own panel is not built yet: an empty card. */
class PlainCategoryPage : public Component
{
public:
    // The name is not just a label: findPanel() and showCategory() look the page up by it.
    explicit PlainCategoryPage(const String& name) : Component(name) {}
};

// One maker per category, so that each category's panel is hooked in here alone.
Component* createDevicesPanel() { return new PlainCategoryPage(SettingsPanel::devicesCategory); }
Component* createPluginsPanel() { return new PlainCategoryPage(SettingsPanel::pluginsCategory); }
// showCategory() matches panels by name, so this panel must name itself keyMappingsCategory, and
// the one below miscCategory, to be shown at all.
Component* createKeyMappingsPanel() { return new KeySettingsPanel(); }
Component* createMiscPanel() { return new MiscSettingsPanel(); }

// Tab and card share this bevel so that their edges match when they are drawn as one shape.
void drawFrameBevel(GraphicsContext& g, int x, int y, int w, int h)
{
    g.drawBevel(x, y, w, h, 3, Colours::black.withAlpha(0.2f), Colours::white.withAlpha(0.2f));
}
} // namespace

//==============================================================================
CategorySelectorComp::CategorySelectorComp(const String& categoryName) : Button(categoryName)
{
    setMouseCursor(MouseCursor(MouseCursor::pointingHandCursor));
}

void CategorySelectorComp::clicked()
{
    // The button must be a direct child of the settings screen; under another parent a click does
    // nothing.
    if (auto* screen = dynamic_cast<SettingsPanel*>(getParentComponent()))
        screen->showCategory(getName());
}

void CategorySelectorComp::paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown)
{
    auto* screen = dynamic_cast<SettingsPanel*>(getParentComponent());
    // Asked afresh at each paint, so the repaint in showCategory() is enough to move the highlight
    // from one tab to another.
    const bool selected = screen != nullptr && screen->getCurrentSelector() == this;
    if (selected)
    {
        g.setColour(SettingsPanel::getSelectedCategoryColour());
        g.fillRect(0.0f, 0.0f, (float) getWidth(), (float) getHeight());
        // the right side runs on under the card, so the tab looks joined to it
        drawFrameBevel(g, 0, 0, getWidth() + 6, getHeight());
    }

    const bool lit = isMouseOverButton || isButtonDown;
    g.setColour(lit ? Colours::white : Colours::black);
    g.setFont(15.0f, (lit || selected) ? Font::bold : Font::plain);
    g.drawTextFitted(getName(), 8, 0, getWidth() - 16, getHeight(), Justification(Justification::centredRight), 1,
                     0.7f);
}

//==============================================================================
CurrentCategoryPanel::CurrentCategoryPanel() : Component("current category") { setOpaque(true); }

CurrentCategoryPanel::~CurrentCategoryPanel() { deleteAllChildren(); }

void CurrentCategoryPanel::paint(GraphicsContext& g)
{
    const Colour colour(SettingsPanel::getSelectedCategoryColour());
    g.setColour(colour);
    g.fillRect(0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    drawFrameBevel(g, 0, 0, getWidth(), getHeight());

    // open the frame where the selected button meets it
    auto* screen = dynamic_cast<SettingsPanel*>(getParentComponent());
    if (auto* button = screen != nullptr ? screen->getCurrentSelector() : nullptr)
    {
        g.setColour(colour);
        // The button's y is in the screen's coordinates and this paints in the card's, hence the
        // subtraction: a button 32 below the card's top opens the frame from 32 to 72. The strip
        // is 4 wide, enough to cover the bevel of 3.
        g.fillRect(0.0f, (float) (button->getY() - getY()), 4.0f, (float) button->getHeight());
    }
}

void CurrentCategoryPanel::resized()
{
    // The inset of 4 keeps the panels off the bevel. Hidden panels are sized as well, so they fit
    // as soon as they are shown.
    for (int i = 0; i < getNumChildComponents(); ++i)
        getChildComponent(i)->setBounds(4, 4, getWidth() - 8, getHeight() - 8);
}

//==============================================================================
SettingsPanel::SettingsPanel() : Component("settings")
{
    // The card has to exist before the loop below, which puts each panel into it.
    categoryPanel = new CurrentCategoryPanel();
    addVisibleChild(categoryPanel);

    // the buttons are laid out from the last child up, so the devices one ends on top
    for (auto* name : { miscCategory, keyMappingsCategory, pluginsCategory, devicesCategory })
    {
        auto* panel = createPanelForCategory(name);
        // Every panel starts hidden; showCategory() at the end of the constructor reveals the
        // chosen one.
        panel->setVisible(false);
        categoryPanel->addChildComponent(panel);
        addVisibleChild(new CategorySelectorComp(name));
    }

    String category(devicesCategory);
    if (mainWindow != nullptr)
    {
        if (mainWindow->lastSettingsCategory.isEmpty())
            mainWindow->lastSettingsCategory = devicesCategory;
        category = mainWindow->lastSettingsCategory;
    }
    showCategory(category);
}

SettingsPanel::~SettingsPanel()
{
    // The name is read from the button, so this must happen before the children are deleted.
    if (currentSelector != nullptr && mainWindow != nullptr)
        mainWindow->lastSettingsCategory = currentSelector->getName();

    // the panels go first: some store what they hold as they close
    currentSelector = nullptr;
    // Cleared before the children are deleted, so that refreshCurrentPanel() or findPanel(), if
    // called meanwhile, finds null and not a panel being destroyed.
    currentPanel = nullptr;
    categoryPanel = nullptr;
    deleteAllChildren();

    // Saving waits until the panels are gone, so that what they store while closing is included.
    saveAppSettings(false);
    if (auto* settings = UserSettings::getInstance())
        settings->save();
}

Component* SettingsPanel::createPanelForCategory(const String& name)
{
    if (name == devicesCategory)
        return createDevicesPanel();
    if (name == pluginsCategory)
        return createPluginsPanel();
    if (name == keyMappingsCategory)
        return createKeyMappingsPanel();
    if (name == miscCategory)
        return createMiscPanel();
    // An unknown name still gets an empty page, so callers need no null check.
    return new PlainCategoryPage(name);
}

Colour SettingsPanel::getSelectedCategoryColour()
{
    // the card is opaque: compositing's rounding must not leave it a shade see-through
    return SchemeColours::mainBackground.blendedOver(Colours::white.withAlpha(0.09f))
        .blendedOver(Colour((uint8) 0, (uint8) 0, (uint8) 255).withAlpha(0.01f))
        .withAlpha((uint8) 255);
}

Component* SettingsPanel::findPanel(const String& name) const
{
    for (int i = 0; categoryPanel != nullptr && i < categoryPanel->getNumChildComponents(); ++i)
        if (categoryPanel->getChildComponent(i)->getName() == name)
            return categoryPanel->getChildComponent(i);
    return nullptr;
}

CategorySelectorComp* SettingsPanel::findSelector(const String& name) const
{
    // The card is a child of the screen too; the cast skips it.
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<CategorySelectorComp*>(getChildComponent(i)))
            if (b->getName() == name)
                return b;
    return nullptr;
}

void SettingsPanel::showCategory(const String& name)
{
    auto* button = findSelector(name);
    // A name without a button changes nothing, and the category already showing is not switched or
    // saved again.
    if (button == nullptr || button == currentSelector)
        return;

    for (int i = 0; i < categoryPanel->getNumChildComponents(); ++i)
    {
        auto* panel = categoryPanel->getChildComponent(i);
        const bool shows = panel->getName() == name;
        panel->setVisible(shows);
        if (shows)
            currentPanel = panel;
    }
    // Set before the repaint, since both the tabs and the card find the selected button through
    // getCurrentSelector().
    currentSelector = button;
    repaint();

    if (mainWindow != nullptr)
        mainWindow->deselectAll();
    saveAppSettings(false);
}

void SettingsPanel::refreshCurrentPanel()
{
    if (currentPanel != nullptr)
        currentPanel->handleCommand(refreshCommand);
}

void SettingsPanel::handleCommand(int commandId)
{
    if (commandId == refreshCommand)
        refreshCurrentPanel();
    else
        Component::handleCommand(commandId);
}

void SettingsPanel::resized()
{
    const float w = 0.12f * (float) getWidth();
    logoShape = MainWindow::getLogoShape();
    // The logo is scaled into a strip at the left: on a screen of 1000 by 800, w is 120 and the
    // strip is about 96 wide and 720 high, starting at y 40.
    logoShape.applyTransform(logoShape.makeFitTransform(0.01f * w, 0.05f * (float) getHeight(), 0.8f * w,
                                                        0.9f * (float) getHeight(), true,
                                                        Justification(Justification::centred)));

    const auto prop = [](float p, int size) { return (int) std::lround(p * (float) size); };
    // On a screen of 1000 by 800 the card sits at 220, 24 and measures 730 by 760.
    categoryPanel->setBounds(prop(0.22f, getWidth()), prop(0.03f, getHeight()), prop(0.73f, getWidth()),
                             prop(0.95f, getHeight()));

    int y = categoryPanel->getY() + 32;
    // Counting down puts the child added last at the top. With the card at y 24 the tabs land at
    // 56, 100, 144 and 188. Every child but the card is treated as a tab, so a child of another
    // kind would need its own case here.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent(i);
        if (c == categoryPanel)
            continue;
        // Starting 138 left of the card with a width of 140, each tab overlaps the card by 2
        // pixels, which closes the gap between them.
        c->setBounds(categoryPanel->getX() - 138, y, 140, 40);
        y += 44;
    }
}

void SettingsPanel::paint(GraphicsContext& g)
{
    g.setColour(Colours::white.withAlpha(0.15f));
    // resized() has already moved the shape into the screen's coordinates, so no further transform
    // is needed.
    g.fillPath(logoShape, AffineTransform());
}
