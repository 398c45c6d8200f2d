/*
 * Keeps the list of media ids on show, usually those of one project, and sorts, selects, pastes
 * and reloads them. setItems() may run on a task's thread: it changes the data under the lock and
 * notes the rest in a pending record, which doPendingWork() carries out on the message thread.
 * Rows look their items up by id through getItem(), so an item that has gone simply yields null.
 * Changes of row selection start a timer, whose tick passes the selection on to the window. A
 * change in the shown project empties the list, has it filled again and picks the same items as
 * before.
 */
#include "ui/MediaListComponent.h"

#include "library/core/MessageManager.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"
#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"
#include "ui/MediaComponent.h"
#include "ui/MediaListHeader.h"
#include "ui/MediaSorter.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace VOKA;

namespace
{
// Without a message manager the answer is true, so setItems() does its work directly instead of
// posting an update that nothing would deliver.
bool onMessageThread()
{
    auto* mm = MessageManager::getInstanceIfExists();
    return mm == nullptr || mm->onMessageThread();
}

/** Sorts the rows with one of the media sorters. Rows whose items no longer
    exist compare equal to everything, so "equal" is not transitive here: a
    merge sort stays within the rows whatever the comparisons answer. */
template<typename Sorter>
void sortRows(std::vector<std::pair<MediaId, MediaObjectPtr>>& rows, int direction)
{
    // The direction goes into the sorter. Reversing the finished order instead would also turn
    // round rows that compare equal.
    const Sorter sorter { direction };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto& a, const auto& b) { return sorter.compare(a.second.get(), b.second.get()) < 0; });
}
} // namespace

MediaListComponent::MediaListComponent() : ListBox("medialist"), logo(MainWindow::getLogoShape())
{
    header = new MediaListHeader(*this);
    setHeaderComponent(header);
    setHeaderHeight(headerHeight);
    setMultipleSelectionEnabled(true);
    setNumVisibleRows(20);
    setBackgroundColour(SchemeColours::mediaListBackground);
    setOpaque(true);
    // The first tick passes on any rows selected by then and stops the timer.
    startTimer(300);
}

MediaListComponent::~MediaListComponent()
{
    // Timer and project are cut off first, so neither calls into a list that is being taken apart.
    stopTimer();
    if (listenedProject != nullptr)
        listenedProject->removeListener(this);
    // the rows refer to this list: they go before it does
    if (auto* holder = getRowHolder())
        holder->deleteAllChildren();
    const ScopedLock sl(lock);
    items.clear(true);
}

//==============================================================================
void MediaListComponent::clear(bool scrollToTop)
{
    // Declared outside the block because the refresh below has to wait until the lock is released.
    bool hadRows;
    {
        const ScopedLock sl(lock);
        hadRows = items.size() > 0;
        if (hadRows)
        {
            items.clear(true);
            statusText = String();
        }
        project = nullptr;
        // A first-row selection still waiting from the old contents must not land on the next
        // ones.
        pending.selectFirst = false;
    }

    // reloadKeepingPicks() empties the items before its reload. A clear made during that reload
    // therefore finds no rows, and leaves the last shown project and the sort arrow alone.
    if (hadRows)
    {
        {
            const ScopedLock sl(lock);
            lastShownProject = SelectableHandle();
        }
        refresh();
        header->resetSortIndicator();
        header->repaint();
    }
    // Needed without rows too, because an empty project may have been on show.
    listenToShownProject();

    if (scrollToTop)
        setVerticalPosition(0.0);
}

