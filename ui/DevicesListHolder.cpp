/*
 * Frames one device list under a title tab and, for the wave kind, puts the open audio device's
 * property panel below it. The list lives as long as the holder, while the property panel comes
 * and goes through rebuildDevicePanel and removeDevicePanel. Both lay the holder out again,
 * because resized gives the list less height while a panel is there.
 */
#include "ui/DevicesListHolder.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "misc/ColourScheme.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "ui/DevicesListBox.h"
#include "ui/DevicesSettingsPanel.h"
#include "ui/PropertyPanel.h"

using namespace VOKA;

DevicesListHolder::DevicesListHolder(const String& title, const String& help, bool wave)
    : Component(title), helpText(help), isWaveHolder(wave)
{
    listBox = std::make_unique<DevicesListBox>(title, help, wave);
    addVisibleChild(listBox.get());
}

DevicesListHolder::~DevicesListHolder()
{
    devicePanel.reset();
    listBox.reset();
}

void DevicesListHolder::rebuildDevicePanel()
{
    // The old panel goes in any case, so a MIDI holder, or a wave holder with no open device, ends
    // up without one.
    devicePanel.reset();

    auto* dm = DeviceManager::getInstanceIfExists();
    if (isWaveHolder && dm != nullptr)
        if (auto* device = dm->getAudioDevice())
        {
            Array<Selectable*> items;
            items.add(device);
            devicePanel = std::make_unique<PropertyPanel>(device->getPropertyList(items), 32, 2);
            devicePanel->setOpaque(false);
            devicePanel->setHelpText(String());
            addVisibleChild(devicePanel.get());
        }

    resized();
    repaint();
}

void DevicesListHolder::removeDevicePanel()
{
    devicePanel.reset();
    resized();
    repaint();
}

int DevicesListHolder::getTabWidth() const
{
    // A title 80 pixels wide gives a tab of 102, or 362 when the chooser is shown at 240 and needs
    // its extra 20.
    int w = Font(14.0f, Font::bold).getStringWidth(getName()) + 22;
    if (isWaveHolder && DevicesSettingsPanel::deviceChooserWidth > 0)
        w += DevicesSettingsPanel::deviceChooserWidth + 20;
    return w;
}

void DevicesListHolder::paint(GraphicsContext& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float tab = (float) getTabWidth();

    Path outline;
    // Runs anticlockwise from the tab's top left corner. The tab's sides slant by 8 pixels over
    // its height of 24, where the body's top edge begins.
    outline.startNewSubPath(8.0f, 0.0f);
    outline.lineTo(0.0f, 24.0f);
    outline.lineTo(0.0f, h);
    outline.lineTo(w, h);
    outline.lineTo(w, 24.0f);
    outline.lineTo(tab + 8.0f, 24.0f);
    outline.lineTo(tab, 0.0f);
    outline.closeSubPath();

    const Colour& background = SchemeColours::mainBackground;
    g.setColour(background.blendedOver(background.blackOrWhiteContrast().blackOrWhiteContrast().withAlpha(0.25f)));
    g.fillPath(outline, AffineTransform());

    g.setColour(Colours::black);
    g.setFont(Font(14.0f, Font::bold));
    g.drawText(getName(), 16, 2, getWidth(), 26, Justification::centredLeft, true);

    if (listBox->getNumRows() == 0)
    {
        g.setColour(Colours::black.withAlpha(0.4f));
        g.setFont(Font(13.0f, Font::plain));
        g.drawText("(none found)", 0, 0, getWidth(), getHeight(), Justification::centred, false);
    }

    if (devicePanel != nullptr)
    {
        g.setColour(Colours::black.withAlpha(0.2f));
        g.fillRect(2, devicePanel->getY() - 3, getWidth() - 4, 1);
    }
}

void DevicesListHolder::resized()
{
    // Without a height the division below would be by zero.
    if (getHeight() <= 0)
        return;

    const float t = 28.0f / (float) getHeight();
    if (devicePanel != nullptr)
    {
        // At a height of 400, t is 0.07: the list runs from 28 to 336 and the property panel
        // starts at 344, which leaves a gap for the line that paint draws between them.
        listBox->setBoundsRelative(0.0f, t, 1.0f, 0.86f - (t + 0.02f));
        devicePanel->setBoundsRelative(0.01f, 0.86f, 0.98f, 0.136f);
    }
    else
    {
        listBox->setBoundsRelative(0.0f, t, 1.0f, 1.0f - t);
    }
}
