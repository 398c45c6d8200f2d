// The real brevalune executable, started as a user would start it: on a
// private Xvfb driven through XTEST, and headless.

#include "library/core/PropertiesFile.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/XvfbServer.h"

#include "model/Project.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program; environmentFor() copies from it.
extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// Every wait here is for something bound to come, and ends as soon as it
// does: a loaded machine may take long to start a sanitized program.
constexpr int limitMs = testsupport::waitLimitMs;

// A file that does not exist yet gives an empty string, so callers can search the log before the
// program has created it. Binary mode keeps line ends and NUL bytes as they are on disk.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** One run of the executable with a fresh HOME and runtime folder. */
class AppProcess
{
public:
    // Starts the program at once. An empty display name means a headless run.
    explicit AppProcess(const testsupport::TempHome& home, const std::string& display,
                        const std::vector<std::string>& arguments = {})
        : logFolder(home.file("Library/Logs")), logPath(home.file("Library/Logs/BrevaluneLog.txt"))
    {
        start(home, display, arguments);
    }

    // Kills and reaps a program that is still running, so a test that returns early at a failed
    // assertion leaves no process behind. After a normal end pid is -1 and nothing is signalled,
    // which matters because the system may have given the number to another process.
    ~AppProcess()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }

    // Builds the child's environment from the test's own, with the entries that choose home,
    // runtime folder and display replaced.
    static std::vector<std::string> environmentFor(const testsupport::TempHome& home, const std::string& display)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry(*e);
            // The old entries are dropped, not just followed by new ones, since a lookup would
            // usually find the first of two. The "=" in each prefix keeps longer names apart:
            // "HOMEPAGE=x" is passed on.
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0
                || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("BREVALUNE_PLATFORM=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + home.path());
        env.push_back("XDG_RUNTIME_DIR=" + home.file("run"));
        if (display.empty())
            env.push_back("BREVALUNE_PLATFORM=headless");
        else
            env.push_back("DISPLAY=" + display);
        return env;
    }

    // Static, so that a test can start a second process in the same home without the settings
    // being written again. Returns the process id, or -1 on failure; the caller has to reap the
    // child.
    static pid_t spawn(const testsupport::TempHome& home, const std::string& display,
                       const std::vector<std::string>& arguments)
    {
        // The result is ignored because a second start in the same home finds the folder already
        // there.
        mkdir(home.file("run").c_str(), 0700);
        const auto env = environmentFor(home, display);
        // These pointers lead into the strings of env, which therefore must stay unchanged until
        // the spawn call has returned. The same holds for argv and args below.
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        // The first argument is by convention the program's own path; the caller's arguments
        // follow it.
        std::vector<std::string> args { BREVALUNE_EXECUTABLE };
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output and error are discarded: the tests judge a run by its log file and exit
        // status.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        // The call returns an error number instead of setting errno, and the id is not to be
        // relied on after a failure, so it is put back to -1.
        if (posix_spawn(&child, BREVALUNE_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // True from a successful spawn until hasEnded() has collected the process. It does not look at
    // the process itself, so one that has just died still counts as running.
    bool isRunning() const { return pid > 0; }

    /** Waits (on the log folder's changes, never by sleeping) until the log
        holds the text; false after the limit or once the process ended. */
    bool waitForLog(const std::string& text)
    {
        // Non-blocking, so that the loop that empties the descriptor below stops when no events
        // are left.
        const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // Both folder levels are made here because a watch needs an existing folder and the
        // program may not have created them yet. If they exist, the calls fail harmlessly.
        mkdir((logFolder.substr(0, logFolder.rfind('/'))).c_str(), 0700);
        mkdir(logFolder.c_str(), 0700);
        // Placed before the first read of the log: a write that falls between that read and the
        // poll is then kept as a queued event instead of being missed.
        const int watch = inotify_add_watch(fd, logFolder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        bool found = false;
        while (!(found = readFile(logPath).find(text) != std::string::npos))
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || hasEnded())
                break;
            pollfd p { fd, POLLIN, 0 };
            // At most 200 ms per round, because the end of the process causes no event in the
            // folder and is only noticed by hasEnded() on the next round.
            if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 200))) > 0)
            {
                char buffer[4096];
                // The events' contents don't matter, since the log is read afresh each round. They
                // must be consumed, though, or the next poll would return at once.
                while (read(fd, buffer, sizeof(buffer)) > 0)
                {}
            }
        }
        // One more look, for a program that wrote the text and ended between the last read and the
        // hasEnded() check.
        if (!found)
            found = readFile(logPath).find(text) != std::string::npos;
        inotify_rm_watch(fd, watch);
        close(fd);
        return found;
    }

    /** The exit status once the process has ended within the limit, else -1. */
    int waitForExit()
    {
        // The process was already collected, perhaps by waitForLog(), and its status can't be
        // fetched from the system twice.
        if (pid <= 0)
            return exitStatus;

        // the process's own descriptor becomes readable when it ends
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0)
        {
            pollfd p { fd, POLLIN, 0 };
            const int ready = poll(&p, 1, limitMs);
            close(fd);
            // The limit passed or the poll failed: pid is kept, so the destructor still kills the
            // process.
            if (ready <= 0)
                return -1;
        }
        // A readable descriptor means the process has terminated, so the non-blocking wait in
        // hasEnded() can collect it now.
        hasEnded();
        return pid <= 0 ? exitStatus : -1;
    }

    void signal(int sig)
    {
        // The guard matters: kill() with -1 would signal every process the user may signal.
        if (pid > 0)
            kill(pid, sig);
    }

    std::string log() const { return readFile(logPath); }

