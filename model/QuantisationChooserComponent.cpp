/*
 * Lets one box set the quantisation type or groove template of every selected MIDI clip. refresh()
 * boils the clips down to one text, which paint() draws and which the menu and the arrow keys use
 * as the current choice. A choice from either goes through applyChoice(), which changes the clips
 * as one undo step but leaves the shown text alone; that text changes in refresh(). Items are held
 * through handles and looked up afresh on each pass, so an item that has gone or is no MIDI clip
 * is skipped.
 */
#include "model/QuantisationChooserComponent.h"

#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/KeyPress.h"
#include "midi/MidiClip.h"
#include "midi/MidiClipCommands.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/GrooveTemplateManager.h"
#include "ui/GrooveTemplateEditor.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

// Wraps each item in a handle, because the box may live longer than the clips it was made for. A
// mode of 0 means quantisation types; other values mean groove templates.
QuantisationChooserComponent::QuantisationChooserComponent(const Array<Selectable*>& i, int mode)
    : Component("quantisation chooser"), grooveMode(mode)
{
    for (auto* item : i)
        items.add(SelectableHandle(item));
    setVisible(true);
    // keyPressed() depends on the box being able to take the focus.
    setAcceptsKeyboardFocus(true);
    // paint() draws a brighter background under the mouse, so mouse moves have to cause repaints.
    setRepaintOnMouseMoves(true);
    refresh();
}

QuantisationChooserComponent::~QuantisationChooserComponent() = default;

// The first clip sets the text and a later clip that differs turns it into "(mixed)". Clips with
// 1/4, 1/8 and 1/4 beat give "(mixed)": the third differs from that text as well, so the result
// stays. With no live MIDI clip the text is empty.
void QuantisationChooserComponent::refresh()
{
    String result;
    bool first = true;
    for (auto& item : items)
    {
        auto* clip = dynamic_cast<MidiClip*>(item.get());
        if (clip == nullptr)
            continue;

        String t = grooveMode == 0 ? clip->getQuantisation().getTypeName() : clip->getGrooveTemplateName();
        if (t.isEmpty())
            t = "(none)";

        if (first)
            result = t;
        else if (t != result)
            result = "(mixed)";
        first = false;
    }

    // Repaints just on a real change, so frequent refreshes cost little.
    if (result != shownText)
    {
        shownText = result;
        repaint();
    }
}

// The first live clip supplies the undo manager for the whole choice. A clip whose edit uses
// another manager, or that has no edit, is changed through its setter with a null manager instead.
void QuantisationChooserComponent::applyChoice(const String& value)
{
    UndoManager* um = nullptr;
    bool foundFirst = false;

    for (auto& item : items)
    {
        auto* clip = dynamic_cast<MidiClip*>(item.get());
        if (clip == nullptr)
            continue;

        if (!foundFirst)
        {
            foundFirst = true;
            if (auto* edit = clip->getEdit())
            {
                um = &edit->getUndoManager();
                // Opens a fresh transaction, so the choice does not join whatever the user did
                // before it.
                um->beginNewTransaction(String());
            }
        }

        // The clip's own setters mark a new undo step around each change;
        // the choice is one step for all the clips, so it performs the
        // commands itself.
        const bool sharesUndo = um != nullptr && clip->getEdit() != nullptr && &clip->getEdit()->getUndoManager() == um;

        if (grooveMode == 0)
        {
            // Works on a copy so that the clip's amount survives the change of type.
            QuantisationType q(clip->getQuantisation());
            q.setTypeFromName(value);
            // Compares the names after the lookup, not the raw value, so "1/4 note" on a clip
            // already at "1/4 beat" adds nothing to the undo history.
            if (q.getTypeName() != clip->getQuantisation().getTypeName())
            {
                if (sharesUndo)
                    um->perform(new SetQuantisationTypeCommand(clip->getMediaId(), q));
                else
                    clip->setQuantisation(q, nullptr);
            }

            if (q.getAmount() == 0.0f && mainWindow != nullptr)
                mainWindow->showBubbleMessageAtCentre(
                    this, "This quantisation won't seem to have any effect because the amount is set to 0%...");
        }
        else if (value != clip->getGrooveTemplateName())
        {
            if (sharesUndo)
                um->perform(new SetGrooveTemplateCommand(clip->getMediaId(), value));
            else
                clip->setGrooveTemplate(value, nullptr);
        }
    }

    // Closes the step, so that the next change does not become part of this choice.
    if (um != nullptr)
        um->beginNewTransaction(String());
}

