// A patch bay made, saved and wired on the application's edit screen.
#include "tests/misc/AppTestFixture.h"

#include "filters/FilterComponent.h"
#include "filters/FilterManager.h"
#include "filters/PatchBayFilter.h"
#include "filters/PatchBayFilterEditorComp.h"
#include "library/core/XmlParser.h"
#include "library/gui/KeyPress.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterChooserDriver.h"
#include "tests/support/ComponentSearch.h"
#include "ui/DetailComponentHolder.h"
#include "ui/PropertyPanel.h"
#include "ui/edit/MuteSoloComponent.h"
#include "ui/edit/NewFilterGenerator.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using testsupport::findDescendant;

namespace
{
// The copy, paste, save and undo keys below are sent with this flag; a plain key passes 0 instead.
constexpr int ctrl = ModifierKeys::commandModifier;

/** "src>dst@gainDb" for each connection, in order. */
std::string connectionsOf(const PatchBayFilter& f)
{
    // Each entry ends in a space, so the expected strings need it too: two straight pairs give
    // "0>0@0 1>1@0 " and no connections give "". The cast drops the fraction of a gain, so -6.5
    // would read as -6.
    std::string s;
    for (int i = 0; i < f.getNumConnections(); ++i)
    {
        const auto c = f.getConnection(i);
        s += std::to_string(c.srcChan) + ">" + std::to_string(c.dstChan) + "@" + std::to_string((int) c.gainDb) + " ";
    }
    return s;
}

// Tests on this fixture work the real edit screen with the mouse and keys, then compare two views
// of the same wiring: the live filters in the track's list and the text of the saved file. Both
// views use the same string form, so one expected string serves for either.
class PatchBayOnEditScreenTest : public shelltest::AppWithAnEditTest
{
protected:
    // The transport is one shared instance and the modifiers belong to the input driver, so a test
    // that starts playback or holds ctrl must have both undone before the base fixture takes the
    // application down.
    void TearDown() override
    {
        input.setModifiers(0);
        TransportControl::getInstance()->stop(false, false);
        AppWithAnEditTest::TearDown();
    }

    // Dispatches what is queued and then waits a little longer, so that a check after a gesture
    // sees its result and not work still pending.
    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    StripWindow& strip() { return *mainWindow->getStripWindow(); }

    // Indices count from 0, so rowOf(0) is what the messages call track 1. The check is an EXPECT
    // because GoogleTest's fatal assertions need a function that returns void.
    TrackComponent& rowOf(int trackIndex)
    {
        auto* row = strip().getTrackComponentHolder()->getTrackComponent(edit->getTrack(trackIndex));
        EXPECT_NE(row, nullptr);
        return *row;
    }

    /** The patch bays of the track, from the first. */
    std::vector<PatchBayFilter*> patchBaysOf(int trackIndex)
    {
        // The pointers are borrowed from the track's list, in chain order. Fetch them again after
        // reopen(), which replaces the edit.
        std::vector<PatchBayFilter*> found;
        auto& list = edit->getTrack(trackIndex)->getFilterList();
        for (int i = 0; i < list.size(); ++i)
            if (auto* p = dynamic_cast<PatchBayFilter*>(list.getFilter(i)))
                found.push_back(p);
        return found;
    }

