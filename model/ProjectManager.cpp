/*
 * Keeps track of the projects in memory, which of them the user has listed, and which one is
 * selected. liveProjects holds plain pointers that projects add and remove through registerProject
 * and unregisterProject, while the two folders and selectedProject hold counted references.
 * Opening goes through loadProject, which searches the live projects before reading a file;
 * selecting goes through selectProjectFile, which unloads the listed projects and opens one. One
 * lock guards this state and is taken again by nested calls, so it must be re-entrant. The lists
 * are kept as XML in the application settings.
 */
#include "model/ProjectManager.h"

#include "library/core/Logger.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/SimpleFileArchive.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <atomic>
#include <memory>

using namespace VOKA;

namespace
{
constexpr int infoIcon = 2;
constexpr int warningIcon = 2;
// Separate from the manager's own lock, because it must exist before there is a manager and after
// it has gone.
Mutex creationLock;
std::atomic<ProjectManager*> managerInstance { nullptr };
bool isConstructing = false; // under creationLock
// Never goes back to false, so once the manager has been deleted getInstance returns null instead
// of building a second one.
bool hasBeenCreated = false; // under creationLock
} // namespace

// The usual call is one atomic read. Only while no instance is published does it take creationLock
// and look again, as another thread may have finished building one meanwhile. Callers that can run
// during construction or shut-down must be ready for null.
ProjectManager* ProjectManager::getInstance()
{
    if (auto* m = managerInstance.load())
        return m;

    const ScopedLock sl(creationLock);
    if (auto* m = managerInstance.load())
        return m;

    // a call from inside the constructor, or one after shut-down deleted it
    // (each project still alive then unregisters through here)
    if (isConstructing || hasBeenCreated)
        return nullptr;

    isConstructing = true;
    auto* m = new ProjectManager();
    isConstructing = false;
    hasBeenCreated = true;
    // Published last, so that a thread taking the path without the lock sees only a finished
    // manager.
    managerInstance.store(m);
    return m;
}

ProjectManager::ProjectManager() = default;

ProjectManager::~ProjectManager()
{
    // the project unregisters itself through this instance
    {
        const ScopedLock sl(lock);
        selectedProject = nullptr;
        selectedProjectId = 0;
    }
    unloadAllProjects();
    // Must come before the folders are cleared, or empty lists would be stored.
    saveProjectList();
    {
        const ScopedLock sl(lock);
        activeProjects.clear();
        libraryProjects.clear();
    }

    const ScopedLock sl(creationLock);
    // Withdrawn only after the references have been dropped, because projects deleted by that
    // still reach this instance to unregister.
    if (managerInstance.load() == this)
        managerInstance.store(nullptr);
    const ScopedLock ll(lock);
    liveProjects.clear();
}

// Takes no reference, so being registered does not keep a project alive. While its count is zero
// the searches pass over it.
void ProjectManager::registerProject(Project* project)
{
    const ScopedLock sl(lock);
    liveProjects.add(project);
}

// Waits for the lock, so a search on another thread is finished with the plain pointer before it
// leaves the list.
void ProjectManager::unregisterProject(Project* project)
{
    const ScopedLock sl(lock);
    liveProjects.removeValue(project);
}

ProjectPtr ProjectManager::findProjectById(int projectId) const
{
    const ScopedLock sl(lock);

    // Runs from the newest to the oldest, so of two live projects with the same id the one
    // registered last is found. loadProject has to allow for this when it meets a second copy.
    for (int i = liveProjects.size(); --i >= 0;)
    {
        Project* p = liveProjects[i];

        // A project nobody holds any more is on its way out: taking a new
        // reference to it would delete it a second time.
        if (p->getProjectId() == projectId && p->getReferenceCount() > 0)
            return ProjectPtr(p);
    }

    return ProjectPtr();
}

MediaObjectPtr ProjectManager::findMediaObject(const MediaId& id) const
{
    if (auto project = findProjectById(id.getProjectId()))
        return project->getItemForId(id);

    return MediaObjectPtr();
}

// Compares the full path as text and considers live projects only; nothing is loaded from disk.
ProjectPtr ProjectManager::findProjectByFile(const File& file) const
{
    const ScopedLock sl(lock);
    for (int i = liveProjects.size(); --i >= 0;)
    {
        Project* p = liveProjects[i];
        if (p->getProjectFile().fullPath == file.fullPath && p->getReferenceCount() > 0)
            return ProjectPtr(p);
    }
    return ProjectPtr();
}

File ProjectManager::getFileForMediaId(const MediaId& id) const
{
    if (auto item = findMediaObject(id))
        return item->getFile();
    return File::nonexistent;
}

