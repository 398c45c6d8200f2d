/*
 * Drives the media list of the running application the way a user would, with simulated clicks,
 * drags, drops and keys, and compares the rows, the window's selection and painted pictures with
 * what is expected. Two selections are kept apart throughout: the rows picked in the list, and the
 * window's own selection, which follows later through a timer. Steps that depend on the second one
 * therefore wait before they look at it. Sorting, filling, dragging and the clipboard are covered,
 * and so is what stays selected when the project changes underneath the list.
 */
#include "tests/misc/AppTestFixture.h"

#include "library/core/MessageManager.h"
#include "library/gui/AlertWindow.h"
#include "library/core/XmlElement.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "model/Track.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MainWindow.h"
#include "ui/MediaComponent.h"
#include "ui/MediaListComponent.h"
#include "ui/MediaListHeader.h"
#include "ui/MediaSorter.h"
#include "ui/TabComponent.h"
#include "library/core/Duration.h"
#include "library/graphics/Colours.h"
#include "misc/ColourScheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VOKA;
using shelltest::AppTest;

namespace
{

/** The application on a 1280 x 1024 display with one saved project, "songs",
    selected: its five items fill the media list in the order
    kick (wave, 2 s), Bass (wave, 1 s), arp (midi, 3 s), Song (edit), zap (wave, 0.5 s). */
class MediaListTest : public AppTest
{
protected:
    ProjectPtr project;
    std::vector<ProjectPtr> extraProjects;

    void SetUp() override
    {
        AppTest::SetUp();
        start();
        ASSERT_NE(mainWindow, nullptr);

        project = makeSavedProject("songs", 0x6501);
        // Item ids 1 to 5 join with the project id 0x6501 to make the MediaIds. Tests that need an
        // id nobody has use 77 or 99 with the same project.
        addItem(*project, 1, "wave", "kick", "the big one", 2.0);
        addItem(*project, 2, "wave", "Bass", "low", 1.0);
        addItem(*project, 3, "midi", "arp", "notes", 3.0);
        // An empty file is enough for the item to refer to; the test that needs clips in it writes
        // the content later. The length of 0 makes Song the shortest item.
        ASSERT_TRUE(File(home.file("songs/Song.bvxedit").c_str()).create());
        addItem(*project, 4, "edit", "Song", "", 0.0, "Song.bvxedit");
        addItem(*project, 5, "wave", "zap", "Aa", 0.5);
        for (const char* wav : { "kick", "Bass", "zap" })
            ASSERT_TRUE(testsupport::writeWav16(home.file("songs/" + std::string(wav) + ".wav"),
                                                std::vector<std::int16_t>(400, 0), 44100.0));
        ASSERT_TRUE(project->save());
        // Selecting the project is what fills the list, by way of messages still to be delivered;
        // hence the pump before the list is checked.
        ProjectManager::getInstance()->setSelectedProject(project);
        pump.dispatchPending();
        ASSERT_TRUE(list().isShowingProject(project.get()));
    }

    void TearDown() override
    {
        // Taken apart from the inside out: the edit is closed while its project is still listed,
        // then the projects leave the manager, and pending messages are delivered while the
        // application still exists. The base class comes next, and the handles are released last.
        if (app != nullptr && mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        if (auto* clipboard = Clipboard::getInstance())
            clipboard->clear();
        if (project != nullptr)
            ProjectManager::getInstance()->getActiveProjects().removeProject(*project, true);
        for (auto& p : extraProjects)
            ProjectManager::getInstance()->getActiveProjects().removeProject(*p, true);
        pump.dispatchPending();
        AppTest::TearDown();
        project = nullptr;
        extraProjects.clear();
    }

    // Registers the project with the manager under the given id; "songs" becomes
    // songs/songs.brevalune in the home. A test that calls this must put the result into
    // extraProjects, or TearDown() leaves it in the active list.
    ProjectPtr makeSavedProject(const char* name, int id)
    {
        const std::string folder = home.file(name);
        ProjectPtr p(new Project(File((folder + "/" + name + ".brevalune").c_str())));
        p->setProjectId(id);
        p->setName(name);
        ProjectManager::getInstance()->getActiveProjects().insertProject(-1, p);
        return p;
    }

    // Without a file argument the item's name gives one, whatever its type: arp, a midi item,
    // refers to "arp.wav". The item is added first and gets its length afterwards.
    MediaObjectPtr addItem(Project& p, int itemId, const char* type, const char* name, const char* description,
                           double length, const char* file = nullptr)
    {
        auto item = p.addItemWithFilePath(file != nullptr ? String(file) : String(name) + ".wav", type, name,
                                          description, MediaId(itemId, p.getProjectId()));
        item->setLength(length);
        return item;
    }

    MediaListComponent& list() { return *mainWindow->getMediaList(); }
    MediaListHeader& header() { return *list().getHeader(); }

    // Joins the item names in row order, which makes a whole order comparable as one string. An id
    // without an item shows as "?".
    std::string names()
    {
        std::string s;
        for (int i = 0; i < list().getNumItems(); ++i)
        {
            auto item = list().getItem(i);
            s += (s.empty() ? "" : ",") + std::string(item != nullptr ? item->getName().toCString() : "?");
        }
        return s;
    }

    MediaComponent& row(int r)
    {
        auto* c = dynamic_cast<MediaComponent*>(list().getComponentForRowNumber(r));
        EXPECT_NE(c, nullptr) << "row " << r;
        return *c;
    }

    /** Clicks rows in turn, each with its modifiers and far enough apart
        to make no double click, and lets the selection settle. */
    void pickRows(const std::vector<std::pair<int, int>>& clicks)
    {
        for (const auto& [r, mods] : clicks)
        {
            input.wait(1600);
            input.setModifiers(mods);
            input.click(row(r), 20, 5);
            // Reset after the click so that a modifier does not leak into whatever the test does
            // next.
            input.setModifiers(0);
        }
        input.wait(150);
    }

    /** A click on a label: the lower part of the header, inside the column. */
    void clickColumn(int column)
    {
        // Column edges are fractions of the header's width. Edges of 0.2 and 0.4 in a header 500
        // wide give their middle, x = 150.
        const int x = (int) ((MediaListHeader::getColumnLeft(column) + MediaListHeader::getColumnRight(column)) * 0.5f
                             * (float) header().getWidth());
        input.click(header(), x, header().getHeight() - 8);
        pump.dispatchPending();
    }

    std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        for (int i = 0; i < list().getNumSelectedRows(); ++i)
            rows.push_back(list().getSelectedRow(i));
        return rows;
    }

