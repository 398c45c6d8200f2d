// A track's part of the playback graph: its clips on the time line, its live
// inputs, the tracks feeding into it, its filters and its mute; and whether
// what it holds can be heard where it is routed.

#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/TrackMutingAudioNode.h"

#include <atomic>

using namespace VOKA;

namespace
{
/** "addAntiDenormalNoise", read once and then kept. */
bool shouldAddAntiDenormalNoise()
{
    static const bool value = getAppSettingBool("addAntiDenormalNoise", false);
    return value;
}

/** Whether an input device records into the track at that index. */
bool feedsTrackAt(const InputDevice& device, Edit* edit, int trackIndex)
{
    return device.isConnectedToTrack() && (int) device.getTargetTrackPosition(edit) == trackIndex;
}
} // namespace

AudioNode* Track::createAudioNode(bool forRendering, const Array<Clip*>* onlyClips, double startDelay)
{
    return createAudioNode(forRendering, onlyClips, startDelay, 0);
}

AudioNode* Track::createAudioNode(bool forRendering, const Array<Clip*>* onlyClips, double startDelay, int depth)
{
    // the clips, in time, advanced by this track's latency and that of the
    // tracks downstream
    auto* clipStage = new CombiningAudioNode(getLatencySeconds(true));
    for (int i = clips.size(); --i >= 0;)
    {
        auto* clip = clips[i];
        if (onlyClips != nullptr && !onlyClips->contains(clip))
            continue;
        if (auto* node = clip->createAudioNode(forRendering))
            clipStage->addInput(clip->getStart() - clip->getFilterLatencySeconds(), clip->getEnd(), 0.0, node);
    }

    AudioNode* chain = clipStage;

    if (!forRendering && clips.size() > 0)
    {
        if (startDelay > 0.0)
        {
            auto* delayed = new CombiningAudioNode(0.0);
            delayed->addInput(startDelay, getEndOfLastClip(), -startDelay, chain);
            chain = delayed;
        }
        chain = new PlayHeadAudioNode(chain, this);
    }

    MixerAudioNode* mixer = nullptr;

    if (!forRendering)
    {
        Array<AudioNode*> liveInputs;
        addLiveInputNodes(liveInputs);
        if (liveInputs.size() > 0)
        {
            mixer = new MixerAudioNode();
            mixer->addInput(chain);
            for (int i = liveInputs.size(); --i >= 0;)
                mixer->addInput(liveInputs[i]);
            chain = mixer;
        }
    }

    // Routing refuses loops; the depth only guards against two tracks pasted
    // with one id faking one.
    if (edit != nullptr && depth < Edit::maxNumTracks)
    {
        for (int i = edit->getNumTracks(); --i >= 0;)
        {
            auto* other = edit->getTrack(i);
            if (other == nullptr || other == this || other->output.getDestinationTrack() != this)
                continue;

            if (auto* feeding = other->createAudioNode(forRendering, onlyClips, startDelay, depth + 1))
            {
                if (mixer == nullptr)
                {
                    mixer = new MixerAudioNode();
                    mixer->addInput(chain);
                    chain = mixer;
                }
                mixer->addInput(feeding);
            }
        }
    }

    chain = filters.createAudioNodes(chain, shouldAddAntiDenormalNoise());
    if (chain == nullptr)
        return nullptr;

    if (!hasConnectedInputDevice() && !hasInputsFromOtherTracks())
        chain = new TrackMutingAudioNode(this, chain);

    return chain;
}

void Track::addLiveInputNodes(Array<AudioNode*>& out)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    const int index = getIndex();
    if (dm == nullptr || index < 0)
        return;

    for (int i = dm->getNumInputDevices(); --i >= 0;)
        if (auto* device = dm->getInputDevice(i))
            if (feedsTrackAt(*device, edit, index))
                if (auto* node = device->createLiveInputNode())
                    out.add(node);
}

bool Track::hasConnectedInputDevice() const
{
    auto* dm = DeviceManager::getInstanceIfExists();
    const int index = getIndex();
    if (dm == nullptr || index < 0)
        return false;

    for (int i = dm->getNumInputDevices(); --i >= 0;)
        if (auto* device = dm->getInputDevice(i))
            if (feedsTrackAt(*device, edit, index))
                return true;
    return false;
}

bool Track::hasInputsFromOtherTracks() const
{
    if (edit == nullptr)
        return false;

    for (int i = edit->getNumTracks(); --i >= 0;)
        if (auto* other = edit->getTrack(i))
            if (other != this && other->output.feedsInto(this))
                return true;
    return false;
}

//==============================================================================
bool Track::canPlayAudio() const
{
    if (!output.outputsToAudio())
        return false;
    // a filter that takes no audio (a synthesiser) stops the clips' audio there
    for (int i = 0; i < filters.size(); ++i)
        if (auto* f = filters.getFilter(i); f != nullptr && !f->takesAudioInput())
            return false;
    return true;
}

bool Track::canPlayMidi() const
{
    if (output.outputsToMidi())
        return true;
    // a synthesiser on the track turns the MIDI into sound, heard wherever its audio goes
    for (int i = 0; i < filters.size(); ++i)
        if (auto* f = filters.getFilter(i); f != nullptr && f->wantsMidiInput())
            return output.outputsToAudio();
    return false;
}

String Track::getWarningText() const
{
    bool hasMidi = false, hasWave = false;
    for (int i = clips.size(); --i >= 0 && !(hasMidi && hasWave);)
    {
        const String type(clips[i]->getClipType());
        hasMidi = hasMidi || type == "midi";
        hasWave = hasWave || type == "wave";
    }

    if (hasMidi && !canPlayMidi())
        return "This track contains midi clips which may be inaudible as it doesn't output to a midi device or a "
               "plugin synthesiser.\n\nTo change a track's destination, select the track and use its destination "
               "list.";
    if (hasWave && !canPlayAudio())
        return "This track contains wave clips which may be inaudible as it doesn't output to an audio device.\n\n"
               "To change a track's destination, select the track and use its destination list.";
    return String();
}
