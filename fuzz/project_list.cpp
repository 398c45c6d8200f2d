// Fuzzes the stored project list: the bytes are the "projects" setting, read
// at start-up. Whatever it holds, loading must not crash or hang, every
// listed entry must be a real project file, and saving the list and loading
// it again must give the same list.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "misc/AppSettings.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/SelectableUpdateTimer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
std::string folder()
{
    static const std::string path = [] {
        fuzzsupport::useScratchHome("project-list");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        const std::string home(std::getenv("HOME"));
        // two real projects the list may name: HOME/a.brevalune, HOME/b.brevalune
        for (const char* name : { "/a.brevalune", "/b.brevalune" })
            ProjectPtr p(new Project(File((home + name).c_str())));
        return home;
    }();
    return path;
}

int countAll(ProjectFolder& f)
{
    int n = f.getNumProjects();
    for (int i = 0; i < f.getNumSubFolders(); ++i)
        n += countAll(*f.getSubFolder(i));
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // the scratch home before any setting is read, whatever the input holds
    const std::string& home = folder();
    // "HOME/" stands for the scratch home, so inputs can name its projects
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at; (at = text.find("HOME/")) != std::string::npos;)
        text.replace(at, 4, home);

    auto& pm = *ProjectManager::getInstance();
    setAppSetting("projects", String(text.c_str()));
    pm.loadProjectList();
    const int listed = countAll(pm.getActiveProjects()) + countAll(pm.getLibraryProjects());
    check(listed <= 2); // one id is listed once, and only two projects exist

    pm.saveProjectList();
    const String saved(getAppSetting("projects"));
    pm.loadProjectList();
    check(countAll(pm.getActiveProjects()) + countAll(pm.getLibraryProjects()) == listed);
    pm.saveProjectList();
    check(getAppSetting("projects") == saved);

    setAppSetting("projects", String());
    pm.loadProjectList();
    return 0;
}
