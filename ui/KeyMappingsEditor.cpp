/*
 * Builds the scrolling list of key rows and looks rows up again. The constructor adds the rows in
 * display order to a bag that a viewport scrolls, either as mappable rows made from a real key
 * press or as fixed rows that carry text alone. Both kinds take their number from one running
 * counter, so the order of the calls is the order on the page.
 */
#include "ui/KeyMappingsEditor.h"

#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "ui/ComponentBag.h"
#include "ui/KeyMappingComp.h"

using namespace VOKA;

KeyMappingsEditor::KeyMappingsEditor(KeySettingsPanel& panel)
    : PropertyComponent("keys", String(), Array<Selectable*>()), owner(panel)
{
    // The view owns the bag once it has been handed over, so the raw pointer is just for access
    // and is not deleted here.
    bag = new ComponentBag();
    view.setViewedComponent(bag);
    addVisibleChild(&view);

    const int command = ModifierKeys::commandModifier;
    addMappableRow(KeyPress::spaceKey, 0);
    for (int c = 'a'; c <= 'z'; ++c)
        addMappableRow(c, 0);
    for (int c = 'a'; c <= 'z'; ++c)
        addMappableRow(c, command);
    // Space takes number 0 and the two alphabets 1 to 52, so this row is number 53.
    addFixedRow("ctrl + 1 - 9", "set/delete a numbered marker at cursor position");
    addFixedRow("1 - 9", "jump to a numbered marker");
    addMappableRow(KeyPress::escapeKey, 0);
    addFixedRow("cursor left/right", "move the cursor (+ shift to scroll screen)");
    addFixedRow("alt + up/down/left/right",
                "select the next item of whatever type is selected (e.g. clips, filters, tracks)");
    addMappableRow(KeyPress::upKey, 0);
    addMappableRow(KeyPress::downKey, 0);
    for (int k : { KeyPress::leftKey, KeyPress::rightKey, KeyPress::upKey, KeyPress::downKey })
        addMappableRow(k, command);
    for (int k : { KeyPress::pageUpKey, KeyPress::pageDownKey, KeyPress::homeKey, KeyPress::endKey })
        addMappableRow(k, 0);
    addMappableRow(KeyPress::homeKey, command);
    addMappableRow(KeyPress::endKey, command);
    for (int c : { '/', '\\', '.', '[', ']', '-' })
        addMappableRow(c, 0);
    for (int k = KeyPress::F1Key; k <= KeyPress::F12Key; ++k)
        addMappableRow(k, 0);
}

KeyMappingsEditor::~KeyMappingsEditor()
{
    // The rows go while the page they point to still exists. The view is a member, so it is
    // detached rather than deleted.
    bag->deleteAllChildren();
    removeChildComponent(&view);
}

void KeyMappingsEditor::addMappableRow(int keyCode, int modifiers)
{
    bag->addVisibleChild(
        new KeyMappingComp(KeyPress(keyCode, ModifierKeys(modifiers)), String(), String(), rowCounter++, &owner));
}

void KeyMappingsEditor::addFixedRow(const char* keyText, const char* description)
{
    // An empty key press marks a row with no key of its own; its text comes from the caller.
    bag->addVisibleChild(new KeyMappingComp(KeyPress(), keyText, description, rowCounter++, &owner));
}

int KeyMappingsEditor::getNumRows() const { return bag->getNumChildComponents(); }

KeyMappingComp* KeyMappingsEditor::getRow(int index) const
{
    // An index out of range, or a child of another type, gives null, which findRow() skips.
    return index >= 0 && index < getNumRows() ? dynamic_cast<KeyMappingComp*>(bag->getChildComponent(index)) : nullptr;
}

KeyMappingComp* KeyMappingsEditor::findRow(const String& keyText) const
{
    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = getRow(i); row != nullptr && row->getKeyText() == keyText)
            return row;
    return nullptr;
}

void KeyMappingsEditor::resized()
{
    bag->setAvailableWidth(getWidth());
    view.setBounds(0, 0, getWidth(), getHeight());
}
