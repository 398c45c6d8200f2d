/*
 * Drives a real main window with synthesised mouse input and checks how its clipboard view lists,
 * removes, accepts and drags out clipboard items. Tests put parsed XML on the clipboard singleton,
 * pump the messages so the view catches up, then compare the rows, the title or the clips that
 * land on tracks. A second fixture builds on the first and lays a track's clip area over the
 * window as a drop target. The clipboard is shared by the whole process, so it is emptied at both
 * ends of a test.
 */
#include "library/core/XmlParser.h"
#include "model/Clip.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/ClipboardContentsComponent.h"
#include "ui/ClipboardContentsComponentHolder.h"
#include "ui/ClipboardListRowComponent.h"
#include "ui/DragSourceInterfaces.h"
#include "ui/MainWindow.h"
#include "ui/MediaListComponent.h"
#include "ui/edit/TrackClipHolder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace VOKA;

namespace
{
// Two clips on the first track of the set, at 0 to 2 and 4 to 5, and one on the next track at 1 to
// 2. The gap and the track offset show whether a paste keeps the set's layout.
const char* const threeClips = "<CLIPSET>"
                               "<CLIP name=\"a\" type=\"wave\" trackOffset=\"0\" start=\"0\" length=\"2\"/>"
                               "<CLIP name=\"b\" type=\"wave\" trackOffset=\"0\" start=\"4\" length=\"1\"/>"
                               "<CLIP name=\"c\" type=\"wave\" trackOffset=\"1\" start=\"1\" length=\"1\"/>"
                               "</CLIPSET>";
const char* const oneFilter = "<FILTER name=\"reverb\" type=\"reverb\"/>";

/** The projects screen with its clipboard view, and an empty clipboard. */
struct ClipboardViewFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse: input takes pump, so pump has to
    // come before it, and the window goes first at the end.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };
    MainWindow window;

    void SetUp() override
    {
        window.setBounds(0, 0, 1280, 800);
        window.setVisible(true);
        window.addToDesktop(0);
        window.showProjectsScreen();
        // Cleared once the view exists; the dispatch after it lets the view show the empty
        // clipboard before a test starts.
        clipboard().clear();
        pump.dispatchPending();
    }

    void TearDown() override
    {
        clipboard().clear();
        pump.dispatchPending();
    }

    static Clipboard& clipboard() { return *Clipboard::getInstance(); }
    ClipboardContentsComponentHolder& holder() { return *window.getClipboardHolder(); }
    ClipboardContentsComponent& list() { return *holder().getList(); }

    // The parsed element stays owned here and is destroyed on return. The pump runs after the add,
    // so callers can read the view's rows straight away.
    void copy(const char* text)
    {
        XmlParser parser { String(text) };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        ASSERT_NE(e, nullptr);
        clipboard().addItem(e.get());
        pump.dispatchPending();
    }

    // The index counts rows of the view, not clipboard entries, and may lie past the last entry;
    // such a row reports rowIndex -1.
    ClipboardListRowComponent& row(int index)
    {
        auto* r = dynamic_cast<ClipboardListRowComponent*>(list().getComponentForRowNumber(index));
        EXPECT_NE(r, nullptr) << index;
        return *r;
    }

    // Asks a newly built contents component instead of the one in the window, so the texts reflect
    // the clipboard itself and don't depend on the shown list having been updated.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> texts;
        const StringArray t(ClipboardContentsComponent().getEntryTexts());
        for (int i = 0; i < t.size(); ++i)
            texts.push_back(t[i].toCString());
        return texts;
    }
};

/** A media list selection as the list's rows offer it: dropped on the
    clipboard view, it puts one clip set on the clipboard. */
struct FakeMediaRow : public Component, public ClipboardDragSource
{
    int copies = 0;
    void copyItemsToClipboard() override
    {
        ++copies;
        XmlParser parser { String("<CLIPSET><CLIP name=\"kick\" type=\"wave\" length=\"1\"/></CLIPSET>") };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        Clipboard::getInstance()->addItem(e.get());
    }
};
} // namespace

