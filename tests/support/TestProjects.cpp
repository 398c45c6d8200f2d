#include "tests/support/TestProjects.h"

namespace testsupport
{

ProjectPtr makeTestProject(int projectId, const VOKA::String& name)
{
    ProjectPtr project(new Project(VOKA::File("/tmp/brevalune-test-projects/" + name + ".brevalune")));
    project->setProjectId(projectId);
    project->setName(name);
    return project;
}

MediaObjectPtr addTestItem(Project& project, int itemId, const VOKA::String& type, const VOKA::String& name,
                           const VOKA::String& filePath)
{
    return project.addItemWithFilePath(filePath, type, name, VOKA::String(), MediaId(itemId, project.getProjectId()));
}

} // namespace testsupport
