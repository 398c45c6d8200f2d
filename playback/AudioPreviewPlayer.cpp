/*
 * Plays a clip's own audio while the user presses and drags on its strip, and shows an arrow pair
 * over the track at the point heard. setPreviewStrip() starts or ends a preview: starting suspends
 * the transport and hands the output to a graph built from the clip, ending undoes both. In
 * between, previewAtTime() moves the play head during the drag, and endPreviewDrag() lets it run
 * on while a timer moves the arrow. A running timer therefore marks a released preview, which the
 * edit and view callbacks use to decide whether to end it.
 */
#include "playback/AudioPreviewPlayer.h"

#include "filters/AudioFilter.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "misc/SingletonHolder.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/AudioFile.h"
#include "wave/WaveAudioClip.h"

using namespace VOKA;

namespace
{
SingletonHolder<AudioPreviewPlayer>& holder()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // files are set up.
    static SingletonHolder<AudioPreviewPlayer> h;
    return h;
}

// A released preview plays on for at most this long past the pressed point.
constexpr double previewPlaySeconds = 3600.0;
} // namespace

//==============================================================================
ArrowComponent::ArrowComponent() { setName("preview arrow"); }

ArrowComponent::~ArrowComponent() = default;

// The arrow lies over the tracks, so it refuses every point and leaves the mouse to what is
// beneath.
bool ArrowComponent::hitTest(int, int) { return false; }

void ArrowComponent::paint(GraphicsContext& g)
{
    const float w = (float) halfWidth, e = (float) overhang, h = (float) getHeight(), t = tipOffset;

    Path p;
    // The upper triangle points down and the lower one up, so the tips face each other across the
    // track.
    p.addTriangle(t, 0.0f, t + 2.0f * w, 0.0f, t + w, e);
    p.addTriangle(t, h, t + 2.0f * w, h, t + w, h - e);

    g.setColour(Colours::white.withAlpha(0.7f));
    g.fillPath(p, AffineTransform::identity);
}

//==============================================================================
AudioPreviewPlayer* AudioPreviewPlayer::getInstance()
{
    return holder().get([] { return new AudioPreviewPlayer(); });
}

AudioPreviewPlayer* AudioPreviewPlayer::getInstanceIfExists() { return holder().getIfExists(); }

AudioPreviewPlayer::AudioPreviewPlayer() : arrow(new ArrowComponent()) {}

AudioPreviewPlayer::~AudioPreviewPlayer()
{
    // Must come first: ending the preview still uses the arrow, the edit listener and the
    // transport.
    setPreviewStrip(nullptr);
    stopTimer();

    if (auto* a = arrow.get())
        delete a;

    holder().forget(this);
}

//==============================================================================
void AudioPreviewPlayer::setPreviewStrip(StripComponent* newStrip)
{
    if (newStrip == strip)
        return;

    if (strip != nullptr)
        stopSequence(newStrip);

    if (newStrip != nullptr)
        startSequence(newStrip);
}

void AudioPreviewPlayer::stopPreview(StripComponent* s)
{
    // A strip can call this without ending a preview that belongs to another strip.
    if (s != nullptr && s == strip)
        stopSequence(nullptr);
}

void AudioPreviewPlayer::stopSequence(StripComponent* next)
{
    stopTimer();

    // Uses the edit stored at registration, so the removal does not have to go through the clip.
    if (listenedEdit != nullptr)
        listenedEdit->removeEditListener(this);
    listenedEdit = nullptr;

    if (playing)
    {
        PlayHead* ph = PlayHead::getInstance();
        ph->stop();
        ph->setUserDragging(false);

        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->stopAndReleasePlaybackGraphs();

        playing = false;
    }

    // Matches the suspendPlayback() in startSequence(), which runs even when no audio could be
    // started; hence it is outside the test above.
    TransportControl::getInstance()->resumePlayback();

    if (arrow.isAlive())
        if (auto* parent = arrow->getParentComponent())
            parent->removeChildComponent(arrow);

    if (transportWasPlaying)
    {
        // play() begins by ending any preview: there must be none left to end.
        strip = nullptr;
        clip = nullptr;
        // Cleared before play(), so a nested stop cannot start the transport a second time.
        transportWasPlaying = false;
        TransportControl::getInstance()->play();
    }

    strip = next;
    clip = nullptr;
}

void AudioPreviewPlayer::startSequence(StripComponent* s)
{
    strip = s;
    // Null for a strip whose clip is not wave audio: the transport is still suspended, but nothing
    // plays.
    clip = dynamic_cast<WaveAudioClip*>(&s->getClip());
    listenedEdit = clip != nullptr ? clip->getEdit() : nullptr;

    if (listenedEdit != nullptr)
        listenedEdit->addEditListener(this, false);

    TransportControl* transport = TransportControl::getInstance();
    // Read before the suspension, which could change the answer.
    transportWasPlaying = transport->isPlaying();
    transport->suspendPlayback();

    DeviceManager* dm = DeviceManager::getInstance();
    dm->stopAndReleasePlaybackGraphs();

    const float db = getPreviewVolumeDb();
    setPreviewVolumeDb(db, true);
    dm->setOutputVolumeDb(db);

    if (clip == nullptr)
        return;

    // A missing, unreadable or empty source plays nothing; the strip still
    // counts as previewed, and the transport stays suspended until it ends.
    const AudioFile source(clip->getSourceFile(), 0);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!source.isValid() || !(source.getLength() > 0.0))
        return;

    AudioFilter::beginAudioNodeBuild();
    AudioNode* graph = new PlayHeadAudioNode(clip->createPreviewNode(true), nullptr);
    dm->setPlaybackGraph(dm->getDefaultWaveOutput(), graph, true);

    PlayHead::getInstance()->stop();
    dm->startPlaying(0.0);
    // Takes the device's own answer: if it did not start, the later drag and timer calls do
    // nothing.
    playing = dm->isPlaying();
}

