#include "ui/SettingsPanel.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"

using namespace VOKA;

SettingsPanel::SettingsPanel() : Component("settings") {}

SettingsPanel::~SettingsPanel()
{
    // Leaving the screen writes what its pages changed.
    saveAppSettings(false);
    if (auto* settings = UserSettings::getInstance())
        settings->save();
}

void SettingsPanel::handleCommand(int commandId)
{
    if (commandId == refreshCommand)
    {
        ++numRefreshes;
        repaint();
    }
}

void SettingsPanel::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::propertyPanelBackground.withAlpha(0.5f));
    g.fillRoundedRectangle(4.0f, 4.0f, (float) getWidth() - 8.0f, (float) getHeight() - 8.0f, 8.0f);
    g.setColour(SchemeColours::propertyPanelText);
    g.setFont(18.0f, Font::bold);
    g.drawText("settings", 20, 14, getWidth() - 40, 24, Justification::centredLeft, true);
}
