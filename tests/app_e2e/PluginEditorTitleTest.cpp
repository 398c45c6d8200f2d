// The real brevalune program under a window manager (openbox) with a real
// plug-in's own editor open: the bar glued to the editor's top edge, with the
// filter's name and its "hide" and "lock" buttons, must be on the screen
// above the full-screen main window, and work. (Without a window manager
// nothing restacks the windows; the X11 tests of the editor cover that case.)

// GoogleTest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/app_e2e/SessionSupport.h"
#include "library/core/File.h"
#include "library/core/PropertiesFile.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XvfbServer.h"

#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace e2e
{
namespace
{

// A Debian VST 2 plug-in whose editor draws on X11.
constexpr const char* pluginFile = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";

// the filter chooser's tree: the built-in types first, then the one scanned plug-in
constexpr int pluginRow = 13;

// The bar: 24 pixels high, in the colour scheme's default title-bar colour;
// its "hide" button (two heights wide) 5 pixels from its right end.
constexpr int barHeight = 24;
constexpr uint32_t barColour = 0xffa1bfd0u;

std::string editFileIn(const std::string& folder)
{
    const auto edits = filesEndingWith(folder, ".bvxedit");
    return edits.empty() ? std::string() : edits.back();
}

bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && static_cast<bool>(out);
}

class PluginEditorTitle : public ::testing::Test
{
protected:
    std::unique_ptr<ProgramUnderTest> program;
    std::string trace;

    void note(const std::string& text) { trace += "\n  - " + text; }

    std::string failure(const std::string& why) const { return describeFailure(why, trace, program.get()); }

    /** Index in the stacking order (bottom first) of the window with that id; -1 when not shown. */
    static int stackIndex(const std::vector<ClientWindow>& windows, Window id)
    {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i].id == id)
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(PluginEditorTitle, UnderOpenboxTheEditorsTitleBarShowsAboveTheMainWindowAndItsHideButtonWorks)
{
    SKIP_UNLESS_PEER_TOOL(::access(pluginFile, R_OK) == 0, std::string(pluginFile) + " is not installed");
    testsupport::XvfbServer server(screenSize);
    SKIP_UNLESS_PEER_TOOL(server.isRunning(), "no Xvfb: " + server.getFailure());
    testsupport::WindowManager wm(server.getDisplayName());
    SKIP_UNLESS_PEER_TOOL(wm.isRunning(), "no openbox: " + wm.getFailure());

    testsupport::TempHome home;
    DesktopUnderTest desktop(server.getDisplayName());
    ASSERT_TRUE(desktop.isOpen());
    const std::string songs = home.file("songs"), plugs = home.file("plugs");
    ASSERT_EQ(mkdir(songs.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(plugs.c_str(), 0700), 0);
    // one plug-in to scan, as chosen on the settings screen's plug-in page
    ASSERT_TRUE(copyFile(pluginFile, plugs + "/" + VOKA::File(pluginFile).getFileName().toCString()));
    ASSERT_EQ(mkdir(home.file("Library").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(home.file("Library/Preferences").c_str(), 0700), 0);
    {
        VOKA::PropertiesFile settings(VOKA::File(home.file("Library/Preferences/BrevaluneSettings").c_str()), 0, false);
        settings.setValue("pluginSearchPath", plugs.c_str());
        ASSERT_TRUE(settings.saveIfNeeded());
    }
    auto picture = [&](const std::string& step) {
        return desktop.writeScreenshot("app_e2e_plugin_editor_title_openbox_" + step);
    };

    // started, full-screen, with the plug-in scanned
    program = std::make_unique<ProgramUnderTest>(home.path(), songs, server.getDisplayName());
    ASSERT_EQ(program->getStartFailure(), "");
    ASSERT_NE(desktop.waitForWindow("Brevalune", startLimitMs).id, 0u) << failure("the main window never showed");
    ASSERT_TRUE(program->waitForLog("finished init sequence..", program->getStartMark(), startLimitMs))
        << failure("start-up did not finish");
    const Area screen = desktop.getScreenArea();
    ClientWindow main;
    ASSERT_TRUE(desktop.waitUntil(
        [&] {
            main = desktop.findWindow("Brevalune");
            return main.bounds.x == 0 && main.bounds.y == 0 && main.bounds.w == screen.w && main.bounds.h == screen.h;
        },
        windowLimitMs))
        << failure("the main window does not cover the screen: " + describe(main.bounds));

    // a new project, and its edit opened
    auto before = desktop.getClientWindows();
    desktop.click(newProjectButton.x, newProjectButton.y);
    const ClientWindow dialogue = desktop.waitForNewWindow(before, windowLimitMs, "Create new project");
    ASSERT_NE(dialogue.id, 0u) << failure("\"new project..\" opened no dialogue");
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.isInside(desktop.getFocus(), dialogue.id); }, windowLimitMs))
        << failure("the new-project dialogue did not get the keyboard");
    desktop.waitForStillness(dialogue.bounds, windowLimitMs);
    // its name field, from the dialogue's top-left corner, shows what is typed
    const Area nameField = nameFieldOf(dialogue);
    const std::string typed = desktop.typeIntoField(nameField, "song", windowLimitMs);
    ASSERT_EQ(typed, "") << failure("the new-project dialogue's name field: " + typed);
    desktop.key(XK_Return);
    ASSERT_TRUE(desktop.waitForWindowGone(dialogue.id, windowLimitMs)) << failure("the dialogue stayed open");
    ASSERT_TRUE(desktop.waitUntil([&] { return !editFileIn(songs).empty(); }, windowLimitMs))
        << failure("the new project made no edit file");
    const size_t mark = program->getLogMark();
    desktop.waitForStillness({ 60, 26, 960, 730 }, windowLimitMs);
    desktop.doubleClick(firstMediaRow.x, firstMediaRow.y);
    ASSERT_TRUE(program->waitForLog("screen: edit", mark, windowLimitMs))
        << failure("double-clicking the project's edit did not open it");
    ASSERT_TRUE(waitForEditScreen(desktop, windowLimitMs)) << failure("the edit opened, but its screen never showed");

    // the plug-in put on track 1 through the filter chooser
    before = desktop.getClientWindows();
    desktop.drag(newFilterButton.x, newFilterButton.y, afterVolumeFilter.x, afterVolumeFilter.y);
    const ClientWindow chooser = desktop.waitForNewWindow(before, windowLimitMs, "filters");
    ASSERT_NE(chooser.id, 0u) << failure("dropping the new-filter button on track 1 opened no filter chooser");
    desktop.waitForStillness(chooser.bounds, windowLimitMs);
    before = desktop.getClientWindows();
    desktop.click(chooser.bounds.x + 60, chooser.bounds.y + 2 + pluginRow * chooserRowHeight + chooserRowHeight / 2);
    ASSERT_TRUE(desktop.waitForWindowGone(chooser.id, windowLimitMs)) << failure("the chooser stayed open");

    // its editor opens over the properties area, with the bar on its top edge
    ClientWindow bar, editor;
    const bool opened = desktop.waitUntil(
        [&] {
            bar = editor = {};
            for (const auto& w : desktop.getClientWindows())
                if (stackIndex(before, w.id) < 0 && w.bounds.h == barHeight)
                    bar = w;
            for (const auto& w : desktop.getClientWindows())
                if (bar.id != 0 && w.id != bar.id && w.bounds.x == bar.bounds.x
                    && w.bounds.y == bar.bounds.y + barHeight)
                    editor = w;
            return bar.id != 0 && editor.id != 0;
        },
        windowLimitMs);
    for (const auto& w : desktop.getClientWindows())
        note("window \"" + w.title + "\" at " + describe(w.bounds));
    ASSERT_TRUE(opened) << failure("no editor window with a bar on its top edge appeared");
    note("the bar at " + describe(bar.bounds) + ", the editor at " + describe(editor.bounds));

    // above the main window, in its own colour
    const auto shown = desktop.getClientWindows();
    EXPECT_GT(stackIndex(shown, bar.id), stackIndex(shown, main.id)) << failure("the bar is under the main window");
    EXPECT_GT(stackIndex(shown, editor.id), stackIndex(shown, main.id));
    const Area barLeft { bar.bounds.x + 2, bar.bounds.y + 2, 4, barHeight - 4 };
    const bool barShows = desktop.waitUntil(
        [&] {
            const auto pixels = desktop.capture(barLeft);
            return std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == barColour; });
        },
        windowLimitMs);
    desktop.waitForStillness(bar.bounds, windowLimitMs);
    const std::string shot = picture("editor_open");
    std::cout << "screenshot: " << shot << std::endl;
    ASSERT_TRUE(barShows) << failure("the bar's place on the screen does not show the bar (see " + shot + ")");

    // "hide" hides the editor and its bar, and the main window shows again where they were
    const auto editorPixels = desktop.capture(editor.bounds);
    desktop.click(bar.bounds.x + bar.bounds.w - 5 - barHeight, bar.bounds.y + barHeight / 2);
    ASSERT_TRUE(desktop.waitForWindowGone(editor.id, windowLimitMs))
        << failure("a click on the bar's \"hide\" button left the editor on the screen");
    EXPECT_TRUE(desktop.waitForWindowGone(bar.id, windowLimitMs)) << failure("the bar stayed after \"hide\"");
    EXPECT_TRUE(desktop.waitForChange(editor.bounds, editorPixels, windowLimitMs))
        << failure("the editor's place still shows the editor after \"hide\"");
    picture("editor_hidden");

    // saved, so that quitting asks nothing; then quit through the window
    const std::string editFile = editFileIn(songs);
    desktop.key(XK_s, { XK_Control_L });
    ASSERT_TRUE(desktop.waitUntil([&] { return readWholeFile(editFile).find("type=\"vst\"") != std::string::npos; },
                                  windowLimitMs))
        << failure("ctrl + S did not save the edit with its plug-in into " + editFile);
    desktop.click(exitButton.x, exitButton.y);
    const std::string ended = program->waitForCleanExit(exitLimitMs);
    EXPECT_EQ(ended, "") << failure("quitting") << "\n" << program->getOutput();
}

} // namespace
} // namespace e2e
