/*
 * Draws an audio clip in the edit window and turns mouse gestures on it into changes of that clip:
 * its fades, its loop region, its filters, or an audition at the pointer. The clip holds the real
 * state and is read again at each paint; the strip caches the waveform overview, the marker times
 * and a message shown in place of the waveform. A drag that changes the clip opens an undo
 * transaction on the press, takes back the previous step before filing the next one, and opens
 * another transaction on release, so later edits stay apart from it. Painting fetches a missing
 * overview and starts a timer that repaints the strip until the overview is finished.
 */
#include "wave/WaveAudioStrip.h"

#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "library/core/Time.h"
#include "library/core/UndoManager.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterDragSource.h"
#include "ui/edit/NewFilterGenerator.h"
#include "wave/AudioFile.h"
#include "wave/WaveAudioClip.h"
#include "wave/WaveOverview.h"

#include "playback/AudioPreviewPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace VOKA;

namespace
{
// Measured from the release of a click to the next press, and inclusive: a press 349 ms after the
// release still counts.
constexpr int doublePressMs = 349;
constexpr int overviewRepaintMs = 500;
// Seconds. A length of 0 means "does not loop", so without this floor a boundary dragged far to
// the left could switch looping off in the middle of the drag.
constexpr double shortestLoop = 0.01;

// Null while the clip belongs to no edit, so callers test the result before using it.
UndoManager* undoManagerOf(Clip& clip)
{
    auto* edit = clip.getEdit();
    return edit != nullptr ? &edit->getUndoManager() : nullptr;
}

// Built on first use and then shared by both curved fades, rather than made again for each paint.
const PathStroke& fadeStroke()
{
    static const PathStroke stroke(1.5f, PathStroke::mitered, PathStroke::butt);
    return stroke;
}

//==============================================================================
// The preview player: the strip only asks it to start, move and stop.
bool playerShows(WaveAudioStrip* strip)
{
    // Merely asking must not bring a player into being, hence the IfExists form.
    auto* player = AudioPreviewPlayer::getInstanceIfExists();
    return player != nullptr && player->getPreviewStrip() == strip;
}
void playerSetStrip(WaveAudioStrip* strip) { AudioPreviewPlayer::getInstance()->setPreviewStrip(strip); }
void playerStop(WaveAudioStrip* strip)
{
    // a strip that was never auditioned needs no player made for it
    if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
        player->stopPreview(strip);
}
void playerPreviewAt(double editTime) { AudioPreviewPlayer::getInstance()->previewAtTime(editTime); }
void playerEndDrag() { AudioPreviewPlayer::getInstance()->endPreviewDrag(); }
} // namespace

//==============================================================================
FadeDragger::FadeDragger(WaveAudioStrip& s, WaveAudioClip& c, bool fadeIn)
    : Component(fadeIn ? "fade in" : "fade out"), strip(s), clip(&c), isFadeIn(fadeIn)
{}

FadeDragger::~FadeDragger()
{
    // Gone in the middle of a drag (its clip deselected): the drag ends here,
    // so the next change is not taken into its undo step.
    if (dragging)
        if (auto* um = undoManagerOf(*clip))
            um->beginNewTransaction(String());
}

// The cast needs no check, since the constructor takes nothing but a WaveAudioClip.
WaveAudioClip& FadeDragger::waveClip() const { return static_cast<WaveAudioClip&>(*clip); }

// Starts a transaction of the drag's own and notes where it began. Nothing has been filed yet, so
// changedDuringDrag is cleared and the first mouseDrag undoes nothing.
void FadeDragger::mouseDown(const MouseEvent& e)
{
    changedDuringDrag = false;
    dragging = true;
    if (auto* um = undoManagerOf(*clip))
        um->beginNewTransaction(String());
    // Kept in the strip's coordinates, because the handle itself moves as the fade changes.
    // Pressed at 3 inside a handle at 40, this is 43; once the handle sits at 50 with the pointer
    // still at 3 inside it, 50 + 3 - 43 gives the true movement of 10 pixels.
    dragStartX = getX() + e.x;
    // The fade in use, not the stored one, so that the drag starts from the length drawn on
    // screen.
    startFade = isFadeIn ? waveClip().getFadeIn() : waveClip().getFadeOut();
    repaint();
}

