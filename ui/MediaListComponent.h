#pragma once

#include "library/core/Array.h"
#include "library/core/AsyncUpdater.h"
#include "library/core/Mutex.h"
#include "library/core/OwningArray.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/ListBox.h"
#include "model/MediaId.h"
#include "model/Project.h"

class MediaListHeader;

/** The projects screen's table of media items: all items of one project, or
    a set of items found elsewhere (search results, orphaned or referenced
    material), under a status text the caller supplies.

    Rows are MediaComponents. A selection is passed on to the main window's
    selection a moment later (after the mouse is released), so that a drag
    can start without the properties area rebuilding under it.

    setItems may be called from a task's thread: the ids and the status text
    are guarded by the list's lock, and everything that touches components
    (refreshing, repaints, the selection and its timer) is carried over to
    the message thread. Everything else runs on the message thread. */
class MediaListComponent : public VOKA::ListBox,
                           public SelectableListener,
                           private VOKA::Timer,
                           private VOKA::AsyncUpdater
{
public:
    MediaListComponent();
    ~MediaListComponent() override;

    /** Empties the list and forgets the shown project. */
    void clear(bool scrollToTop);
    /** Appends the ids (callers clear first) and sets the status text; a
        different project resets the sort arrow. With selectFirst, a list that
        was empty selects its first row. Callable from any thread. */
    void setItems(const ProjectPtr& project, const VOKA::Array<MediaId>& ids, bool selectFirst,
                  const VOKA::String& statusText);
    /** Selects the last row holding the id, alone, and shows it. */
    void selectItem(const MediaId& id);

    VOKA::String getStatusText() const;
    bool isShowingProject(const Project* project) const;
    /** Whether the list shows one project's items (rather than results). */
    bool isShowingAProject() const;
    ProjectPtr getShownProject() const;

    int getNumItems() const;
    MediaId getItemId(int row) const;
    /** The row's item; null out of range or when the id no longer resolves. */
    MediaObjectPtr getItem(int row) const;
    void refresh();
    /** Shows the selected project's items again, in its order now, with the
        rows of the items that were picked still picked wherever they stand. */
    void reloadKeepingPicks();

    /** Sorts by a column (see MediaListHeader); false, leaving the order, for
        a list too long to sort. */
    bool sortBy(int column, bool forwards);
    /** Imports audio, MIDI and edit files into the shown project. */
    bool addDroppedFiles(const VOKA::StringArray& files);
    /** Copies the clipboard's clip sources into the shown project. */
    void pasteFromClipboard();

    MediaListHeader* getHeader() const noexcept { return header; }
    /** The timer that hands the selection on to the main window. */
    bool isSelectionTimerRunning() const noexcept { return isTimerRunning(); }
    int getSelectionTimerInterval() const noexcept { return getTimerInterval(); }
    void restartSelectionTimer(int intervalMs) { startTimer(intervalMs); }

    static VOKA::Colour getTextColourForType(const VOKA::String& type);

    static constexpr int headerHeight = 50;
    static constexpr int maxSortableRows = 10000;

    //==============================================================================
    VOKA::Component* createRowComponent() override;
    void updateRowComponent(VOKA::Component* rowComponent, int row, bool isSelected) override;
    int getNumRows() override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void backgroundClicked(const VOKA::MouseEvent& e) override;

    void selectableObjectChanged(Selectable* object) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;

    void lookChanged() override;
    void paint(VOKA::GraphicsContext& g) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;

private:
    /** Component work asked for by setItems, done on the message thread. */
    struct PendingWork
    {
        bool resetIndicator = false;
        bool refresh = false;
        bool repaintHeader = false;
        bool selectFirst = false;
        int timer = 0; // 0 leaves it, -1 stops it, else restarts it at that interval
    };

    VOKA::Path logo;
    VOKA::OwningArray<MediaId> items;
    mutable VOKA::Mutex lock;
    VOKA::String statusText;
    MediaListHeader* header = nullptr;
    ProjectPtr project;
    SelectableHandle lastShownProject; // the project the sort arrow belongs to
    ProjectPtr listenedProject;        // message thread only
    PendingWork pending;               // under the lock

    void timerTick() override;
    void asyncUpdateCallback() override;
    void doPendingWork();
    void listenToShownProject();
};
