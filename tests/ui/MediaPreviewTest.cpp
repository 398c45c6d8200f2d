// The preview row of a wave or MIDI item: its file details, the markers kept
// with the item, the volume fader, the play button and the first preview
// that copies and "open" ask about.

#include "library/core/XmlElement.h"
#include "misc/AppSettings.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/WaitLimit.h"
#include "tests/ui/PreviewTestSupport.h"
#include "ui/MarkerComponent.h"
#include "ui/MediaPreviewButt.h"
#include "ui/MediaPreviewComponent.h"
#include "ui/MediaPreviewVol.h"
#include "ui/PropertyPanel.h"
#include "ui/edit/MediaPreviewOverlayComponent.h"
#include "wave/WaveOverview.h"

#include <memory>

using namespace previewtest;
using VOKA::Array;
using VOKA::Colour;
using VOKA::Font;
using VOKA::Justification;
using VOKA::Rectangle;
using VOKA::String;

namespace
{
// 7.6 s in a preview 800 wide: its overlay is 760 wide, 0.01 s a pixel.
constexpr int longFrames = 335160;
// An overlay takes 95% of this width, so x 150 in a preview stands for 1.5 s of long.wav. The
// marker and drop positions in the tests below are chosen on that scale, and changing the width or
// longFrames changes what they mean.
constexpr int previewWidth = 800, previewHeight = 120;

// Each test starts with the 7.6 s stereo item in wave, opens one or more previews through show(),
// drives them with input and then compares the item, the app settings or the play head with what
// the preview displays. The previews live in the fixture, not in the test body, so several can be
// open at once and a loop has to clear them itself if it wants a fresh start.
class MediaPreviewTest : public PreviewTest
{
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        // 335160 frames at 44100 Hz make 7.6 s. The file has to be on disk before an item that
        // points to it is shown.
        ASSERT_TRUE(writePatternWav(homeFile("long.wav"), 2, rate, longFrames));
        wave = testsupport::addTestItem(*project, 1, "wave", "long", home.file("long.wav").c_str());
    }

    void TearDown() override
    {
        // The previews are destroyed while the base fixture is still set up, since they are live
        // desktop components that refer to its project's items.
        previews.clear();
        PreviewTest::TearDown();
    }

    // Wraps the item in a selection of one, puts a visible preview on the desktop and runs the
    // waiting messages, so a caller gets it ready for input. The fixture owns the preview, and the
    // reference holds until previews is cleared or that entry is erased.
    MediaPreviewComponent& show(const MediaObjectPtr& item, int x = 20, int y = 60)
    {
        Array<Selectable*> items;
        items.add(item.get());
        previews.push_back(std::make_unique<MediaPreviewComponent>(items));
        // The reference is to the object behind the unique_ptr, so it stays good when a later
        // show() makes the vector grow.
        auto& p = *previews.back();
        p.setBounds(x, y, previewWidth, previewHeight);
        p.setVisible(true);
        p.addToDesktop(0);
        pump.dispatchPending();
        return p;
    }

    // Reads the stored text and not the parsed times, so the tests can check the number format and
    // the blanks as well.
    static String marks(const MediaObjectPtr& item) { return item->getMetadataValue("marks"); }

    // Replaces the item's whole list without going through a preview. The tests call it before the
    // preview is built, which then starts with these markers.
    static void setMarks(const MediaObjectPtr& item, std::initializer_list<double> times)
    {
        Array<double> a;
        for (double t : times)
            a.add(t);
        item->setMarks(a);
    }

    /** A project whose file reads as a newer version, so it opens read-only. */
    ProjectPtr makeReadOnlyProject()
    {
        const VOKA::File newer(home.file("ro/newer.brevalune").c_str());
        EXPECT_TRUE(newer.create());
        // The count is the 20 characters of the text, without the closing null. They must be in
        // the file before the Project is built on it.
        EXPECT_TRUE(newer.replaceWithData("BP02 a newer version", 20));
        ProjectPtr ro(new Project(newer));
        ro->setProjectId(0x66);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(ro->isReadOnly());
        return ro;
    }

    testsupport::EventSynthesiser input { pump };
    MediaObjectPtr wave;
    // Declared after wave, so even without the clear in TearDown the previews would be destroyed
    // before the item they show.
    std::vector<std::unique_ptr<MediaPreviewComponent>> previews;
};
} // namespace