    // Reads the window's selection, not the list's rows. Selected objects that are no media items
    // are left out.
    std::vector<std::string> mainSelection()
    {
        std::vector<std::string> names;
        for (int i = 0; i < mainWindow->getNumSelected(); ++i)
            if (auto* item = dynamic_cast<MediaObject*>(mainWindow->getSelected(i)))
                names.push_back(item->getName().toCString());
        return names;
    }

    static Array<MediaId> idsOf(const std::vector<MediaObjectPtr>& items)
    {
        Array<MediaId> ids;
        for (auto& i : items)
            ids.add(i->getMediaId());
        return ids;
    }
};

} // namespace

//==============================================================================
// Sorting

TEST_F(MediaListTest, HeaderClicksSortTheShownProjectAndTheSameColumnTwiceReverses)
{
    EXPECT_EQ(names(), "kick,Bass,arp,Song,zap");

    // the top of the header holds the count and the status text
    const int nameX = (int) (0.1f * (float) header().getWidth());
    // Just above 45% of the height, which still belongs to the upper part: the click changes no
    // order, and -1 stands for no sorted column.
    input.click(header(), nameX, (int) (0.45f * (float) header().getHeight()) - 1);
    pump.dispatchPending();
    EXPECT_EQ(header().getSortColumn(), -1);
    EXPECT_EQ(names(), "kick,Bass,arp,Song,zap");

    clickColumn(1);
    EXPECT_EQ(header().getSortColumn(), 1);
    EXPECT_TRUE(header().isSortForwards());
    EXPECT_EQ(names(), "arp,Bass,kick,Song,zap") << "names compare ignoring case";
    EXPECT_EQ(project->getItem(0)->getName(), String("arp")) << "a writable project keeps the order itself";

    clickColumn(1);
    EXPECT_FALSE(header().isSortForwards());
    EXPECT_EQ(names(), "zap,Song,kick,Bass,arp");

    // By length the order is Song 0, zap 0.5, Bass 1, kick 2 and arp 3 s.
    clickColumn(5);
    EXPECT_EQ(header().getSortColumn(), 5);
    EXPECT_TRUE(header().isSortForwards()) << "another column starts forwards";
    EXPECT_EQ(names(), "Song,zap,Bass,kick,arp");

    // the project's own sort has no "project" column: the order stays
    clickColumn(3);
    EXPECT_EQ(names(), "Song,zap,Bass,kick,arp");
}

TEST_F(MediaListTest, ReadOnlyProjectsAndResultsAreSortedByTheListItself)
{
    // a project file of a newer version comes up read-only
    const File newer(home.file("ro/newer.brevalune").c_str());
    ASSERT_TRUE(newer.create());
    ASSERT_TRUE(newer.replaceWithData("BP02 a newer version", 20));
    ProjectPtr ro(new Project(newer));
    ASSERT_TRUE(ro->isReadOnly());
    // Added in the order b, C, a. A sort that put capitals first would give C, a, b instead of a,
    // b, C.
    std::vector<MediaObjectPtr> roItems { addItem(*ro, 1, "wave", "b", "", 1.0), addItem(*ro, 2, "wave", "C", "", 1.0),
                                          addItem(*ro, 3, "wave", "a", "", 1.0) };
    // setItems() adds to the rows already there, so the five from SetUp() have to be cleared
    // first.
    list().clear(true);
    list().setItems(ro, idsOf(roItems), false, "read-only");
    ASSERT_TRUE(list().sortBy(1, true));
    EXPECT_EQ(names(), "a,b,C");
    EXPECT_EQ(ro->getItem(0)->getName(), String("b")) << "a read-only project is never re-ordered";

    // search results across projects, by project name
    auto other = makeSavedProject("alpha", 0x6502);
    extraProjects.push_back(other);
    auto inOther = addItem(*other, 1, "wave", "zz", "", 1.0);
    std::vector<MediaObjectPtr> mixed { project->getItem(0), inOther, project->getItem(1) };
    list().clear(true);
    // A null project marks the rows as a result list that belongs to no single project; sorting
    // then changes just the list.
    list().setItems(ProjectPtr(), idsOf(mixed), false, "Search Results");
    // Column 3 compares project names: "alpha" comes before "songs", so zz is first forwards and
    // last, at index 2, backwards.
    ASSERT_TRUE(list().sortBy(3, true));
    EXPECT_EQ(list().getItem(0)->getName(), String("zz"));
    ASSERT_TRUE(list().sortBy(3, false));
    EXPECT_EQ(list().getItem(2)->getName(), String("zz"));
}

