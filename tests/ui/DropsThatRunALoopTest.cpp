// Drops whose target asks something first (the filter chooser, a menu) on the
// running program. Inside that loop the drag image's timer keeps ticking with
// the button up: the drop still knows what was dropped, the drag ends only
// once the drop is over, and what the user chose lands where it was dropped.
// Should the target's clip or track go meanwhile, nothing lands elsewhere.

#include "tests/misc/AppTestFixture.h"

#include "filters/AudioFilter.h"
#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "filters/FilterManager.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterEditor.h"
#include "filters/RackFilterType.h"
#include "library/core/UndoManager.h"
#include "model/AutomatableParameter.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/filters/FilterChooserDriver.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/MainWindow.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/MuteSoloComponent.h"
#include "ui/edit/NewFilterGenerator.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/WaveAudioClip.h"
#include "wave/WaveAudioStrip.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace VOKA;
using testsupport::findDescendant;

namespace
{
enum class Target
{
    waveClip,     // "new filter.." onto a wave clip's body on track 1
    trackSlot,    // "new filter.." onto track 1's first filter slot
    rackEditor,   // "new filter.." onto an empty rack's editor
    filterBoxMenu // track 1's "A" button onto a Delay's box on track 1, which asks by a menu
};

enum class Meanwhile
{
    nothing,
    clipRemoved,        // the clip leaves the edit, undoably
    trackDeletedRowKept // track 1 is deleted as the choice is made; its row is rebuilt after the drop
};

struct Row
{
    const char* name;
    Target target;
    Meanwhile meanwhile;
    bool lands; // the chosen filter or parameter ends up on the target
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::vector<std::string> typesIn(const Clip& c)
{
    Array<AudioFilter*> filters;
    c.getFilters(filters);
    std::vector<std::string> types;
    for (auto* f : filters)
        types.emplace_back(f->getType().toCString());
    return types;
}

int countOfType(FilterList& list, const char* type)
{
    int n = 0;
    for (int i = 0; i < list.size(); ++i)
        n += list.getFilter(i)->getType() == type ? 1 : 0;
    return n;
}

class DropThatRunsALoop : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    ClipPtr clip;
    TrackPtr first, second;
    AudioFilterPtr delay;
    RackFilterTypePtr rack;
    bool draggingInTheLoop = false, loopRan = false;

    void SetUp() override
    {
        AppWithAnEditTest::SetUp();
        edit->ensureNumberOfTracks(3, false);
        for (int i = 0; i < edit->getNumTracks(); ++i)
            edit->setTrackHeight(i, 120.0);
        edit->setViewRange(0.0, 8.0, false);
        first = edit->getTrack(0);
        second = edit->getTrack(1);
        settle();
    }

