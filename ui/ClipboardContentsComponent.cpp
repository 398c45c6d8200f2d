/*
 * Shows the clipboard's entries as list rows and copies dropped media clips onto the clipboard.
 * The list registers as a listener, so a clipboard change refreshes its rows and repaints the
 * parent. A drop goes through the drag source, which does the copying itself. The second class
 * puts the same list beside a label with the item count.
 */
#include "ui/ClipboardContentsComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"
#include "ui/ClipboardListRowComponent.h"
#include "ui/DragSourceInterfaces.h"
#include "ui/MainWindow.h"

#include <cmath>

using namespace VOKA;

ClipboardContentsComponent::ClipboardContentsComponent() : ListBox(String())
{
    setBackgroundColour(Colour());
    setRowHeight(20);

    if (auto* clipboard = Clipboard::getInstance())
        clipboard->addChangeListener(this);
}

ClipboardContentsComponent::~ClipboardContentsComponent()
{
    if (auto* clipboard = Clipboard::getInstance())
        clipboard->removeChangeListener(this);
}

Component* ClipboardContentsComponent::createRowComponent() { return new ClipboardListRowComponent(); }

void ClipboardContentsComponent::updateRowComponent(Component* rowComponent, int row, bool isSelected)
{
    if (auto* r = dynamic_cast<ClipboardListRowComponent*>(rowComponent))
    {
        // A row component can be given a row past the last entry; -1 makes it paint nothing and
        // offer no menu or drag.
        r->rowIndex = row < getNumRows() ? row : -1;
        r->selected = isSelected;
        r->repaint();
    }
}

int ClipboardContentsComponent::getNumRows()
{
    auto* clipboard = Clipboard::getInstance();
    return clipboard != nullptr ? clipboard->getNumEntries() : 0;
}

void ClipboardContentsComponent::changeCallback(void*)
{
    updateContent();

    // The parent draws the number of entries in its label or title, which would otherwise go
    // stale.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// The frame is drawn after the rows so that they can't cover it.
void ClipboardContentsComponent::paintAfterChildren(GraphicsContext& g)
{
    if (!mediaDragOver)
        return;
    g.setColour(Colour(0xFFFF0000u).withAlpha(0.5f));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void ClipboardContentsComponent::itemDragEnter(const String& description, Component*, int, int)
{
    // Other kinds of drag get no frame, matching itemDropped, which ignores them.
    mediaDragOver = description == "media clip";
    repaint();
}

void ClipboardContentsComponent::itemDragExit(const String&, Component*)
{
    mediaDragOver = false;
    repaint();
}

void ClipboardContentsComponent::itemDropped(const String& description, Component* source, int, int)
{
    // A new transaction before and after the copy keeps it apart from neighbouring undo steps.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    mediaDragOver = false;
    repaint();

    if (description == "media clip")
        if (auto* dragSource = dynamic_cast<ClipboardDragSource*>(source))
            dragSource->copyItemsToClipboard();

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

String ClipboardContentsComponent::getTipText() { return "Shows the current contents of the clipboard$clipboard"; }

// Reads the names with the same call as the rows' paint; without a clipboard the result is empty.
StringArray ClipboardContentsComponent::getEntryTexts() const
{
    StringArray texts;

    if (auto* clipboard = Clipboard::getInstance())
        for (int i = 0; i < clipboard->getNumEntries(); ++i)
            texts.add(clipboard->getEntryName(i));

    return texts;
}

//==============================================================================
ClipboardContentsPropertyComponent::ClipboardContentsPropertyComponent()
    : PropertyComponent("Clipboard", "shows the current contents of the clipboard", Array<Selectable*>()),
      list(new ClipboardContentsComponent())
{
    addVisibleChild(list);
}

// The list is held by a raw pointer and deleted here as a child.
ClipboardContentsPropertyComponent::~ClipboardContentsPropertyComponent() { deleteAllChildren(); }

void ClipboardContentsPropertyComponent::paint(GraphicsContext& g)
{
    // Counted at paint time, so a repaint is enough to update the label.
    const int numEntries = list->getNumRows();
    const int labelWidth = (int) std::lround(0.3 * getWidth());

    g.setColour(Colours::black);
    g.setFont(14.0f, Font::plain);
    g.drawText("Clipboard contents: ", 0, 0, labelWidth, 8, Justification(Justification::top | Justification::right),
               false);
    g.drawText("(" + String(numEntries) + (numEntries == 1 ? " item)  " : " items)  "), 0, 20, labelWidth, 8,
               Justification(Justification::top | Justification::right), false);

    g.setColour(SchemeColours::mainBackground.brighter(0.3f));
    g.fillRect(list->getX(), list->getY(), list->getWidth(), list->getHeight());
}

void ClipboardContentsPropertyComponent::resized()
{
    // At a width of 200 the label takes 60 pixels and the list the next 136, leaving 4 free at the
    // right.
    list->setBounds((int) std::lround(0.3 * getWidth()), 0, (int) std::lround(0.68 * getWidth()), getHeight());
}
