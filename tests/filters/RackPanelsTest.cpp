// The rack filter's panel and box menu, and the rack's own panel, actions and dragger.
#include "tests/filters/ChainOverList.h"
#include "filters/FilterManager.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterDraggerComp.h"
#include "filters/RackFilterType.h"
#include "filters/RackFilterTypeClass.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/KeyPress.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"
#include "filters/RackFilterEditor.h"
#include "ui/edit/FilterChainHolderComponent.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// The MIDI channel comes first on either side, at index 0, so audio channels count from 1. The id
// "1ac" is what the rack filters built by useEdit() name in their rackType.
const char* const defaultRack =
    "<RACKFILTER name=\"shared\" id=\"1ac\">"
    "<INPUT name=\"midi input\"/><INPUT name=\"input 1 (left)\"/><INPUT name=\"input 2 (right)\"/>"
    "<OUTPUT name=\"midi output\"/><OUTPUT name=\"output 1 (left)\"/><OUTPUT name=\"output 2 (right)\"/>"
    "</RACKFILTER>";

/** A property set read back as data: "name@x,y,w,h" per row. */
std::string describe(const PropertySet& set)
{
    std::string text;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        // Rows are joined by one space, but names can hold spaces too, so the text is for
        // comparing whole, not for splitting. A row at column 24, row 0, 4 wide and 1 high reads
        // "enabled@24,0,4,1".
        text += (text.empty() ? "" : " ") + std::string(row->getName().toCString()) + "@"
                + std::to_string(row->getGridX()) + "," + std::to_string(row->getGridY()) + ","
                + std::to_string(row->getGridWidth()) + "," + std::to_string(row->getGridHeight());
    }
    return text;
}

// Holds a field's name followed by its text, the form in which queueScriptedButton() is given the
// answer to a dialog.
StringArray nameField(const char* text)
{
    StringArray a;
    a.add("name");
    a.add(text);
    return a;
}

/** The top-level sub-menu item with that text, or null. */
const testsupport::ScriptedPopupMenus::Item* subMenuNamed(const testsupport::ScriptedPopupMenus::Menu& menu,
                                                          const char* text)
{
    // The result points into the menu passed in, so it must not be used once that menu's items are
    // gone.
    for (auto& item : menu.items)
        if (item.hasSubMenu && item.text == text)
            return &item;
    return nullptr;
}

// Gives the first row of that name, or null. The pointer is a bare one, so callers keep the set
// alive for as long as they use the row.
PropertyComponent* rowNamed(const PropertySet& set, const char* name)
{
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (set.getProperty(i)->getName() == name)
            return set.getProperty(i).get();
    return nullptr;
}

// Standard strings can be compared with a braced list in one EXPECT_EQ, which checks the count and
// the order together.
std::vector<std::string> strings(const StringArray& a)
{
    std::vector<std::string> out;
    for (int i = 0; i < a.size(); ++i)
        out.push_back(a[i].toCString());
    return out;
}

