#include "tests/support/TestProjects.h"

#include "tests/support/TempHome.h"

namespace testsupport
{
namespace
{
/** A project in a folder of its own, which goes with the project: what one
    test renders or saves there is never seen by another, and a test run on a
    machine where nothing ran before finds its folder in place. */
class TestProject : public Project
{
public:
    TestProject(const std::string& projectFolder, const VOKA::String& name)
        : Project(VOKA::File(projectFolder.c_str()).getChildFile(name + ".brevalune")), folder(projectFolder)
    {}

    ~TestProject() override { removeTree(folder); }

private:
    std::string folder;
};
} // namespace

ProjectPtr makeTestProject(int projectId, const VOKA::String& name)
{
    ProjectPtr project(new TestProject(makeFreshFolder("project"), name));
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
