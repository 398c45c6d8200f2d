// The strips are pressed and dragged through the headless window system,
// whatever display the machine has: choose it before anything asks.
#include "tests/filters/FilterChooserDriver.h"
#include <cstdlib>

namespace
{
// The 1 makes setenv replace a value that is already set. As the initialiser of a namespace-scope
// constant the call runs before the test bodies, and before the objects defined further down in
// this source.
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
}

#include "filters/FilterComponent.h"
#include "filters/FilterManager.h"
#include "filters/PatchBayFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/ModifierKeys.h"
#include "misc/ColourScheme.h"
#include "model/ProjectManager.h"
#include "playback/AudioPreviewPlayer.h"
#include "playback/TransportControl.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/WaitLimit.h"
#include "tests/wave/WaveClipTestSupport.h"
#include "ui/edit/NewFilterGenerator.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/WaveAudioStrip.h"
#include "wave/WaveOverview.h"

#include <chrono>
#include <memory>

using namespace VOKA;
using namespace wavetests;

namespace
{
/** A clip from 8 s to 12 s on a 400-pixel strip: 100 pixels a second. */
class WaveAudioStripTest : public WaveClipTest
{
protected:
    // Declared ahead of the synthesiser, which is built on it.
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };
    std::unique_ptr<TrackComponentHolder> holder;
    // Owns the strips, while the holder only shows them as children. A test may delete the newest
    // one early with pop_back().
    std::vector<std::unique_ptr<WaveAudioStrip>> strips;
    // The media id as text, the form in which addOver() takes its source.
    String source;
    MediaObjectPtr sourceItem;

    // The base class goes first, because the project, the edit and the window used here come from
    // it. The source is 6 s long, more than the 4 s a clip shows of it.
    void SetUp() override
    {
        WaveClipTest::SetUp();
        source = addSource("strip.wav", 2, 44100 * 6);
        sourceItem = ProjectManager::getInstance()->findMediaObject(MediaId(source));
        holder = std::make_unique<TrackComponentHolder>(*edit);
        holder->setBounds(50, 50, 900, 400);
        holder->setVisible(true);
        holder->addToDesktop(0);
        TransportControl::getInstance()->setEdit(edit.get());
        pump.dispatchPending();
    }

    // The order matters. The transport lets go of the edit first, then the deselection is
    // delivered while the strips still exist to receive it. The strips leave the holder before
    // they are deleted, and the base class, which provides the edit, comes last.
    void TearDown() override
    {
        TransportControl::getInstance()->setEdit(nullptr);
        window->deselectAll();
        pump.dispatchPending();
        for (auto& s : strips)
            holder->removeChildComponent(s.get());
        strips.clear();
        holder->removeFromDesktop();
        holder.reset();
        OverviewThread::deleteInstanceForTesting();
        WaveClipTest::TearDown();
    }

    // Makes a strip, puts it in the holder and stretches the clip's whole time over its width, so
    // the default 400 pixels show 4 s. The strip belongs to the strips vector, and the reference
    // holds until it is removed there. Calling it twice for one clip gives two independent strips.
    WaveAudioStrip& stripFor(WaveAudioClip* clip, int x = 0, int y = 0, int w = 400, int h = 60)
    {
        auto* strip = dynamic_cast<WaveAudioStrip*>(clip->createStripComponent());
        EXPECT_NE(strip, nullptr);
        strips.emplace_back(strip);
        holder->addChildComponent(strip);
        strip->setBounds(x, y, w, h);
        strip->setVisibleTimes(clip->getStart(), clip->getEnd());
        // Delivers what the new bounds and times have queued, so that the caller gets a settled
        // strip.
        pump.dispatchPending();
        return *strip;
    }

    // The clip from 8 s to 12 s over the shared source. The extra text is a list of further XML
    // attributes for it, such as fades or a loop.
    WaveAudioClip* clipOf(const char* extra = "", double offset = 0.0)
    {
        return addOver(source, 8.0, 4.0, offset, extra);
    }

    /** A source of a loud 200 Hz sine, so the waveform fills its columns. */
    String sineSource()
    {
        const VOKA::File f = writeSine("sine.wav", 2, 44100 * 6, 200.0, 44100.0);
        return testsupport::addTestItem(*project, 80, "wave", "sine", f.fullPath)->getMediaId().toString();
    }

