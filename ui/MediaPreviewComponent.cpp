/*
 * Shows one wave or MIDI item with its markers and plays it through an overlay. The constructor
 * reads the file first, because the length found there decides whether an overlay exists; without
 * one there is no time scale, so playing, adding and moving markers do nothing. Marker edits copy
 * the item's marks, change the copy, store it back and then rebuild the marker components from the
 * item. Live previews register themselves in a shared list, which the static calls use to find the
 * oldest.
 */
#include "ui/MediaPreviewComponent.h"

#include "library/core/Duration.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "model/Project.h"
#include "playback/PlayHead.h"
#include "ui/MarkerComponent.h"
#include "ui/MediaPreviewButt.h"
#include "ui/MediaPreviewVol.h"
#include "ui/edit/MediaPreviewOverlayComponent.h"
#include "wave/AudioFile.h"
#include "wave/WaveOverview.h"

#include <algorithm>
#include <vector>

using namespace VOKA;

namespace
{
// Oldest first.
std::vector<MediaPreviewComponent*>& livePreviews()
{
    static std::vector<MediaPreviewComponent*> previews;
    return previews;
}

// Skips selected objects that are not media items; the result is null when none is found, and the
// preview then stays empty.
MediaObjectPtr firstItemOf(const Array<Selectable*>& items)
{
    for (auto* s : items)
        if (auto* m = dynamic_cast<MediaObject*>(s))
            return MediaObjectPtr(m);
    return {};
}

// Switches unit at 1048576 bytes: 1536 gives "1.5 KB" and 1572864 gives "1.5 MB".
String describeSize(int64 bytes)
{
    if (bytes < 1024 * 1024)
        return String::format("%.1f KB", (double) bytes / 1024.0);
    return String::format("%.1f MB", (double) bytes / 1048576.0);
}

constexpr int waveRepaintMs = 100, overviewPollMs = 300;
} // namespace

MediaPreviewComponent::MediaPreviewComponent(const Array<Selectable*>& items)
    : MediaPreviewComponent(items, firstItemOf(items))
{}

MediaPreviewComponent::MediaPreviewComponent(const Array<Selectable*>& items, const MediaObjectPtr& itemToShow)
    : PropertyComponent("preview", "preview of the media file", items), item(itemToShow)
{
    setOpaque(true);

    if (item != nullptr)
    {
        if (item->getType().equalsIgnoreCase("wave"))
            readWave();
        else if (item->getType().equalsIgnoreCase("midi"))
            readMidi();
    }

    // These three children are made even when nothing could be read, so resized and updateMarkers
    // can use them without a null test. They only become visible along with an overlay.
    volume = new MediaPreviewVol();
    addChildComponent(volume);
    playButton = new MediaPreviewButt();
    playButton->setVisible(false);
    addChildComponent(playButton);
    maker = new MarkerComponent(*this, -1, true);
    addChildComponent(maker);

    if (length > 0.0)
    {
        overlay =
            new MediaPreviewOverlayComponent(item, nullptr, 0.0, length, false, true, false, Colour(0xffff0000u), 1.0);
        addVisibleChild(overlay);
        volume->setVisible(true);
        playButton->setVisible(true);
        maker->setVisible(canChangeMarkers());
    }

    livePreviews().push_back(this);
}

MediaPreviewComponent::~MediaPreviewComponent()
{
    // Leaves the list before the children go, so that the static calls can't find a preview that
    // is being taken apart.
    auto& all = livePreviews();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    stopTimer();
    deleteAllChildren();
}

// Besides reading the details for the info line, this writes the measured length back to the item.
// The overview may still be unfinished when it is returned, so the timer is started to repaint as
// it fills.
void MediaPreviewComponent::readWave()
{
    const File file(item->getFile());
    const AudioFile audio(file, 0);
    length = audio.isValid() ? audio.getLength() : 0.0;

    if (audio.isValid() && length > 0.0)
    {
        item->setLength(length);
        overview = WaveOverview::getOrCreateOverviewFor(audio);
        infoText = Duration(length).getDescription() + ", " + String((int) (audio.getSampleRate() + 0.5)) + " Hz, "
                   + String(audio.getBitsPerSample()) + " bit" + (audio.getNumChannels() == 1 ? " mono" : " stereo")
                   + ", " + describeSize(file.getSize());
        startTimer(waveRepaintMs);
    }
    else
    {
        // Audio that opens but has no length also ends here, and is reported as unreadable.
        length = 0.0;
        infoText = file.existsAsFile() ? "(can't read this file)" : "(file missing)";
    }
}

void MediaPreviewComponent::readMidi()
{
    if (!readMidiFileIntoSequence(item->getFile(), notes, 1000000.0))
    {
        infoText = item->getFile().existsAsFile() ? "(can't read this file)" : "(file missing)";
        return;
    }

    // Two seconds are added after the last event, so a sequence ending at 3.5 s shows and plays as
    // 5.5 s. An end time of 0.001 s or less is not padded, and the item's own length is left
    // alone.
    length = notes.getEndTime();
    if (length > 0.001)
    {
        length += 2.0;
        item->setLength(length);
    }
}

