// Filters leaving racks (deleted, dragged onto a chain or into another rack)
// and the undo steps of drops and wires in the rack editor.
#include "tests/filters/ChainOverList.h"
#include "filters/FilterComponent.h"
#include "filters/FilterManager.h"
#include "filters/FilterSelectableClass.h"
#include "filters/RackConnectorComponent.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterConnectionNodule.h"
#include "filters/RackFilterEditor.h"
#include "filters/RackFilterWrapper.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/KeyPress.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/filters/RackTestSupport.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterChainHolderComponent.h"
#include "ui/edit/MuteSoloComponent.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Both racks start with three inputs and three outputs, one midi and two audio channels each, and
// hold no filters or wires. Track "a" carries a rack filter that points at the first rack through
// its rackType. Track "b" is empty, so a drop there can be checked by the list's size alone.
const char* const twoRacks =
    "<EDIT><RACKFILTERS><RACKFILTER name=\"shared\" id=\"1ac\">"
    "<INPUT name=\"midi input\"/><INPUT name=\"input 1 (left)\"/><INPUT name=\"input 2 (right)\"/>"
    "<OUTPUT name=\"midi output\"/><OUTPUT name=\"output 1 (left)\"/><OUTPUT name=\"output 2 (right)\"/>"
    "</RACKFILTER><RACKFILTER name=\"second\" id=\"2bd\">"
    "<INPUT name=\"midi input\"/><INPUT name=\"input 1 (left)\"/><INPUT name=\"input 2 (right)\"/>"
    "<OUTPUT name=\"midi output\"/><OUTPUT name=\"output 1 (left)\"/><OUTPUT name=\"output 2 (right)\"/>"
    "</RACKFILTER></RACKFILTERS>"
    "<TRACK name=\"a\"><FILTER type=\"rack\" rackType=\"1ac\" id=\"7100\"/></TRACK><TRACK name=\"b\"/></EDIT>";

// Common parent of the editors and chains, so that one drag can begin in an editor and end over a
// chain. The tests also ask it whether a drag is running and what it carries.
struct DragHost : public Component, public DragAndDropContainer
{
    DragHost() : Component("host") {}
};

/** The chain holder of one track's own filters, as the track's filter area has it. */
using TrackChain = filtertest::ChainOverList;

/** The wires of a rack as text, filters named by id: rebuilt filters keep theirs. */
std::string wiresOf(const RackFilterType& rack)
{
    // One wire reads "source:pin>destination:pin", with a space between wires. The text follows
    // the order of the rack's list, so two equal texts mean the same wires in the same order.
    std::string text;
    for (int i = 0; i < rack.getNumConnections(); ++i)
    {
        const auto c = rack.getConnection(i);
        text += (text.empty() ? "" : " ") + std::string(c.source.toString().toCString()) + ":"
                + std::to_string(c.sourcePin) + ">" + std::string(c.destination.toString().toCString()) + ":"
                + std::to_string(c.destPin);
    }
    return text;
}

// Counts the element itself and then recurses through all its children, so a filter is found
// whether it was saved under a rack, a track or deeper.
int countFiltersWithId(const XmlElement& e, const String& id)
{
    int n = e.matchesTag("FILTER") && e.getAttribute("id") == id ? 1 : 0;
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        n += countFiltersWithId(*c, id);
    return n;
}

// Fixture that keeps a real window, an edit with two racks and a host for the components on show.
// A test puts a filter in a rack, opens an editor on it, removes or moves the filter, and then
// checks the model, the saved XML and the editor against each other. Undo may rebuild a filter as
// a new object, so after an undo or redo filters are recognised by their saved id and not by
// pointer.
class RackMovesTest : public guitest::GuiTest
{
protected:
    // Members are destroyed from the last to the first, so the temporary home is set up before the
    // window and outlives everything that may use it.
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    DragHost host;
    // Owns the components that the host shows. A reference returned by show() is good until
    // clearHost() runs.
    std::vector<std::unique_ptr<Component>> shown;

    void SetUp() override
    {
        // Keys left queued by an earlier test would otherwise answer this test's alert windows.
        AlertWindow::clearScriptedKeys();
        window.setSize(1280, 1000);
        useNewEdit();
    }

