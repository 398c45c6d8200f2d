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

private:
    std::string folder;
    std::string oldHome;
    bool hadHome = false;
};

/** Removes a folder tree without following symbolic links. */
void removeTree(const std::string& path);

} // namespace testsupport