TEST_F(MediaListTest, LengthsUnderAMillisecondApartAndLostItemsSortEqual)
{
    // the millisecond rule and the lost rule, each as a table of pairs
    struct Case
    {
        double a, b;
        int expected;
    };
    // 0.9 ms apart counts as equal in either order, 1.1 ms no longer does.
    const Case cases[] = { { 1.0, 1.0009, 0 }, { 1.0009, 1.0, 0 }, { 1.0, 1.0011, -1 }, { 2.0, 1.0, 1 } };
    auto a = addItem(*project, 20, "wave", "a", "", 0.0);
    auto b = addItem(*project, 21, "wave", "b", "", 0.0);
    for (const auto& c : cases)
    {
        // After the first case a holds 1.0. Setting 1.0009 straight away would be ignored, and the
        // second case would compare the lengths of the first again.
        a->setLength(0.0); // setLength ignores changes under a millisecond
        b->setLength(0.0);
        a->setLength(c.a);
        b->setLength(c.b);
        EXPECT_EQ(MediaSorter5 { 1 }.compare(a.get(), b.get()), c.expected) << c.a << " vs " << c.b;
        // The sorter's number is its direction: -1 turns the sign of the result, and a result of 0
        // stays 0.
        EXPECT_EQ(MediaSorter5 { -1 }.compare(a.get(), b.get()), -c.expected) << c.a << " vs " << c.b;
    }
    // A null on either side compares equal, so an item that is gone does not decide an order.
    EXPECT_EQ(MediaSorter1 { 1 }.compare(a.get(), nullptr), 0);
    EXPECT_EQ(MediaSorter3 { 1 }.compare(nullptr, b.get()), 0);

    // a lost id shows as such and the sort goes round it without harm
    Array<MediaId> ids;
    ids.add(project->getItem(0)->getMediaId());
    ids.add(MediaId(99, 0x6501));
    ids.add(project->getItem(1)->getMediaId());
    list().clear(true);
    list().setItems(ProjectPtr(), ids, false, "with a lost one");
    pump.dispatchPending();
    EXPECT_EQ(row(1).getNameText(), String("<< clip not found >>"));
    EXPECT_EQ(row(1).getItem(), nullptr);
    // Goes through columns 0 to 5, even ones forwards and odd ones backwards. Three rows
    // afterwards means that the lost id may have moved but was not dropped.
    for (int column = 0; column <= 5; ++column)
    {
        ASSERT_TRUE(list().sortBy(column, column % 2 == 0));
        EXPECT_EQ(list().getNumItems(), 3);
    }
}

TEST_F(MediaListTest, TenThousandRowsSortAndOneMoreIsRefusedWithoutTheArrow)
{
    Array<MediaId> ids;
    // The same five items are repeated to fill the list, since it accepts duplicate ids. With
    // 10000 rows each name occurs 2000 times, so arp is at row 0 and zap at row 9999 once sorted.
    for (int i = 0; i < MediaListComponent::maxSortableRows; ++i)
        ids.add(project->getItem(i % 5)->getMediaId());
    list().clear(true);
    list().setItems(ProjectPtr(), ids, false, "many");

    clickColumn(1);
    EXPECT_EQ(header().getSortColumn(), 1);
    EXPECT_EQ(list().getItem(0)->getName(), String("arp"));
    EXPECT_EQ(list().getItem(9999)->getName(), String("zap"));

    Array<MediaId> oneMore;
    oneMore.add(project->getItem(3)->getMediaId());
    list().setItems(ProjectPtr(), oneMore, false, "many");
    mainWindow->clearErrorBubbleTexts();
    // On a list that can be sorted this second click would reverse the order. Here it is turned
    // down before a row moves, and the header drops its mark instead of pointing at an order that
    // was not made.
    clickColumn(1);
    EXPECT_EQ(mainWindow->getLastErrorBubbleText(), String("This list contains too many items to sort."));
    EXPECT_EQ(header().getSortColumn(), -1);
    EXPECT_FALSE(header().isSortForwards());
    EXPECT_EQ(list().getItem(0)->getName(), String("arp")) << "the order stays";
    EXPECT_EQ(list().getItem(10000)->getName(), String("Song"));
}

//==============================================================================
// Contents and selection hand-over

TEST_F(MediaListTest, TheHeaderCountsTheRowsAndTheRowsShowTheirColumns)
{
    EXPECT_EQ(list().getStatusText(), "All items in project: " + project->getName().withQuotes('\''));
    EXPECT_EQ(header().getTipText(), String("click on a column header to sort the list by that field$medialistheader"));

    auto& kick = row(0);
    EXPECT_EQ(kick.getNameText(), String("kick"));
    EXPECT_EQ(kick.getDescriptionText(), String("the big one"));
    EXPECT_EQ(kick.getProjectNameText(), String("songs"));
    EXPECT_EQ(kick.getTypeText(), String("wave"));
    EXPECT_EQ(kick.getLengthText(), Duration(2.0).getDescription());
    EXPECT_EQ(row(3).getLengthText(), String()) << "a zero length shows nothing";

    EXPECT_EQ(MediaListComponent::getTextColourForType("wave"), SchemeColours::mediaListWaveText);
    EXPECT_EQ(MediaListComponent::getTextColourForType("sfx"), Colours::black);

    testsupport::writeComponentToPng(list(), "media_list_five_items");

    // the first row writes each of its columns in its place, in its type's colour
    auto image = testsupport::paintComponent(list());
    ASSERT_NE(image, nullptr);
    const auto r = testsupport::boundsWithin(kick, list());
    // The first column has to leave room for the type icon. An icon 20 wide moves the earliest
    // text start to 26, and to 28 with the 2 added below; a column whose own edge lies further
    // right starts there.
    const int textStart = (mainWindow->midiIconA != nullptr ? mainWindow->midiIconA->getWidth() : 0) + 6;
    const String texts[] = { kick.getNameText(), kick.getDescriptionText(), kick.getProjectNameText(),
                             kick.getTypeText(), kick.getLengthText() };
    // Column 0 has no text to look for here; texts starts with column 1, hence the index one
    // lower.
    for (int column = 1; column <= 5; ++column)
    {
        const int left = std::max((int) (MediaListHeader::getColumnLeft(column) * (float) r.getWidth()), textStart) + 2;
        const int right = (int) (MediaListHeader::getColumnRight(column) * (float) r.getWidth()) - 4;
        EXPECT_GT(testsupport::textMatch(
                      *image, texts[column - 1].toCString(), Font(13.0f, Font::plain), SchemeColours::mediaListWaveText,
                      Rectangle(r.getX() + left, r.getY(), right - left, r.getHeight()),
                      Justification(MediaListHeader::isColumnRightAligned(column) ? Justification::centredRight
                                                                                  : Justification::centredLeft)),
                  0.9)
            << column << ": " << texts[column - 1].toCString();
    }
}

