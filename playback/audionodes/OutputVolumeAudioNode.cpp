/*
 * Applies a volume, read afresh for each block, to one input's audio. When replacing, it scales
 * the caller's buffer in place; when adding, it renders into scratch, scales that and mixes it in.
 * The input must not be null, and the volume is held by reference, so it must outlive the node.
 */
#include "playback/audionodes/OutputVolumeAudioNode.h"

#include "misc/Utilities.h"

#include <algorithm>

OutputVolumeAudioNode::OutputVolumeAudioNode(AudioNode* in, const std::atomic<float>& volume)
    : input(in), volumeDb(volume)
{}

void OutputVolumeAudioNode::prepareToPlay(double startTime, double sampleRate, int blockSize)
{
    AudioNodeProperties props;
    input->getNodeProperties(props);
    scratch.setSize(std::max(2, props.numChannels), std::max(1, blockSize));
    input->prepareToPlay(startTime, sampleRate, blockSize);
}

void OutputVolumeAudioNode::renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample,
                                        int numSamples, MidiMessageArray* midiDest, double midiTimeOffset,
                                        bool addToDest)
{
    // Loaded once, so the unity test and the gain agree even if the volume changes during the
    // block.
    const float db = volumeDb.load(std::memory_order_relaxed);
    const bool unity = db > -0.001f && db < 0.001f;

    if (dest == nullptr || unity || !addToDest)
    {
        input->renderBlock(startTime, endTime, dest, startSample, numSamples, midiDest, midiTimeOffset, addToDest);
        // Scaling in place is right only when replacing: dest then holds nothing but this input's
        // signal.
        if (dest != nullptr && !unity)
            dest->applyGain(dbToGain(db), startSample, numSamples);
        return;
    }

    // Adding: scale only this input's share, rendered apart first. Graphs of
    // audio outputs are purged of MIDI before they reach a device, so only
    // the audio is carried here.
    scratch.setSize(dest->getNumChannels(), numSamples);
    input->renderBlock(startTime, endTime, &scratch, 0, numSamples, nullptr, midiTimeOffset, false);
    scratch.applyGain(dbToGain(db), 0, numSamples);
    for (int c = 0; c < dest->getNumChannels(); ++c)
        dest->addFrom(scratch, c, startSample, c, 0, numSamples);
}
