/*
 * Keeps a tree of projects in which a folder holds projects, a parallel list of their ids, and
 * subfolders. Lookups search the ids and use the index found to reach the project, so both lists
 * must change together at the same position. Searches and batch operations handle the folder's own
 * projects, then recurse into its subfolders. The XML form stores file paths rather than ids, and
 * restoring it has ProjectManager load each path with this folder as the target.
 */
#include "model/ProjectFolder.h"

#include "model/ProjectManager.h"

using namespace VOKA;

ProjectFolder::ProjectFolder(const String& n) : name(n) {}

ProjectFolder::~ProjectFolder() { clear(); }

// Deleting the subfolders runs their destructors, which clear them in turn, so the whole branch
// goes.
void ProjectFolder::clear()
{
    projects.clear();
    projectIds.clear();
    subFolders.clear(true);
}

ProjectPtr ProjectFolder::getProject(int index) const { return ProjectPtr(projects[index]); }

// An index outside the list appends: with three projects, both -1 and 7 become 3. A null project
// is ignored.
void ProjectFolder::insertProject(int index, const ProjectPtr& project)
{
    if (project == nullptr)
        return;
    if (index < 0 || index > projects.size())
        index = projects.size();
    projectIds.insert(index, project->getProjectId());
    projects.insert(index, project.get());
}

int ProjectFolder::indexOfProject(const Project& project) const { return projectIds.indexOf(project.getProjectId()); }

// Matches by id. Subfolders are searched only when this folder doesn't list the id itself.
void ProjectFolder::removeProject(const Project& project, bool recursive)
{
    const int index = indexOfProject(project);
    if (index >= 0)
    {
        projectIds.remove(index);
        projects.remove(index);
    }
    else if (recursive)
    {
        for (int i = subFolders.size(); --i >= 0;)
            subFolders[i]->removeProject(project, true);
    }
}

ProjectPtr ProjectFolder::findProject(int projectId) const
{
    const int index = projectIds.indexOf(projectId);
    if (index >= 0)
        return ProjectPtr(projects[index]);
    for (int i = subFolders.size(); --i >= 0;)
        if (auto p = subFolders[i]->findProject(projectId))
            return p;
    return ProjectPtr();
}

ProjectFolder* ProjectFolder::findFolderContaining(int projectId)
{
    if (projectIds.contains(projectId))
        return this;
    for (int i = subFolders.size(); --i >= 0;)
        if (auto* f = subFolders[i]->findFolderContaining(projectId))
            return f;
    return nullptr;
}

// A folder doesn't count as containing itself; only folders below it match.
bool ProjectFolder::containsFolder(const ProjectFolder* folder) const
{
    for (auto* f : subFolders)
        if (f == folder || f->containsFolder(folder))
            return true;
    return false;
}

void ProjectFolder::unloadAll()
{
    for (int i = projects.size(); --i >= 0;)
        projects[i]->unload();
    for (auto* f : subFolders)
        f->unloadAll();
}

void ProjectFolder::saveAll()
{
    for (int i = projects.size(); --i >= 0;)
        projects[i]->save();
    for (auto* f : subFolders)
        f->saveAll();
}

void ProjectFolder::removeAllProjects()
{
    for (int i = projects.size(); --i >= 0;)
        if (i < projects.size())
            ProjectManager::getInstance()->removeProject(projects[i]->getProjectFile());
    for (int i = subFolders.size(); --i >= 0;)
        subFolders[i]->removeAllProjects();
}

// Appends one id and one name per project, so the two arrays stay in step if they start at equal
// length.
void ProjectFolder::collectProjects(Array<int>& ids, StringArray& names) const
{
    for (int i = projects.size(); --i >= 0;)
    {
        ids.add(projects[i]->getProjectId());
        names.add(projects[i]->getName());
    }
    for (int i = subFolders.size(); --i >= 0;)
        subFolders[i]->collectProjects(ids, names);
}

// An element with another tag leaves the folder untouched; a matching one replaces its contents.
void ProjectFolder::restoreFromXml(const XmlElement& element)
{
    if (!element.matchesTag("FOLDER"))
        return;

    clear();
    name = element.getAttribute("name");
    for (auto* child = element.getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        if (child->matchesTag("FOLDER"))
        {
            auto* sub = new ProjectFolder(String());
            sub->restoreFromXml(*child);
            subFolders.add(sub);
        }
        else if (child->matchesTag("PROJECT"))
        {
            // a file that cannot be loaded is left out: the next save drops it
            ProjectManager::getInstance()->loadProject(File(child->getAttribute("file")), false, false, this);
        }
    }
}

XmlElement* ProjectFolder::createXml() const
{
    auto* e = new XmlElement(String("FOLDER"));
    e->setAttribute("name", name);
    for (auto* p : projects)
    {
        if (p == nullptr)
            continue;
        auto* child = new XmlElement(String("PROJECT"));
        child->setAttribute("file", p->getProjectFile().fullPath);
        e->appendChild(child);
    }
    for (auto* f : subFolders)
        e->appendChild(f->createXml());
    return e;
}

// Call this once the project carries its new id, which is read from it here. When 12 becomes 40,
// the entry 12 is set to 40; otherwise findProject(40) would miss it. The pointer comparison
// protects a different project listed under the old id.
void ProjectFolder::projectIdChanged(const Project& project, int oldId)
{
    const int index = projectIds.indexOf(oldId);
    if (index >= 0 && projects[index] == &project)
        projectIds.set(index, project.getProjectId());
    for (auto* f : subFolders)
        f->projectIdChanged(project, oldId);
}
