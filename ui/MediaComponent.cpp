/*
 * Draws one row of the media list and turns mouse actions on it into selecting, opening and
 * dragging. setItem() gives the row its item, caches the texts and icon that paint() draws, and
 * moves the listener to that item's project. Presses change only the list's row selection, which
 * the list's timer later passes to the window. A drag ends on another row, which moves the dragged
 * item within the project, or on the edit tab, which pastes the selected items by way of the
 * clipboard.
 */
#include "ui/MediaComponent.h"

#include "library/core/Duration.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseEvent.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"
#include "model/ProjectManager.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/MediaListComponent.h"
#include "ui/MediaListHeader.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace VOKA;

MediaComponent::MediaComponent(MediaListComponent* ownerList)
    : Component("media item"), owner(ownerList), font(13.0f, Font::plain)
{
    // The window's change notices reach changeCallback(), which repaints the row.
    if (mainWindow != nullptr)
        static_cast<SelectionManager*>(mainWindow)->addListener(this);
}

MediaComponent::~MediaComponent()
{
    if (mainWindow != nullptr)
        static_cast<SelectionManager*>(mainWindow)->removeListener(this);
    // A null project only unregisters; otherwise the project would go on calling a deleted row.
    listenTo(ProjectPtr());
}

// Keeps the row registered with at most one project. The old project's reference is let go only
// after the listener has been removed from it.
void MediaComponent::listenTo(const ProjectPtr& newProject)
{
    // Each refresh of the list comes through here, mostly with the same project, which then stays
    // registered as it is.
    if (newProject.get() == project.get())
        return;
    if (project != nullptr)
        project->removeListener(this);
    project = newProject;
    if (project != nullptr)
        project->addListener(this);
}

// The texts are read again even when item and row are unchanged, because the item itself may have
// changed. No repaint is asked for in that case: MediaListComponent::refresh() repaints the list
// itself.
void MediaComponent::setItem(MediaObject* newItem, int newRow, bool selected)
{
    if (newRow != row || selected != rowSelected || newItem != item.get())
        repaint();

    item = newItem;
    row = newRow;
    rowSelected = selected;
    // Cleared first, so that a missing item or a type without an icon does not keep the previous
    // item's picture.
    icon = nullptr;

    if (item == nullptr)
    {
        // a row past the last shows nothing at all
        name = isPastTheLastRow() ? String() : String("<< clip not found >>");
        description = type = projectName = lengthText = String();
        // The last item's project is let go as well, so an empty row neither follows it nor keeps
        // a reference to it.
        listenTo(ProjectPtr());
        return;
    }

    name = item->getName();
    description = item->getDescription();
    type = item->getType();
    const auto itemProject = item->getProject();
    projectName = itemProject != nullptr ? itemProject->getName() : String();
    lengthText = Duration(item->getLength()).getDescription();
    // A length described as plain "0" leaves its cell empty.
    if (lengthText == "0")
        lengthText = String();
    listenTo(itemProject);

    // The row only borrows the window's images and does not delete them.
    if (mainWindow != nullptr)
    {
        if (type == "edit")
            icon = mainWindow->otherIcon;
        else if (type == "wave")
            icon = mainWindow->audioIconA;
        else if (type == "midi")
            icon = mainWindow->midiIconA;
    }
}

String MediaComponent::getTipText() { return "click to select this clip$mediaclip"; }

//==============================================================================
void MediaComponent::changeCallback(void*)
{
    // The hint is for users who have not opened an edit yet: it shows only while this row's edit
    // is selected and the setting is missing or false.
    if (item != nullptr && mainWindow != nullptr && mainWindow->isSelected(item.get()) && item->isEdit()
        && !getAppSettingBool("hasEverOpenedAnEdit", false))
        mainWindow->showBubbleMessageAtCentre(this, "to open this edit, just double-click on it..");
    repaint();
}

// A change in the item's project refreshes the whole list, which comes back to setItem() and reads
// this row's texts again.
void MediaComponent::selectableObjectChanged(Selectable*) { owner->refresh(); }

void MediaComponent::selectableObjectAboutToBeDeleted(Selectable* object)
{
    // The second test matters when both pointers are null, as they would otherwise count as a
    // match.
    if (object == project.get() && project != nullptr)
    {
        project->removeListener(this);
        project = nullptr;
    }
}

//==============================================================================
bool MediaComponent::isPastTheLastRow() const { return row < 0 || row >= owner->getNumItems(); }

