// The selectable classes of filters: names, common rows, deleting, copying
// and moving between the filters of the tracks.
#include "filters/FilterSelectableClass.h"
#include "filters/FilterList.h"
#include "filters/LevelMeterFilter.h"
#include "filters/ResonantFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <memory>

using namespace VOKA;
using namespace filtertest;

namespace
{
// Each test gets a fresh window and edit. Filter ids show the owner: 9100 sits in the master list,
// 9101 and 9102 on the first track, and 9201 to 9203 on the second.
class FilterSelectableClassTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;

    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        // Track 1 holds two filters, track 2 three; the master list one.
        auto e = parse("<EDIT><MASTERFILTERS><FILTER type=\"resonant\" id=\"9100\"/></MASTERFILTERS>"
                       "<TRACK name=\"a\"><FILTER type=\"resonant\" id=\"9101\"/><FILTER type=\"resonant\" "
                       "id=\"9102\"/></TRACK>"
                       "<TRACK name=\"b\"><FILTER type=\"resonant\" id=\"9201\"/><FILTER type=\"resonant\" "
                       "id=\"9202\"/><FILTER type=\"resonant\" id=\"9203\"/></TRACK></EDIT>");
        // A failed parse leaves edit null. The test body is then skipped but TearDown still runs,
        // so it has to cope with a missing edit.
        ASSERT_NE(e, nullptr);
        edit = std::make_unique<Edit>(MediaObjectPtr());
        edit->restoreFromXml(*e);
        window->setCurrentEdit(edit.get());
    }

    void TearDown() override
    {
        // The selection and the window's current edit point at objects the fixture owns, so both
        // are cleared before the edit is destroyed.
        window->deselectAll();
        window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
    }

    // Track and index both count from zero, so onTrack(1, 2) is filter 9203, the third on "track
    // 2". The pointer is borrowed from the track's list.
    AudioFilter* onTrack(int track, int index) { return edit->getTrack(track)->getFilterList().getFilter(index); }

    // Keeps the order given, which the copying test depends on. The array holds plain pointers, so
    // the filters must be kept alive elsewhere.
    static Array<Selectable*> itemsOf(std::initializer_list<AudioFilter*> filters)
    {
        Array<Selectable*> items;
        for (auto* f : filters)
            items.add(f);
        return items;
    }
};
} // namespace

TEST_F(FilterSelectableClassTest, EachTypeHasItsClassAndFiltersOfAnyTypeShareASelection)
{
    // These two filters belong to no track, so the counted pointers are what keep them alive.
    AudioFilterPtr volume(new VolumeAndPanFilter(false));
    AudioFilterPtr meter(new LevelMeterFilter());
    auto* resonant = onTrack(0, 0);

    EXPECT_EQ(volume->getSelectableClass()->getClassName(), String("Volume control"));
    EXPECT_EQ(meter->getSelectableClass()->getClassName(), String("Level Meter"));
    ASSERT_NE(resonant->getSelectableClass(), nullptr); // once dereferenced a null class
    EXPECT_EQ(resonant->getSelectableClass(), ResonantFilterClass::getInstance());

    EXPECT_TRUE(volume->getSelectableClass()->canShareSelectionWith(meter->getSelectableClass()));
    EXPECT_TRUE(meter->getSelectableClass()->canShareSelectionWith(resonant->getSelectableClass()));
    // A class that belongs to no filter: it must be refused, and so must a null class.
    testsupport::TestKind other("other");
    EXPECT_FALSE(volume->getSelectableClass()->canShareSelectionWith(&other));
    EXPECT_FALSE(volume->getSelectableClass()->canShareSelectionWith(nullptr));

    // Being of the same type is stricter than sharing a selection: a resonant and a volume filter
    // may be selected together, yet fail here.
    EXPECT_TRUE(AudioFilterBaseSelectableClass::allItemsOfSameType(itemsOf({ resonant, onTrack(1, 0) })));
    EXPECT_FALSE(AudioFilterBaseSelectableClass::allItemsOfSameType(itemsOf({ resonant, volume.get() })));
}

TEST_F(FilterSelectableClassTest, CommonRowsAndTheDeleteLabel)
{
    auto* c = onTrack(0, 0)->getSelectableClass();
    const auto one = itemsOf({ onTrack(0, 0) });
    const auto two = itemsOf({ onTrack(0, 0), onTrack(1, 0) });

    // The label follows the number of items passed in, not what is selected in the window.
    EXPECT_EQ(c->getPropertyValue(one, "delete"), String("delete filter"));
    EXPECT_EQ(c->getPropertyValue(two, "delete"), String("delete filters"));

    const PropertySet set = c->getPropertyList(one);
    // Stops here on a wrong count, since the rows are then read by index. Their list order is not
    // their grid order: "delete" comes first but has the higher grid y, 6 against 5.
    ASSERT_EQ(set.getNumProperties(), 2);
    EXPECT_EQ(set.getProperty(0)->getName(), String("delete"));
    EXPECT_EQ(set.getProperty(0)->getGridY(), 6);
    EXPECT_EQ(set.getProperty(1)->getName(), String("enabled"));
    EXPECT_EQ(set.getProperty(1)->getGridY(), 5);

    // One call writes to both items, though they sit on different tracks, and the shared value can
    // be read back for the pair.
    c->setPropertyValue(two, "enabled", "0");
    EXPECT_FALSE(onTrack(0, 0)->isEnabled());
    EXPECT_FALSE(onTrack(1, 0)->isEnabled());
    EXPECT_EQ(c->getPropertyValue(two, "enabled"), String("0"));
}

