// The track panel: its rows, the freeze button's majority rule, the render,
// insert and delete menus, copying and deleting tracks, moving through them
// with the keys, and the destination list.

#include "filters/LevelMeterFilter.h"
#include "library/core/BitSet.h"
#include "misc/AppSettings.h"
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/PopupMenu.h"
#include "model/Clipboard.h"
#include "model/Renderer.h"
#include "model/TrackClass.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/DeviceListComp.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
// Opens an edit of five tracks in a main window and replaces everything that would ask the user
// something with scripted answers: file chooser, alerts and popup menus. A test sets its answers
// first, selects tracks with select(), presses a panel row through set(), and then looks at the
// edit, the last menu or the last render request.
struct TrackPanelTest : public ::testing::Test
{
    // Members are destroyed in reverse order, so the temporary home, declared first, outlasts the
    // window, project and edit, and the edit goes before the window.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(0x7b, "track-panel");
    MediaObjectPtr editItem = testsupport::addTestItem(*project, 1, "edit", "Song");
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    // The id returned for every menu until a test changes it; 0 picks no item.
    int menuAnswer = 0;
    std::function<void()> whileMenuShown;       // run before the menu answers
    std::vector<std::pair<int, bool>> lastMenu; // id and active, separators left out

    void SetUp() override
    {
        auto e = parse("<EDIT><TRACK/><TRACK/><TRACK/><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        window.setCurrentEdit(edit.get());
        // The backend is shared by the whole process, so the one in place is kept for TearDown to
        // put back.
        previousChooser = filechooser::setBackend(chooser);
        // Scripted keys and alerts are also shared; leftovers from an earlier test could answer a
        // question or upset a count here.
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // The hook holds this fixture's address, so TearDown has to remove it before the fixture
        // is gone.
        PopupMenu::setShowHook([this](const PopupMenu& m) {
            // The items are recorded before the callback runs, so lastMenu shows the menu as it
            // was opened, even when the callback changes the edit.
            lastMenu.clear();
            for (int i = 0; i < m.getNumItemsIncludingSeparators(); ++i)
                if (m.getItem(i)->itemId != 0)
                    lastMenu.emplace_back(m.getItem(i)->itemId, m.getItem(i)->isActive);
            if (whileMenuShown)
                whileMenuShown();
            // Read after the callback, which may therefore still change the answer.
            return menuAnswer;
        });
    }

    /** A wave clip whose source is a real file of the project, so that a
        render of it has something to write. */
    Clip* addSoundingClip(Track& t, double start, double length)
    {
        const std::string folder = home.file("sources");
        (void) File(folder.c_str()).createDirectory();
        const auto files = testsupport::writeQuietWavFiles(folder, 1, 8.0);
        EXPECT_FALSE(files.paths.empty() || files.paths[0].empty());
        // The source is added to the project once and shared by later clips. The second part of
        // the id is the project's, the same 0x7b as in the fixture.
        if (project->getItemForId(MediaId(0x50, 0x7b)) == nullptr)
            testsupport::addTestItem(*project, 0x50, "wave", "tone", files.paths[0].c_str());

        XmlElement e("CLIP");
        e.setAttribute("type", "wave");
        e.setAttribute("start", start);
        e.setAttribute("length", length);
        e.setAttribute("offset", 0.0);
        e.setAttribute("source", MediaId(0x50, 0x7b).toString());
        auto clip = Clip::createFromXml(e, nullptr, t.getMediaId().getProjectId());
        t.addClip(clip.get());
        return clip.get();
    }

    void TearDown() override
    {
        PopupMenu::setShowHook(nullptr);
        // Clears the selection while the edit is still alive, then takes the edit from the window,
        // so the window is not left with tracks that are about to be destroyed.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    Track* track(int i) { return edit->getTrack(i); }

    Array<Selectable*> select(std::initializer_list<int> indices)
    {
        // Sets up both things the panel code works with: the window's selection and the array of
        // items. The array keeps the order of the arguments, so select({ 3, 1 }) gives the fourth
        // track first.
        window.deselectAll();
        Array<Selectable*> items;
        for (int i : indices)
        {
            window.select(track(i), true);
            items.add(track(i));
        }
        return items;
    }

    std::vector<std::string> rowNames(const Array<Selectable*>& items)
    {
        auto set = TrackClass::getInstance()->getPropertyList(items);
        std::vector<std::string> names;
        for (int i = 0; i < set.getNumProperties(); ++i)
            names.emplace_back(set.getPropertyName(i).toCString());
        return names;
    }

    // Setting a button row presses it, which is why the value may be left empty. For a row that
    // opens a menu, the hook's answer is carried out before this returns.
    void set(const Array<Selectable*>& items, const char* name, const char* value = "")
    {
        TrackClass::getInstance()->setPropertyValue(items, name, value);
    }
    String get(const Array<Selectable*>& items, const char* name)
    {
        return TrackClass::getInstance()->getPropertyValue(items, name);
    }
};
} // namespace

TEST_F(TrackPanelTest, RowsForOneTrackSeveralAndFrozenOnes)
{
    const std::vector<std::string> shared = {
        "insert into tracks<p>",  "delete marked region<p>", "devices", "selectClipsProp", "shrink", "grow",
        "mute/unmute all filters"
    };
    std::vector<std::string> one = { "name",
                                     "mute",
                                     "solo",
                                     "deleteProp",
                                     "freeze track",
                                     "render track<p>",
                                     "insert a new track",
                                     "insert a new clip<p>",
                                     "move up",
                                     "move down",
                                     "auto-advance",
                                     "advance" };
    one.insert(one.end(), shared.begin(), shared.end());
    // Rows that make sense for a single track only, such as inserting, moving and advancing, are
    // missing when several are selected.
    std::vector<std::string> several = { "name", "mute", "solo", "deleteProp", "freeze track", "render track<p>" };
    several.insert(several.end(), shared.begin(), shared.end());

    EXPECT_EQ(rowNames(select({ 1 })), one);
    EXPECT_EQ(rowNames(select({ 1, 2 })), several);

    // One frozen track among the selected ones is enough to reduce the panel to the freeze button.
    track(2)->setFrozen(true);
    ASSERT_TRUE(track(2)->isFrozen());
    EXPECT_EQ(rowNames(select({ 1, 2 })), std::vector<std::string> { "freeze track" });
    EXPECT_EQ(rowNames(select({ 2 })), std::vector<std::string> { "freeze track" });

    auto panel = TrackClass::getInstance()->getPropertyList(select({ 0 }));
    for (int i = 0; i < panel.getNumProperties(); ++i)
        if (panel.getPropertyName(i) == "devices")
        {
            auto row = panel.getProperty(i);
            EXPECT_EQ(row->getGridX(), 22);
            EXPECT_EQ(row->getGridWidth(), 10);
            EXPECT_EQ(row->getGridHeight(), 7);
        }
}

TEST_F(TrackPanelTest, TheFreezeButtonFollowsTheMajority)
{
    track(0)->setFrozen(true);
    auto two = select({ 0, 1 });
    EXPECT_EQ(get(two, "freeze track"), "freeze tracks"); // 1 of 2 is not more than half
    set(two, "freeze track");
    EXPECT_TRUE(track(0)->isFrozen());
    EXPECT_TRUE(track(1)->isFrozen());

    for (int i : { 2, 3 })
        track(i)->setFrozen(true);
    // Now tracks 2 to 4 are frozen, 3 of 4 and so more than half: the button offers to unfreeze,
    // and pressing it leaves the first track unfrozen as it was.
    track(0)->setFrozen(false);
    auto four = select({ 0, 1, 2, 3 });
    EXPECT_EQ(get(four, "freeze track"), "unfreeze tracks");
    set(four, "freeze track");
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(track(i)->isFrozen()) << i;

    // The row's name stays the same; its value is the button's label, which turns plural with
    // several tracks.
    EXPECT_EQ(get(select({ 0 }), "freeze track"), "freeze track");
    EXPECT_EQ(get(select({ 0 }), "render track<p>"), "render track<p>");
    EXPECT_EQ(get(select({ 0, 1 }), "render track<p>"), "render tracks<p>");
}

//==============================================================================
TEST_F(TrackPanelTest, RenderingToAFileWithABadExtensionRendersNothing)
{
    addClip(*track(0), 1.0, 2.0);
    // The last request outlives single tests, so "nothing rendered" is shown by an unchanged file
    // and not by an empty one.
    const File before = Renderer::getLastRequest().file;
    // Item 2 asks for a file through the chooser; item 1, used in the next test, renders into the
    // project folder without asking for one.
    menuAnswer = 2;
    chooser->queueSave(home.file("out"), "rendered.mp3");
    AlertWindow::queueScriptedKey(KeyPress::returnKey);

    set(select({ 0 }), "render track<p>");

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Render");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "Not a valid file extension!");
    EXPECT_EQ(Renderer::getLastRequest().file, before);
    // One request only: the wrong extension ends the operation and does not bring the chooser up
    // again.
    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Choose destination file for rendered tracks");
}

TEST_F(TrackPanelTest, RenderingIntoTheProjectFolderReplacesOrAddsATrack)
{
    // The project's folder is this test's own and starts empty.
    for (int i : { 0, 1, 2 })
        addSoundingClip(*track(i), 1.0 + i, 2.0);
    // A name of its own, so that the later change to "rendered tracks" can be seen.
    track(0)->setName("vocals");

    // the third track alone, replacing it
    menuAnswer = 1;
    // Queued before the press, because the question comes up and is answered while set() is still
    // running.
    AlertWindow::queueScriptedButton("replace");
    set(select({ 2 }), "render track<p>");

    const File first = Renderer::getLastRequest().file;
    // Made from the edit's name and the track's automatic name, with the space turned into an
    // underscore.
    EXPECT_EQ(first.getFileName(), "Song_track_3.aiff");
    EXPECT_EQ(first.getParentDirectory(), project->getProjectDirectory());
    EXPECT_EQ(Renderer::getLastRequest().taskName, "rendering...");
    // The range is that of the clip: the third one was added at 1.0 + 2 with a length of 2, so 3
    // to 5.
    EXPECT_DOUBLE_EQ(Renderer::getLastRequest().start, 3.0);
    EXPECT_DOUBLE_EQ(Renderer::getLastRequest().end, 5.0);
    EXPECT_TRUE(Renderer::getLastRequest().tracks[2]);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Render Track");

    ASSERT_EQ(track(2)->getNumClips(), 1);
    EXPECT_EQ(track(2)->getClip(0)->getName(), "rendered track");
    EXPECT_DOUBLE_EQ(track(2)->getClip(0)->getStart(), 3.0);
    ASSERT_EQ(track(2)->getFilterList().size(), 2);
    EXPECT_NE(dynamic_cast<VolumeAndPanFilter*>(track(2)->getFilterList().getFilter(0)), nullptr);
    EXPECT_NE(dynamic_cast<LevelMeterFilter*>(track(2)->getFilterList().getFilter(1)), nullptr);

    // the file now exists: the next render of the same track gets a number
    ASSERT_TRUE(first.getParentDirectory().createDirectory());
    // The test puts the file there itself, so the clash of names does not depend on the render
    // having written it.
    ASSERT_TRUE(first.create());
    const int before = edit->getNumTracks();
    AlertWindow::queueScriptedButton("add rendered tracks");
    set(select({ 2 }), "render track<p>");
    EXPECT_EQ(Renderer::getLastRequest().file.getFileName(), "Song_track_3(2).aiff");
    // Adding keeps the original: the rendered track goes in at index 2 and pushes it down to 3.
    EXPECT_EQ(edit->getNumTracks(), before + 1);
    ASSERT_EQ(track(2)->getNumClips(), 1);
    EXPECT_EQ(track(2)->getClip(0)->getName(), "rendered track");
    EXPECT_EQ(track(3)->getClip(0)->getName(), "rendered track"); // the original, moved down

    // rendering several tracks, replacing them, keeps the first
    AlertWindow::queueScriptedButton("replace");
    const int count = edit->getNumTracks();
    set(select({ 0, 1 }), "render track<p>");
    // Two tracks are replaced by one, so the count falls by one. The new clip starts at 1.0, the
    // earlier of the two starts 1.0 and 2.0.
    EXPECT_EQ(edit->getNumTracks(), count - 1);
    EXPECT_EQ(track(0)->getName(), "rendered tracks");
    ASSERT_EQ(track(0)->getNumClips(), 1);
    EXPECT_DOUBLE_EQ(track(0)->getClip(0)->getStart(), 1.0);

    // cancelling the question renders nothing
    const File last = Renderer::getLastRequest().file;
    AlertWindow::queueScriptedButton("cancel");
    set(select({ 0 }), "render track<p>");
    EXPECT_EQ(Renderer::getLastRequest().file, last);
}

TEST_F(TrackPanelTest, RenderRefusals)
{
    const File f(home.file("r.wav").c_str());
    // The bubble text is cleared first, so what comes back belongs to this call and not to the
    // refusal before it.
    auto refusal = [&](std::initializer_list<int> indices) {
        window.clearErrorBubbleTexts();
        Array<Track*> tracks;
        for (int i : indices)
            tracks.add(track(i));
        Track::renderTracks(tracks, f, true);
        return std::string(window.getLastErrorBubbleText().toCString());
    };

    EXPECT_EQ(refusal({ 0, 1 }), "there aren't any clips in these tracks to render");

    // Two touching clips of 0.05 cover 1.0 to 1.1 together, so there is material, but too little
    // of it.
    addClip(*track(0), 1.0, 0.05);
    addClip(*track(1), 1.05, 0.05);
    EXPECT_EQ(refusal({ 0, 1 }), "the material in the selected tracks is too short to render");

    // The third clip makes the material long enough, so that the next refusal can only come from
    // the outputs. Each later step likewise undoes its own cause before the next one is tried.
    addClip(*track(1), 3.0, 2.0);
    track(1)->getOutput().setOutputByName("track 3", false);
    EXPECT_EQ(refusal({ 0, 1 }), "This operation can only be performed with tracks which all send their output to "
                                 "the same output device or track");
    track(1)->getOutput().setOutputByName("(default audio output)", false);

    track(1)->setMute(true);
    EXPECT_EQ(refusal({ 0, 1 }), "This operation can only be performed on tracks that are not muted or soloed");
    track(1)->setMute(false);
    // This track is not among those to be rendered; a solo elsewhere in the edit is enough for a
    // refusal.
    track(3)->setSolo(true);
    EXPECT_EQ(refusal({ 0, 1 }), "This operation can only be performed on tracks that are not muted or soloed");
    track(3)->setSolo(false);

    Array<Track*> both;
    both.add(track(0));
    both.add(track(1));
    const File unknown(home.file("r.xyz").c_str());
    window.clearErrorBubbleTexts();
    Track::renderTracks(both, unknown, true);
    EXPECT_EQ(window.getLastErrorBubbleText(), "not a known file format");

    // With every cause removed the same call goes through. The empty text shows that no refusal
    // came, and the request holds the format used.
    window.clearErrorBubbleTexts();
    Track::renderTracks(both, f, true);
    EXPECT_EQ(window.getLastErrorBubbleText(), "");
    EXPECT_EQ(Renderer::getLastRequest().file, f);
    EXPECT_EQ(Renderer::getLastRequest().sampleRate, 44100);
    EXPECT_EQ(Renderer::getLastRequest().bitsPerSample, 16);
}

//==============================================================================
TEST_F(TrackPanelTest, TheInsertAndDeleteRegionMenus)
{
    // Nothing has been marked yet, so both items are shown but cannot be chosen.
    auto items = select({ 1 });
    set(items, "insert into tracks<p>");
    EXPECT_EQ(lastMenu, (std::vector<std::pair<int, bool>> { { 1, false }, { 2, false } }));

    edit->setMarkIn(2.0);
    edit->setMarkOut(4.0);
    Clipboard::getInstance()->clear();
    // The set holds no clips; its tag is enough for the menu, which together with the marked
    // region makes both items active.
    XmlElement clipSet("CLIPSET");
    Clipboard::getInstance()->addItem(&clipSet);
    set(items, "insert into tracks<p>");
    EXPECT_EQ(lastMenu, (std::vector<std::pair<int, bool>> { { 1, true }, { 2, true } }));
    Clipboard::getInstance()->clear();

    // inserting space moves later clips on the selected tracks only
    addClip(*track(1), 5.0, 1.0);
    addClip(*track(2), 5.0, 1.0);
    menuAnswer = 1;
    set(items, "insert into tracks<p>");
    // Moved by the length of the region, 4 - 2 = 2, and only on the selected track.
    EXPECT_DOUBLE_EQ(track(1)->getClip(0)->getStart(), 7.0);
    EXPECT_DOUBLE_EQ(track(2)->getClip(0)->getStart(), 5.0);
    edit->getUndoManager().undo();
    EXPECT_DOUBLE_EQ(track(1)->getClip(0)->getStart(), 5.0);

    // the region as marked at the choice: a control surface may mark it anew
    // while the menu is up
    struct Case
    {
        const char* what;
        double markIn, markOut; // at the choice
        double clipStart;       // after
    };
    // Each region is in place only once the menu is up. 3.0..3.5 moves the clip by 0.5 to 5.5; the
    // empty 4.0..4.0 leaves it at 5.0. Using the 2..4 marked beforehand would give 7.0 both times.
    for (const Case& c : { Case { "a shorter region", 3.0, 3.5, 5.5 }, Case { "an empty region", 4.0, 4.0, 5.0 } })
    {
        SCOPED_TRACE(c.what);
        edit->setMarkIn(2.0);
        edit->setMarkOut(4.0);
        whileMenuShown = [&] {
            edit->setMarkOut(c.markOut);
            edit->setMarkIn(c.markIn);
        };
        set(items, "insert into tracks<p>");
        // The callback refers to this round's case and must not be run by a later menu.
        whileMenuShown = nullptr;
        EXPECT_DOUBLE_EQ(track(1)->getClip(0)->getStart(), c.clipStart);
        // The empty region changes nothing, so there is nothing of its own to undo; an undo here
        // would reach back into an earlier step.
        if (track(1)->getClip(0)->getStart() != 5.0)
            edit->getUndoManager().undo();
        EXPECT_DOUBLE_EQ(track(1)->getClip(0)->getStart(), 5.0);
    }
    edit->setMarkIn(2.0);
    edit->setMarkOut(4.0);

    // Picks nothing, so the delete menu is only listed. The ids below are in the order shown, not
    // in numerical order.
    menuAnswer = 0;
    set(items, "delete marked region<p>");
    EXPECT_EQ(lastMenu, (std::vector<std::pair<int, bool>> { { 1, true }, { 3, true }, { 2, true }, { 4, true } }));
}

TEST_F(TrackPanelTest, DeletingTracksKeepsTheLast)
{
    auto three = select({ 0, 2, 4 });
    TrackClass::getInstance()->deleteItems(three, false);
    EXPECT_EQ(edit->getNumTracks(), 2);

    // Both remaining tracks are selected, yet one must stay, since an edit is not left without
    // tracks.
    auto all = select({ 0, 1 });
    set(all, "deleteProp");
    EXPECT_EQ(edit->getNumTracks(), 1);
    ASSERT_NE(track(0), nullptr);
}

TEST_F(TrackPanelTest, CopyingTracksMakesOneTrackSet)
{
    track(1)->setName("two");
    track(3)->setName("four");
    // Selected in reverse on purpose: the copies must come out in track order, "two" before
    // "four".
    auto items = select({ 3, 1 });
    Array<XmlElement*> out;
    TrackClass::getInstance()->copyToClipboard(items, out);
    ASSERT_EQ(out.size(), 1);
    // The elements put into the array belong to the caller; this one is freed by the pointer, the
    // next one by hand.
    std::unique_ptr<XmlElement> set(out[0]);
    EXPECT_TRUE(set->matchesTag("TRACKSET"));
    EXPECT_EQ(set->getAttribute("name"), "2 tracks");
    ASSERT_NE(set->getChild(1), nullptr);
    EXPECT_EQ(set->getChild(2), nullptr);
    EXPECT_EQ(set->getChild(0)->getAttribute("name"), "two");
    EXPECT_EQ(set->getChild(1)->getAttribute("name"), "four");

    Array<XmlElement*> single;
    TrackClass::getInstance()->copyToClipboard(select({ 0 }), single);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0]->getAttribute("name"), "1 track");
    delete single[0];

    // The old array still names two tracks, but nothing is copied: the window's selection decides,
    // not the items passed in.
    window.deselectAll();
    Array<XmlElement*> none;
    TrackClass::getInstance()->copyToClipboard(items, none);
    EXPECT_EQ(none.size(), 0);
}