// A plain press selects this row alone, Ctrl or Command flips it, and Shift extends the selection
// to it. A plain press on a row that is already selected changes nothing, so a drag begun there
// still carries the whole selection.
void MediaComponent::mouseDown(const MouseEvent& e)
{
    // rows below the last one stand for the list's empty background
    if (isPastTheLastRow())
        return;

    if (e.mods.isShiftDown() && !owner->isRowSelected(row))
    {
        owner->selectRangeFromLastSelected(row);
        return;
    }

    if (!(e.mods.isCtrlDown() || e.mods.isCommandDown()))
    {
        if (!owner->isRowSelected(row))
            owner->selectRow(row, true, true);
    }
    else
    {
        owner->flipRowSelection(row);
    }

    // Asked for even if the rows did not change, since the window may have something else selected
    // by now.
    owner->restartSelectionTimer(100);
}

// Detects double clicks itself, from two releases on the same row. Releases 1400 ms apart open the
// item, 1500 ms apart do not, and the second press must have moved less than 5 pixels.
void MediaComponent::mouseUp(const MouseEvent& e)
{
    if (isPastTheLastRow())
    {
        owner->backgroundClicked(e);
        return;
    }

    dropHighlight = false;
    const Time now(Time::getCurrentTime());

    if (isShowing() && item != nullptr && now.toMilliseconds() - lastMouseUpTime.toMilliseconds() < doubleClickMs
        && e.getDistanceFromDragStart() < doubleClickMaxMove)
    {
        // Opening may show another screen, and its questions run loops in
        // which the list may rebuild its rows.
        const ComponentHandle<> self(this);
        // A reference of its own keeps the item alive if this row is given another item, or
        // deleted, while it opens.
        const MediaObjectPtr opened(item);
        opened->openForEditing();
        if (!self)
            return;
    }

    // This time was read before opening, so the time spent opening counts towards the gap to the
    // next release.
    lastMouseUpTime = now;
    repaint();
}

void MediaComponent::mouseDrag(const MouseEvent& e)
{
    // A move of 3 pixels still counts as a click; anything beyond starts a drag.
    if (isPastTheLastRow() || e.getDistanceFromDragStart() <= dragStartDistance)
        return;

    auto* container = DragAndDropContainer::findParentDragContainerFor(this);
    // Drag events keep coming while the button is held, so a drag already running is not started
    // again.
    if (container != nullptr && !container->isDragAndDropActive())
        container->startDragging("media clip", this);
}

//==============================================================================
Array<Selectable*> MediaComponent::getSelectedItems(RefCountedArray<MediaObject>& keepAlive) const
{
    // The array holds plain pointers, so keepAlive must outlive it. Rows whose item is not found
    // are left out, and the result may be shorter than the selection.
    Array<Selectable*> selected;
    for (int i = 0; i < owner->getNumSelectedRows(); ++i)
    {
        if (auto found = owner->getItem(owner->getSelectedRow(i)))
        {
            keepAlive.add(found.get());
            selected.add(found.get());
        }
    }
    return selected;
}

// Copies all selected rows, not just this one; this row's item only supplies the class that writes
// the XML.
void MediaComponent::copyItemsToClipboard()
{
    RefCountedArray<MediaObject> keepAlive;
    const Array<Selectable*> selected(getSelectedItems(keepAlive));
    if (selected.size() == 0 || item == nullptr)
        return;

    Array<XmlElement*> made;
    item->getSelectableClass()->copyToClipboard(selected, made);
    // The new elements are owned from here on, so they are deleted on either way out.
    std::vector<std::unique_ptr<XmlElement>> elements;
    for (auto* e : made)
        elements.emplace_back(e);

    auto* clipboard = Clipboard::getInstance();
    if (elements.empty() || clipboard == nullptr)
        return;

    clipboard->removeAllItemsExcept(elements.front()->getTagName());
    for (auto& e : elements)
        clipboard->addItem(e.get());
}

void MediaComponent::droppedOnEditTab()
{
    if (mainWindow == nullptr)
        return;

    // Showing the edit may run a loop (its slow files copied with a progress
    // bar) in which this list is rebuilt: its rows are read only if it lasts.
    const ComponentHandle<> self(this);
    mainWindow->showEditScreen();
    if (!self || mainWindow == nullptr || mainWindow->getCurrentEdit() == nullptr)
        return;

    auto* clipboard = Clipboard::getInstance();
    if (clipboard == nullptr)
        return;

    // The paste goes through the clipboard, but what the user had put there
    // stays theirs: it is kept aside and put back afterwards.
    using Elements = std::vector<std::unique_ptr<XmlElement>>;
    Elements kept;
    // Copies are kept, because the clear below empties the clipboard of its own elements.
    for (int i = 0; i < clipboard->getNumItems(); ++i)
        if (auto* e = clipboard->getItem(i))
            kept.push_back(std::make_unique<XmlElement>(*e));

    // The destructor restores the clipboard however the function ends. It is declared after the
    // kept elements, so it runs while they still exist.
    struct PutBack
    {
        Elements& kept;
        ~PutBack()
        {
            if (auto* c = Clipboard::getInstance())
            {
                c->clear();
                for (auto& e : kept)
                    c->addItem(e.get());
            }
        }
    } putBack { kept };

    clipboard->clear();
    copyItemsToClipboard();
    // The paste has to read the clipboard before this call returns, since the user's content comes
    // back right after it.
    if (auto* table = AcceleratorTable::getInstance())
        table->invokeCommand("paste");
}

