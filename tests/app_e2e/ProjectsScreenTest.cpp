// The projects screen of the real brevalune program on a private X server:
// a new project is what the project tree, the media list and the properties
// area show, and what the area's import and the tree's archive unpacking add
// to; after a restart the tree shows the last selected project again.

// GoogleTest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/app_e2e/SessionSupport.h"
#include "library/core/File.h"
#include "library/core/PropertiesFile.h"
#include "library/graphics/Colours.h"
#include "model/SimpleFileArchive.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XvfbServer.h"

#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace e2e
{
namespace
{

// the project tree: rows of 20 pixels from y 30; a project's name starts 40
// pixels in, behind its icon, and is shaded red while the project is selected
constexpr int treeLeft = 6, treeFirstRowTop = 30, treeRowHeight = 20, projectIndent = 40;
// the media list's first rows, where the shown project's items are listed
constexpr Area mediaRows { 270, 75, 700, 140 };
// a project's panel: its "import material" button
constexpr Point importMaterialButton { 911, 858 };
// a popup menu's first item's centre below the menu's top
constexpr int menuFirstItem = 12;
// the properties area below the tab that names what is selected: the rows
// that show which project it is (the tab's title comes out a little
// differently when only it is redrawn)
constexpr Area panelRows { propertiesArea.x, propertiesArea.y + 16, propertiesArea.w, propertiesArea.h - 16 };

Area treeRow(int row)
{
    return { treeLeft + projectIndent, treeFirstRowTop + row * treeRowHeight, 150, treeRowHeight };
}
Point treeRowPoint(int row) { return { treeLeft + projectIndent + 30, treeFirstRowTop + row * treeRowHeight + 10 }; }

/** How many times the text occurs in the file. */
int occurrences(const std::string& path, const std::string& text)
{
    const std::string bytes = readWholeFile(path);
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
        ++n;
    return n;
}

/** The pixels of a capture close to the shade behind a selected project's name. */
int countShaded(const std::vector<uint32_t>& pixels)
{
    const uint32_t shade = VOKA::Colours::red.withSaturation(0.5f).getARGB();
    int n = 0;
    for (uint32_t p : pixels)
    {
        int worst = 0;
        for (int shift : { 0, 8, 16 })
            worst = std::max(worst, std::abs(int((p >> shift) & 0xff) - int((shade >> shift) & 0xff)));
        n += worst <= 6 ? 1 : 0;
    }
    return n;
}

/** Whether a capture of the panel's rows shows a project's panel: its white
    text fields fill more than a tenth of them, which the empty "(nothing
    currently selected)" panel and the bare area before it do not. */
bool showsAProjectPanel(const std::vector<uint32_t>& pixels)
{
    int light = 0;
    for (uint32_t p : pixels)
        light += ((p >> 16) & 0xff) >= 0xf0 && ((p >> 8) & 0xff) >= 0xf0 && (p & 0xff) >= 0xf0 ? 1 : 0;
    return light > panelRows.w * panelRows.h / 10;
}

struct Session
{
    Session(const std::string& displayName, const std::string& wmName)
        : desktop(displayName), display(displayName), label(wmName)
    {}

    testsupport::TempHome home;
    DesktopUnderTest desktop;
    std::string display, label;
    std::unique_ptr<ProgramUnderTest> program;
    std::string songsFolder;
    std::string trace;

    void note(const std::string& text) { trace += "\n  - " + text; }
    std::string picture(const std::string& step)
    {
        return desktop.writeScreenshot("app_e2e_projects_" + label + "_" + step);
    }

    std::string failure(const std::string& why) { return describeFailure(why, trace, program.get()); }

    std::string start(const std::string& why)
    {
        program = std::make_unique<ProgramUnderTest>(home.path(), songsFolder, display);
        if (!program->getStartFailure().empty())
            return program->getStartFailure();
        if (desktop.waitForWindow("Brevalune", startLimitMs).id == 0)
            return failure(why + ": the main window \"Brevalune\" was never mapped");
        if (!program->waitForLog("finished init sequence..", program->getStartMark(), startLimitMs))
            return failure(why + ": start-up did not finish");
        const Area screen = desktop.getScreenArea();
        if (!desktop.waitUntil(
                [&] {
                    const ClientWindow w = desktop.findWindow("Brevalune");
                    return w.bounds.x == 0 && w.bounds.y == 0 && w.bounds.w == screen.w && w.bounds.h == screen.h;
                },
                windowLimitMs))
            return failure(why + ": the main window does not cover the screen");
        desktop.waitForStillness(steadyPart, windowLimitMs);
        return {};
    }

    /** The area's pixels once the mouse rests off every control (whose
        pop-up help would cover the panel) and the area and the panel hold
        still; empty when they did not within the limit. */
    std::vector<uint32_t> captureAtRest(const Area& area)
    {
        desktop.moveTo(restingPlace.x, restingPlace.y);
        if (!desktop.waitForStillness(area, windowLimitMs) || !desktop.waitForStillness(propertiesArea, windowLimitMs))
            return {};
        return desktop.capture(area);
    }

    /** The panel's rows once, with the mouse at rest, they show a project's
        panel other than the one given (none when empty) and hold still;
        empty when they did not within the limit. The panel follows the tree
        a posted message later, so neither the tree nor a change from an
        earlier capture says that it has caught up. */
    std::vector<uint32_t> projectPanelOtherThan(const std::vector<uint32_t>& other)
    {
        desktop.moveTo(restingPlace.x, restingPlace.y);
        return desktop.waitForSettled(
            panelRows, [&](const std::vector<uint32_t>& now) { return now != other && showsAProjectPanel(now); },
            windowLimitMs);
    }

    /** The window the last action opened, with the keyboard focus in it. */
    std::string expectWindow(const std::vector<ClientWindow>& before, const std::string& title, ClientWindow& found)
    {
        found = desktop.waitForNewWindow(before, windowLimitMs, title);
        if (found.id == 0)
            return "no window \"" + title + "\" appeared";
        if (!desktop.waitUntil([&] { return desktop.isInside(desktop.getFocus(), found.id); }, windowLimitMs))
            return "the window \"" + title + "\" did not get the keyboard focus (it is with " + desktop.describeFocus()
                   + ")";
        desktop.waitForStillness(found.bounds, windowLimitMs);
        return {};
    }

    /** "new project..", the name typed into its dialogue, return; done once
        the properties area shows a project's panel other than the one of the
        project selected before (none when empty). The program writes the
        project file before it selects the project and refreshes the tree,
        and the panel follows a posted message later still, so the file says
        nothing of what the user sees. */
    std::string newProject(const std::string& name, const std::vector<uint32_t>& panelBefore)
    {
        const auto before = desktop.getClientWindows();
        desktop.click(newProjectButton.x, newProjectButton.y);
        ClientWindow dialogue;
        if (auto f = expectWindow(before, "Create new project", dialogue); !f.empty())
            return failure("\"new project..\": " + f);
        const Area nameField = nameFieldOf(dialogue);
        if (auto f = desktop.typeIntoField(nameField, name, windowLimitMs); !f.empty())
            return failure("the new-project dialogue's name field: " + f);
        picture("new_project_" + name);
        desktop.key(XK_Return);
        if (!desktop.waitForWindowGone(dialogue.id, windowLimitMs))
            return failure("the new-project dialogue stayed open after return");
        // off "new project..", which the dialogue left under the mouse and
        // whose pop-up help would cover the panel
        desktop.moveTo(restingPlace.x, restingPlace.y);
        const std::string file = songsFolder + "/" + name + ".brevalune";
        if (!desktop.waitUntil([&] { return ::access(file.c_str(), F_OK) == 0; }, windowLimitMs))
            return failure("no project file " + file + " appeared");
        if (projectPanelOtherThan(panelBefore).empty())
            return failure("after \"new project..\" the properties area never came to show the project \"" + name
                           + "\"");
        return {};
    }

    /** A menu opened by the last action, its first item chosen, then the file
        chooser it opens with its first entry taken. */
    std::string chooseFirstItemThenFirstFile(const std::vector<ClientWindow>& before, const std::string& chooserTitle,
                                             const std::string& step)
    {
        const ClientWindow menu = desktop.waitForNewWindow(before, windowLimitMs, "menu");
        if (menu.id == 0)
            return failure(step + ": no menu opened");
        desktop.waitForStillness(menu.bounds, windowLimitMs);
        picture(step + "_menu");
        const auto beforeChooser = desktop.getClientWindows();
        desktop.click(menu.bounds.x + 60, menu.bounds.y + menuFirstItem);
        ClientWindow chooser;
        if (auto f = expectWindow(beforeChooser, chooserTitle, chooser); !f.empty())
            return failure(step + ": " + f);
        picture(step + "_chooser");
        desktop.key(XK_Down);
        desktop.waitForStillness(chooser.bounds, windowLimitMs);
        desktop.key(XK_Return);
        if (!desktop.waitForWindowGone(chooser.id, windowLimitMs))
            return failure(step + ": the chooser \"" + chooserTitle + "\" stayed open after return");
        desktop.waitForStillness(steadyPart, windowLimitMs);
        return {};
    }

    /** The tree comes to shade the row's name, and no other project row's. */
    std::string expectShadedRow(int row, int numProjectRows, const std::string& what)
    {
        desktop.moveTo(restingPlace.x, restingPlace.y);
        std::string wrong;
        std::vector<std::string> seen;
        const bool shown = desktop.waitUntil(
            [&] {
                wrong.clear();
                seen.clear();
                for (int r = 1; r <= numProjectRows; ++r)
                {
                    const Area area = treeRow(r);
                    const int shaded = countShaded(desktop.capture(area));
                    seen.push_back("tree row " + std::to_string(r) + " at " + describe(area) + ": "
                                   + std::to_string(shaded) + " shaded pixels");
                    if (wrong.empty() && (r == row) != (shaded > area.w * area.h / 4))
                        wrong = "the tree's row " + std::to_string(r)
                                + (r == row ? " is not shaded as the selected project" : " is shaded too");
                }
                return wrong.empty();
            },
            windowLimitMs);
        for (const auto& line : seen)
            note(line);
        return shown ? std::string() : failure(what + ": " + wrong);
    }

    std::string quit(const std::string& why)
    {
        const ClientWindow main = desktop.findWindow("Brevalune");
        desktop.click(exitButton.x, exitButton.y);
        if (auto f = program->waitForCleanExit(exitLimitMs); !f.empty())
            return failure(why + ": " + f);
        if (main.id != 0 && !desktop.waitForWindowGone(main.id, windowLimitMs))
            return failure(why + ": the main window stayed on screen");
        return {};
    }
};

//==============================================================================
// Two projects made through "new project..": the second is what the tree and
// the properties area show, and the area's "import material" adds the WAV
// to it, not to the first one, which was selected before.
std::string newProjectThenImportFromThePanel(Session& s)
{
    if (auto f = s.start("first start"); !f.empty())
        return f;
    if (auto f = s.newProject("first", {}); !f.empty())
        return f;
    // the user picks "first" in the tree: its panel shows
    s.desktop.click(treeRowPoint(1).x, treeRowPoint(1).y);
    const auto firstPanel = s.projectPanelOtherThan({});
    if (firstPanel.empty())
        return s.failure("after \"first\" was clicked the properties area shows no project's panel");
    s.picture("1_first_selected");
    if (auto f = s.expectShadedRow(1, 1, "\"first\" clicked"); !f.empty())
        return f;

    if (auto f = s.newProject("second", firstPanel); !f.empty())
        return f;
    const auto panelAfterNew = s.projectPanelOtherThan(firstPanel);
    if (panelAfterNew.empty())
        return s.failure("after \"new project..\" the properties area still shows the project \"first\"");
    s.picture("1_second_created");
    if (auto f = s.expectShadedRow(2, 2, "after \"new project..\""); !f.empty())
        return f;
    // the panel is the one a click on the new project's row shows
    s.desktop.click(treeRowPoint(2).x, treeRowPoint(2).y);
    s.desktop.moveTo(restingPlace.x, restingPlace.y);
    std::vector<uint32_t> secondPanel;
    if (!s.desktop.waitUntil(
            [&] {
                secondPanel = s.desktop.capture(panelRows);
                return secondPanel == panelAfterNew;
            },
            windowLimitMs))
        return s.failure("after \"new project..\" the properties area differs from the new project's own panel ("
                         + describeDifferences(panelRows, panelAfterNew, secondPanel) + ")");

    // "import material" > "import an audio or midi file...", the WAV
    const auto media = s.captureAtRest(mediaRows);
    if (media.empty())
        return s.failure("the media list never held still before the import");
    const auto before = s.desktop.getClientWindows();
    s.desktop.click(importMaterialButton.x, importMaterialButton.y);
    if (auto f = s.chooseFirstItemThenFirstFile(before, "Select a file to import..", "1_import"); !f.empty())
        return f;
    if (!s.desktop.waitForChange(mediaRows, media, windowLimitMs))
        return s.failure("the media list did not change after importing the WAV");
    s.picture("1_imported");
    if (auto f = s.expectShadedRow(2, 2, "after the import"); !f.empty())
        return f;
    // (the field or button the mouse or keyboard last touched may be drawn
    // a little differently; another project's panel differs far more)
    const auto panelAfterImport = s.captureAtRest(panelRows);
    if (panelAfterImport.empty())
        return s.failure("the properties area never held still after the import");
    if (countDifferences(panelAfterImport, secondPanel) >= countDifferences(panelAfterImport, firstPanel))
        return s.failure("after the import the properties area no longer shows the project \"second\" ("
                         + describeDifferences(panelRows, panelAfterImport, secondPanel) + ")");

    if (auto f = s.quit("quitting after the import"); !f.empty())
        return f;
    const std::string first = s.songsFolder + "/first.brevalune", second = s.songsFolder + "/second.brevalune";
    if (occurrences(second, "tone") == 0)
        return s.failure("the imported WAV is not an item of the project \"second\" (" + second + ")");
    if (occurrences(first, "tone") != 0)
        return s.failure("the imported WAV went into the project \"first\", which was selected before");
    return {};
}

// After a restart the tree is open down to "second" and shades it; then
// "unpack an archive into this project..." on "first" adds the archive's
// project's items to "first".
std::string restartThenUnpackAnArchiveIntoAProject(Session& s)
{
    // the archive: the project "second" (with its WAV item) and the WAV, made
    // by the program's own archive writer
    const std::string archivePath = s.home.file("Documents/second.bvxarch");
    {
        SimpleFileArchive archive(VOKA::File(archivePath.c_str()), SimpleFileArchive::standardTag);
        const VOKA::File project((s.songsFolder + "/second.brevalune").c_str());
        const VOKA::File wav(s.home.file("Documents/tone.wav").c_str());
        if (!archive.addFile(project, project.getParentDirectory(), ArchiveCompression::gzip)
            || !archive.addFile(wav, wav.getParentDirectory(), ArchiveCompression::gzip) || !archive.writeIndex())
            return "the archive " + archivePath + " could not be written";
    }

    if (auto f = s.start("second start"); !f.empty())
        return f;
    s.picture("2_restarted");
    if (auto f = s.expectShadedRow(2, 2, "after the restart"); !f.empty())
        return f;

    const std::string first = s.songsFolder + "/first.brevalune";
    const auto media = s.captureAtRest(mediaRows);
    if (media.empty())
        return s.failure("the media list never held still after the restart");
    const auto before = s.desktop.getClientWindows();
    s.desktop.click(treeRowPoint(1).x, treeRowPoint(1).y, 3);
    if (auto f = s.chooseFirstItemThenFirstFile(before, "Select the archive to import..", "2_unpack"); !f.empty())
        return f;
    if (!s.desktop.waitForChange(mediaRows, media, windowLimitMs))
        return s.failure("the media list did not change after unpacking the archive into \"first\"");
    s.picture("2_unpacked");
    if (auto f = s.expectShadedRow(1, 2, "after unpacking into \"first\""); !f.empty())
        return f;
    if (auto f = s.quit("quitting after unpacking"); !f.empty())
        return f;
    if (occurrences(first, "tone") == 0)
        return s.failure("the archive's WAV item did not join the project \"first\" (" + first + ")");
    if (::access(s.songsFolder.c_str(), F_OK) != 0 || ::access((s.songsFolder + "/tone.wav").c_str(), F_OK) != 0)
        return s.failure("the archive's WAV was not unpacked beside the project \"first\"");
    return {};
}

class ProjectsScreen : public ::testing::TestWithParam<bool>
{};

TEST_P(ProjectsScreen, ANewProjectIsShownEverywhereAndTakesWhatIsImportedOrUnpacked)
{
    testsupport::XvfbServer server(screenSize);
    SKIP_UNLESS_PEER_TOOL(server.isRunning(), "no Xvfb: " + server.getFailure());
    std::unique_ptr<testsupport::WindowManager> wm;
    if (GetParam())
    {
        wm = std::make_unique<testsupport::WindowManager>(server.getDisplayName());
        SKIP_UNLESS_PEER_TOOL(wm->isRunning(), "no openbox: " + wm->getFailure());
    }

    Session s(server.getDisplayName(), GetParam() ? "openbox" : "no_wm");
    ASSERT_TRUE(s.desktop.isOpen());
    s.songsFolder = s.home.file("songs");
    ASSERT_EQ(mkdir(s.songsFolder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(s.home.file("Documents").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(s.home.file("Documents/tone.wav"), makeToneWav(1, 1, 12000.0)));
    // an empty plug-in folder: nothing to scan
    ASSERT_EQ(mkdir(s.home.file("Library").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(s.home.file("Library/Preferences").c_str(), 0700), 0);
    {
        VOKA::PropertiesFile settings(VOKA::File(s.home.file("Library/Preferences/BrevaluneSettings").c_str()), 0,
                                      false);
        settings.setValue("pluginSearchPath", s.home.file("Library").c_str());
        ASSERT_TRUE(settings.saveIfNeeded());
    }

    struct Step
    {
        const char* name;
        std::string (*run)(Session&);
    };
    const Step steps[] = { { "1 new project, then import from its panel", newProjectThenImportFromThePanel },
                           { "2 restart, then unpack an archive into a project",
                             restartThenUnpackAnArchiveIntoAProject } };
    for (const Step& step : steps)
    {
        const auto started = std::chrono::steady_clock::now();
        s.trace.clear();
        const std::string failure = step.run(s);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "[ " << s.label << " ] step " << step.name << ": " << (failure.empty() ? "passed" : "FAILED")
                  << " in " << ms << " ms" << std::endl;
        if (!failure.empty())
        {
            s.picture(std::string("failed_step_") + step.name[0]);
            FAIL() << "step " << step.name << " failed: " << failure;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AppEndToEnd, ProjectsScreen, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithOpenbox" : "WithoutWindowManager";
                         });

} // namespace
} // namespace e2e