TEST_F(MediaListTest, SetItemsWithSelectFirstOnlySelectsInAnEmptyList)
{
    input.click(row(2), 20, 5);
    ASSERT_EQ(selectedRows(), std::vector<int>({ 2 }));

    Array<MediaId> more;
    more.add(project->getItem(0)->getMediaId());
    // The true asks for the first row to be selected, but the list is not empty, so row 2 stays
    // picked.
    list().setItems(project, more, true, "still here");
    EXPECT_EQ(selectedRows(), std::vector<int>({ 2 }));
    EXPECT_FALSE(list().isSelectionTimerRunning());
    EXPECT_EQ(list().getStatusText(), String("still here"));

    list().clear(true);
    EXPECT_EQ(list().getNumItems(), 0);
    EXPECT_EQ(list().getStatusText(), String());
    // The same call on an emptied list does select row 0, and it starts the timer that hands that
    // row to the window 200 ms later.
    list().setItems(project, more, true, "fresh");
    EXPECT_EQ(selectedRows(), std::vector<int>({ 0 }));
    EXPECT_TRUE(list().isSelectionTimerRunning());
    EXPECT_EQ(list().getSelectionTimerInterval(), 200);
}

TEST_F(MediaListTest, TheSelectionReachesTheWindowOnlyAfterTheButtonIsReleased)
{
    input.press(row(1), 20, 5);
    // 400 ms is longer than the 150 ms that are enough after the release, so it is the held button
    // that keeps the selection back.
    input.wait(400);
    EXPECT_TRUE(mainSelection().empty()) << "nothing happens while a button is down";
    input.release(row(1), 20, 5);
    input.wait(150);
    EXPECT_EQ(mainSelection(), std::vector<std::string>({ "Bass" }));

    // several rows: the window's selection is cleared and all are added
    input.setModifiers(ModifierKeys::shiftModifier);
    input.click(row(3), 20, 5);
    input.setModifiers(0);
    input.wait(150);
    EXPECT_EQ(selectedRows(), std::vector<int>({ 1, 2, 3 }));
    EXPECT_EQ(mainSelection(), std::vector<std::string>({ "Bass", "arp", "Song" }));
    testsupport::writeComponentToPng(list(), "media_list_three_selected");
    {
        // the rows picked, which are in the window's selection too, are tinted red
        auto image = testsupport::paintComponent(list());
        ASSERT_NE(image, nullptr);
        for (int i = 0; i < 5; ++i)
        {
            const auto r = testsupport::boundsWithin(row(i), list());
            // A point in the row's corner. Tinted means that red exceeds both green and blue by
            // more than 40, which rows 1 to 3 must show and rows 0 and 4 must not.
            const Colour c = image->getPixelAt(r.getX() + 3, r.getY() + 1);
            EXPECT_EQ(c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40, i >= 1 && i <= 3)
                << i << ": " << std::hex << c.getARGB();
        }
    }

    // one row again replaces it
    input.click(row(4), 20, 5);
    input.wait(150);
    EXPECT_EQ(mainSelection(), std::vector<std::string>({ "zap" }));
}

TEST_F(MediaListTest, RowClicksSelectRangesToggleAndKeep)
{
    struct Case
    {
        int mods;
        int rowClicked;
        std::vector<int> expected;
    };
    // each case continues from the one before, starting with row 1 alone
    const Case cases[] = {
        { ModifierKeys::shiftModifier, 3, { 1, 2, 3 } },
        { 0, 2, { 1, 2, 3 } }, // a plain click on a selected row keeps the selection
        { ModifierKeys::commandModifier, 2, { 1, 3 } },
        { ModifierKeys::ctrlModifier, 4, { 1, 3, 4 } },
        { ModifierKeys::ctrlModifier, 4, { 1, 3 } },
        { 0, 0, { 0 } },
    };
    input.click(row(1), 20, 5);
    // Traced from row 1: shift on 3 gives 1, 2, 3; command on 2 takes that row out again; ctrl on
    // 4 adds it and a second ctrl click removes it.
    for (const auto& c : cases)
    {
        input.wait(1600); // two clicks on one row are no double click
        input.setModifiers(c.mods);
        input.click(row(c.rowClicked), 20, 5);
        input.setModifiers(0);
        EXPECT_EQ(selectedRows(), c.expected) << "mods " << c.mods << " on row " << c.rowClicked;
        // A click re-arms the timer even when it leaves the rows as they were, as the second case
        // does.
        EXPECT_TRUE(list().isSelectionTimerRunning());
    }
}

TEST_F(MediaListTest, AnItemThatNoLongerResolvesIsSkippedByTheSelection)
{
    Array<MediaId> ids;
    // No item has id 77, so row 0 is a lost one. It can be picked like another row, but it has
    // nothing to hand to the window.
    ids.add(MediaId(77, 0x6501));
    ids.add(project->getItem(1)->getMediaId());
    list().clear(true);
    list().setItems(ProjectPtr(), ids, false, "with a lost one");
    input.click(row(0), 20, 5);
    input.setModifiers(ModifierKeys::shiftModifier);
    input.click(row(1), 20, 5);
    input.setModifiers(0);
    input.wait(150);
    EXPECT_EQ(mainSelection(), std::vector<std::string>({ "Bass" }));
}

TEST_F(MediaListTest, AClickBelowTheRowsSelectsTheShownProject)
{
    // 20 pixels above the list's lower edge, under the five rows. A click that hits no row stands
    // for the project as a whole.
    input.click(list(), 200, list().getHeight() - 20);
    ASSERT_EQ(mainWindow->getNumSelected(), 1);
    EXPECT_EQ(mainWindow->getSelected(0), static_cast<Selectable*>(project.get()));
}

TEST_F(MediaListTest, SelectingAnEditBeforeAnyWasOpenedSuggestsADoubleClick)
{
    input.click(row(3), 20, 5);
    input.wait(150);
    pump.dispatchPending();
    EXPECT_EQ(mainWindow->getLastBubbleText(), String("to open this edit, just double-click on it.."));
}

//==============================================================================
// Opening and dragging rows