    // The order matters: components that refer to racks and filters go first, then the selection,
    // the window and the transport let go of the edit, and only then is the edit deleted.
    void TearDown() override
    {
        clearHost();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
        AlertWindow::clearScriptedKeys();
    }

    // Gives a loop pass an untouched edit. Assigning to the pointer destroys the old edit, so the
    // components, the selection and the window have to be detached from it beforehand.
    void useNewEdit()
    {
        clearHost();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        edit = edittest::makeEdit(twoRacks);
        window.setCurrentEdit(edit.get());
    }

    void clearHost()
    {
        // Each component leaves the host before the vector deletes it, so the host is never left
        // with a child that is gone.
        for (auto& c : shown)
            host.removeChildComponent(c.get());
        shown.clear();
    }

    RackFilterTypePtr rack(int i = 0) const { return edit->getRackType(i); }
    UndoManager& undo() { return edit->getUndoManager(); }

    /** A filter of that type in the rack, wired straight through when it is the rack's first. */
    AudioFilterPtr putInRack(const char* type, int rackIndex = 0)
    {
        auto f = FilterManager::createNewFilter(type);
        EXPECT_NE(f, nullptr) << type;
        rack(rackIndex)->addFilter(f, 0.25f, 0.5f, true);
        // Closes the step that added the filter. Without this, the undo under test could take back
        // the setup as well.
        undo().beginNewTransaction({});
        return f;
    }

    // Takes ownership of the component, places it in the host and puts the host on the desktop.
    // Pending messages are dispatched before returning, so that callers can read screen positions
    // and child components straight away.
    template<typename C>
    C& show(std::unique_ptr<C> c, int x, int y, int w, int h)
    {
        // Taken before the move below, after which c is null.
        auto& ref = *c;
        c->setBounds(x, y, w, h);
        host.addVisibleChild(c.get());
        shown.push_back(std::move(c));
        putOnDesktop(host, 0, 0, 1200, 900);
        pump.dispatchPending();
        return ref;
    }

    // The y offset lets two editors stand one below the other: each is 240 high, so tops at 0 and
    // 300 do not overlap.
    RackFilterEditor& showEditor(int rackIndex = 0, int y = 0)
    {
        return show(std::make_unique<RackFilterEditor>(rack(rackIndex)), 0, y, 600, 240);
    }

    /** Where the filter sits now: each rack, chain and clip chain that holds it counts once. */
    int placesOf(const AudioFilter* f) const
    {
        // Looks the filter up by pointer. A finished move gives 1 and a deletion 0, while 2 would
        // mean that the filter was added to its target without leaving its source.
        int n = edit->getMasterFilters().indexOf(f) >= 0 ? 1 : 0;
        for (int i = 0; i < edit->getNumRackTypes(); ++i)
            n += edit->getRackType(i)->containsFilter(f) ? 1 : 0;
        for (int i = 0; i < edit->getNumTracks(); ++i)
            n += edit->getTrack(i)->containsFilter(f) ? 1 : 0;
        return n;
    }

    // Returns -1 when the edit gives no XML, so that a failed save cannot pass for the 0 expected
    // after a deletion.
    int savedCopies(const String& id) const
    {
        std::unique_ptr<XmlElement> saved(edit->createXml());
        return saved != nullptr ? countFiltersWithId(*saved, id) : -1;
    }

    // Reads the id from the filter's own XML, which gives the same text that savedCopies()
    // searches for.
    static String idOf(AudioFilter& f)
    {
        std::unique_ptr<XmlElement> e(f.createXmlWithId());
        return e != nullptr ? e->getAttribute("id") : String();
    }

    /** Lets the rack's change reach its editors. */
    void settle()
    {
        pump.advance(50);
        pump.dispatchPending();
    }
};
} // namespace