// Shows one edit at a time in a main window. Tests reach its racks and rack filters through rack()
// and rackFilter(), and panelOf() yields the rows a selection would show. Dialogs are answered by
// keys or buttons queued before the action that opens them. As edit is declared after window it is
// destroyed first, so TearDown() has to take it out of the window beforehand.
class RackPanelTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;

    void SetUp() override
    {
        // Queued keys and recorded alerts are reached through static calls and don't belong to the
        // fixture, so they are emptied here; tests count alerts from 0.
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        window.setSize(1280, 800);
        useEdit(2);
    }

    void TearDown() override
    {
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        AlertWindow::clearScriptedKeys();
    }

    /** An edit with the default rack (plus an empty second one) and a rack filter on it in each of n tracks. */
    void useEdit(int numUsers)
    {
        // Assigning to edit below destroys the old one, so the selection and the window both have
        // to let go of it first.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        String text =
            String("<EDIT><RACKFILTERS>") + defaultRack + "<RACKFILTER name=\"other\" id=\"2bd\"/></RACKFILTERS>";
        // Every rack filter names the default rack but has an id of its own: 7100 on track 0, 7101
        // on track 1.
        for (int i = 0; i < numUsers; ++i)
            text += "<TRACK name=\"t" + String(i) + "\"><FILTER type=\"rack\" rackType=\"1ac\" id=\"" + String(7100 + i)
                    + "\"/></TRACK>";
        // With two users this track has index 2, and it starts without a rack filter.
        text += "<TRACK name=\"plain\"/></EDIT>";
        edit = edittest::makeEdit(text.toCString());
        window.setCurrentEdit(edit.get());
    }

    // Looks the rack up by position on each call. Once the first rack is deleted this gives the
    // next one, so a test that deletes it has to take its pointer beforehand.
    RackFilterTypePtr rack() const { return edit->getRackType(0); }

    // Finds the first rack filter in the track's list, passing over other kinds, and gives null
    // when there is none.
    RackFilter* rackFilter(int track) const
    {
        auto& list = edit->getTrack(track)->getFilterList();
        for (int i = 0; i < list.size(); ++i)
            if (auto* rf = dynamic_cast<RackFilter*>(list.getFilter(i)))
                return rf;
        return nullptr;
    }

    int numRackFiltersInEdit() const
    {
        RefCountedArray<AudioFilter> all;
        edit->getAllFilters(all, false);
        int n = 0;
        // The array holds filters of any kind, so the cast decides which ones count.
        for (auto* f : all)
            n += dynamic_cast<RackFilter*>(f) != nullptr ? 1 : 0;
        return n;
    }

    // The class of the first object builds the rows for the whole selection, so the list must hold
    // at least one object.
    static PropertySet panelOf(std::initializer_list<Selectable*> selected)
    {
        Array<Selectable*> items;
        for (auto* s : selected)
            items.add(s);
        return items[0]->getSelectableClass()->getPropertyList(items);
    }

    void writePanel(const PropertySet& set, const std::string& picture)
    {
        // The grid of 32 by 7 matches the cells that describe() reports: the rightmost ones end at
        // 28 + 4 = 32, and the rack's lowest buttons are on row 6. At 26 pixels a row the panel is
        // 182 high.
        PropertyPanel panel(set, 32, 7);
        putOnDesktop(panel, 40, 40, 1100, 7 * 26);
        pump.dispatchPending();
        EXPECT_FALSE(testsupport::writeComponentToPng(panel, picture).empty());
    }
};
} // namespace

//==============================================================================
TEST_F(RackPanelTest, OneRackFilterShowsItsRoutingRowsInTheirCellsWithRowOneEmpty)
{
    auto* rf = rackFilter(0);
    ASSERT_NE(rf, nullptr);
    const auto set = panelOf({ rf });
    // The routing fills rows 2 to 5, one row for each channel, with the choice in columns 0 to 11
    // and the level in 12 to 27. A link button stands once for each pair, on the left channel's
    // row.
    EXPECT_EQ(describe(set),
              "delete@28,0,4,1 enabled@24,0,4,1 rack@0,0,8,1 show rack contents...@8,0,6,1 wetdry@15,0,8,1"
              " left input goes to:@0,2,12,1 left input level@12,2,16,1 link inputs@28,2,4,1"
              " right input goes to:@0,3,12,1 right input level@12,3,16,1"
              " left output comes from:@0,4,12,1 left output level@12,4,16,1 link outputs@28,4,4,1"
              " right output comes from:@0,5,12,1 right output level@12,5,16,1");

    auto* choice = dynamic_cast<ChoicePropertyComponent*>(rowNamed(set, "left input goes to:"));
    ASSERT_NE(choice, nullptr);
    // The MIDI channel isn't offered, so the number in a choice equals the channel's index in the
    // rack's name list: "input 1 (left)" is entry 1 there, behind "midi input" at 0.
    EXPECT_EQ(strings(choice->getChoices()),
              (std::vector<std::string> { "<none>", "1. input 1 (left)", "2. input 2 (right)" }));
    auto* outChoice = dynamic_cast<ChoicePropertyComponent*>(rowNamed(set, "right output comes from:"));
    ASSERT_NE(outChoice, nullptr);
    EXPECT_EQ(strings(outChoice->getChoices()),
              (std::vector<std::string> { "<none>", "1. output 1 (left)", "2. output 2 (right)" }));

    // a new rack filter feeds 1 and 2 and takes 1 and 2 back
    EXPECT_EQ(rowNamed(set, "left input goes to:")->getValue(), String("1. input 1 (left)"));
    EXPECT_EQ(rowNamed(set, "right input goes to:")->getValue(), String("2. input 2 (right)"));
    EXPECT_EQ(rowNamed(set, "left output comes from:")->getValue(), String("1. output 1 (left)"));
    EXPECT_EQ(rowNamed(set, "right output comes from:")->getValue(), String("2. output 2 (right)"));
    EXPECT_EQ(rowNamed(set, "rack")->getValue(), String("shared"));

    writePanel(set, "rack_filter_panel");
}

