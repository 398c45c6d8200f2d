/*
 * Checks how an edit looks after the filters on its tracks and master chain: the order they are
 * listed in, attaching, following automation curves, and which changes count as unsaved. The later
 * tests cover helpers on a single track, such as switching effects on and off, the shown curve,
 * the MIDI view and preview notes. Edits are built from short XML strings, and a message pump runs
 * deferred work when a test advances it. Tests about unsaved changes therefore pump first, so that
 * the marks left by loading are dropped, then make one change, pump again where the mark is
 * deferred, and read the flag.
 */
#include "filters/LevelMeterFilter.h"
#include "filters/ReverbFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/Time.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "playback/PlayHead.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <functional>
#include <thread>

using namespace VOKA;
using namespace edittest;

namespace
{
/** A plug-in that could not be loaded, and one that changes nothing when told its edit is ready. */
struct PluginFilter : public AudioFilter
{
    explicit PluginFilter(bool failed) : AudioFilter(String("vst")), failedToLoad(failed) {}
    bool hasFailedToLoad() const override { return failedToLoad; }
    void editAttached() override
    {
        ++attached;
        changed(); // restoring its state marks the edit changed
    }
    bool failedToLoad;
    // Counts the calls, so the test can tell that attaching reached the filter exactly once.
    int attached = 0;
};

// Names every note itself, whatever the channel, so its answers can be told apart from the
// built-in drum and note names.
struct NamingFilter : public AudioFilter
{
    NamingFilter() : AudioFilter(String("synth")) {}
    bool getNameForMidiNote(int note, int, String& out) override
    {
        out = "pad " + String(note);
        return true;
    }
};
} // namespace

TEST(EditFiltersTest, AllFiltersInOrderWithAndWithoutTheMasterVolume)
{
    auto edit =
        makeEdit("<EDIT><TRACK name=\"a\"><FILTER type=\"volume\" id=\"100\"/></TRACK>"
                 "<TRACK name=\"b\"><FILTER type=\"volume\" id=\"200\"/><FILTER type=\"level\" id=\"201\"/></TRACK>"
                 "<MASTERFILTERS><FILTER type=\"reverb\" id=\"300\"/></MASTERFILTERS></EDIT>");
    RefCountedArray<AudioFilter> all;
    edit->getAllFilters(all, false);
    std::vector<int> ids;
    for (auto* f : all)
        ids.push_back(f->getFilterId());
    // The last track comes first, the filters inside a track keep their own order, and the master
    // filters follow the tracks. Track b gives 200 and 201, track a gives 100, then comes 300.
    EXPECT_EQ(ids, (std::vector<int> { 200, 201, 100, 300 }));

    all.clear();
    edit->getAllFilters(all, true);
    ASSERT_EQ(all.size(), 5);
    // The master volume is listed only on request and comes last, after the four filters above.
    EXPECT_EQ(all[4], edit->getMasterVolume());

    EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(201)), 1);
    // A filter on the master chain belongs to no track, which is reported as -1.
    EXPECT_EQ(edit->getTrackIndexOfFilter(AudioFilter::findFilterWithId(300)), -1);

    // removed undoably from wherever it sits
    edit->getUndoManager().beginNewTransaction("remove");
    // Both removals fall into the transaction begun above, so the single undo further down must
    // bring back 201 on its track and 300 on the master chain together.
    edit->removeFilter(AudioFilter::findFilterWithId(201));
    EXPECT_EQ(edit->getTrack(1)->getFilterList().size(), 1);
    edit->removeFilter(AudioFilter::findFilterWithId(300));
    EXPECT_EQ(edit->getMasterFilters().size(), 0);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(edit->getTrack(1)->getFilterList().size(), 2);
    EXPECT_EQ(edit->getMasterFilters().size(), 1);
}

TEST(EditFiltersTest, FailedPluginsAndAttachingLeaveAnUnchangedEditUnchanged)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    pump.advance(300); // the changes of loading are forgiven
    EXPECT_FALSE(edit->hasFilterThatFailedToLoad());

    AudioFilterPtr plugin(new PluginFilter(false));
    edit->getMasterFilters().insertFilter(plugin.get(), -1);
    // The insertion itself must leave the edit unmarked, or the checks after attaching would say
    // nothing about attachFilters.
    ASSERT_FALSE(edit->hasChangedSinceSaved());
    edit->attachFilters();
    EXPECT_EQ(dynamic_cast<PluginFilter*>(plugin.get())->attached, 1);
    // The plug-in called changed() while it was being attached, yet neither flag may show it:
    // opening an edit is not a user's change.
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(edit->hasStateChanged());
    EXPECT_TRUE(edit->areFiltersAttached());

    // This one goes on a track while the first plug-in sits on the master chain, so the search for
    // failed plug-ins has to look into the track's own list.
    AudioFilterPtr failed(new PluginFilter(true));
    edit->getTrack(0)->getFilterList().insertFilter(failed.get(), -1);
    EXPECT_TRUE(edit->hasFilterThatFailedToLoad());
}