TEST_F(ClipboardViewFixture, EveryClipOfASetIsARowAndTheTitleCountsThem)
{
    copy(oneFilter);
    EXPECT_EQ(holder().getTitle(), "Clipboard (1 item)");

    // Adds one clipboard item but three rows. With the filter that makes two items and four rows,
    // and the title counts the rows.
    copy(threeClips);
    EXPECT_EQ(list().getNumRows(), 4);
    EXPECT_EQ(entries(), (std::vector<std::string> { "'reverb'", "'a'", "'b'", "'c'" }));
    EXPECT_EQ(holder().getTitle(), "Clipboard (4 items)");
    EXPECT_EQ(row(3).rowIndex, 3);
    EXPECT_EQ(row(4).rowIndex, -1) << "rows past the entries show nothing";

    ClipboardContentsPropertyComponent property;
    EXPECT_EQ(property.getList()->getNumRows(), 4);
    EXPECT_EQ(list().getTipText(), "Shows the current contents of the clipboard$clipboard");
}

TEST_F(ClipboardViewFixture, TheRowMenuRemovesItsOwnEntryAfterSelectingTheRow)
{
    copy(threeClips);
    copy("<CLIPSET><CLIP name=\"solo\" type=\"wave\" length=\"1\"/></CLIPSET>");
    // Three items now give five rows: a, b, c, solo and reverb.
    copy(oneFilter);

    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("remove item from clipboard");
        // Row 1 is b. Its set still holds a and c after the removal, so the clipboard keeps three
        // items while the rows drop to four.
        input.click(row(1), 20, 10, testsupport::EventSynthesiser::right);
        pump.dispatchPending();
        ASSERT_EQ(menus.numShown(), 1);
        EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "remove item from clipboard", "clear clipboard" }));
        EXPECT_TRUE(list().isRowSelected(1));
        EXPECT_EQ(entries(), (std::vector<std::string> { "'a'", "'c'", "'solo'", "'reverb'" }));
        EXPECT_EQ(clipboard().getNumItems(), 3);
    }
    {
        // the only clip of a set takes its set with it
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("remove item from clipboard");
        // Row 2 is solo by now, because removing b moved the later rows up by one.
        input.click(row(2), 20, 10, testsupport::EventSynthesiser::right);
        pump.dispatchPending();
        EXPECT_EQ(entries(), (std::vector<std::string> { "'a'", "'c'", "'reverb'" }));
        EXPECT_EQ(clipboard().getNumItems(), 2);
    }
    {
        testsupport::ScriptedPopupMenus menus; // dismissed: nothing changes
        input.click(row(0), 20, 10, testsupport::EventSynthesiser::right);
        pump.dispatchPending();
        EXPECT_EQ(clipboard().getNumItems(), 2);
        // The same script object now has an answer, so the second click on the row picks an entry
        // where the first one was dismissed.
        menus.chooseText("clear clipboard");
        input.click(row(0), 20, 10, testsupport::EventSynthesiser::right);
        pump.dispatchPending();
        EXPECT_EQ(clipboard().getNumItems(), 0);
        EXPECT_EQ(holder().getTitle(), "Clipboard (0 items)");
    }
}

TEST_F(ClipboardViewFixture, AMediaSelectionDroppedOnTheListGoesOntoTheClipboard)
{
    FakeMediaRow source;
    // The source is able to copy itself, but the description "project" is not one the list takes,
    // so neither the highlight nor a copy may follow.
    list().itemDragEnter("project", &source, 5, 5);
    EXPECT_FALSE(list().isMediaDragOver());
    list().itemDropped("project", &source, 5, 5);
    EXPECT_EQ(source.copies, 0);

    list().itemDragEnter("media clip", &source, 5, 5);
    EXPECT_TRUE(list().isMediaDragOver());
    // Leaving without a drop has to clear the highlight too; the drag then enters again to test
    // the drop.
    list().itemDragExit("media clip", &source);
    EXPECT_FALSE(list().isMediaDragOver());
    list().itemDragEnter("media clip", &source, 5, 5);
    list().itemDropped("media clip", &source, 5, 5);
    pump.dispatchPending();
    EXPECT_FALSE(list().isMediaDragOver());
    EXPECT_EQ(source.copies, 1);
    EXPECT_EQ(entries(), (std::vector<std::string> { "'kick'" }));

    // any other component dropped as media adds nothing
    Component plain;
    // The description is right but the component is no ClipboardDragSource, so the count stays at
    // the one item dropped before.
    list().itemDropped("media clip", &plain, 5, 5);
    EXPECT_EQ(clipboard().getNumItems(), 1);
}