void FadeDragger::mouseDrag(const MouseEvent& e)
{
    const int dx = (getX() + e.x) - dragStartX;
    // each step replaces the last, so the whole drag stays one undo step
    if (changedDuringDrag)
        if (auto* um = undoManagerOf(*clip))
            um->undoLastTransactionOnly();

    // Measured from the press, not from the previous step, which is why the previous step has to
    // be undone first. The undo also gives the other fade back any length that step had taken from
    // it.
    const double change = strip.xToDuration(dx);
    // A fade-out grows to the left, so its change is subtracted: a 2 s fade-out dragged right by
    // 0.5 s becomes 1.5 s. The setter returns false when it records nothing, and the next step
    // then has nothing of this drag to undo.
    changedDuringDrag = isFadeIn ? waveClip().setFadeIn(startFade + change) : waveClip().setFadeOut(startFade - change);
}

void FadeDragger::mouseUp(const MouseEvent&)
{
    // Cleared before the handle can be deleted, so that the destructor does not end the same drag
    // again.
    dragging = false;
    if (auto* um = undoManagerOf(*clip))
        um->beginNewTransaction(String());
    repaint();
}

void FadeDragger::mouseMove(const MouseEvent&) { repaint(); }

void FadeDragger::mouseEnter(const MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void FadeDragger::mouseExit(const MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void FadeDragger::paint(GraphicsContext& g)
{
    // The drag is tested as well as the hover, because the pointer can leave an 8-pixel handle
    // while still dragging it.
    g.setColour(mouseOver || dragging ? Colour(0xffffffffu) : Colour(0xffffffffu).withAlpha(0.5f));
    g.fillAll();
    g.setColour(Colour(0xff000000u));
    const float w = (float) getWidth(), h = (float) getHeight();
    if (isFadeIn)
        g.drawLine(0.0f, h, w, 0.0f, 1.5f);
    else
        g.drawLine(0.0f, 0.0f, w, h, 1.5f);
}

String FadeDragger::getTipText() { return "changes the length of the fade in/out$fadeinoutdragger"; }

//==============================================================================
WaveAudioStrip::WaveAudioStrip(WaveAudioClip* c) : StripComponent(*c)
{
    // Tested here as well as in selectedObjectChanged, which looks at the source only while
    // waveforms are shown.
    if (!c->getSourceFile().existsAsFile())
    {
        overviewAttempted = true;
        message = "(file missing)";
    }

    // A virtual call made by the base constructor would not reach this class's override, so a
    // strip made for an already selected clip gets its fade handles here.
    if (isSelected())
        selectionStateChanged();
    selectedObjectChanged();
}

WaveAudioStrip::~WaveAudioStrip()
{
    stopTimer();
    // An audition gave the player a pointer to this strip, so it is ended before the strip goes.
    if (previewing)
        playerStop(this);
    // a loop boundary's drag cut short by the strip going ends as a release would
    if (draggingLoopLine)
        if (auto* um = undoManagerOf(getClip()))
            um->beginNewTransaction(String());
    // The handles refer back to the strip, so they go while it is still whole. One that is in
    // mid-drag closes its own undo step as it is deleted.
    deleteFadeDraggers();
    overview = nullptr;
}

// Null when the clip is of another type. The painting helpers use the result untested because
// paintStrip has already turned null away.
WaveAudioClip* WaveAudioStrip::getWaveClip() const { return dynamic_cast<WaveAudioClip*>(&getClip()); }

//==============================================================================
void WaveAudioStrip::selectedObjectChanged()
{
    // Brings what the strip derives from its clip up to date: first the overview and message, then
    // the markers, the filter boxes and the layout.
    StripComponent::selectedObjectChanged();

    // Reloads when there is no overview or when the clip now uses another file. A failed load
    // leaves the overview null, so the next change of the clip tries again and can clear the
    // message.
    if (auto* clip = getWaveClip(); clip != nullptr && areWaveformsVisible()
                                    && (overview == nullptr || overview->getFile() != clip->getSourceFile()))
    {
        overviewAttempted = false;
        const File source = clip->getSourceFile();
        if (!source.existsAsFile())
        {
            overview = nullptr;
            message = "(file missing)";
        }
        else
        {
            const AudioFile audioFile(source, 0);
            if (audioFile.isValid())
            {
                overview = WaveOverview::getOrCreateOverviewFor(audioFile);
                // paintStrip draws a message instead of the waveform, so an old one must go once
                // the file can be read.
                message = String();
            }
            else
            {
                overview = nullptr;
                message = "(error reading file)";
            }
        }
    }

    markerTimes = getClip().getMarkTimes();
    refreshFilterComponents();
    // Last, because newly made filter boxes have no bounds until resized() places them.
    resized();
}

// Keeps the present boxes when they match the clip's chain in number, identity and order, so an
// unrelated change of the clip does not replace them. Boxes for filters A, B stay for the chain A,
// B, but all are rebuilt for B, A.
void WaveAudioStrip::refreshFilterComponents()
{
    Array<AudioFilter*> filters;
    getClip().getFilters(filters);

    // Collected into a list first, since removing children while walking them by index would shift
    // those still to come.
    Array<FilterComponent*> boxes;
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* box = dynamic_cast<FilterComponent*>(getChildComponent(i)))
            boxes.add(box);

    bool same = boxes.size() == filters.size();
    for (int i = 0; same && i < filters.size(); ++i)
        same = &boxes[i]->getFilter() == filters[i];
    if (same)
        return;

    // The strip owns its boxes: each is detached from it and then deleted.
    for (auto* box : boxes)
    {
        removeChildComponent(box);
        delete box;
    }

    for (auto* filter : filters)
        if (auto* box = filter->createFilterComponent())
        {
            addChildComponent(box);
            box->setVisible(true);
        }
}

void WaveAudioStrip::resized()
{
    StripComponent::resized();

    const int h = getHeight();
    int k = 0;
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* box = dynamic_cast<FilterComponent*>(getChildComponent(i)))
        {
            // Boxes are 38 wide at a pitch of 40, leaving a gap of 2 pixels. In a strip 80 high
            // the third box sits at x = 90, y = 20 and is 24 high; in one 20 high, the 6 pixels
            // that 30% gives are raised to 10.
            box->setBounds(10 + 40 * k, h * 25 / 100, 38, std::clamp(h * 30 / 100, 10, 40));
            ++k;
        }

    layoutFadeDraggers();
}

