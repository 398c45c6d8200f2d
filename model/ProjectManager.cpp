#include "model/ProjectManager.h"

#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
Mutex creationLock;
ProjectManager* managerInstance = nullptr;
} // namespace

ProjectManager* ProjectManager::getInstance()
{
    const ScopedLock sl(creationLock);
    if (managerInstance == nullptr)
        managerInstance = new ProjectManager();
    return managerInstance;
}

ProjectManager::ProjectManager() = default;

ProjectManager::~ProjectManager()
{
    // the project unregisters itself through this instance
    selectedProject = nullptr;

    const ScopedLock sl(creationLock);
    if (managerInstance == this)
        managerInstance = nullptr;
}

void ProjectManager::registerProject(Project* project)
{
    const ScopedLock sl(lock);
    liveProjects.add(project);
}

void ProjectManager::unregisterProject(Project* project)
{
    const ScopedLock sl(lock);
    liveProjects.removeValue(project);
}

ProjectPtr ProjectManager::findProjectById(int projectId) const
{
    const ScopedLock sl(lock);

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

void ProjectManager::setSelectedProject(const ProjectPtr& project)
{
    {
        const ScopedLock sl(lock);
        selectedProject = project;
    }
    if (project == nullptr)
    {
        if (mainWindow != nullptr)
            mainWindow->refreshMediaList(true);
        return;
    }
    showAllItems(false);
}

ProjectPtr ProjectManager::getSelectedProject() const
{
    const ScopedLock sl(lock);
    return selectedProject;
}

void ProjectManager::showAllItems(bool flag)
{
    const ProjectPtr project(getSelectedProject());
    if (project == nullptr || mainWindow == nullptr)
        return;

    Array<MediaId> ids;
    project->getAllItemIds(ids);
    mainWindow->refreshMediaList(flag);
    mainWindow->showSearchResults(ids, flag, project->getName(), project);
}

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
