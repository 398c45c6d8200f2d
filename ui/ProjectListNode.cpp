/*
 * Supplies the nodes of the project tree, making sub-nodes on demand from the project manager's
 * folders, and carries out the actions offered on them. Folders are held as plain pointers and
 * checked against the manager's lists before they are read, while a project is held through a
 * ProjectPtr and listened to, so that a change refreshes its node. Most menu choices go through
 * setPropertyValue, which picks the action by property name. An action may rebuild the tree and
 * delete the node it was started from.
 */
#include "ui/ProjectListNode.h"

#include "library/gui/AlertWindow.h"
#include "library/gui/TreeView.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "ui/ProjectListTreeComponent.h"
#include "ui/PropertySet.h"

using namespace VOKA;

namespace
{
constexpr int questionIcon = 1;

// Ids from firstRecentItem up are positions in the recent list, so the fixed items must stay below
// 100.
enum MenuIds
{
    loadProjectItem = 1,
    newProjectItem = 2,
    closeProjectItem = 3,
    addLibraryProjectsItem = 4,
    closeAllItem = 6,
    unpackArchiveItem = 8,
    firstRecentItem = 100
};

// Nothing here reads through f, which may point at a folder that is gone; it is only compared and
// passed on.
bool isListedFolder(const ProjectFolder* f)
{
    auto* pm = ProjectManager::getInstance();
    for (ProjectFolder* top : { &pm->getActiveProjects(), &pm->getLibraryProjects() })
        if (f == top || top->containsFolder(f))
            return true;
    return false;
}
} // namespace

// A project wins over a folder: when p is given, f is dropped, so at most one of the two is set.
// The listener added here comes off in the destructor or when the project reports its deletion,
// whichever is first.
ProjectListNode::ProjectListNode(ProjectFolder* f, const ProjectPtr& p, const String& n)
    : TreeViewNode(idForName(n)), SelectableClass("list of open projects"), folder(p != nullptr ? nullptr : f),
      project(p), name(n)
{
    if (project != nullptr)
        project->addListener(this);
}

ProjectListNode::~ProjectListNode()
{
    if (project != nullptr)
        project->removeListener(this);
}

// Depends on the name alone, so a node made again for the same name gets the same id, and two
// nodes of equal name share one.
int ProjectListNode::idForName(const String& n)
{
    // 0 ends an openness path, so no node may have it
    const int h = n.hashCode();
    return h != 0 ? h : 1;
}

ProjectFolder* ProjectListNode::getFolder() const
{
    // Folders belong to the project manager; a stale node must not reach one
    // that has gone since the tree was built.
    return folder != nullptr && isListedFolder(folder) ? folder : nullptr;
}

// False for a project's row even when the project lies in the library, because such a node has no
// folder.
bool ProjectListNode::isInLibrary() const
{
    auto& library = ProjectManager::getInstance()->getLibraryProjects();
    return folder != nullptr && (folder == &library || library.containsFolder(folder));
}

String ProjectListNode::getTipText() const
{
    // A library folder is a folder too, so isInLibrary has to be asked before isFolder.
    if (isProject())
        return "click to view the items in this project$projecttreeitem";
    if (isInLibrary())
        return "click to open or create projects$libraryprojectsnode";
    if (isFolder())
        return "click to open or create projects$activeprojectsnode";
    return String();
}

//==============================================================================
Component* ProjectListNode::createItemComponent(int width, int rowHeight)
{
    return new ProjectListTreeComponent(project, name, getTipText(), this, width, rowHeight);
}

int ProjectListNode::getNumSubItems()
{
    // The root's two are the active and the library list. A folder that is no longer listed counts
    // as empty.
    if (isRoot())
        return 2;
    if (auto* f = getFolder())
        return f->getNumSubFolders() + f->getNumProjects();
    return 0;
}

// The index runs over the sub-folders first and then the projects, and must agree with the count
// in getNumSubItems. With 2 sub-folders and 3 projects, 0 and 1 give folders, 2 to 4 give projects
// 0 to 2, and 5 gives null.
TreeViewNode* ProjectListNode::createSubItem(int index)
{
    auto* pm = ProjectManager::getInstance();
    if (isRoot())
    {
        ProjectFolder& top = index == 0 ? pm->getActiveProjects() : pm->getLibraryProjects();
        return new ProjectListNode(&top, ProjectPtr(), top.getName());
    }

    auto* f = getFolder();
    if (f == nullptr || index < 0)
        return nullptr;
    if (index < f->getNumSubFolders())
    {
        auto* sub = f->getSubFolder(index);
        return new ProjectListNode(sub, ProjectPtr(), sub->getName());
    }
    const int projectIndex = index - f->getNumSubFolders();
    if (projectIndex >= f->getNumProjects())
        return nullptr;
    ProjectPtr p(f->getProject(projectIndex));
    return p != nullptr ? new ProjectListNode(nullptr, p, p->getName()) : nullptr;
}

//==============================================================================
void ProjectListNode::selectableObjectChanged(Selectable*)
{
    // This can replace the row component, so a row that sets off the change, as handleCommand
    // does, must not count on outliving it.
    refresh();
    if (auto* view = getOwnerView())
        view->repaint();
}

