/*
 * Shows one key with its command and lets the user rebind it from a popup menu. A click leads from
 * mouseUp() to chooseCommand(), which writes the choice to the accelerator table and tells the
 * owning panel that the mappings changed. Rows built with their own key text skip all that and
 * answer a click with a bubble message. The row can be deleted while its menu is open, so both
 * methods check a handle to it before touching members again.
 */
#include "ui/KeyMappingComp.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseEvent.h"
#include "misc/StandardPopupMenu.h"
#include "ui/AcceleratorTable.h"
#include "ui/KeySettingsPanel.h"
#include "ui/MainWindow.h"

#include <cstdlib>

using namespace VOKA;

KeyMappingComp::KeyMappingComp(const KeyPress& k, const String& text, const String& description, int index,
                               KeySettingsPanel* panel)
    : Component("key mapping"), key(k), keyText(text), commandDescription(description), rowIndex(index), owner(panel)
{
    // The empty text is what marks a row as mappable; its description is then looked up in the
    // table, replacing the one passed in.
    if (keyText.isEmpty())
    {
        keyText = key.getDisplayText();
        if (auto* table = AcceleratorTable::getInstance())
            commandDescription = table->getCommandForKeyPress(key, false);
        isMappable = true;
    }
    setSize(200, rowHeight);
}

// Only the width follows the bag; the maximum height is ignored and rows stay at rowHeight.
void KeyMappingComp::resizeForBag(int availableWidth, int) { setSize(availableWidth, rowHeight); }

void KeyMappingComp::mouseUp(const MouseEvent& e)
{
    // a drag (scrolling the list, say) is not a choice
    if (std::abs(e.getDistanceFromDragStartX()) > 3 || std::abs(e.getDistanceFromDragStartY()) > 3)
        return;

    if (!isMappable)
    {
        if (mainWindow != nullptr)
            mainWindow->showBubbleMessageAtCentre(this, fixedRowMessage);
        return;
    }

    const ComponentHandle<> self(this);
    isMenuShowing = true;
    // Asks for the highlight before the menu opens, since paint() picks its colour from
    // isMenuShowing.
    repaint();
    chooseCommand();
    if (!self)
        return;
    isMenuShowing = false;
    repaint();
}

void KeyMappingComp::chooseCommand()
{
    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        return;

    // This local list gives the item ids their meaning, so the result must be looked up in the
    // same list.
    const StringArray commands(table->getCommandDescriptions());
    StandardPopupMenu menu;
    menu.addItem(1, "<none>", true, commandDescription.isEmpty());
    // Stays 0, meaning no current item, if the row's command isn't among those listed.
    int current = commandDescription.isEmpty() ? 1 : 0;
    // the list runs from the last registered: added backwards, the menu reads in registration order
    for (int i = commands.size(); --i >= 0;)
    {
        const bool ticked = commands[i] == commandDescription;
        menu.addItem(i + 2, commands[i], true, ticked);
        if (ticked)
            current = i + 2;
    }

    // a change of the colour scheme meanwhile rebuilds the settings screen, rows and all
    const ComponentHandle<> self(this);
    const int result = menu.show(current);
    if (!self || result <= 0)
        return;

    commandDescription = result == 1 ? String() : commands[result - 2];
    table->addKeyMapping(key.getModifiers().getRawFlags(), key.getKeyCode(), commandDescription, false);
    if (owner != nullptr)
        owner->setMappingsChanged();
}

void KeyMappingComp::paint(GraphicsContext& g)
{
    // Even and odd rows differ slightly in alpha, so neighbours can be told apart.
    const Colour band(Colours::white.withAlpha(rowIndex % 2 == 0 ? 0.3f : 0.35f));
    g.setColour(isMenuShowing ? Colours::white.withAlpha(0.3f).blendedOver(Colours::red.withAlpha(0.2f)) : band);
    g.fillRect(0.0f, 0.0f, (float) (getWidth() - 24), (float) getHeight());

    const int keyWidth = (int) (0.25f * (float) getWidth());
    g.setColour(Colours::black);
    g.setFont(15.0f, Font::plain);
    g.drawText(keyText, 12, 0, keyWidth, getHeight(), Justification(Justification::centredLeft), true);
    g.setFont(13.0f, Font::plain);
    g.drawText(commandDescription, keyWidth + 4, 0, (int) (0.7f * (float) getWidth()), getHeight(),
               Justification(Justification::centredLeft), true);
}