// Places the handles at the inner ends of the fades. It does nothing while the clip is unselected,
// when there are no handles. Both resized() and setVisibleTimes() call it, as either can change
// where a time falls on screen.
void WaveAudioStrip::layoutFadeDraggers()
{
    auto* clip = getWaveClip();
    if (clip == nullptr || fadeInDragger == nullptr || fadeOutDragger == nullptr)
        return;

    const int xIn = timeInClipToX(clip->getFadeIn());
    // The 8 is the handle's width, so that its right edge meets the start of the fade-out.
    const int xOut = timeInClipToX(clip->getLength() - clip->getFadeOut()) - 8;
    const int top = 2 + getTitleHeight();
    // Keeps the fade-in handle on the left when the fades meet: with the fade-in ending at 100 and
    // the fade-out starting at 104, xOut is 96, so the fade-in handle goes to 96 and the other to
    // 100.
    fadeInDragger->setBounds(std::min(xIn, xOut), top, 8, 8);
    fadeOutDragger->setBounds(std::max(xIn, xOut), top, 8, 8);
}

void WaveAudioStrip::deleteFadeDraggers()
{
    for (auto* d : { fadeInDragger, fadeOutDragger })
        if (d != nullptr)
        {
            removeChildComponent(d);
            delete d;
        }
    // Cleared because layoutFadeDraggers and selectionStateChanged take null to mean that there is
    // no handle.
    fadeInDragger = fadeOutDragger = nullptr;
}

// The fade handles exist only while the clip is selected. A repeated call while it is selected
// makes no second pair, since each pointer is tested first.
void WaveAudioStrip::selectionStateChanged()
{
    StripComponent::selectionStateChanged();

    auto* clip = getWaveClip();
    if (isSelected() && clip != nullptr)
    {
        if (fadeInDragger == nullptr)
        {
            fadeInDragger = new FadeDragger(*this, *clip, true);
            addChildComponent(fadeInDragger);
            fadeInDragger->setVisible(true);
        }
        if (fadeOutDragger == nullptr)
        {
            fadeOutDragger = new FadeDragger(*this, *clip, false);
            addChildComponent(fadeOutDragger);
            fadeOutDragger->setVisible(true);
        }
        resized();
    }
    else
    {
        deleteFadeDraggers();
    }
}