TEST_F(MediaPreviewTest, AWaveItemShowsItsDetailsAndEveryControl)
{
    ASSERT_TRUE(writePatternWav(homeFile("short.wav"), 1, 22050.0, 22050));
    auto mono = testsupport::addTestItem(*project, 2, "wave", "short", home.file("short.wav").c_str());

    // The short file is 22050 samples of 2 bytes plus 44, or 44144 bytes, and 44144 / 1024 gives
    // 43.1 KB. The long one has 335160 x 4 + 44 = 1340684 bytes, or 1.3 MB. Seconds are cut off
    // and not rounded, so 7.6 reads as 7, and a single second takes the singular.
    struct Case
    {
        MediaObjectPtr item;
        const char* info;
        double length;
    };
    // sizes: 44 header bytes and the samples
    const Case cases[] = {
        { wave, "7 secs, 44100 Hz, 16 bit stereo, 1.3 MB", 7.6 },
        { mono, "1 sec, 22050 Hz, 16 bit mono, 43.1 KB", 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.info);
        auto& p = show(c.item);
        EXPECT_EQ(p.getInfoText(), String(c.info));
        EXPECT_NEAR(p.getLength(), c.length, 1.0e-9);
        EXPECT_NEAR(c.item->getLength(), c.length, 1.0e-9) << "the item learns its length";
        ASSERT_NE(p.getOverlay(), nullptr);
        // Uses the same float product and cast as the expected layout: 0.95 of 800 is 760.
        EXPECT_EQ(p.getOverlay()->getWidth(), (int) (0.95f * previewWidth));
        EXPECT_TRUE(p.getPlayButton()->isVisible());
        EXPECT_TRUE(p.getVolume()->isVisible());
        EXPECT_TRUE(p.getMaker()->isVisible());
    }
}

// The two "gone" files are never written, while the two "notes" files exist with contents that
// can't be parsed, so each type goes through both ways of failing.
TEST_F(MediaPreviewTest, AMissingOrUnreadableFileShowsWhyAndNoControls)
{
    ASSERT_TRUE(homeFile("notes.wav").replaceWithText("not audio at all", false, false));
    ASSERT_TRUE(homeFile("notes.mid").replaceWithText("not MIDI either", false, false));
    struct Case
    {
        const char* type;
        const char* file;
        const char* info;
    };
    const Case cases[] = {
        { "wave", "gone.wav", "(file missing)" },
        { "wave", "notes.wav", "(can't read this file)" },
        { "midi", "gone.mid", "(file missing)" },
        { "midi", "notes.mid", "(can't read this file)" },
    };
    // Ids start at 10 to stay clear of the item SetUp adds with id 1.
    int id = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto item = testsupport::addTestItem(*project, id++, c.type, c.file, home.file(c.file).c_str());
        auto& p = show(item);
        EXPECT_EQ(p.getInfoText(), String(c.info));
        EXPECT_EQ(p.getLength(), 0.0);
        // Without a readable file there is no overlay at all, whereas the button, the fader and
        // the maker still exist and are just hidden. Code that uses getOverlay() has to allow for
        // null.
        EXPECT_EQ(p.getOverlay(), nullptr);
        EXPECT_FALSE(p.getPlayButton()->isVisible());
        EXPECT_FALSE(p.getVolume()->isVisible());
        EXPECT_FALSE(p.getMaker()->isVisible());
    }
}

TEST_F(MediaPreviewTest, AMidiItemShowsTwoSecondsMoreThanItsLastEventAndStoresThatLength)
{
    // Each note is its pitch, start and end in seconds. The last one ends at 10.0, so the preview
    // and the item should both report 12.0.
    ASSERT_TRUE(writeMidiNotes(homeFile("tune.mid"), { { 60, 0.0, 1.0 }, { 64, 2.0, 4.0 }, { 67, 9.0, 10.0 } }));
    auto midi = testsupport::addTestItem(*project, 3, "midi", "tune", home.file("tune.mid").c_str());
    auto& p = show(midi);
    EXPECT_NEAR(p.getLength(), 12.0, 1.0e-6);
    EXPECT_NEAR(midi->getLength(), 12.0, 1.0e-6);
    EXPECT_EQ(p.getInfoText(), String());
    ASSERT_NE(p.getOverlay(), nullptr);
    EXPECT_NEAR(p.getOverlay()->getEndTime(), 12.0, 1.0e-6);
    int noteOns = 0;
    // Counts just the note-ons, so other events in the list, such as note-offs, don't affect the
    // result.
    for (int i = 0; i < p.getNotes().getNumEvents(); ++i)
        noteOns += p.getNotes().getEvent(i)->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ(noteOns, 3);
}