//==============================================================================
TEST_F(RackMovesTest, EveryWayOfDeletingAFilterInARackTakesItOutAndOneUndoPutsItBackWired)
{
    const char* const ways[] = { "box menu", "panel row", "delete key" };
    for (const char* way : ways)
    {
        SCOPED_TRACE(way);
        // The previous pass ends with a redo that leaves its rack empty, so each way of deleting
        // starts from a new edit.
        useNewEdit();
        auto f = putInRack("delay");
        const String id = idOf(*f);
        const std::string wires = wiresOf(*rack());
        // Wired straight through, the filter has three wires from the rack's inputs and three to
        // its outputs, midi, left and right on each side.
        ASSERT_EQ(rack()->getNumConnections(), 6);
        auto& e = showEditor();
        ASSERT_NE(e.findWrapper(f.get()), nullptr);

        // Comparing pointers is enough here, since way is copied from an element of ways itself.
        if (way == ways[0])
        {
            auto* box = dynamic_cast<FilterComponent*>(e.findWrapper(f.get())->getFilterBox());
            ASSERT_NE(box, nullptr);
            box->menuItemChosen(FilterComponent::deleteItem);
        }
        else if (way == ways[1])
        {
            // The property panel's route: the filter's selectable class receives a "delete"
            // property for a list of items, here just one.
            Array<Selectable*> items;
            items.add(f.get());
            f->getSelectableClass()->setPropertyValue(items, "delete", "delete");
        }
        else
        {
            // The key press names no filter, so the command has to find it through the window's
            // selection.
            window.select(f.get(), false);
            EXPECT_TRUE(AcceleratorTable::getInstance()->invokeCommandForKeyPress(
                KeyPress(KeyPress::deleteKey, ModifierKeys())));
        }
        settle();

        EXPECT_EQ(rack()->getNumFilters(), 0);
        EXPECT_EQ(rack()->getNumConnections(), 0) << "its wires go with it";
        // The test's own pointer f still holds the deleted filter, so it can be searched for in
        // the racks and tracks.
        EXPECT_EQ(placesOf(f.get()), 0);
        EXPECT_EQ(savedCopies(id), 0);
        EXPECT_EQ(e.findWrapper(f.get()), nullptr);
        EXPECT_FALSE(window.isSelected(f.get()));

        ASSERT_TRUE(undo().undo());
        settle();
        ASSERT_EQ(rack()->getNumFilters(), 1);
        EXPECT_EQ(idOf(*rack()->getFilter(0)), id) << "the same filter, rebuilt from its state";
        EXPECT_EQ(wiresOf(*rack()), wires);
        EXPECT_FLOAT_EQ(rack()->getFilterX(0), 0.25f);
        EXPECT_EQ(savedCopies(id), 1);
        EXPECT_NE(e.findWrapper(rack()->getFilter(0).get()), nullptr);

        ASSERT_TRUE(undo().redo());
        EXPECT_EQ(rack()->getNumFilters(), 0);
        EXPECT_EQ(savedCopies(id), 0);
    }
}

// Plays the full mouse gesture, unlike the tests that call itemDropped() themselves. The drag has
// to turn into a drag and drop on leaving the editor, and the removal from the rack and the
// insertion in the track have to form a single undo step.
TEST_F(RackMovesTest, ABoxDraggedOutOfTheRackOntoATrackChainIsInOnePlaceAndOneUndoPutsItBack)
{
    auto f = putInRack("delay");
    const String id = idOf(*f);
    const std::string wires = wiresOf(*rack());
    auto& e = showEditor();
    auto& chain = show(std::make_unique<TrackChain>(edit->getTrack(1)->getFilterList()), 0, 600, 400, 50);
    chain.refreshFilters();
    ASSERT_EQ(chain.getNumChildComponents(), 0) << "an empty chain takes the drop itself";

    // the user's gesture: out past the editor's lower edge, then over the chain
    auto* box = e.findWrapper(f.get())->getFilterBox();
    input.press(*box, 5, 5);
    // Mouse positions are relative to the box. With the box 100 below the top of the 240 high
    // editor this gives 240 - 100 + 80 = 220, which is 80 below the editor's lower edge.
    const int belowEditor = e.getHeight() - (box->getScreenY() - e.getScreenY()) + 80;
    input.dragTo(*box, 5, belowEditor);
    ASSERT_TRUE(host.isDragAndDropActive());
    EXPECT_EQ(host.getCurrentDragDescription(), String("move filter"));
    // Aims at the middle of the 400 by 50 chain, again converted to the box's own coordinates.
    const int overChainX = chain.getScreenX() + 200 - box->getScreenX();
    const int overChainY = chain.getScreenY() + 25 - box->getScreenY();
    input.dragTo(*box, overChainX, overChainY);
    input.release(*box, overChainX, overChainY);
    settle();

    auto& trackList = edit->getTrack(1)->getFilterList();
    ASSERT_EQ(trackList.size(), 1);
    // The move hands over the same object, so pointers can still be compared here, before any
    // undo.
    EXPECT_EQ(trackList.getFilter(0), f.get());
    EXPECT_FALSE(rack()->containsFilter(f.get()));
    EXPECT_EQ(placesOf(f.get()), 1);
    EXPECT_EQ(savedCopies(id), 1);
    EXPECT_EQ(rack()->getNumConnections(), 0);
    EXPECT_EQ(e.findWrapper(f.get()), nullptr);

    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(trackList.size(), 0);
    ASSERT_EQ(rack()->getNumFilters(), 1);
    EXPECT_EQ(idOf(*rack()->getFilter(0)), id);
    EXPECT_EQ(wiresOf(*rack()), wires);
    EXPECT_EQ(savedCopies(id), 1);

    ASSERT_TRUE(undo().redo());
    EXPECT_EQ(rack()->getNumFilters(), 0);
    ASSERT_EQ(trackList.size(), 1);
    EXPECT_EQ(idOf(*trackList.getFilter(0)), id);
    EXPECT_EQ(savedCopies(id), 1);
}