// Goes by the project's file, not its pointer, so selecting also lists a project that is in
// neither folder.
void ProjectManager::setSelectedProject(const ProjectPtr& project)
{
    if (project == nullptr)
        deselectProject();
    else
        selectProjectFile(project->getProjectFile());
}

ProjectPtr ProjectManager::getSelectedProject() const
{
    const ScopedLock sl(lock);
    return selectedProject;
}

// Makes sure the project is listed, unloads the listed ones, clears the old selection, and only
// then opens the new one. If the file gives no project, the old selection is gone all the same and
// nothing is selected.
void ProjectManager::selectProjectFile(const File& file)
{
    // selectIt must be false here: with true, loadProject would call setSelectedProject, which
    // leads back to this method.
    loadProject(file, false, false);
    unloadAllProjects();
    deselectProject();

    ProjectPtr project;
    {
        const ScopedLock sl(lock);
        project = findProjectByFile(file);
        if (project == nullptr)
            return;
        selectedProject = project;
        selectedProjectId = project->getProjectId();
        // opening reads the file again: a project nobody listed (so nothing
        // unloaded it) keeps its changes only when they are saved first
        project->save();
        project->open();
    }
    // Outside the lock: showing the items first stops the window's search,
    // which looks projects up under this lock.
    showAllItems(false);
    // Read back by restoreLastSelectedProject, which takes 0 to mean that there is none.
    setAppSetting("lastSelectedProject", String(project->getProjectId()));
    if (mainWindow != nullptr)
        mainWindow->selectedProjectChanged();
}

// With nothing selected it returns at once and the window is not refreshed. The inner block gives
// up this method's hold on the lock before the window is called.
void ProjectManager::deselectProject()
{
    {
        const ScopedLock sl(lock);
        if (selectedProject == nullptr)
            return;
        selectedProject = nullptr;
        selectedProjectId = 0;
        unloadAllProjects();
    }
    if (mainWindow != nullptr)
    {
        mainWindow->refreshMediaList(true);
        mainWindow->selectedProjectChanged();
    }
}

// Stops a background task before the list is refreshed, so that its results don't mix with the new
// ones. Without a selected project the list is refreshed but no search result is shown.
void ProjectManager::showAllItems(bool flag)
{
    if (mainWindow == nullptr)
        return;
    if (mainWindow->isLastTaskInBackground())
        mainWindow->stopAllTasks();

    mainWindow->refreshMediaList(flag);
    const ProjectPtr project(getSelectedProject());
    if (project == nullptr)
        return;

    Array<MediaId> ids;
    project->getAllItemIds(ids);
    mainWindow->showSearchResults(ids, flag, "All items in project: " + project->getName().withQuotes('\''), project);
}

// Callers such as loadProjectList and deselectProject already hold the lock when they come here.
void ProjectManager::unloadAllProjects()
{
    const ScopedLock sl(lock);
    activeProjects.unloadAll();
    libraryProjects.unloadAll();
}

// Covers live projects that are in neither list too. The references are gathered under the lock
// and the saving is done outside it: they keep each project alive meanwhile, and other threads
// need not wait for the disk.
void ProjectManager::saveAllProjects()
{
    RefCountedArray<Project> projects;
    {
        const ScopedLock sl(lock);
        for (auto* p : liveProjects)
            if (p->getReferenceCount() > 0)
                projects.add(p);
    }
    for (auto* p : projects)
        p->save();
}

//==============================================================================
void ProjectManager::loadAllProjects()
{
    loadProjectList();

    if (getAppSettingBool("findExamples", false))
    {
        // Cleared before the search, so the examples are looked for once and not at every start.
        setAppSetting("findExamples", String());
        const File examples(File::getUserHomeDirectoryPath() + "/Library/Brevalune/examples");
        OwningArray<File> found;
        examples.findChildFiles(found, false, true, "*.brevalune");
        for (int i = found.size(); --i >= 0;)
            loadProject(*found[i], false, false);
        found.clear(true);
        // Loaded projects are appended, so this picks an example only if the list was empty
        // before; otherwise it is the project that already stood first.
        setSelectedProject(activeProjects.getProject(0));
    }
}

// Searches live projects only, so the project list has to be loaded before this is called.
void ProjectManager::restoreLastSelectedProject()
{
    const int id = getAppSetting("lastSelectedProject").toInt();
    if (id == 0)
        return;
    if (auto project = findProjectById(id))
    {
        setSelectedProject(project);
        selectInWindow(project);
    }
}