TEST_F(RackPanelTest, RoutingChoicesStoreTheLeadingNumberAndNoneStoresMinusOne)
{
    auto* rf = rackFilter(0);
    const auto set = panelOf({ rf });
    rowNamed(set, "left input goes to:")->setValue("<none>");
    // No routing is stored as -1, which can't be mixed up with 0, the index of the MIDI channel.
    EXPECT_EQ(rf->getLeftTo(), -1);
    EXPECT_EQ(rowNamed(set, "left input goes to:")->getValue(), String("<none>"));
    rowNamed(set, "left output comes from:")->setValue("2. output 2 (right)");
    EXPECT_EQ(rf->getLeftFrom(), 2);
}

TEST_F(RackPanelTest, LinkedLevelsMoveTogetherAndUnlinkedOnesApart)
{
    auto* rf = rackFilter(0);
    const auto set = panelOf({ rf });
    // Inputs start out linked, so writing the left level has to carry the right one along.
    rowNamed(set, "left input level")->setValue("-6");
    EXPECT_FLOAT_EQ(rf->getRightInDb(), -6.0f);
    // A level reads back as its number followed by a display text, so only the start is compared.
    EXPECT_TRUE(rowNamed(set, "right input level")->getValue().startsWith("-6"));

    // The link has to go before the level is written; still linked, the right output would follow
    // to -3 instead of staying at 0.
    rowNamed(set, "link outputs")->setValue("0");
    rowNamed(set, "left output level")->setValue("-3");
    EXPECT_FLOAT_EQ(rf->getLeftOutDb(), -3.0f);
    EXPECT_FLOAT_EQ(rf->getRightOutDb(), 0.0f);
}

TEST_F(RackPanelTest, SeveralMissingOrMixedSelectionsLeaveTheRoutingRowsOut)
{
    useEdit(2);
    // These rows remain when the mix and routing rows are left out, either because two rack
    // filters are selected or because the one selected has no rack to route to.
    const std::string firstFour = "delete@28,0,4,1 enabled@24,0,4,1 rack@0,0,8,1 show rack contents...@8,0,6,1";
    EXPECT_EQ(describe(panelOf({ rackFilter(0), rackFilter(1) })), firstFour);

    // No rack in this edit has the id 999. The filter still loads as a rack filter, but with a
    // null rack type.
    auto missing = edittest::makeEdit("<EDIT><TRACK><FILTER type=\"rack\" rackType=\"999\"/></TRACK></EDIT>");
    auto* lost = dynamic_cast<RackFilter*>(missing->getTrack(0)->getFilterList().getFilter(0));
    ASSERT_NE(lost, nullptr);
    ASSERT_EQ(lost->getRackType(), nullptr);
    EXPECT_EQ(describe(panelOf({ lost })), firstFour);

    auto reverb = FilterManager::createNewFilter("reverb");
    ASSERT_NE(reverb, nullptr);
    // With a reverb in the selection the rack rows go as well, and only the two rows for delete
    // and enabled are left.
    EXPECT_EQ(describe(panelOf({ rackFilter(0), reverb.get() })), "delete@28,0,4,1 enabled@24,0,4,1");
}

