#include "tests/support/TestProjects.h"

#include "tests/support/TempHome.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace testsupport
{

namespace
{
// Test projects write their files like any project: each test process gets
// its own folder, so parallel runs never read one another's projects, and
// the folder goes when the process ends.
struct ProjectFolder
{
    std::string path;

    ProjectFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern(std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp")
                            + "/brevalune-test-projects-XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }

    ~ProjectFolder()
    {
        if (!path.empty())
            removeTree(path);
    }
};
} // namespace

VOKA::File getTestProjectFolder()
{
    static ProjectFolder folder;
    return VOKA::File(folder.path.c_str());
}

ProjectPtr makeTestProject(int projectId, const VOKA::String& name)
{
    // a folder per project: a name used twice in a run never finds the first one's file
    static std::atomic<int> counter { 0 };
    const VOKA::File file(getTestProjectFolder().getChildFile(VOKA::String(++counter) + "/" + name + ".brevalune"));
    ProjectPtr project(new Project(file));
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