    /** Drags "new filter.." onto the track's first filter slot with the
        mouse and picks "Patch Bay Filter" in the chooser. */
    PatchBayFilter* dropNewPatchBay(int trackIndex)
    {
        // A missing generator, a missing slot or a drop that adds nothing gives null, which the
        // callers assert against.
        auto* generator = findDescendant<NewFilterGenerator>(strip());
        if (generator == nullptr)
            return nullptr;
        // The row mixes several kinds of component, so the first slot is found by its type
        // together with position 0.
        OutputConnectorComponent* slot = nullptr;
        for (auto* c : rowOf(trackIndex).getFilterAreaComponents())
            if (auto* s = dynamic_cast<OutputConnectorComponent*>(c))
                if (s->getPosition() == 0)
                    slot = s;
        if (slot == nullptr)
            return nullptr;
        // Counted beforehand so that the end of the method can tell a drop that added one patch
        // bay from one that added none.
        const auto before = patchBaysOf(trackIndex).size();

        mainWindow->takeKeyboardFocus();
        // Both ends are worked out in screen co-ordinates before the button goes down, so the path
        // stays fixed whatever the drag does to the layout.
        const int fromX = input.screenX(*generator, generator->getWidth() / 2);
        const int fromY = input.screenY(*generator, generator->getHeight() / 2);
        const int toX = input.screenX(*slot, slot->getWidth() / 2), toY = input.screenY(*slot, slot->getHeight() / 2);
        input.moveToScreen(fromX, fromY);
        input.pressAtScreen(fromX, fromY);
        // Multiplying before dividing makes the sixth step land exactly on the target: from 100 to
        // 160 the stops are 110, 120 and so on up to 160.
        for (int step = 1; step <= 6; ++step)
            input.moveToScreen(fromX + (toX - fromX) * step / 6, fromY + (toY - fromY) * step / 6);
        {
            // The driver has to exist before the button is released, because the release is what
            // opens the chooser. Its flag then tells whether it ran in there.
            filtertest::FilterChooserDriver choose(input, "12_bvxbuiltin");
            input.releaseAtScreen(toX, toY);
            settle();
            EXPECT_TRUE(choose.ranInsideTheChooser);
        }
        settle();
        // The drop was on position 0, so the new patch bay comes before older ones in the chain
        // and is the front one.
        const auto after = patchBaysOf(trackIndex);
        return after.size() == before + 1 ? after.front() : nullptr;
    }

    /** The connections of each patch bay in the saved edit file, in file order. */
    std::vector<std::string> savedPatchBays()
    {
        // Reads the file from disk afresh, so edits not yet saved don't show. A file that gives no
        // document yields an empty list, which differs from a list holding "", the entry of a
        // patch bay without connections.
        std::vector<std::string> found;
        XmlParser parser { String(readFile(home.file("Song.bvxedit")).c_str()) };
        std::unique_ptr<XmlElement> doc(parser.getDocumentElement());
        if (doc != nullptr)
            collect(*doc, found);
        return found;
    }

    // Walks the tree depth first and notes an element before its children, which gives file order
    // however deeply a filter is nested.
    static void collect(const XmlElement& e, std::vector<std::string>& found)
    {
        if (e.getTagName() == "FILTER" && e.getAttribute("type") == "patchbay")
        {
            std::string s;
            // Every child of the filter counts as a connection. A missing gain reads as 99, so it
            // shows up as "@99" and can't pass for 0 dB.
            for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
                s += std::string(c->getAttribute("srcChan").toCString()) + ">" + c->getAttribute("dstChan").toCString()
                     + "@" + std::to_string((int) c->getAttributeDouble("gainDb", 99.0)) + " ";
            found.push_back(s);
        }
        for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
            collect(*c, found);
    }

    // Closes the edit and opens it again from its project item. The edit pointer is renewed here,
    // and filters or tracks fetched earlier must not be used afterwards.
    void reopen()
    {
        mainWindow->deselectAll();
        mainWindow->closeEdit(true, false);
        pump.dispatchPending();
        editItem->openForEditing();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
        edit = mainWindow->getCurrentEdit();
        ASSERT_NE(edit, nullptr);
        settle();
    }
};
} // namespace

