#pragma once

#include "library/core/OwningArray.h"
#include "library/core/RefCountedArray.h"
#include "library/core/StringArray.h"
#include "library/core/XmlElement.h"
#include "model/Project.h"

/**
    One folder of the user's project list: its projects, each looked up by its
    id, and the sub-folders that came with the stored list.
*/
class ProjectFolder
{
public:
    explicit ProjectFolder(const VOKA::String& name);
    ~ProjectFolder();

    const VOKA::String& getName() const noexcept { return name; }
    int getNumProjects() const noexcept { return projects.size(); }
    ProjectPtr getProject(int index) const;

    /** A negative index, or one past the last entry, appends. */
    void insertProject(int index, const ProjectPtr& project);
    int indexOfProject(const Project& project) const;
    /** Removes the entry with the project's id here; when it is not listed
        here and recursive, in every sub-folder. */
    void removeProject(const Project& project, bool recursive);
    ProjectPtr findProject(int projectId) const;
    ProjectFolder* findFolderContaining(int projectId);

    int getNumSubFolders() const noexcept { return subFolders.size(); }
    ProjectFolder* getSubFolder(int index) const { return subFolders[index]; }
    bool containsFolder(const ProjectFolder* folder) const;

    void unloadAll();
    void saveAll();
    void removeAllProjects();
    void collectProjects(VOKA::Array<int>& ids, VOKA::StringArray& names) const;

    /** Empties the folder, then loads the "FOLDER" element's projects. */
    void restoreFromXml(const VOKA::XmlElement& element);
    VOKA::XmlElement* createXml() const;

    /** Drops every project and sub-folder. */
    void clear();
    /** Updates the id of a listed project whose id changed. */
    void projectIdChanged(const Project& project, int oldId);

private:
    VOKA::String name;
    VOKA::Array<int> projectIds { 8 };
    VOKA::RefCountedArray<Project> projects;
    VOKA::OwningArray<ProjectFolder> subFolders { 8 };

    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;
};