TEST_F(MediaListTest, ADoubleClickOpensOnlyWithinTheTimeAndTheDistance)
{
    struct Case
    {
        int gapMs;
        int moveX;
        bool opens;
    };
    // 1600 ms is too late, 5 pixels too far, and 1400 ms on the spot opens. The opening case comes
    // last because it leaves an edit open for the check after the loop.
    const Case cases[] = { { 1600, 0, false }, { 400, 5, false }, { 1400, 0, true } };
    for (const auto& c : cases)
    {
        mainWindow->showProjectsScreen();
        input.wait(2000); // no earlier release counts
        input.click(row(3), 20, 5);
        input.wait(c.gapMs);
        input.press(row(3), 20, 5);
        input.release(row(3), 20 + c.moveX, 5);
        pump.dispatchPending();
        EXPECT_EQ(mainWindow->isEditScreenShowing(), c.opens) << c.gapMs << " ms, " << c.moveX << " px";
        // The 5 pixels of the second case go past the drag threshold of three, so a drag may have
        // begun; the wait lets it end before the next case clicks.
        if (mainWindow->isDragAndDropActive())
            input.wait(300);
    }
    ASSERT_NE(mainWindow->getCurrentEdit(), nullptr);
}

TEST_F(MediaListTest, ADragOfMoreThanThreePixelsStartsAMediaClipDrag)
{
    input.press(row(0), 20, 5);
    // 20 to 23 is exactly three pixels and not yet a drag; 24 makes it four.
    input.dragTo(row(0), 23, 5);
    EXPECT_FALSE(mainWindow->isDragAndDropActive());
    input.dragTo(row(0), 24, 5);
    ASSERT_TRUE(mainWindow->isDragAndDropActive());
    EXPECT_EQ(mainWindow->getCurrentDragDescription(), String("media clip"));
    input.release(row(0), 24, 5);
    input.wait(300);
}

TEST_F(MediaListTest, DroppingARowOnAnotherMovesOnlyTheDraggedItem)
{
    struct Case
    {
        int from, onto;
        bool upperHalf;
        const char* expected;
        int selected;
    };
    // The cases build on each other. Only the last two move anything: arp goes before Bass, and
    // then kick goes behind zap. Dropping arp on the lower half of Bass means behind Bass, where
    // it already is.
    const Case cases[] = {
        { 2, 1, false, "kick,Bass,arp,Song,zap", 2 }, // lower half of the row above
        { 2, 2, true, "kick,Bass,arp,Song,zap", 2 },  // its own row
        { 2, 2, false, "kick,Bass,arp,Song,zap", 2 },
        { 2, 1, true, "kick,arp,Bass,Song,zap", 1 }, // upper half of the row above: swapped
        { 0, 4, false, "arp,Bass,Song,zap,kick", 4 },
    };
    for (const auto& c : cases)
    {
        input.wait(1600); // no double click with the last case's release
        // several rows selected: still only the dragged one moves
        input.click(row(c.from), 20, 5);
        input.setModifiers(ModifierKeys::commandModifier);
        // Picks a second row that is not the dragged one: row 4, or row 3 if row 4 is dragged.
        input.click(row(c.from == 4 ? 3 : 4), 20, 5);
        input.setModifiers(0);

        auto& target = row(c.onto);
        const int y = c.upperHalf ? 2 : target.getHeight() - 3;
        input.press(row(c.from), 20, 5);
        // Two moves: the first takes the mouse past the drag threshold, the second is a further
        // move over the target with the drag under way.
        input.dragTo(target, 40, y);
        input.dragTo(target, 41, y);
        EXPECT_TRUE(target.isDropHighlighted());
        EXPECT_EQ(target.isDropAbove(), c.upperHalf);
        input.release(target, 41, y);
        EXPECT_FALSE(target.isDropHighlighted());
        pump.dispatchPending();
        input.wait(300);
        EXPECT_EQ(names(), c.expected) << c.from << " onto " << c.onto << (c.upperHalf ? " upper" : " lower");
        // Of the two rows picked before, the dragged item alone stays selected, at the row where
        // it now stands.
        EXPECT_EQ(selectedRows(), std::vector<int>({ c.selected }));
        EXPECT_TRUE(list().isShowingProject(project.get()));
    }
}

TEST_F(MediaListTest, RowsRefuseDragsOfOtherKindsAndDragsInResults)
{
    auto& target = row(1);
    target.itemDragEnter("project", &row(0), 10, 2);
    EXPECT_FALSE(target.isDropHighlighted());

    Array<MediaId> ids;
    for (int i = 0; i < 3; ++i)
        ids.add(project->getItem(i)->getMediaId());
    list().clear(true);
    list().setItems(ProjectPtr(), ids, false, "results");
    // The row is fetched again because the list was refilled and may have given it another
    // component.
    row(1).itemDragEnter("media clip", &row(0), 10, 2);
    EXPECT_FALSE(row(1).isDropHighlighted());
    row(1).itemDropped("media clip", &row(0), 10, 2);
    EXPECT_EQ(project->getItem(0)->getName(), String("kick")) << "results are no place to re-order";
}

TEST_F(MediaListTest, TheSortedListWithARowDraggedOverIsPictured)
{
    // Two clicks on the name column give the reversed order zap, Song, kick, Bass, arp; row 1
    // (Song) is then dragged over row 3 (Bass).
    clickColumn(1);
    clickColumn(1);
    input.click(row(1), 20, 5);
    input.press(row(1), 20, 5);
    input.dragTo(row(3), 60, 4);
    input.dragTo(row(3), 61, 4);
    ASSERT_TRUE(row(3).isDropHighlighted());
    testsupport::writeComponentToPng(*mainWindow, "media_list_sorted_drag_over");

    // a black bar marks where the drop goes, on the row under the mouse only
    auto image = testsupport::paintComponent(*mainWindow);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        const auto r = testsupport::boundsWithin(row(i), *mainWindow);
        const Rectangle top { r.getX(), r.getY(), r.getWidth(), 2 },
            bottom { r.getX(), r.getBottom() - 2, r.getWidth(), 2 };
        // A strip is 2 pixels high, so a full bar covers twice the row's width. More than one
        // width is asked for: in a row 600 wide, more than 600 of 1200 pixels, far beyond a few
        // black pixels of text.
        const int marked = std::max(testsupport::countPixelsNear(*image, top, Colours::black, 4),
                                    testsupport::countPixelsNear(*image, bottom, Colours::black, 4));
        // (a bubble may lie over part of the list)
        EXPECT_EQ(marked > r.getWidth(), i == 3) << i << ": " << marked;
    }
    input.release(row(3), 61, 4);
    input.wait(300);
}

