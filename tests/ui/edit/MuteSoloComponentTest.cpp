/*
 * Clicks on the mute/solo boxes of a four-track edit and compares the tracks' state and the
 * painted pixels with what each click should give. The same fixture then drops filter boxes on
 * connector slots to test moves within and between chains, and inserts MIDI filters through such
 * slots to see which warning bubble appears. SetUp builds window, edit and boxes in that order,
 * and TearDown takes them apart from the boxes back to the edit. A second, small fixture repeats
 * the bubble checks on a track that has a wave output, because the warning about filter order is
 * expected there.
 */
#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "library/gui/ModifierKeys.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/MuteSoloComponent.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
/** A filter of the plug-in type that takes MIDI: what counts as a synthesizer. */
/** A plug-in filter that takes MIDI: an instrument, or an effect that only
    listens to MIDI (as many reverbs and delays do). */
class SynthFilter final : public AudioFilter
{
public:
    // Both variants have the type "vst" and want MIDI, so isSynth() is what tells an instrument
    // from an effect here. A warning that looked at MIDI input alone would fail the cases that
    // pass false.
    explicit SynthFilter(bool instrument = true) : AudioFilter(String("vst")), synth(instrument)
    {
        name = instrument ? "Synth" : "Reverb";
    }
    bool wantsMidiInput() override { return true; }
    bool isSynth() override { return synth; }

private:
    const bool synth;
};

// Each test starts with four tracks, none of them muted or soloed by the fixture, and box i
// belongs to track i.
class MuteSoloTest : public guitest::GuiTest
{
protected:
    // Declared first, so it is constructed before the window and destroyed after it.
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    std::vector<std::unique_ptr<MuteSoloComponent>> boxes;
    Component holder { "filter area" };

    void SetUp() override
    {
        window.setBounds(0, 0, 800, 600);
        edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/><TRACK/><TRACK/></EDIT>");
        window.setCurrentEdit(edit.get());
        putOnDesktop(holder, 0, 0, 300, 200);
        for (int i = 0; i < 4; ++i)
        {
            // The boxes are 60 wide with gaps of 10: they start at x = 10, 80, 150 and 220, and
            // the last ends at 280, inside the holder's 300.
            boxes.emplace_back(new MuteSoloComponent(edit.get(), i));
            holder.addVisibleChild(boxes.back().get());
            boxes.back()->setBounds(10 + i * 70, 10, 60, 40);
        }
    }

    void TearDown() override
    {
        // The boxes were given the raw edit pointer, so they go first. Selection, window and
        // transport then let go of the edit, and it is deleted last; resetting it earlier would
        // leave them pointing at a dead object.
        boxes.clear();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
    }

    Track& track(int i) { return *edit->getTrack(i); }
    void clickSolo(int i, int mods = 0)
    {
        // The modifiers are held for this one click and cleared afterwards, so that a later
        // clickMute() or plain click does not inherit shift.
        input.setModifiers(mods);
        // In a box 40 high, y = 28 lies in the lower half, which solos; clickMute() uses y = 8 in
        // the upper half.
        input.click(*boxes[(size_t) i], 30, 28);
        input.setModifiers(0);
        input.wait(600);
    }
    void clickMute(int i)
    {
        input.click(*boxes[(size_t) i], 30, 8);
        input.wait(600);
    }
    /** What the holder's picture shows on each box: "1 m+x|" for box 1
        filled as muted and crossed out as not heard, "s" for filled as
        soloed; plain boxes are left out. The points are clear of the letters
        and, but for the cross's, of the cross. */
    std::string pictureMarks()
    {
        auto picture = testsupport::paintComponent(holder);
        if (picture == nullptr)
            return "no picture";
        // One channel must clearly lead the others, so greys, black and white count as neither
        // colour.
        const auto reddish = [](Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60; };
        const auto greenish = [](Colour c) {
            return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 30;
        };
        std::string result;
        for (int i = 0; i < 4; ++i)
        {
            // The picture is of the whole holder, so each box's points are offset by its place in
            // it. For box 1 at (80, 10), the mute point (40, 6) is read at (120, 16).
            const auto at = testsupport::boundsWithin(*boxes[(size_t) i], holder);
            const auto pixel = [&](int x, int y) { return picture->getPixelAt(at.getX() + x, at.getY() + y); };
            std::string marks;
            // Joins several marks with "+", so a box that is both filled as muted and crossed out
            // gives "m+x".
            const auto mark = [&](bool shows, const char* name) {
                if (shows)
                    marks += (marks.empty() ? "" : "+") + std::string(name);
            };
            mark(reddish(pixel(40, 6)), "m");
            mark(greenish(pixel(40, 32)), "s");
            mark(reddish(pixel(40, 26)), "x"); // on a line of the cross, in the solo half
            if (!marks.empty())
                result += std::to_string(i) + " " + marks + "|";
        }
        return result;
    }