private:
    std::string logFolder, logPath;
    // Above 0 only while there is a process that has not been reaped; -1 before the start, after a
    // failed spawn and after the end.
    pid_t pid = -1;
    int exitStatus = -1;

    void start(const testsupport::TempHome& home, const std::string& display, const std::vector<std::string>& arguments)
    {
        // The settings must be on disk before the program starts, or it would come up without the
        // search path and the installed-copy entries.
        lookForPluginsInAnEmptyFolder(home);
        pid = spawn(home, display, arguments);
    }

    /** A first start examines every plug-in of the machine, many seconds'
        work: these runs point the search path at an empty folder instead. */
    static void lookForPluginsInAnEmptyFolder(const testsupport::TempHome& home)
    {
        const std::string plugins = home.file("no-plugins");
        // Parents come before children in this list, since mkdir() creates one level only.
        for (const std::string& folder : { plugins, home.file("Library"), home.file("Library/Preferences") })
            (void) mkdir(folder.c_str(), 0700);
        VOKA::PropertiesFile props(VOKA::File(home.file("Library/Preferences/BrevaluneSettings").c_str()), 0, false);
        props.setValue("pluginSearchPath", plugins.c_str());

        // An installed copy: first-run setup (tested on its own) stays out
        // of the windows these runs look for.
        struct stat st;
        ASSERT_EQ(stat(BREVALUNE_EXECUTABLE, &st), 0);
        // Seconds and nanoseconds are joined into milliseconds: 5 s and 250000000 ns give 5250.
        const long long ms = st.st_mtim.tv_sec * 1000LL + st.st_mtim.tv_nsec / 1000000;
        // Stored in whole minutes: 1700000000000 ms becomes 28333333.
        props.setValue("appModTime", VOKA::String((int) (uint32_t) (ms / 60000)));
        props.setValue("appPath", VOKA::File(BREVALUNE_EXECUTABLE).fullPath);
        ASSERT_TRUE(props.saveIfNeeded());
    }

    // Checks without blocking and, on the first call after the end, reaps the process and stores
    // its status. Setting pid to -1 makes later calls return true without another waitpid() and
    // keeps signal() and the destructor from using a stale id.
    bool hasEnded()
    {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            // An end by signal is mapped as shells do it: SIGKILL, number 9, gives 137, which
            // can't be taken for a normal exit with 0.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid <= 0;
    }
};