    /** The strips' pictures one under another on a track-grey ground, for a person to look at. */
    static void writeSheet(std::initializer_list<WaveAudioStrip*> sheetStrips, const std::string& name)
    {
        // A margin of 10 pixels above the first strip and below each: two strips of 60 make 150.
        // The width of 420 leaves the same margin beside a strip of 400.
        int h = 10;
        for (auto* s : sheetStrips)
            h += s->getHeight() + 10;
        Image sheet(420, h, true);
        GraphicsContext g(sheet);
        g.fillAll(Colour(0xff404850u));
        int y = 10;
        for (auto* s : sheetStrips)
        {
            auto image = s->createImageOfComponent();
            g.drawImageAt(image.get(), 10, y);
            y += s->getHeight() + 10;
        }
        testsupport::writeImageToPng(sheet, name);
    }

    // Blocks until the strip's waveform data is complete, so that pictures taken afterwards don't
    // depend on the thread's speed. A failing ASSERT here leaves only this helper; the calling
    // test goes on.
    static void waitForOverview(WaveAudioStrip& strip)
    {
        ASSERT_NE(strip.getOverview(), nullptr);
        // Looks for the thread without starting one. If there is none, the check below has to be
        // met already.
        if (auto* t = OverviewThread::getInstanceWithoutCreating())
        {
            ASSERT_TRUE(t->waitForTask(strip.getOverview(), testsupport::waitLimitMs));
        }
        ASSERT_TRUE(strip.getOverview()->isFinished());
    }

    // Makes the clip the only selected one. The strip learns of it by message, so without the
    // dispatch its fade handles would not be there yet.
    void select(Clip* c)
    {
        window->select(c, false);
        pump.dispatchPending();
    }

    // Compares the sum of the three channel differences and ignores alpha. White against a grey of
    // 240 differs by 45 and is not near at the default tolerance.
    static bool near(const Colour& a, const Colour& b, int tolerance = 40)
    {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
                   + std::abs(a.getBlue() - b.getBlue())
               <= tolerance;
    }

    /** Whether any pixel of the column between the rows is near the colour. */
    static bool columnHas(const Image& image, int x, int y1, int y2, const Colour& c, int tolerance = 40)
    {
        // Row y2 itself is not looked at. Mostly transparent pixels are skipped, because near()
        // would compare their colour regardless.
        for (int y = y1; y < y2; ++y)
            if (image.getPixelAt(x, y).getAlpha() > 200 && near(image.getPixelAt(x, y), c, tolerance))
                return true;
        return false;
    }

