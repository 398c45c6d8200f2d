// The real brevalune program, driven on a private X server as a musician
// would drive it: mouse and keys through XTEST, checks on what the X server
// shows. Once under openbox and once with no window manager.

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

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e
{
namespace
{

//==============================================================================
// Where things are on the 1280 x 1024 screen the test gives the program. The
// main window covers the screen; its areas are fixed proportions of it, and
// the dialogues' controls are found from the dialogues' own windows.
constexpr const char* dragonflyFolder = "/usr/lib/lxvst";

// the command buttons under the screens
constexpr Point saveButton { 57, 813 };
constexpr Point exportButton { 166, 845 };
// projects screen
constexpr int mediaRowHeight = 34;
// edit screen: track 1's filter chain
constexpr Area firstTrackFilters { 1040, 70, 200, 44 };
constexpr Point afterReverbFilter { 1175, 92 };
// track 1's boxes once it holds volume, reverb, the plug-in and the meter
constexpr Point reverbFilterBox { 1116, 87 };
constexpr Point pluginFilterBox { 1165, 87 };
// the built-in reverb's panel: its six sliders, and the "damping" one dragged to the left
constexpr Area reverbSliders { 237, 785, 340, 175 };
constexpr Point reverbDampingSlider { 440, 829 };
constexpr int reverbDampingDrag = -120;
// a plug-in's panel: its wet level, at the bottom, dragged to the left
constexpr Point pluginWetLevel { 572, 999 };
constexpr int pluginWetDrag = -60;
// its program box and dry/wet levels (the plug-in's own editor may float above the rest)
constexpr Area pluginLevels { 239, 987, 380, 26 };

// the projects screen's panel of a selected project or edit item
constexpr Point createNewEditButton { 911, 885 };
constexpr Point openForEditingButton { 911, 1000 };
// a popup menu's first item's centre below the menu's top
constexpr int menuFirstItem = 12;
// the render dialogue's controls, from its top-left corner
constexpr Point renderFormatBox { 135, 69 };
constexpr Area renderFileField { 76, 32, 490, 20 };
constexpr Point renderButton { 373, 225 };

constexpr int chooserReverbRow = 3;
constexpr int builtInFilterTypes = 13;

//==============================================================================
std::string listFolder(const std::string& folder, const std::string& suffix)
{
    std::string joined;
    for (auto& f : filesEndingWith(folder, suffix))
        joined += (joined.empty() ? "" : "\n") + f;
    return joined;
}

/** The parts of a PCM WAV file the render check needs. */
struct WavSummary
{
    bool valid = false;
    std::string problem;
    int channels = 0, rate = 0, bits = 0;
    size_t riffSize = 0;
    double seconds = 0;
    double peak = 0; // 0..1
};

WavSummary readWav(const std::string& bytes)
{
    WavSummary w;
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8
               | uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    {
        w.problem = "not a RIFF WAVE file (" + std::to_string(bytes.size()) + " bytes)";
        return w;
    }
    w.riffSize = u32(4);
    size_t at = 12;
    size_t dataAt = 0, dataSize = 0;
    while (at + 8 <= bytes.size())
    {
        const std::string id = bytes.substr(at, 4);
        const size_t size = u32(at + 4);
        if (id == "fmt " && at + 24 <= bytes.size())
        {
            w.channels = static_cast<int>(u16(at + 10));
            w.rate = static_cast<int>(u32(at + 12));
            w.bits = static_cast<int>(u16(at + 22));
        }
        else if (id == "data")
        {
            dataAt = at + 8;
            dataSize = std::min(size, bytes.size() - dataAt);
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (w.channels <= 0 || w.rate <= 0 || (w.bits != 16 && w.bits != 24 && w.bits != 32) || dataAt == 0)
    {
        w.problem = "no PCM format or data chunk";
        return w;
    }
    const size_t bytesPerSample = static_cast<size_t>(w.bits / 8);
    const size_t frames = dataSize / (bytesPerSample * static_cast<size_t>(w.channels));
    w.seconds = static_cast<double>(frames) / w.rate;
    for (size_t i = 0; i + bytesPerSample <= dataSize; i += bytesPerSample)
    {
        int64_t v = 0;
        for (size_t b = 0; b < bytesPerSample; ++b)
            v |= int64_t(uint8_t(bytes[dataAt + i + b])) << (8 * b);
        const int shift = 64 - w.bits;
        v = (v << shift) >> shift;
        w.peak = std::max(w.peak, std::fabs(static_cast<double>(v)) / std::ldexp(1.0, w.bits - 1));
    }
    w.valid = true;
    return w;
}

/** The chooser's row of the first Dragonfly reverb, from the scan's cache:
    the built-in types come first, then the plug-ins of the searched folders
    in the order the scan found them, which the cache holds last to first. */
int findPluginRow(const std::string& cache, std::string& name)
{
    const size_t firstFolder = std::min(cache.find("<SUBDIR"), cache.size());
    std::vector<std::string> names;
    for (size_t at = cache.find("<VST "); at < firstFolder; at = cache.find("<VST ", at + 1))
    {
        const size_t n = cache.find(" name=\"", at);
        if (n == std::string::npos)
            break;
        const size_t v = n + 7;
        names.push_back(cache.substr(v, cache.find('"', v) - v));
    }
    const int count = static_cast<int>(names.size());
    for (int treeIndex = 0; treeIndex < count; ++treeIndex)
    {
        const std::string& candidate = names[static_cast<size_t>(count - 1 - treeIndex)];
        if (candidate.find("Dragonfly") != std::string::npos && candidate.find("Reverb") != std::string::npos)
        {
            name = candidate;
            return builtInFilterTypes + treeIndex;
        }
    }
    return -1;
}

/** Where a capture's colour changes from one pixel to the next along its
    rows: the shapes drawn, whatever their colours. */
std::vector<uint32_t> outlines(const std::vector<uint32_t>& pixels, int width)
{
    std::vector<uint32_t> edges(pixels.size(), 0);
    for (size_t i = 1; i < pixels.size(); ++i)
        edges[i] = (i % static_cast<size_t>(width)) != 0 && pixels[i] != pixels[i - 1] ? 1 : 0;
    return edges;
}

//==============================================================================
/** Everything one session of the test carries from step to step. */
struct Session
{
    explicit Session(const std::string& displayName, const std::string& wmName)
        : desktop(displayName), display(displayName), label(wmName)
    {}

    testsupport::TempHome home;
    DesktopUnderTest desktop;
    std::string display, label;
    std::unique_ptr<ProgramUnderTest> program;

    std::string songsFolder, wavPath, projectFile, editFile, renderFile;
    std::vector<uint32_t> reverbPanel, pluginPanel, filterChain;
    std::string reverbDamping;
    std::string pluginName;
    int pluginRow = -1;
    std::string brokenEditFile, brokenEditBytes;

    /** What the step did so far, for its failure message. */
    std::string trace;
    void note(const std::string& text) { trace += "\n  - " + text; }

    std::string picture(const std::string& step) { return desktop.writeScreenshot("app_e2e_" + label + "_" + step); }

    /** Why a step failed, with what the program logged and printed last. */
    std::string failure(const std::string& why) { return describeFailure(why, trace, program.get()); }

    std::string start(const std::string& why)
    {
        program = std::make_unique<ProgramUnderTest>(home.path(), songsFolder, display);
        if (!program->getStartFailure().empty())
            return program->getStartFailure();
        const auto started = std::chrono::steady_clock::now();
        const ClientWindow main = desktop.waitForWindow("Brevalune", startLimitMs);
        if (main.id == 0)
            return failure(why + ": the main window \"Brevalune\" was never mapped");
        if (!program->waitForLog("finished init sequence..", program->getStartMark(), startLimitMs))
            return failure(why + ": start-up did not finish (no \"finished init sequence..\" in the log)");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "[ " << label << " ] " << why << ": start-up took " << ms << " ms" << std::endl;
        // it starts full-screen, once the window system has placed it
        const Area screen = desktop.getScreenArea();
        ClientWindow placed;
        if (!desktop.waitUntil(
                [&] {
                    placed = desktop.findWindow("Brevalune");
                    return placed.bounds.x == 0 && placed.bounds.y == 0 && placed.bounds.w == screen.w
                           && placed.bounds.h == screen.h;
                },
                windowLimitMs))
            return failure(why + ": the main window does not cover the screen (it is at " + describe(placed.bounds)
                           + ")");
        desktop.waitForStillness(steadyPart, windowLimitMs);
        return {};
    }

    /** The area's pixels once the mouse is off every control and the screen holds still. */
    std::vector<uint32_t> captureAtRest(const Area& area)
    {
        desktop.moveTo(restingPlace.x, restingPlace.y);
        desktop.waitForStillness(area, windowLimitMs);
        return desktop.capture(area);
    }

    /** The window the next action opens, with the keyboard focus in it. */
    std::string expectDialogue(const std::vector<ClientWindow>& before, const std::string& title, ClientWindow& found)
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

    /** Chooses the first file an open dialogue lists, with the keys. The
        dialogue reads its folder once it shows: the file must be listed
        before the down key can select it. */
    std::string chooseTheFirstFile(const ClientWindow& dialogue)
    {
        const Area firstEntry { dialogue.bounds.x + openFirstEntry.x, dialogue.bounds.y + openFirstEntry.y,
                                openFirstEntry.w, openFirstEntry.h };
        if (!desktop.waitUntil(
                [&] {
                    const auto row = desktop.capture(firstEntry);
                    return std::count(row.begin(), row.end(), row.front()) < static_cast<long>(row.size());
                },
                windowLimitMs))
            return "the dialogue \"" + dialogue.title + "\" listed no file";
        desktop.waitForStillness(firstEntry, windowLimitMs);
        const auto unselected = desktop.capture(firstEntry);
        // the keyboard is with the list of files: down selects the first
        desktop.key(XK_Down);
        if (!desktop.waitForChange(firstEntry, unselected, windowLimitMs))
            return "the down key did not select the first file (the keyboard is with " + desktop.describeFocus() + ")";
        desktop.key(XK_Return);
        if (!desktop.waitForWindowGone(dialogue.id, windowLimitMs))
            return "the dialogue \"" + dialogue.title + "\" stayed open after choosing its first file";
        return {};
    }

    std::string quitThroughTheWindow(const std::string& why)
    {
        const ClientWindow main = desktop.findWindow("Brevalune");
        const auto before = desktop.getClientWindows();
        desktop.click(exitButton.x, exitButton.y);
        if (auto f = expectCleanExit(why); !f.empty())
        {
            // a question the program asked instead of quitting
            for (const auto& w : desktop.getClientWindows())
                if (std::none_of(before.begin(), before.end(), [&](const ClientWindow& b) { return b.id == w.id; }))
                    f += "\n--- it shows a window \"" + w.title + "\" at " + describe(w.bounds)
                         + " (see the picture failed_step_)";
            return f;
        }
        if (main.id != 0 && !desktop.waitForWindowGone(main.id, windowLimitMs))
            return failure(why + ": the main window stayed on screen after the program ended");
        return {};
    }

    /** The program ends by itself, with status 0 and no sanitiser report. */
    std::string expectCleanExit(const std::string& why)
    {
        if (auto f = program->waitForCleanExit(exitLimitMs); !f.empty())
            return failure(why + ": " + f);
        return {};
    }
};

//==============================================================================
// The steps, in the order a musician takes them. Each answers why it failed,
// or nothing.

std::string firstStartScansThePlugins(Session& s)
{
    const std::string why = "first start";
    if (auto f = s.start(why); !f.empty())
        return f;
    s.picture("1_first_start");
    const std::string log = s.program->getLog().substr(s.program->getStartMark());
    if (log.find("VST scanner could not be started") != std::string::npos)
        return s.failure("the plug-in scan could not start its scanner");
    s.pluginRow = findPluginRow(readWholeFile(s.home.file("Library/Caches/Brevalune/VSTCache")), s.pluginName);
    if (s.pluginRow < 0)
        return s.failure("the plug-in scan found no Dragonfly reverb in " + std::string(dragonflyFolder));
    s.note("the chooser should show \"" + s.pluginName + "\" in row " + std::to_string(s.pluginRow));
    return {};
}

std::string chooseFilter(Session& s, const Point& dropAt, int row, const std::string& name)
{
    const auto before = s.desktop.getClientWindows();
    const auto panelBefore = s.desktop.capture(propertiesArea);
    s.desktop.drag(newFilterButton.x, newFilterButton.y, dropAt.x, dropAt.y);
    ClientWindow chooser;
    if (auto f = s.expectDialogue(before, "filters", chooser); !f.empty())
        return s.failure("dropping the new-filter button on track 1: " + f);
    s.picture("2_filter_chooser");
    s.note("the filter chooser: window \"" + chooser.title + "\" at " + describe(chooser.bounds));
    const int y = chooser.bounds.y + 2 + row * chooserRowHeight + chooserRowHeight / 2;
    // the row shows the name: some of its pixels differ from the tree's background
    const auto rowPixels = s.desktop.capture({ chooser.bounds.x + 30, y - 6, 200, 12 });
    if (std::count(rowPixels.begin(), rowPixels.end(), rowPixels.front()) == static_cast<long>(rowPixels.size()))
        return s.failure("the filter chooser shows nothing in the row of \"" + name + "\"");
    s.desktop.click(chooser.bounds.x + 60, y);
    if (!s.desktop.waitForWindowGone(chooser.id, windowLimitMs))
        return s.failure("the filter chooser stayed open after choosing \"" + name + "\"");
    if (!s.desktop.waitForChange(propertiesArea, panelBefore, windowLimitMs))
        return s.failure("no panel appeared for the new \"" + name + "\" filter");
    return {};
}

std::string buildAnEdit(Session& s)
{
    // a new project, through its dialogue
    auto before = s.desktop.getClientWindows();
    s.desktop.click(newProjectButton.x, newProjectButton.y);
    ClientWindow dialogue;
    if (auto f = s.expectDialogue(before, "Create new project", dialogue); !f.empty())
        return s.failure("\"new project..\": " + f);
    s.picture("2_new_project_dialogue");
    const Area nameField = nameFieldOf(dialogue);
    if (auto f = s.desktop.typeIntoField(nameField, "song", windowLimitMs); !f.empty())
        return s.failure("the new-project dialogue's name field: " + f);
    s.desktop.key(XK_Return);
    s.projectFile = s.songsFolder + "/song.brevalune";
    if (!s.desktop.waitForWindowGone(dialogue.id, windowLimitMs))
        return s.failure("the new-project dialogue stayed open after return");
    if (!s.desktop.waitUntil([&] { return ::access(s.projectFile.c_str(), F_OK) == 0; }, windowLimitMs))
        return s.failure("no project file named after the typed name appeared: " + s.projectFile);
    if (!s.desktop.waitUntil([&] { return !listFolder(s.songsFolder, ".bvxedit").empty(); }, windowLimitMs))
        return s.failure("the new project made no edit file in " + s.songsFolder);
    s.editFile = listFolder(s.songsFolder, ".bvxedit");

    // its edit, opened from the list of the project's items
    const size_t mark = s.program->getLogMark();
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    s.desktop.doubleClick(firstMediaRow.x, firstMediaRow.y);
    if (!s.program->waitForLog("screen: edit", mark, windowLimitMs))
        return s.failure("double-clicking the project's edit did not open it");
    if (!waitForEditScreen(s.desktop, windowLimitMs))
        return s.failure("the edit opened, but its screen never showed");
    s.picture("2_edit_opened");

    // the WAV, through the import dialogue (which starts in ~/Documents)
    const auto laneBefore = s.desktop.capture(firstTrackLane);
    before = s.desktop.getClientWindows();
    s.desktop.key(XK_a);
    if (auto f = s.expectDialogue(before, "Select a file to import..", dialogue); !f.empty())
        return s.failure("the import key: " + f);
    s.picture("2_import_dialogue");
    if (auto f = s.chooseTheFirstFile(dialogue); !f.empty())
        return s.failure("importing the WAV: " + f);
    if (!s.desktop.waitForChange(firstTrackLane, laneBefore, windowLimitMs))
        return s.failure("no clip appeared on track 1 after importing the WAV");

    // the built-in reverb, with its damping changed
    if (auto f = chooseFilter(s, afterVolumeFilter, chooserReverbRow, "Reverb"); !f.empty())
        return f;
    const auto panel = s.captureAtRest(propertiesArea);
    s.desktop.drag(reverbDampingSlider.x, reverbDampingSlider.y, reverbDampingSlider.x + reverbDampingDrag,
                   reverbDampingSlider.y);
    s.desktop.moveTo(restingPlace.x, restingPlace.y);
    if (!s.desktop.waitForChange(propertiesArea, panel, windowLimitMs))
        return s.failure("dragging the reverb's damping slider changed nothing on screen");
    s.captureAtRest(propertiesArea);
    s.reverbPanel = s.desktop.capture(reverbSliders);
    s.picture("2_reverb_changed");

    // the Dragonfly reverb after it, chosen by its name's row
    if (auto f = chooseFilter(s, afterReverbFilter, s.pluginRow, s.pluginName); !f.empty())
        return f;
    // its wet level, dragged down
    const auto pluginPanel = s.captureAtRest(propertiesArea);
    s.desktop.drag(pluginWetLevel.x, pluginWetLevel.y, pluginWetLevel.x + pluginWetDrag, pluginWetLevel.y);
    s.desktop.moveTo(restingPlace.x, restingPlace.y);
    if (!s.desktop.waitForChange(propertiesArea, pluginPanel, windowLimitMs))
        return s.failure("dragging the plug-in's wet level changed nothing on screen");
    s.pluginPanel = s.captureAtRest(pluginLevels);
    s.picture("2_plugin_changed");
    return {};
}

std::string saveAndQuit(Session& s)
{
    // the "save" button's menu, "save edit": the keyboard may be with the
    // plug-in's own editor window, which floats above the main window
    auto before = s.desktop.getClientWindows();
    s.desktop.click(saveButton.x, saveButton.y);
    const ClientWindow menu = s.desktop.waitForNewWindow(before, windowLimitMs, "menu");
    if (menu.id == 0)
        return s.failure("the save button opened no menu");
    s.note("the save menu: window \"" + menu.title + "\" at " + describe(menu.bounds));
    s.desktop.waitForStillness(menu.bounds, windowLimitMs);
    s.desktop.click(menu.bounds.x + 60, menu.bounds.y + menuFirstItem);
    auto has = [](const std::string& text, const char* what) { return text.find(what) != std::string::npos; };
    std::string now;
    if (!s.desktop.waitUntil(
            [&] {
                now = readWholeFile(s.editFile);
                return has(now, "type=\"reverb\"") && has(now, "type=\"vst\"");
            },
            windowLimitMs))
        return s.failure("\"save edit\" did not save both filters into " + s.editFile + " ("
                         + std::to_string(now.size()) + " bytes, reverb "
                         + (has(now, "type=\"reverb\"") ? "saved" : "missing") + ", plug-in "
                         + (has(now, "type=\"vst\"") ? "saved" : "missing") + ")");
    const std::string saved = readWholeFile(s.editFile);
    // the row chosen by its place in the chooser held the Dragonfly reverb
    const std::string pluginSaved = attributeOfElementWith(saved, "type=\"vst\"", "name");
    if (pluginSaved != s.pluginName)
        return s.failure("the plug-in saved is \"" + pluginSaved + "\", not the \"" + s.pluginName
                         + "\" chosen by its row in the filter chooser");
    s.reverbDamping = attributeOfElementWith(saved, "type=\"reverb\"", "damp");
    if (s.reverbDamping.empty() || std::abs(std::atof(s.reverbDamping.c_str()) - 0.5) < 0.01)
        return s.failure("the saved reverb kept its default damping (" + s.reverbDamping + ")");
    // the filters as they look with the plug-in selected, for the reopened edit
    s.filterChain = s.captureAtRest(firstTrackFilters);
    s.picture("3_saved");
    return s.quitThroughTheWindow("quitting through the window");
}

std::string reopenTheEdit(Session& s)
{
    if (auto f = s.start("second start"); !f.empty())
        return f;
    s.picture("4_second_start");
    const size_t mark = s.program->getLogMark();
    // the project is selected again; its items are the WAV and the edit, the
    // edit first when sorted by type
    s.desktop.doubleClick(firstMediaRow.x, firstMediaRow.y + mediaRowHeight);
    if (!s.program->waitForLog("screen: edit", mark, windowLimitMs))
        return s.failure("double-clicking the edit's row did not open it");
    if (!waitForEditScreen(s.desktop, windowLimitMs))
        return s.failure("the edit opened, but its screen never showed");
    s.picture("4_edit_reopened");
    const auto lane = s.desktop.capture(firstTrackLane);
    if (std::count(lane.begin(), lane.end(), lane.front()) > static_cast<long>(lane.size()) * 99 / 100)
        return s.failure("track 1 shows no clip after reopening");
    // each filter's panel shows the value it was given
    s.desktop.click(reverbFilterBox.x, reverbFilterBox.y);
    s.desktop.waitForStillness(propertiesArea, windowLimitMs);
    const auto reverbPanel = s.captureAtRest(reverbSliders);
    s.picture("4_reverb_panel");
    if (reverbPanel != s.reverbPanel)
        return s.failure("the reverb's sliders differ from before the quit ("
                         + describeDifferences(reverbSliders, reverbPanel, s.reverbPanel)
                         + "): its damping did not come back");
    const auto reverbShown = s.desktop.capture(propertiesArea);
    s.desktop.click(pluginFilterBox.x, pluginFilterBox.y);
    if (!s.desktop.waitForChange(propertiesArea, reverbShown, windowLimitMs))
        return s.failure("clicking the plug-in's box on track 1 did not show its panel");
    // a click on the wet level (no drag) lights it as the drag left it
    s.desktop.click(pluginWetLevel.x, pluginWetLevel.y);
    const auto pluginPanel = s.captureAtRest(pluginLevels);
    s.picture("4_plugin_panel");
    // the texts and the level's bar in the same places; the colour of the
    // text under the mouse may differ
    const int moved = countDifferences(outlines(pluginPanel, pluginLevels.w), outlines(s.pluginPanel, pluginLevels.w));
    if (moved > 20)
        return s.failure("the plug-in's program and levels differ from before the quit (" + std::to_string(moved)
                         + " outline pixels; " + describeDifferences(pluginLevels, pluginPanel, s.pluginPanel)
                         + "): an error, or its wet level did not come back");
    // both filters (the plug-in selected, as when saved), drawn as before the quit: none missing, none marked as failed
    // (a pixel or two of the boxes' edges may round differently; a missing
    // filter or an error mark changes far more)
    const auto chain = s.captureAtRest(firstTrackFilters);
    if (countDifferences(chain, s.filterChain) > 8)
        return s.failure("track 1's filters look different after reopening ("
                         + describeDifferences(firstTrackFilters, chain, s.filterChain)
                         + "; see the pictures 3_saved and 4_edit_reopened)");
    return {};
}

std::string renderToWav(Session& s)
{
    // export > "create an audio file..." opens the render dialogue
    auto before = s.desktop.getClientWindows();
    s.desktop.click(exportButton.x, exportButton.y);
    ClientWindow menu = s.desktop.waitForNewWindow(before, windowLimitMs, "menu");
    if (menu.id == 0)
        return s.failure("the export button opened no menu");
    s.note("the export menu: window \"" + menu.title + "\" at " + describe(menu.bounds));
    s.desktop.waitForStillness(menu.bounds, windowLimitMs);
    s.picture("5_export_menu");
    before = s.desktop.getClientWindows();
    s.desktop.click(menu.bounds.x + 60, menu.bounds.y + menuFirstItem);
    ClientWindow dialogue;
    if (auto f = s.expectDialogue(before, "Rendering", dialogue); !f.empty())
        return s.failure("\"create an audio file...\": " + f);
    s.picture("5_render_dialogue");

    // WAV instead of the default AIFF: the format box's second entry
    before = s.desktop.getClientWindows();
    const Area fileField { dialogue.bounds.x + renderFileField.x, dialogue.bounds.y + renderFileField.y,
                           renderFileField.w, renderFileField.h };
    const auto fileName = s.desktop.capture(fileField);
    s.desktop.click(dialogue.bounds.x + renderFormatBox.x, dialogue.bounds.y + renderFormatBox.y);
    ClientWindow formats = s.desktop.waitForNewWindow(before, windowLimitMs, "combo box popup");
    if (formats.id == 0)
        return s.failure("clicking the render dialogue's format box opened no list of formats");
    s.note("the list of formats: window \"" + formats.title + "\" at " + describe(formats.bounds));
    s.desktop.waitForStillness(formats.bounds, windowLimitMs);
    s.picture("5_render_formats");
    // two entries, "AIFF file" then "WAV file", share the list's height; the
    // entry under the mouse lights up before the click
    const Point wavEntry { formats.bounds.x + 40, formats.bounds.y + formats.bounds.h * 3 / 4 };
    const auto list = s.desktop.capture(formats.bounds);
    s.desktop.moveTo(wavEntry.x, wavEntry.y);
    if (!s.desktop.waitForChange(formats.bounds, list, windowLimitMs))
        s.note("the entry \"WAV file\" did not light up under the mouse");
    if (s.desktop.findWindow(formats.title).id != formats.id)
        return s.failure("the list of formats closed by itself before its entry \"WAV file\" could be clicked"
                         " (it keeps itself open only while it holds the keyboard focus, which was with "
                         + s.desktop.describeFocus() + ")");
    s.desktop.click(wavEntry.x, wavEntry.y);
    if (!s.desktop.waitForWindowGone(formats.id, windowLimitMs))
        return s.failure("the list of formats stayed open after choosing \"WAV file\"");
    if (!s.desktop.waitForChange(fileField, fileName, windowLimitMs))
        return s.failure("choosing \"WAV file\" left the file's name as it was (its extension should change)");
    s.picture("5_render_wav_chosen");

    s.renderFile = s.home.file("Documents/new edit 1.wav");
    s.desktop.click(dialogue.bounds.x + renderButton.x, dialogue.bounds.y + renderButton.y);
    if (!s.desktop.waitForWindowGone(dialogue.id, windowLimitMs))
        return s.failure("the render dialogue stayed open after \"render\"");
    WavSummary wav;
    if (!s.desktop.waitUntil(
            [&] {
                // complete once its header counts all of it
                const std::string bytes = readWholeFile(s.renderFile);
                wav = readWav(bytes);
                return wav.valid && wav.riffSize + 8 == bytes.size();
            },
            windowLimitMs))
        return s.failure("no complete WAV file appeared at " + s.renderFile + " (" + wav.problem + ")");
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    s.picture("5_rendered");
    // the two-second clip, perhaps with the reverbs' tails, and not silence
    if (wav.seconds < 1.99 || wav.seconds > 12.0)
        return s.failure("the rendered WAV lasts " + std::to_string(wav.seconds) + " s, not the edit's 2 s");
    if (wav.peak < 0.05)
        return s.failure("the rendered WAV is silent (peak " + std::to_string(wav.peak) + ")");
    return {};
}

std::string openATruncatedEdit(Session& s)
{
    // a second edit in the project, whose file then loses its second half
    size_t mark = s.program->getLogMark();
    s.desktop.click(projectsTab.x, projectsTab.y);
    if (!s.program->waitForLog("screen: projects", mark, windowLimitMs))
        return s.failure("the \"projects\" tab did not show the projects screen");
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    auto panel = s.desktop.capture(propertiesArea);
    // the edit's row, whose panel offers "create a new edit" in its project;
    // newest first, the rendered WAV and the imported one are above it
    s.desktop.click(firstMediaRow.x, firstMediaRow.y + 2 * mediaRowHeight);
    if (!s.desktop.waitForChange(propertiesArea, panel, windowLimitMs))
        return s.failure("clicking the edit's row in the project showed none of its properties");
    const std::string editsBefore = listFolder(s.songsFolder, ".bvxedit");
    panel = s.desktop.capture(propertiesArea);
    s.desktop.click(createNewEditButton.x, createNewEditButton.y);
    std::string edits;
    if (!s.desktop.waitUntil(
            [&] {
                edits = listFolder(s.songsFolder, ".bvxedit");
                return edits != editsBefore;
            },
            windowLimitMs))
        return s.failure("\"create a new edit\" made no edit file");
    std::istringstream names(edits);
    for (std::string line; std::getline(names, line);)
        if (editsBefore.find(line) == std::string::npos)
            s.brokenEditFile = line;
    if (!s.desktop.waitForChange(propertiesArea, panel, windowLimitMs))
        return s.failure("the new edit's properties never showed");
    const std::string whole = readWholeFile(s.editFile);
    s.brokenEditBytes = whole.substr(0, whole.size() / 2);
    if (s.brokenEditBytes.size() < 100 || !writeFile(s.brokenEditFile, s.brokenEditBytes))
        return s.failure("could not write the truncated edit " + s.brokenEditFile);
    s.picture("6_new_edit_selected");

    // "open for editing": the alert names the file, the edit stays closed
    const auto before = s.desktop.getClientWindows();
    mark = s.program->getLogMark();
    s.desktop.click(openForEditingButton.x, openForEditingButton.y);
    ClientWindow alert = s.desktop.waitForNewWindow(before, windowLimitMs);
    if (alert.id == 0)
        return s.failure("opening the truncated edit showed no alert (the log says: " + s.program->getLogTail(3) + ")");
    if (!s.desktop.waitUntil([&] { return s.desktop.isInside(s.desktop.getFocus(), alert.id); }, windowLimitMs))
        return s.failure("the alert about the truncated edit did not get the keyboard focus");
    s.desktop.waitForStillness(alert.bounds, windowLimitMs);
    s.picture("6_truncated_edit_alert");
    s.desktop.key(XK_Return);
    if (!s.desktop.waitForWindowGone(alert.id, windowLimitMs))
        return s.failure("return did not close the alert");
    if (s.program->getLog().find("screen: edit", mark) != std::string::npos)
        return s.failure("the truncated edit was opened as if it were whole");
    if (readWholeFile(s.brokenEditFile) != s.brokenEditBytes)
        return s.failure("opening the truncated edit changed its file");

    if (auto f = s.quitThroughTheWindow("quitting after the alert"); !f.empty())
        return f;
    if (readWholeFile(s.brokenEditFile) != s.brokenEditBytes)
        return s.failure("quitting after the alert changed the truncated edit's file");
    return {};
}

struct Step
{
    const char* name;
    std::string (*run)(Session&);
};

const Step steps[] = {
    { "1 the first start scans the installed plug-ins", firstStartScansThePlugins },
    { "2 a project, an edit, a WAV and two filters", buildAnEdit },
    { "3 save, and quit through the window", saveAndQuit },
    { "4 start again and reopen the edit", reopenTheEdit },
    { "5 render to a WAV", renderToWav },
    { "6 open a truncated edit file", openATruncatedEdit },
};

//==============================================================================
// The next session: a MIDI clip edited with undo and redo, a frozen track
// played, a take recorded from the input, and the edit archived.

// the clip's properties, once track 1 holds the MIDI clip
constexpr Point showMidiEditorButton { 250, 943 };
// track 1 opened as a MIDI editor: the upper part of its strip (below it
// the warning that nothing plays its notes may stand for a while), two
// places for notes, and where the second note is dragged to
constexpr Area midiEditorArea { 210, 75, 520, 120 };
constexpr Point firstNotePlace { 350, 160 };
constexpr Point secondNotePlace { 500, 185 };
constexpr Point secondNoteMovedTo { 600, 120 };
// track 2 and its freeze button, with track 1 as tall as its editor
constexpr Point secondTrackName { 120, 375 };
constexpr Area secondTrackLane { 210, 340, 500, 44 };
constexpr Point freezeTrackButton { 247, 885 };
// how long rendering the frozen track may take on a loaded machine
constexpr int renderLimitMs = 120000;
// the master level meter, beside the transport buttons
constexpr Area masterMeter { 1236, 927, 21, 84 };
// the column of the inputs' boxes, which drift along beside the tracks,
// and where the input's box is dropped: beside track 3 while all tracks are
// of one height, and to the right, which connects it
constexpr Area inputColumn { 0, 70, 60, 640 };
constexpr int inputColumnX = 45;
constexpr int thirdTrackY = 194;
constexpr int inputConnectedX = 75;
constexpr Area thirdTrackLane { 210, 356, 500, 40 };
// the export menu's third item, "create an archive of this edit..."
constexpr int menuArchiveItem = 64;
// the export dialogue's "export" button, from its top-left corner
constexpr Point exportDialogueButton { 373, 225 };

std::string firstInFolder(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    std::istringstream names(listFolder(folder, suffix));
    for (std::string line; std::getline(names, line);)
        if (line.compare(folder.size() + 1, prefix.size(), prefix) == 0)
            return line;
    return {};
}

/** Waits until the panel shows a button at this point: the properties panel
    follows the selection on a timer of its own. */
bool waitForPanelButton(Session& s, const Point& p, bool destructive)
{
    return s.desktop.waitUntil(
        [&] {
            const auto pixel = s.desktop.capture({ p.x, p.y, 1, 1 });
            const int r = (pixel.front() >> 16) & 0xff, g = (pixel.front() >> 8) & 0xff, b = pixel.front() & 0xff;
            // the pale red of a destructive button, the pale green of the others
            return destructive ? r > g + 40 && r > b + 40 : g > r + 8 && g > b + 8;
        },
        windowLimitMs);
}

/** The input's box dragged beside track 3 and to the right, which connects
    it there, while the tracks are all of one height and it stands still. */
std::string connectTheInputToTrack3(Session& s)
{
    // the input's box, once it has stopped drifting: the first cluster of
    // rows down its column where the box's green body shows (the logo
    // further down is grey)
    auto findInputBox = [&] {
        const auto column = s.desktop.capture({ inputColumnX, inputColumn.y, 1, inputColumn.h });
        int top = -1, bottom = -1;
        for (int y = 0; y < static_cast<int>(column.size()); ++y)
        {
            const uint32_t p = column[static_cast<size_t>(y)];
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (g > r + 8 && g > b + 8)
            {
                if (top >= 0 && y - bottom > 12) // a second green thing
                    break;
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        return top < 0 ? -1 : inputColumn.y + (top + bottom) / 2;
    };
    s.desktop.waitForStillness(inputColumn, windowLimitMs);
    const int boxY = findInputBox();
    if (boxY < 0)
        return s.failure("no input's box stands beside the tracks");
    s.desktop.drag(inputColumnX, boxY, inputConnectedX, thirdTrackY);
    // dropped, it glides to its new place
    int movedY = -1;
    const bool placed = s.desktop.waitUntil(
        [&] {
            movedY = findInputBox();
            return std::abs(movedY - thirdTrackY) <= 20;
        },
        windowLimitMs);
    s.picture("1_input_connected");
    if (!placed)
        return s.failure("the input's box, dragged from y " + std::to_string(boxY) + " to beside track 3 at y "
                         + std::to_string(thirdTrackY) + ", stands at y " + std::to_string(movedY));
    return {};
}

std::string startWithANewProject(Session& s)
{
    if (auto f = s.start("first start"); !f.empty())
        return f;
    auto before = s.desktop.getClientWindows();
    s.desktop.click(newProjectButton.x, newProjectButton.y);
    ClientWindow dialogue;
    if (auto f = s.expectDialogue(before, "Create new project", dialogue); !f.empty())
        return s.failure("\"new project..\": " + f);
    s.desktop.type("song");
    s.desktop.key(XK_Return);
    if (!s.desktop.waitForWindowGone(dialogue.id, windowLimitMs))
        return s.failure("the new-project dialogue stayed open after return");
    if (!s.desktop.waitUntil([&] { return !listFolder(s.songsFolder, ".bvxedit").empty(); }, windowLimitMs))
        return s.failure("the new project made no edit file in " + s.songsFolder);
    s.editFile = listFolder(s.songsFolder, ".bvxedit");
    const size_t mark = s.program->getLogMark();
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    // the edit's own tab, beside "settings", once the edit screen is drawn
    const Area editTab { 360, 0, 180, 20 };
    const auto tabs = s.desktop.capture(editTab);
    s.desktop.doubleClick(firstMediaRow.x, firstMediaRow.y);
    if (!s.program->waitForLog("screen: edit", mark, windowLimitMs))
        return s.failure("double-clicking the project's edit did not open it");
    if (!s.desktop.waitForChange(editTab, tabs, windowLimitMs))
        return s.failure("the edit opened, but its tab never showed");
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    return connectTheInputToTrack3(s);
}

std::string editNotesWithUndoAndRedo(Session& s)
{
    // "G" puts a new MIDI clip on the selected track
    s.desktop.click(firstTrackName.x, firstTrackName.y);
    const auto lane = s.captureAtRest(firstTrackLane);
    s.desktop.key(XK_g);
    if (!s.desktop.waitForChange(firstTrackLane, lane, windowLimitMs))
        return s.failure("\"G\" put no MIDI clip on the selected track 1");
    s.picture("7_midi_clip");
    if (!waitForPanelButton(s, showMidiEditorButton, false))
        return s.failure("the new MIDI clip's panel shows no \"show/hide midi editor\" button");
    const auto closed = s.desktop.capture(midiEditorArea);
    s.desktop.click(showMidiEditorButton.x, showMidiEditorButton.y);
    if (!s.desktop.waitForChange(midiEditorArea, closed, windowLimitMs))
        return s.failure("\"show/hide midi editor\" did not open track 1 as a MIDI editor");

    // the pencil ("D") draws two notes; the selection tool ("S") drags the second
    std::vector<uint32_t> states[4];
    states[0] = s.captureAtRest(midiEditorArea);
    s.desktop.key(XK_d);
    // each note waited for on its own: a busy program still drawing the
    // second note would otherwise pass for one at rest with only the first
    s.desktop.click(firstNotePlace.x, firstNotePlace.y);
    s.desktop.moveTo(restingPlace.x, restingPlace.y);
    if (!s.desktop.waitForChange(midiEditorArea, states[0], windowLimitMs))
        return s.failure("a click with the pencil drew no note");
    const auto oneNote = s.captureAtRest(midiEditorArea);
    s.desktop.click(secondNotePlace.x, secondNotePlace.y);
    s.desktop.moveTo(restingPlace.x, restingPlace.y);
    if (!s.desktop.waitForChange(midiEditorArea, oneNote, windowLimitMs))
        return s.failure("a second click with the pencil drew no second note");
    states[1] = s.captureAtRest(midiEditorArea);
    s.desktop.key(XK_s);
    s.desktop.drag(secondNotePlace.x + 10, secondNotePlace.y, secondNoteMovedTo.x, secondNoteMovedTo.y);
    s.desktop.moveTo(restingPlace.x, restingPlace.y);
    if (!s.desktop.waitForChange(midiEditorArea, states[1], windowLimitMs))
        return s.failure("dragging the second note with the selection tool moved nothing");
    states[2] = s.captureAtRest(midiEditorArea);
    s.picture("7_notes_moved");

    // undo takes the move back, then the second note; redo brings both again
    struct Move
    {
        const char* name;
        KeySym key;
        int expected;
    } moves[] = { { "undo the move", XK_z, 1 },
                  { "undo the second note", XK_z, -1 },
                  { "redo the second note", XK_y, 1 },
                  { "redo the move", XK_y, 2 } };
    std::vector<uint32_t> shown = states[2];
    for (const auto& m : moves)
    {
        s.desktop.key(m.key, { XK_Control_L });
        if (!s.desktop.waitForChange(midiEditorArea, shown, windowLimitMs))
            return s.failure(std::string(m.name) + " changed nothing in the MIDI editor");
        shown = s.captureAtRest(midiEditorArea);
        // a note left selected or not may differ in colour, never in place
        if (m.expected >= 0
            && countDifferences(outlines(shown, midiEditorArea.w), outlines(states[m.expected], midiEditorArea.w)) > 40)
            return s.failure(std::string(m.name) + " left the notes elsewhere ("
                             + describeDifferences(midiEditorArea, shown, states[m.expected]) + ")");
        s.picture(std::string("7_") + m.name);
    }
    return {};
}

std::string freezeATrackAndPlay(Session& s)
{
    // the tone on track 2, which is then frozen; the lane is taken once the
    // track shows selected, so that only the imported clip changes it (a
    // selection drawn late would pass for the clip, and the import would
    // then land under the later steps)
    s.desktop.click(secondTrackName.x, secondTrackName.y);
    if (!waitForPanelButton(s, freezeTrackButton, true))
        return s.failure("clicking track 2's name showed no \"freeze track\" button");
    const auto lane = s.captureAtRest(secondTrackLane);
    auto before = s.desktop.getClientWindows();
    s.desktop.key(XK_a);
    ClientWindow dialogue;
    if (auto f = s.expectDialogue(before, "Select a file to import..", dialogue); !f.empty())
        return s.failure("the import key: " + f);
    if (auto f = s.chooseTheFirstFile(dialogue); !f.empty())
        return s.failure("importing the WAV: " + f);
    if (!s.desktop.waitForChange(secondTrackLane, lane, windowLimitMs))
        return s.failure("no clip appeared on track 2 after importing the WAV");

    // the track's panel, once the imported clip's has come and gone
    if (!waitForPanelButton(s, { 250, 943 }, false))
        return s.failure("the imported clip's panel never showed");
    s.desktop.click(secondTrackName.x, secondTrackName.y);
    if (!waitForPanelButton(s, freezeTrackButton, true))
        return s.failure("clicking track 2's name showed no \"freeze track\" button");
    s.desktop.waitForStillness(propertiesArea, windowLimitMs);
    s.picture("8_track_panel");
    const std::string caches = s.home.file("Library/Caches/Brevalune");
    // the help line names the button under the mouse once it is live there
    const Area helpLine { 545, 0, 650, 20 };
    const auto help = s.desktop.capture(helpLine);
    s.desktop.moveTo(freezeTrackButton.x, freezeTrackButton.y);
    if (!s.desktop.waitForChange(helpLine, help, windowLimitMs))
        return s.failure("the help line said nothing about the \"freeze track\" button under the mouse");
    s.desktop.click(freezeTrackButton.x, freezeTrackButton.y);
    std::string freezeFile;
    size_t freezeBytes = 0;
    // The freeze renders 7 s of audio while the user waits, under the
    // sanitisers and beside the rest of the test run: bound by that work, not
    // by how long a window takes to come.
    if (!s.desktop.waitUntil(
            [&] {
                freezeFile = firstInFolder(caches, "freeze_", ".freeze");
                freezeBytes = freezeFile.empty() ? 0 : readWholeFile(freezeFile).size();
                // the header, then the tone's 2 s and about 5 s more as 32-bit stereo
                return freezeBytes > 512 + 6 * 44100 * 8;
            },
            renderLimitMs))
        return s.failure("\"freeze track\" wrote no whole freeze file into " + caches + " ("
                         + (freezeFile.empty() ? std::string("none") : std::to_string(freezeBytes) + " bytes")
                         + " after " + std::to_string(renderLimitMs / 1000) + " s)");
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    s.picture("8_frozen");

    // played, the frozen track moves the master meter
    const auto still = s.desktop.capture(masterMeter);
    s.desktop.key(XK_Home);
    s.desktop.key(XK_space);
    const bool moved = s.desktop.waitForChange(masterMeter, still, windowLimitMs);
    s.picture("8_playing_frozen");
    s.desktop.key(XK_space);
    if (!moved)
        return s.failure("playing the frozen track moved the master meter not at all");
    return {};
}

std::string recordATake(Session& s)
{
    const auto lane = s.captureAtRest(thirdTrackLane);
    s.desktop.key(XK_Home);
    s.desktop.key(XK_r);
    std::string take;
    // the input needs no sound card: the take is the null device's silence
    if (!s.desktop.waitUntil(
            [&] {
                take = firstInFolder(s.songsFolder, "audio_", ".aiff");
                return !take.empty() && readWholeFile(take).size() > 44100;
            },
            windowLimitMs))
        return s.failure("\"R\" recorded no take into " + s.songsFolder + " (the log says: " + s.program->getLogTail(3)
                         + ")");
    s.picture("9_recording");
    // the lane shows the take growing while it records; once stopped, the
    // take is a clip, selected, and the panel shows it
    const auto panel = s.desktop.capture(propertiesArea);
    s.desktop.key(XK_space);
    if (!s.desktop.waitForChange(propertiesArea, panel, windowLimitMs))
        return s.failure("stopping the recording selected no new clip");
    if (countDifferences(s.desktop.capture(thirdTrackLane), lane) == 0)
        return s.failure("stopping the recording put no clip on track 3");
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    s.picture("9_recorded");
    return {};
}

std::string archiveTheEdit(Session& s)
{
    auto before = s.desktop.getClientWindows();
    s.desktop.click(exportButton.x, exportButton.y);
    const ClientWindow menu = s.desktop.waitForNewWindow(before, windowLimitMs, "menu");
    if (menu.id == 0)
        return s.failure("the export button opened no menu");
    s.desktop.waitForStillness(menu.bounds, windowLimitMs);
    before = s.desktop.getClientWindows();
    s.desktop.click(menu.bounds.x + 60, menu.bounds.y + menuArchiveItem);
    ClientWindow dialogue;
    if (auto f = s.expectDialogue(before, "Export", dialogue); !f.empty())
        return s.failure("\"create an archive of this edit...\": " + f);
    s.picture("10_export_dialogue");
    const std::string archive = s.songsFolder + "/new edit 1.bvxarch";
    s.desktop.click(dialogue.bounds.x + exportDialogueButton.x, dialogue.bounds.y + exportDialogueButton.y);
    if (!s.desktop.waitForWindowGone(dialogue.id, windowLimitMs))
        return s.failure("the export dialogue stayed open after \"export\"");
    if (!s.desktop.waitUntil([&] { return ::access(archive.c_str(), F_OK) == 0; }, windowLimitMs))
        return s.failure("\"export\" made no archive " + archive);
    s.desktop.waitForStillness(steadyPart, windowLimitMs);
    s.picture("10_archived");
    // the archive's index names what it holds: the edit as it is on
    // screen, so the tone and the take it plays, not the empty edit the
    // project began with
    const std::string bytes = readWholeFile(archive);
    std::string index; // its names, for a failure message
    for (size_t i = bytes.size() > 600 ? bytes.size() - 600 : 0; i < bytes.size(); ++i)
        index += bytes[i] >= ' ' && bytes[i] < 127 ? bytes[i] : ' ';
    s.note("the end of the archive: " + index);
    for (const char* name : { "tone", "audio_new edit 1_track 3" })
        if (bytes.find(name) == std::string::npos)
            return s.failure("the archive holds no file named after \"" + std::string(name) + "\" ("
                             + std::to_string(bytes.size()) + " bytes): the edit went into it without its audio");
    // saved, so that quitting asks nothing
    s.desktop.key(XK_s, { XK_Control_L });
    if (!s.desktop.waitUntil([&] { return readWholeFile(s.editFile).find("type=\"midi\"") != std::string::npos; },
                             windowLimitMs))
        return s.failure("ctrl + S did not save the edit with its MIDI clip into " + s.editFile);
    return s.quitThroughTheWindow("quitting after the archive");
}

const Step nextSteps[] = {
    { "1 a new project and its edit", startWithANewProject },
    { "7 a MIDI clip, notes drawn and moved, undo and redo", editNotesWithUndoAndRedo },
    { "8 a frozen track played", freezeATrackAndPlay },
    { "9 a take recorded from the input", recordATake },
    { "10 the edit archived", archiveTheEdit },
};

//==============================================================================
/** Runs the steps in order on a private X server, under openbox or with no
    window manager, with the plug-ins of one folder to scan. */
void runSession(bool withWindowManager, const Step* first, const Step* last, const std::string& pluginFolder)
{
    testsupport::XvfbServer server(screenSize);
    SKIP_UNLESS_PEER_TOOL(server.isRunning(), "no Xvfb: " + server.getFailure());
    std::unique_ptr<testsupport::WindowManager> wm;
    if (withWindowManager)
    {
        wm = std::make_unique<testsupport::WindowManager>(server.getDisplayName());
        SKIP_UNLESS_PEER_TOOL(wm->isRunning(), "no openbox: " + wm->getFailure());
    }

    Session s(server.getDisplayName(), withWindowManager ? "openbox" : "no_wm");
    ASSERT_TRUE(s.desktop.isOpen());
    s.songsFolder = s.home.file("songs");
    ASSERT_EQ(mkdir(s.songsFolder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(s.home.file("Documents").c_str(), 0700), 0);
    s.wavPath = s.home.file("Documents/tone.wav");
    ASSERT_TRUE(writeFile(s.wavPath, makeToneWav(2, 2, 16000.0)));

    // The plug-in folder chosen as on the settings screen's plug-in page.
    // Scanning every installed folder (about 160 plug-ins, mostly LSP) takes
    // minutes under the sanitisers.
    ASSERT_EQ(mkdir(s.home.file("Library").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(s.home.file("Library/Preferences").c_str(), 0700), 0);
    {
        VOKA::PropertiesFile settings(VOKA::File(s.home.file("Library/Preferences/BrevaluneSettings").c_str()), 0,
                                      false);
        settings.setValue("pluginSearchPath",
                          pluginFolder.empty() ? s.home.file("Library").c_str() : pluginFolder.c_str());
        ASSERT_TRUE(settings.saveIfNeeded());
    }

    for (const Step* step = first; step != last; ++step)
    {
        const auto started = std::chrono::steady_clock::now();
        s.trace.clear();
        const std::string failure = step->run(s);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "[ " << s.label << " ] step " << step->name << ": " << (failure.empty() ? "passed" : "FAILED")
                  << " in " << ms << " ms" << std::endl;
        if (!failure.empty())
        {
            s.picture(std::string("failed_step_") + step->name[0]);
            FAIL() << "step " << step->name << " failed: " << failure;
        }
    }
}

class MusicianSession : public ::testing::TestWithParam<bool>
{};

TEST_P(MusicianSession, RunsEveryStepOfTheProgramAsAUserWould)
{
    runSession(GetParam(), std::begin(steps), std::end(steps), dragonflyFolder);
}

// no plug-ins: an empty folder to scan
TEST_P(MusicianSession, EditsNotesFreezesRecordsAndArchivesAsAUserWould)
{
    runSession(GetParam(), std::begin(nextSteps), std::end(nextSteps), {});
}

INSTANTIATE_TEST_SUITE_P(AppEndToEnd, MusicianSession, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithOpenbox" : "WithoutWindowManager";
                         });

} // namespace
} // namespace e2e