TEST_F(MediaPreviewTest, MarkersAreStoredAsShortNumbersWithSingleBlanks)
{
    auto& p = show(wave);
    // addMarker takes an x in pixels: 150 at 0.01 s a pixel is stored as 1.5, with no trailing
    // zeros.
    p.addMarker(150);
    EXPECT_EQ(marks(wave), String("1.5"));
    p.addMarker(225);
    p.addMarker(300);
    EXPECT_EQ(marks(wave), String("1.5 2.25 3"));
    ASSERT_EQ(p.getMarkerComponents().size(), 3);
    // The component starts 7 pixels left of the position it marks, so the marker for x 225 sits at
    // 218.
    EXPECT_EQ(p.getMarkerComponents()[1]->getX(), 225 - 7);

    p.moveMarker(0, 5000); // clamped to the overlay's right edge
    EXPECT_EQ(marks(wave), String("7.6 2.25 3"));
    // Index 1 is still 2.25, because moving the first marker to 7.6 left the list in its old
    // order. Markers are addressed by place in the list, not by time.
    p.removeMarker(1);
    EXPECT_EQ(marks(wave), String("7.6 3"));
    EXPECT_EQ(p.getMarkerComponents().size(), 2);
}

TEST_F(MediaPreviewTest, DroppingTheMakerAddsAMarkerUnlessTheItemHasSixteen)
{
    // From 15 markers the drop makes the sixteenth; from 16 it must add nothing, so both runs end
    // with 16.
    for (int before : { 15, 16 })
    {
        SCOPED_TRACE(before);
        Array<double> times;
        for (int i = 0; i < before; ++i)
            times.add(0.25 * i);
        wave->setMarks(times);

        auto& p = show(wave);
        auto* maker = p.getMaker();
        const int makerX = maker->getX();
        // The press is in the maker's own coordinates, the drags and the release in the preview's.
        input.press(*maker, 7, 9);
        input.dragTo(p, 300, 15);
        input.dragTo(p, 400, 15);
        input.release(p, 400, 15);

        const auto after = wave->getMarks();
        EXPECT_EQ(after.size(), std::min(before + 1, 16));
        if (before == 15)
        {
            // The drop at x 400 means 4.0 s, and the new marker comes last, after 0 to 3.5 in
            // steps of 0.25. The tolerance is just over one pixel of time.
            EXPECT_NEAR(after[15], 4.0, 0.011);
        }
        EXPECT_EQ(maker->getX(), makerX) << "the maker goes back to its place";
        previews.clear();
    }
}