// Adds to the rows already there, so one listing can arrive in several calls; clear() begins a new
// one. Flags in the pending record pile up until the message thread takes them.
void MediaListComponent::setItems(const ProjectPtr& newProject, const Array<MediaId>& ids, bool selectFirst,
                                  const String& newStatusText)
{
    {
        const ScopedLock sl(lock);
        if (newProject.get() != project.get())
        {
            // A project reloading its own items after a sort comes back
            // through a clear: its arrow stays. Any other project loses it.
            const bool reloaded = newProject != nullptr && SelectableHandle(newProject.get()) == lastShownProject;
            project = newProject;
            if (!reloaded)
            {
                pending.resetIndicator = true;
                pending.repaintHeader = true;
            }
        }
        if (project != nullptr)
            lastShownProject = SelectableHandle(project.get());
        statusText = newStatusText;

        if (ids.size() == 0)
        {
            pending.repaintHeader = true;
        }
        else
        {
            // Read before the ids are added. Only the first batch may select the first row; a
            // later one would take the selection away from what the user has picked since.
            const bool wasEmpty = items.size() == 0;
            // The list owns these ids, and items.clear(true) deletes them.
            for (int i = 0; i < ids.size(); ++i)
                items.add(new MediaId(ids[i]));
            pending.refresh = true;
            pending.repaintHeader = true;

            if (selectFirst && wasEmpty)
            {
                pending.selectFirst = true;
                pending.timer = 200;
            }
            else
            {
                // a selection asked for by an earlier call still happens
                pending.timer = -1;
            }
        }
    }

    // Only the data changes here: a task's thread hands the rest over.
    if (onMessageThread())
        doPendingWork();
    else
        postUpdate();
}

void MediaListComponent::asyncUpdateCallback() { doPendingWork(); }

void MediaListComponent::doPendingWork()
{
    PendingWork work;
    {
        const ScopedLock sl(lock);
        // Swapping leaves a fresh record behind, so requests from several calls are done once and
        // a second run finds nothing to do. The lock is released before the components are
        // touched, so a task adding items need not wait for them.
        std::swap(work, pending);
    }

    listenToShownProject();

    if (work.resetIndicator)
        header->resetSortIndicator();
    // The refresh comes before the selection, since row 0 must exist before it can be selected.
    if (work.refresh)
        refresh();
    if (work.selectFirst)
    {
        deselectAllRows();
        selectRow(0, false, true);
    }
    // Zero leaves the timer as it is. This comes after the selection, so the 200 ms asked for by
    // setItems() replace the 50 ms that selectedRowsChanged() may have started.
    if (work.timer > 0)
        startTimer(work.timer);
    else if (work.timer < 0)
        stopTimer();
    if (work.repaintHeader)
        header->repaint();
}

// Brings the registration into line with the project on show. setItems() leaves this to
// doPendingWork(), so a task's thread does not touch the listeners.
void MediaListComponent::listenToShownProject()
{
    const ProjectPtr shown(getShownProject());
    if (shown.get() == listenedProject.get())
        return;

    if (listenedProject != nullptr)
        listenedProject->removeListener(this);
    listenedProject = shown;
    if (listenedProject != nullptr)
        listenedProject->addListener(this);
}

void MediaListComponent::selectItem(const MediaId& id)
{
    int row = -1;
    {
        const ScopedLock sl(lock);
        // Searching from the end means that, of two rows with the same id, the lower one is
        // selected.
        for (int i = items.size(); --i >= 0;)
        {
            if (*items[i] == id)
            {
                row = i;
                break;
            }
        }
    }

    if (row < 0)
        return;

    selectRow(row, false, true);
    // Started here as well, so that the item reaches the window even if its row was selected
    // already.
    startTimer(50);
}

//==============================================================================
String MediaListComponent::getStatusText() const
{
    const ScopedLock sl(lock);
    return statusText;
}

// Null is not a match even when no project is shown; selectableObjectChanged() depends on this
// when its cast fails.
bool MediaListComponent::isShowingProject(const Project* p) const
{
    const ScopedLock sl(lock);
    return p != nullptr && project.get() == p;
}

bool MediaListComponent::isShowingAProject() const
{
    const ScopedLock sl(lock);
    return project != nullptr;
}