    // One character per track in track order: "S---" means that the first track alone is soloed.
    std::string soloed()
    {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += track(i).isSolo() ? 'S' : '-';
        return s;
    }
};
} // namespace

TEST_F(MuteSoloTest, SoloAloneOrAddedWithShift)
{
    // Two other tracks are soloed first, so that the plain click has something to clear. From
    // "-SS-" it must give "S---", whereas the shift click below must give "SSS-".
    track(1).setSolo(true);
    track(2).setSolo(true);
    clickSolo(0);
    EXPECT_EQ(soloed(), "S---");
    clickSolo(0); // a soloed track unsolos
    EXPECT_EQ(soloed(), "----");

    track(1).setSolo(true);
    track(2).setSolo(true);
    clickSolo(0, ModifierKeys::shiftModifier);
    EXPECT_EQ(soloed(), "SSS-");
}

TEST_F(MuteSoloTest, SoloAndMuteClearEachOther)
{
    // Muted through the model and not by a click, so the first thing tested is that soloing clears
    // an existing mute.
    track(0).setMute(true);
    clickSolo(0);
    EXPECT_TRUE(track(0).isSolo());
    EXPECT_FALSE(track(0).isMuted());
    clickMute(0);
    EXPECT_TRUE(track(0).isMuted());
    EXPECT_FALSE(track(0).isSolo());
}

TEST_F(MuteSoloTest, ResetItemAndPicture)
{
    testsupport::ScriptedPopupMenus menus;
    // The scripted answer has to be set before the click, since the click is what opens the menu.
    // This one closes the menu without choosing, which leaves the edit untouched for the rest of
    // the test.
    menus.dismiss();
    input.click(*boxes[0], 30, 20, testsupport::EventSynthesiser::right);
    ASSERT_EQ(menus.numShown(), 1);
    // With nothing muted or soloed the item is still listed, but greyed out.
    EXPECT_FALSE(menus.last().findText("Reset all muted/soloed tracks")->enabled);
    input.wait(600);

    track(1).setMute(true);
    track(2).setSolo(true);
    EXPECT_FALSE(testsupport::writeComponentToPng(holder, "mute-solo-muted-soloed").empty());
    // the muted track and every unsoloed one while another is soloed are not heard
    EXPECT_FALSE(edit->isTrackAudible(1));
    EXPECT_FALSE(edit->isTrackAudible(0));
    EXPECT_TRUE(edit->isTrackAudible(2));
    // Track 1 is filled as muted and crossed; tracks 0 and 3 are crossed because track 2 is
    // soloed; track 2 is filled as soloed without a cross.
    EXPECT_EQ(pictureMarks(), "0 x|1 m+x|2 s|3 x|");

    // The menu is opened on box 0, whose own track is neither muted nor soloed, so the checks
    // below show that the item reaches the other tracks.
    menus.chooseText("Reset all muted/soloed tracks");
    input.click(*boxes[0], 30, 20, testsupport::EventSynthesiser::right);
    EXPECT_EQ(soloed(), "----");
    EXPECT_FALSE(track(1).isMuted());
    EXPECT_EQ(pictureMarks(), "");
}

