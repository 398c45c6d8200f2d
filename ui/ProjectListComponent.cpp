#include "ui/ProjectListComponent.h"

#include "library/core/Logger.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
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
    if (auto* library = root->getSubNode(1))
        library->setOpen(false, true);
    addVisibleChild(tree.get());

    search = std::make_unique<SearchComponent>();
    addVisibleChild(search.get());
    lookChanged();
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
    root->refresh();
    root->setOpen(true, true);
    if (auto* active = root->getSubNode(0))
        active->setOpen(true, true);
    tree->refreshRows();
    search->updateCategoryButton();
    resized();
    repaint();
}

void ProjectListComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    search->setSizeForHeight(std::max(0, w - 4), h);
    search->setTopLeftPosition(2, h - search->getHeight());
    tree->setBounds(2, 0, std::max(0, w - 4), std::max(0, search->getY() - 4));
}

void ProjectListComponent::lookChanged() { tree->setBackgroundColour(SchemeColours::projectListBackground); }