String WaveAudioStrip::getTipText()
{
    if (overLoopLine)
        return "drag here to change the loop length (hold down ctrl to slip the loop contents)$loopline";
    return StripComponent::getTipText();
}

void WaveAudioStrip::setVisibleTimes(double startTime, double endTime)
{
    StripComponent::setVisibleTimes(startTime, endTime);
    layoutFadeDraggers();
}

void WaveAudioStrip::sourceFileChanged(const File& file)
{
    // Both files are compared, because the clip may already point at a new source while the
    // overview still shows the old one.
    const bool ours = (overview != nullptr && overview->getFile() == file) || getClip().getSourceFile() == file;
    if (!ours)
        return;

    // Dropped but not reloaded here: with overviewAttempted cleared, the next paint that shows
    // waveforms fetches it.
    overview = nullptr;
    overviewAttempted = false;
    // a file that could not be read may be readable now
    if (file.existsAsFile())
        message = String();
    repaint();
}

void WaveAudioStrip::timerTick()
{
    // Repaints before testing, so that the finished overview is drawn once more before the timer
    // stops.
    repaint();
    if (overview == nullptr || overview->isFinished())
        stopTimer();
}

//==============================================================================
void WaveAudioStrip::itemDragEnter(const String& description, Component*, int, int)
{
    // The strip lights up for the three kinds of drag that itemDropped acts on.
    filterDragOver = description == "move filter" || description == "copy filter" || description == "new filter";
    repaint();
}

void WaveAudioStrip::itemDragMove(const String&, Component*, int, int) {}

void WaveAudioStrip::itemDragExit(const String&, Component*)
{
    filterDragOver = false;
    repaint();
}