//==============================================================================
double AudioPreviewPlayer::clipTimeOffset() const
{
    // edit time = source time + (clip start - clip offset)
    return clip != nullptr ? clip->getStart() - clip->getOffset() : 0.0;
}

void AudioPreviewPlayer::previewAtTime(double editTime)
{
    lastRequestedTime = editTime;
    if (!playing || strip == nullptr || clip == nullptr)
        return;

    stopTimer();
    PlayHead* ph = PlayHead::getInstance();

    // Outside the clip the play head only stops and the arrow hides; the preview stays open, so
    // dragging back in starts it again.
    if (editTime >= clip->getStart() && editTime < clip->getStart() + clip->getLength() + endTolerance)
    {
        // The graph runs in source time. A clip starting at 10 s with an offset of 2 s gives 10 -
        // 2 = 8, so edit time 12 becomes source time 4.
        const double sourceTime = editTime - clipTimeOffset();
        ph->setUserDragging(true);
        ph->setPosition(sourceTime);

        if (!ph->isPlaying())
        {
            ph->play(sourceTime, sourceTime + previewPlaySeconds, false);
            ph->setUserDragging(true);
        }

        arrow->setVisible(true);
        // Called with the timer stopped, so it places the arrow but cannot end the preview at the
        // strip's edge.
        timerTick();
    }
    else
    {
        ph->stop();
        arrow->setVisible(false);
    }
}

void AudioPreviewPlayer::endPreviewDrag()
{
    if (!playing || strip == nullptr)
        return;

    PlayHead::getInstance()->setUserDragging(false);
    startTimer(followPeriodMs);
}

void AudioPreviewPlayer::timerTick()
{
    if (!playing || strip == nullptr || clip == nullptr)
    {
        stopTimer();
        return;
    }

    TrackComponentHolder* trackHolder = nullptr;
    for (Component* c = strip->getParentComponent(); c != nullptr && trackHolder == nullptr;
         c = c->getParentComponent())
        trackHolder = dynamic_cast<TrackComponentHolder*>(c);

    if (trackHolder == nullptr)
        return;

    // Back from source to edit time, the reverse of the step in previewAtTime().
    const double heard = PlayHead::getInstance()->getPosition() + clipTimeOffset();
    const int track = clip->getTrackIndex();

    int windowX = 0, windowY = 0;
    if (mainWindow != nullptr)
    {
        if (arrow->getParentComponent() != mainWindow)
            mainWindow->addChildComponent(arrow);
        arrow->setAlwaysOnTop(true);
        arrow->setVisible(true);
        arrow->toFront(false);
        windowX = mainWindow->getScreenX();
        windowY = mainWindow->getScreenY();
    }

    const float x = (float) (trackHolder->getScreenX() - windowX) + trackHolder->clipTimeToXExact(heard);
    const int trackTop = trackHolder->getScreenY() + trackHolder->getTrackTop(track) - windowY;
    const int nextTop = trackHolder->getScreenY() + trackHolder->getTrackTop(track + 1) - windowY;

    if (x != arrow->lastX)
    {
        arrow->lastX = x;
        arrow->repaint();
    }

    // The bounds are whole pixels, so the fraction goes into the drawing: x = 100.25 gives 1.25,
    // and the arrow glides instead of jumping.
    arrow->tipOffset = x + 1.0f - (float) (int) x;
    // Each tip reaches 2 pixels into the track. With an overhang of 10 and a track from 100 to
    // 160, the arrow spans 92 to 168 and its tips lie at 102 and 158.
    arrow->setBounds((int) x - arrow->halfWidth, trackTop - arrow->overhang + 2, 2 * arrow->halfWidth + 1,
                     (nextTop - trackTop) + 2 * arrow->overhang - 4);

    // Once released, the preview runs to the strip's right edge.
    if (isTimerRunning() && x > (float) (strip->getScreenX() + strip->getWidth() - windowX))
        setPreviewStrip(nullptr);
}

//==============================================================================
void AudioPreviewPlayer::endIfFollowing()
{
    // During a press or drag the timer is stopped, so these changes leave the preview alone.
    if (isTimerRunning())
        setPreviewStrip(nullptr);
}

void AudioPreviewPlayer::viewRangeChanged() { endIfFollowing(); }

void AudioPreviewPlayer::cursorPositionChanged(double)
{
    // While the button is held on the strip, cursor moves are ignored; otherwise one ends the
    // preview, whether or not the timer runs.
    if (strip != nullptr && !strip->isMouseButtonDown())
        setPreviewStrip(nullptr);
}

void AudioPreviewPlayer::editChanged() { endIfFollowing(); }

void AudioPreviewPlayer::trackLayoutChanged() { endIfFollowing(); }

void AudioPreviewPlayer::muteOrSoloChanged() { endIfFollowing(); }
