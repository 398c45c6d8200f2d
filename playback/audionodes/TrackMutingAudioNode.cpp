/*
 * Hands its calls to one owned input chain and decides block by block whether that chain is heard.
 * Preparing, releasing and read-ahead reach the input even while the track is silent. The
 * audibility of the previous block is kept, so that a change can be told from a lasting state.
 */
#include "playback/audionodes/TrackMutingAudioNode.h"

TrackMutingAudioNode::TrackMutingAudioNode(PlaybackTrack* t, AudioNode* in)
    : trackIndex(t != nullptr ? t->getIndex() : -1), track(t), input(in)
{
    // Starting from the current state keeps a track that is already muted from sending a marker in
    // its first block.
    wasAudible = isAudibleNow();
}

TrackMutingAudioNode::~TrackMutingAudioNode() { delete input; }

bool TrackMutingAudioNode::isAudibleNow() const { return track != nullptr && track->isTrackAudibleInEdit(trackIndex); }

void TrackMutingAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    if (input != nullptr)
        input->getNodeProperties(out);
    else
        out = {};
}

void TrackMutingAudioNode::prepareToPlay(double startTime, double sampleRate, int blockSize)
{
    if (input != nullptr)
        input->prepareToPlay(startTime, sampleRate, blockSize);
}

bool TrackMutingAudioNode::purgeSubNodes(bool keepAudio, bool keepMidi)
{
    return input != nullptr && input->purgeSubNodes(keepAudio, keepMidi);
}

void TrackMutingAudioNode::releaseResources()
{
    if (input != nullptr)
        input->releaseResources();
}

void TrackMutingAudioNode::readAhead(int mode, double time)
{
    if (input != nullptr)
        input->readAhead(mode, time);
}

void TrackMutingAudioNode::renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                                       MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    const bool audible = isAudibleNow();
    const bool changed = audible != wasAudible;
    wasAudible = audible;

    if (audible && input != nullptr)
    {
        input->renderBlock(t0, t1, dest, startSample, n, midiDest, midiTimeOffset, addToDest);
        return;
    }

    clearUnlessAdding(dest, startSample, n, midiDest, addToDest);

    // Comes after the clearing, so that cannot remove the marker. Later silent blocks find changed
    // false and add none.
    if (changed && !audible && midiDest != nullptr)
        addPlaybackMarker(*midiDest, midiTimeOffset);
}