TEST_F(RackMovesTest, ABoxDroppedOnATracksSlotsLeavesTheRack)
{
    struct Case
    {
        const char* what;
        bool outputSlot; // the slot beside the mute and solo buttons, else a slot between two boxes
    };
    for (const Case c : { Case { "chain slot", false }, Case { "output slot", true } })
    {
        SCOPED_TRACE(c.what);
        useNewEdit();
        auto f = putInRack("reverb");
        const String id = idOf(*f);
        auto& trackList = edit->getTrack(1)->getFilterList();
        // The chain needs a filter of its own to have a connector slot; an empty one would take
        // the drop itself.
        trackList.insertFilter(FilterManager::createNewFilter("delay"), -1, false);
        const int before = trackList.size();
        auto& e = showEditor();
        auto* box = dynamic_cast<FilterDragSource*>(e.findWrapper(f.get())->getFilterBox());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getSourceTrack(), nullptr);

        // The drop code is called directly, so the test opens the undo step itself. This also
        // keeps the insertion of the delay out of the step that is undone below.
        window.startUndoTransaction();
        if (c.outputSlot)
            OutputConnectorComponent(edit.get(), 1, before).moveFilterHere(box);
        else
        {
            auto& chain = show(std::make_unique<TrackChain>(trackList), 0, 600, 400, 50);
            chain.refreshFilters();
            // The last child is the connector behind the last box, so a drop on it appends the
            // filter at index before.
            auto* slot = dynamic_cast<ConnectorComp*>(chain.getChildComponent(chain.getNumChildComponents() - 1));
            ASSERT_NE(slot, nullptr);
            slot->itemDropped("move filter", e.findWrapper(f.get())->getFilterBox(), 0, 0);
        }
        settle();

        ASSERT_EQ(trackList.size(), before + 1);
        EXPECT_EQ(trackList.getFilter(before), f.get());
        EXPECT_EQ(placesOf(f.get()), 1);
        EXPECT_EQ(rack()->getNumFilters(), 0);
        EXPECT_EQ(savedCopies(id), 1);

        ASSERT_TRUE(undo().undo());
        EXPECT_EQ(trackList.size(), before);
        ASSERT_EQ(rack()->getNumFilters(), 1);
        EXPECT_EQ(idOf(*rack()->getFilter(0)), id);
    }
}