ProjectPtr MediaListComponent::getShownProject() const
{
    const ScopedLock sl(lock);
    // The returned pointer holds its own reference, so the caller can use the project after the
    // lock is released.
    return project;
}

int MediaListComponent::getNumItems() const
{
    const ScopedLock sl(lock);
    return items.size();
}

MediaId MediaListComponent::getItemId(int row) const
{
    const ScopedLock sl(lock);
    // Returns a copy made under the lock, as a task may add ids at the same time. A row out of
    // range gives a default id instead of failing.
    return row >= 0 && row < items.size() ? *items[row] : MediaId();
}

// The lock covers only the reading of the id and not the lookup, which may read the project.
// Callers must expect null, for a row out of range or an item that no longer exists.
MediaObjectPtr MediaListComponent::getItem(int row) const
{
    const MediaId id(getItemId(row));
    if (!id.isValid())
        return MediaObjectPtr();
    auto* manager = ProjectManager::getInstance();
    return manager != nullptr ? manager->findMediaObject(id) : MediaObjectPtr();
}

void MediaListComponent::refresh()
{
    updateContent();
    if (auto* holder = getRowHolder())
    {
        // rows already laid out show new contents without waiting for a scroll
        for (int i = 0; i < holder->getNumChildComponents(); ++i)
        {
            // Child components follow the visible rows: with a first index of 12, child 3 stands
            // for row 15. Rows past the end are updated too, which blanks them.
            const int row = holder->firstIndex + i;
            updateRowComponent(holder->getChildComponent(i), row, isRowSelected(row));
        }
    }
    repaint();
}

Colour MediaListComponent::getTextColourForType(const String& type)
{
    if (type == "wave")
        return SchemeColours::mediaListWaveText;
    if (type == "edit")
        return SchemeColours::mediaListEditText;
    if (type == "midi")
        return SchemeColours::mediaListMidiText;
    return Colours::black;
}

//==============================================================================
bool MediaListComponent::sortBy(int column, bool forwards)
{
    // False tells the caller that nothing was sorted. A list of exactly the maximum length is
    // still sorted.
    if (getNumItems() > maxSortableRows)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("This list contains too many items to sort.");
        return false;
    }

    const ProjectPtr shown(getShownProject());
    if (shown != nullptr && !shown->isReadOnly())
    {
        // the project keeps the order; its change notice reloads the list
        static const int projectColumns[] = { -1, 0, 1, -1, 2, 3 };
        // Columns 1, 2, 4 and 5 become the project's keys 0, 1, 2 and 3. Column 3 shows the
        // project's name, which is the same for each of its items, so it has no key and the order
        // stays.
        if (column >= 0 && column < 6 && projectColumns[column] >= 0)
            shown->sortItems(projectColumns[column], forwards);
    }
    else if (column >= 1 && column <= 5)
    {
        // Without a project, or with a read-only one, only the order of the rows changes. The sort
        // works on a copy of the ids, so the lock is not held during it.
        std::vector<std::pair<MediaId, MediaObjectPtr>> rows;
        {
            const ScopedLock sl(lock);
            rows.reserve((size_t) items.size());
            for (int i = 0; i < items.size(); ++i)
                rows.emplace_back(*items[i], MediaObjectPtr());
        }

        // looked up once, outside the lock: a lookup may read the project
        for (auto& r : rows)
            r.second = ProjectManager::getInstance()->findMediaObject(r.first);

        const int direction = forwards ? 1 : -1;
        switch (column)
        {
            case 1: sortRows<MediaSorter1>(rows, direction); break;
            case 2: sortRows<MediaSorter2>(rows, direction); break;
            case 3: sortRows<MediaSorter3>(rows, direction); break;
            case 4: sortRows<MediaSorter4>(rows, direction); break;
            default: sortRows<MediaSorter5>(rows, direction); break;
        }

        // Both bounds are needed because the list may have changed since the copy. With 5 sorted
        // rows and 7 now present, rows 0 to 4 are rewritten and 5 and 6 stay; if the list was
        // cleared, nothing is written.
        const ScopedLock sl(lock);
        // rows added meanwhile by a task stay after the sorted ones
        for (int i = 0; i < (int) rows.size() && i < items.size(); ++i)
            *items[i] = rows[(size_t) i].first;
    }

    refresh();
    return true;
}