TEST(EditFiltersTest, IdleAutomationMovesOnlyFiltersNotProcessedLately)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit();
    auto* busy = edit->getTrack(0)->getVolumeAndPanFilter();
    auto* idle = edit->getTrack(1)->getVolumeAndPanFilter();
    for (auto* f : { busy, idle })
    {
        auto& c = f->getVolumeParameter()->getCurve();
        // The curve rises from 0 to 1 over ten seconds, so at the cursor position 5.0 used below
        // it stands at 0.5.
        c.addPoint(0, 0.0f, nullptr);
        c.addPoint(10, 1.0f, nullptr);
        f->rebuildTimedChanges();
        // Well away from the curve's 0.5, so a filter that follows the curve visibly moves and one
        // that is left alone does not.
        f->setVolumeSliderPos(0.9f);
    }
    ASSERT_TRUE(busy->hasAutomation());

    // A block without buffers or samples still counts as processing, which is enough to make the
    // filter active.
    busy->processNextBlock(nullptr, 0, 0, nullptr, 0.0, 0.0); // played just now
    EXPECT_TRUE(busy->isActive());

    pump.advance(200); // idle's last block (none) is long past; busy's is too now
    busy->processNextBlock(nullptr, 0, 0, nullptr, 0.0, 0.0);
    // Read after the block, so that whatever processing did to the slider is not mistaken for the
    // work of updateIdleAutomation.
    const float busyBefore = busy->getVolumeSliderPos();
    edit->setCursorPosition(5.0, false);
    edit->updateIdleAutomation();
    EXPECT_FLOAT_EQ(idle->getVolumeSliderPos(), 0.5f);
    EXPECT_FLOAT_EQ(busy->getVolumeSliderPos(), busyBefore);
}

namespace
{
/** Track 1 with its volume filter and a reverb, both automated, and a master
    volume, as read from a file. */
const char* const automatedEdit =
    "<EDIT><TRACK name=\"a\"><FILTER type=\"volume\" volume=\"0.4\" pan=\"0.5\">"
    "<AUTOMATIONCURVE name=\"volume\"><POINT t=\"0\" v=\"0\"/><POINT t=\"1\" v=\"1\"/></AUTOMATIONCURVE></FILTER>"
    "<FILTER type=\"reverb\" dry=\"0.2\">"
    "<AUTOMATIONCURVE name=\"dry level\"><POINT t=\"0\" v=\"0\"/><POINT t=\"10\" v=\"1\"/></AUTOMATIONCURVE>"
    "</FILTER></TRACK><MASTERVOLUME><FILTER type=\"volume\" volume=\"0.6\"/></MASTERVOLUME></EDIT>";

// Dereferences without a check, so the edit needs a first track that has a volume filter.
VolumeAndPanFilter& trackVolume(Edit& edit) { return *edit.getTrack(0)->getVolumeAndPanFilter(); }

ReverbFilter& trackReverb(Edit& edit)
{
    // Index 1 is the reverb because it is the second filter in automatedEdit. With another kind of
    // filter there the cast gives null, so use this only on edits built from that text.
    return *dynamic_cast<ReverbFilter*>(edit.getTrack(0)->getFilterList().getFilter(1));
}
} // namespace