// Uses track 0 because it also plays the first rack. A filter left behind in that rack could then
// be rendered by the rack as well as by the track, and its count would exceed the number of
// blocks.
TEST_F(RackMovesTest, AFilterMovedOutOfARackIsProcessedOncePerBlock)
{
    // a filter of the tests counts its blocks; it cannot be rebuilt from
    // its state, so this case stays away from undo
    auto* probe = new racktest::NamedChannelsFilter(2, 2, "ch");
    AudioFilterPtr f(probe);
    rack()->addFilter(f, 0.25f, 0.5f, true);
    auto& e = showEditor();
    auto& trackList = edit->getTrack(0)->getFilterList();
    auto& chain = show(std::make_unique<TrackChain>(trackList), 0, 600, 400, 50);
    chain.refreshFilters();
    auto* slot = dynamic_cast<ConnectorComp*>(chain.getChildComponent(chain.getNumChildComponents() - 1));
    ASSERT_NE(slot, nullptr);
    slot->itemDropped("move filter", e.findWrapper(f.get())->getFilterBox(), 0, 0);
    ASSERT_GE(trackList.indexOf(f.get()), 0);
    EXPECT_EQ(placesOf(f.get()), 1);

    // The graph is built after the move, so it reflects the filter's new place.
    std::unique_ptr<AudioNode> graph(edit->createRenderGraph(nullptr, nullptr, true));
    ASSERT_NE(graph, nullptr);
    graph->prepareToPlay(0.0, racktest::rate, racktest::blockSize);
    SampleBuffer out(2, racktest::blockSize);
    MidiMessageArray midi;
    const int blocksBefore = probe->blocks;
    // Renders four consecutive blocks, each starting at the time where the one before it ended.
    // The block counter is advanced ahead of every render.
    for (int b = 0; b < 4; ++b)
    {
        RackFilterType::advanceBlockCounter();
        const double t = b * racktest::blockSize / racktest::rate;
        graph->renderBlock(t, t + racktest::blockSize / racktest::rate, &out, 0, racktest::blockSize, &midi, 0.0,
                           false);
    }
    graph->releaseResources();
    EXPECT_EQ(probe->blocks - blocksBefore, 4) << "once a block, by the track's node alone";
}

TEST_F(RackMovesTest, ABoxMovedIntoAnotherRacksEditorLeavesItsFirstRack)
{
    auto f = putInRack("delay", 0);
    const String id = idOf(*f);
    auto& first = showEditor(0, 0);
    auto& second = showEditor(1, 300);
    // The question comes up during the drop, so its answer has to be queued beforehand.
    AlertWindow::queueScriptedKey(KeyPress::returnKey); // auto-connect the second rack's first filter

    auto* box = first.findWrapper(f.get())->getFilterBox();
    second.itemDragEnter("move filter", box, 300, 120);
    second.itemDropped("move filter", box, 300, 120);
    settle();

    EXPECT_FALSE(rack(0)->containsFilter(f.get()));
    EXPECT_TRUE(rack(1)->containsFilter(f.get()));
    EXPECT_EQ(placesOf(f.get()), 1);
    EXPECT_EQ(savedCopies(id), 1);
    EXPECT_EQ(rack(0)->getNumConnections(), 0);
    // Auto-connecting gives the filter three wires in and three out in its new rack, while those
    // in the first rack are gone.
    EXPECT_EQ(rack(1)->getNumConnections(), 6);
    EXPECT_EQ(first.findWrapper(f.get()), nullptr);
    EXPECT_NE(second.findWrapper(f.get()), nullptr);

    ASSERT_TRUE(undo().undo()); // the whole drop is one step
    EXPECT_EQ(rack(1)->getNumFilters(), 0);
    EXPECT_EQ(rack(1)->getNumConnections(), 0);
    ASSERT_EQ(rack(0)->getNumFilters(), 1);
    EXPECT_EQ(idOf(*rack(0)->getFilter(0)), id);
    EXPECT_EQ(rack(0)->getNumConnections(), 6);
    EXPECT_EQ(savedCopies(id), 1);
}

//==============================================================================
TEST_F(RackMovesTest, DroppingANewFilterIntoARackIsOneUndoStepWithItsWires)
{
    auto& e = showEditor();
    auto source = FilterManager::createNewFilter("reverb");
    std::unique_ptr<Component> sourceBox(source->createFilterComponent());
    AlertWindow::queueScriptedKey(KeyPress::returnKey); // yes, auto-connect
    // The filter and its six wires must add exactly one transaction to this count.
    const int steps = undo().getNumTransactions();

    // The drop point is the middle of the 600 by 240 editor: 300 / 600 is the 0.5 expected as the
    // filter's x after the redo.
    e.itemDragEnter("copy filter", sourceBox.get(), 300, 120);
    e.itemDropped("copy filter", sourceBox.get(), 300, 120);
    ASSERT_EQ(rack()->getNumFilters(), 1);
    // The id is read from the filter that arrived in the rack and not from source, because a copy
    // need not be the same object.
    const String id = idOf(*rack()->getFilter(0));
    const std::string wires = wiresOf(*rack());
    EXPECT_EQ(rack()->getNumConnections(), 6);
    EXPECT_EQ(undo().getNumTransactions(), steps + 1);

    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(rack()->getNumFilters(), 0);
    EXPECT_EQ(rack()->getNumConnections(), 0);
    EXPECT_EQ(savedCopies(id), 0);

    ASSERT_TRUE(undo().redo());
    ASSERT_EQ(rack()->getNumFilters(), 1);
    EXPECT_EQ(idOf(*rack()->getFilter(0)), id);
    EXPECT_EQ(wiresOf(*rack()), wires);
    EXPECT_FLOAT_EQ(rack()->getFilterX(0), 0.5f);
    EXPECT_EQ(savedCopies(id), 1);
    settle();
    EXPECT_NE(e.findWrapper(rack()->getFilter(0).get()), nullptr);
    EXPECT_EQ(e.getNumWires(), 6);
    EXPECT_FALSE(testsupport::writeComponentToPng(e, "rack_editor_drop_redone").empty());
}