TEST_F(MuteSoloTest, TrackSlotsMoveByTheChainRulesEachOneUndoStep)
{
    auto& list = track(0).getFilterList();
    std::vector<AudioFilter*> filters;
    for (int i = 0; i < 3; ++i)
    {
        AudioFilterPtr f(new filtertest::TestFilter());
        filters.push_back(f.get());
        list.insertFilter(f, list.size(), false);
    }
    // The order is compared by filter id, taken once before any move, so a single comparison shows
    // both a changed order and a lost or doubled filter.
    std::vector<int> ids;
    for (auto* f : filters)
        ids.push_back(f->getFilterId());
    auto idsNow = [&] {
        std::vector<int> r;
        for (int i = 0; i < list.size(); ++i)
            r.push_back(list.getFilter(i)->getFilterId());
        return r;
    };
    // Stands in for the box being dragged. setTrack() gives it the track that its filter comes
    // from.
    TextOnlyFilterComponent first(filters[0], nullptr, 0.12f, false);
    first.setTrack(&track(0));
    auto& undo = edit->getUndoManager();
    // Closes off whatever the set-up recorded, so that the transaction count below changes through
    // the drops alone.
    undo.beginNewTransaction({});
    const int steps = undo.getNumTransactions();
    // Slot 0 is just before the first filter and slot 1 just after it, so either drop puts it back
    // where it already is. The order must stay and no undo step may be added.
    for (int position : { 0, 1 })
    {
        OutputConnectorComponent slot(edit.get(), 0, position);
        slot.itemDropped("move filter", &first, 0, 0);
    }
    EXPECT_EQ(idsNow(), ids);
    EXPECT_EQ(undo.getNumTransactions(), steps);

    // Slot positions count the dragged filter as still in place: slot 3 is the end of a chain of
    // three, and the filter ends up at index 2 once it has left index 0.
    OutputConnectorComponent last(edit.get(), 0, 3);
    last.itemDropped("move filter", &first, 0, 0);
    EXPECT_EQ(idsNow(), (std::vector<int> { ids[1], ids[2], ids[0] }));
    EXPECT_EQ(undo.getNumTransactions(), steps + 1);
    undo.undo();
    EXPECT_EQ(idsNow(), ids);
}

TEST_F(MuteSoloTest, AFilterMovedOntoAFullTrackStaysWhereItWas)
{
    auto& full = track(0).getFilterList();
    // Fills up to the limit that the list itself reports, so the test holds whatever that limit is
    // and however many filters the track starts with.
    while (full.size() < full.getMaximumSize())
        full.insertFilter(AudioFilterPtr(new filtertest::TestFilter()), full.size(), false);
    auto& from = track(1).getFilterList();
    // This pointer stays in scope for the whole test, so the filter can still be looked up by
    // address after the drop.
    AudioFilterPtr moved(new filtertest::TestFilter());
    from.insertFilter(moved, from.size(), false);
    const int before = from.size();

    // from another track's chain, and from outside any track (the master chain)
    TextOnlyFilterComponent onTrack(moved.get(), nullptr, 0.12f, false);
    onTrack.setTrack(&track(1));
    OutputConnectorComponent slot(edit.get(), 0, 2);
    slot.itemDropped("move filter", &onTrack, 0, 0);
    EXPECT_EQ(from.size(), before);
    // The size alone would not show that it is still the same filter, so its presence is checked
    // as well.
    EXPECT_GE(from.indexOf(moved.get()), 0);

    auto& master = edit->getMasterFilters();
    // Emptied first so that the new filter's index is known to be 0, before and after the refused
    // drop.
    while (master.size() > 0)
        master.removeFilter(master.getFilter(0), false);
    AudioFilterPtr onMaster(new filtertest::TestFilter());
    master.insertFilter(onMaster, 0, false);
    // No setTrack() call here: that is what marks the drag as coming from outside the tracks.
    TextOnlyFilterComponent masterBox(onMaster.get(), nullptr, 0.12f, false);
    slot.itemDropped("move filter", &masterBox, 0, 0);
    EXPECT_EQ(master.indexOf(onMaster.get()), 0);
    EXPECT_EQ(full.size(), full.getMaximumSize());
}