    /** Nothing inside the strip's one-pixel outline (which every strip draws). */
    static bool isBlank(const Image& image)
    {
        for (int y = 1; y < image.getHeight() - 1; ++y)
            for (int x = 1; x < image.getWidth() - 1; ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return false;
        return true;
    }
};

//==============================================================================
TEST_F(WaveAudioStripTest, PaintsWaveformLoopsMarkersFadesAndNameAndASheetForAPerson)
{
    const String sine = sineSource();
    // The marks are in source seconds and are set before the strips are made, so the first picture
    // already has them.
    ProjectManager::getInstance()->findMediaObject(MediaId(sine))->setMarks([] {
        Array<double> m;
        m.add(1.5);
        m.add(3.0);
        return m;
    }());
    auto* plain = addOver(sine, 8.0, 4.0, 0.0, "fadeIn=\"1\" fadeInType=\"1\" fadeOut=\"1\" fadeOutType=\"2\"");
    // A loop of 1 s repeats every 100 pixels, which gives the boundaries near 100, 200 and 300
    // checked below.
    auto* looping = addOver(sine, 8.0, 4.0, 0.0, "loopStart=\"0\" loopLength=\"1\"");
    plain->setName("fades and markers");
    looping->setName("looping");
    WaveAudioStrip& a = stripFor(plain, 0, 0);
    WaveAudioStrip& b = stripFor(looping, 0, 70);
    waitForOverview(a);
    waitForOverview(b);

    auto imageA = a.createImageOfComponent();
    auto imageB = b.createImageOfComponent();
    writeSheet({ &a, &b }, "wave_strips_drawn");

    // Has to match the colour the strip paints with: the clip's own hue, at fixed saturation and
    // brightness.
    const Colour wave(plain->getColour().getHue(), 0.9f, 0.5f, 1.0f);
    // the waveform in the clip's hue, across the strip
    EXPECT_TRUE(columnHas(*imageA, 200, 0, 60, wave));
    EXPECT_TRUE(columnHas(*imageB, 250, 0, 60, wave));

    // each repetition after the first starts with a white line
    for (int x : { 99, 199, 299 })
        EXPECT_TRUE(columnHas(*imageB, x, 20, 50, Colour(0xffffffffu))) << x;
    // In the middle of a repetition there is no pure white. With a tolerance of 0, merely pale
    // pixels of the waveform don't count.
    EXPECT_FALSE(columnHas(*imageB, 150, 20, 50, Colour(0xffffffffu), 0));

    // markers (source 1.5 s and 3 s) as yellow triangles under the top
    ASSERT_EQ(a.getMarkerTimes().size(), 2);
    // At 100 pixels a second the marks fall on 150 and 300; the pixel just to the right lies
    // inside the triangle.
    for (int x : { 151, 301 })
        EXPECT_TRUE(near(imageA->getPixelAt(x, 5), Colour(0xffffff00u))) << x;

    // the linear fade-in is a straight line from the bottom left to (100, top)
    EXPECT_TRUE(columnHas(*imageA, 50, 27, 34, SchemeColours::clipTitleText));
    // the convex fade-out bulges: at its middle it is above the straight line's middle
    const float convexMiddle = 60.0f - 60.0f * getFadeCurveGain(0.5f, 2);
    // The fade-out covers the last 100 pixels, so its middle is x = 350. The gain there is turned
    // into a height from the bottom of the 60 pixels, and three rows either way allow for the
    // line's thickness and rounding.
    EXPECT_TRUE(columnHas(*imageA, 350, (int) convexMiddle - 3, (int) convexMiddle + 4, SchemeColours::clipTitleText));

    // the name box in the clip colour at the bottom left
    EXPECT_TRUE(near(imageA->getPixelAt(3, 46), plain->getColour(), 100));
}

TEST_F(WaveAudioStripTest, MissingFileNarrowAndLowStrips)
{
    // The item names a file that this test doesn't create.
    auto* missing = addOver(
        testsupport::addTestItem(*project, 90, "wave", "gone", file("gone.wav").fullPath)->getMediaId().toString(), 8.0,
        4.0, 0.0, "fadeIn=\"1\" fadeInType=\"1\"");
    ASSERT_NE(missing, nullptr);
    // Two strips of the same clip that differ only in height, one on each side of the 35-pixel
    // limit for the message.
    WaveAudioStrip& tall = stripFor(missing, 0, 0, 400, 60);
    WaveAudioStrip& low = stripFor(missing, 0, 0, 400, 30);
    EXPECT_EQ(tall.getMessage(), String("(file missing)"));
    EXPECT_EQ(tall.getOverview(), nullptr);

    // over 35 pixels: the message in the middle, with the fade and the name
    auto t = tall.createImageOfComponent();
    // The message is text with gaps between its strokes, so one column with the title colour among
    // the middle hundred is enough.
    bool message = false;
    for (int x = 150; x < 250 && !message; ++x)
        message = columnHas(*t, x, 22, 38, SchemeColours::clipTitleText);
    EXPECT_TRUE(message);
    EXPECT_TRUE(columnHas(*t, 50, 27, 34, SchemeColours::clipTitleText));
    auto l = low.createImageOfComponent();
    // The fade-in ends at x = 100, so in these columns its line can't be mistaken for the message.
    for (int x = 150; x < 250; ++x)
        ASSERT_FALSE(columnHas(*l, x, 0, 18, SchemeColours::clipTitleText)) << x;

    auto* clip = clipOf();
    WaveAudioStrip& narrow = stripFor(clip, 0, 0, 16, 60);
    // With the overview finished, an empty picture can only come from the narrow width and not
    // from data still to come.
    waitForOverview(narrow);
    EXPECT_TRUE(isBlank(*narrow.createImageOfComponent()));

    // 14 pixels high: the name and its box, no waveform
    WaveAudioStrip& flat = stripFor(clip, 0, 0, 400, 14);
    auto f = flat.createImageOfComponent();
    EXPECT_TRUE(near(f->getPixelAt(3, 6), clip->getColour()));
    // Starts at x = 200 to stay clear of the name at the left. The wider tolerance makes this a
    // stricter check, since more colours would count as waveform.
    for (int x = 200; x < 400; ++x)
        ASSERT_FALSE(columnHas(*f, x, 0, 14, Colour(clip->getColour().getHue(), 0.9f, 0.5f, 1.0f), 60)) << x;
    writeSheet({ &tall, &low, &narrow, &flat }, "wave_strips_missing_narrow_low");
    EXPECT_FALSE(testsupport::writeComponentToPng(tall, "wave_strip_file_missing").empty());
}

TEST_F(WaveAudioStripTest, AnUnfinishedOverviewIsRepaintedEveryHalfSecondUntilFinished)
{
    // a long file takes the overview thread a while
    const VOKA::File f = writeSine("long.wav", 2, 44100 * 60, 200.0, 44100.0);
    auto* clip =
        addOver(testsupport::addTestItem(*project, 81, "wave", "long", f.fullPath)->getMediaId().toString(), 8.0, 4.0);
    WaveAudioStrip& strip = stripFor(clip);
    ASSERT_NE(strip.getOverview(), nullptr);
    // The thread may already be done on a fast machine. The answer is noted before painting, and
    // the checks below follow whichever case it was.
    const bool unfinished = !strip.getOverview()->isFinished();
    // Painting an unfinished overview is what starts the repaint timer.
    strip.createImageOfComponent();
    if (unfinished)
    {
        EXPECT_TRUE(strip.isRepaintTimerRunning());
    }
    waitForOverview(strip);
    // the next tick, half a second on (give or take the timer thread's step), stops it
    pump.advance(400);
    // At 400 ms the half-second tick is not due yet, so a timer that was started is still running
    // although the overview is finished.
    EXPECT_EQ(strip.isRepaintTimerRunning(), unfinished);
    // 600 ms in all: the tick has come, found the overview finished and stopped the timer.
    pump.advance(200);
    EXPECT_FALSE(strip.isRepaintTimerRunning());
}

TEST_F(WaveAudioStripTest, ARewrittenSourceIsFetchedAgain)
{
    auto* clip = clipOf();
    WaveAudioStrip& strip = stripFor(clip);
    waitForOverview(strip);
    // The strip has to drop its overview so that the file can be replaced, but it stays registered
    // and can fetch a new one.
    window->releaseAudioFile(clip->getSourceFile());
    EXPECT_EQ(strip.getOverview(), nullptr);
    EXPECT_TRUE(StripManager::getInstance()->getStrips().contains(&strip));

    // another file's news changes nothing; the next paint fetches the overview
    strip.createImageOfComponent();
    // Painting brings the overview back without any other call.
    ASSERT_NE(strip.getOverview(), nullptr);
    auto* before = strip.getOverview();
    // The same object must still be in place afterwards, which shows that the strip compares the
    // file before it drops anything.
    strip.sourceFileChanged(file("other.wav"));
    EXPECT_EQ(strip.getOverview(), before);
}

//==============================================================================
TEST_F(WaveAudioStripTest, LoopBoundariesDragOnlyWhenSelectedAsOneUndoStepNeverBelowTenMilliseconds)
{
    // With a loop of 1 s the boundaries lie at 100, 200 and 300 pixels, counted from the content
    // start as boundary 0.
    auto* clip = clipOf("loopStart=\"1\" loopLength=\"1\"");
    WaveAudioStrip& strip = stripFor(clip);

    EXPECT_EQ(strip.hitTestLoopLine(100), -1); // not selected
    select(clip);
    EXPECT_EQ(strip.hitTestLoopLine(100), 1);
    // The line can be caught from a few pixels to either side, and the answer is the index of the
    // boundary, not its position.
    EXPECT_EQ(strip.hitTestLoopLine(97), 1);
    EXPECT_EQ(strip.hitTestLoopLine(201), 2);
    EXPECT_EQ(strip.hitTestLoopLine(150), -1);
    EXPECT_EQ(strip.hitTestLoopLine(0), -1); // the content start never
    input.moveTo(strip, 100, 30);
    EXPECT_TRUE(strip.isOverLoopLine());
    EXPECT_EQ(strip.getMouseCursor().getStandardType(), MouseCursor::horizontalResizeCursor);
    EXPECT_TRUE(strip.getTipText().startsWith("drag here to change the loop length"));

    // Opens the step that all changes of the coming drag fall into.
    um().beginNewTransaction("");
    // boundary 2 stays under the mouse: dragged from 2 s to 3 s the loop is 1.5 s
    input.press(strip, 200, 30);
    // The length follows from the mouse time divided by the boundary's index: at 300 pixels it is
    // 3 s / 2 = 1.5 s. The moves to 260 and 120 on the way must leave no trace, neither in the
    // result nor as undo steps of their own.
    input.dragTo(strip, 260, 30);
    input.dragTo(strip, 120, 30);
    input.dragTo(strip, 300, 30);
    input.release(strip, 300, 30);
    EXPECT_NEAR(clip->getLoopLength(), 1.5, 1e-6);
    EXPECT_NEAR(clip->getLoopStart(), 1.0, 1e-6);
    // One undo has to go back over all the moves at once.
    ASSERT_TRUE(um().undo());
    EXPECT_NEAR(clip->getLoopLength(), 1.0, 1e-6);

    // dragged past the content start, the loop stops at 10 ms
    input.press(strip, 100, 30);
    // 80 pixels before the content start would mean a length of -0.8 s, so the lower limit has to
    // take effect.
    input.dragTo(strip, -80, 30);
    input.release(strip, -80, 30);
    EXPECT_NEAR(clip->getLoopLength(), 0.01, 1e-9);
    ASSERT_TRUE(um().undo());
    EXPECT_NEAR(clip->getLoopLength(), 1.0, 1e-6);
}

TEST_F(WaveAudioStripTest, ModifierKeysSlipTheLoopContents)
{
    const int modifiers[] = { ModifierKeys::shiftModifier, ModifierKeys::altModifier, ModifierKeys::commandModifier };
    for (int mods : modifiers)
    {
        SCOPED_TRACE(mods);
        // A fresh clip each round, because the previous one has been moved to 0.7 s.
        auto* clip = clipOf("loopStart=\"1\" loopLength=\"1\"");
        WaveAudioStrip& strip = stripFor(clip);
        select(clip);
        input.setModifiers(mods);
        input.press(strip, 100, 30);
        // The contents go with the mouse. 30 pixels to the right are 0.3 s, so what plays at the
        // clip start comes from 0.3 s earlier: 1.0 - 0.3 = 0.7. The length is untouched.
        input.dragTo(strip, 130, 30);
        input.release(strip, 130, 30);
        // Released before the checks, so that the next round selects its clip without a key held.
        input.setModifiers(0);
        EXPECT_NEAR(clip->getLoopStart(), 0.7, 1e-6);
        EXPECT_NEAR(clip->getLoopLength(), 1.0, 1e-6);
    }
}

TEST_F(WaveAudioStripTest, AQuickSecondPressAuditionsAndMovesTheCursorWhileOnePressSelects)
{
    auto* clip = clipOf();
    WaveAudioStrip& strip = stripFor(clip);

    input.click(strip, 250, 30);
    EXPECT_TRUE(window->isSelected(clip));
    EXPECT_FALSE(strip.isPreviewing());

    // too slow for a double press: selects again
    window->deselectAll();
    // 350 ms is just too long for a double press, while the 349 ms further down are just short
    // enough. Together they pin the limit to the millisecond.
    input.wait(350);
    input.press(strip, 250, 30);
    EXPECT_FALSE(strip.isPreviewing());
    EXPECT_TRUE(window->isSelected(clip));
    input.release(strip, 250, 30);

    input.wait(349);
    // This press follows the previous release closely enough to count as the second one, so it
    // starts the audition.
    input.press(strip, 250, 30);
    EXPECT_TRUE(strip.isPreviewing());
    auto* player = AudioPreviewPlayer::getInstance();
    EXPECT_EQ(player->getPreviewStrip(), &strip);
    input.dragTo(strip, 300, 30);
    // The cursor follows the mouse in edit time: the clip starts at 8 s, and 300 pixels are 3 s
    // more.
    EXPECT_NEAR(edit->getCursorPosition(), 11.0, 1e-6);
    // off the strip the audition stops while the cursor still follows
    input.dragTo(strip, 450, 30);
    EXPECT_EQ(player->getPreviewStrip(), nullptr);
    // The mouse is 50 pixels past the right edge, and the time simply runs on: 8 + 4.5 = 12.5.
    EXPECT_NEAR(edit->getCursorPosition(), 12.5, 1e-6);
    input.dragTo(strip, 120, 30);
    // Coming back onto the strip in the same drag starts the audition again.
    EXPECT_EQ(player->getPreviewStrip(), &strip);
    EXPECT_NEAR(edit->getCursorPosition(), 9.2, 1e-6);
    input.release(strip, 120, 30);

    // a strip that goes away ends its audition
    strips.pop_back();
    EXPECT_EQ(player->getPreviewStrip(), nullptr);
}

TEST_F(WaveAudioStripTest, FadeHandlesSitBesideTheFadesAndADragIsOneUndoStep)
{
    struct Case
    {
        const char* fades;
        // Left edges of the handles, which are 8 pixels wide. A fade-out of 0.5 s begins at 350,
        // and its handle ends there, at 342 + 8. In the second case both fades meet near pixel
        // 88.9, so the fade-in handle ends at 88 and the fade-out handle starts there instead.
        int fadeInX, fadeOutX;
    };
    // no fade-in: the handle at the clip start; crossing fades (scaled to
    // 0.889 s and 3.111 s) stay side by side, fade-in first
    const Case cases[] = { { "fadeIn=\"0\" fadeOut=\"0.5\"", 0, 342 }, { "fadeIn=\"1\" fadeOut=\"3.5\"", 80, 88 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fades);
        auto* clip = clipOf(c.fades);
        WaveAudioStrip& strip = stripFor(clip);
        // The handles exist only while the clip is selected, so they are null before the selection
        // and again after it.
        EXPECT_EQ(strip.getFadeInDragger(), nullptr);
        select(clip);
        ASSERT_NE(strip.getFadeInDragger(), nullptr);
        ASSERT_NE(strip.getFadeOutDragger(), nullptr);
        EXPECT_EQ(strip.getFadeInDragger()->getBounds(), Rectangle(c.fadeInX, 2, 8, 8));
        EXPECT_EQ(strip.getFadeOutDragger()->getBounds(), Rectangle(c.fadeOutX, 2, 8, 8));
        window->deselectAll();
        // The handles go when the message arrives, not within deselectAll().
        pump.dispatchPending();
        EXPECT_EQ(strip.getFadeInDragger(), nullptr);
    }

    auto* clip = clipOf("fadeIn=\"0\"");
    WaveAudioStrip& strip = stripFor(clip);
    select(clip);
    um().beginNewTransaction("");
    // The press is in the handle's own coordinates, the moves in the strip's. The handle sits at
    // (0, 2), so (4, 4) in it is (4, 6) in the strip.
    input.press(*strip.getFadeInDragger(), 4, 4);
    input.dragTo(strip, 54, 6);
    input.dragTo(strip, 124, 6);
    input.dragTo(strip, 34, 6);
    // The way from 4 to 34 is 30 pixels, or 0.3 s; the detours to 54 and 124 don't add up.
    input.release(strip, 34, 6);
    EXPECT_NEAR(clip->getFadeIn(), 0.3, 1e-6);
    ASSERT_TRUE(um().undo());
    EXPECT_NEAR(clip->getFadeIn(), 0.0, 1e-9);
}

// A fade handle or a strip deleted in the middle of its drag ends the drag's
// undo step there: the next change is a step of its own, and undoing it
// keeps what the drag did.
TEST_F(WaveAudioStripTest, ADragCutShortByItsHandleOrStripGoingEndsItsUndoStep)
{
    // The flag picks what is dragged and how it disappears: the handle goes through deselection,
    // the loop line through deletion of the whole strip.
    struct Case
    {
        const char* what;
        bool fadeHandle;
    };
    const Case cases[] = { { "fade handle, its clip deselected", true },
                           { "loop boundary, its strip deleted", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* clip = clipOf("fadeIn=\"0\" fadeOut=\"0.5\" loopStart=\"1\" loopLength=\"1\"");
        WaveAudioStrip& strip = stripFor(clip);
        select(clip);
        // The only transaction opened by hand in a round. The separate step for the later change
        // has to come from the end of the drag.
        um().beginNewTransaction("");
        if (c.fadeHandle)
        {
            input.press(*strip.getFadeInDragger(), 4, 4);
            input.dragTo(strip, 34, 6);
            // The button is still down here. The dispatch makes the strip delete the handle in
            // mid-drag.
            window->deselectAll();
            pump.dispatchPending();
            ASSERT_EQ(strip.getFadeInDragger(), nullptr);
        }
        else
        {
            input.press(strip, 200, 30);
            input.dragTo(strip, 260, 30);
            holder->removeChildComponent(&strip);
            // Deletes the strip, so the reference to it must not be used from here on.
            strips.pop_back();
        }
        // Releases at a point on the screen, since the component that was pressed no longer
        // exists.
        input.releaseAtScreen(900, 900);
        // The state in which the drag was cut short: a fade-in of about 0.3 s or a loop of about
        // 1.3 s.
        const double fadeIn = clip->getFadeIn(), loopLength = clip->getLoopLength();
        // If the drag had done nothing, the comparisons after the undo would pass without proving
        // anything.
        EXPECT_FALSE(fadeIn == 0.0 && loopLength == 1.0) << "the drag changed nothing";

        // Deliberately without beginNewTransaction(): if the drag had left its step open, this
        // change would join it and the undo would take both back.
        clip->setFadeOut(0.25);
        ASSERT_TRUE(um().undo());
        EXPECT_NEAR(clip->getFadeOut(), 0.5, 1e-9);
        EXPECT_NEAR(clip->getFadeIn(), fadeIn, 1e-9);
        EXPECT_NEAR(clip->getLoopLength(), loopLength, 1e-9);
    }
}

TEST_F(WaveAudioStripTest, DroppedFiltersJoinTheClipOrAreRefusedInABubble)
{
    auto* clip = clipOf();
    WaveAudioStrip& strip = stripFor(clip);

    // A kind of filter that a clip doesn't accept, so the drop ends in a message and an unchanged
    // chain.
    auto refused = AudioFilterPtr(new PatchBayFilter());
    TextOnlyFilterComponent refusedBox(refused.get(), nullptr, 0.12f, false);
    strip.itemDragEnter("copy filter", &refusedBox, 5, 5);
    EXPECT_TRUE(strip.isFilterDragOver());
    strip.itemDropped("copy filter", &refusedBox, 5, 5);
    // The drop has to clear the highlight even when it refuses the filter.
    EXPECT_FALSE(strip.isFilterDragOver());
    EXPECT_EQ(window->getLastBubbleText(), String("can't add this kind of filter to a clip!"));
    EXPECT_EQ(window->getLastBubbleComponent(), &strip);
    EXPECT_EQ(clip->getFilterList()->size(), 0);

    // a copy, and a new filter from the generator
    auto reverb = FilterManager::createNewFilter("reverb");
    TextOnlyFilterComponent box(reverb.get(), nullptr, 0.12f, false);
    strip.itemDropped("copy filter", &box, 5, 5);
    ASSERT_EQ(clip->getFilterList()->size(), 1);
    // The clip gets an object of its own. The original stays with its owner, which is why the same
    // box can be dropped again further down.
    EXPECT_NE(clip->getFilterList()->getFilter(0), reverb.get());
    NewFilterGenerator generator("drag$newfiltergenerator");
    {
        // Set up before the drop, because the drop is what brings up the chooser it has to answer.
        filtertest::FilterChooserDriver volume(input, "1_bvxbuiltin");
        strip.itemDropped("new filter", &generator, 5, 5);
    }
    ASSERT_EQ(clip->getFilterList()->size(), 2);
    // An unknown drag description adds nothing, even when the component dragged is a valid source
    // of filters.
    strip.itemDropped("sandwich", &generator, 5, 5);
    EXPECT_EQ(clip->getFilterList()->size(), 2);

    // the boxes follow the chain
    pump.dispatchPending();
    int boxes = 0;
    for (int i = 0; i < strip.getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<FilterComponent*>(strip.getChildComponent(i)))
        {
            // The boxes are 38 pixels wide and 40 apart: the first is at x = 10, the second at 50.
            // Other children of the strip are passed over by the cast.
            EXPECT_EQ(b->getBounds(), Rectangle(10 + 40 * boxes, 15, 38, 18));
            ++boxes;
        }
    EXPECT_EQ(boxes, 2);

    // Three more copies fill the chain up to 5; the next one is refused.
    for (int i = 0; i < 3; ++i)
        strip.itemDropped("copy filter", &box, 5, 5);
    ASSERT_EQ(clip->getFilterList()->size(), 5);
    window->hideBubbleMessage();
    strip.itemDropped("copy filter", &box, 5, 5);
    EXPECT_EQ(window->getLastBubbleText(), String("can't add any more filters to this clip!"));
    EXPECT_EQ(clip->getFilterList()->size(), 5);
}

TEST_F(WaveAudioStripTest, MovingOverTinyOrFarOffLoopsReturnsAtOnce)
{
    // a loop of 1 ns, and one that starts 10^6 loops before the clip
    auto* tiny = clipOf("loopStart=\"0\" loopLength=\"0.000000001\"");
    // An offset of 500000 s over a loop of 0.5 s puts a million boundaries before the clip's
    // start.
    auto* far = clipOf("loopStart=\"0\" loopLength=\"0.5\"", 500000.0);
    WaveAudioStrip& a = stripFor(tiny);
    WaveAudioStrip& b = stripFor(far);
    select(tiny);
    window->select(far, true);
    pump.dispatchPending();

    // Taken after the setup, so that only the hit tests, mouse moves and painting are timed.
    const auto start = std::chrono::steady_clock::now();
    // Makes sure that reading kept the tiny loop. Had it been dropped or raised to a normal
    // length, the rest would test nothing.
    ASSERT_GT(tiny->getLoopLength(), 0.0);
    ASSERT_LT(tiny->getLoopLength(), 1.0e-6);
    // The boundaries are a ten-millionth of a pixel apart, so no single one can be meant and the
    // answer is none.
    for (int x = 0; x < 400; x += 7)
        EXPECT_EQ(a.hitTestLoopLine(x), -1);
    input.moveTo(a, 200, 30);
    EXPECT_FALSE(a.isOverLoopLine());
    a.createImageOfComponent();
    ASSERT_NEAR(far->getOffset(), 500000.0, 1e-3);
    ASSERT_NEAR(far->getLoopLength(), 0.5, 1e-9);
    // boundary i lies at clip time -500000 + 0.5 i: 1 s is boundary 1000002
    EXPECT_EQ(b.hitTestLoopLine(100), 1000002);
    // Boundaries are 50 pixels apart here, and 75 is midway between two of them.
    EXPECT_EQ(b.hitTestLoopLine(75), -1);
    input.moveTo(b, 150, 30);
    EXPECT_TRUE(b.isOverLoopLine());
    b.createImageOfComponent();
    // Going through the boundaries one by one would take 4 * 10^9 steps for the tiny loop alone,
    // so meeting this limit means the position is calculated.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
} // namespace

TEST_F(WaveAudioStripTest, TheWaveformFillsAStripThatSitsInsideItsParent)
{
    // inside the edit window a strip never sits at its window's origin
    auto* clip = addOver(sineSource(), 8.0, 4.0);
    // Owned here and not by the fixture's list, because its parent is the local component below
    // and not the holder.
    std::unique_ptr<WaveAudioStrip> s(dynamic_cast<WaveAudioStrip*>(clip->createStripComponent()));
    Component parent("parent");
    parent.setBounds(0, 0, 800, 300);
    parent.addChildComponent(s.get());
    // The strip covers columns 300 to 699 and rows 100 to 159 of its parent.
    s->setBounds(300, 100, 400, 60);
    s->setVisibleTimes(clip->getStart(), clip->getEnd());
    pump.dispatchPending();
    waitForOverview(*s);

    // The picture is of the parent, so the strip paints with a shifted origin. A waveform drawn
    // without regard to that would land in the wrong columns.
    auto image = parent.createImageOfComponent();
    const Colour wave(clip->getColour().getHue(), 0.9f, 0.5f, 1.0f);
    // Just inside the left edge, the middle, and just inside the right edge.
    for (const int x : { 305, 500, 690 })
        EXPECT_TRUE(columnHas(*image, x, 100, 160, wave)) << x;
    // and nothing of it leaks outside the strip
    for (const int x : { 5, 200, 295 })
        EXPECT_FALSE(columnHas(*image, x, 0, 300, wave)) << x;
    // Both are locals, so the strip is detached before either of them is destroyed.
    parent.removeChildComponent(s.get());
}