TEST(EditFiltersTest, AUsersMoveMarksTheEditChangedButLoadingAndFollowingTheCurvesDoNot)
{
    testsupport::MessagePump pump;
    struct Case
    {
        const char* what;
        std::function<void(Edit&)> change;
        // What hasChangedSinceSaved must return once the change has been made and the pump has
        // run.
        bool marks;
    };
    const Case cases[] = {
        { "the track's volume fader", [](Edit& e) { trackVolume(e).setVolumeSliderPos(0.7f); }, true },
        { "the track's pan", [](Edit& e) { trackVolume(e).setPan(-0.25f); }, true },
        { "the reverb's dry mix slider", [](Edit& e) { trackReverb(e).setPropertyValue("dry mix", "0.9"); }, true },
        { "the master volume", [](Edit& e) { e.setMasterVolume(0.3f); }, true },
        { "a value set by automation", [](Edit& e) { trackVolume(e).getVolumeParameter()->setValue(0.1f, false); },
          false },
        { "the curves followed at a new cursor position",
          [](Edit& e) {
              e.setCursorPosition(5.0, false);
              e.updateIdleAutomation();
              // Shows that the curve really was followed: it runs from 0 to 1 over ten seconds, so
              // 0.5 at 5.0. Without this the case could pass because nothing had happened at all.
              EXPECT_FLOAT_EQ(trackReverb(e).getDryLevel(), 0.5f);
          },
          false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        // A new edit for each case, so a mark left by one change cannot carry over into the next.
        auto edit = makeEdit(automatedEdit);
        pump.advance(50); // the deferred updates of loading, before its changes are forgiven
        ASSERT_FALSE(edit->hasChangedSinceSaved()) << "a freshly loaded edit";
        ASSERT_TRUE(trackReverb(*edit).hasAutomation());

        k.change(*edit);
        // Gives deferred marking time to arrive. This matters for the cases that expect no mark
        // too, since a late one would otherwise go unseen.
        pump.advance(50);
        EXPECT_EQ(edit->hasChangedSinceSaved(), k.marks);
    }
}

TEST(EditFiltersTest, AutomationPlayedBlockByBlockLeavesTheEditUnchanged)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit(automatedEdit);
    auto& volume = trackVolume(*edit);
    volume.initialiseForPlayback(0.0, 44100.0, 512);
    auto& playHead = *PlayHead::getInstance();
    playHead.play(0.0, 1000.0, false);
    // Block n starts at n * 512 / 44100 seconds, so the last one, 19, starts at about 0.22 s. The
    // volume curve climbs from 0 to 1 during the first second and stands near 0.22 there.
    for (int block = 0; block < 20; ++block)
        volume.processNextBlock(nullptr, 0, 512, nullptr, 0.0, block * 512 / 44100.0);
    playHead.stop();
    pump.advance(50);
    EXPECT_GT(volume.getVolumeSliderPos(), 0.15f) << "the curve was played";
    EXPECT_FALSE(edit->hasChangedSinceSaved());

    // a user's move that arrives on another thread (a control surface) is
    // taken up on the message thread
    std::thread surface([&] { volume.setVolumeSliderPos(0.05f); });
    // Joining before the check means the setter has already returned, so an unmarked edit shows
    // that the setter left it alone and not that the thread had yet to run.
    surface.join();
    EXPECT_FALSE(edit->hasChangedSinceSaved()) << "the edit is left alone off the message thread";
    pump.advance(50);
    EXPECT_TRUE(edit->hasChangedSinceSaved());
    volume.releaseFromPlayback();
}

// Nothing plays (no audio device, or it is stopped) when a control surface
// moves a fader on its own thread: the edit is still marked soon.
TEST(EditFiltersTest, AUsersMoveFromAnotherThreadMarksTheEditWithinASecondWhileNothingPlays)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit(automatedEdit);
    auto& volume = trackVolume(*edit);
    pump.advance(50);
    ASSERT_FALSE(edit->hasChangedSinceSaved());

    std::thread surface([&] { volume.setVolumeSliderPos(0.05f); });
    surface.join();
    // No block is processed in this test, so the mark has to come from work on the message loop
    // and cannot depend on an audio callback.
    EXPECT_TRUE(pump.advanceUntil([&] { return edit->hasChangedSinceSaved(); }, 1000));
}

TEST(TrackHelpersTest, ToggleAllFiltersTouchesOnlyEffects)
{
    auto edit = makeEdit();
    auto* track = edit->getTrack(0);
    auto& list = track->getFilterList();
    track->toggleAllFilters(); // only volume and meter: nothing changes
    EXPECT_TRUE(list.getFilter(0)->isEnabled());
    EXPECT_TRUE(list.getFilter(1)->isEnabled());

    // Index -1 appends, so the three reverbs land at 2, 3 and 4, behind the volume filter and the
    // meter.
    for (int i = 0; i < 3; ++i)
        list.insertFilter(FilterManager::createNewFilter("reverb").get(), -1);
    list.getFilter(2)->setEnabled(false);
    list.getFilter(3)->setEnabled(false); // one of three on
    // Setting this property does the same as toggleAllFilters, and its value is left empty. If at
    // least one effect is on, all go off; with none on, the next toggle turns all of them on.
    track->setPropertyValue("mute/unmute all filters", "");
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(list.getFilter(i)->isEnabled()) << i;
    track->toggleAllFilters();
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(list.getFilter(i)->isEnabled()) << i;
    EXPECT_TRUE(list.getFilter(0)->isEnabled());
}

