#pragma once

// What every end-to-end session shares: the 1280 x 1024 screen that the
// full-screen main window covers, the fixed places of its common controls
// there, how long a loaded machine may take, and the files a session makes.
#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/support/WaitLimit.h"

#include <string>
#include <vector>

namespace e2e
{

// Generous bounds for a loaded machine under the sanitisers: each wait ends
// as soon as its event comes.
constexpr int windowLimitMs = testsupport::waitLimitMs;
constexpr int startLimitMs = testsupport::waitLimitMs;
constexpr int exitLimitMs = testsupport::waitLimitMs;

constexpr const char* screenSize = "1280x1024x24";

struct Point
{
    int x, y;
};

// the part of the screen that holds still once drawn: without the tab bar's
// clock, the edit screen's input column (which drifts along the tracks) and
// the meters under the tracks' filters
constexpr Area steadyPart { 60, 26, 960, 730 };
// the tab bar, the top 26 pixels
constexpr Point exitButton { 1268, 9 };
constexpr Point projectsTab { 90, 9 };
// its window-mode and exit buttons, from the window's right edge, and the
// height of the bar's middle, whatever the window's place and size
constexpr int windowModeButtonFromRight = 54;
constexpr int exitButtonFromRight = 12;
constexpr int tabBarMiddle = 9;
// the command buttons under the screens
constexpr Point newProjectButton { 57, 781 };
// projects screen: the media list's first row
constexpr Point firstMediaRow { 329, 92 };
// edit screen: track 1's name, which selects the track
constexpr Point firstTrackName { 135, 94 };
// the name field of a dialogue that saves (new project ...), from its top-left corner
constexpr Area saveNameField { 90, 368, 400, 20 };
inline Area nameFieldOf(const ClientWindow& dialogue)
{
    return { dialogue.bounds.x + saveNameField.x, dialogue.bounds.y + saveNameField.y, saveNameField.w,
             saveNameField.h };
}
// an open dialogue's first entry, from the dialogue's top-left corner
constexpr Area openFirstEntry { 12, 72, 490, 18 };
// edit screen: the new-filter button, track 1's lane, and the place between
// the volume filter and the meter of a new edit's track 1
constexpr Point newFilterButton { 1105, 46 };
constexpr Area firstTrackLane { 165, 70, 860, 44 };
constexpr Point afterVolumeFilter { 1138, 92 };
// a place on a new edit's track 1 volume fader, below its level line, and
// the mouse wheel's notches down, which turn it down
constexpr Point fader { 1088, 104 };
constexpr int wheelDown = 5;
// the filter chooser's tree: rows of 18 pixels from 2 pixels below its top
constexpr int chooserRowHeight = 18;
// an empty part of the track area, where the mouse rests between actions
constexpr Point restingPlace { 640, 620 };
// the properties area, which shows the selected object's panel
constexpr Area propertiesArea { 225, 770, 790, 250 };

/** Waits until the edit screen is drawn (the new-filter button's green, where
    the projects screen has none) and then holds still. The program names the
    screen in its log before a slow plug-in load lets it draw the screen. */
bool waitForEditScreen(DesktopUnderTest& desktop, int limitMs);

/** Why a step failed, then what the test saw on the way (when it noted
    anything) and what the program logged and printed last (once started). */
std::string describeFailure(const std::string& why, const std::string& trace, const ProgramUnderTest* program);

/** "WxH+X+Y", for failure messages. */
std::string describe(const Area& a);

inline bool operator==(const Area& a, const Area& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

/** The value of an attribute of the first element whose text holds the
    marker (an attribute and its value), from an edit file's text; empty when none. */
std::string attributeOfElementWith(const std::string& xml, const std::string& marker, const std::string& attribute);

/** Writes the bytes as the whole file; false when any of it failed. */
bool writeFile(const std::string& path, const std::string& bytes);

/** The files of the folder whose names end with the suffix, as full paths in
    name order; empty when there are none or the folder cannot be read. */
std::vector<std::string> filesEndingWith(const std::string& folder, const std::string& suffix);

/** A 440 Hz tone as a 16-bit PCM WAV file at 44.1 kHz, at the given peak
    (of 32767), channels and length. */
std::string makeToneWav(int channels, int seconds, double peak);

} // namespace e2e