//==============================================================================
// Clipboard, edit tab, files

TEST_F(MediaListTest, DroppedOnTheEditTabTheItemsArePastedInOneStepAndTheClipboardIsKept)
{
    auto* clipboard = Clipboard::getInstance();
    // Carries an attribute of its own so that it can be told from what the drop puts on the
    // clipboard for a while.
    XmlElement mine("TRACKSET");
    mine.setAttribute("mine", "yes");
    clipboard->clear();
    clipboard->addItem(&mine);

    // with no edit open there is nowhere to paste: the clipboard stays as it is
    input.click(row(0), 20, 5);
    row(0).droppedOnEditTab();
    EXPECT_EQ(mainWindow->getCurrentEdit(), nullptr);
    ASSERT_EQ(clipboard->getNumItems(), 1);
    EXPECT_TRUE(clipboard->getItem(0)->isSameAs(&mine, false));
    input.wait(1600);

    project->getItem(3)->openForEditing();
    ASSERT_TRUE(mainWindow->isEditScreenShowing());
    Edit* edit = mainWindow->getCurrentEdit();
    ASSERT_NE(edit, nullptr);
    mainWindow->showProjectsScreen();

    input.click(row(0), 20, 5);
    input.setModifiers(ModifierKeys::shiftModifier);
    input.click(row(1), 20, 5);
    input.setModifiers(0);

    auto countClips = [&] {
        int n = 0;
        for (int t = 0; t < edit->getNumTracks(); ++t)
            if (auto* track = edit->getTrack(t))
                n += track->getNumClips();
        return n;
    };
    const int before = countClips();

    // dragged from the list onto the edit's tab
    auto& bar = *mainWindow->getTabBar();
    const int editTab = bar.getTabNamesFrontToBack().indexOf("Song");
    ASSERT_GE(editTab, 0);
    // The slot gives the tab's place in the bar and half a tab width leads to its middle: slot 2
    // with tabs 100 wide is x = 250.
    const int tabX = bar.getSlot(editTab) * bar.getTabWidth() + bar.getTabWidth() / 2;
    input.press(row(1), 20, 5);
    input.dragTo(row(1), 30, 5);
    input.dragTo(bar, tabX, 12);
    input.dragTo(bar, tabX + 1, 12);
    input.release(bar, tabX + 1, 12);
    pump.dispatchPending();
    input.wait(300);

    EXPECT_TRUE(mainWindow->isEditScreenShowing());
    // Two clips, although just row 1 was dragged: both selected rows are pasted.
    EXPECT_EQ(countClips(), before + 2);
    ASSERT_EQ(clipboard->getNumItems(), 1);
    EXPECT_TRUE(clipboard->getItem(0)->isSameAs(&mine, false)) << "what the user had is back";

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(countClips(), before) << "one undo takes both clips away";
}

TEST_F(MediaListTest, CopyingToTheClipboardKeepsOnlyElementsOfTheSameKind)
{
    auto* clipboard = Clipboard::getInstance();
    XmlElement track("TRACKSET"), set("CLIPSET");
    clipboard->clear();
    clipboard->addItem(&track);
    clipboard->addItem(&set);

    input.click(row(0), 20, 5);
    input.setModifiers(ModifierKeys::shiftModifier);
    input.click(row(3), 20, 5); // the edit adds no clip
    input.setModifiers(0);
    // Of the two old elements the CLIPSET stays and the TRACKSET goes. The new one is a CLIPSET as
    // well, placed behind it, with clips for kick, Bass and arp but none for Song.
    row(0).copyItemsToClipboard();

    ASSERT_EQ(clipboard->getNumItems(), 2);
    EXPECT_EQ(clipboard->getItem(0)->getTagName(), String("CLIPSET"));
    EXPECT_EQ(clipboard->getItem(0)->countChildren(), 0);
    EXPECT_EQ(clipboard->getItem(1)->countChildren(), 3);
}

TEST_F(MediaListTest, PastingCopiesClipSourcesWithTheirDescriptionsIntoTheShownProject)
{
    auto other = makeSavedProject("other", 0x6503);
    extraProjects.push_back(other);
    const std::string far = home.file("elsewhere/far-away.wav");
    ASSERT_TRUE(File(far.c_str()).getParentDirectory().createDirectory());
    ASSERT_TRUE(testsupport::writeWav16(far, std::vector<std::int16_t>(200, 0), 44100.0));
    // The path is absolute and lies outside both project folders. The description has two more
    // parts behind the first, so the paste has to carry over more than its leading text.
    auto source = addItem(*other, 1, "wave", "far", "far away|cats|drums", 1.5, far.c_str());

    XmlElement set("CLIPSET");
    auto* clip = new XmlElement("CLIP");
    clip->setAttribute("source", source->getMediaId().toString());
    set.appendChild(clip);
    auto* lost = new XmlElement("CLIP");
    // No project here has the id 0x7777. This clip has no source to copy, so the paste adds one
    // item and not two.
    lost->setAttribute("source", MediaId(9, 0x7777).toString());
    set.appendChild(lost);
    Clipboard::getInstance()->clear();
    Clipboard::getInstance()->addItem(&set);

    const int before = project->getNumItems();
    mainWindow->paste();
    ASSERT_EQ(project->getNumItems(), before + 1);
    // Found by the source's own file: the new item refers to that file rather than to a copy of
    // it.
    auto copy = project->findItemForFile(source->getFile());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), String("far"));
    EXPECT_EQ(copy->getFullDescription(), String("far away|cats|drums"));

    // a read-only project takes nothing
    const File newer(home.file("ro/newer.brevalune").c_str());
    ASSERT_TRUE(newer.create());
    ASSERT_TRUE(newer.replaceWithData("BP02 a newer version", 20));
    ProjectPtr ro(new Project(newer));
    list().clear(true);
    list().setItems(ro, Array<MediaId>(), false, "read-only");
    list().pasteFromClipboard();
    EXPECT_EQ(ro->getNumItems(), 0);

    // nothing shown: the bubble says why
    list().clear(true);
    mainWindow->clearErrorBubbleTexts();
    list().pasteFromClipboard();
    EXPECT_EQ(mainWindow->getLastErrorBubbleText(),
              String("You need to view a project's contents to be able to paste things into it"));
}