TEST_F(RackPanelTest, TheMixReadsInDecibels)
{
    auto* wet = rackFilter(0)->getWetParameter();
    // The mix is a gain, so 0.5 reads as 20 * log10(0.5), about -6.02, shown with one decimal.
    // Zero has no logarithm and reads as -INF, and full gain still carries its plus sign.
    EXPECT_EQ(wet->getTextForValue(0.5f), String("-6.0 dB"));
    EXPECT_EQ(wet->getTextForValue(0.0f), String("-INF dB"));
    EXPECT_EQ(wet->getTextForValue(1.0f), String("+0.0 dB"));
}

TEST_F(RackPanelTest, TheWetDryRowWritesTheFiltersOwnMix)
{
    auto* rf = rackFilter(0);
    const auto set = panelOf({ rf });
    auto* row = dynamic_cast<WetDryLevelComponent*>(rowNamed(set, "wetdry"));
    ASSERT_NE(row, nullptr);
    // Two different values show that each half reaches its own parameter, and reading the wet
    // level last shows that setting the dry one left it alone.
    row->setWetLevel(0.25f);
    row->setDryLevel(0.75f);
    EXPECT_FLOAT_EQ(rf->getWetParameter()->getCurrentValue(), 0.25f);
    EXPECT_FLOAT_EQ(rf->getDryParameter()->getCurrentValue(), 0.75f);
    EXPECT_FLOAT_EQ(row->getWetLevel(), 0.25f);
}

//==============================================================================
TEST_F(RackPanelTest, TheBoxMenuOpensTheRackAndSelectsOneOfItsFilters)
{
    // With four filters, the one at index 2 has a neighbour on either side, so a choice that is
    // off by one would select the wrong filter and be noticed.
    for (const char* type : { "reverb", "delay", "chorus", "phaser" })
        rack()->addFilter(FilterManager::createNewFilter(type), 0.1f, 0.1f, false);
    auto* rf = rackFilter(0);
    // The box takes ownership of the component, and comp below is only a typed view of it.
    std::unique_ptr<Component> box(rf->createFilterComponent());
    auto* comp = dynamic_cast<RackFilterComponent*>(box.get());
    ASSERT_NE(comp, nullptr);

    PopupMenu menu;
    comp->addMenuItems(menu);
    // The menu is shown just to have its items recorded. The choices themselves are made further
    // down by calling menuItemChosen() directly.
    testsupport::ScriptedPopupMenus menus;
    menus.chooseId(0);
    menu.show();
    const auto& shown = menus.last();
    // From here on, edit is this menu item and hides the fixture's member of that name; rack()
    // still uses the member.
    const auto* edit = shown.findText("edit this rack type");
    ASSERT_NE(edit, nullptr);
    // Filter items take the ids from 1193984 upwards by their index in the rack, and this item
    // follows a hundred of them: 1193984 + 100 = 1194084.
    EXPECT_EQ(edit->id, 1194084);
    const auto* third = shown.findId(1193984 + 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text, std::string(rack()->getFilter(2)->getName().toCString()));

    // The rack filter is selected first, so a menu choice without effect would leave it selected
    // and fail the check.
    window.select(rf, false);
    comp->menuItemChosen(1193984 + 2);
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_TRUE(window.isSelected(rack()->getFilter(2).get()));

    comp->menuItemChosen(1193984 + 50); // no such filter: the selection stays
    EXPECT_TRUE(window.isSelected(rack()->getFilter(2).get()));
}