void ProjectListNode::selectableObjectAboutToBeDeleted(Selectable* object)
{
    if (project != nullptr && object == project.get())
    {
        // Clearing project as well keeps the destructor from removing the listener a second time.
        project->removeListener(this);
        project = nullptr;
    }
}

PropertySet ProjectListNode::getPropertyList(const Array<Selectable*>& items)
{
    // Only two of the names setPropertyValue knows become buttons; the others are reached from the
    // popup menu. The names must match in both places.
    PropertySet set("project", items);
    addButtonProperty(set, "addproj", "adds an existing project to the active project list",
                      SchemeColours::actionButton, 0, 0, 10, 1, 0, 0);
    addButtonProperty(set, "newproj", "creates a new project", SchemeColours::actionButton, 0, 1, 10, 1, 0, 0);
    return set;
}

String ProjectListNode::getPropertyValue(const String& propertyName)
{
    if (propertyName == "addproj")
        return "load a project or archive..";
    if (propertyName == "newproj")
        return "create a new project..";
    if (propertyName == "closeproj")
        return "remove this project from the list";
    if (propertyName == "addlibraryproj")
        return "load a library project..";
    return String();
}

void ProjectListNode::setPropertyValue(const String& propertyName, const String&)
{
    // Every action may rebuild the tree, which deletes this node: only
    // locals are used once an action has started.
    auto* pm = ProjectManager::getInstance();

    if (propertyName == "addproj")
    {
        pm->showLoadProjectDialog();
    }
    else if (propertyName == "newproj")
    {
        const ProjectPtr selected(pm->getSelectedProject());
        pm->createNewProject(selected != nullptr ? selected->getProjectFile() : File::getCurrentWorkingDirectory());
    }
    else if (propertyName == "closeproj")
    {
        if (project != nullptr)
        {
            // Copied out first, because removing the project may delete this node and its members.
            const File file(project->getProjectFile());
            pm->removeProject(file);
        }
    }
    else if (propertyName == "closeallprojs")
    {
        // A project's row closes the projects of the folder that holds it.
        ProjectFolder* target = getFolder();
        // getFolder gives null for a project's row and also for a folder no longer listed; in the
        // second case project is null too and nothing is closed.
        if (target == nullptr && project != nullptr)
            target = pm->findFolderContainingProject(project->getProjectId());
        if (target != nullptr)
            target->removeAllProjects();
    }
    else if (propertyName == "addlibraryproj")
    {
        pm->loadLibraryProjects();
    }
}

void ProjectListNode::showPopupMenu()
{
    auto* pm = ProjectManager::getInstance();
    StandardPopupMenu menu;
    // Outlives the branch that fills it, because a choice is read back from it after the menu has
    // closed: item 102 opens recentFiles[2]. At most eight are offered, with ids 100 to 107.
    StringArray recentFiles;

    // Tested in the same order as in getTipText, library before folder. A node that is none of
    // these, such as the root, gets no menu.
    if (isProject())
    {
        menu.addItem(unpackArchiveItem, "unpack an archive into this project...");
        menu.addItem(closeProjectItem, "close this project");
        menu.addItem(closeAllItem, "close all active projects");
    }
    else if (isInLibrary())
    {
        menu.addItem(addLibraryProjectsItem, "add some projects to this folder...");
        menu.addItem(closeAllItem, "close all projects in this folder");
    }
    else if (isFolder())
    {
        menu.addItem(loadProjectItem, "load a project or archive...");
        recentFiles = pm->getRecentProjects(false);
        if (recentFiles.size() > 0)
        {
            PopupMenu recent;
            for (int i = 0; i < recentFiles.size() && i < 8; ++i)
                recent.addItem(firstRecentItem + i, File(recentFiles[i]).getFileNameWithoutExtension());
            menu.addSubMenu("load recent project", recent);
            menu.addSeparator();
        }
        menu.addItem(newProjectItem, "create a new project...");
        menu.addItem(closeAllItem, "close all projects in this folder");
    }
    else
    {
        return;
    }

    // A change to the projects while the menu or the question is open
    // rebuilds the tree, this node with it.
    const SelectableHandle self(this);
    const int result = menu.show();
    if (!self.isValid())
        return;
    switch (result)
    {
        case loadProjectItem: setPropertyValue("addproj", String()); break;
        case newProjectItem: setPropertyValue("newproj", String()); break;
        case closeProjectItem: setPropertyValue("closeproj", String()); break;
        case addLibraryProjectsItem: setPropertyValue("addlibraryproj", String()); break;
        // The order of the && matters: the handle is tested after the box is answered, since the
        // node can go while the box is open.
        case closeAllItem:
            if (AlertWindow::showOkCancelBox(questionIcon, "Close Projects",
                                             "Are you sure you want to close all these projects?", "close", "cancel")
                && self.isValid())
                setPropertyValue("closeallprojs", String());
            break;
        case unpackArchiveItem:
            if (project != nullptr)
            {
                // A holder of its own, so the import does not depend on this node's member, which
                // goes if the tree is rebuilt meanwhile.
                const ProjectPtr p(project);
                p->importArchive();
            }
            break;
        default:
            // Both bounds keep the index inside the list; a result below 100 without a case of its
            // own does nothing.
            if (result >= firstRecentItem && result - firstRecentItem < recentFiles.size())
                pm->loadProject(File(recentFiles[result - firstRecentItem]), true, true);
            break;
    }
}
