/*
 * Ties a row to a group of selectable objects: it listens to them, reads the value through the
 * class of the first and writes to the whole group through that same class. A change in an object
 * leads to refresh(), which does nothing in the base row and is passed on to the editor in the
 * labelled one. The object list shrinks as objects die, so the first object can change during a
 * row's life or be missing.
 */
#include "ui/PropertyComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

PropertyComponent::PropertyComponent(const String& name, const String& help, const Array<Selectable*>& objects)
    : Component(name), helpText(help), items(objects)
{
    setVisible(true);

    for (int i = items.size(); --i >= 0;)
        if (items[i] != nullptr)
            items[i]->addListener(this);
}

PropertyComponent::~PropertyComponent()
{
    // Every object still listed is live: a dying one removes itself from the
    // list through selectableObjectAboutToBeDeleted first.
    for (int i = items.size(); --i >= 0;)
        if (items[i] != nullptr)
            items[i]->removeListener(this);

    items.clear();
}

void PropertyComponent::refresh() {}

void PropertyComponent::selectableObjectChanged(Selectable*) { refresh(); }

void PropertyComponent::selectableObjectAboutToBeDeleted(Selectable* object) { items.removeValue(object); }

String PropertyComponent::getValue()
{
    // An empty list has to give null here; the row then reads as empty text.
    Selectable* first = items[0];
    if (first == nullptr)
        return String();

    SelectableClass* cls = first->getSelectableClass();
    return cls != nullptr ? cls->getPropertyValue(items, getName()) : String();
}

void PropertyComponent::setValue(const String& value)
{
    Selectable* first = items[0];
    if (first == nullptr)
        return;

    // The change may empty the panel and destroy this row with it (a delete
    // button's own object leaving the edit): the call reads only copies.
    const Array<Selectable*> objects(items);
    const String name(getName()), newValue(value);
    if (SelectableClass* cls = first->getSelectableClass())
        cls->setPropertyValue(objects, name, newValue);
}

void PropertyComponent::setGridPosition(int x, int y, int width, int height) noexcept
{
    gridX = x;
    gridY = y;
    gridWidth = width;
    gridHeight = height;
}

//==============================================================================
LabeledPropertyComponent::LabeledPropertyComponent(const String& name, const String& help,
                                                   const Array<Selectable*>& objects)
    : PropertyComponent(name, help, objects)
{}

LabeledPropertyComponent::~LabeledPropertyComponent()
{
    // The editor is a child and is deleted with the others below. The pointer is cleared first so
    // that a layout or refresh during the deletion finds no editor. Children added by derived rows
    // go here too.
    editor = nullptr;
    deleteAllChildren();
}

void LabeledPropertyComponent::setEditor(Component* newEditor)
{
    // The new editor must be a different component from the current one, which is deleted before
    // the new one is stored.
    if (editor != nullptr)
    {
        removeChildComponent(editor);
        delete editor;
    }

    editor = newEditor;

    if (editor != nullptr)
    {
        addVisibleChild(editor);
        // The row may already have its final size, in which case no later resize would place the
        // new editor.
        resized();
    }
}

int LabeledPropertyComponent::getLabelWidth() const
{
    const float windowHeight = mainWindow != nullptr ? (float) mainWindow->getHeight() : 0.0f;
    // With the default proportion a window 800 high gives 800 * 0.054 * 1.25 = 54. A row 300 wide
    // allows up to 150 and keeps 54; a row 80 wide cuts it to 40.
    const int wanted = (int) std::lround(windowHeight * labelProportion * 1.25f);

    // The label follows the main window, the row does not: a wide label
    // proportion in a tall window would leave a narrow row's editor no room.
    if (getWidth() > 0)
        return std::min(wanted, (int) std::lround(getWidth() * maximumLabelShare));
    return wanted;
}

void LabeledPropertyComponent::resized()
{
    if (editor != nullptr)
    {
        const int x = getLabelWidth();
        editor->setBounds(x, 0, std::max(0, getWidth() - x), getHeight());
    }
}

void LabeledPropertyComponent::paint(GraphicsContext& g)
{
    // A proportion of -10 or less turns off both label and background. Zero does not: it gives the
    // editor the full width, and the background is still filled.
    if (labelProportion <= -10.0f || editor == nullptr)
        return;

    g.setColour(SchemeColours::labelledPropertyBackground);
    g.fillRect(0, 0, getWidth() - labelRightInset, getHeight());

    g.setColour(Colours::black);
    g.setFont(std::min(0.6f * (float) getHeight(), 15.0f), Font::plain);
    // The text starts at 2 and is 7 narrower than the editor's x, which leaves 5 pixels before the
    // editor.
    g.drawTextFitted(getName(), 2, 0, editor->getX() - 7, getHeight(), Justification(Justification::centredLeft), 4,
                     0.5f);
}

void LabeledPropertyComponent::refresh()
{
    // An editor need not be Refreshable; the cast then gives null, as it does without an editor,
    // and nothing happens.
    if (auto* r = dynamic_cast<Refreshable*>(editor))
        r->refresh();
}
