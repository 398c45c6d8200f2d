// A track's volume fader moved, and nothing else, before the real program is
// quit through its window: it asks whether to save the edit, saves it when
// told to, and the next start shows the fader where it was left.

#include "tests/app_e2e/ProgramSession.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

namespace e2e
{
namespace
{

// a new edit's track 1: the top of its volume box (the filter before the
// meter) with the level line and its handle. The box's lower rows are left
// out: the pop-up help's bubble for the fader points into them, and on a
// loaded machine it can still show for a moment after the mouse has gone to
// rest.
constexpr Area firstVolumeBox { 1044, 72, 88, 26 };
// the volume filter's panel: its "volume" row, with the value and its slider
constexpr Area volumeRow { 239, 789, 480, 25 };
// the left end of the top row of track 1's and track 2's volume controls,
// clear of the pop-up help's bubble: a control under the mouse is tinted
// whole, so track 1's looks like track 2's, where the mouse never goes,
// once the program has taken the mouse's leaving
constexpr Area firstControlCorner { 1054, 75, 16, 1 };
constexpr Area secondControlCorner { 1054, 125, 16, 1 };

/** The "volume" attribute of the n-th track's volume filter in an edit file's text; empty when none. */
std::string trackVolume(const std::string& xml, int n)
{
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i)
        at = xml.find("<TRACK ", at + 1);
    return at == std::string::npos ? std::string()
                                   : attributeOfElementWith(xml.substr(at), "type=\"volume\"", "volume");
}

class FaderSaveOnQuit : public ProgramSession
{
protected:
    FaderSaveOnQuit() : ProgramSession("app_e2e_fader_save_") {}

    /** Clicks track 1's volume fader, which selects its filter and leaves
        its volume, and waits for the filter's panel; the mouse then rests.
        The fader's scale moves the pointer while the click is taken, so the
        mouse leaves only after the panel shows. */
    std::string selectTheFader()
    {
        const auto before = captureAtRest(propertiesArea);
        desktop->click(fader.x, fader.y);
        if (!desktop->waitForChange(propertiesArea, before, windowLimitMs))
            return failure("clicking track 1's volume fader showed no panel");
        desktop->moveTo(restingPlace.x, restingPlace.y);
        return {};
    }

    /** Track 1's volume box with the mouse at rest, once the program has
        taken the mouse's leaving: a busy program still paints the hover
        tint, unchanging, for a while after the mouse has gone. */
    std::vector<uint32_t> captureTheBoxAtRest()
    {
        desktop->moveTo(restingPlace.x, restingPlace.y);
        desktop->waitUntil(
            [&] { return desktop->capture(firstControlCorner) == desktop->capture(secondControlCorner); },
            windowLimitMs);
        return captureAtRest(firstVolumeBox);
    }

    /** Quits through the window, expecting the question about the changed
        edit, and answers it with "save". */
    std::string quitSaving()
    {
        desktop->click(exitButton.x, exitButton.y);
        ClientWindow question;
        desktop->waitUntil(
            [&] {
                question = desktop->findWindow("Closing Edit");
                return question.id != 0 || program->hasEnded();
            },
            windowLimitMs);
        if (question.id == 0)
            return failure(std::string("quitting after the fader was moved asked nothing about saving (the program ")
                           + (program->hasEnded() ? "ended without a word" : "shows no question") + ")");
        if (!desktop->waitUntil([&] { return desktop->isInside(desktop->getFocus(), question.id); }, windowLimitMs))
            return failure("the question \"Closing Edit\" did not get the keyboard focus");
        desktop->waitForStillness(question.bounds, windowLimitMs);
        picture("2_asked_on_quit");
        desktop->key(XK_s); // its "save" button's key
        if (auto f = program->waitForCleanExit(exitLimitMs); !f.empty())
            return failure("answering \"save\": " + f);
        return {};
    }
};

TEST_F(FaderSaveOnQuit, AMovedFaderIsAskedAboutSavedAndShownAgainAfterARestart)
{
    usePluginFolder(home.file("Library")); // nothing to scan
    if (auto f = startWithANewEdit("song"); !f.empty())
        FAIL() << f;
    const std::string unsaved = readWholeFile(editFile);

    // track 1's fader, selected, turned down with the wheel a notch at a time
    // as the panel follows: nothing else changes the edit
    ASSERT_EQ(selectTheFader(), "");
    const auto unmovedBox = captureTheBoxAtRest();
    for (int notch = 0; notch < 4; ++notch)
    {
        const auto row = desktop->capture(volumeRow);
        desktop->click(fader.x, fader.y, wheelDown);
        desktop->moveTo(restingPlace.x, restingPlace.y);
        ASSERT_TRUE(desktop->waitForChange(volumeRow, row, windowLimitMs))
            << failure("the volume filter's panel does not show the wheel's move of track 1's fader");
    }
    const auto movedBox = captureTheBoxAtRest();
    ASSERT_NE(movedBox, unmovedBox) << failure("track 1's volume fader does not show the wheel's move");
    const auto movedRow = desktop->capture(volumeRow);
    picture("1_fader_moved");

    ASSERT_EQ(quitSaving(), "");
    const std::string saved = readWholeFile(editFile);
    ASSERT_NE(saved, unsaved) << failure("the edit file was not written");
    const std::string moved = trackVolume(saved, 1), untouched = trackVolume(saved, 2);
    ASSERT_FALSE(moved.empty()) << failure("the saved edit has no volume for track 1:\n" + saved);
    EXPECT_NE(moved, untouched) << failure("track 1's saved volume is that of the untouched track 2");

    // started again: the project is selected, its one item the edit
    if (auto f = start("second start"); !f.empty())
        FAIL() << f;
    if (auto f = openTheEdit(firstMediaRow); !f.empty())
        FAIL() << f;
    // the fader and the panel's volume show what they showed before the quit
    ASSERT_EQ(selectTheFader(), "");
    std::vector<uint32_t> box, row;
    const bool same = desktop->waitUntil(
        [&] {
            box = desktop->capture(firstVolumeBox);
            row = desktop->capture(volumeRow);
            return box == movedBox && row == movedRow;
        },
        windowLimitMs);
    picture("3_reopened");
    EXPECT_TRUE(same) << failure("track 1's volume fader or its panel's volume differ from before the quit (fader: "
                                 + describeDifferences(firstVolumeBox, box, movedBox)
                                 + "; volume: " + describeDifferences(volumeRow, row, movedRow) + ")");

    // an edit only opened is not asked about
    EXPECT_EQ(quit("quitting after reopening"), "");
    EXPECT_EQ(readWholeFile(editFile), saved);
}

} // namespace
} // namespace e2e