//==============================================================================
bool MediaComponent::acceptsDrag(const String& desc) const
{
    return desc == "media clip" && owner->isShowingAProject();
}

void MediaComponent::itemDragEnter(const String& desc, Component*, int, int y)
{
    if (!acceptsDrag(desc))
        return;
    dropHighlight = true;
    // The upper half means above: in a row 17 pixels high, y = 7 is above and y = 8 below.
    dropAbove = y < getHeight() / 2;
    repaint();
}

void MediaComponent::itemDragMove(const String& desc, Component* source, int x, int y)
{
    // The pointer may cross to the other half without leaving the row, so each move works out the
    // side again.
    itemDragEnter(desc, source, x, y);
}

void MediaComponent::itemDragExit(const String&, Component*)
{
    dropHighlight = false;
    repaint();
}

// Moves only the dragged row's item, not the whole selection. Undo transactions are started before
// and after, so the move is not joined with neighbouring actions.
void MediaComponent::itemDropped(const String& desc, Component* source, int, int y)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    dropHighlight = false;
    dropAbove = y < getHeight() / 2;
    repaint();

    auto* dragged = dynamic_cast<MediaComponent*>(source);
    if (acceptsDrag(desc) && dragged != nullptr && dragged->item != nullptr && item != nullptr)
    {
        if (const auto target = item->getProject())
        {
            const int from = target->indexOfItem(dragged->item->getMediaId());
            const int here = target->indexOfItem(item->getMediaId());
            // Positions are those in the project, not row numbers. An item dragged from a
            // different project is not found there, and nothing moves.
            if (from >= 0 && here >= 0)
            {
                // The target is counted with the moved item still in its old place: dropping item
                // 1 on the lower half of item 4 gives 5.
                const int to = here + (dropAbove ? 0 : 1);
                target->moveItem(from, to);
                // Picked where it stands until the move's reload, which keeps
                // the selection with the item at its new place.
                owner->selectRow(dragged->row, false, true);
            }
        }
    }

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

//==============================================================================
void MediaComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();

    if (owner->isRowSelected(row))
    {
        // The scheme's highlight marks a selected row that the window has not selected yet; red
        // marks one that both have selected.
        const bool alsoInSelection = item != nullptr && mainWindow != nullptr && mainWindow->isSelected(item.get());
        g.setColour(alsoInSelection ? Colours::red.withAlpha(0.5f) : SchemeColours::mediaListHighlight);
        g.fillRect(2, 0, w - 4, h - 1);
    }

    if (icon != nullptr)
        g.drawImageAt(icon, 4, (h - icon->getHeight()) / 2);

    g.setFont(font);
    g.setColour(MediaListComponent::getTextColourForType(type));
    // The midi icon's width is reserved whatever icon the row has, so the names line up.
    const int textStart =
        (mainWindow != nullptr && mainWindow->midiIconA != nullptr ? mainWindow->midiIconA->getWidth() : 0) + 6;
    const String* texts[] = { &name, &description, &projectName, &type, &lengthText };
    for (int column = 1; column <= 5; ++column)
    {
        // With a width of 500, a column starting at 0.25 has its text at 127. One starting at 0 is
        // pushed right of the icon.
        const int left = std::max((int) (MediaListHeader::getColumnLeft(column) * (float) w), textStart) + 2;
        const int right = (int) (MediaListHeader::getColumnRight(column) * (float) w) - 4;
        if (right <= left)
            continue;
        g.drawText(*texts[column - 1], left, 0, right - left, h,
                   Justification(MediaListHeader::isColumnRightAligned(column) ? Justification::centredRight
                                                                               : Justification::centredLeft),
                   true);
    }

    if (dropHighlight)
    {
        g.setColour(Colours::black);
        // A line two pixels thick marks the edge at which the item would go in.
        g.fillRect(0, dropAbove ? 0 : h - 2, w, 2);
    }
}