// The limits are 30 pixels above and 70 below, both still inside: -30 and 70 keep the marker, -31
// and 71 remove it. Leaving the row during a drag isn't final, since the last case goes to -60,
// returns to 5 and ends as a plain move.
TEST_F(MediaPreviewTest, AMarkerDraggedFarOutOfItsRowIsRemovedAndOneBroughtBackMoves)
{
    struct Case
    {
        const char* name;
        std::vector<int> ys; // where the drag goes, in the marker's own y
        const char* stored;
    };
    const Case cases[] = {
        { "31 above", { -31 }, "" },       { "71 below", { 71 }, "" },          { "30 above stays", { -30 }, "2" },
        { "70 below stays", { 70 }, "2" }, { "out and back", { -60, 5 }, "2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setMarks(wave, { 1.5 });
        auto& p = show(wave);
        auto* marker = p.getMarkerComponents()[0];
        ASSERT_EQ(marker->getX(), 143);

        // the marker's top is at y 1 in the preview
        input.press(*marker, 7, 9);
        for (int y : c.ys)
            input.dragTo(p, 200, y + 1);
        input.release(p, 200, c.ys.back() + 1);
        EXPECT_EQ(marks(wave), String(c.stored));
        // The next case sets the marks again and needs a preview built from them.
        previews.clear();
    }
}

TEST_F(MediaPreviewTest, InAReadOnlyProjectMarkersCannotBeDraggedAndNoMakerShows)
{
    auto ro = makeReadOnlyProject();
    // The marker comes in with the item's metadata text, so nothing has to change the item once it
    // is in the read-only project.
    auto item = ro->addItemWithFilePath(home.file("long.wav").c_str(), "wave", "long", "d|marks|1.5",
                                        MediaId(1, ro->getProjectId()));
    ASSERT_NE(item->getProject(), nullptr);

    auto& p = show(item);
    EXPECT_FALSE(p.getMaker()->isVisible());
    ASSERT_EQ(p.getMarkerComponents().size(), 1);
    auto* marker = p.getMarkerComponents()[0];
    input.press(*marker, 7, 9);
    input.dragTo(p, 200, 10);
    EXPECT_EQ(window->getLastBubbleText(), String("Can't change the markers in a read-only project"));
    // In a writable project y 100 is beyond the 70 pixels below the row and would remove the
    // marker. Here both its stored time and its place must stay as they were.
    input.dragTo(p, 200, 100);
    input.release(p, 200, 100);
    EXPECT_EQ(marks(item), String("1.5"));
    EXPECT_EQ(marker->getX(), 143);
}

TEST_F(MediaPreviewTest, TheVolumeFaderKeepsItsTravelAndStoresTheLevel)
{
    auto& p = show(wave);
    auto* vol = p.getVolume();
    // Keeps travel at 1 or more, as the expected position is divided by it.
    ASSERT_GT(vol->getHeight(), 5);

    // A position of 0 means the expected value is worked out from y. The other two cases drag past
    // the ends, where the fader must stop at 0.99 and 0.2.
    struct Case
    {
        int y;
        float position;
    };
    const int travel = vol->getHeight() - 5;
    for (const Case& c : { Case { -40, 0.99f }, Case { vol->getHeight() + 40, 0.2f }, Case { travel / 2, 0.0f } })
    {
        SCOPED_TRACE(c.y);
        input.press(*vol, 5, 2);
        input.dragTo(*vol, 5, c.y);
        input.release(*vol, 5, c.y);
        // The position runs from the bottom up: with a travel of 60, y 30 gives (60 - 30) / 60 =
        // 0.5.
        const float expected = c.position > 0.0f ? c.position : (float) (travel - c.y) / (float) travel;
        // the fader's top is above the +3 dB the stored level keeps to
        EXPECT_NEAR(vol->getVolumeDb(), std::min(3.0f, volumeFaderPositionToDb(expected)), 1.0e-4);
        EXPECT_NEAR(getAppSetting("previewDb").toFloat(), vol->getVolumeDb(), 1.0e-4);
        EXPECT_NEAR(DeviceManager::getInstance()->getOutputVolumeDb(), vol->getVolumeDb(), 1.0e-4) << "applied at once";
    }

    // a fader five pixels high has no travel: drags change nothing
    const String stored = getAppSetting("previewDb");
    // The travel is the height less 5, so this makes it zero, and a drag must not turn that into a
    // new level.
    vol->setSize(vol->getWidth(), 5);
    input.press(*vol, 5, 1);
    input.dragTo(*vol, 5, 4);
    input.dragTo(*vol, 5, -20);
    input.release(*vol, 5, -20);
    EXPECT_EQ(getAppSetting("previewDb"), stored);
}

TEST_F(MediaPreviewTest, ThePlayButtonAndTheSpaceBarStartAndStopThePreview)
{
    auto& p = show(wave);
    // The space bar goes to the component with the focus, so the overlay needs it before the key
    // is pressed.
    p.getOverlay()->takeKeyboardFocus();
    pump.dispatchPending();

    input.keyPress(' ');
    pump.dispatchPending();
    EXPECT_TRUE(playHead().isPlaying());
    EXPECT_TRUE(p.getOverlay()->isPlaybackPrepared());
    EXPECT_EQ(playHead().getPlayRangeStart(), 0.0);
    // With nothing selected the range runs to 3600 s and not to the item's 7.6 s.
    EXPECT_EQ(playHead().getPlayRangeEnd(), 3600.0);
    // The button catches up with the play head on its refresh interval, so the clock has to pass
    // one interval before its look is checked.
    pump.advance(MediaPreviewButt::refreshMs + 10);
    EXPECT_TRUE(p.getPlayButton()->isShowingPlaying());

    input.keyPress(' ');
    pump.dispatchPending();
    EXPECT_FALSE(playHead().isPlaying());

    input.click(*p.getPlayButton(), 10, 15);
    pump.dispatchPending();
    EXPECT_TRUE(playHead().isPlaying());
    input.click(*p.getPlayButton(), 10, 15);
    pump.dispatchPending();
    EXPECT_FALSE(playHead().isPlaying());
    pump.advance(MediaPreviewButt::refreshMs + 10);
    EXPECT_FALSE(p.getPlayButton()->isShowingPlaying());
}

// Previews count in the order they were created. Only the first one answers for a selection, and
// only for its own item and once a range is marked. Destroying it passes the role to the next.
TEST_F(MediaPreviewTest, TheFirstLivePreviewIsTheOneThatPlaysAndGivesItsSelection)
{
    double start = -1.0, end = -1.0;
    EXPECT_FALSE(MediaPreviewComponent::getPreviewSelection(wave.get(), start, end));
    MediaPreviewComponent::playFirstPreview(); // nothing to play: nothing happens
    EXPECT_FALSE(playHead().isPlaying());

    ASSERT_TRUE(writePatternWav(homeFile("other.wav"), 2, rate, 44100));
    auto other = testsupport::addTestItem(*project, 2, "wave", "other", home.file("other.wav").c_str());
    auto& first = show(wave);
    // Placed at y 200, below the first preview, which ends at 180.
    show(other, 20, 200);

    EXPECT_FALSE(MediaPreviewComponent::getPreviewSelection(wave.get(), start, end)) << "no range marked";
    // The ends are given in reverse on purpose: they must come back as 1.25 to 3.0.
    first.getOverlay()->setSelection(3.0, 1.25);
    EXPECT_TRUE(MediaPreviewComponent::getPreviewSelection(wave.get(), start, end));
    EXPECT_EQ(start, 1.25);
    EXPECT_EQ(end, 3.0);
    EXPECT_FALSE(MediaPreviewComponent::getPreviewSelection(other.get(), start, end)) << "not the first preview";

    // a copy of the item takes only the marked part
    Array<Selectable*> items;
    items.add(wave.get());
    Array<VOKA::XmlElement*> copied;
    MediaSelectableClass::getInstance()->copyToClipboard(items, copied);
    ASSERT_EQ(copied.size(), 1);
    const auto* clip = copied[0]->getFirstChild();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getAttribute("offset"), String("1.25"));
    // 3.0 - 1.25 = 1.75: the clip stores an offset and a length, not two ends.
    EXPECT_EQ(clip->getAttribute("length"), String("1.75"));
    // The array holds plain pointers, and the elements are the caller's to delete.
    for (auto* e : copied)
        delete e;

    MediaPreviewComponent::playFirstPreview();
    EXPECT_TRUE(first.getOverlay()->isPlaybackPrepared());
    EXPECT_TRUE(playHead().isPlaying());
    // Playing the first preview leaves the range start at 0, although a selection from 1.25 is
    // marked.
    EXPECT_EQ(playHead().getPlayRangeStart(), 0.0);
    MediaPreviewComponent::playFirstPreview(); // never stops
    EXPECT_TRUE(playHead().isPlaying());

    previews.erase(previews.begin());
    EXPECT_TRUE(MediaPreviewComponent::getFirstPreview() == previews.front().get());
}