    void TearDown() override
    {
        clip = nullptr;
        first = nullptr;
        second = nullptr;
        delay = nullptr;
        rack = nullptr;
        AlertWindow::clearScriptedKeys();
        AppWithAnEditTest::TearDown();
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    StripWindow& strip() { return *mainWindow->getStripWindow(); }
    TrackComponent* rowOf(Track* t) { return strip().getTrackComponentHolder()->getTrackComponent(t); }

    MediaId waveSource()
    {
        const std::string path = home.file("quiet.wav");
        std::vector<std::int16_t> samples(44100 * 2, 0);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (std::int16_t)((int) (i % 200) - 100);
        EXPECT_TRUE(testsupport::writeWav16(path, samples, 44100.0));
        return testsupport::addTestItem(*project, 5, "wave", "quiet", String(path.c_str()))->getMediaId();
    }

    /** What the target's loop does besides ticking: the row's change, then
        whether the drag is still there (the drop not yet over). */
    void insideTheLoop()
    {
        loopRan = true;
        pump.advance(1000); // five of the drag image's ticks, no button down
        switch (GetParam().meanwhile)
        {
            case Meanwhile::nothing: break;
            case Meanwhile::clipRemoved:
                clip->getTrack()->removeClip(clip.get(), true);
                pump.dispatchPending();
                break;
            case Meanwhile::trackDeletedRowKept: break; // as the choice is made, below
        }
        draggingInTheLoop = mainWindow->isDragAndDropActive();
    }

    /** The source pressed, dragged over the target's point and released there. */
    void drag(Component& source, Component& target, int tx, int ty)
    {
        mainWindow->takeKeyboardFocus();
        const int fromX = input.screenX(source, source.getWidth() / 2);
        const int fromY = input.screenY(source, source.getHeight() / 2);
        const int toX = input.screenX(target, tx), toY = input.screenY(target, ty);
        input.moveToScreen(fromX, fromY);
        input.pressAtScreen(fromX, fromY);
        for (int step = 1; step <= 6; ++step)
            input.moveToScreen(fromX + (toX - fromX) * step / 6, fromY + (toY - fromY) * step / 6);
        input.moveToScreen(toX + 1, toY);
        input.moveToScreen(toX, toY);
    }

    /** Drags "new filter.." onto the target, picks the type in the chooser
        after the loop's ticks, and releases. */
    void dropNewFilter(Component& target, int tx, int ty, const char* typeId)
    {
        auto* generator = findDescendant<NewFilterGenerator>(strip());
        ASSERT_NE(generator, nullptr);
        drag(*generator, target, tx, ty);
        filtertest::FilterChooserDriver choose(input, [&](FilterPopup&) {
            insideTheLoop();
            if (auto* row = filtertest::findChooserRow(typeId))
                input.click(*row, 6, row->getHeight() / 2);
            // the loop ends before the rows hear of it
            if (GetParam().meanwhile == Meanwhile::trackDeletedRowKept)
                edit->deleteTrack(first.get(), true);
        });
        input.releaseAtScreen(input.screenX(target, tx), input.screenY(target, ty));
        settle();
        EXPECT_TRUE(choose.ranInsideTheChooser);
    }
};
} // namespace

TEST_P(DropThatRunsALoop, WhatWasChosenLandsOnTheTarget)
{
    const Row& row = GetParam();
    testsupport::ScriptedPopupMenus menus;

    switch (row.target)
    {
        case Target::waveClip:
        {
            const MediaId source = waveSource();
            clip = first->insertNewClip("quiet", "wave", 1.0, 1.0, 0.0, source, false, false, nullptr);
            ASSERT_NE(clip, nullptr);
            settle();
            auto* body = dynamic_cast<WaveAudioStrip*>(StripManager::getInstance()->getStripFor(clip.get()));
            ASSERT_NE(body, nullptr);
            ASSERT_TRUE(body->isShowing());
            dropNewFilter(*body, body->getWidth() / 2, body->getHeight() * 3 / 4, "10_bvxbuiltin");
            if (row.lands)
            {
                EXPECT_EQ(typesIn(*clip), std::vector<std::string> { "lowpass" }) << "the chosen filter is in the clip";
            }
            else
            {
                EXPECT_TRUE(typesIn(*clip).empty());
                EXPECT_EQ(first->getNumClips(), 0);
                ASSERT_TRUE(edit->getUndoManager().undo()) << "the removal is still one step";
                settle();
                ASSERT_EQ(first->getNumClips(), 1);
                EXPECT_TRUE(typesIn(*first->getClip(0)).empty()) << "it comes back as it was";
            }
            break;
        }

        case Target::trackSlot:
        {
            OutputConnectorComponent* slot = nullptr;
            for (auto* c : rowOf(first.get())->getFilterAreaComponents())
                if (auto* s = dynamic_cast<OutputConnectorComponent*>(c); s != nullptr && s->getPosition() == 0)
                    slot = s;
            ASSERT_NE(slot, nullptr);
            const int before = countOfType(second->getFilterList(), "delay");
            dropNewFilter(*slot, slot->getWidth() / 2, slot->getHeight() / 2, "5_bvxbuiltin");
            settle();
            if (row.lands)
            {
                EXPECT_EQ(countOfType(first->getFilterList(), "delay"), 1) << "on track 1";
            }
            else
            {
                EXPECT_EQ(edit->indexOfTrack(first.get()), -1);
                EXPECT_EQ(countOfType(second->getFilterList(), "delay"), before)
                    << "nothing on the track that took track 1's place";
            }
            break;
        }

        case Target::rackEditor:
        {
            rack = new RackFilterType(nullptr, edit);
            rack->setName("drums");
            edit->addRackType(rack);
            AudioFilterPtr user(new RackFilter(rack));
            first->getFilterList().insertFilter(user, 0, false);
            settle();
            mainWindow->select(first.get(), false);
            user->setPropertyValue("show rack contents...", "show rack contents...");
            settle();
            auto* editor = findDescendant<RackFilterEditor>(strip());
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->isShowing());
            AlertWindow::queueScriptedButton("yes"); // auto-connect the first filter
            dropNewFilter(*editor, editor->getWidth() / 2, editor->getHeight() / 2, "5_bvxbuiltin");
            ASSERT_EQ(rack->getNumFilters(), 1);
            EXPECT_EQ(rack->getFilter(0)->getType(), String("delay"));
            break;
        }

        case Target::filterBoxMenu:
        {
            delay = FilterManager::createNewFilter("delay");
            ASSERT_NE(delay, nullptr);
            first->getFilterList().insertFilter(delay, 0, false);
            settle();
            FilterComponent* box = nullptr;
            for (auto* c : rowOf(first.get())->getFilterAreaComponents())
                if (auto* b = dynamic_cast<FilterComponent*>(c); b != nullptr && &b->getFilter() == delay.get())
                    box = b;
            ASSERT_NE(box, nullptr);
            auto& button = rowOf(first.get())->getClipHolder()->getAutomationEditor()->getButton();
            ASSERT_TRUE(button.isShowing());
            menus.chooseText("feedback", [&] { insideTheLoop(); });
            drag(button, *box, box->getWidth() / 2, box->getHeight() / 2);
            input.releaseAtScreen(input.screenX(*box, box->getWidth() / 2), input.screenY(*box, box->getHeight() / 2));
            settle();
            ASSERT_EQ(menus.numShown(), 1);
            EXPECT_EQ(first->getShownAutomationParameter(), delay->getParameterByName("feedback"));
            AutomationButton::resetDragHintForTesting();
            break;
        }
    }

    EXPECT_TRUE(loopRan);
    EXPECT_TRUE(draggingInTheLoop) << "the drag lasts until the drop is over";
    input.wait(500);
    EXPECT_FALSE(mainWindow->isDragAndDropActive()) << "then it ends";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DropThatRunsALoop,
    ::testing::Values(Row { "NewFilterOnAWaveClip", Target::waveClip, Meanwhile::nothing, true },
                      Row { "NewFilterOnAWaveClipThatLeavesTheEdit", Target::waveClip, Meanwhile::clipRemoved, false },
                      Row { "NewFilterOnATrackSlot", Target::trackSlot, Meanwhile::nothing, true },
                      Row { "NewFilterOnADeletedTracksSlot", Target::trackSlot, Meanwhile::trackDeletedRowKept, false },
                      Row { "NewFilterOnARackEditor", Target::rackEditor, Meanwhile::nothing, true },
                      Row { "AutomationButtonOnAFilterBoxMenu", Target::filterBoxMenu, Meanwhile::nothing, true }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
