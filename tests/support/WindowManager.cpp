/*
 * Runs a private openbox on a given display and returns from start() once it really manages
 * windows, or with the reason in failure. start() writes a configuration into a fresh folder,
 * spawns openbox with an environment pointing there, then watches the display and the process
 * together until a probe window is framed, the process dies or the time limit passes. pid and
 * folder are the shared state: stop() ends the one and removes the other, and both the destructor
 * and the later failure paths of start() use it.
 */
#include "tests/support/WindowManager.h"

#include "tests/support/TempHome.h"
#include "tests/support/WaitLimit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace testsupport
{
namespace
{
// Focus on click, raise on click, move by the title bar: what a user's
// desktop does, and nothing bound to keys the application uses itself.
const char* const configuration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
  </focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// Returns at most the last 600 bytes, which keeps a failure message short; a file that cannot be
// opened gives an empty string.
std::string readTail(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    if (s.size() > 600)
        s = s.substr(s.size() - 600);
    return s;
}

/** The window that the root's _NET_SUPPORTING_WM_CHECK names, when that
    window names itself the same way (a stale property from a window
    manager that has gone names a window that no longer says so), else 0. */
Window supportingWindow(Display* dpy, Window root, Atom check)
{
    // Xlib hands over format 32 data as an array of unsigned long, even where that is 64 bits
    // wide, hence the cast below. A missing property or one of another type reads as 0.
    auto read = [dpy, check](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window result = 0;
        if (XGetWindowProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
            && type == XA_WINDOW && format == 32 && count == 1)
            result = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        // The buffer can be allocated even when the type or count is not the expected one, so it
        // is freed outside that test.
        if (data != nullptr)
            XFree(data);
        return result;
    };
    const Window w = read(root);
    return w != 0 && read(w) == w ? w : 0;
}

// Xlib's default handler ends the whole program on an error. A stale check property may name a
// window that is gone, and reading from it must merely fail.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

WindowManager::WindowManager(const std::string& displayName) { start(displayName); }

WindowManager::~WindowManager() { stop(); }

// SIGSTOP cannot be caught: openbox keeps its X connection and its selection but reacts to nothing
// until resume().
void WindowManager::pause()
{
    if (pid > 0)
        kill(pid, SIGSTOP);
}

void WindowManager::resume()
{
    if (pid > 0)
        kill(pid, SIGCONT);
}

// May be called repeatedly: pid and folder are reset once dealt with, so a second call finds
// nothing to do.
void WindowManager::stop()
{
    if (pid > 0)
    {
        kill(pid, SIGCONT); // a paused one would never see the SIGTERM
        kill(pid, SIGTERM);
        int status = 0;
        // Waiting reaps the child and makes sure it has stopped writing into the folder before
        // that is removed; a wait interrupted by a signal is taken up again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {}
        pid = -1;
    }
    if (!folder.empty())
        removeTree(folder);
    folder.clear();
}

void WindowManager::start(const std::string& displayName)
{
    if (displayName.empty())
    {
        failure = "no display to manage";
        return;
    }
    try
    {
        folder = makeFreshFolder("openbox");
    }
    catch (const std::exception& e)
    {
        failure = e.what();
        return;
    }
    const std::string rc = folder + "/rc.xml";
    const std::string log = folder + "/openbox.log";
    {
        // The enclosing block closes the stream, so the configuration is written out before
        // openbox is started to read it.
        std::ofstream out(rc);
        out << configuration;
        if (!out.good())
        {
            failure = "cannot write " + rc;
            return;
        }
    }

    // Everything openbox could read or write from the user's home points
    // into the private folder instead.
    std::vector<std::string> env;
    // Each name ends in its equals sign, so "HOME=" matches neither HOMEPAGE=x nor
    // XDG_CONFIG_HOME=x. SESSION_MANAGER and DESKTOP_STARTUP_ID are dropped without a replacement.
    const char* const replaced[] = { "DISPLAY=",           "HOME=",           "XDG_CONFIG_HOME=", "XDG_CONFIG_DIRS=",
                                     "XDG_DATA_HOME=",     "XDG_CACHE_HOME=", "XDG_STATE_HOME=",  "SESSION_MANAGER=",
                                     "DESKTOP_STARTUP_ID=" };
    for (char** e = environ; *e != nullptr; ++e)
    {
        bool keep = true;
        for (const char* name : replaced)
            if (std::strncmp(*e, name, std::strlen(name)) == 0)
                keep = false;
        if (keep)
            env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + displayName);
    env.push_back("HOME=" + folder);
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("XDG_CONFIG_DIRS=" + folder + "/config-dirs");
    env.push_back("XDG_DATA_HOME=" + folder + "/data");
    env.push_back("XDG_CACHE_HOME=" + folder + "/cache");
    env.push_back("XDG_STATE_HOME=" + folder + "/state");
    // The pointers lead into the strings of env, so they are gathered after its last push_back:
    // growth could move the strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added. Descriptor 1 is already the log here, so
    // errors land in it too; copied earlier, 2 would have become the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    const char* argv[] = { "openbox", "--sm-disable", "--config-file", rc.c_str(), nullptr };
    const int spawned = posix_spawnp(&pid, "openbox", &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (spawned != 0)
    {
        // pid has no defined value after a failed spawn, and stop() must not signal whatever it
        // holds.
        pid = -1;
        failure = std::string("openbox could not be started: ") + std::strerror(spawned);
        return;
    }

    // Wait, bound by events, until openbox manages the screen: it takes the
    // WM_Sn selection and sets _NET_SUPPORTING_WM_CHECK on the root. It does
    // both before its start-up ends, and drops a window mapped meanwhile; so
    // ready means that it has framed a probe window of ours (mapped again
    // each time a short slice passes without). Its death ends the wait too,
    // through a descriptor that becomes readable when it exits.
    Display* dpy = XOpenDisplay(displayName.c_str());
    if (dpy == nullptr)
    {
        failure = "cannot open display " + displayName;
        stop();
        return;
    }
    auto* oldHandler = XSetErrorHandler(ignoreErrors);
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const Atom selection = XInternAtom(dpy, ("WM_S" + std::to_string(screen)).c_str(), False);
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    // These events wake the poll below: a manager announces its selection by a client message to
    // the root, and the check property by a property change.
    XSelectInput(dpy, root, StructureNotifyMask | PropertyChangeMask);
    XSetWindowAttributes attributes {};
    attributes.event_mask = StructureNotifyMask;
    // override_redirect stays at its default, off, so mapping the probe is passed to the window
    // manager; its event mask reports the reparenting.
    const Window probe =
        XCreateWindow(dpy, root, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
    // Once the server has taken the selections, a change is either seen by the first look in the
    // loop or brings an event.
    XSync(dpy, False);

    using Clock = std::chrono::steady_clock;
    // Gives -1 where the kernel lacks the call; the loop then polls in short slices.
    const int childFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs);
    // No probe is due before openbox owns the screen; until then the deadline is the nearer limit.
    auto nextProbe = Clock::time_point::max();
    bool owning = false;
    bool managed = false;
    bool died = false;
    for (;;)
    {
        // poll() watches just the socket, so events that Xlib has already read into its queue are
        // drained first.
        while (XPending(dpy) > 0)
        {
            XEvent event;
            XNextEvent(dpy, &event);
            // A parent other than the root is a frame; a window being released is reparented back
            // to the root, which does not count.
            if (event.type == ReparentNotify && event.xreparent.window == probe && event.xreparent.parent != root)
                managed = true;
        }
        if (managed)
            break;
        if (!owning && XGetSelectionOwner(dpy, selection) != None && supportingWindow(dpy, root, check) != 0)
        {
            owning = true;
            nextProbe = Clock::now();
        }
        if (owning && Clock::now() >= nextProbe)
        {
            // Mapping a window that is already mapped does nothing, so it is unmapped first to
            // make a new request.
            XUnmapWindow(dpy, probe);
            XMapWindow(dpy, probe);
            XFlush(dpy);
            nextProbe = Clock::now() + std::chrono::milliseconds(250);
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            died = true;
            // The child has been reaped and its number may be reused, so stop() must neither
            // signal nor wait for it.
            pid = -1;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        auto until = std::min(deadline, nextProbe);
        // Without a process descriptor the child's death is noticed on the
        // next event or within a short slice.
        if (childFd < 0)
            until = std::min(until, now + std::chrono::milliseconds(100));
        const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd fds[2] = { { ConnectionNumber(dpy), POLLIN, 0 }, { childFd, POLLIN, 0 } };
        // nextProbe may have passed since now was taken. A negative timeout would make poll() wait
        // without limit, so it is raised to 0, which returns at once.
        poll(fds, childFd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(slice, 0)));
    }
    XDestroyWindow(dpy, probe);
    if (childFd >= 0)
        close(childFd);
    XSelectInput(dpy, root, NoEventMask);
    // Brings in errors from the requests above while they are still ignored, before the old
    // handler returns.
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(dpy);

    if (!managed)
    {
        failure =
            died ? "openbox exited before it managed " + displayName
                 : "openbox did not manage " + displayName + " within " + std::to_string(waitLimitMs / 1000) + " s";
        // The log lies in the folder that stop() removes, so its end is read first.
        const std::string tail = readTail(log);
        if (!tail.empty())
            failure += ": " + tail;
        stop();
    }
}

} // namespace testsupport
