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

/** How a program run by runAndCapture ended. */
struct CapturedRun
{
    bool started = false;
    /** It ended by itself, with exitCode. */
    bool exited = false;
    int exitCode = -1;
    /** The signal that ended it (0 when none). */
    int signal = 0;
    /** It ran past the time-out and was killed. */
    bool timedOut = false;
    /** It wrote more than the cap and was killed. */
    bool outputTooLong = false;
    /** What it wrote to its standard output, up to the cap. */
    std::string output;

    /** Ended by itself with status 0 and kept within the cap. */
    bool succeeded() const { return started && exited && exitCode == 0 && !outputTooLong; }
};

/** Runs a program (an absolute path and its arguments, never through a shell,
    whatever the backend) and waits for it, reading its standard output. Its
    standard input and error are /dev/null; it inherits none of our other
    descriptors and runs in a session of its own. Past timeoutMs of real time,
    or once it writes more than maxOutputBytes, its whole process group is
    killed; it is always reaped before this returns. */
CapturedRun runAndCapture(const std::vector<std::string>& arguments, std::size_t maxOutputBytes, int timeoutMs);

} // namespace platform::launch