TEST_F(RackPanelTest, TheBoxMenuListsAtMostAHundredFilters)
{
    // Five filters more than the menu lists, so the cut-off is really reached.
    for (int i = 0; i < 105; ++i)
        rack()->addFilter(FilterManager::createNewFilter("lowpass"), 0.0f, 0.0f, false);
    std::unique_ptr<Component> box(rackFilter(0)->createFilterComponent());
    PopupMenu menu;
    static_cast<RackFilterComponent*>(box.get())->addMenuItems(menu);
    testsupport::ScriptedPopupMenus menus;
    menu.show();
    const auto* sub = subMenuNamed(menus.last(), "select one of the filters in this rack");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->subMenu.size(), 100u);
    // The last entry is index 99, with the id 1193984 + 99 = 1194083. One more would take 1194084,
    // which belongs to the item that edits the rack, and the two could not be told apart.
    EXPECT_EQ(sub->subMenu.back().id, 1194083);
}

//==============================================================================
TEST_F(RackPanelTest, RenamingKeepsTheTextExactlyEvenAnotherRacksName)
{
    // The spaces around the name stay, unlike those around a channel name, which are trimmed.
    rack()->setPropertyValue("name", "  other ");
    EXPECT_EQ(rack()->getName(), String("  other "));
    rack()->setPropertyValue("name", "other");
    // Two racks can share a name, so a name doesn't identify a rack. Rack filters refer to theirs
    // by id.
    EXPECT_EQ(rack()->getName(), edit->getRackType(1)->getName());
    EXPECT_EQ(rack()->getPropertyValue("name"), String("other"));
    // A property that is a button reads back as its own name.
    EXPECT_EQ(rack()->getPropertyValue("delete"), String("delete"));
}

TEST_F(RackPanelTest, DeletingARackAsksAndTakesItsRackFiltersWithIt)
{
    useEdit(2);
    ASSERT_EQ(numRackFiltersInEdit(), 2);
    // This counted pointer keeps the rack alive while its own setPropertyValue() takes it out of
    // the edit, and it still means this rack when rack() has moved on to the next.
    auto r = rack();

    // The answer is queued first because the alert is answered while setPropertyValue() is
    // running. Escape cancels, so both racks and both rack filters have to be there afterwards.
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    r->setPropertyValue("delete", {});
    EXPECT_EQ(edit->getNumRackTypes(), 2);
    EXPECT_EQ(numRackFiltersInEdit(), 2);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    const auto asked = AlertWindow::getScriptedAlertShown(0);
    EXPECT_EQ(asked.title, String("Delete Rack Filter"));
    EXPECT_EQ(asked.message,
              String("Are you sure you want to delete this rack filter?\n\nThis can't be undone, and any "
                     "instances of the filter will also be deleted from the edit."));
    EXPECT_EQ(strings(asked.buttonTexts), (std::vector<std::string> { "delete", "cancel" }));

    // One of the rack filters about to go is selected, so the deletion also has to clear it from
    // the selection instead of leaving a removed filter there.
    window.select(rackFilter(1), false);
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    r->setPropertyValue("delete", {});
    EXPECT_EQ(edit->getNumRackTypes(), 1);
    EXPECT_EQ(edit->getRackType(0)->getName(), String("other"));
    EXPECT_EQ(numRackFiltersInEdit(), 0) << "no rack filter plays a rack the edit no longer holds";
    EXPECT_EQ(window.getNumSelected(), 0);

    // and nothing of it comes back with the saved edit
    std::unique_ptr<XmlElement> saved(edit->createXml());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->toDocumentText(String(), true, false, "UTF-8").indexOf("type=\"rack\""), -1);
}

TEST_F(RackPanelTest, TheSelectionsDeleteKeyAsksTheSameQuestion)
{
    // With the rack itself selected, the window's own delete has to end in the rack's question.
    // Cancelling leaves the rack selected, so the second deleteSelected() needs no new selection.
    window.select(rack().get(), false);
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    window.deleteSelected();
    EXPECT_EQ(edit->getNumRackTypes(), 2);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Delete Rack Filter"));

    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    window.deleteSelected();
    EXPECT_EQ(edit->getNumRackTypes(), 1);
}