TEST_F(TrackPanelTest, MovingThroughTracksWithTheKeys)
{
    auto selected = [&] {
        std::vector<int> s;
        for (int i = 0; i < edit->getNumTracks(); ++i)
            if (window.isSelected(track(i)))
                s.push_back(i);
        return s;
    };
    auto* tc = TrackClass::getInstance();

    // In the calls below, 0 goes to the track before and 1 to the one after; true as the last
    // argument keeps what is selected and adds to it. At the first and last track the selection
    // stays where it is.
    tc->selectAdjacent(select({ 0 }), 0, false);
    EXPECT_EQ(selected(), std::vector<int> { 0 });
    tc->selectAdjacent(select({ 4 }), 1, false);
    EXPECT_EQ(selected(), std::vector<int> { 4 });

    tc->selectAdjacent(select({ 2 }), 0, false);
    EXPECT_EQ(selected(), std::vector<int> { 1 });
    tc->selectAdjacent(select({ 2 }), 1, true);
    EXPECT_EQ(selected(), (std::vector<int> { 2, 3 }));

    // 4 goes to the first track. Extending from tracks 3 and 4 takes in everything between,
    // indexes 0 to 3; without extending, only index 0 remains.
    tc->selectAdjacent(select({ 2, 3 }), 4, true);
    EXPECT_EQ(selected(), (std::vector<int> { 0, 1, 2, 3 }));
    tc->selectAdjacent(select({ 2, 3 }), 4, false);
    EXPECT_EQ(selected(), std::vector<int> { 0 });
    // 5 does the same towards the last track, index 4.
    tc->selectAdjacent(select({ 2 }), 5, true);
    EXPECT_EQ(selected(), (std::vector<int> { 2, 3, 4 }));
    tc->selectAdjacent(select({ 2 }), 5, false);
    EXPECT_EQ(selected(), std::vector<int> { 4 });
    // 6 selects every track, even though the last argument does not ask for extending.
    tc->selectAdjacent(select({ 2 }), 6, false);
    EXPECT_EQ(selected(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    // 2 has no track to move to in this list, so the selection is left alone.
    tc->selectAdjacent(select({ 2 }), 2, false);
    EXPECT_EQ(selected(), std::vector<int> { 2 });
}

//==============================================================================
TEST_F(TrackPanelTest, TheDestinationListMarksAndRoutes)
{
    // Gives the two selected tracks different destinations, so that each is counted in a row of
    // its own below.
    track(0)->getOutput().setOutputByName("track 3", false);
    auto items = select({ 0, 1 });
    DeviceListComp list(items);
    const StringArray& names = list.getRowNames();
    // Four of the five tracks are listed, and the first of them is track 2, although it is itself
    // selected.
    ASSERT_EQ(names.size(), 2 + 4); // no devices here: the defaults, then the other tracks
    EXPECT_EQ(names[0], "(default audio output)");
    EXPECT_EQ(names[2], "track 2");

    int defaultRow = 0, thirdRow = -1;
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == "track 3")
            thirdRow = i;
    ASSERT_GE(thirdRow, 0);
    // The usage counts the selected tracks that send to the row: one each here, and 2 for "track
    // 3" once it has been chosen for both.
    EXPECT_EQ(list.getRowUsage(defaultRow), 1); // track 2 only
    EXPECT_EQ(list.getRowUsage(thirdRow), 1);   // track 1 only
    EXPECT_EQ(list.getRowUsage(1), 0);

    // Without a size there would be no area to draw into the picture.
    list.setSize(300, 200);
    const std::string png = testsupport::writeComponentToPng(list, "device-list");
    EXPECT_FALSE(png.empty());

    const int transactionsBefore = edit->getUndoManager().getNumTransactions();
    list.chooseRow(thirdRow);
    EXPECT_EQ(track(0)->getOutput().getDestinationTrack(), track(2));
    EXPECT_EQ(track(1)->getOutput().getDestinationTrack(), track(2));
    EXPECT_EQ(list.getRowUsage(thirdRow), 2);

    // A single undo takes back the choice for both tracks. The first still shows "track 3",
    // because it was sent there before the list was used.
    edit->getUndoManager().undo();
    EXPECT_EQ(track(1)->getOutput().getOutputName(), "(default audio output)");
    EXPECT_EQ(track(0)->getOutput().getOutputName(), "track 3");
    EXPECT_GE(edit->getUndoManager().getNumTransactions(), transactionsBefore);
}

TEST_F(TrackPanelTest, TheSelectedTracksAsBits)
{
    // The returned items are not needed: getSelectedTracks reads the window's selection, which
    // select() has set.
    select({ 1, 3 });
    BitSet bits;
    edit->getSelectedTracks(bits);
    EXPECT_FALSE(bits[0]);
    EXPECT_TRUE(bits[1]);
    EXPECT_FALSE(bits[2]);
    EXPECT_TRUE(bits[3]);
    EXPECT_FALSE(bits[4]);
}

TEST_F(TrackPanelTest, ClickLevelIsRememberedForNewEdits)
{
    edit->setClickTrackLevel(0.35f);
    EXPECT_FLOAT_EQ(edit->getClickTrackLevel(), 0.35f);
    // The level goes to the edit and also to the application settings. It was given as a float,
    // which is not exactly 0.35 as a double, hence the tolerance.
    EXPECT_NEAR(getAppSetting("lastClickTrackLevel").toDouble(), 0.35, 1e-6);
    EXPECT_TRUE(edit->hasChangedSinceSaved());
}