void QuantisationChooserComponent::mouseDown(const MouseEvent&) { showMenu(); }

// Item ids carry the choice: 1 is none, 11 to 22 are the types, 100 upwards are the templates and
// 999 opens the editor. The tick follows the shown text, so "(mixed)" ticks nothing.
void QuantisationChooserComponent::showMenu()
{
    StandardPopupMenu m;
    addMenuItemWithShortcut(m, "none", 1, nullptr, true, nullptr, shownText == "(none)");
    m.addSeparator();

    auto* grooves = GrooveTemplateManager::getInstance();
    if (grooveMode == 0)
    {
        const StringArray names(QuantisationType::getAllTypeNames());
        // Starts at 1 because type 0 is "(none)", which the first menu item already covers.
        for (int i = 1; i < names.size(); ++i)
            addMenuItemWithShortcut(m, names[i].toCString(), i + 10, nullptr, true, nullptr, names[i] == shownText);
    }
    else
    {
        for (int i = 0; grooves != nullptr && i < grooves->getNumTemplates(); ++i)
        {
            const String name(grooves->getTemplateName(i));
            addMenuItemWithShortcut(m, name.toCString(), 100 + i, nullptr, true, nullptr, name == shownText);
        }
        m.addSeparator();
        addMenuItemWithShortcut(m, "edit groove templates..", 999, nullptr, true, nullptr, false);
    }

    // The menu runs the message loop, whose panel rebuild may delete this box.
    const ComponentHandle<> self(this);
    const int choice = m.show();
    if (!self.isAlive() || choice <= 0)
        return;

    // Undoes the id offsets: 14 gives type 4, "1/16 beat". None is spelt "(none)" for a type but
    // is an empty name for a groove.
    if (choice == 1)
        applyChoice(grooveMode == 0 ? String("(none)") : String());
    else if (choice == 999)
        showGrooveTemplateEditor();
    else if (grooveMode == 0 && choice >= 11 && choice <= 22)
        applyChoice(QuantisationType::getAllTypeNames()[choice - 10]);
    else if (grooveMode != 0 && choice >= 100 && grooves != nullptr && choice - 100 < grooves->getNumTemplates())
        applyChoice(grooves->getTemplateName(choice - 100));
}

void QuantisationChooserComponent::keyPressed(const KeyPress& key)
{
    StringArray values;
    if (grooveMode == 0)
    {
        values = QuantisationType::getAllTypeNames();
    }
    else if (auto* grooves = GrooveTemplateManager::getInstance())
    {
        for (int i = 0; i < grooves->getNumTemplates(); ++i)
            values.add(grooves->getTemplateName(i));
    }

    // This is -1 when the text is not in the list, as with "(mixed)" or a groove mode "(none)". Up
    // then gives -2 and down gives 0, and the clamp below turns both into the first entry.
    const int current = values.indexOf(shownText);
    int position;
    if (key.getKeyCode() == KeyPress::upKey)
        position = current - 1;
    else if (key.getKeyCode() == KeyPress::downKey)
        position = current + 1;
    else if (key.getKeyCode() == KeyPress::homeKey)
        position = 0;
    else if (key.getKeyCode() == KeyPress::endKey)
        position = values.size() - 1;
    else
    {
        // Other keys go to the base class, so this box does not swallow them.
        Component::keyPressed(key);
        return;
    }

    // a key never changes the clips under a held mouse button
    if (values.isEmpty() || Component::isMouseButtonDownAnywhere())
        return;
    // Stops at either end of the list instead of wrapping round. The empty list was turned away
    // above, so the upper limit is at least 0.
    position = std::clamp(position, 0, values.size() - 1);
    if (values[position] != shownText)
        applyChoice(values[position]);
}

void QuantisationChooserComponent::paint(GraphicsContext& g)
{
    const bool lit = isMouseOverOrDragging() || hasKeyboardFocus();
    g.setColour(Colours::white.withAlpha(lit ? 0.9f : 0.2f));
    g.fillAll();
    g.setColour(hasKeyboardFocus() ? Colours::black : Colour::greyLevel(0.5f));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);

    // The text size follows the height of the box, and the text keeps a margin of 4 pixels on
    // either side.
    Font f(getHeight() * 0.56f, 0);
    f.setHorizontalScale(0.94f);
    g.setFont(f);
    g.setColour(Colours::black);
    g.drawText(shownText, 4, 0, std::max(0, getWidth() - 8), getHeight(), Justification(Justification::centred), true);
}
