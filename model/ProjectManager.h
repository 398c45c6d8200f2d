#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "model/Project.h"

/** The one object that knows the projects and resolves a MediaId to its item
    across all of them.

    So far it keeps the register of live projects; the project list, loading
    and selecting come with the projects subsystem.
*/
class ProjectManager : public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use. */
    static ProjectManager* getInstance();
    ~ProjectManager() override;

    /** Called by the project's constructor and destructor. */
    void registerProject(Project* project);
    void unregisterProject(Project* project);

    /** Any live project with that id, or null. */
    ProjectPtr findProjectById(int projectId) const;

    /** The item, or null when its project or the item is missing. */
    MediaObjectPtr findMediaObject(const MediaId& id) const;

    /** Selects the project (null deselects) and shows its items in the media list. */
    void setSelectedProject(const ProjectPtr& project);
    ProjectPtr getSelectedProject() const;
    /** Fills the main window's media list with the selected project's items. */
    void showAllItems(bool flag);
    /** Saves every live project that has changes. */
    void saveAllProjects();

    // The project list is not kept yet: start-up and the projects screen
    // call these, which do nothing until it is.
    void loadAllProjects() {}
    void restoreLastSelectedProject() {}

private:
    ProjectManager();

    VOKA::Array<Project*> liveProjects;
    ProjectPtr selectedProject;
    VOKA::Mutex lock;
};
