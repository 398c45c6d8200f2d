// Rendering a group of tracks into one audio file that replaces them, or sits
// on a new track beside them.

#include "filters/LevelMeterFilter.h"
#include "library/core/BitSet.h"
#include "model/Edit.h"
#include "model/Renderer.h"
#include "model/Track.h"
#include "model/TrackCommands.h"
#include "playback/DeviceManager.h"
#include "wave/AudioFormatManager.h"

#include <algorithm>

using namespace VOKA;

// Checks everything and renders the file before it touches any track, so a refusal leaves the edit
// as it was. The first track gives the output the others must match, and when tracks are replaced
// it is the one that stays.
void Track::renderTracks(const Array<Track*>& tracks, const File& destination, bool replaceTracks)
{
    if (tracks.isEmpty() || tracks[0] == nullptr || tracks[0]->edit == nullptr)
        return;

    Edit& edit = *tracks[0]->edit;
    const String firstOutput(tracks[0]->output.getOutputName());

    int totalClips = 0;
    // Start and end begin the wrong way round so that the first clip found sets both. Clips from 4
    // to 10 on one track and 2 to 6 on another give 2 to 10.
    double start = 99999.0, end = 0.0;
    BitSet indices;
    bool reachesDevice = false;

    for (auto* t : tracks)
    {
        if (!t->isAudible())
        {
            edit.showErrorBubble("This operation can only be performed on tracks that are not muted or soloed");
            return;
        }

        totalClips += t->clips.size();
        indices.setBit(t->getIndex());

        // An empty track adds nothing to the range but stays in the group. Taking clips[0] as the
        // earliest relies on the clips being in order of start.
        if (t->clips.size() > 0)
        {
            start = std::min(start, t->clips[0]->getStart());
            end = std::max(end, t->getEndOfLastClip());
        }

        if (t->output.getOutputName() != firstOutput)
        {
            edit.showErrorBubble("This operation can only be performed with tracks which all send their output to "
                                 "the same output device or track");
            return;
        }

        reachesDevice = reachesDevice || t->output.getOutputDevice(true) != nullptr;
    }

    if (totalClips == 0)
    {
        edit.showErrorBubble("there aren't any clips in these tracks to render");
        return;
    }
    // Anything of 0.2 or less is refused: 4.0 to 4.1 is too short, 4.0 to 4.5 is enough.
    if (end <= start + 0.2)
    {
        edit.showErrorBubble("the material in the selected tracks is too short to render");
        return;
    }

    auto* format = AudioFormatManager::getInstance()->findFormatForFile(destination);
    if (format == nullptr)
    {
        edit.showErrorBubble("not a known file format");
        return;
    }

    // These are the lowest values used. A device can raise them, up to the limits below: 96000 and
    // 32 bits become 96000 and 24, while 22050 stays at 44100.
    int sampleRate = 44100, bitDepth = 16;
    if (reachesDevice)
        if (auto* dm = DeviceManager::getInstanceIfExists())
        {
            sampleRate = std::max(sampleRate, (int) dm->getSampleRate());
            bitDepth = std::max(bitDepth, dm->getBitDepth());
        }
    sampleRate = std::clamp(sampleRate, 44100, 192000);
    bitDepth = std::clamp(bitDepth, 16, 24);

    auto item =
        Renderer::renderTracks("rendering...", edit, start, end, 10.0, &indices, nullptr, false, false, 0.0f, false,
                               false, sampleRate, bitDepth, format, destination, false, true, false, true, false);
    // Nothing has been deleted or inserted yet, so a render that gives no item costs the user no
    // tracks.
    if (item == nullptr)
        return;

    // the tracks are held: deleting some must not free those still listed
    RefCountedArray<Track> held;
    for (auto* t : tracks)
        held.add(t);

    Track* target = nullptr;
    const int firstIndex = tracks[0]->getIndex();
    if (replaceTracks)
    {
        // Stops before index 0, because the first track stays to take the rendered clip.
        for (int i = tracks.size(); --i >= 1;)
            edit.deleteTrack(tracks[i], true);
        target = tracks[0];
    }
    else
    {
        edit.getUndoManager().perform(new InsertNewTrackCommand(edit, firstIndex));
        target = edit.getTrack(firstIndex);
    }

    if (target == nullptr)
        return;

    // A single track keeps the name it has.
    if (tracks.size() > 1)
        target->rename("rendered tracks");

    // Goes backwards so that a removal does not shift the clips still to be visited.
    for (int i = target->clips.size(); --i >= 0;)
        target->removeClip(target->clips[i], true);

    // Placed at the start of the rendered range, so the sound stays where it was in time.
    target->insertNewClip("rendered track", item->getType(), start, item->getLength(), 0.0, item->getMediaId(), false,
                          false, nullptr);

    // The old chain gives way to a fresh volume filter and level meter, so that effects set up for
    // the original clips do not act on the rendered one.
    target->filters.clear(true);
    target->filters.insertFilter(AudioFilterPtr(new VolumeAndPanFilter(false)), -1, true);
    target->filters.insertFilter(AudioFilterPtr(new LevelMeterFilter()), -1, true);
}
