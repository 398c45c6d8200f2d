// Storing, restoring and deleting filter presets through the preset row.
#include "filters/FilterPresets.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/graphics/Image.h"
#include "library/gui/AlertWindow.h"
#include "misc/UserSettings.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace VOKA;

namespace
{
// The scripted dialogue takes its text fields as a flat list, so "nm" and the text to enter go in
// as a pair, in that order.
StringArray nameField(const String& name)
{
    StringArray a;
    a.add("nm");
    a.add(name);
    return a;
}

/** A volume filter as the preset row is given it among the selected items. */
class SelectedVolumeFilter : public VolumeAndPanFilter
{
public:
    explicit SelectedVolumeFilter(testsupport::TestKind&) : VolumeAndPanFilter(false) {}
};

// Each test works on one volume filter through a preset row, then reads the settings again through
// stored(), so a change held only in the row's memory would be noticed.
class FilterPresetsTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the temporary home, declared first, outlasts the
    // window and the filter.
    testsupport::TempHome home;
    std::unique_ptr<MainWindow> window;
    testsupport::TestKind kind { "volume" };
    ReferencePtr<SelectedVolumeFilter> filter;
    String setName;

    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        filter = new SelectedVolumeFilter(kind);
        // The settings live for the whole program: each test has its own set.
        setName = "test_" + String(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // These lists are static and outlast a test. Left in place, an unused answer could be
        // taken by the next test's dialogue, and getNumScriptedAlertsShown() would include alerts
        // from earlier tests.
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    void TearDown() override
    {
        // The fixture lets go of the filter first, while the main window still exists.
        filter = nullptr;
        window.reset();
    }

    // Rows made in one test share the set name, so a second row starts from what the first one
    // stored.
    ReferencePtr<FilterPresetComponent> makeRow(bool files = false)
    {
        Array<Selectable*> items;
        items.add(static_cast<Selectable*>(filter.get()));
        return new FilterPresetComponent(items, setName, files);
    }

    // The key repeats the "presets_" prefix that the row puts before its set name. The caller owns
    // the returned element, which is null as long as nothing has been saved under that key.
    std::unique_ptr<XmlElement> stored() const
    {
        return std::unique_ptr<XmlElement>(UserSettings::getInstance()->getXml("presets_" + setName));
    }

    /** Saves the filter's current state as a new preset with that name. */
    void saveNew(FilterPresetComponent& row, const String& name)
    {
        testsupport::ScriptedPopupMenus menus;
        // Id 9999 picks the entry that creates a preset. A row without presets or file options
        // goes straight to the name dialogue, so on a first save this choice stays unused and only
        // the queued "add" matters.
        menus.chooseId(9999);
        AlertWindow::queueScriptedButton("add", nameField(name));
        row.savePreset();
    }
};
} // namespace

TEST_F(FilterPresetsTest, WithoutPresetsLoadShowsABubbleAndSaveAsksForANameAtOnce)
{
    auto row = makeRow();
    EXPECT_EQ(row->getSettingName(), "presets_" + setName);
    EXPECT_EQ(row->getPresets().getTagName(), String("PRESETS"));

    testsupport::ScriptedPopupMenus menus;
    row->loadPreset();
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_EQ(window->getLastBubbleText(), String("There aren't any presets defined for this filter type"));

    // A name of nothing but spaces is not refused: the preset is added and stored as "<unnamed>".
    AlertWindow::queueScriptedButton("add", nameField("  "));
    row->savePreset();
    EXPECT_EQ(menus.numShown(), 0);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Add a new filter preset"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, String("Enter a name for this new preset:"));
    EXPECT_EQ(window->getLastBubbleText(), String("new preset added"));

    auto s = stored();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->countChildren(), 1);
    EXPECT_EQ(s->getChild(0)->getAttribute("name"), String("<unnamed>"));
    ASSERT_NE(s->getChild(0)->getFirstChild(), nullptr);
    EXPECT_TRUE(s->getChild(0)->getFirstChild()->matchesTag("FILTER"));
    // The saved state includes the id of the filter it was taken from, so loading must not pass
    // that id on. A later test covers this with two filters.
    EXPECT_EQ(AudioFilter::readFilterId(*s->getChild(0)->getFirstChild(), 0), filter->getFilterId());
}

// The "preset:" label is dark on its light row, as the other rows' labels
// are: it was drawn in the panel's white text colour.
TEST_F(FilterPresetsTest, TheLabelIsDrawnDark)
{
    auto row = makeRow();
    row->setSize(220, 24);
    std::unique_ptr<Image> image(row->createImageOfComponent());
    ASSERT_NE(image, nullptr);
    // Starting at full brightness makes the test fail as well when the scan finds no opaque pixel
    // at all.
    float darkest = 1.0f;
    // Only the left 60 of the 220 columns are scanned. Pixels with an alpha of 200 or less are
    // passed over, since the colour of a nearly transparent pixel says little about what is seen.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            if (image->getPixelAt(x, y).getAlpha() > 200)
                darkest = std::min(darkest, image->getPixelAt(x, y).getBrightness());
    EXPECT_LT(darkest, 0.3f);
}

