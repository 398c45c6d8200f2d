// A track renamed with letters beyond ASCII in its panel, typed as xdotool
// types them, is saved with them and shows them again after a restart.

#include "tests/app_e2e/ProgramSession.h"

#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e
{
namespace
{

// track 1's header, where its name is drawn
constexpr Area firstTrackHeader { 56, 70, 104, 44 };
// a track's panel: the text field of its "name" row
constexpr Point nameField { 400, 801 };

const std::string zoe = "Zo\xc3\xab Gr\xc3\xbc\xc3\x9f"
                        "e";

/** The name of the first track in an edit file, its references read as the program reads them. */
std::string firstTrackNameIn(const std::string& xml)
{
    VOKA::XmlParser parser { VOKA::String(xml.c_str()) };
    std::unique_ptr<VOKA::XmlElement> root(parser.getDocumentElement());
    if (root == nullptr)
        return "(not XML)";
    for (auto* e = root->getFirstChild(); e != nullptr; e = e->getNextSibling())
        if (e->matchesTag("TRACK"))
            return e->getAttribute("name").toCString();
    return "(no track)";
}

class TrackNameLetters : public ProgramSession
{
protected:
    TrackNameLetters() : ProgramSession("app_e2e_track_name_letters_") {}
};

TEST_F(TrackNameLetters, ANameWithLettersBeyondAsciiIsSavedAndShownAgainAfterARestart)
{
    usePluginFolder(home.file("Library")); // nothing to scan
    if (auto f = startWithANewEdit("song"); !f.empty())
        FAIL() << f;

    // track 1 selected: its panel shows; its name field, all of it replaced
    const auto panel = captureAtRest(propertiesArea);
    desktop->click(firstTrackName.x, firstTrackName.y);
    ASSERT_TRUE(desktop->waitForChange(propertiesArea, panel, windowLimitMs))
        << failure("clicking track 1's name showed no panel");
    picture("1_track_panel");
    const auto header = captureAtRest(firstTrackHeader);
    desktop->click(nameField.x, nameField.y);
    desktop->key(XK_a, { XK_Control_L });
    desktop->type(zoe);
    desktop->key(XK_Return);
    desktop->moveTo(restingPlace.x, restingPlace.y);
    ASSERT_TRUE(desktop->waitForChange(firstTrackHeader, header, windowLimitMs))
        << failure("typing a name in track 1's panel did not rename it");
    picture("2_renamed");
    const auto renamed = captureAtRest(firstTrackHeader);

    const std::string unsaved = readWholeFile(editFile);
    desktop->key(XK_s, { XK_Control_L });
    std::string saved;
    desktop->waitUntil(
        [&] {
            saved = readWholeFile(editFile);
            return saved != unsaved;
        },
        windowLimitMs);
    ASSERT_EQ(firstTrackNameIn(saved), zoe) << failure("the saved edit does not hold the typed name");
    ASSERT_EQ(quit("quitting after saving"), "");

    if (auto f = start("second start"); !f.empty())
        FAIL() << f;
    if (auto f = openTheEdit(firstMediaRow); !f.empty())
        FAIL() << f;
    // selected again, as it was when saved
    desktop->click(firstTrackName.x, firstTrackName.y);
    desktop->moveTo(restingPlace.x, restingPlace.y);
    std::vector<uint32_t> shown;
    const bool same = desktop->waitUntil(
        [&] {
            shown = desktop->capture(firstTrackHeader);
            return shown == renamed;
        },
        windowLimitMs);
    picture("3_reopened");
    EXPECT_TRUE(same) << failure("track 1's header differs from before the quit: "
                                 + describeDifferences(firstTrackHeader, shown, renamed));
    EXPECT_EQ(quit("quitting after reopening"), "");
    EXPECT_EQ(firstTrackNameIn(readWholeFile(editFile)), zoe);
}

} // namespace
} // namespace e2e