TEST_F(MuteSoloTest, SynthesizerWarnings)
{
    auto& list = track(0).getFilterList();
    const std::string noDevice =
        "This track has a VST synthesizer but doesn't output to a wave device, so the synth may not be audible";
    // A precondition: if the track had an audio output, the missing bubble in the later steps
    // would prove nothing about the device warning.
    ASSERT_FALSE(track(0).getOutput().outputsToAudio());

    AudioFilterPtr eq(new filtertest::TestFilter());
    list.insertFilter(eq, 0, false);
    OutputConnectorComponent slot(edit.get(), 0, 1);
    putOnDesktop(slot, 0, 300, 40, 30);
    window.clearErrorBubbleTexts();
    slot.insertFilterHere(*new SynthFilter());
    EXPECT_EQ(std::string((const char*) window.getLastBubbleText()), noDevice);

    // a second synthesizer: no bubble
    OutputConnectorComponent end(edit.get(), 0, 2);
    putOnDesktop(end, 0, 340, 40, 30);
    // Puts up a known text first. If the insertion shows no bubble the last text is still
    // "marker"; any new bubble would replace it.
    window.showBubbleMessage(&end, 0, 0, "marker", true, false);
    end.insertFilterHere(*new SynthFilter());
    EXPECT_EQ(window.getLastBubbleText(), String("marker"));

    // only plug-in synthesizers count: a MIDI filter of another type does not
    list.removeFilter(2, false);
    // The two synthesizers sit at 1 and 2 behind the test filter at 0. Taking 2 out first keeps
    // index 1 valid for the other one.
    list.removeFilter(1, false);
    auto* sampler = new filtertest::TestFilter();
    sampler->midi = true;
    window.showBubbleMessage(&end, 0, 0, "marker", true, false);
    slot.insertFilterHere(*sampler);
    EXPECT_EQ(window.getLastBubbleText(), String("marker"));

    // nor does a plug-in effect that takes MIDI
    window.showBubbleMessage(&end, 0, 0, "marker", true, false);
    slot.insertFilterHere(*new SynthFilter(false));
    EXPECT_EQ(window.getLastBubbleText(), String("marker"));
}

//==============================================================================
#include "tests/playback/TransportTestSupport.h"

namespace
{
/** A track that plays through a real (headless) wave output. */
class SynthOnAudioTrackTest : public transporttest::TransportTest
{
protected:
    // The base has to be set up before replaceEdit() can swap in the one-track edit.
    void SetUp() override
    {
        TransportTest::SetUp();
        replaceEdit(edittest::makeEdit("<EDIT><TRACK/></EDIT>"));
    }
};
} // namespace

TEST_F(SynthOnAudioTrackTest, ASynthesizerBehindOtherFiltersIsPointedOut)
{
    const String after("This track has a VST synthesizer after some other filters - these filters may not have "
                       "any effect on the sound");
    auto& track = *edit->getTrack(0);
    // With an audio output the warning about a missing device does not apply, which leaves the one
    // about the order to be tested.
    ASSERT_TRUE(track.getOutput().outputsToAudio());
    auto& list = track.getFilterList();
    AudioFilterPtr eq(new filtertest::TestFilter());
    list.insertFilter(eq, 0, false);

    // One insertion: the slot it goes into, whether the filter is an instrument, and whether the
    // bubble must appear.
    struct Case
    {
        int slot;
        bool instrument, warned;
    };
    // an effect that takes MIDI is no synthesizer, wherever it goes
    for (const Case c : { Case { 1, true, true }, Case { 0, true, false }, Case { 1, false, false } })
    {
        SCOPED_TRACE(testing::Message() << c.slot << (c.instrument ? " synth" : " effect"));
        OutputConnectorComponent slot(edit.get(), 0, c.slot);
        window->showBubbleMessage(window.get(), 0, 0, "marker", true, false);
        slot.insertFilterHere(*new SynthFilter(c.instrument));
        EXPECT_EQ(window->getLastBubbleText() == after, c.warned) << (const char*) window->getLastBubbleText();
        // Takes the inserted filter out again, so each case starts from the test filter alone.
        list.removeFilter(c.slot, false);
    }
}