namespace
{
/** A clip area of the edit's second track laid over the projects screen:
    1000 pixels for 0..10 s. */
struct ClipboardDragFixture : public ClipboardViewFixture
{
    // Three tracks, because a set dropped on track 1 also needs track 2 for its clip with track
    // offset 1.
    std::unique_ptr<Edit> edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>");
    std::unique_ptr<TrackClipHolder> clipArea;

    void SetUp() override
    {
        ClipboardViewFixture::SetUp();
        edit->setViewRange(0.0, 10.0, false);
        clipArea = std::make_unique<TrackClipHolder>(*edit, *edit->getTrack(1));
        clipArea->setBounds(250, 100, 1000, 60);
        window.addVisibleChild(clipArea.get());
        // The order fixes the row numbers the tests use: the filter is row 0 and the clips are
        // rows 1 to 3.
        copy(oneFilter);
        copy(threeClips);
        // Starts a fresh transaction, so that an undo in a test takes back the paste and nothing
        // done during set-up.
        edit->getUndoManager().beginNewTransaction("before");
    }

    void TearDown() override
    {
        // The area is taken out of the window before it is destroyed, and it goes before the edit
        // and track it was built on.
        window.removeChildComponent(clipArea.get());
        clipArea.reset();
        ClipboardViewFixture::TearDown();
    }

    using Spans = std::vector<std::pair<double, double>>;
    Spans spansOf(int trackIndex) const
    {
        Spans spans;
        Track& t = *edit->getTrack(trackIndex);
        for (int i = 0; i < t.getNumClips(); ++i)
            spans.push_back({ t.getClip(i)->getStart(), t.getClip(i)->getStart() + t.getClip(i)->getLength() });
        return spans;
    }

    // The short first move inside the row starts the drag before the mouse heads for the target.
    // The x and y given are relative to the target, not to the row.
    void dragRowTo(int rowIndex, Component& target, int x, int y)
    {
        auto& r = row(rowIndex);
        input.press(r, 20, 10);
        input.dragTo(r, 30, 12);
        input.dragTo(target, x, y);
        input.release(target, x, y);
        input.wait(100);
    }
};
} // namespace

TEST_F(ClipboardDragFixture, AnyRowOfAClipSetDragsTheWholeSetOntoTheTrackUnderTheMouse)
{
    // rows 1 to 3 are the set's clips; the last of them lies past the
    // number of clipboard items
    for (int rowIndex : { 1, 3 })
    {
        // At 100 pixels a second, x 300 is 3.0 s. The set's earliest clip starts at 0, so
        // everything moves by 3: a to 3 to 5, b to 7 to 8, and c to 4 to 5 on the next track.
        dragRowTo(rowIndex, *clipArea, 300, 30);
        EXPECT_EQ(spansOf(1), (Spans { { 3.0, 5.0 }, { 7.0, 8.0 } })) << rowIndex;
        EXPECT_EQ(spansOf(2), (Spans { { 4.0, 5.0 } })) << rowIndex;

        // Undoing also empties the tracks for the next round of the loop.
        ASSERT_TRUE(edit->getUndoManager().undo()) << "one step takes the whole paste back";
        EXPECT_TRUE(spansOf(1).empty());
        EXPECT_TRUE(spansOf(2).empty());
    }
}