TEST_F(PatchBayOnEditScreenTest, ANewOneHasTheStraightPairsAndALoadedOneKeepsItsOwnList)
{
    // The test gives one patch bay to each of the first three tracks.
    ASSERT_GE(edit->getNumTracks(), 3);
    const std::string pairs = "0>0@0 1>1@0 ";

    // by the chooser, dropped on track 1
    auto* dropped = dropNewPatchBay(0);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(connectionsOf(*dropped), pairs) << "dropped";

    // made by type, as the default filters are
    AudioFilterPtr made = FilterManager::createNewFilter("patchbay");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(connectionsOf(*dynamic_cast<PatchBayFilter*>(made.get())), pairs) << "made by type";

    // the new one copied, pasted onto track 2
    mainWindow->deselectAll();
    mainWindow->select(dropped, false);
    mainWindow->takeKeyboardFocus();
    input.keyPress('c', ctrl);
    // The copy is already taken, so the track can now replace the filter in the selection and
    // become the place the paste goes to.
    mainWindow->deselectAll();
    mainWindow->select(edit->getTrack(1), false);
    mainWindow->takeKeyboardFocus();
    input.keyPress('v', ctrl);
    settle();
    ASSERT_EQ(patchBaysOf(1).size(), 1u) << "pasted";
    EXPECT_EQ(connectionsOf(*patchBaysOf(1).front()), pairs) << "pasted";

    // track 3's emptied, track 2's with one of its own; saved, closed, opened
    auto* emptied = dropNewPatchBay(2);
    ASSERT_NE(emptied, nullptr);
    // Leaves a patch bay with no connections at all. Loading must keep that empty list and not
    // fill in the straight pairs a new one gets.
    emptied->removeConnection(0, 0);
    emptied->removeConnection(1, 1);
    auto* pasted = patchBaysOf(1).front();
    // Removing 0>0 moves 1>1 down to index 0, so the gain change hits 1>1. The added wire goes to
    // the end, giving "1>1@-6 1>0@-6 ".
    pasted->removeConnection(0, 0);
    pasted->setConnectionGain(0, -6.0f);
    pasted->addConnection(1, 0, -6.0f);
    mainWindow->takeKeyboardFocus();
    input.keyPress('s', ctrl);
    settle();
    // One entry per track in track order, which is also file order, so the same list checks the
    // saved file and, by index, the reopened tracks.
    const std::vector<std::string> saved { pairs, "1>1@-6 1>0@-6 ", "" };
    EXPECT_EQ(savedPatchBays(), saved);

    reopen();
    for (int t = 0; t < 3; ++t)
    {
        ASSERT_EQ(patchBaysOf(t).size(), 1u) << "track " << t + 1;
        EXPECT_EQ(connectionsOf(*patchBaysOf(t).front()), saved[(size_t) t]) << "track " << t + 1;
    }
}

namespace
{
// One key press and the name of its case; the name also becomes the last part of the test's name.
struct KeyRow
{
    const char* name;
    int key, modifiers;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// KeyRow. Failures then show the name instead of raw bytes.
void PrintTo(const KeyRow& r, std::ostream* os) { *os << r.name; }

/** A patch bay with its two connections put on track 1 as one step, saved,
    its box clicked so that its wiring editor shows. */
class PatchBayEditorOnScreen : public PatchBayOnEditScreenTest
{
protected:
    // Holds a counted reference of its own, so the filter outlives its removal from the track by
    // an undo.
    AudioFilterPtr patchBay;
    // Borrowed from the detail panel, which owns the row.
    PatchBayFilterEditorComp* editor = nullptr;

    void SetUp() override
    {
        PatchBayOnEditScreenTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked about here before going on.
        if (HasFatalFailure())
            return;
        patchBay = FilterManager::createNewFilter("patchbay");
        ASSERT_NE(patchBay, nullptr);
        // the last step in the history: the wires are not steps of their own
        mainWindow->startUndoTransaction();
        edit->getTrack(0)->getFilterList().insertFilter(patchBay, 0, true);
        // Closes the insertion's step, so that what follows isn't added to it and a single undo
        // takes the patch bay out again.
        mainWindow->startUndoTransaction();
        mainWindow->takeKeyboardFocus();
        input.keyPress('s', ctrl);
        settle();
        ASSERT_EQ(savedPatchBays(), std::vector<std::string> { "0>0@0 1>1@0 " });

        FilterComponent* box = nullptr;
        // Matched by the filter's identity, since the row also holds components that are no filter
        // box.
        for (auto* c : rowOf(0).getFilterAreaComponents())
            if (auto* f = dynamic_cast<FilterComponent*>(c))
                if (&f->getFilter() == patchBay.get())
                    box = f;
        ASSERT_NE(box, nullptr);
        input.click(*box, box->getWidth() / 2, box->getHeight() / 2);
        settle();
        auto* panel = mainWindow->getDetailComponentHolder()->getPanel();
        ASSERT_NE(panel, nullptr);
        // The row is looked up by its label; the cast gives null both for a missing row and for
        // one of another type.
        editor = dynamic_cast<PatchBayFilterEditorComp*>(panel->findRow("Patch-bay Filter"));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isShowing());
    }

    // The reference and the borrowed pointer are dropped while the application still stands,
    // before the base fixture closes it.
    void TearDown() override
    {
        editor = nullptr;
        patchBay = nullptr;
        PatchBayOnEditScreenTest::TearDown();
    }

    // Looks the filter up in the track each time. There must be a patch bay on track 1, so don't
    // call this after the insertion has been undone.
    PatchBayFilter& current() { return *patchBaysOf(0).front(); }