TEST_F(MediaListTest, DroppedFilesGoIntoTheShownProjectAndTheFirstIsSelected)
{
    const std::string wav = home.file("in/drop.wav");
    ASSERT_TRUE(File(wav.c_str()).getParentDirectory().createDirectory());
    ASSERT_TRUE(testsupport::writeWav16(wav, std::vector<std::int16_t>(200, 0), 44100.0));
    const int before = project->getNumItems();
    input.dropFiles(list(), 300, 200, { wav });
    pump.dispatchPending();
    ASSERT_EQ(project->getNumItems(), before + 1);
    const int selected = list().getLastRowSelected();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(list().getItem(selected)->getName(), String("drop"));

    // with no project shown nothing is imported
    list().clear(true);
    mainWindow->clearErrorBubbleTexts();
    StringArray files;
    files.add(wav.c_str());
    // True although nothing is imported: the drop counts as dealt with, by the bubble.
    EXPECT_TRUE(list().addDroppedFiles(files));
    EXPECT_EQ(mainWindow->getLastErrorBubbleText(),
              String("Before drag-and-dropping audio files, select a project to which they should be added."));
    EXPECT_EQ(project->getNumItems(), before + 1);
}

//==============================================================================
// Filled from a task's thread

TEST_F(MediaListTest, SetItemsFromAWorkerWhileTheListPaintsAndSortsIsSafe)
{
    list().clear(true);
    Array<MediaId> ids;
    for (int i = 0; i < 5; ++i)
        ids.add(project->getItem(i)->getMediaId());

    constexpr int rounds = 300;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        // Adds the same five ids 300 times from outside the message thread; 300 x 5 = 1500 rows
        // have to be there in the end. Just the first round asks for the first row to be selected.
        for (int i = 0; i < rounds; ++i)
            list().setItems(ProjectPtr(), ids, i == 0, "Search Results for \"worker\"");
        done = true;
    });

    Image canvas(list().getWidth(), list().getHeight(), true);
    int turns = 0;
    // Runs at least three turns, so painting and sorting happen even if the worker is done before
    // the loop begins.
    while (!done.load() || turns < 3)
    {
        GraphicsContext g(canvas);
        list().paintEntireComponent(g);
        list().sortBy(1 + turns % 5, turns % 2 == 0);
        pump.dispatchPending();
        ++turns;
    }
    // The worker has to be finished before the last pump, or messages it still sends could be
    // missed and getNumRows() could lag behind getNumItems().
    worker.join();
    pump.dispatchPending();

    EXPECT_EQ(list().getNumItems(), rounds * 5);
    EXPECT_EQ(list().getStatusText(), String("Search Results for \"worker\""));
    EXPECT_EQ(list().getNumRows(), rounds * 5);
    EXPECT_FALSE(list().isShowingAProject());
}

//==============================================================================
// Through the list to the item's own actions

TEST_F(MediaListTest, FindingAnEditsReferencedMaterialFillsTheListWithTheSources)
{
    const MediaId kick = project->getItem(0)->getMediaId(), bass = project->getItem(1)->getMediaId();
    {
        // The inner scope closes the stream, so the file is completely written before the list is
        // asked to look into it.
        std::ofstream out(home.file("songs/Song.bvxedit"));
        out << "<?xml version=\"1.0\"?>\n<EDIT><TRACK name=\"t\">"
            << "<CLIP type=\"wave\" name=\"a\" start=\"0\" length=\"1\" offset=\"0\" source=\""
            << kick.toString().toCString() << "\"/>"
            << "<CLIP type=\"wave\" name=\"b\" start=\"2\" length=\"0.5\" offset=\"0\" source=\""
            << bass.toString().toCString() << "\"/></TRACK></EDIT>\n";
    }

    input.click(row(3), 20, 5);
    input.wait(150);
    ASSERT_EQ(mainSelection(), std::vector<std::string>({ "Song" }));
    // This action works on the window's selection, which is why the test first waited 150 ms and
    // checked that Song had arrived there.
    mainWindow->setPropertyValue("find referenced material", String());
    pump.dispatchPending();

    EXPECT_EQ(list().getStatusText(), String("All material referenced by edit 'Song'"));
    EXPECT_FALSE(list().isShowingAProject());
    std::vector<MediaId> shown;
    for (int i = 0; i < list().getNumItems(); ++i)
        shown.push_back(list().getItemId(i));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE((shown[0] == kick && shown[1] == bass) || (shown[0] == bass && shown[1] == kick));
    EXPECT_EQ(header().getSortColumn(), -1);
}

TEST_F(MediaListTest, ReturnOpensTheSelectedItem)
{
    input.click(row(3), 20, 5);
    list().keyPressed(KeyPress(KeyPress::returnKey, ModifierKeys()));
    EXPECT_TRUE(mainWindow->isEditScreenShowing());
    ASSERT_NE(mainWindow->getCurrentEdit(), nullptr);
}

TEST_F(MediaListTest, DeleteIsPassedUpToTheWindowsCommands)
{
    input.click(row(2), 20, 5);
    input.wait(150);
    ASSERT_EQ(mainSelection(), std::vector<std::string>({ "arp" }));

    // The answer is queued before the key, because the alert comes up while the key press is
    // handled.
    AlertWindow::queueScriptedButton("delete");
    list().keyPressed(KeyPress(KeyPress::deleteKey, ModifierKeys()));
    pump.dispatchPending();
    EXPECT_EQ(names(), "kick,Bass,Song,zap");
}

