// The real brevalune program meeting damaged files in the user's home, on a
// private X server under openbox: what it shows, what it leaves on disk, and
// that it goes on running.

// GoogleTest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

// The library's window classes before Xlib, whose macros (KeyPress) would
// take their names.
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/PropertiesFile.h"
#include "library/graphics/Font.h"
#include "library/graphics/Image.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "tests/support/ImageChecks.h"

#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/app_e2e/SessionSupport.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XvfbServer.h"

#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Xlib's name for the key event type; here the name is the library's key class.
#undef KeyPress

namespace e2e
{
namespace
{

/** What the program says when a listed project's file does not read. */
std::string unreadableProjectMessage(const std::string& path)
{
    return "The project file:\n\n" + path
           + "\n\ncould not be read. It is shown as an empty, read-only project, and nothing will be written to it.";
}

/** The message box the library builds for that title and message, painted
    here as the program would paint it: the picture the user must see. */
std::unique_ptr<VOKA::Image> paintMessageBox(const std::string& title, const std::string& message, Area* size)
{
    // components live only where a message manager keeps them
    (void) VOKA::MessageManager::getInstance();
    // the program looks the typeface up by this name
    const VOKA::String previousFont = VOKA::Font::getDefaultSansSerifFontName();
    VOKA::Font::setDefaultSansSerifFontName("Verdana");
    VOKA::AlertWindow alert(title.c_str(), message.c_str(), 2);
    alert.addButton("ok", 0, VOKA::KeyPress(VOKA::KeyPress::escapeKey, VOKA::ModifierKeys()),
                    VOKA::KeyPress(VOKA::KeyPress::returnKey, VOKA::ModifierKeys()));
    auto picture = testsupport::paintComponent(alert);
    const VOKA::Rectangle text = alert.getTextArea();
    *size = { text.getX(), text.getY(), text.getWidth(), text.getHeight() };
    VOKA::Font::setDefaultSansSerifFontName(previousFont);
    return picture;
}

/** Pixels of the area that differ between the screen's capture of a window
    (its own coordinates) and a picture of the same size. */
int countDifferencesWith(const std::vector<uint32_t>& shown, int shownWidth, const VOKA::Image& picture,
                         const Area& within)
{
    int differing = 0;
    for (int y = within.y; y < within.y + within.h; ++y)
        for (int x = within.x; x < within.x + within.w; ++x)
        {
            const uint32_t a = shown[static_cast<size_t>(y * shownWidth + x)];
            const uint32_t b = picture.getPixelAt(x, y).getARGB() | 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 8)
                {
                    ++differing;
                    break;
                }
        }
    return differing;
}

struct Program
{
    testsupport::TempHome home;
    std::string display;
    DesktopUnderTest desktop;
    std::unique_ptr<ProgramUnderTest> program;
    std::string songsFolder;

    explicit Program(const std::string& displayName) : display(displayName), desktop(displayName) {}

    std::string failure(const std::string& why) { return describeFailure(why, {}, program.get()); }

    std::string picture(const std::string& step) { return desktop.writeScreenshot("app_e2e_damaged_" + step); }

    std::string start()
    {
        program = std::make_unique<ProgramUnderTest>(home.path(), songsFolder, display);
        return program->getStartFailure();
    }

    std::string waitUntilStarted(const std::string& why)
    {
        if (desktop.waitForWindow("Brevalune", startLimitMs).id == 0)
            return failure(why + ": the main window \"Brevalune\" was never mapped");
        if (!program->waitForLog("finished init sequence..", program->getStartMark(), startLimitMs))
            return failure(why + ": start-up did not finish (no \"finished init sequence..\" in the log)");
        return {};
    }

