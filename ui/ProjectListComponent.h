#pragma once

#include "library/core/StringArray.h"
#include "library/gui/Component.h"

#include <memory>

class ProjectListNode;
class ProjectTreeView;
class SearchComponent;

/** The projects screen's tree of projects, on its left: the project
    manager's "Active Projects" and "Library Projects" with their folders and
    projects, above the search panel. */
class ProjectListComponent : public VOKA::Component
{
public:
    ProjectListComponent();
    ~ProjectListComponent() override;

    /** Project files and archives dropped on the window or named on the
        command line: each project file is opened, each archive unpacked, and
        other files are ignored. */
    bool openDroppedFiles(const VOKA::StringArray& files);
    /** What was handed to openDroppedFiles so far, in order. */
    VOKA::StringArray getDroppedFiles() const { return droppedFiles; }

    /** Reads the tree again from the project manager. */
    void rebuild();
    /** Opens the folders down to the project manager's selected project and
        marks its row (none without a selection), scrolled into view. */
    void showSelectedProject();

    ProjectTreeView* getTree() const noexcept { return tree.get(); }
    ProjectListNode* getRootNode() const noexcept { return root.get(); }
    SearchComponent* getSearchPanel() const noexcept { return search.get(); }

    void resized() override;
    void lookChanged() override;

private:
    std::unique_ptr<ProjectListNode> root;
    std::unique_ptr<ProjectTreeView> tree;
    std::unique_ptr<SearchComponent> search;
    VOKA::StringArray droppedFiles;
};