// Each search starts behind the previous match, so other text may stand between the lines and a
// repeated line needs a second occurrence. In "a b a", the list { "b", "a" } is found but { "b",
// "b" } is not.
bool inOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const auto& l : lines)
    {
        const size_t found = log.find(l, at);
        if (found == std::string::npos)
            return false;
        at = found + l.size();
    }
    return true;
}

/** The test's own connection to a private server, as a user's hands. */
struct XConnection
{
    // Null when the server could not be reached; the tests assert on it before they call a method.
    Display* dpy = nullptr;
    explicit XConnection(const std::string& name) : dpy(XOpenDisplay(name.c_str())) {}
    ~XConnection()
    {
        if (dpy != nullptr)
            XCloseDisplay(dpy);
    }

    /** Waits until a top-level window is mapped; bounded. */
    Window waitForMappedWindow()
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        // Asked for before the tree is read, so that a window mapped just after the query still
        // sends an event that wakes the poll.
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        for (;;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            Window found = 0;
            if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n) != 0)
            {
                for (unsigned int i = 0; i < n && found == 0; ++i)
                {
                    XWindowAttributes a {};
                    // Viewable, not merely created: a window that isn't on screen yet can be
                    // neither focused nor captured.
                    if (XGetWindowAttributes(dpy, children[i], &a) != 0 && a.map_state == IsViewable)
                        found = children[i];
                }
                XFree(children);
            }
            if (found != 0 || Clock::now() >= deadline)
                return found;
            // The 100 ms cap also covers events that Xlib has already moved to its own queue while
            // it waited for a reply; the socket would no longer show those.
            pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
            poll(&p, 1, 100);
            // Events only serve to wake the loop and are thrown away; the window tree is queried
            // again instead.
            while (XPending(dpy) > 0)
            {
                XEvent e;
                XNextEvent(dpy, &e);
            }
        }
    }

    // Presses and releases one key, with the modifier held around it. XTEST input goes to
    // whichever window has the focus, so call focus() first.
    void key(KeySym sym, KeySym modifier = 0)
    {
        // 0 is not a valid key code and so can mark the absence of a modifier.
        const KeyCode mod = modifier != 0 ? XKeysymToKeycode(dpy, modifier) : 0;
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (mod != 0)
            XTestFakeKeyEvent(dpy, mod, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (mod != 0)
            XTestFakeKeyEvent(dpy, mod, False, CurrentTime);
        // Returns only after the server has processed the events, which would otherwise wait in
        // Xlib's output buffer.
        XSync(dpy, False);
    }

    // The window must be viewable, or the server answers with an error; waitForMappedWindow()
    // returns such a window or 0.
    void focus(Window w)
    {
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        XSync(dpy, False);
    }

    /** Waits until the window shows something other than black; bounded. */
    bool waitForDrawing(Window w)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        for (;;)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes(dpy, w, &a) != 0 && a.width > 0 && a.height > 0)
                if (XImage* image = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap))
                {
                    bool drawn = false;
                    // Samples each seventh pixel in both directions and stops at the first hit:
                    // 183 x 147 = 26901 reads at most for 1280 x 1024. The mask ignores the bits
                    // above the 24 colour bits, which may be set in a black pixel.
                    for (int y = 0; y < a.height && !drawn; y += 7)
                        for (int x = 0; x < a.width && !drawn; x += 7)
                            drawn = (XGetPixel(image, x, y) & 0xffffff) != 0;
                    XDestroyImage(image);
                    if (drawn)
                        return true;
                }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            // the next thing the server tells us (an expose, a map) or a short beat
            pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
            while (XPending(dpy) > 0)
            {
                XEvent e;
                XNextEvent(dpy, &e);
            }
        }
    }

    /** The root window's pixels as 0xffRRGGBB words. */
    std::vector<uint32_t> capture(int& width, int& height)
    {
        const Window root = DefaultRootWindow(dpy);
        XWindowAttributes a {};
        XGetWindowAttributes(dpy, root, &a);
        width = a.width;
        height = a.height;
        std::vector<uint32_t> pixels;
        XImage* image = XGetImage(dpy, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        // Callers see a failed capture as an empty vector, while width and height are already set.
        if (image == nullptr)
            return pixels;
        // Rows follow each other without padding, so pixel (x, y) is at y * width + x.
        pixels.resize(size_t(a.width) * size_t(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                pixels[size_t(y) * size_t(a.width) + size_t(x)] = 0xff000000u | (uint32_t) XGetPixel(image, x, y);
        XDestroyImage(image);
        return pixels;
    }

    /** Waits until the screen differs from what it showed before; bounded. */
    /** Waits until the window below its top bar (whose clock changes on its
        own) differs from before and then holds still between two captures,
        so that a half-painted screen is not taken for the new one. */
    bool waitForScreenChange(const std::vector<uint32_t>& before)
    {
        // At a width of 1280 this leaves out the first 24 * 1280 = 30720 pixels.
        constexpr int topBarRows = 24;
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        auto body = [](const std::vector<uint32_t>& pixels, int width) {
            // The minimum keeps the start within bounds when a capture came back empty.
            const size_t skip = std::min(pixels.size(), static_cast<size_t>(topBarRows) * static_cast<size_t>(width));
            return std::vector<uint32_t>(pixels.begin() + static_cast<std::ptrdiff_t>(skip), pixels.end());
        };
        int w = 0, h = 0;
        // Taken for the width alone, which is needed to cut the old picture. It also means that w
        // is already right in the loop, where capture() and the reading of w are arguments of one
        // call with no fixed order.
        capture(w, h);
        const auto old = body(before, w);
        std::vector<uint32_t> last;
        for (;;)
        {
            const auto now = body(capture(w, h), w);
            // The first round can't succeed on a drawn screen, as last is still empty: the new
            // picture has to be seen in two captures running.
            if (now != old && now == last)
                return true;
            last = now;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
            while (XPending(dpy) > 0)
            {
                XEvent e;
                XNextEvent(dpy, &e);
            }
        }
    }

    // Returns an empty string when nothing could be captured, which the tests treat as a failure.
    // The third number is the row length in bytes, four per pixel.
    std::string screenshot(const std::string& name)
    {
        int w = 0, h = 0;
        const auto pixels = capture(w, h);
        if (pixels.empty())
            return {};
        return testsupport::writeArgbToPng(pixels.data(), w, h, w * 4, name);
    }
};

// When this returns true the caller has to skip by itself, because GTEST_SKIP() only leaves the
// function it stands in. With CI set to "true" a failure is recorded as well, so a missing server
// can't pass there as a mere skip.
bool xvfbMissing(testsupport::XvfbServer& server)
{
    if (server.isRunning())
        return false;
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
        ADD_FAILURE() << "Xvfb is needed under CI: " << server.getFailure();
    return true;
}

} // namespace

TEST(ApplicationEndToEnd, StartsOnX11SwitchesToSettingsAndQuitsFromTheKeyboard)
{
    testsupport::XvfbServer server("1280x1024x24");
    if (xvfbMissing(server))
        GTEST_SKIP() << "no Xvfb: " << server.getFailure();

    // Locals go in reverse order: the connection closes first, then the program is ended, then its
    // home goes, and the server last. Keep the declarations in this order.
    testsupport::TempHome home;
    AppProcess app(home, server.getDisplayName());
    ASSERT_TRUE(app.isRunning());
    XConnection x(server.getDisplayName());
    ASSERT_NE(x.dpy, nullptr);

    const Window window = x.waitForMappedWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(app.waitForLog("finished init sequence..")) << app.log();
    EXPECT_TRUE(x.waitForDrawing(window));
    EXPECT_FALSE(x.screenshot("app_x11_projects_screen").empty());

    int w = 0, h = 0;
    // The picture to compare with must be taken before the key is sent.
    const auto projectsScreen = x.capture(w, h);
    x.focus(window);
    x.key(XK_F2);
    // The log line tells that the switch took place; the new screen may be painted later, hence
    // the separate wait below.
    ASSERT_TRUE(app.waitForLog("screen: settings")) << app.log();
    EXPECT_TRUE(x.waitForScreenChange(projectsScreen));
    EXPECT_FALSE(x.screenshot("app_x11_settings_screen").empty());

    x.key(XK_q, XK_Control_L);
    EXPECT_EQ(app.waitForExit(), 0);
    // An exit status of 0 alone would not show that shutdown ran through all its stages.
    EXPECT_TRUE(inOrder(app.log(), { "finished init sequence..", "closing down..", "exiting: ", "finished shutdown" }))
        << app.log();
}

/** The program started on a screen too small for it, which answers with an alert. */
struct SmallScreenStart
{
    explicit SmallScreenStart(testsupport::XvfbServer& server)
        : app(home, server.getDisplayName()), x(server.getDisplayName())
    {}

    /** The alert's window once it is up and drawn, or 0 when it never came. */
    Window waitForAlert()
    {
        const Window alert = x.waitForMappedWindow();
        if (alert != 0)
        {
            EXPECT_TRUE(x.waitForDrawing(alert));
        }
        return alert;
    }

    // Members are constructed in this order whatever the initialiser list says: app needs home to
    // exist, and on destruction the program is ended before its home goes.
    testsupport::TempHome home;
    AppProcess app;
    XConnection x;
};

TEST(ApplicationEndToEnd, ASmallScreenExplainsAndEndsOnReturn)
{
    testsupport::XvfbServer server("640x480x24");
    if (xvfbMissing(server))
        GTEST_SKIP() << "no Xvfb: " << server.getFailure();

    SmallScreenStart start(server);
    AppProcess& app = start.app;
    XConnection& x = start.x;
    ASSERT_NE(x.dpy, nullptr);
    const Window alert = start.waitForAlert();
    ASSERT_NE(alert, 0u);
    EXPECT_FALSE(x.screenshot("app_x11_small_screen").empty());
    x.focus(alert);
    x.key(XK_Return);
    EXPECT_EQ(app.waitForExit(), 0);
    // The absence of this line shows that start-up stopped at the alert, while the shutdown
    // message below shows that it still closed down in order.
    EXPECT_EQ(app.log().find("step 1.."), std::string::npos);
    EXPECT_NE(app.log().find("finished shutdown"), std::string::npos);
}

// A kill (or a logout) while an alert waits for an answer ends the program as
// it does without one: the alert goes as its escape key would take it.
TEST(ApplicationEndToEnd, AWaitingAlertDoesNotKeepSigtermFromEndingIt)
{
    testsupport::XvfbServer server("640x480x24");
    if (xvfbMissing(server))
        GTEST_SKIP() << "no Xvfb: " << server.getFailure();

    SmallScreenStart start(server);
    AppProcess& app = start.app;
    XConnection& x = start.x;
    ASSERT_NE(x.dpy, nullptr);
    const Window alert = start.waitForAlert();
    ASSERT_NE(alert, 0u);
    // No key is sent, so the signal alone has to get the program past the alert.
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0);
    EXPECT_EQ(app.log().find("step 1.."), std::string::npos);
    EXPECT_NE(app.log().find("finished shutdown"), std::string::npos);
}