//==============================================================================
Array<MarkerComponent*> MediaPreviewComponent::getMarkerComponents() const
{
    Array<MarkerComponent*> markers;
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* m = dynamic_cast<MarkerComponent*>(getChildComponent(i)))
            if (m != maker)
                markers.add(m);
    return markers;
}

bool MediaPreviewComponent::canChangeMarkers() const
{
    auto project = item != nullptr ? item->getProject() : ProjectPtr();
    return project != nullptr && !project->isReadOnly();
}

// Matches components to marks by position and reuses them: with five components and three marks
// the first three are moved and the last two deleted, and with too few the rest are created. Since
// components can be deleted here, a pointer to one must not be relied on after a call that ends in
// this method.
void MediaPreviewComponent::updateMarkers()
{
    const Array<double> marks(item != nullptr ? item->getMarks() : Array<double>());
    auto existing = getMarkerComponents();

    int i = 0;
    for (; i < existing.size(); ++i)
    {
        MarkerComponent* m = existing[i];
        if (i >= marks.size() || overlay == nullptr)
        {
            removeChildComponent(m);
            delete m;
            continue;
        }

        m->setBounds((int) (overlay->timeToX(marks[i]) - 7.0f), 1, MarkerComponent::markerWidth,
                     MarkerComponent::markerHeight);
        m->setIndex(i);
        m->setOutside(false);
        m->repaint();
    }

    if (overlay != nullptr)
        for (; i < marks.size(); ++i)
        {
            auto* m = new MarkerComponent(*this, i, false);
            m->setBounds((int) (overlay->timeToX(marks[i]) - 7.0f), 1, MarkerComponent::markerWidth,
                         MarkerComponent::markerHeight);
            addVisibleChild(m);
        }

    // The maker sits outside the overlay: 0.975 is the middle of the strip from 0.955 to 0.995 of
    // the width that the play button and the fader share.
    maker->setBounds((int) (0.975f * getWidth()) - 7, 6, MarkerComponent::markerWidth, MarkerComponent::markerHeight);
}

int MediaPreviewComponent::clampToOverlay(int x) const
{
    // A marker dropped outside the overlay lands on its nearest edge: with an overlay 380 pixels
    // wide, -5 becomes 0 and 500 becomes 380.
    return overlay != nullptr ? std::clamp(x, 0, overlay->getWidth()) : 0;
}

double MediaPreviewComponent::markerTimeAt(int x) const
{
    return overlay != nullptr ? overlay->xToTime(clampToOverlay(x)) : 0.0;
}

// The item must not be null; the three callers test it first. The components are then laid out
// from what the item holds, not from the array passed in.
void MediaPreviewComponent::storeMarks(const Array<double>& marks)
{
    item->setMarks(marks);
    updateMarkers();
}

void MediaPreviewComponent::addMarker(int x)
{
    if (item == nullptr || overlay == nullptr)
        return;
    Array<double> marks(item->getMarks());
    // At the limit the request is dropped silently and the item is left untouched.
    if (marks.size() >= maxMarkers)
        return;
    marks.add(markerTimeAt(x));
    storeMarks(marks);
}

void MediaPreviewComponent::moveMarker(int index, int x)
{
    if (item == nullptr || overlay == nullptr)
        return;
    Array<double> marks(item->getMarks());
    if (index < 0 || index >= marks.size())
        return;
    marks.set(index, markerTimeAt(x));
    storeMarks(marks);
}

void MediaPreviewComponent::removeMarker(int index)
{
    // No overlay is needed here, unlike in the other two edits, because there is no x to turn into
    // a time.
    if (item == nullptr)
        return;
    Array<double> marks(item->getMarks());
    if (index < 0 || index >= marks.size())
        return;
    marks.remove(index);
    storeMarks(marks);
}

//==============================================================================
void MediaPreviewComponent::play(bool stopIfPlaying)
{
    if (overlay == nullptr)
        return;

    PlayHead* ph = PlayHead::getInstance();
    // The play head is shared, so this stops whatever it is playing, even if another preview
    // started it. Without stopIfPlaying the call goes straight on to play.
    if (stopIfPlaying && ph->isPlaying())
    {
        ph->stop();
        playButton->repaint();
        return;
    }

    // The overlay is prepared before the play head starts, and a start time below zero is raised
    // to zero.
    overlay->preparePlayback();
    ph->play(std::max(0.0, overlay->getStartTime()), MediaPreviewOverlayComponent::playRangeEnd, false);
}

MediaPreviewComponent* MediaPreviewComponent::getFirstPreview()
{
    auto& all = livePreviews();
    return all.empty() ? nullptr : all.front();
}

void MediaPreviewComponent::playFirstPreview()
{
    if (auto* first = getFirstPreview())
        first->play(false);
}