TEST(TrackHelpersTest, OneShownCurvePerTrack)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit();
    auto* first = edit->getTrack(0);
    auto* second = edit->getTrack(1);
    auto* volume = first->getVolumeAndPanFilter()->getVolumeParameter();
    auto* pan = first->getVolumeAndPanFilter()->getPanParameter();

    // With no points on any curve, the volume parameter is the default.
    EXPECT_EQ(first->getDefaultAutomationParameter(), volume);
    pan->getCurve().addPoint(1, 0.5f, nullptr);
    EXPECT_EQ(first->getDefaultAutomationParameter(), pan); // the last with points

    first->setShownAutomationParameter(volume);
    // getShownOn gives the index of the track that shows the curve, or -1 when no track does.
    EXPECT_EQ(volume->getShownOn(), 0);
    first->setShownAutomationParameter(pan);
    EXPECT_EQ(volume->getShownOn(), -1);
    EXPECT_EQ(pan->getShownOn(), 0);

    // shown on another track: the first track lets it go
    second->setShownAutomationParameter(pan);
    EXPECT_EQ(pan->getShownOn(), 1);
    EXPECT_EQ(first->getShownAutomationParameter(), nullptr);

    // two parameters marked for one track: the edit's pass keeps the last in its list
    volume->setShownOn(1);
    // setShownOn marks only the parameter it is called on and does not make the track drop the
    // other one, so until this pass both claim track 1.
    edit->updateShownAutomationCurves();
    EXPECT_EQ(second->getShownAutomationParameter(), pan);
    EXPECT_EQ(volume->getShownOn(), -1);
    EXPECT_EQ(pan->getShownOn(), 1);
}

TEST(TrackHelpersTest, MidiViewNamesAndPreviewNotes)
{
    testsupport::TempHome home;
    MainWindow window;
    auto edit = makeEdit();
    auto* track = edit->getTrack(0);

    // The arguments are the visible proportion and then the offset. The proportion is held between
    // 0.1 and 1, so 0.05 becomes 0.1, and an offset of 0.5 still fits.
    track->setMidiView(0.05, 0.5);
    EXPECT_DOUBLE_EQ(track->getMidiVOffset(), 0.5);
    EXPECT_DOUBLE_EQ(track->getMidiVProp(), 0.1);
    // A proportion of 2 is cut to 1. The whole range is then visible and nothing is left to
    // scroll, so the offset of 0.3 drops to 0.
    track->setMidiView(2, 0.3);
    EXPECT_DOUBLE_EQ(track->getMidiVOffset(), 0.0);
    EXPECT_DOUBLE_EQ(track->getMidiVProp(), 1.0);

    struct Case
    {
        const char* octaves;
        double proportion;
    } views[] = { { "0", 1.0 / 128.0 }, { "20", 1.0 } };
    for (auto& v : views)
    {
        UserSettings::getInstance()->setValue("midiEditorOctaves", v.octaves);
        // The octave setting becomes a share of the 128 MIDI notes, from one note up to all of
        // them. Zero octaves gives 1/128, below the 0.1 that setMidiView allows, and 20 octaves,
        // or 240 notes, is cut to 1.
        track->resetMidiView();
        EXPECT_DOUBLE_EQ(track->getMidiVProp(), v.proportion) << v.octaves;
    }
    EXPECT_DOUBLE_EQ(track->getMidiVOffset(), 0.0);

    EXPECT_EQ(track->getNoteName(36, 10), String("Bass Drum 1"));
    // middle C is named as the keyboards and the settings name it
    EXPECT_EQ(track->getNoteName(60, 1), String("C4"));
    EXPECT_EQ(track->getNoteName(61, 1), String("C#4"));
    setMiddleCOctave(3);
    EXPECT_EQ(track->getNoteName(60, 1), String("C3"));
    // The octave is not held by the track or the edit, so it is put back to 4 for whatever names
    // notes afterwards.
    setMiddleCOctave(4);
    AudioFilterPtr synth(new NamingFilter());
    edit->getMasterFilters().insertFilter(synth.get(), -1);
    EXPECT_EQ(track->getNoteName(36, 10), String("pad 36")); // the chain that plays the MIDI names it first

    // eight notes, or the controller mode, send nothing; with no node playing the track the warning shows
    Array<int> eight;
    Array<uint8> velocities;
    for (int i = 0; i < 8; ++i)
        eight.add(60 + i);
    track->playPreviewNotes(eight, 1, velocities, false);
    EXPECT_EQ(window.getMidiLossWarningCount(), 0);
    // Mode 7 is a controller mode, in which even a single note is not sent. Mode -1 further down
    // leaves it again.
    track->setMidiStripMode(7);
    Array<int> one, two;
    one.add(60);
    two.add(60);
    two.add(64);
    track->playPreviewNotes(one, 1, velocities, false);
    EXPECT_EQ(window.getMidiLossWarningCount(), 0);
    track->setMidiStripMode(-1);
    // Two notes are below the limit and the controller mode is off, so this is the first call that
    // tries to send.
    track->playPreviewNotes(two, 1, velocities, false);
    EXPECT_EQ(window.getMidiLossWarningCount(), 1); // the second within 10 s is not repeated
}
