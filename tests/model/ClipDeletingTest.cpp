/*
 * Checks how clips, marked regions and source files are deleted, and how copied clips are pasted,
 * by comparing each track's clip spans before and after. Popup menus never wait for a user: a hook
 * notes which items were active and returns menuAnswer, while alert boxes take their answers from
 * a queue filled beforehand. The region and delete menus work on the window's selection, so a test
 * selects clips first, sets the answer, then opens the menu. Most results are also undone to see
 * that one step restores them.
 */
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/PopupMenu.h"
#include "model/ClipDeleting.h"
#include "model/Clipboard.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/MainWindow.h"

#include <fstream>

using namespace VOKA;
using namespace edittest;

namespace
{
using Spans = std::vector<std::pair<double, double>>;

// Builds the list for calls that take the clips directly instead of the window's selection.
Array<Selectable*> items(std::initializer_list<Clip*> clips)
{
    Array<Selectable*> a;
    for (auto* c : clips)
        a.add(c);
    return a;
}

// Lists start and end in the track's own clip order, so a comparison checks that order as well as
// the exact times.
Spans spansOf(const Track& track)
{
    Spans s;
    for (int i = 0; i < track.getNumClips(); ++i)
        s.emplace_back(track.getClip(i)->getStart(), track.getClip(i)->getEnd());
    return s;
}

// Members are destroyed in reverse order, so the edit goes before the project and the window that
// it was used with.
struct ClipDeletingFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(0x7a, "deleting");
    MediaObjectPtr editItem = testsupport::addTestItem(*project, 1, "edit", "Song");
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);
    // The id of the item the next menu returns; 0 stands for closing it without a choice. The hook
    // reads it on each showing, so a test may change it between menus.
    int menuAnswer = 0;
    // Holds one entry per item, separators included, for the menu shown last.
    std::vector<bool> lastMenuActive;

    void SetUp() override
    {
        auto e = parse("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        window.setCurrentEdit(edit.get());
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        // The hook is static and captures this fixture, so TearDown has to remove it before the
        // fixture dies.
        PopupMenu::setShowHook([this](const PopupMenu& m) {
            lastMenuActive.clear();
            for (int i = 0; i < m.getNumItemsIncludingSeparators(); ++i)
                lastMenuActive.push_back(m.getItem(i)->isActive);
            return menuAnswer;
        });
    }

    void TearDown() override
    {
        PopupMenu::setShowHook(nullptr);
        // The selection holds clips of the edit, so it is emptied while they still exist and
        // before the window lets go of the edit.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    Track& track(int i) { return *edit->getTrack(i); }

    void mark(double start, double end)
    {
        edit->setMarkedRegionStart(start);
        edit->setMarkedRegionEnd(end);
    }

    // Passing true to select() adds to the selection, so several clips can end up selected
    // together.
    void selectOnly(std::initializer_list<Clip*> clips)
    {
        window.deselectAll();
        for (auto* c : clips)
            window.select(c, true);
    }

    std::string makeFile(const std::string& name)
    {
        const std::string path = home.file(name);
        // The temporary stream closes at the end of this statement, so the data is on disk when
        // the path is returned.
        std::ofstream(path) << "data";
        return path;
    }
};
} // namespace

//==============================================================================
TEST_F(ClipDeletingFixture, DeletingTheMarkedRegionOfSelectedClips)
{
    // The region is 10 long. Choice 4 cuts it out of the selected clips: 0 to 30 becomes 0 to 10
    // and 20 to 30, and the right part then moves back by 10 to 10 to 20.
    mark(10, 20);

    // move up the selected clips: the right part closes the gap
    auto* c = addClip(track(0), 0, 30);
    selectOnly({ c });
    menuAnswer = 4;
    showDeleteRegionMenu(window.getSelectedItems());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 10 }, { 10, 20 } }));
    // Only the right part stays selected after the cut.
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_EQ(window.getSelected(0), track(0).getClip(1));
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 30 } }));

    // a clip inside the region goes, nothing moves
    auto* inside = addClip(track(1), 12, 6);
    auto* later = addClip(track(1), 25, 2);
    selectOnly({ inside });
    // The answer is still 4, which moves selected clips only, so the unselected clip at 25 stays
    // although it is on the same track.
    showDeleteRegionMenu(window.getSelectedItems());
    EXPECT_EQ(spansOf(track(1)), (Spans { { 25, 27 } }));
    // The pointer to the inner clip is used again below, so undoing has to bring back the same
    // object.
    ASSERT_TRUE(edit->getUndoManager().undo());

    // choice 5: every later clip on the affected tracks, selected or not; other tracks stay
    addClip(track(2), 25, 2);
    selectOnly({ inside });
    menuAnswer = 5;
    showDeleteRegionMenu(window.getSelectedItems());
    // The clip at 25 moves up by the region's length, to 15. Track 2 has a clip at the same time
    // but no selected one, so it is not affected.
    EXPECT_EQ(spansOf(track(1)), (Spans { { 15, 17 } }));
    EXPECT_EQ(spansOf(track(2)), (Spans { { 25, 27 } }));
    (void) later;

    // nothing selected in the region
    selectOnly({ track(2).getClip(0) });
    menuAnswer = 1;
    showDeleteRegionMenu(window.getSelectedItems());
    EXPECT_EQ(spansOf(track(2)), (Spans { { 25, 27 } }));
}