TEST_F(RackPanelTest, ThePresetMenuAddsListsAndDeletesAfterAsking)
{
    testsupport::ScriptedPopupMenus menus;
    // No preset is stored yet. The delete sub-menu is still there, but disabled, as it would have
    // nothing to list.
    menus.dismiss();
    rack()->setPropertyValue("manage rack presets<p>", {});
    const auto* emptySub = subMenuNamed(menus.last(), "delete a preset rack type");
    ASSERT_NE(emptySub, nullptr);
    EXPECT_FALSE(emptySub->enabled);

    // Item 1 stores the rack as a preset. A queued choice serves one menu only, so the call on the
    // second rack that follows finds none and stores nothing.
    menus.chooseId(1);
    rack()->setPropertyValue("manage rack presets<p>", {});
    edit->getRackType(1)->setPropertyValue("manage rack presets<p>", {}); // dismissed: nothing
    ASSERT_EQ(RackFilterType::getNumPresets(), 1);
    menus.chooseId(1);
    edit->getRackType(1)->setPropertyValue("manage rack presets<p>", {});
    ASSERT_EQ(RackFilterType::getNumPresets(), 2);

    menus.chooseId(3); // the second preset
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    rack()->setPropertyValue("manage rack presets<p>", {});
    const auto* sub = subMenuNamed(menus.last(), "delete a preset rack type");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->enabled);
    ASSERT_EQ(sub->subMenu.size(), 2u);
    // Preset items have their index plus 2 as id, because 1 is taken by the item that adds: preset
    // 0 has id 2 and preset 1 has id 3.
    EXPECT_EQ(sub->subMenu[0].id, 2);
    EXPECT_EQ(sub->subMenu[1].text, std::string(RackFilterType::getPresetName(1).toCString()));
    EXPECT_EQ(RackFilterType::getNumPresets(), 2) << "cancelled";
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(AlertWindow::getNumScriptedAlertsShown() - 1).title,
              String("Delete rack preset"));

    // Id 2 removes preset 0, the one stored from the "shared" rack, so "other" moves down to index
    // 0.
    menus.chooseId(2);
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    rack()->setPropertyValue("manage rack presets<p>", {});
    ASSERT_EQ(RackFilterType::getNumPresets(), 1);
    EXPECT_EQ(RackFilterType::getPresetName(0), String("other"));
}

TEST_F(RackPanelTest, NewChannelsTakeTheTrimmedNameOrUnnamed)
{
    struct Case
    {
        const char* property;
        const char* typed;
        // False answers the dialog with its cancel button, although a name has been typed.
        bool ok;
        const char* added; // null: nothing added
        // Picks the name list to be counted, and has to agree with the property in the same row.
        bool inputs;
    } cases[] = {
        { "new input channel", "  side chain ", true, "side chain", true },
        { "new input channel", "   ", true, "unnamed", true },
        { "new output channel", "aux", true, "aux", false },
        { "new output channel", "aux", false, nullptr, false },
    };
    // The rows all work on the same second rack and add to each other's result, so each one is
    // measured against the count just before it instead of a fixed number.
    for (auto& c : cases)
    {
        auto r = edit->getRackType(1);
        const int before = (c.inputs ? r->getInputNames() : r->getOutputNames()).size();
        // Three blanks trim to nothing, which is when the name falls back to "unnamed".
        AlertWindow::queueScriptedButton(c.ok ? "ok" : "cancel", nameField(c.typed));
        r->setPropertyValue(c.property, {});
        const auto& names = c.inputs ? r->getInputNames() : r->getOutputNames();
        if (c.added == nullptr)
            EXPECT_EQ(names.size(), before) << c.typed;
        else
        {
            ASSERT_EQ(names.size(), before + 1) << c.typed;
            // A new channel goes to the end, so its index is the old count.
            EXPECT_EQ(names[before], String(c.added));
        }
    }
    const auto asked = AlertWindow::getScriptedAlertShown(0);
    EXPECT_EQ(asked.title, String("Create new channel"));
    EXPECT_EQ(asked.message, String("please enter a name for the channel:"));
}