TEST_F(FilterSelectableClassTest, DeletingAMasterAndTwoTrackFiltersIsUndoable)
{
    // This reference keeps the master filter alive once its list has let go of it.
    AudioFilterPtr master(edit->getMasterFilters().getFilter(0));
    ASSERT_NE(master, nullptr);
    const auto items = itemsOf({ master.get(), onTrack(0, 1), onTrack(1, 0) });
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("test");
    // Taken after the new transaction is begun, so the later check measures only what the deletion
    // adds.
    const int transactions = um.getNumTransactions();

    // The class of one item deletes them all, whichever list holds them: the master list goes from
    // 1 to 0, the first track from 2 to 1, the second from 3 to 2.
    master->getSelectableClass()->deleteItems(items, false);
    EXPECT_EQ(edit->getMasterFilters().size(), 0);
    EXPECT_EQ(edit->getTrack(0)->getFilterList().size(), 1);
    EXPECT_EQ(edit->getTrack(1)->getFilterList().size(), 2);
    EXPECT_EQ(um.getNumTransactions(), transactions + 1); // the deletion, then a new one opened

    // A single undo has to refill all three lists, so the removals must share one transaction.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(edit->getMasterFilters().size(), 1);
    EXPECT_EQ(edit->getTrack(0)->getFilterList().size(), 2);
    EXPECT_EQ(edit->getTrack(1)->getFilterList().size(), 3);
    // The filter must return with its old id and at its old index, not merely restore the count.
    EXPECT_EQ(onTrack(0, 1)->getFilterId(), 9102);
}

TEST_F(FilterSelectableClassTest, CopyingPutsTheLaterTracksLastFilterFirst)
{
    // Passed in as 9203, 9101, 9202 but expected out as 9203, 9202, 9101, so the output order
    // comes from track and position, not from the order of selection.
    const auto items = itemsOf({ onTrack(1, 2), onTrack(0, 0), onTrack(1, 1) });
    Array<XmlElement*> out;
    onTrack(0, 0)->getSelectableClass()->copyToClipboard(items, out);

    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(AudioFilter::readFilterId(*out[0], 0), 9203);
    EXPECT_EQ(AudioFilter::readFilterId(*out[1], 0), 9202);
    EXPECT_EQ(AudioFilter::readFilterId(*out[2], 0), 9101);
    EXPECT_TRUE(out[0]->matchesTag("FILTER"));
    EXPECT_EQ(out[0]->getAttribute("name"), String("Resonant Filter"));
    // The elements are handed over to the caller, who has to delete them.
    for (auto* e : out)
        delete e;
}

TEST_F(FilterSelectableClassTest, KeyboardMovesBetweenTheTracksFilters)
{
    struct Case
    {
        // Directions are 0 up, 1 down, 2 left and 3 right. Track and index count from zero, while
        // the notes beside the rows count tracks from one.
        int track, index, direction, expectTrack, expectIndex; // -1: the selection stays
    };
    const Case cases[] = {
        { 1, 2, 0, 0, 1 },   // up from track 2's third: track 1 has two, so its second
        { 0, 0, 0, -1, -1 }, // up on the first track: nothing
        { 0, 1, 1, 1, 1 },   // down keeps the position
        { 1, 1, 2, 1, 0 },   // left
        { 1, 1, 3, 1, 2 },   // right
        { 1, 2, 3, -1, -1 }, // right from the last: nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " from " << c.track << "/" << c.index);
        auto* start = onTrack(c.track, c.index);
        // Passing false replaces the selection, so no case depends on where the one before it
        // ended.
        window->select(start, false);
        start->getSelectableClass()->selectAdjacent(itemsOf({ start }), c.direction, false);

        ASSERT_EQ(window->getNumSelected(), 1);
        auto* expected = c.expectTrack < 0 ? start : onTrack(c.expectTrack, c.expectIndex);
        EXPECT_EQ(window->getSelected(0), static_cast<Selectable*>(expected));
    }

    window->select(onTrack(1, 0), false);
    // Direction 6 with true as the last argument extends the selection from one filter to three,
    // as many as this track holds.
    onTrack(1, 0)->getSelectableClass()->selectAdjacent(itemsOf({ onTrack(1, 0) }), 6, true);
    EXPECT_EQ(window->getNumSelected(), 3);
}
