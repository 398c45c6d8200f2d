#pragma once

#include "library/core/Array.h"
#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "library/gui/Component.h"
#include "model/MediaId.h"
#include "model/Project.h"

/** The projects screen's list of media items: a project's items or search
    results, under a title. Results may be handed over from a task thread, so
    the contents are guarded by the list's own lock. Return or a double click
    opens the selected item. */
class MediaListComponent : public VOKA::Component
{
public:
    MediaListComponent();
    ~MediaListComponent() override;

    void setRowHeight(int height) { rowHeight = std::max(1, height); }
    int getRowHeight() const noexcept { return rowHeight; }

    /** Empties the list and forgets the shown project. */
    void clear(bool scrollToTop);
    /** Appends the ids under the title; a different project resets the list
        header. With selectFirst, a list that was empty selects its first row. */
    void showItems(const VOKA::Array<MediaId>& ids, bool selectFirst, const VOKA::String& title,
                   const ProjectPtr& project);
    void selectItem(const MediaId& id);
    bool isShowingProject(const Project* project) const;

    int getNumItems() const;
    MediaId getItem(int row) const;
    int getSelectedRow() const;
    VOKA::String getTitle() const;

    /** Imports dropped audio, MIDI and edit files into the shown project. */
    void addDroppedFiles(const VOKA::StringArray& files);

    /** Opens the selected item (an edit item on the edit screen). */
    void openSelectedItem();

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    void keyPressed(const VOKA::KeyPress& key) override;

    static constexpr int headerHeight = 24;

private:
    mutable VOKA::Mutex lock;
    VOKA::Array<MediaId> items;
    VOKA::String title;
    ProjectPtr project;
    int selectedRow = -1;
    int rowHeight = 22;

    void selectRow(int row);
};