// Returns true even when no project is shown: the drop counts as handled, and the user is told why
// nothing was added.
bool MediaListComponent::addDroppedFiles(const StringArray& files)
{
    if (mainWindow != nullptr)
        mainWindow->toFront(true);

    const ProjectPtr target(getShownProject());
    if (target == nullptr)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble(
                "Before drag-and-dropping audio files, select a project to which they should be added.");
        return true;
    }

    RefCountedArray<MediaObject> added;
    target->importFiles(files, added);
    // Only the first new item is selected. If its row is not in the list yet, selectItem() does
    // nothing.
    if (added.size() > 0 && added[0] != nullptr)
        selectItem(added[0]->getMediaId());
    return true;
}

// Makes new items in the shown project from the clips on the clipboard. Other kinds of element,
// and clips whose source is not found, are skipped without a message.
void MediaListComponent::pasteFromClipboard()
{
    const ProjectPtr target(getShownProject());
    if (target == nullptr)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("You need to view a project's contents to be able to paste things into it");
        return;
    }

    auto* clipboard = Clipboard::getInstance();
    if (clipboard == nullptr)
        return;

    for (int i = clipboard->getNumItems(); --i >= 0;)
    {
        const XmlElement* set = clipboard->getItem(i);
        if (set == nullptr || set->getTagName() != "CLIPSET")
            continue;

        for (auto* clip = set->getFirstChild(); clip != nullptr; clip = clip->getNextSibling())
        {
            if (clip->getTagName() != "CLIP")
                continue;
            const auto found = ProjectManager::getInstance()->findMediaObject(MediaId(clip->getAttribute("source")));
            if (found == nullptr)
                continue;
            // The new item is given the source's stored file, so both refer to the same media.
            const auto made = target->createNewItem(found->getStoredFile(), found->getType(), found->getName(),
                                                    found->getDescription(), false);
            // If the source item itself comes back there is nothing to copy.
            if (made != nullptr && made != found)
                made->copyNameAndDescriptionFrom(*found);
        }
    }
}

//==============================================================================
Component* MediaListComponent::createRowComponent() { return new MediaComponent(this); }

void MediaListComponent::updateRowComponent(Component* rowComponent, int row, bool isSelected)
{
    // The temporary pointer keeps the item alive until setItem() has taken its own reference.
    if (auto* r = dynamic_cast<MediaComponent*>(rowComponent))
        r->setItem(getItem(row).get(), row, isSelected);
}

int MediaListComponent::getNumRows() { return getNumItems(); }

void MediaListComponent::selectedRowsChanged(int)
{
    // The delay lets a run of quick changes, such as a held arrow key, reach the window as one.
    if (isVisible())
        startTimer(50);
}

void MediaListComponent::returnKeyPressed(int row)
{
    if (!isVisible())
        return;
    // The local pointer keeps the item alive while it opens, even if the list is reloaded
    // meanwhile.
    if (auto item = getItem(row))
        item->openForEditing();
}

void MediaListComponent::deleteKeyPressed(int)
{
    // the window's key commands delete the selected items
    Component::keyPressed(KeyPress(KeyPress::deleteKey, ModifierKeys()));
}

// A click on the empty part of the list selects the project itself.
void MediaListComponent::backgroundClicked(const MouseEvent&)
{
    const ProjectPtr shown(getShownProject());
    if (shown != nullptr && mainWindow != nullptr)
        mainWindow->select(shown.get(), false);
}