//==============================================================================
// What stays selected when the project's items change

namespace
{
std::string selectedRowNames(MediaListComponent& l)
{
    std::string s;
    for (int i = 0; i < l.getNumSelectedRows(); ++i)
    {
        auto item = l.getItem(l.getSelectedRow(i));
        s += (s.empty() ? "" : ",") + std::string(item != nullptr ? item->getName().toCString() : "?");
    }
    return s;
}
} // namespace

// Each delete continues from the one before. Afterwards no row, no selected
// item and no panel is left that the user did not pick: the list used to
// select its first row, so the next Delete offered to remove (and delete the
// file of) an item nobody chose.
TEST_F(MediaListTest, AfterADeleteNothingIsSelectedAndTheNextDeleteAsksNothing)
{
    struct Case
    {
        std::vector<std::pair<int, int>> clicks; // row, modifiers
        const char* answer;
        const char* left;
    };
    // Traced: rows 2 and 1 take out arp and Bass; in what is left, kick, Song, zap, row 2 is zap;
    // in kick, Song, row 1 is the edit Song.
    const Case cases[] = {
        { { { 2, 0 }, { 1, ModifierKeys::shiftModifier } }, "just remove clips", "kick,Song,zap" },
        { { { 2, 0 } }, "just remove clip", "kick,Song" },
        { { { 1, 0 } }, "delete", "kick" }, // an edit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        pickRows(c.clicks);
        // In these cases a click adds one row, so the number of clicks is the number of items. The
        // window's selection must be complete before Delete, since that works on it.
        ASSERT_EQ(mainWindow->getNumSelected(), (int) c.clicks.size());

        // Forgets the alerts of the case before, so the counts below start at zero.
        AlertWindow::clearScriptedAlertsShown();
        AlertWindow::queueScriptedButton(c.answer);
        list().keyPressed(KeyPress(KeyPress::deleteKey, ModifierKeys()));
        // the project's change notice reloads the list, and the selection
        // timer has had its turn
        input.wait(500);
        pump.dispatchPending();
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Delete Material"));
        EXPECT_EQ(names(), c.left);

        EXPECT_EQ(selectedRowNames(list()), "");
        EXPECT_EQ(mainWindow->getNumSelected(), 0);
        EXPECT_TRUE(mainWindow->getDetailComponentHolder()->isShowingNothing());

        // Queued as a precaution: if an alert did come up, cancel would leave the item alone and
        // the count would show it. The unused answer is cleared below, or a later alert would take
        // it.
        AlertWindow::queueScriptedButton("cancel");
        list().keyPressed(KeyPress(KeyPress::deleteKey, ModifierKeys()));
        pump.dispatchPending();
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << "a second Delete asked about something";
        AlertWindow::clearScriptedKeys();
        EXPECT_EQ(names(), c.left);
    }
}

// When the project re-orders or loses items, the rows picked stay picked
// wherever they now stand, and the properties area keeps showing them.
TEST_F(MediaListTest, TheSelectionFollowsThePickedItemsWhenTheProjectReloads)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> clicks; // row, modifiers
        std::function<void()> change;
        const char* order;
        const char* picked;
        bool shownFollows; // the window's selection is the rows picked
    };
    // Traced: kick moves from row 0 to 2. Reversing brings Song and zap to rows 1 and 0, so they
    // read "zap,Song". Removing zap then shifts kick and Bass from rows 2 and 3 to 1 and 2, where
    // the fourth case picks them again.
    const Case cases[] = {
        { "sorted by name", { { 0, 0 } }, [this] { clickColumn(1); }, "arp,Bass,kick,Song,zap", "kick", true },
        { "sorted back",
          { { 3, 0 }, { 4, ModifierKeys::commandModifier } },
          [this] { clickColumn(1); },
          "zap,Song,kick,Bass,arp",
          "zap,Song",
          true },
        { "an item before them removed",
          { { 2, 0 }, { 3, ModifierKeys::shiftModifier } },
          [this] { ASSERT_TRUE(project->removeItem(project->getItem(0)->getMediaId(), false)); },
          "Song,kick,Bass,arp",
          "kick,Bass",
          true },
        // the items stay, only their files go
        { "their source files deleted",
          { { 1, 0 }, { 2, ModifierKeys::shiftModifier } },
          [] {
              Array<Selectable*> picked;
              for (int i = 0; i < mainWindow->getNumSelected(); ++i)
                  picked.add(mainWindow->getSelected(i));
              AlertWindow::queueScriptedButton("delete");
              MediaSelectableClass::getInstance()->setPropertyValue(picked, "delete source file", String());
              AlertWindow::clearScriptedKeys();
          },
          "Song,kick,Bass,arp",
          "kick,Bass",
          true },
        // the list box moves a selection that fell off the end to the new last row
        { "the picked items removed from the end",
          { { 3, 0 }, { 2, ModifierKeys::shiftModifier } },
          [this] {
              // From the back, so that index 2 still means Bass after arp has gone from index 3.
              ASSERT_TRUE(project->removeItem(project->getItem(3)->getMediaId(), false));
              ASSERT_TRUE(project->removeItem(project->getItem(2)->getMediaId(), false));
          },
          "Song,kick",
          "",
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pickRows(c.clicks);

        c.change();
        // 500 ms for the reload and for the timer that brings the window's selection into line.
        input.wait(500);
        pump.dispatchPending();
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(selectedRowNames(list()), c.picked);
        if (c.shownFollows)
        {
            // Compared as one string, so the window must hold the picked items in row order as
            // well, with nothing besides.
            std::string shown;
            for (const auto& n : mainSelection())
                shown += (shown.empty() ? "" : ",") + n;
            EXPECT_EQ(shown, c.picked);
        }
        else
        {
            // kick is the last row left and the one the selection would slide to; it must not
            // reach the window in place of the removed items.
            for (const auto& n : mainSelection())
                EXPECT_NE(n, "kick") << "an item nobody picked is selected";
        }
    }
}