TEST_F(ClipboardDragFixture, ARowDropsOnlyTheSetItPickedUp)
{
    // a copy or a cut while the button is held puts other items on the
    // clipboard; the row's entry may then hold another set
    // rows as many as before: the view keeps its row components
    const char* const otherClips = "<CLIPSET>"
                                   "<CLIP name=\"d\" type=\"wave\" trackOffset=\"0\" start=\"0\" length=\"6\"/>"
                                   "<CLIP name=\"e\" type=\"wave\" trackOffset=\"0\" start=\"7\" length=\"1\"/>"
                                   "<CLIP name=\"f\" type=\"wave\" trackOffset=\"0\" start=\"9\" length=\"1\"/>"
                                   "</CLIPSET>";
    struct Case
    {
        const char* what;
        bool replaced;
        Spans onTrack1;
    };
    const Case cases[] = {
        { "the clipboard replaced: nothing dropped", true, {} },
        { "a set added after it: the grabbed one dropped", false, { { 3.0, 5.0 }, { 7.0, 8.0 } } },
    };
    for (const auto& c : cases)
    {
        clipboard().clear();
        copy(oneFilter);
        copy(threeClips);
        auto& r = row(1);
        input.press(r, 20, 10);
        input.dragTo(r, 30, 12);
        // The drag has to be under way before the clipboard changes, or the row would pick up the
        // new contents instead of the old.
        ASSERT_TRUE(window.isDragAndDropActive()) << c.what;
        // in one go, as a copy command does, before the view hears of it
        if (c.replaced)
            clipboard().clear();
        // When replaced, the clipboard gets the filter and the other set, four rows as before,
        // with d now in row 1. Otherwise the null entry is skipped and the other set just follows
        // the grabbed one.
        for (const char* text : { c.replaced ? oneFilter : nullptr, otherClips })
            if (text != nullptr)
            {
                // Not done through copy(), since that pumps messages and would tell the view of
                // the change in the middle of the drag.
                XmlParser parser { String(text) };
                std::unique_ptr<XmlElement> e(parser.getDocumentElement());
                clipboard().addItem(e.get());
            }
        input.dragTo(*clipArea, 300, 30);
        input.release(*clipArea, 300, 30);
        input.wait(100);
        // Had the row dropped the set now behind its index, d would show up here as 3.0 to 9.0.
        EXPECT_EQ(spansOf(1), c.onTrack1) << c.what;
        // Undo is called only when something was pasted, which leaves the track empty for the next
        // case.
        if (!c.onTrack1.empty())
        {
            EXPECT_TRUE(edit->getUndoManager().undo()) << c.what;
        }
    }
}

TEST_F(ClipboardDragFixture, AFilterRowDragsNothingAndAReleaseAwayFromATrackPastesNothing)
{
    auto& filterRow = row(0);
    input.press(filterRow, 20, 10);
    input.dragTo(filterRow, 40, 30);
    // The same kind of press and move starts a drag from a clip row, so the row's contents make
    // the difference.
    EXPECT_FALSE(window.isDragAndDropActive());
    input.dragTo(*clipArea, 300, 30);
    input.release(*clipArea, 300, 30);
    input.wait(100);
    EXPECT_TRUE(spansOf(1).empty());

    dragRowTo(2, *window.getMediaList(), 200, 200);
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(spansOf(t).empty()) << t;
}

TEST_F(ClipboardDragFixture, TheClipboardViewPicture)
{
    // The clip area lies over the projects screen and is no part of the picture.
    clipArea->setVisible(false);
    list().selectRow(2, false, true);
    window.repaint();
    pump.dispatchPending();
    EXPECT_FALSE(testsupport::writeComponentToPng(holder(), "clipboard-holder").empty());

    // Every row shows its name; the selected one alone has a lighter shade
    // past its text.
    auto image = testsupport::paintComponent(holder());
    ASSERT_NE(image, nullptr);
    // Samples one pixel, 10 in from the row's right edge and at half its height, clear of the name
    // on the left.
    auto background = [&](int row) {
        const auto r = testsupport::boundsWithin(*list().getComponentForRowNumber(row), holder());
        return image->getPixelAt(r.getRight() - 10, r.getY() + r.getHeight() / 2).getARGB();
    };
    for (int row = 0; row < 4; ++row)
    {
        ASSERT_NE(list().getComponentForRowNumber(row), nullptr) << row;
        const auto r = testsupport::boundsWithin(*list().getComponentForRowNumber(row), holder());
        const Rectangle text { r.getX(), r.getY(), 60, r.getHeight() };
        // Counts near-black pixels in the first 60 columns of the row; more than five are taken as
        // proof that a name was drawn.
        EXPECT_GT(testsupport::countPixelsNear(*image, text, Colour(0xff000000), 90), 5)
            << row << ": " << testsupport::describeRegion(*image, text);
        if (row != 2)
        {
            EXPECT_NE(background(row), background(2)) << row;
        }
    }
    EXPECT_EQ(background(0), background(3));
}
