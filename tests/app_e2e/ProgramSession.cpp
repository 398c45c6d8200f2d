/*
 * Drives the real program through mouse, keyboard and log, one step per method, against a private
 * X server with a window manager. A step returns an empty string on success and otherwise a
 * description of what went wrong, so callers chain steps and stop at the first non-empty answer.
 * SetUp must come first, then start, newProject, openTheEdit and quit; the home folder outlives
 * each program, so a later start finds what an earlier one saved. Steps wait for a visible or
 * logged effect before the next input is sent, because input sent too early would be lost or hit
 * the wrong window.
 */
#include "tests/app_e2e/ProgramSession.h"

#include "library/core/File.h"
#include "library/core/PropertiesFile.h"
#include "tests/support/PeerTools.h"

#include <X11/keysym.h>

#include <sys/stat.h>

#include <cerrno>

#include <utility>

namespace e2e
{

ProgramSession::ProgramSession(std::string stem) : pictureStem(std::move(stem)) {}

void ProgramSession::SetUp()
{
    // Order matters: the window manager and the desktop connection both need the display name of a
    // running server.
    server = std::make_unique<testsupport::XvfbServer>(screenSize);
    SKIP_UNLESS_PEER_TOOL(server->isRunning(), "no Xvfb: " + server->getFailure());
    wm = std::make_unique<testsupport::WindowManager>(server->getDisplayName());
    SKIP_UNLESS_PEER_TOOL(wm->isRunning(), "no openbox: " + wm->getFailure());
    desktop = std::make_unique<DesktopUnderTest>(server->getDisplayName());
    ASSERT_TRUE(desktop->isOpen());
    songsFolder = home.file("songs");
    ASSERT_EQ(mkdir(songsFolder.c_str(), 0700), 0);
}

std::string ProgramSession::picture(const std::string& step) { return desktop->writeScreenshot(pictureStem + step); }

std::string ProgramSession::failure(const std::string& why)
{
    // The screen is captured first, while it still shows the state that failed. With the stem
    // "demo_" the picture's name is "demo_failed".
    picture("failed");
    return describeFailure(why, {}, program.get());
}

void ProgramSession::usePluginFolder(const std::string& folder)
{
    // The parent comes before its child because mkdir makes one level only. A folder that exists
    // already is accepted, so this also works after an earlier start or call.
    for (const char* f : { "Library", "Library/Preferences" })
        ASSERT_TRUE(mkdir(home.file(f).c_str(), 0700) == 0 || errno == EEXIST) << home.file(f);
    VOKA::PropertiesFile settings(VOKA::File(home.file("Library/Preferences/BrevaluneSettings").c_str()), 0, false);
    settings.setValue("pluginSearchPath", folder.c_str());
    ASSERT_TRUE(settings.saveIfNeeded());
}

std::string ProgramSession::start(const std::string& why)
{
    // The new program is started before the old object is destroyed, so an earlier run should have
    // ended through quit. Otherwise the two overlap in one home until the assignment kills the old
    // one.
    program = std::make_unique<ProgramUnderTest>(home.path(), songsFolder, server->getDisplayName());
    if (!program->getStartFailure().empty())
        return program->getStartFailure();
    if (desktop->waitForWindow("Brevalune", startLimitMs).id == 0)
        return failure(why + ": the main window \"Brevalune\" was never mapped");
    if (!program->waitForLog("finished init sequence..", program->getStartMark(), startLimitMs))
        return failure(why + ": start-up did not finish");
    // A mapped window may not have its final place yet, so its bounds are polled until they equal
    // the screen's. The last bounds seen stay in placed for the failure text.
    const Area screen = desktop->getScreenArea();
    ClientWindow placed;
    if (!desktop->waitUntil(
            [&] {
                placed = desktop->findWindow("Brevalune");
                return placed.bounds.x == 0 && placed.bounds.y == 0 && placed.bounds.w == screen.w
                       && placed.bounds.h == screen.h;
            },
            windowLimitMs))
        return failure(why + ": the main window does not cover the screen (it is at " + describe(placed.bounds) + ")");
    desktop->waitForStillness(steadyPart, windowLimitMs);
    return {};
}

std::vector<uint32_t> ProgramSession::captureAtRest(const Area& area)
{
    // The mouse moves first, since a control under the pointer may be drawn differently and would
    // spoil a comparison of two captures.
    desktop->moveTo(restingPlace.x, restingPlace.y);
    desktop->waitForStillness(area, windowLimitMs);
    return desktop->capture(area);
}

std::string ProgramSession::newProject(const std::string& name)
{
    // The windows are listed before the click, so that the dialogue can be told from those already
    // open. The focus is awaited too: typed keys go to whichever window has it.
    const auto before = desktop->getClientWindows();
    desktop->click(newProjectButton.x, newProjectButton.y);
    const ClientWindow dialogue = desktop->waitForNewWindow(before, windowLimitMs, "Create new project");
    if (dialogue.id == 0
        || !desktop->waitUntil([&] { return desktop->isInside(desktop->getFocus(), dialogue.id); }, windowLimitMs))
        return failure("\"new project..\" opened no dialogue with the keyboard focus");
    desktop->waitForStillness(dialogue.bounds, windowLimitMs);
    const Area nameField = nameFieldOf(dialogue);
    if (auto f = desktop->typeIntoField(nameField, name, windowLimitMs); !f.empty())
        return failure("the new-project dialogue's name field: " + f);
    desktop->key(XK_Return);
    if (!desktop->waitForWindowGone(dialogue.id, windowLimitMs))
        return failure("the new-project dialogue stayed open after return");
    if (!desktop->waitUntil(
            [&] {
                const auto edits = filesEndingWith(songsFolder, ".bvxedit");
                // Sets the member that later steps read. It is refreshed at each poll and stays
                // empty until the file exists.
                editFile = edits.empty() ? std::string() : edits.front();
                return !editFile.empty();
            },
            windowLimitMs))
        return failure("the new project made no edit file in " + songsFolder);
    return {};
}

std::string ProgramSession::openTheEdit(const Point& row)
{
    // The mark is taken before the double-click, so the same log line from an edit opened earlier
    // cannot satisfy the wait.
    const size_t mark = program->getLogMark();
    desktop->waitForStillness(steadyPart, windowLimitMs);
    desktop->doubleClick(row.x, row.y);
    if (!program->waitForLog("screen: edit", mark, windowLimitMs))
        return failure("double-clicking the edit's row did not open it");
    // drawn once its plug-ins are loaded, which takes a while
    if (!waitForEditScreen(*desktop, windowLimitMs))
        return failure("the edit opened, but the screen still shows the projects");
    return {};
}

std::string ProgramSession::startWithANewEdit(const std::string& projectName)
{
    // The three steps depend on each other: a running program, then a project in it, then that
    // project's row to double-click. The first failure is handed on unchanged.
    if (auto f = start("first start"); !f.empty())
        return f;
    if (auto f = newProject(projectName); !f.empty())
        return f;
    return openTheEdit(firstMediaRow);
}

std::string ProgramSession::quit(const std::string& why)
{
    desktop->click(exitButton.x, exitButton.y);
    if (auto f = program->waitForCleanExit(exitLimitMs); !f.empty())
        return failure(why + ": " + f);
    return {};
}

} // namespace e2e
