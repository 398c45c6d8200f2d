#include "tests/support/WindowManager.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace testsupport
{

namespace
{
void stopAndReap(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {}
}
} // namespace

WindowManager::WindowManager(const std::string& displayName)
{
    Display* dpy = XOpenDisplay(displayName.c_str());
    if (dpy == nullptr)
    {
        failure = "cannot open display " + displayName;
        return;
    }
    // An ICCCM window manager announces itself by owning WM_S<screen>; the
    // announcement reaches root's StructureNotify listeners as a MANAGER message.
    const Atom managerSelection = XInternAtom(dpy, ("WM_S" + std::to_string(DefaultScreen(dpy))).c_str(), False);
    XSelectInput(dpy, DefaultRootWindow(dpy), StructureNotifyMask);
    XSync(dpy, False);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + displayName);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = { "openbox", "--sm-disable", nullptr };
    const int spawned = posix_spawnp(&pid, "openbox", &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        pid = -1;
        failure = std::string("openbox could not be started: ") + std::strerror(spawned);
        XCloseDisplay(dpy);
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (XGetSelectionOwner(dpy, managerSelection) == None)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            failure = "openbox ended before it managed the screen";
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
        {
            failure = "openbox did not manage the screen within 20 s";
            break;
        }
        // Woken by the MANAGER message; the short bound also notices an early exit.
        pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
        poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
        while (XPending(dpy) > 0)
        {
            XEvent e;
            XNextEvent(dpy, &e);
        }
    }
    XCloseDisplay(dpy);
    if (!failure.empty() && pid > 0)
    {
        stopAndReap(pid);
        pid = -1;
    }
}

WindowManager::~WindowManager()
{
    if (pid > 0)
        stopAndReap(pid);
}

} // namespace testsupport
