#pragma once

#include <string>
#include <vector>

// Starting other programs for the library: opening a document, a folder or a
// web address with the desktop's default application, and starting a program
// the user chose. Programs always get an argument vector, never a shell.
// Plain C++ and POSIX only: nothing here knows the library.
namespace platform::launch
{

/** Where program starts go. The real backend spawns processes; the recording
    backend only notes what would have been started (headless runs, tests). */
class Backend
{
public:
    virtual ~Backend() = default;

    /** Starts arguments[0] with the whole vector as its arguments; true when
        the program was started. */
    virtual bool start(const std::vector<std::string>& arguments) = 0;
};

/** posix_spawnp with the argument vector: no shell, signals reset, a session
    of its own, stdin from /dev/null, none of our other descriptors inherited.
    The child is reaped in the background. */
class SpawnBackend : public Backend
{
public:
    bool start(const std::vector<std::string>& arguments) override;
};

/** Notes every start and answers a preset result. */
class RecordingBackend : public Backend
{
public:
    bool start(const std::vector<std::string>& arguments) override;

    std::vector<std::vector<std::string>> starts;
    bool result = true;
};

/** The backend in use. By default the recording one when BREVALUNE_PLATFORM is
    "headless", or when it is not "x11" and neither DISPLAY nor WAYLAND_DISPLAY
    is set; the spawning one otherwise. */
Backend& backend();

/** Replaces the backend (not owned; it must outlive its use). Null goes back
    to the default. */
void setBackend(Backend* replacement);

/** Hands target (an absolute path or an address) to "xdg-open". Refuses an
    empty target and one starting with '-', which the opener would read as an
    option. The caller decides which targets may be opened at all. */
bool openWithDefaultApplication(const std::string& target);

/** Starts the program at an absolute path with the given arguments. */
bool startProgram(const std::string& programPath, const std::vector<std::string>& arguments);

} // namespace platform::launch