TEST_F(RackPanelTest, ChannelMenusOfferAudioChannelsOnlyAndFollowDeletions)
{
    auto r = rack();
    // An index of -1 puts the channel at the end, which the first menu below confirms by listing
    // it third.
    r->addInputChannel(-1, "input 3");
    testsupport::ScriptedPopupMenus menus;

    menus.chooseId(2); // channel 1
    r->setPropertyValue("delete input channel<p>", {});
    EXPECT_EQ(menus.last().texts(),
              (std::vector<std::string> { "1. input 1 (left)", "2. input 2 (right)", "3. input 3" }));
    // Ids are the channel's index plus 1. The MIDI channel at index 0 isn't listed but keeps its
    // place in the count, so the first audio channel has id 2.
    EXPECT_EQ(menus.last().items[0].id, 2);
    EXPECT_EQ(strings(r->getInputNames()), (std::vector<std::string> { "midi input", "input 2 (right)", "input 3" }));

    // After the deletion, id 3 means channel 2, which is now "input 3" although its text is
    // numbered 2. It takes the trimmed name "right", and "input 2 (right)" stays at index 1.
    menus.chooseId(3);
    AlertWindow::queueScriptedButton("ok", nameField(" right "));
    r->setPropertyValue("rename input channel<p>", {});
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "1. input 2 (right)", "2. input 3" }));
    EXPECT_EQ(r->getInputNames()[2], String("right"));
    const auto asked = AlertWindow::getScriptedAlertShown(AlertWindow::getNumScriptedAlertsShown() - 1);
    EXPECT_EQ(asked.title, String("Rename input channel"));

    // Output ids count the same way, so 2 is "output 1 (left)"; cancelling the dialog must leave
    // its name as it was.
    menus.chooseId(2);
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    r->setPropertyValue("rename output channel<p>", {});
    EXPECT_EQ(r->getOutputNames()[1], String("output 1 (left)")) << "cancelled";

    // a rack with only its MIDI channels offers nothing
    auto bare = edit->getRackType(1);
    // The queued id matches no item in the empty menu, so the MIDI output, the rack's only one,
    // has to survive.
    menus.chooseId(2);
    bare->setPropertyValue("delete output channel<p>", {});
    EXPECT_TRUE(menus.last().texts().empty());
    EXPECT_EQ(bare->getOutputNames().size(), 1);
}

//==============================================================================
TEST_F(RackPanelTest, TheRackPanelPutsItsButtonsOnTheLastRowAndTheDraggerTopRight)
{
    // Seven rows make row 6 the last one. The positions expected below hold only for this count,
    // so it is checked first.
    ASSERT_EQ(window.getNumPropertyRows(), 7);
    const auto set = panelOf({ rack().get() });
    EXPECT_EQ(set.getName(), String("Rack Filter"));
    // Inputs are in the column at 0 and outputs in the one at 6, each with new, rename and delete
    // on rows 2 to 4. The "new filter" dragger ends at the right edge, 28 + 4 = 32, and is three
    // rows high.
    EXPECT_EQ(describe(set),
              "name@0,0,8,1 delete@0,6,6,1 manage rack presets<p>@8,6,6,1 new input channel@0,2,6,1"
              " rename input channel<p>@0,3,6,1 delete input channel<p>@0,4,6,1 new output channel@6,2,6,1"
              " rename output channel<p>@6,3,6,1 delete output channel<p>@6,4,6,1 new filter@28,0,4,3");
    writePanel(set, "rack_type_panel");
}

TEST_F(RackPanelTest, TheDraggerMakesANewRackFilterOnEachCall)
{
    RackFilterDraggerComp dragger(*rack());
    // Handing out the same object twice would let two drags put one filter into two places, so
    // each call has to make another.
    AudioFilterPtr a(dragger.getDraggedFilter());
    AudioFilterPtr b(dragger.getDraggedFilter());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    auto* rf = dynamic_cast<RackFilter*>(a.get());
    ASSERT_NE(rf, nullptr);
    EXPECT_EQ(rf->getRackType(), rack());
    EXPECT_EQ(rf->getLeftTo(), 1);
    // The dragged filter is newly made and comes from no track, so there is none to name as its
    // source.
    EXPECT_EQ(dragger.getSourceTrack(), nullptr);
    EXPECT_EQ(RackFilterDraggerComp::getHeadLength(100), 12.0f);
    EXPECT_EQ(RackFilterDraggerComp::getTextX(100), 16);
}