    std::string quitThroughTheWindow(const std::string& why)
    {
        desktop.click(exitButton.x, exitButton.y);
        if (auto f = program->waitForCleanExit(exitLimitMs); !f.empty())
            return failure(why + ": " + f);
        return {};
    }
};

//==============================================================================
// A project saved by the program itself, then cut short in the user's home:
// the next start lists it again and says, in the words the program uses,
// that it could not be read; the file stays byte for byte as it was, and the
// program goes on to its projects screen and quits cleanly.
TEST(DamagedFiles, ATruncatedProjectFileGivesItsAlertAndIsLeftAsItWas)
{
    testsupport::XvfbServer server(screenSize);
    SKIP_UNLESS_PEER_TOOL(server.isRunning(), "no Xvfb: " + server.getFailure());
    testsupport::WindowManager wm(server.getDisplayName());
    SKIP_UNLESS_PEER_TOOL(wm.isRunning(), "no openbox: " + wm.getFailure());

    Program p(server.getDisplayName());
    ASSERT_TRUE(p.desktop.isOpen());
    p.songsFolder = p.home.file("songs");
    ASSERT_EQ(mkdir(p.songsFolder.c_str(), 0700), 0);
    // no plug-ins to scan: an empty folder
    ASSERT_EQ(mkdir(p.home.file("Library").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(p.home.file("Library/Preferences").c_str(), 0700), 0);
    {
        VOKA::PropertiesFile settings(VOKA::File(p.home.file("Library/Preferences/BrevaluneSettings").c_str()), 0,
                                      false);
        settings.setValue("pluginSearchPath", p.home.file("Library").c_str());
        ASSERT_TRUE(settings.saveIfNeeded());
    }

    // a project made through the program's own dialogue, and the program quit
    ASSERT_EQ(p.start(), "");
    ASSERT_EQ(p.waitUntilStarted("first start"), "");
    const auto before = p.desktop.getClientWindows();
    p.desktop.click(newProjectButton.x, newProjectButton.y);
    const ClientWindow dialogue = p.desktop.waitForNewWindow(before, windowLimitMs, "Create new project");
    ASSERT_NE(dialogue.id, 0u) << p.failure("\"new project..\" opened no dialogue");
    ASSERT_TRUE(
        p.desktop.waitUntil([&] { return p.desktop.isInside(p.desktop.getFocus(), dialogue.id); }, windowLimitMs))
        << p.failure("the new-project dialogue did not get the keyboard");
    p.desktop.waitForStillness(dialogue.bounds, windowLimitMs);
    const Area nameField = nameFieldOf(dialogue);
    const std::string typed = p.desktop.typeIntoField(nameField, "song", windowLimitMs);
    ASSERT_EQ(typed, "") << p.failure("the new-project dialogue's name field: " + typed);
    p.desktop.key(XK_Return);
    const std::string projectFile = p.songsFolder + "/song.brevalune";
    if (!p.desktop.waitForWindowGone(dialogue.id, windowLimitMs))
    {
        p.picture("failed_new_project");
        FAIL() << p.failure("the new-project dialogue stayed open after return");
    }
    ASSERT_TRUE(p.desktop.waitUntil([&] { return ::access(projectFile.c_str(), F_OK) == 0; }, windowLimitMs))
        << p.failure("no project file " + projectFile);
    ASSERT_EQ(p.quitThroughTheWindow("quitting after making the project"), "");

    const std::string whole = readWholeFile(projectFile);
    ASSERT_GT(whole.size(), 64u) << "the saved project is too short to cut";
    ASSERT_EQ(whole.compare(0, 4, "BP01"), 0) << "not a saved project file";
    const std::string truncated = whole.substr(0, whole.size() / 2);
    ASSERT_TRUE(writeFile(projectFile, truncated));

    // the second start meets it while it loads the list of projects
    ASSERT_EQ(p.start(), "");
    const ClientWindow alert = p.desktop.waitForWindow("Opening project", startLimitMs);
    ASSERT_NE(alert.id, 0u) << p.failure("the second start showed no alert \"Opening project\"");
    EXPECT_TRUE(p.desktop.waitUntil([&] { return p.desktop.isInside(p.desktop.getFocus(), alert.id); }, windowLimitMs))
        << "the alert does not have the keyboard: " << p.desktop.describeFocus();
    p.desktop.moveTo(alert.bounds.x + alert.bounds.w / 2, alert.bounds.y + 4); // off its button
    p.desktop.waitForStillness(alert.bounds, windowLimitMs);
    p.picture("1_truncated_project_alert");

    // its text: the alert shows what a box with exactly that message shows,
    // and not what one naming another file would
    Area textArea;
    const auto expected = paintMessageBox("Opening project", unreadableProjectMessage(projectFile), &textArea);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(alert.bounds.w, expected->getWidth()) << "the alert is not laid out for that text";
    ASSERT_EQ(alert.bounds.h, expected->getHeight()) << "the alert is not laid out for that text";
    const auto shown = p.desktop.capture(alert.bounds);
    ASSERT_EQ(shown.size(), static_cast<size_t>(alert.bounds.w * alert.bounds.h));
    EXPECT_EQ(countDifferencesWith(shown, alert.bounds.w, *expected, textArea), 0)
        << "the alert's text differs from \"" << unreadableProjectMessage(projectFile) << "\"";
    EXPECT_EQ(countDifferencesWith(shown, alert.bounds.w, *expected, { 0, 0, alert.bounds.w, alert.bounds.h }), 0)
        << "the alert's icon, frame or button differ from a message box's";
    Area otherArea;
    const auto other =
        paintMessageBox("Opening project", unreadableProjectMessage(p.songsFolder + "/sang.brevalune"), &otherArea);
    EXPECT_GT(countDifferencesWith(shown, alert.bounds.w, *other, textArea), 20)
        << "the comparison does not tell one file name from another";
    EXPECT_TRUE(p.program->waitForLog("!unreadable project file, opened read-only: " + projectFile,
                                      p.program->getStartMark(), windowLimitMs));

    // answered, the start goes on and the program keeps running
    p.desktop.key(XK_Return);
    ASSERT_TRUE(p.desktop.waitForWindowGone(alert.id, windowLimitMs)) << p.failure("return did not close the alert");
    ASSERT_EQ(p.waitUntilStarted("second start"), "");
    EXPECT_FALSE(p.program->hasEnded());
    EXPECT_EQ(readWholeFile(projectFile), truncated) << "the start changed the truncated project's file";
    p.desktop.waitForStillness(p.desktop.getScreenArea(), windowLimitMs);
    p.picture("2_running_after_the_alert");

    ASSERT_EQ(p.quitThroughTheWindow("quitting after the alert"), "");
    EXPECT_EQ(readWholeFile(projectFile), truncated) << "quitting changed the truncated project's file";
}

} // namespace
} // namespace e2e