// Replaces both lists with the stored ones. If the setting holds no readable document, both stay
// empty. Projects still held elsewhere survive the clearing and remain in liveProjects.
void ProjectManager::loadProjectList()
{
    const ScopedLock sl(lock);
    unloadAllProjects();
    activeProjects.clear();
    libraryProjects.clear();

    XmlParser parser(getAppSetting("projects"));
    std::unique_ptr<XmlElement> doc(parser.getDocumentElement());
    if (doc != nullptr)
    {
        if (auto* first = doc->getFirstChild())
        {
            // The lists are told apart by position alone: the first element is the active list,
            // the second the library.
            activeProjects.restoreFromXml(*first);
            if (auto* second = first->getNextSibling())
                libraryProjects.restoreFromXml(*second);
        }
    }
}

void ProjectManager::saveProjectList()
{
    const ScopedLock sl(lock);
    XmlElement root(String("projects"));
    // The order must match loadProjectList. The active list is written first even when it is
    // empty, or the library would be read back in its place.
    root.appendChild(activeProjects.createXml());
    root.appendChild(libraryProjects.createXml());
    setAppSetting("projects", root.toDocumentText(String(), true, true, "UTF-8"), true);
}

void ProjectManager::selectInWindow(const ProjectPtr& project)
{
    if (mainWindow != nullptr && project != nullptr)
        mainWindow->select(project.get(), false);
}

// Returns the project for a file, listing it if needed, or null if the file is missing, is no
// project file or gives an invalid project. If a listed project already has the same id, that one
// is returned, so the result may belong to another file than the one asked for.
ProjectPtr ProjectManager::loadProject(const File& file, bool saveList, bool selectIt, ProjectFolder* folder)
{
    if (!file.existsAsFile() || !isProjectFile(file))
        return ProjectPtr();

    const ScopedLock sl(lock);
    ProjectPtr project(findProjectByFile(file));
    if (project != nullptr)
    {
        const bool listed = activeProjects.findProject(project->getProjectId()) != nullptr
                            || libraryProjects.findProject(project->getProjectId()) != nullptr;
        // A project still held elsewhere (an open edit, the dialogue that
        // made it) when the list was read again is listed like a new one.
        if (listed || !project->isValid())
        {
            if (selectIt)
            {
                selectInWindow(project);
                setSelectedProject(project);
            }
            return project;
        }
    }
    else
    {
        project = new Project(file);
        if (!project->isValid())
            return ProjectPtr();
        // Such a project is still listed below; only an invalid one is turned away.
        if (project->couldNotBeRead())
            AlertWindow::showMessageBox(
                warningIcon, "Opening project",
                "The project file:\n\n" + file.fullPath
                    + "\n\ncould not be read. It is shown as an empty, read-only project, and nothing will be "
                      "written to it.",
                "ok");
    }

    if (activeProjects.findProject(project->getProjectId()) != nullptr
        || libraryProjects.findProject(project->getProjectId()) != nullptr)
    {
        const int id = project->getProjectId();
        // Dropping the new copy first matters: the search below runs from the newest project back
        // and would otherwise find this copy instead of the listed one.
        project = nullptr;
        auto listed = findProjectById(id);
        if (selectIt && listed != nullptr)
        {
            selectInWindow(listed);
            setSelectedProject(listed);
            AlertWindow::showMessageBox(
                infoIcon, "Opening project",
                "This project couldn't be opened because there's already an open project with the same id.\n\nThis "
                "must be because there are two separate copies of the same project files (possibly caused by "
                "unpacking the same archive more than once?)",
                "ok");
        }
        return listed;
    }

    if (folder == nullptr)
        folder = &activeProjects;
    folder->insertProject(-1, project);
    // A listed project stays unloaded until it is selected, when selectProjectFile opens it.
    project->unload();

    if (folder != &libraryProjects)
        addToRecentProjects(file);
    if (saveList)
        saveProjectList();

    if (mainWindow != nullptr)
    {
        mainWindow->refreshProjectList();
        // clips of the open edit whose items were missing may find them now
        if (auto* edit = mainWindow->getCurrentEdit())
            edit->sourceMediaChanged();
        if (selectIt)
        {
            selectInWindow(project);
            setSelectedProject(project);
        }
    }
    return project;
}