TEST_F(FilterPresetsTest, CancellingTheNameDialogueStoresNothing)
{
    auto row = makeRow();
    AlertWindow::queueScriptedButton("cancel");
    row->savePreset();
    // Null, not an empty PRESETS element: cancelling must not write the set at all.
    EXPECT_EQ(stored(), nullptr);
    EXPECT_EQ(row->getPresets().countChildren(), 0);
}

TEST_F(FilterPresetsTest, SavingOverAPresetKeepsItsNameAndReplacesItsContent)
{
    auto row = makeRow();
    filter->setVolumeDb(-6.0f);
    // The spaces around the name are trimmed on saving; the menu below lists it as "quiet".
    saveNew(*row, " quiet ");
    filter->setVolumeDb(3.0f);
    saveNew(*row, "loud");

    filter->setVolumeDb(-20.0f);
    {
        testsupport::ScriptedPopupMenus menus;
        // Menu ids follow the stored order from 1, so 2 is "loud", whose 3 dB gives way to the
        // filter's present -20 dB.
        menus.chooseId(2);
        row->savePreset();
        ASSERT_EQ(menus.numShown(), 1);
        EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "quiet", "loud", "create new preset..." }));
    }
    EXPECT_EQ(window->getLastBubbleText(), String("existing preset changed"));

    auto s = stored();
    ASSERT_EQ(s->countChildren(), 2);
    EXPECT_EQ(s->getChild(1)->getAttribute("name"), String("loud"));
    // A single child shows that the new state took the place of the old one and was not added
    // beside it.
    EXPECT_EQ(s->getChild(1)->countChildren(), 1);

    // Loading the first preset brings back its level and keeps the filter's id.
    const int id = filter->getFilterId();
    auto other = makeRow(); // reads the stored set afresh
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseId(1);
        other->loadPreset();
    }
    EXPECT_NEAR(filter->getVolumeDb(), -6.0f, 0.01f);
    {
        testsupport::ScriptedPopupMenus menus;
        // Preset 2 must give -20 dB; 3 dB here would mean that the overwrite never reached the
        // settings.
        menus.chooseId(2);
        other->loadPreset();
    }
    EXPECT_NEAR(filter->getVolumeDb(), -20.0f, 0.01f);
    EXPECT_EQ(filter->getFilterId(), id);
}

TEST_F(FilterPresetsTest, LoadingKeepsTheFilterIdWhenThePresetCameFromAnotherFilter)
{
    auto row = makeRow();
    saveNew(*row, "p");
    const int savedId = filter->getFilterId();

    filter = new SelectedVolumeFilter(kind);
    // The preset was saved at the default level, 0 dB. Moving the new filter to -30 dB first makes
    // the effect of the load visible.
    filter->setVolumeDb(-30.0f);
    const int newId = filter->getFilterId();
    // With equal ids, the id check after loading would pass even if the preset's id were copied.
    ASSERT_NE(newId, savedId);

    auto row2 = makeRow();
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("p");
    row2->loadPreset();
    EXPECT_EQ(filter->getFilterId(), newId);
    EXPECT_NEAR(filter->getVolumeDb(), 0.0f, 0.01f);
}

TEST_F(FilterPresetsTest, DeletingTheOnlyPresetLeavesAnEmptySet)
{
    auto row = makeRow();
    {
        testsupport::ScriptedPopupMenus menus;
        // With no presets and no file options there is nothing to choose from, so a bubble takes
        // the place of the menu.
        row->deletePreset();
        EXPECT_EQ(menus.numShown(), 0);
    }
    EXPECT_EQ(window->getLastBubbleText(), String("There aren't any presets defined for this filter type"));

    saveNew(*row, "only");
    {
        testsupport::ScriptedPopupMenus menus;
        menus.dismiss();
        row->deletePreset(); // a dismissed menu deletes nothing
    }
    EXPECT_EQ(stored()->countChildren(), 1);
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseId(1);
        row->deletePreset();
    }
    EXPECT_EQ(window->getLastBubbleText(), String("deleted"));
    auto s = stored();
    // Deleting the last preset leaves an empty PRESETS element in the settings, so the result is
    // not null as it is for a set that was never saved.
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->matchesTag("PRESETS"));
    EXPECT_EQ(s->countChildren(), 0);
}

TEST_F(FilterPresetsTest, ButtonsRunTheirOperationsAndFileOptionsShowOnlyWhenAllowed)
{
    auto row = makeRow(true);
    testsupport::MessagePump pump;
    testsupport::ScriptedPopupMenus menus;
    row->getLoadButton()->clicked(); // the file option is offered, so the menu shows
    pump.dispatchPending();
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "no presets", "Load from an fxb/fxp file.." }));
    EXPECT_FALSE(menus.last().findText("no presets")->enabled);

    menus.chooseId(10001); // a program file needs a plug-in: nothing changes
    row->getSaveButton()->clicked();
    pump.dispatchPending();
    // The same scripted menus object serves both buttons, so the count runs on from the load menu.
    ASSERT_EQ(menus.numShown(), 2);
    EXPECT_EQ(menus.last().texts(),
              (std::vector<std::string> { "no presets", "create new preset...", "save a bank file (fxb)...",
                                          "save a preset file (fxp)..." }));
    EXPECT_EQ(row->getPresets().countChildren(), 0);
    EXPECT_EQ(stored(), nullptr);
}