TEST_F(RackMovesTest, DrawnAndReroutedWiresAreOneUndoStepEach)
{
    auto f = FilterManager::createNewFilter("delay");
    // Added without auto-connect, so the rack has no wires until one is drawn.
    rack()->addFilter(f, 0.5f, 0.5f, false);
    undo().beginNewTransaction({});
    auto& e = showEditor();
    // Pin 0 is midi, so pin 1 is the first audio channel. Inside the rack a rack input is where a
    // wire starts and a filter's input is where it ends, hence the opposite flags in the two
    // lookups.
    auto* from = e.findRackPin(false, 1);
    auto* to = e.findWrapper(f.get())->findPin(true, 1);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);

    // drawn from the rack's first input to the filter's first input
    input.press(*from, from->getCentreX() - from->getX(), from->getCentreY() - from->getY());
    const int fx = from->getCentreXInEditor(), fy = from->getCentreYInEditor();
    const int tx = to->getCentreXInEditor(), ty = to->getCentreYInEditor();
    // Moves in four equal steps, so the drag passes through points in between as a hand would.
    // From x 100 to 300 the stops are 150, 200, 250 and 300, and the last is always exactly the
    // target.
    for (int s = 1; s <= 4; ++s)
        input.dragTo(e, fx + (tx - fx) * s / 4, fy + (ty - fy) * s / 4);
    input.release(e, tx, ty);
    const std::string drawn = wiresOf(*rack());
    ASSERT_EQ(rack()->getNumConnections(), 1);

    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(rack()->getNumConnections(), 0);
    ASSERT_TRUE(undo().redo());
    EXPECT_EQ(wiresOf(*rack()), drawn);
    std::unique_ptr<XmlElement> saved(edit->createXml());
    EXPECT_NE(edittest::toText(*saved).indexOf("FILTERCONNECTION"), -1);

    // its end taken from the filter's first input to its second
    settle();
    ASSERT_EQ(e.getNumWires(), 1);
    auto* wire = e.getWire(0);
    // The wire's end is stored as a fraction of the editor's size. The press is made 14 pixels to
    // the left of it: an end at 0.5 of 600 is x 300, so the wire is grabbed at 286.
    const int ex = (int) std::lround(wire->getEndX() * e.getWidth()) - 14;
    const int ey = (int) std::lround(wire->getEndY() * e.getHeight());
    auto* second = e.findWrapper(f.get())->findPin(true, 2);
    ASSERT_NE(second, nullptr);
    const int sx = second->getCentreXInEditor(), sy = second->getCentreYInEditor();
    input.press(e, ex, ey);
    for (int s = 1; s <= 4; ++s)
        input.dragTo(e, ex + (sx - ex) * s / 4, ey + (sy - ey) * s / 4);
    input.release(e, sx, sy);
    ASSERT_EQ(rack()->getNumConnections(), 1);
    // Still one connection but with a new destination pin: the wire was moved and no second one
    // was added.
    EXPECT_EQ(rack()->getConnection(0).destPin, 2);

    ASSERT_TRUE(undo().undo()); // off the one pin and onto the other: one step
    EXPECT_EQ(wiresOf(*rack()), drawn);
    ASSERT_TRUE(undo().redo());
    EXPECT_EQ(rack()->getConnection(0).destPin, 2);
}