TEST_F(MediaPreviewTest, PicturesOfAWavePanelAndAMidiPreview)
{
    window->setBounds(0, 0, 1280, 800); // the labels are sized from the window
    wave->setCategories("drums \"hi hat\"");
    setMarks(wave, { 0.8, 2.4, 5.1 });

    Array<Selectable*> items;
    items.add(wave.get());
    PropertyPanel panel(MediaSelectableClass::getInstance()->getPropertyList(items), 32, 7);
    panel.setSize(1100, 230);
    pump.dispatchPending();

    // This preview is made by the panel, not by show(), so it is found as the first live one and
    // isn't owned by previews.
    MediaPreviewComponent* preview = MediaPreviewComponent::getFirstPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->getOverlay(), nullptr);
    preview->getOverlay()->setSelection(3.0, 4.2);
    preview->getOverlay()->repaint();
    // The wave is drawn from an overview made on another thread. Painting before that task ends
    // could catch a half-drawn wave, and if no thread was created there is nothing to wait for.
    if (auto* t = OverviewThread::getInstanceWithoutCreating())
    {
        EXPECT_TRUE(t->waitForTask(preview->getOverview(), testsupport::waitLimitMs));
    }
    pump.advance(700);
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "media-item-panel-wave-preview").empty());
    {
        // the panel's rows write their labels and the preview draws the wave
        auto image = testsupport::paintComponent(panel);
        ASSERT_NE(image, nullptr);
        int rows = 0;
        EXPECT_EQ(testsupport::checkPropertyLabels(*image, panel, panel, &rows), "");
        EXPECT_GE(rows, 3);
        // both channels' lines cross every column, under the selection too
        const auto area = testsupport::boundsWithin(*preview, panel);
        // The wave covers the overlay's 95% of the width, less 2 pixels for the edges.
        const int waveWidth = (int) (0.95f * area.getWidth()) - 2;
        // One pass for each channel, the first in the upper half and the second in the lower. A
        // column counts as drawn when its pixels aren't all alike, and over 90% of them must be.
        for (const int top : { area.getY() + 2, area.getY() + area.getHeight() / 2 })
        {
            int drawn = 0;
            for (int x = area.getX() + 1; x < area.getX() + 1 + waveWidth; ++x)
                drawn += testsupport::regionIsUniform(*image, Rectangle(x, top, 1, area.getHeight() / 2 - 2)) ? 0 : 1;
            EXPECT_GT(drawn, waveWidth * 9 / 10) << top;
        }
    }

    ASSERT_TRUE(writeMidiNotes(homeFile("tune.mid"), { { 60, 0.0, 1.0 },
                                                       { 64, 1.0, 2.0 },
                                                       { 67, 2.0, 3.5 },
                                                       { 72, 3.5, 4.0 },
                                                       { 48, 0.0, 4.0 },
                                                       { 55, 4.0, 6.0 },
                                                       { 62, 6.0, 6.5 },
                                                       { 65, 6.5, 8.0 } }));
    auto midi = testsupport::addTestItem(*project, 3, "midi", "tune", home.file("tune.mid").c_str());
    auto& m = show(midi);
    m.setSize(600, 110);
    pump.dispatchPending();
    EXPECT_FALSE(testsupport::writeComponentToPng(m, "media-preview-midi").empty());

    // Each note's row, from two below the lowest note to two above the
    // highest, holds a green bar; a row between notes holds none.
    auto image = testsupport::paintComponent(m);
    ASSERT_NE(image, nullptr);
    // Notes 48 to 72 give rows 46 to 74, which is 29 rows. At a height of 110, h is 106 and a row
    // is about 3.66 pixels high.
    const int lowest = 48 - 2, highest = 72 + 2, h = m.getHeight() - 4;
    const float rowH = (float) h / (float) (highest - lowest + 1);
    const int w = (int) (0.95f * m.getWidth());
    auto greenInRow = [&](int note) {
        // Takes the middle of the row, with the highest note on top: for 72 that is 2.5 rows down,
        // about 9.1, so y is 11.
        const int y = 2 + (int) ((float) (highest - note) * rowH + rowH / 2.0f);
        return testsupport::countPixelsWhere(*image, Rectangle(1, y, w - 1, 1),
                                             [](Colour c) { return c.getGreen() > c.getRed() + 40; });
    };
    // The shortest notes last 0.5 s. With the length at 8 + 2 = 10 s over 570 pixels they are
    // about 28 wide, so more than 20 green pixels is within reach of each note.
    for (int note : { 60, 64, 67, 72, 48, 55, 62, 65 })
        EXPECT_GT(greenInRow(note), 20) << note;
    // Rows 50 and 70 lie inside the drawn range but have no note, so a bar that spills far out of
    // its row shows up here.
    for (int note : { 50, 70 })
        EXPECT_EQ(greenInRow(note), 0) << note;
}
