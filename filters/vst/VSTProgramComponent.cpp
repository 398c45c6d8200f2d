/*
 * Shows a filter's current program as one line of text and lets the user switch it with keys or a
 * popup menu, or rename it in a dialog. Changes go to the filter first, and refresh then reads the
 * result back and repaints. The menu and the dialog run loops of their own, during which the
 * component or the filter may be deleted, so both are checked before they are touched again.
 * VSTProgramHolder puts the component into a property row.
 */
#include "filters/vst/VSTProgramComponent.h"

#include "filters/vst/VSTPlugin.h"
#include "library/core/Utf8.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"

using namespace VOKA;

namespace
{
String shownProgramName(VSTPlugin& f, int index)
{
    const String n = f.getProgramName(index);
    return n.isEmpty() ? String("(unnamed)") : n;
}
} // namespace

// The filter may be null: refreshing, keys, clicks and renaming then do nothing. The refresh here
// supplies the first text.
VSTProgramComponent::VSTProgramComponent(VSTPlugin* f) : filter(f)
{
    setVisible(true);
    setAcceptsKeyboardFocus(true);
    setRepaintOnMouseMoves(true);
    refresh();
}

VSTProgramComponent::~VSTProgramComponent() = default;

void VSTProgramComponent::refresh()
{
    if (filter == nullptr)
        return;
    const int current = filter->getCurrentProgram();
    // Programs are counted from 0 in the filter but shown from 1: index 0 named "Init" reads "1 -
    // Init".
    const String newText = (String(current + 1) + " - " + shownProgramName(*filter, current)).trim();
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void VSTProgramComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    const bool lit = isMouseOverOrDragging() || hasKeyboardFocus();
    g.fillAll(Colour(0xffffffff).withAlpha(lit ? 0.9f : 0.2f));
    g.setColour(hasKeyboardFocus() ? Colour(0xff000000) : Colour::greyLevel(0.5f));
    g.drawRect(0, 0, w, h, 1);
    g.setColour(SchemeColours::valueEntryBoxText);
    // The text scales with the row: a height of 20 gives a font height of 11.2.
    Font font(0.56f * (float) h, 0);
    font.setHorizontalScale(0.94f);
    g.setFont(font);
    g.drawText(text, 4, 0, w - 8, h, Justification::centred, true);
}

void VSTProgramComponent::keyPressed(const KeyPress& key)
{
    if (filter == nullptr)
        return;
    const int current = filter->getCurrentProgram();
    int wanted;
    switch (key.getKeyCode())
    {
        // The wanted index is not limited here: up at program 0 asks for -1 and End asks for
        // 99999, so the range is left to setCurrentProgram.
        case KeyPress::upKey: wanted = current - 1; break;
        case KeyPress::downKey: wanted = current + 1; break;
        case KeyPress::homeKey: wanted = 0; break;
        case KeyPress::endKey: wanted = 99999; break;
        default: Component::keyPressed(key); return;
    }
    // a key never changes the filter under a held mouse button
    if (Component::isMouseButtonDownAnywhere())
        return;
    if (wanted != current)
        filter->setCurrentProgram(wanted, true);
    refresh();
}

void VSTProgramComponent::mouseDown(const MouseEvent&)
{
    if (filter == nullptr)
        return;
    StandardPopupMenu menu;
    menu.addItem(renameItemId, "rename current program...");
    menu.addSeparator();
    const int current = filter->getCurrentProgram();
    // Item ids are index + 1, leaving 0 for no choice: program 4 has id 5, and chosen - 1 turns it
    // back into 4. renameItemId must differ from all of these, as it is tested first.
    for (int i = 0; i < filter->getNumPrograms(); ++i)
        menu.addItem(i + 1, String(i + 1) + " - " + shownProgramName(*filter, i), true, i == current);

    // Both handles are made before the menu opens, while the objects surely exist; if either is
    // gone afterwards, no member may be touched.
    const ComponentHandle<> self(this);
    const SelectableHandle plugin(filter);
    const int chosen = menu.showAt(Component::getMouseXScreen(), Component::getMouseYScreen(), current + 1);
    if (!self.isAlive() || !plugin.isValid())
        return;
    if (chosen == renameItemId)
    {
        renameCurrentProgram(); // a loop of its own, which refreshes when it can
        return;
    }
    if (chosen > 0)
        filter->setCurrentProgram(chosen - 1, true);
    refresh();
}

void VSTProgramComponent::renameCurrentProgram()
{
    if (filter == nullptr)
        return;
    AlertWindow alert("Rename VST program", "Enter a new name for the current VST program:", 1);
    alert.addTextEditor("nm", filter->getCurrentProgramName());
    alert.addButton("ok", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
    alert.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
    const ComponentHandle<> self(this);
    const SelectableHandle plugin(filter);
    // Cancel returns 0 and ends here too. The handles come before any use of the filter.
    if (alert.runModal() <= 0 || !self.isAlive() || !plugin.isValid())
        return;

    const String newName = alert.getTextEditorContents("nm").trim();
    if (newName.isEmpty() || filter->getNumPrograms() < 1 || newName == filter->getCurrentProgramName())
        return;
    // The limit is in bytes, not characters: of 24 letters that take two bytes each in UTF-8, 12
    // fit.
    filter->setCurrentProgramName(utf8::cutToBytes(newName, 24));
    refresh();
}

//==============================================================================
VSTProgramHolder::VSTProgramHolder(VSTPlugin* f, const Array<Selectable*>& items)
    : LabeledPropertyComponent("program", String(), items)
{
    setEditor(new VSTProgramComponent(f));
}

// Keep this in step with keyPressed, which handles the cursor keys named here.
String VSTProgramHolder::getTipText()
{
    return "the currently selected program - click to change this, or use cursor up/down";
}