TEST(ApplicationEndToEnd, HeadlessItEndsOnSigterm)
{
    testsupport::TempHome home;
    // The empty display name selects the headless platform, so this test needs no Xvfb and is not
    // skipped without it.
    AppProcess app(home, std::string());
    ASSERT_TRUE(app.waitForLog("finished init sequence..")) << app.log();
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0);
    EXPECT_TRUE(inOrder(app.log(), { "finished init sequence..", "closing down..", "exiting: ", "finished shutdown" }))
        << app.log();
}

// A kill while the program starts is not lost: start-up finishes, without
// the rest of the splash, and the program ends as it would later.
TEST(ApplicationEndToEnd, HeadlessASigtermWhileStartingEndsItOnceStartUpIsOver)
{
    testsupport::TempHome home;
    AppProcess app(home, std::string());
    // Step 5 lies before the end of start-up, so the signal arrives midway. The later "step 7.."
    // in the log then proves that start-up was carried on.
    ASSERT_TRUE(app.waitForLog("step 5..")) << app.log();
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.log();
    EXPECT_TRUE(inOrder(app.log(), { "step 7..", "finished init sequence..", "closing down..", "finished shutdown" }))
        << app.log();
}

TEST(ApplicationEndToEnd, HeadlessWithAProjectFileItListsAndSelectsItThenEndsOnSigterm)
{
    testsupport::TempHome home;
    const VOKA::File projectFile(home.file("songs/tune.brevalune").c_str());
    int projectId = 0;
    {
        // The inner block lets go of the project before the program opens the same file; only the
        // id is kept, for the check of the settings.
        ASSERT_TRUE(projectFile.getParentDirectory().createDirectory());
        ProjectPtr project(new Project(projectFile));
        project->setName("tune");
        project->createNewEdit();
        ASSERT_TRUE(project->save());
        projectId = project->getProjectId();
    }
    const std::string settingsPath = home.file("Library/Preferences/BrevaluneSettings");

    AppProcess app(home, std::string(), { projectFile.fullPath.toCString() });
    ASSERT_TRUE(app.waitForLog("finished init sequence..")) << app.log();
    // This line comes before the end of start-up, yet waiting for it now works because
    // waitForLog() searches the log from its beginning.
    EXPECT_TRUE(app.waitForLog("project to open: " + std::string(projectFile.fullPath.toCString()))) << app.log();
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0);
    EXPECT_TRUE(inOrder(app.log(), { "opening from the command line: ", "project to open: ", "finished init sequence..",
                                     "finished shutdown" }))
        << app.log();

    // listed in the saved project list, and remembered as the one selected
    const std::string settings = readFile(settingsPath);
    EXPECT_NE(settings.find("<PROJECT file=\"" + std::string(projectFile.fullPath.toCString()) + "\"/>"),
              std::string::npos)
        << settings;
    // Key and value are each closed by a NUL byte in the file. With an id of 12 the closing NUL
    // keeps a stored 123 from matching.
    EXPECT_NE(settings.find(std::string("lastSelectedProject") + '\0' + std::to_string(projectId) + '\0'),
              std::string::npos)
        << settings;
}