TEST_F(ClipDeletingFixture, MarksOnOneSpotCutNothing)
{
    // nothing lies between marks that coincide: no split, the message instead
    mark(10, 10);
    auto* c = addClip(track(0), 0, 30);
    selectOnly({ c });
    // Emptied first, so that the text read below can only come from this call.
    window.clearErrorBubbleTexts();
    removeMarkedRegionFromClips(true, false);
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 30 } }));
    EXPECT_EQ(window.getLastErrorBubbleText(), String("None of the selected clips lay between the in/out marks"));
}

TEST_F(ClipDeletingFixture, AClipCutAwayWhollyComesBackInPlace)
{
    // the inner clip lies inside the region and goes; closing the gap moves
    // only what is left, and one undo brings both back where they were
    mark(10, 20);
    auto* whole = addClip(track(0), 0, 30);
    auto* inner = addClip(track(1), 16, 3);
    selectOnly({ whole, inner });
    auto& um = edit->getUndoManager();
    // The function is called directly here, not through the menu, so the test opens the
    // transaction itself. The arguments true and false give the result of menu choice 4.
    um.beginNewTransaction("cut");
    removeMarkedRegionFromClips(true, false);
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 10 }, { 10, 20 } }));
    EXPECT_TRUE(spansOf(track(1)).empty());

    // Nothing is done in this transaction, so the undo has to reach past it to the cut.
    um.beginNewTransaction("after");
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 30 } }));
    EXPECT_EQ(spansOf(track(1)), (Spans { { 16, 19 } }));
}

TEST_F(ClipDeletingFixture, DeletingWhereClipsOverlap)
{
    auto* under = addClip(track(0), 0, 30);
    auto* over = addClip(track(0), 10, 10);

    // No marks are set: the selected clip's own span is what gets cut out of the clip it overlaps.
    // The clip from 0 to 30 loses 10 to 20 and leaves a piece on either side, while the selected
    // one stays whole.
    selectOnly({ over });
    menuAnswer = 2;
    showDeleteRegionMenu(window.getSelectedItems());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 10 }, { 10, 20 }, { 20, 30 } }));
    EXPECT_DOUBLE_EQ(over->getStart(), 10);
    // The new right-hand piece joins the selection.
    EXPECT_TRUE(window.isSelected(track(0).getClip(2)));
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 30 }, { 10, 20 } }));

    // the selected clip lies inside the other: it goes
    auto* inside = addClip(track(1), 12, 6);
    addClip(track(1), 0, 30);
    selectOnly({ inside });
    // Choice 3 works the other way round: the selected clip gives way to the one it overlaps. Here
    // 12 to 18 lies wholly within 0 to 30, so nothing of it is left.
    menuAnswer = 3;
    showDeleteRegionMenu(window.getSelectedItems());
    EXPECT_EQ(spansOf(track(1)), (Spans { { 0, 30 } }));
    (void) under;
}

//==============================================================================
TEST_F(ClipDeletingFixture, TheSourceFileItemNeedsAnAudioClip)
{
    auto* midi = addClip(track(0), 0, 4, "midi");
    selectOnly({ midi });
    // With answer 0 nothing is deleted, so the two showings only reveal which items are active.
    menuAnswer = 0;
    showDeleteMenu(window.getSelectedItems());
    ASSERT_EQ(lastMenuActive.size(), 2u);
    EXPECT_TRUE(lastMenuActive[0]);
    EXPECT_FALSE(lastMenuActive[1]);

    // One audio clip is enough to enable the second item, even with the MIDI clip still selected.
    window.select(addClip(track(0), 5, 4), true);
    showDeleteMenu(window.getSelectedItems());
    EXPECT_TRUE(lastMenuActive[1]);

    // Item 1 deletes the whole selection, MIDI and audio alike, and a single undo brings both
    // back.
    menuAnswer = 1;
    showDeleteMenu(window.getSelectedItems());
    EXPECT_EQ(track(0).getNumClips(), 0);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(track(0).getNumClips(), 2);
}