void MediaListComponent::timerTick()
{
    // The timer is left running, so the selection is passed on at the first tick after the button
    // is released, and not in the middle of a drag.
    if (Component::isMouseButtonDownAnywhere())
        return;

    stopTimer();
    if (!isVisible() || mainWindow == nullptr)
        return;

    const int n = getNumSelectedRows();
    // With three rows selected, the window's selection is emptied and each item is added to it. A
    // single item is selected without adding, and with no rows the window's selection stays as it
    // is.
    if (n > 1)
        mainWindow->deselectAll();

    for (int i = 0; i < n; ++i)
        if (auto item = getItem(getSelectedRow(i)))
            mainWindow->select(item.get(), n > 1);
}

void MediaListComponent::selectableObjectChanged(Selectable* object)
{
    // The cast gives null for anything but a project, and a project no longer on show is ignored
    // too.
    if (object == nullptr || !isShowingProject(dynamic_cast<Project*>(object)))
        return;
    reloadKeepingPicks();
}

void MediaListComponent::reloadKeepingPicks()
{
    // The rows come back in the project's new order, without the items it
    // lost: the selection follows the items that were picked. Left to the
    // rows' positions, it would land on whatever now stands there.
    std::vector<std::pair<int, int>> picked; // project id, item id: sorted for look-ups in long lists
    // Ids are noted rather than pointers or row numbers, because the reload replaces the rows and
    // may drop items.
    for (int i = 0; i < getNumSelectedRows(); ++i)
    {
        const MediaId id(getItemId(getSelectedRow(i)));
        picked.emplace_back(id.getProjectId(), id.getItemId());
    }
    std::sort(picked.begin(), picked.end());
    deselectAllRows();

    {
        const ScopedLock sl(lock);
        // Emptied by hand instead of through clear(), which would also forget the project and
        // reset the sort arrow.
        items.clear(true);
        statusText = String();
    }
    // The loop below relies on the rows being back when this call returns.
    ProjectManager::getInstance()->showAllItems(false);

    bool first = true;
    for (int row = 0; !picked.empty() && row < getNumItems(); ++row)
    {
        const MediaId id(getItemId(row));
        // Pairs compare by project first and item second, in the sort as in the search: (2, 7) and
        // (1, 9) are kept as (1, 9), (2, 7).
        if (std::binary_search(picked.begin(), picked.end(), std::make_pair(id.getProjectId(), id.getItemId())))
        {
            // The first match replaces whatever is selected, and later ones are added to it.
            selectRow(row, true, first);
            first = false;
        }
    }
    startTimer(100);
}

void MediaListComponent::selectableObjectAboutToBeDeleted(Selectable*) {}

void MediaListComponent::lookChanged()
{
    // The list box was given its colour in the constructor, so a new scheme must set it again. The
    // logo and outline colours are read at each paint.
    setBackgroundColour(SchemeColours::mediaListBackground);
    repaint();
}

void MediaListComponent::paint(GraphicsContext& g)
{
    ListBox::paint(g);

    const int h = getHeight();
    const float side = 0.75f * (float) h;
    if (side < 1.0f)
        return;
    const int windowWidth = mainWindow != nullptr ? mainWindow->getWidth() : getWidth();
    // Scaling changes the path itself, so a copy is used and the original stays unscaled for the
    // next paint.
    Path shape(logo);
    // Subtracting getX() centres the logo on the window instead of the list. With a window 1000
    // wide and a list 400 high at x = 200, the side is 300, the left edge 350 - 200 = 150 and the
    // top 376 - 300 = 76.
    shape.scaleToFit(((float) windowWidth - side) * 0.5f - (float) getX(), 0.94f * (float) h - side, side, side, true);
    g.setColour(SchemeColours::mediaListLogo);
    g.fillPath(shape, AffineTransform::identity);
}

// Drawn after the children, because the rows would otherwise cover the outline.
void MediaListComponent::paintAfterChildren(GraphicsContext& g)
{
    g.setColour(SchemeColours::mediaListOutline);
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}
