/*
 * Shows the project manager's folders and projects as a tree above a search panel and keeps the
 * tree's selected row on the manager's selected project. A rebuild refreshes the nodes, opens the
 * upper levels and then looks the selected project up again, since its row may have moved. Both
 * steps run inside withoutSelectingProjects, so that moving the mark does not count as choosing a
 * project. The nodes belong to this component and the tree view only points at them.
 */
#include "ui/ProjectListComponent.h"

#include "library/core/Logger.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"
#include "ui/ProjectListNode.h"
#include "ui/ProjectTreeView.h"
#include "ui/SearchComponent.h"

#include <algorithm>

using namespace VOKA;

ProjectListComponent::ProjectListComponent()
    : Component("project list"), root(std::make_unique<ProjectListNode>(nullptr, ProjectPtr(), "projects")),
      tree(std::make_unique<ProjectTreeView>())
{
    tree->setHeaderHeight(4);
    tree->setOpaque(true);
    tree->setRootNode(root.get());
    tree->setRowHeight(20);
    tree->setRootShown(false);
    root->setOpen(true, true);
    // Sub-node 0 is the active list and 1 the library, the order in which
    // ProjectListNode::createSubItem makes them.
    if (auto* library = root->getSubNode(1))
        library->setOpen(false, true);
    addVisibleChild(tree.get());

    search = std::make_unique<SearchComponent>();
    addVisibleChild(search.get());
    lookChanged();
    showSelectedProject();
}

ProjectListComponent::~ProjectListComponent()
{
    // the tree's rows point at the nodes: the view goes first
    tree->setRootNode(nullptr);
    tree.reset();
    root.reset();
}

bool ProjectListComponent::openDroppedFiles(const StringArray& files)
{
    if (mainWindow != nullptr)
        mainWindow->toFront(true);

    for (int i = 0; i < files.size(); ++i)
    {
        // Recorded before the type is tested, so getDroppedFiles also holds the files that are
        // ignored below.
        droppedFiles.add(files[i]);
        Logger::writeToLog("project to open: " + files[i]);

        const File file(files[i]);
        if (isProjectFile(file))
            ProjectManager::getInstance()->loadProject(file, true, true, nullptr);
        else if (isArchiveFile(file))
            ProjectManager::getInstance()->unpackArchive(file);
    }
    return true;
}

void ProjectListComponent::rebuild()
{
    // The rows move under the list's selected row, which must not pick the
    // project that comes to lie there.
    tree->withoutSelectingProjects([this] {
        root->refresh();
        root->setOpen(true, true);
        if (auto* active = root->getSubNode(0))
            active->setOpen(true, true);
        tree->refreshRows();
    });
    showSelectedProject();
    search->updateCategoryButton();
    resized();
    repaint();
}

void ProjectListComponent::showSelectedProject()
{
    auto* pm = ProjectManager::getInstance();
    // Without a manager or a selection, folder stays null: the search below is skipped and the
    // rows are deselected.
    const ProjectPtr selected(pm != nullptr ? pm->getSelectedProject() : ProjectPtr());
    ProjectFolder* folder = selected != nullptr ? pm->findFolderContainingProject(selected->getProjectId()) : nullptr;

    tree->withoutSelectingProjects([&] {
        TreeViewNode* found = nullptr;
        if (folder != nullptr)
        {
            // A closed folder has made no nodes yet: each one on the way
            // down is opened before its nodes are searched.
            root->setOpen(true, false);
            // Goes down one level a pass. For a project in folder B of the active list, the first
            // pass picks the active list, the second picks B and the third finds the project. When
            // no sub-folder leads on, next stays null and the loop ends with nothing found.
            for (TreeViewNode* node = root.get(); node != nullptr && found == nullptr;)
            {
                TreeViewNode* next = nullptr;
                for (int i = 0; i < node->getNumSubItems() && found == nullptr; ++i)
                {
                    auto* sub = dynamic_cast<ProjectListNode*>(node->getSubNode(i));
                    if (sub == nullptr)
                        continue;
                    // selected is not null here, since folder was found through it, so a folder's
                    // node with its null project cannot match.
                    if (sub->getProject().get() == selected.get())
                        found = sub;
                    else if (auto* f = sub->getFolder(); f != nullptr && (f == folder || f->containsFolder(folder)))
                        next = sub;
                }
                if (found == nullptr && next != nullptr)
                    next->setOpen(true, false);
                node = next;
            }
            tree->refreshRows();
        }

        int row = -1;
        for (int r = 0; found != nullptr && r < tree->getNumRows() && row < 0; ++r)
            if (tree->getNodeForRow(r) == found)
                row = r;

        if (row >= 0)
            tree->selectRow(row, false, true);
        else
            tree->deselectAllRows();
    });
}

void ProjectListComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The panel is sized first because the tree gets what it leaves, less a gap of 4: with h 400
    // and a panel 100 high, the panel starts at 300 and the tree is 296 high.
    search->setSizeForHeight(std::max(0, w - 4), h);
    search->setTopLeftPosition(2, h - search->getHeight());
    tree->setBounds(2, 0, std::max(0, w - 4), std::max(0, search->getY() - 4));
}

void ProjectListComponent::lookChanged() { tree->setBackgroundColour(SchemeColours::projectListBackground); }