// Takes a project off the lists without deleting its file. If the window refuses to close an edit
// that belongs to it, nothing has been changed yet.
void ProjectManager::removeProject(const File& projectFile)
{
    // The window may ask the user (turning the message loop) or wait for a
    // task, while task threads take this lock to read the list: the lock is
    // held only around the list change itself, never across a window call.
    auto project = findProjectByFile(projectFile);
    if (project == nullptr)
        return;
    if (mainWindow != nullptr && !mainWindow->closeEditIfInProject(project.get()))
        return;

    if (project == getSelectedProject())
        deselectProject();

    project->unload();
    bool wasLibrary = false;
    {
        const ScopedLock sl(lock);
        // Asked before the removal, since afterwards neither list knows the project. The answer
        // keeps library projects out of the recent list, as loadProject does.
        wasLibrary = libraryProjects.findProject(project->getProjectId()) != nullptr;
        activeProjects.removeProject(*project, true);
        libraryProjects.removeProject(*project, true);
    }
    saveProjectList();

    if (mainWindow != nullptr)
    {
        mainWindow->deselectAll();
        mainWindow->refreshProjectList();
    }
    // While this reference lives the project still answers for its items,
    // and the clipboard would keep the clips copied from them.
    const int removedId = project->getProjectId();
    const File fileCopy(projectFile); // the caller's may belong to the project
    // Must be released before the search below, which would otherwise find the project through
    // this very reference.
    project = nullptr;
    if (findProjectById(removedId) != nullptr)
        Logger::writeToLog("!a removed project is still held: its clips stay on the clipboard");
    // clips of the open edit that used the project's items go silent now
    if (mainWindow != nullptr)
        if (auto* edit = mainWindow->getCurrentEdit())
            edit->sourceMediaChanged();
    if (auto* clipboard = Clipboard::getInstance())
        clipboard->removeClipsWithMissingSources();

    if (!wasLibrary)
        addToRecentProjects(fileCopy);
}

// Creates an empty file only when there is none; an existing one is opened as it is. Null also
// means that the file could not be created.
ProjectPtr ProjectManager::createOrLoadProjectFile(const File& file)
{
    if (!file.existsAsFile() && !file.create())
        return ProjectPtr();
    return loadProject(file, true, true);
}

void ProjectManager::collectListedProjects(Array<int>& ids, StringArray& names) const
{
    const ScopedLock sl(lock);
    activeProjects.collectProjects(ids, names);
    libraryProjects.collectProjects(ids, names);
}

bool ProjectManager::isLibraryProject(int projectId) const
{
    const ScopedLock sl(lock);
    return libraryProjects.findProject(projectId) != nullptr;
}

// The index counts positions after the project has been taken out. Moving the first of three
// projects to index 3 in the same folder leaves two, so 3 is cut to 2 and it lands at the end. A
// negative index means the front here, whereas insertProject would append. The caller's reference
// keeps the project alive between the two steps.
void ProjectManager::moveProject(const ProjectPtr& project, ProjectFolder& from, ProjectFolder& to, int index)
{
    if (project == nullptr)
        return;
    {
        const ScopedLock sl(lock);
        from.removeProject(*project, false);
        to.insertProject(std::min(std::max(0, index), to.getNumProjects()), project);
    }
    saveProjectList();
}

// The folder still belongs to the manager's tree, and the lock is released on return, so the
// pointer must not be kept across a reload of the lists.
ProjectFolder* ProjectManager::findFolderContainingProject(int projectId)
{
    const ScopedLock sl(lock);
    if (auto* f = activeProjects.findFolderContaining(projectId))
        return f;
    return libraryProjects.findFolderContaining(projectId);
}

// To be called once the project already has its new id, because that is what is read from it here;
// oldId finds its entry in the lists.
void ProjectManager::projectIdChanged(const Project& project, int oldId)
{
    const ScopedLock sl(lock);
    activeProjects.projectIdChanged(project, oldId);
    libraryProjects.projectIdChanged(project, oldId);
    if (selectedProject.get() == &project)
        selectedProjectId = project.getProjectId();
}

// The setting runs from oldest to newest. Of ten stored paths the first two are dropped; if one of
// the other eight has no file any more and one is live, six are returned.
StringArray ProjectManager::getRecentProjects(bool namesOnly)
{
    StringArray list;
    list.tokenise(getAppSetting("recentProjects").toCString(), ";", "");
    list.trimAll();
    list.removeBlank(false);
    while (list.size() > 8)
        list.remove(0);
    for (int i = list.size(); --i >= 0;)
    {
        const File f(list[i]);
        if (!f.existsAsFile() || findProjectByFile(f) != nullptr)
            list.remove(i);
    }
    // Done last, because the checks above need full paths.
    if (namesOnly)
        for (int i = 0; i < list.size(); ++i)
            list.set(i, File(list[i]).getFileNameWithoutExtension());
    return list;
}

// The list just read leaves out files of live projects. A file being loaded therefore loses its
// old place and is added as the newest, and the paths of other live projects drop out of the
// setting until removeProject adds them again. After an addition nine paths may be stored; the
// next reading cuts them to eight.
void ProjectManager::addToRecentProjects(const File& file)
{
    StringArray list(getRecentProjects(false));
    if (list.contains(file.fullPath))
        return;
    list.add(file.fullPath);
    setAppSetting("recentProjects", list.join(";"));
}
