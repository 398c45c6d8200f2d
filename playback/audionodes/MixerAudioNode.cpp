/*
 * Renders several owned inputs into one buffer and one MIDI list, passing them the same times. The
 * first input rendered obeys the caller's add-or-replace flag and the rest add to it. Merged
 * properties are cached as inputs arrive and whenever getNodeProperties runs, and renderBlock uses
 * them to skip inputs that offer neither audio nor MIDI.
 */
#include "playback/audionodes/MixerAudioNode.h"

MixerAudioNode::MixerAudioNode() { inputs.reserve(8); }

MixerAudioNode::~MixerAudioNode() { clearInputs(); }

void MixerAudioNode::addInput(AudioNode* node)
{
    if (node == nullptr)
        return;

    AudioNodeProperties p;
    node->getNodeProperties(p);
    properties.hasAudio |= p.hasAudio;
    properties.hasMidi |= p.hasMidi;
    properties.numChannels = p.numChannels > properties.numChannels ? p.numChannels : properties.numChannels;

    inputs.push_back(node);
}

void MixerAudioNode::clearInputs()
{
    // Each node leaves the list before it is deleted, so the list never holds a dangling pointer.
    while (!inputs.empty())
    {
        AudioNode* n = inputs.back();
        inputs.pop_back();
        delete n;
    }

    properties = {};
}

void MixerAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    // Merged afresh from the inputs instead of reusing the cache, so a change inside an input
    // reaches both the caller and renderBlock.
    AudioNodeProperties merged;

    for (size_t i = inputs.size(); i-- > 0;)
    {
        AudioNodeProperties p;
        inputs[i]->getNodeProperties(p);
        merged.hasAudio |= p.hasAudio;
        merged.hasMidi |= p.hasMidi;
        merged.numChannels = p.numChannels > merged.numChannels ? p.numChannels : merged.numChannels;
    }

    properties = merged;
    out = merged;
}

void MixerAudioNode::prepareToPlay(double startTime, double sampleRate, int blockSize)
{
    for (size_t i = inputs.size(); i-- > 0;)
        inputs[i]->prepareToPlay(startTime, sampleRate, blockSize);
}

bool MixerAudioNode::purgeSubNodes(bool keepAudio, bool keepMidi)
{
    // Counting down lets an input be erased without shifting those still to be visited.
    for (size_t i = inputs.size(); i-- > 0;)
    {
        if (!inputs[i]->purgeSubNodes(keepAudio, keepMidi))
        {
            AudioNode* n = inputs[i];
            inputs.erase(inputs.begin() + (std::ptrdiff_t) i);
            delete n;
        }
    }

    // False tells the parent that nothing is left here; a parent mixer then deletes this node.
    return !inputs.empty();
}

void MixerAudioNode::releaseResources()
{
    for (size_t i = inputs.size(); i-- > 0;)
        inputs[i]->releaseResources();
}

void MixerAudioNode::renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                                 MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    if ((properties.hasAudio == 0 && properties.hasMidi == 0) || inputs.empty())
    {
        clearUnlessAdding(dest, startSample, numSamples, midiDest, addToDest);
        return;
    }

    for (size_t i = inputs.size(); i-- > 0;)
    {
        inputs[i]->renderBlock(startTime, endTime, dest, startSample, numSamples, midiDest, midiTimeOffset, addToDest);
        // With three inputs and replacement asked for, input 2 replaces, then 1 and 0 add. Without
        // this line the last one rendered would wipe out the others.
        addToDest = true;
    }
}

void MixerAudioNode::chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime)
{
    for (size_t i = inputs.size(); i-- > 0;)
        inputs[i]->chaseEventsAt(time, dest, includeNotes, stampTime);
}

void MixerAudioNode::readAhead(int mode, double time)
{
    for (size_t i = inputs.size(); i-- > 0;)
        inputs[i]->readAhead(mode, time);
}