TEST(ApplicationEndToEnd, ASecondStartHandsItsFilesToTheFirstAndEnds)
{
    testsupport::TempHome home;
    AppProcess first(home, std::string());
    ASSERT_TRUE(first.waitForLog("finished init sequence..")) << first.log();

    // It hands over and ends by itself: a second that started in full would
    // run on (and write a run of its own to the log, looked for below).
    const pid_t second = AppProcess::spawn(home, std::string(), { "My Song.bvxedit" });
    ASSERT_GT(second, 0);
    // The child has not been reaped yet, so its id can't have passed to another process, even if
    // it has already ended.
    const int secondEnd = static_cast<int>(syscall(SYS_pidfd_open, second, 0));
    ASSERT_GE(secondEnd, 0);
    pollfd p { secondEnd, POLLIN, 0 };
    const bool ended = poll(&p, 1, limitMs) > 0;
    close(secondEnd);
    // Needed before the waitpid() below, which blocks without limit and would hang on a second
    // start that keeps running.
    if (!ended)
        kill(second, SIGKILL);
    int status = -1;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    // Asserted only after the child has been reaped, so that a failure leaves no process behind.
    ASSERT_TRUE(ended) << "the second start did not end within " << limitMs / 1000 << " s";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_TRUE(first.waitForLog("opening from the command line: My Song.bvxedit")) << first.log();
    // The search starts at the first run's "finished init sequence..", which skips the start line
    // that run wrote itself.
    EXPECT_EQ(first.log().find("Brevalune log started", first.log().find("finished init sequence..")),
              std::string::npos); // the second wrote no run of its own

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(), 0);
}
