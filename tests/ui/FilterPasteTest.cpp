// Filters copied with ctrl + C reach the clipboard from the back of the edit,
// whatever order they were clicked in; ctrl + V puts each before the one
// pasted just before it (the first before the selected filter, or at the head
// of the paste track's chain when no filter is selected), so the chain comes
// back in edit order, and leaves exactly the pasted filters selected, so the
// next Delete takes them out again.

#include "tests/misc/AppTestFixture.h"

#include "filters/AudioFilter.h"
#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <string>
#include <vector>

using namespace VOKA;

namespace
{
constexpr int ctrl = ModifierKeys::commandModifier;

class FilterPaste : public shelltest::AppWithAnEditTest
{
protected:
    void SetUp() override
    {
        AppWithAnEditTest::SetUp();
        delete Clipboard::getInstance();
        edit->ensureNumberOfTracks(2, false);
        settle();
    }

    void TearDown() override
    {
        input.setModifiers(0);
        AppWithAnEditTest::TearDown();
        delete Clipboard::getInstance();
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    FilterList& chain(int track) { return edit->getTrack(track)->getFilterList(); }

    /** The filter of that type in the track's chain. */
    AudioFilter* filterOf(int track, const char* type)
    {
        for (int i = 0; i < chain(track).size(); ++i)
            if (chain(track).getFilter(i)->getType() == type)
                return chain(track).getFilter(i);
        return nullptr;
    }

    /** A click on the filter's box in its track's filter area, ctrl held to
        add it to the selection. */
    void clickBox(int track, AudioFilter* f, bool adding)
    {
        auto* row = mainWindow->getStripWindow()->getTrackComponentHolder()->getTrackComponent(edit->getTrack(track));
        ASSERT_NE(row, nullptr);
        FilterComponent* box = nullptr;
        for (auto* c : row->getFilterAreaComponents())
            if (auto* b = dynamic_cast<FilterComponent*>(c); b != nullptr && &b->getFilter() == f)
                box = b;
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isShowing());
        // a point of the box itself, not of a control inside it
        int x = -1, y = box->getHeight() / 2;
        for (int i = 1; i < box->getWidth() - 1 && x < 0; ++i)
            if (box->getComponentAt(i, y) == box)
                x = i;
        ASSERT_GE(x, 0);
        input.setModifiers(adding ? ctrl : 0);
        input.click(*box, x, y);
        input.setModifiers(0);
        settle();
    }

    void keys(int key, int modifiers)
    {
        mainWindow->takeKeyboardFocus();
        input.keyPress(key, modifiers);
        settle();
    }

    std::vector<std::string> typesOf(int track)
    {
        std::vector<std::string> types;
        for (int i = 0; i < chain(track).size(); ++i)
            types.emplace_back((const char*) chain(track).getFilter(i)->getType());
        return types;
    }

    std::vector<int> idsOf(int track)
    {
        std::vector<int> ids;
        for (int i = 0; i < chain(track).size(); ++i)
            ids.push_back(chain(track).getFilter(i)->getFilterId());
        return ids;
    }

    std::vector<Selectable*> selection()
    {
        std::vector<Selectable*> items;
        for (int i = 0; i < mainWindow->getNumSelected(); ++i)
            items.push_back(mainWindow->getSelected(i));
        return items;
    }
};
} // namespace

TEST_F(FilterPaste, APastedFilterIsSelectedSoDeleteTakesItOut)
{
    const std::vector<std::string> chainAtStart = typesOf(1);
    ASSERT_EQ(chainAtStart, (std::vector<std::string> { "volume", "level" }));
    const std::vector<int> idsAtStart = idsOf(1);

    clickBox(0, filterOf(0, "level"), false);
    keys('c', ctrl);
    AudioFilter* ownMeter = filterOf(1, "level");
    clickBox(1, ownMeter, false);
    ASSERT_EQ(selection(), (std::vector<Selectable*> { ownMeter }));
    keys('v', ctrl);

    ASSERT_EQ(typesOf(1), (std::vector<std::string> { "volume", "level", "level" })) << "the copy before the meter";
    AudioFilter* pasted = chain(1).getFilter(1);
    EXPECT_NE(pasted, ownMeter);
    EXPECT_EQ(selection(), (std::vector<Selectable*> { pasted }));

    keys(KeyPress::deleteKey, 0);
    EXPECT_EQ(idsOf(1), idsAtStart) << "Delete took out the paste, not the track's own meter";

    // the paste and the deletion are a step each
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(chain(1).size(), 3);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(idsOf(1), idsAtStart);
}

namespace
{
struct Row
{
    const char* name;
    bool meterClickedFirst;
    bool beforeSelectedFilter; // else no filter selected: the head of the paste track
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class FilterPasteOfTwo : public FilterPaste, public ::testing::WithParamInterface<Row>
{};
} // namespace

TEST_P(FilterPasteOfTwo, TheyKeepTheirEditOrderAndEndSelected)
{
    const Row& row = GetParam();
    AudioFilter* volume = filterOf(0, "volume");
    AudioFilter* meter = filterOf(0, "level");
    ASSERT_LT(chain(0).indexOf(volume), chain(0).indexOf(meter));
    clickBox(0, row.meterClickedFirst ? meter : volume, false);
    clickBox(0, row.meterClickedFirst ? volume : meter, true);
    ASSERT_EQ(mainWindow->getNumSelected(), 2);
    keys('c', ctrl);

    auto* clipboard = Clipboard::getInstance();
    ASSERT_EQ(clipboard->getNumItems(), 2);
    EXPECT_EQ(AudioFilter::readFilterId(*clipboard->getItem(0), 0), meter->getFilterId()) << "from the back";
    EXPECT_EQ(AudioFilter::readFilterId(*clipboard->getItem(1), 0), volume->getFilterId());

    const std::vector<int> before = idsOf(1);
    int at = 0;
    if (row.beforeSelectedFilter)
    {
        at = 1;
        clickBox(1, chain(1).getFilter(at), false);
    }
    else
    {
        mainWindow->deselectAll();
        edit->setPasteLocation(0.0, 1);
        settle();
    }
    keys('v', ctrl);

    const std::vector<int> after = idsOf(1);
    ASSERT_EQ(after.size(), before.size() + 2);
    std::vector<int> kept(after);
    kept.erase(kept.begin() + at, kept.begin() + at + 2);
    EXPECT_EQ(kept, before) << "the two went in together at " << at;
    EXPECT_EQ(chain(1).getFilter(at)->getType(), String("volume"));
    EXPECT_EQ(chain(1).getFilter(at + 1)->getType(), String("level"));
    EXPECT_EQ(selection(), (std::vector<Selectable*> { chain(1).getFilter(at), chain(1).getFilter(at + 1) }));
    EXPECT_EQ(typesOf(0), (std::vector<std::string> { "volume", "level" })) << "the source track is untouched";

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(idsOf(1), before) << "one step";
}

INSTANTIATE_TEST_SUITE_P(Rows, FilterPasteOfTwo,
                         ::testing::Values(Row { "BeforeASelectedFilter", false, true },
                                           Row { "MeterClickedFirstBeforeASelectedFilter", true, true },
                                           Row { "AtTheHeadOfThePasteTrack", false, false },
                                           Row { "MeterClickedFirstAtTheHead", true, false }),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
