// A track's panel in the running program while its mute and solo change from
// any side: its own toggles, the M and S box of the track's row, another
// track's solo that clears them all. The toggles show the track's state as
// soon as it changes, so a click sets what its label says.

#include "tests/misc/AppTestFixture.h"

#include "library/gui/ModifierKeys.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/edit/MuteSoloComponent.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <string>
#include <vector>

using namespace VOKA;

namespace
{
enum class Click
{
    panelMute,
    panelSolo,
    boxMute,          // the upper half of the track's M and S box
    boxSolo,          // the lower half
    everyOtherBoxSolo // shift-S on every other track, adding each to the soloed ones
};

struct Step
{
    Click click;
    const char* expected; // the panel's track: "muted", "soloed" or "neither"
};

struct Row
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class TrackPanelMuteSolo : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    TrackPtr shown; // the track whose panel is up

    void TearDown() override
    {
        input.setModifiers(0);
        shown = nullptr;
        AppWithAnEditTest::TearDown();
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    TrackComponent* rowOf(Track* t)
    {
        return mainWindow->getStripWindow()->getTrackComponentHolder()->getTrackComponent(t);
    }

    MuteSoloComponent* boxOf(Track* t)
    {
        if (auto* row = rowOf(t))
            for (auto* c : row->getFilterAreaComponents())
                if (auto* box = dynamic_cast<MuteSoloComponent*>(c))
                    return box;
        return nullptr;
    }

    ButtonComp* toggle(const char* name)
    {
        auto* area = mainWindow->getDetailComponentHolder();
        auto* panel = area != nullptr ? area->getPanel() : nullptr;
        auto* row = panel != nullptr ? dynamic_cast<ButtonPropertyComponent*>(panel->findRow(name)) : nullptr;
        return row != nullptr ? row->getButton() : nullptr;
    }

    void clickBox(Track* t, bool solo, int modifiers = 0)
    {
        auto* box = boxOf(t);
        ASSERT_TRUE(box != nullptr && box->isShowing());
        input.setModifiers(modifiers);
        input.click(*box, box->getWidth() / 2, solo ? box->getHeight() * 3 / 4 : box->getHeight() / 4);
        input.setModifiers(0);
    }

    void clickToggle(const char* name)
    {
        auto* button = toggle(name);
        ASSERT_NE(button, nullptr) << name;
        input.click(*button, button->getWidth() / 2, button->getHeight() / 2);
    }

    void perform(Click click)
    {
        switch (click)
        {
            case Click::panelMute: clickToggle("mute"); break;
            case Click::panelSolo: clickToggle("solo"); break;
            case Click::boxMute: clickBox(shown.get(), false); break;
            case Click::boxSolo: clickBox(shown.get(), true); break;
            case Click::everyOtherBoxSolo:
                for (int i = 0; i < edit->getNumTracks(); ++i)
                    if (edit->getTrack(i) != shown.get())
                        clickBox(edit->getTrack(i), true, ModifierKeys::shiftModifier);
                break;
        }
        settle();
    }

    static std::string stateOf(bool muted, bool soloed)
    {
        return muted ? (soloed ? "both" : "muted") : (soloed ? "soloed" : "neither");
    }
};
} // namespace

TEST_P(TrackPanelMuteSolo, TheTogglesShowTheTracksMuteAndSoloAfterEveryClick)
{
    ASSERT_GE(edit->getNumTracks(), 3);
    shown = edit->getTrack(1);

    // a click on the track's name brings up its panel
    auto* row = rowOf(shown.get());
    ASSERT_NE(row, nullptr);
    input.click(*row, 8, row->getHeight() / 3);
    settle();
    ASSERT_TRUE(mainWindow->isSelected(shown.get()));
    ASSERT_NE(toggle("mute"), nullptr);
    ASSERT_NE(toggle("solo"), nullptr);

    int n = 0;
    for (const auto& step : GetParam().steps)
    {
        perform(step.click);
        ++n;
        EXPECT_EQ(stateOf(shown->isMuted(), shown->isSolo()), step.expected) << "the track, after step " << n;
        auto* mute = toggle("mute");
        auto* solo = toggle("solo");
        ASSERT_TRUE(mute != nullptr && solo != nullptr) << "step " << n;
        EXPECT_EQ(stateOf(mute->getToggleState(), solo->getToggleState()), step.expected)
            << "the panel, after step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrackPanelMuteSolo,
    ::testing::Values(
        Row { "PanelMuteSoloMute",
              { { Click::panelMute, "muted" }, { Click::panelSolo, "soloed" }, { Click::panelMute, "muted" } } },
        Row { "BoxWithThePanelUp",
              { { Click::boxMute, "muted" },
                { Click::panelMute, "neither" },
                { Click::boxSolo, "soloed" },
                { Click::panelSolo, "neither" },
                { Click::boxMute, "muted" },
                { Click::panelSolo, "soloed" } } },
        // soloing the last unsoloed track clears every solo, the shown track's too
        Row { "EveryTrackSoloed", { { Click::panelSolo, "soloed" }, { Click::everyOtherBoxSolo, "neither" } } }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