void WaveAudioStrip::itemDropped(const String& description, Component* source, int, int)
{
    // Opened before and again after the drop, so that removing a filter from its old place and
    // inserting it here undo together, apart from neighbouring edits.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    // The filter chooser runs a loop in which this strip may be rebuilt or
    // go, and its clip leave the edit: the drop is the clip's, held here.
    const ComponentHandle<> self(this);
    const ClipPtr keptClip(&getClip());
    auto* clip = getWaveClip();
    Edit* const edit = clip != nullptr ? clip->getEdit() : nullptr;
    const SelectableHandle editHandle(edit);
    if (edit != nullptr)
    {
        AudioFilterPtr filter;
        bool moving = false;

        if (description == "move filter" || description == "copy filter")
        {
            if (auto* dragSource = dynamic_cast<FilterDragSource*>(source))
            {
                filter = dragSource->getDraggedFilter();
                moving = description == "move filter";
            }
        }
        else if (description == "new filter")
        {
            if (auto* generator = dynamic_cast<NewFilterGenerator*>(source))
                filter = generator->createNewFilter(edit);
        }

        // Checked after the chooser has returned: the edit must still exist and the clip must
        // still be in it.
        if (filter != nullptr && editHandle.isValid() && clip->getEdit() == edit)
        {
            // Asked before the filter is taken out of its old place, so a refused move leaves it
            // where it was.
            const String refusal = clip->canAddFilter(filter.get());
            if (refusal.isNotEmpty())
            {
                if (mainWindow != nullptr && self)
                    mainWindow->showBubbleMessageAtCentre(this, refusal);
            }
            else
            {
                if (description == "copy filter")
                    filter = AudioFilter::createCopy(*filter);
                else if (moving)
                    filter->removeFromEdit(); // the counted pointer keeps it alive meanwhile

                if (filter != nullptr)
                    clip->insertFilter(filter);
            }
        }
    }

    // The members may be touched only if the strip outlived the chooser.
    if (self)
    {
        filterDragOver = false;
        repaint();
    }
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

//==============================================================================
int WaveAudioStrip::hitTestLoopLine(int x)
{
    // Returns the number of the repetition boundary near x, from 4 pixels to its left to 3 to its
    // right, or -1. Boundary i lies at i * loopLength - offset in clip time. Boundary 0 is the
    // start of the content, not a repetition, so it cannot be grabbed.
    auto* clip = getWaveClip();
    if (clip == nullptr || !isSelected())
        return -1;

    const double loopLength = clip->getLoopLength();
    if (!(loopLength > 0.0))
        return -1;

    // Boundaries closer than this are not told apart (painting draws none of
    // them), and walking them would take as many steps as there are.
    const double secondsPerPixel = getSecondsPerPixel();
    if (!(secondsPerPixel > 0.0) || loopLength / secondsPerPixel < minimumBoundarySpacing)
        return -1;

    // With an offset of 1 s, a loop of 4 s and the strip's left edge 10 s into the clip, ceil((10
    // + 1) / 4) = 3, so the walk below begins at boundary 3, at 3 * 4 - 1 = 11 s.
    const double offset = clip->getOffset();
    const double length = clip->getLength();
    const int limit = std::min(x + 4, getWidth());

    // the first boundary at or after the strip's left edge
    double i = std::max(0.0, std::ceil((xToTimeInClip(0) + offset) / loopLength));
    for (;; i += 1.0)
    {
        const double t = -offset + i * loopLength;
        if (!(t < length))
            break;
        const int bx = timeInClipToX(t);
        if (bx >= limit)
            break;
        // The index is a double and is capped before the cast, because converting a value beyond
        // the range of int is undefined.
        if (i > 0.0 && bx >= x - 4)
            return (int) std::min(i, (double) INT_MAX);
    }
    return -1;
}

// Remembers the hit for the cursor and the tip text, and repaints only when it changes.
void WaveAudioStrip::mouseMove(const MouseEvent& e)
{
    const bool over = hitTestLoopLine(e.x) >= 0;
    if (over != overLoopLine)
    {
        overLoopLine = over;
        repaint();
    }
}

MouseCursor WaveAudioStrip::getMouseCursor()
{
    return MouseCursor(overLoopLine ? MouseCursor::horizontalResizeCursor : MouseCursor::normalCursor);
}

void WaveAudioStrip::stopMyPreview() { playerStop(this); }

// Chooses what the whole gesture will do: drag a loop boundary, audition the clip, or whatever the
// base class does with a press. mouseDrag and mouseUp follow the two flags set here.
void WaveAudioStrip::mouseDown(const MouseEvent& e)
{
    draggingLoopLine = hitTestLoopLine(e.x) >= 0;

    if (draggingLoopLine)
    {
        previewing = false;
        stopMyPreview();
        if (auto* um = undoManagerOf(getClip()))
            um->beginNewTransaction(String());
        dragStartTime = xToTimeInClip(e.x);
        // Decided at the press and kept for the whole drag: plain dragging changes the loop's
        // length, while shift, alt or command slips its contents.
        changeLoopLength = !(e.mods.isShiftDown() || e.mods.isAltDown() || e.mods.isCommandDown());
    }
    else
    {
        const int64 now = (int64) Time::getMillisecondCounter();
        // An audition starts on a press soon after a click, or on any press while the player
        // already shows this strip.
        if (playerShows(this) || (lastClickTime != 0 && now - lastClickTime <= doublePressMs))
        {
            previewing = true;
            playerSetStrip(this);
            playerPreviewAt(xToTime(e.x));
            playerEndDrag();
        }
        else
        {
            previewing = false;
            StripComponent::mouseDown(e);
        }
    }

    // Used up by this press; only the release of a new click can start the next pair.
    lastClickTime = 0;
}

void WaveAudioStrip::mouseDrag(const MouseEvent& e)
{
    if (draggingLoopLine)
    {
        auto* clip = getWaveClip();
        auto* um = undoManagerOf(getClip());
        if (clip == nullptr)
            return;

        const double t = xToTimeInClip(e.x);
        // each step replaces the last, so the whole drag stays one undo step
        if (um != nullptr)
            um->undoLastTransactionOnly();

        // Read after the undo, so these are the values from before the drag. Read earlier, they
        // would contain the last step, and the changes would pile up.
        const double offset = clip->getOffset();
        const double loopStart = clip->getLoopStart();
        const double loopLength = clip->getLoopLength();

        if (changeLoopLength)
        {
            // Scales the length so that the grabbed boundary stays under the pointer. With no
            // offset and a 4 s loop, boundary 2 is grabbed at 8 s; dragged to 10 s, the length
            // becomes 4 * 10 / 8 = 5 s, which puts boundary 2 at 10 s.
            const double startSpan = dragStartTime + offset;
            if (startSpan > 0.0)
                clip->setLoopRange(loopStart, std::max(loopLength * (t + offset) / startSpan, shortestLoop), um);
        }
        else
        {
            // Moves the loop start against the pointer, so the sound appears to move with it:
            // dragging from 8 s to 8.5 s starts the loop 0.5 s earlier in the source.
            clip->setLoopRange(loopStart + dragStartTime - t, std::max(loopLength, shortestLoop), um);
        }
    }
    else if (previewing)
    {
        const double t = xToTime(e.x);
        // Leaving the strip stops the audition and coming back resumes it, while the transport's
        // cursor follows the pointer in either case.
        if (e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight())
        {
            playerSetStrip(this);
            playerPreviewAt(t);
        }
        else
        {
            stopMyPreview();
        }

        if (auto* transport = TransportControl::getInstance())
            transport->setCursorPosition(t, false, false);
    }
    else
    {
        StripComponent::mouseDrag(e);
    }
}

void WaveAudioStrip::mouseUp(const MouseEvent& e)
{
    lastClickTime = 0;

    if (draggingLoopLine)
    {
        draggingLoopLine = false;
        if (auto* um = undoManagerOf(getClip()))
            um->beginNewTransaction(String());
        // The base class was not given this press, so it is not given the release either; the
        // audition branch below keeps the same pairing.
        return;
    }

    if (e.mouseWasClicked())
        lastClickTime = (int64) Time::getMillisecondCounter();

    if (previewing)
        playerEndDrag();
    else
        StripComponent::mouseUp(e);
}

//==============================================================================
void WaveAudioStrip::paint(GraphicsContext& g)
{
    // An exception ends here in the log, so that one strip failing to draw does not break the
    // painting of the rest of the window.
    try
    {
        paintStrip(g);
    }
    catch (...)
    {
        logException("wave/WaveAudioStrip", __LINE__);
    }
}

void WaveAudioStrip::fetchOverview()
{
    auto* clip = getWaveClip();
    if (clip == nullptr)
        return;

    const AudioFile audioFile(clip->getSourceFile(), 0);
    if (audioFile.isValid())
    {
        overview = WaveOverview::getOrCreateOverviewFor(audioFile);
    }
    else
    {
        message = "(error reading file)";
        // The paint in progress has already passed the point where messages are drawn, so another
        // is needed to show this one.
        repaint();
    }
    // Set on success and failure alike, so that an unreadable file is not opened again at every
    // repaint.
    overviewAttempted = true;
}

void WaveAudioStrip::paintStrip(GraphicsContext& g)
{
    if (filterDragOver)
        g.fillAll(SchemeColours::selectedStrip);

    auto* clip = getWaveClip();
    if (getWidth() <= 16 || clip == nullptr)
        return;

    if (getHeight() <= 14)
    {
        paintName(g);
        return;
    }

    const int top = getTitleHeight();

    // A message takes the place of the waveform and markers, and is itself left out of strips 35
    // pixels high or less; fades and name are drawn regardless.
    if (message.isNotEmpty())
    {
        if (getHeight() > 35)
        {
            g.setColour(SchemeColours::clipTitleText);
            g.setFont(13.0f, Font::italic);
            g.drawText(message, 0, 0, getWidth(), getHeight(), Justification(Justification::centred), false);
        }
        paintFades(g, top);
        paintName(g);
        return;
    }

    if (areWaveformsVisible())
    {
        if (overview == nullptr && !overviewAttempted && message.isEmpty())
            fetchOverview();

        if (overview != nullptr)
        {
            const double speed = clip->getSpeed();
            g.setColour(Colour(clip->getColour().getHue(), 0.9f, 0.5f, 1.0f));

            if (clip->getLoopLength() > 0.0)
            {
                paintLoopRepetitions(g, top, true);
            }
            else
            {
                const double secondsPerPixel = getSecondsPerPixel();
                // Pan scales the two sides in opposite directions: with a gain of 1 and a pan of
                // 0.5, the left is drawn at 0.5 and the right at 1.5.
                const float gain = *clip->getGainPointer(), pan = clip->getPan();
                const int left = g.getClipLeft(), width = g.getClipWidth();
                // The source time at the left of the painted area. With speed 2, the view starting
                // at 10 s, the clip at 4 s, an offset of 1 s and a painted area 100 pixels in at
                // 0.01 s each, it is 2 * (10 - 4 + 1 + 1) = 16 s.
                const double sourceStart =
                    speed * (visibleStart - clipStartTime + clip->getOffset() + left * secondsPerPixel);
                overview->drawChannels(g, left, top, width, getHeight() - top, sourceStart, speed * secondsPerPixel,
                                       gain * (1.0f - pan), gain * (1.0f + pan), clip->isUsingLeftChannel(),
                                       clip->isUsingRightChannel());
                // The range is where the source begins and ends in clip time: a 20 s source at
                // speed 2 with an offset of 1 s runs from -1 s to 9 s.
                shadeOutsideRange(g, -clip->getOffset(), overview->getLength() / speed - clip->getOffset());
            }

            if (!overview->isFinished() && !isTimerRunning())
                startTimer(overviewRepaintMs);
        }
    }
    else
    {
        // With waveforms hidden, only the boundaries between repetitions are drawn and the
        // overview is let go.
        paintLoopRepetitions(g, top, false);
        overview = nullptr;
    }

    // markers, last first
    g.setColour(Colour(0xffffff00u));
    // Going backwards leaves the earlier marker on top where two overlap.
    for (int i = markerTimes.size(); --i >= 0;)
    {
        const float x = (float) (timeInClipToX(markerTimes[i]) + 1);
        const float y = (float) (top + 2);
        Path p;
        p.addTriangle(x - 6.0f, y, x + 6.0f, y, x, y + (float) std::min(getHeight() / 4, 14));
        g.fillPath(p, AffineTransform::identity);
    }

    paintFades(g, top);
    paintName(g);
}

// Draws the visible repetitions of the loop, each with its waveform, or just the lines between
// them. The overview must exist when drawWaveform is true; paintStrip sees to that.
void WaveAudioStrip::paintLoopRepetitions(GraphicsContext& g, int top, bool drawWaveform)
{
    auto* clip = getWaveClip();
    const double loopLength = clip->getLoopLength();
    if (!(loopLength > 0.0))
        return;

    const double speed = clip->getSpeed();
    const double offset = clip->getOffset();
    const double length = clip->getLength();
    const double secondsPerPixel = getSecondsPerPixel();
    const int left = g.getClipLeft(), right = g.getClipRight();

    // Repetitions of 2 pixels or less are not drawn (nor any after them), so
    // there is nothing to walk; and the walk starts at the first repetition
    // that reaches the painted area rather than at the content start.
    if (!(secondsPerPixel > 0.0) || loopLength / secondsPerPixel <= 2.0)
        return;

    // The walk starts one repetition early to allow for rounding to pixels. With an offset of 1 s,
    // a 4 s loop and painting from 10 s, floor(11 / 4) - 1 = 1; repetition 1 covers 3 to 7 s and
    // is skipped, and repetition 2 is the first one drawn.
    const double firstTime = xToTimeInClip(left);
    double i = std::max(0.0, std::floor((firstTime + offset) / loopLength) - 1.0);
    bool drawnOne = false;
    const float gain = *clip->getGainPointer(), pan = clip->getPan();
    const Colour waveColour(clip->getColour().getHue(), 0.9f, 0.5f, 1.0f);

    for (;; i += 1.0)
    {
        const double start = -offset + i * loopLength;
        if (!(start < length))
            break;

        const int x1 = timeInClipToX(start), x2 = timeInClipToX(start + loopLength);
        if (x1 >= right || x2 - x1 <= 2)
            break;
        if (x2 <= left)
            continue;

        if (drawWaveform)
        {
            const int from = std::max(x1, left), to = std::min(x2, right);
            // Painting may begin inside a repetition. With a loop start of 2 s, speed 1 and x1
            // lying 50 pixels left of the painted area at 0.01 s each, drawing starts at 2.5 s in
            // the source.
            const double sourceStart = speed * (clip->getLoopStart() + (from - x1) * secondsPerPixel);
            g.setColour(waveColour);
            overview->drawChannels(g, from, top, to - from, getHeight() - top, sourceStart, speed * secondsPerPixel,
                                   gain * (1.0f - pan), gain * (1.0f + pan), clip->isUsingLeftChannel(),
                                   clip->isUsingRightChannel());
            // The first repetition drawn gets no line, as it either begins the content or starts
            // at or before the painted area's left edge. The line comes after the waveform so as
            // to lie over both neighbours.
            if (drawnOne)
            {
                g.setColour(Colour(0xffffffffu));
                g.fillRect(x1 - 1, top, 2, getHeight() - 2 - top);
            }
            drawnOne = true;
        }
        else if (i > 0.0)
        {
            g.setColour(Colour(0xffffffffu));
            g.fillRect(x1 - 1, top, 2, getHeight() - 2 - top);
        }
    }
}

// Draws each fade from the bottom of the strip, for silence, to the underside of the title, for
// full level.
void WaveAudioStrip::paintFades(GraphicsContext& g, int top)
{
    auto* clip = getWaveClip();
    const float h = (float) getHeight(), t = (float) top;
    g.setColour(SchemeColours::clipTitleText);

    const double fadeIn = clip->getFadeIn();
    if (fadeIn > 0.0)
    {
        const int x0 = timeInClipToX(0.0), x1 = timeInClipToX(fadeIn);
        // A fade ending left of the painted area is skipped; the 4 pixels allow for the thickness
        // of the line.
        if (x1 > g.getClipLeft() - 4)
        {
            const int type = clip->getFadeInType();
            // A fade less than a pixel wide is drawn as a line too, since the curve below divides
            // by its width.
            if (type == WaveAudioClip::linearFade || x1 <= x0)
            {
                g.drawLine((float) x0, h, (float) x1, t, 1.5f);
            }
            else
            {
                Path p;
                p.startNewSubPath((float) x0, h);
                // A point every 4% of the width but at least 3 pixels apart: 8 pixels for a fade
                // 200 wide, 3 for one 40 wide.
                const double step = std::max(0.04 * (x1 - x0), 3.0);
                for (double x = x0 + step; x < x1; x += step)
                    p.lineTo((float) x, h - (h - t) * getFadeCurveGain((float) ((x - x0) / (x1 - x0)), type));
                p.lineTo((float) x1, t);
                g.strokePath(p, fadeStroke(), AffineTransform::identity);
            }
        }
    }

    const double fadeOut = clip->getFadeOut();
    if (fadeOut > 0.0)
    {
        const int xEnd = timeInClipToX(clip->getLength()), xStart = timeInClipToX(clip->getLength() - fadeOut);
        if (xStart < g.getClipRight() + 4)
        {
            const int type = clip->getFadeOutType();
            if (type == WaveAudioClip::linearFade || xEnd <= xStart)
            {
                g.drawLine((float) xEnd, h, (float) xStart, t, 1.5f);
            }
            else
            {
                Path p;
                p.startNewSubPath((float) xEnd, h);
                // Walks back from the clip's end, so the distance from the end goes into the same
                // gain curve as a fade-in and gives its mirror image.
                const double step = std::max(0.04 * (xEnd - xStart), 3.0);
                for (double x = xEnd - step; x > xStart; x -= step)
                    p.lineTo((float) x, h - (h - t) * getFadeCurveGain((float) ((xEnd - x) / (xEnd - xStart)), type));
                p.lineTo((float) xStart, t);
                g.strokePath(p, fadeStroke(), AffineTransform::identity);
            }
        }
    }
}

void WaveAudioStrip::paintName(GraphicsContext& g)
{
    const String name = getClip().getName();
    const Font font(13.0f, Font::plain);
    g.setFont(font);
    // The name sits 6 pixels above the bottom, but never higher than 11: the baseline is 54 in a
    // strip 60 high and 11 in one 14 high.
    const int baseline = std::max(11, getHeight() - 6);

    if (areWaveformsVisible())
    {
        // A nearly opaque patch of the clip's own colour keeps the name readable over the
        // waveform.
        g.setColour(getClip().getColour().withAlpha(0.85f));
        g.fillRect(2, baseline - 10, font.getStringWidth(name) + 4, 12);
    }

    g.setColour(SchemeColours::clipTitleText);
    g.drawSingleLineText(name, 4, baseline);
}

double WaveAudioStrip::getSecondsPerPixel() const
{
    // inside the edit window the strip draws at the window's zoom, so that
    // neighbouring strips and the ruler agree to the pixel
    if (isShownByHolder() && mainWindow != nullptr)
    {
        const double spp = mainWindow->getSecondsPerPixel();
        if (spp > 0.0)
            return spp;
    }
    // Used when the strip is shown elsewhere, or when the window has no usable zoom to offer.
    return xToDuration(1.0);
}
