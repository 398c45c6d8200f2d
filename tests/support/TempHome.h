#pragma once

#include <string>

namespace testsupport
{

/** Makes a fresh temporary folder and points HOME into it for the lifetime
    of the object; the folder and everything in it is removed afterwards and
    HOME is restored. */
class TempHome
{
public:
    TempHome();
    ~TempHome();

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    /** The temporary folder (also the value of HOME while this object lives). */
    const std::string& path() const { return folder; }

    /** A path inside the temporary folder. */
    std::string file(const std::string& relative) const { return folder + "/" + relative; }

    /** The folder of the newest TempHome still alive, or empty when none is. */
    static std::string activeFolder();

    /** Called as each TempHome begins and as it ends, while HOME still names
        the home being left: a test executable whose code keeps stores read
        from the home in memory (settings made on first use) drops them here,
        so that no test reads or writes what belongs to another home. */
    using HomeChangeHook = void (*)();
    static void setHomeChangeHook(HomeChangeHook hook);

private:
    std::string folder;
    std::string oldHome;
    bool hadHome = false;
    const TempHome* outer = nullptr;
};

/** Makes a fresh, empty folder whose name starts with prefix: inside the
    active TempHome when there is one, else in the system's temporary folder
    (TMPDIR). Never answers a folder that existed before. */
std::string makeFreshFolder(const std::string& prefix);

/** Removes a folder tree without following symbolic links. */
void removeTree(const std::string& path);

} // namespace testsupport
