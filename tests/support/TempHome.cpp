/*
 * Gives a test its own HOME folder and puts the old value back at the end. Living homes form a
 * chain through their outer pointers, with newestHome at its head, and makeFreshFolder uses that
 * head to place its folders. Homes must therefore end in the reverse order of their making.
 */
#include "tests/support/TempHome.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testsupport
{
namespace
{
// Fixtures make and end their homes on the test's own thread, innermost last.
const TempHome* newestHome = nullptr;
TempHome::HomeChangeHook homeChangeHook = nullptr;

std::string systemTemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != 0 ? base : "/tmp";
}

std::string makeUniqueFolder(const std::string& pattern)
{
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return buffer.data();
}
} // namespace

TempHome::TempHome() : folder(makeUniqueFolder(systemTemporaryFolder() + "/brevalune-test-XXXXXX")), outer(newestHome)
{
    newestHome = this;
    // HOME still has the old value here, though activeFolder() already answers the new folder.
    if (homeChangeHook != nullptr)
        homeChangeHook();

    if (const char* home = std::getenv("HOME"))
    {
        hadHome = true;
        oldHome = home;
    }
    setenv("HOME", folder.c_str(), 1);
}

TempHome::~TempHome()
{
    if (homeChangeHook != nullptr)
        homeChangeHook();
    if (newestHome == this)
        newestHome = outer;
    // hadHome tells an unset HOME from an empty one, so each is restored as it was.
    if (hadHome)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    removeTree(folder);
}

void TempHome::setHomeChangeHook(HomeChangeHook hook) { homeChangeHook = hook; }

std::string TempHome::activeFolder() { return newestHome != nullptr ? newestHome->folder : std::string(); }

std::string makeFreshFolder(const std::string& prefix)
{
    const std::string home = TempHome::activeFolder();
    return makeUniqueFolder((home.empty() ? systemTemporaryFolder() : home) + "/" + prefix + "-XXXXXX");
}

void removeTree(const std::string& path)
{
    struct stat st;
    // lstat looks at a link itself, so a link to a folder is unlinked and its target stays
    // untouched.
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
    {
        // Make sure read-only folders made by a test can still be emptied.
        chmod(path.c_str(), st.st_mode | S_IRWXU);
        if (DIR* dir = opendir(path.c_str()))
        {
            // Names are gathered and the folder closed before recursing, so removals don't disturb
            // the listing and deep trees don't pile up open handles.
            std::vector<std::string> names;
            while (dirent* e = readdir(dir))
            {
                std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(dir);
            for (const auto& name : names)
                removeTree(path + "/" + name);
        }
        rmdir(path.c_str());
    }
    else
    {
        unlink(path.c_str());
    }
}

} // namespace testsupport