TEST_F(ClipDeletingFixture, DeletingClipsWithTheirSourceFiles)
{
    const std::string shared = makeFile("shared.wav"), once = makeFile("once.wav");
    // A folder with a file in it takes the place of a source file, so that deleting it fails.
    const std::string folder = home.file("busy.wav");
    ASSERT_TRUE(File(String(folder.c_str())).createDirectory());
    std::ofstream(folder + "/inside") << "x";

    auto onceItem = testsupport::addTestItem(*project, 10, "wave", "once", String(once.c_str()));
    auto sharedItem = testsupport::addTestItem(*project, 11, "wave", "shared", String(shared.c_str()));
    auto busyItem = testsupport::addTestItem(*project, 12, "wave", "busy", String(folder.c_str()));

    // The source id ties a clip to its project item, and through it to the file on disk.
    auto clipOf = [](Track& t, double start, const MediaObjectPtr& item) {
        Clip* c = addClip(t, start, 2);
        c->setSourceId(item->getMediaId());
        return c;
    };
    Clip* a = clipOf(track(0), 0, onceItem);
    Clip* b = clipOf(track(0), 4, onceItem); // the same source twice
    Clip* c = clipOf(track(1), 0, sharedItem);
    Clip* d = clipOf(track(2), 0, busyItem);

    // another open edit still plays the shared file
    MediaObjectPtr otherItem = testsupport::addTestItem(*project, 2, "edit", "Other");
    // This edit has to stay alive during the calls below, since its clip is what keeps the shared
    // file in use.
    Edit other(otherItem);
    other.restoreFromXml(*parse("<EDIT><TRACK/></EDIT>"));
    clipOf(*other.getTrack(0), 0, sharedItem);

    // cancelling changes nothing
    AlertWindow::queueScriptedButton("cancel");
    deleteClipsAndSourceFiles(items({ a, b, c, d }));
    EXPECT_EQ(track(0).getNumClips(), 2);

    // The answers are used in order: the first confirms the deletion, the second closes the error
    // about the folder, the third closes the notice about the file still in use.
    AlertWindow::queueScriptedButton("delete");
    AlertWindow::queueScriptedButton("ok");
    AlertWindow::queueScriptedButton("ok");
    edit->getUndoManager().beginNewTransaction("delete");
    deleteClipsAndSourceFiles(items({ a, b, c, d }));

    // The clips go from every track, even where their source file has to stay.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(track(i).getNumClips(), 0) << i;
    EXPECT_FALSE(File(String(once.c_str())).exists());
    // The item leaves the project only if its file was really deleted; the shared and the busy one
    // keep theirs.
    EXPECT_EQ(project->indexOfItem(onceItem->getMediaId()), -1);
    EXPECT_TRUE(File(String(shared.c_str())).exists());
    EXPECT_GE(project->indexOfItem(sharedItem->getMediaId()), 0);
    EXPECT_GE(project->indexOfItem(busyItem->getMediaId()), 0);

    // The count includes the cancelled box from the first call, at index 0, so the second call's
    // boxes start at 1.
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 4);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(1).title, "Delete source material");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(2).title, "Error while deleting");
    EXPECT_TRUE(AlertWindow::getScriptedAlertShown(3).message.contains("shared.wav"));
    EXPECT_FALSE(AlertWindow::getScriptedAlertShown(3).message.contains("once.wav"));

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 2 }, { 4, 6 } }));
    EXPECT_EQ(track(1).getNumClips(), 1);
}

//==============================================================================
// The clip panel's buttons and the clipboard reach the deleting and pasting code.
TEST_F(ClipDeletingFixture, ThePanelButtonsOpenTheDeleteMenus)
{
    auto* c = addClip(track(0), 0, 4);
    selectOnly({ c });
    auto* cls = c->getSelectableClass();

    menuAnswer = 0;
    // Emptied before each button, so that the size afterwards proves that this button opened a
    // menu.
    lastMenuActive.clear();
    cls->setPropertyValue(window.getSelectedItems(), "delete<p>", "delete<p>");
    EXPECT_EQ(lastMenuActive.size(), 2u);
    lastMenuActive.clear();
    cls->setPropertyValue(window.getSelectedItems(), "delete region<p>", "delete region<p>");
    EXPECT_GT(lastMenuActive.size(), 2u);
    EXPECT_EQ(track(0).getNumClips(), 1);

    menuAnswer = 1;
    cls->setPropertyValue(window.getSelectedItems(), "delete<p>", "delete<p>");
    EXPECT_EQ(track(0).getNumClips(), 0);
}

TEST_F(ClipDeletingFixture, CopiedClipsPasteAfterTheSelection)
{
    auto* c = addClip(track(1), 3, 4);
    selectOnly({ c });
    // The cursor is put far from the clip, so a paste at the cursor could not be mistaken for one
    // at the clip's end, 7.
    edit->setCursorPosition(20.0, false);

    // The elements put in here belong to the caller, which deletes them once the clipboard has
    // been filled and before anything is pasted.
    Array<XmlElement*> out;
    c->getSelectableClass()->copyToClipboard(window.getSelectedItems(), out);
    ASSERT_EQ(out.size(), 1);
    auto* board = Clipboard::getInstance();
    board->clear();
    board->addItem(out[0]);
    for (auto* x : out)
        delete x;

    edit->pasteFromClipboard(false);
    EXPECT_EQ(spansOf(track(1)), (Spans { { 3, 7 }, { 7, 11 } }));
    // The clipboard is a singleton, so its contents would otherwise reach later tests.
    board->clear();
}