namespace
{
// The dragger needs a parent that is a drag-and-drop container. This bare component plays that
// part without the main window.
struct DragHost : public Component, public DragAndDropContainer
{
    DragHost() : Component("host") {}
};
} // namespace

TEST_F(RackPanelTest, DraggingTheDraggerStartsAMoveOnlyPastSixPixels)
{
    DragHost host;
    RackFilterDraggerComp dragger(*rack());
    dragger.setBounds(10, 10, 120, 60);
    host.addVisibleChild(&dragger);
    putOnDesktop(host, 0, 0, 300, 200);

    // The distance counts from the press at x = 20: at 26 the pointer has moved 6 pixels and no
    // drag has begun, at 27 it has moved 7 and one has.
    input.press(dragger, 20, 20);
    input.dragTo(dragger, 26, 20);
    EXPECT_FALSE(host.isDragAndDropActive());
    input.dragTo(dragger, 27, 20);
    ASSERT_TRUE(host.isDragAndDropActive());
    EXPECT_EQ(host.getCurrentDragDescription(), String("move filter"));
    input.release(dragger, 27, 20);
    input.wait(500);
    // The host doesn't own the dragger, which is a local object, so it is taken out before either
    // is destroyed.
    host.removeChildComponent(&dragger);
}

namespace
{
/** A track's filter area over one filter list. */
using TrackChain = filtertest::ChainOverList;
} // namespace

TEST_F(RackPanelTest, TheDraggerAddsARackFilterToATrackAndIsRefusedByARackEditor)
{
    // Track 2 is the plain one, so a rack filter found there later can only be the dropped one.
    auto& plain = edit->getTrack(2)->getFilterList();
    DragHost host;
    RackFilterDraggerComp dragger(*rack());
    TrackChain chain(plain);
    // The editor shows a different rack from the dragger's, so the refusal below isn't about
    // putting a rack inside itself.
    RackFilterEditor rackEditor(edit->getRackType(1));
    dragger.setBounds(10, 10, 120, 60);
    chain.setBounds(10, 100, 400, 40);
    rackEditor.setBounds(10, 160, 400, 150);
    // The casts give the braced list one element type, which it needs for the loop.
    for (Component* c : { (Component*) &dragger, (Component*) &chain, (Component*) &rackEditor })
        host.addVisibleChild(c);
    putOnDesktop(host, 0, 0, 500, 400);
    chain.refreshFilters();
    const int before = plain.size();

    // The end point lies in the chain even with the dragger's own offset of 10 added: 110 + 10 =
    // 120, between 100 and 140.
    input.drag(dragger, 20, 20, 100, 110, 6);
    input.wait(500);
    ASSERT_EQ(plain.size(), before + 1);
    RackFilter* added = nullptr;
    // The dropped filter is found by its type, as the track may hold other filters and its
    // position isn't assumed.
    for (int i = 0; i < plain.size(); ++i)
        if (auto* rf = dynamic_cast<RackFilter*>(plain.getFilter(i)))
            added = rf;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getRackType(), rack());

    // This drag ends over the rack editor, which covers 160 to 310. The refusal has to show twice:
    // the rack stays empty and the main window puts up a bubble with the reason.
    input.drag(dragger, 20, 20, 100, 220, 6);
    input.wait(500);
    EXPECT_EQ(edit->getRackType(1)->getNumFilters(), 0);
    EXPECT_EQ(window.getLastBubbleText(), String("This type of filter isn't allowed inside a rack!"));

    chain.refreshFilters();
    pump.dispatchPending();
    EXPECT_FALSE(testsupport::writeComponentToPng(chain, "track_filter_area_with_rack_filter").empty());
    for (Component* c : { (Component*) &dragger, (Component*) &chain, (Component*) &rackEditor })
        host.removeChildComponent(c);
}