bool MediaPreviewComponent::getPreviewSelection(const MediaObject* shown, double& start, double& end)
{
    auto* first = getFirstPreview();
    // Compares ids, not pointers, so a second object for the same item still matches. On this
    // early return start and end keep the caller's values; with an empty range they are
    // overwritten although the result is false.
    if (first == nullptr || shown == nullptr || first->item == nullptr || first->overlay == nullptr
        || !(first->item->getMediaId() == shown->getMediaId()))
        return false;

    start = first->overlay->getSelectionStart();
    end = first->overlay->getSelectionEnd();
    return start < end;
}

//==============================================================================
void MediaPreviewComponent::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    playButton->setBounds((int) (0.955f * w), (int) (0.30f * h), (int) (0.04f * w), (int) (0.30f * h));
    volume->setBounds((int) (0.955f * w), (int) (0.65f * h), (int) (0.04f * w), (int) (0.33f * h));
    if (overlay != nullptr)
        overlay->setBounds(0, 0, (int) (0.95f * w), getHeight());
    // Has to come last, because the marker positions are read from the overlay that was just
    // resized.
    updateMarkers();
}

void MediaPreviewComponent::timerTick()
{
    // The first tick always repaints and slows the timer from 100 to 300 ms. Later ticks repaint
    // until the overview is finished, then once more before stopping. An overview finished after
    // 250 ms is therefore drawn complete by the tick at about 400 ms.
    const bool ready = overview == nullptr || overview->isFinished();
    if (!firstTick && ready)
    {
        repaint();
        stopTimer();
        return;
    }

    repaint();
    firstTick = false;
    startTimer(overviewPollMs);
}

void MediaPreviewComponent::paint(GraphicsContext& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(Colour(0xffffffffu));

    if (length > 0.0)
    {
        const int w = (int) (0.95f * W);
        g.setColour(Colour(0xff556688u));
        if (overview != nullptr)
        {
            // The test keeps w - 1 from being zero in the division, which gives the seconds per
            // pixel: 10 s over a w of 401 is 0.025.
            if (w > 1)
                overview->drawChannels(g, 1, 2, w - 1, H - 4, 0.0, length / (w - 1), 1.0f, 1.0f, true, true);
        }
        else
        {
            paintNotes(g, 1, 2, w - 1, H - 4);
        }
    }

    if (infoText.isEmpty())
        return;

    const Font font(14.0f, Font::plain);
    g.setFont(font);
    g.setColour(Colour(0xffffffffu).withAlpha(0.8f));
    g.fillRect(8, H - 18, std::min(font.getStringWidth(infoText), W - 14) + 6, 16);
    g.setColour(Colour(0xff000000u));
    g.drawText(infoText, 10, H - 20, W - 14, 20, Justification::centredLeft, true);
}

void MediaPreviewComponent::paintNotes(GraphicsContext& g, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || !(length > 0.0))
        return;

    // The bounds start crossed over, so that a sequence without notes can be told by lowest still
    // being above highest; it then gets a range around note 60.
    int lowest = 127, highest = 0;
    for (int i = 0; i < notes.getNumEvents(); ++i)
    {
        const auto& m = notes.getEvent(i)->message;
        if (m.isNoteOn())
        {
            lowest = std::min(lowest, m.getNoteNumber());
            highest = std::max(highest, m.getNoteNumber());
        }
    }
    if (lowest > highest)
        lowest = highest = 60;

    // a little room above and below the outer notes
    lowest = std::max(0, lowest - 2);
    highest = std::min(127, highest + 2);
    // Notes 60 to 64 widen to 58 to 66, which makes nine rows. In a height of 90 each takes 10
    // pixels, and note 64 is drawn 20 pixels below the top.
    const float rowH = (float) h / (float) (highest - lowest + 1);
    const double pixelsPerSecond = w / length;

    for (int i = 0; i < notes.getNumEvents(); ++i)
    {
        const auto& m = notes.getEvent(i)->message;
        const float x1 = (float) (x + m.getTimeStamp() * pixelsPerSecond);

        if (m.isNoteOn())
        {
            const double end = notes.getTimeOfMatchingKeyUp(i);
            // A note with no later key-up is drawn 0.1 s long, so that it still shows.
            const double endTime = end > m.getTimeStamp() ? end : m.getTimeStamp() + 0.1;
            const float x2 = (float) (x + endTime * pixelsPerSecond);
            const float top = (float) y + (float) (highest - m.getNoteNumber()) * rowH;
            g.setColour(Colour(0xff90ee90u));
            g.fillRect(x1, top, std::max(1.0f, x2 - x1), std::max(1.0f, rowH));
            g.setColour(Colour(0xff2e8b57u));
            g.drawRect((int) x1, (int) top, std::max(1, (int) (x2 - x1)), std::max(1, (int) rowH), 1);
        }
        else if (!m.isNoteOnOrOff() && !m.isMetaEvent())
        {
            // Other events, apart from meta events, become a black tick 4 pixels high at the
            // bottom edge.
            g.setColour(Colour(0xff000000u));
            g.fillRect(x1, (float) (y + h - 4), 1.0f, 4.0f);
        }
    }
}
