#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "model/Project.h"
#include "model/ProjectFolder.h"

/** The one object that knows the projects and resolves a MediaId to its item
    across all of them.

    It keeps the user's project list as two trees, "Active Projects" and
    "Library Projects", stored in the application settings; keeps exactly one
    selected project open while every other one stays unloaded; and
    remembers recently closed projects.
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

    ProjectPtr findProjectByFile(const VOKA::File& file) const;
    VOKA::File getFileForMediaId(const MediaId& id) const;

    /** Selects the project (null deselects); only the selected project stays open. */
    void setSelectedProject(const ProjectPtr& project);
    ProjectPtr getSelectedProject() const;
    void selectProjectFile(const VOKA::File& file);
    void deselectProject();
    /** Fills the main window's media list with the selected project's items. */
    void showAllItems(bool flag);

    void unloadAllProjects();
    /** Saves every live project that has changes. */
    void saveAllProjects();

    //==============================================================================
    /** Start-up: the stored list, then the examples once after a first run. */
    void loadAllProjects();
    void restoreLastSelectedProject();
    void loadProjectList();
    void saveProjectList();

    /** The project of that file, listed in the folder (default "Active
        Projects") when needed; null when the file is no valid project or one
        with its id is listed already. */
    ProjectPtr loadProject(const VOKA::File& file, bool saveList, bool selectIt, ProjectFolder* folder = nullptr);
    /** Closes the project of that file and drops it from both trees. */
    void removeProject(const VOKA::File& projectFile);
    /** Creates a missing file empty, then loads and selects it. */
    ProjectPtr createOrLoadProjectFile(const VOKA::File& file);

    /** Every listed project's id and name, active tree first, read under
        the lock: safe from a task thread while the user changes the list. */
    void collectListedProjects(VOKA::Array<int>& ids, VOKA::StringArray& names) const;
    /** Whether the "Library Projects" tree (its sub-folders too) lists a
        project with this id, looked up under the lock: safe from a task
        thread while the user changes the list. */
    bool isLibraryProject(int projectId) const;
    /** Moves a listed project between folders (or within one), under the lock. */
    void moveProject(const ProjectPtr& project, ProjectFolder& from, ProjectFolder& to, int index);

    ProjectFolder& getActiveProjects() noexcept { return activeProjects; }
    ProjectFolder& getLibraryProjects() noexcept { return libraryProjects; }
    ProjectFolder* findFolderContainingProject(int projectId);
    /** Keeps a listed project's entry when its id changes. */
    void projectIdChanged(const Project& project, int oldId);

    /** Recently closed projects, newest last: at most eight, none loaded. */
    VOKA::StringArray getRecentProjects(bool namesOnly);
    void addToRecentProjects(const VOKA::File& file);

    //==============================================================================
    // The dialogues through which the user brings projects into the list.
    // Message thread only; every refusal is shown and changes nothing.

    /** Asks for a new project file (starting in startFolder when it is an
        existing folder), creates and selects its project, giving a new one a
        default edit. Null when cancelled or failed. */
    ProjectPtr createNewProject(const VOKA::File& startFolder);
    /** Asks for a project or archive file and loads or unpacks it. */
    void showLoadProjectDialog();
    /** Loads one chosen project file, or every project file of a chosen
        folder (in name order), into "Library Projects". */
    void loadLibraryProjects();
    /** Extracts the archive into a folder the user chooses and loads the
        project files it held, the last one first. True when at least one
        project file was extracted and loading was tried. */
    bool unpackArchive(const VOKA::File& archiveFile);

private:
    ProjectManager();

    ProjectPtr selectedProject;
    int selectedProjectId = 0;
    ProjectFolder activeProjects { "Active Projects" };
    ProjectFolder libraryProjects { "Library Projects" };
    VOKA::Array<Project*> liveProjects;
    VOKA::Mutex lock;

    void selectInWindow(const ProjectPtr& project);
};
