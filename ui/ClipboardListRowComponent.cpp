/*
 * Draws one clipboard entry, offers a menu to remove it or clear the clipboard, and lets a clip
 * set be dragged onto a track. The list assigns rowIndex, with -1 for an unused row. A press
 * resets the drag state, the first drag movement keeps a copy of the clip set, and the release
 * pastes if the entry still matches that copy.
 */
#include "ui/ClipboardListRowComponent.h"

#include "library/core/XmlElement.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/ListBox.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/StandardPopupMenu.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/edit/TrackClipHolder.h"

using namespace VOKA;

namespace
{
enum MenuIds
{
    removeEntryItem = 1,
    clearItem = 2
};
} // namespace

ClipboardListRowComponent::ClipboardListRowComponent() : Component("clipboard row") {}

ClipboardListRowComponent::~ClipboardListRowComponent() = default;

// Gives null without a clipboard, for an entry with no item, and for an item that is no CLIPSET.
// The element still belongs to the clipboard, so callers copy it before anything can change there.
const XmlElement* ClipboardListRowComponent::findClipSetForEntry(int entryIndex)
{
    // Rows count entries, so several rows may share one item: each row
    // stands for the item that holds its entry, never for the item at its
    // own index.
    auto* clipboard = Clipboard::getInstance();
    if (clipboard == nullptr)
        return nullptr;
    const XmlElement* item = clipboard->getItem(clipboard->getItemIndexForEntry(entryIndex));
    return item != nullptr && item->getTagName().equalsIgnoreCase("CLIPSET") ? item : nullptr;
}

void ClipboardListRowComponent::paint(GraphicsContext& g)
{
    if (rowIndex < 0)
        return;

    g.setColour(Colours::white.withAlpha(selected ? 0.5f : 0.2f));
    g.fillRect(0, 0, getWidth(), getHeight());

    if (auto* clipboard = Clipboard::getInstance())
    {
        g.setColour(Colours::black);
        g.setFont(0.6f * (float) getHeight(), Font::plain);
        g.drawText(clipboard->getEntryName(rowIndex), 10, 0, getWidth() - 12, getHeight(),
                   Justification(Justification::centredLeft), true);
    }
}

void ClipboardListRowComponent::mouseEnter(const MouseEvent&)
{
    dragging = false;
    setMouseCursor(MouseCursor(MouseCursor::normalCursor));
}

void ClipboardListRowComponent::mouseDown(const MouseEvent& e)
{
    dragTriedThisPress = false;
    dragging = false;

    // Climbs the parents until it meets the list, so the row needn't know how deep it is nested.
    for (Component* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (auto* list = dynamic_cast<ListBox*>(c))
        {
            list->selectRow(rowIndex, false, true);
            break;
        }
    }

    if (e.mods.isPopupMenu() && rowIndex >= 0)
    {
        // The list can give this component another row while the menu is open, so the entry is
        // noted beforehand.
        const int entry = rowIndex;
        StandardPopupMenu menu;
        menu.addItem(removeEntryItem, "remove item from clipboard");
        menu.addItem(clearItem, "clear clipboard");
        const int result = menu.show();

        if (auto* clipboard = Clipboard::getInstance())
        {
            if (result == removeEntryItem)
                clipboard->removeEntry(entry);
            else if (result == clearItem)
                clipboard->clear();
        }
    }
}

void ClipboardListRowComponent::mouseDrag(const MouseEvent&)
{
    if (dragTriedThisPress)
        return;
    // Set before the check below, so a press on an entry that can't be dragged isn't tried again
    // at each movement.
    dragTriedThisPress = true;

    const auto* clipSet = rowIndex >= 0 ? findClipSetForEntry(rowIndex) : nullptr;
    if (clipSet == nullptr)
        return;

    dragging = true;
    // Kept for comparison on release; the paste itself reads the entry afresh.
    grabbedClipSet = std::make_unique<XmlElement>(*clipSet);
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
    if (mainWindow != nullptr)
        mainWindow->startDragging("clipboard", this);
}

void ClipboardListRowComponent::mouseUp(const MouseEvent& e)
{
    if (!dragging)
        return;

    dragging = false;
    setMouseCursor(MouseCursor(MouseCursor::normalCursor));
    // Moved into a local so that the copy is freed whichever way the method returns.
    const std::unique_ptr<XmlElement> grabbed(std::move(grabbedClipSet));
    // the entry no longer holds what was picked up: nothing to drop
    const auto* now = findClipSetForEntry(rowIndex);
    // Compares content, because the same row index may by now stand for a different entry.
    if (grabbed == nullptr || now == nullptr || !now->isSameAs(grabbed.get(), false))
        return;
    pasteAtScreenPosition(getScreenX() + e.x, getScreenY() + e.y);
}

// Returns false and changes nothing when there is no clip set, no main window or no track with an
// edit under the point.
bool ClipboardListRowComponent::pasteAtScreenPosition(int screenX, int screenY) const
{
    const XmlElement* clipSet = findClipSetForEntry(rowIndex);
    if (clipSet == nullptr || mainWindow == nullptr)
        return false;

    // Screen to window coordinates: x 500 with the window at 120 gives 380.
    Component* under =
        mainWindow->getComponentAt(screenX - mainWindow->getScreenX(), screenY - mainWindow->getScreenY());
    TrackClipHolder* holder = nullptr;
    // The component hit may lie inside the track's holder, so its parents are searched too.
    for (Component* c = under; c != nullptr && holder == nullptr; c = c->getParentComponent())
        holder = dynamic_cast<TrackClipHolder*>(c);

    Track* track = holder != nullptr ? holder->getTrack() : nullptr;
    Edit* edit = track != nullptr ? track->getEdit() : nullptr;
    if (edit == nullptr)
        return false;

    // a copy: the paste may change the clipboard under us
    XmlElement copy(*clipSet);
    // The drop point's distance from the holder's left edge decides where on the timeline the
    // clips go.
    const double time = holder->xToTime(screenX - holder->getScreenX());
    // Transactions on both sides make the paste an undo step of its own.
    edit->getUndoManager().beginNewTransaction(String());
    edit->pasteClipSet(copy, track->getIndex(), time, false);
    edit->getUndoManager().beginNewTransaction(String());
    return true;
}