    /** A point three quarters along the wire, in screen co-ordinates. */
    void screenPointOn(int index, int& x, int& y)
    {
        // The wire runs between the anchors of its two tabs. With anchors at (100, 40) and (300,
        // 80) the point is (250, 70), nearer the output.
        const auto c = current().getConnection(index);
        int x1, y1, x2, y2;
        editor->getInputTab(c.srcChan)->getAnchor(x1, y1);
        editor->getOutputTab(c.dstChan)->getAnchor(x2, y2);
        x = x1 + (x2 - x1) * 3 / 4;
        y = y1 + (y2 - y1) * 3 / 4;
    }

    void dragOnScreen(int fromX, int fromY, int toX, int toY)
    {
        input.moveToScreen(fromX, fromY);
        input.pressAtScreen(fromX, fromY);
        for (int step = 1; step <= 6; ++step)
            input.moveToScreen(fromX + (toX - fromX) * step / 6, fromY + (toY - fromY) * step / 6);
        input.releaseAtScreen(toX, toY);
        settle();
    }

    // Aims two pixels above the true middle: a tab 24 high gives 10, not 12.
    void middleOf(Component& c, int& x, int& y)
    {
        x = input.screenX(c, c.getWidth() / 2);
        y = input.screenY(c, (c.getHeight() - 4) / 2);
    }
};

class PatchBayEditorKeys : public PatchBayEditorOnScreen, public ::testing::WithParamInterface<KeyRow>
{};
} // namespace

TEST_P(PatchBayEditorKeys, AKeyAfterAWireDragReachesTheCommands)
{
    const KeyRow& row = GetParam();
    // "2. Right" onto "Left": a new wire
    int fromX, fromY, toX, toY;
    // Input tab 1 onto output tab 0 makes the connection 1>0, which is added after the two
    // straight pairs.
    middleOf(*editor->getInputTab(1), fromX, fromY);
    middleOf(*editor->getOutputTab(0), toX, toY);
    dragOnScreen(fromX, fromY, toX, toY);
    const std::string wired = "0>0@0 1>1@0 1>0@0 ";
    ASSERT_EQ(connectionsOf(current()), wired);

    // over the tracks, as a hand goes on to the next thing
    auto& lane = rowOf(0);
    // The pointer moves but nothing is clicked, so the key goes wherever the wire drag left the
    // keyboard focus.
    input.moveTo(lane, lane.getWidth() - 20, lane.getHeight() / 2);
    input.keyPress(row.key, row.modifiers);
    settle();

    // Each key is judged by its effect: the file holds all three wires, the patch bay is gone, or
    // the transport runs until TearDown stops it.
    if (row.key == 's')
        EXPECT_EQ(savedPatchBays(), std::vector<std::string> { wired });
    else if (row.key == 'z')
        EXPECT_TRUE(patchBaysOf(0).empty()) << "the insertion undone";
    else
        EXPECT_TRUE(TransportControl::getInstance()->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Rows, PatchBayEditorKeys,
                         ::testing::Values(KeyRow { "SaveAfterATabDrag", 's', ctrl },
                                           KeyRow { "UndoAfterATabDrag", 'z', ctrl },
                                           KeyRow { "PlayAfterATabDrag", ' ', 0 }),
                         [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

TEST_F(PatchBayEditorOnScreen, DeleteRemovesTheSelectedWireOnlyOnceTheButtonIsUp)
{
    int x, y;
    screenPointOn(0, x, y);
    input.moveToScreen(x, y);
    input.pressAtScreen(x, y);
    // The press alone selects the wire, so the two keys that follow do have something they could
    // delete.
    ASSERT_EQ(editor->getSelectedConnection(), 0);
    input.keyPress(KeyPress::deleteKey);
    input.keyPress(KeyPress::backspaceKey);
    settle();
    EXPECT_EQ(connectionsOf(current()), "0>0@0 1>1@0 ") << "with the button held";
    input.releaseAtScreen(x, y);
    settle();

    // The wire is still selected after the release, and now the same key removes it. The filter
    // must stay, as the key belongs to the wiring editor here.
    input.keyPress(KeyPress::deleteKey);
    settle();
    ASSERT_EQ(patchBaysOf(0).size(), 1u) << "the key took the wire, not the filter";
    EXPECT_EQ(connectionsOf(current()), "1>1@0 ");
}
