#include "filters/FilterAudioNode.h"

#include "model/Clip.h"

#include <algorithm>
#include <cmath>

FilterAudioNode::FilterAudioNode(AudioFilter* f, AudioNode* in, bool noise)
    : filter(f), input(in), addDenormalNoise(noise)
{
    // a clip's filter works in edit time, its input in the clip's time
    if (auto* c = f != nullptr ? f->getOwnerOfList() : nullptr)
        timeOffset = c->getStart();
}

FilterAudioNode::~FilterAudioNode()
{
    input.reset();
    if (prepared)
    {
        prepared = false;
        filter->releaseFromPlayback();
    }
    workMidi.clear(true);
}

void FilterAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    if (input != nullptr)
        input->getNodeProperties(out);
    else
        out = AudioNodeProperties();

    out.numChannels = filter->getNumOutputChannelsGivenInputs(out.numChannels);
    numChannels = out.numChannels;
    out.hasAudio = (out.hasAudio != 0 || filter->needsProcessingWithoutInput()) ? 1 : 0;
    out.hasMidi = (out.hasMidi != 0 || filter->wantsMidiInput()) ? 1 : 0;
    hasAudio = out.hasAudio != 0;
    hasMidi = out.hasMidi != 0;
}

void FilterAudioNode::prepareToPlay(double startTime, double sampleRate, int blockSize)
{
    if (prepared)
        return;
    prepared = true;
    filter->initialiseForPlayback(startTime, sampleRate, blockSize);
    lastBlockStartTime = startTime;
    if (input != nullptr)
        input->prepareToPlay(startTime, sampleRate, blockSize);

    // Sized here for what the filter may turn the block into (a mono input
    // becomes stereo), so the adding path does not allocate while playing.
    workBuffer.setSize(std::max(2, numChannels), std::max(32, blockSize), false);
    workMidi.ensureStorageAllocated(64);
}

bool FilterAudioNode::purgeSubNodes(bool keepAudio, bool keepMidi)
{
    if (input != nullptr && input->purgeSubNodes(keepAudio, keepMidi || filter->wantsMidiInput()))
        return true;
    return filter->wantsMidiInput();
}

void FilterAudioNode::releaseResources()
{
    if (!prepared)
        return;
    prepared = false;
    if (input != nullptr)
        input->releaseResources();
    filter->releaseFromPlayback();
}

void FilterAudioNode::makeWorkBufferFit(int channels, int numSamples)
{
    // The length stays at the prepared size and only the first numSamples
    // are used: a shorter block (split at a loop point) must not reallocate.
    const int length = std::max(workBuffer.getNumSamples(), numSamples);
    workBuffer.setSize(channels, length, false);
}

void FilterAudioNode::renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                                  MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    if (!filter->isEnabled())
    {
        if (input != nullptr)
            input->renderBlock(startTime, endTime, dest, startSample, numSamples, midiDest, midiTimeOffset, addToDest);
        else if (dest != nullptr && !addToDest)
            dest->clearRange(startSample, numSamples);
        return;
    }

    if (std::abs(lastBlockStartTime - startTime) > 0.2)
        filter->setAutomationTime(startTime + timeOffset);
    lastBlockStartTime = startTime;

    if (!addToDest)
    {
        if (input != nullptr)
            input->renderBlock(startTime, endTime, dest, startSample, numSamples, midiDest, midiTimeOffset, false);
        else if (dest != nullptr)
            dest->clearRange(startSample, numSamples);

        if (addDenormalNoise && dest != nullptr)
            dest->addDenormalGuardNoise(startSample, numSamples);

        filter->processNextBlock(dest, startSample, numSamples, midiDest, midiTimeOffset, startTime + timeOffset);
        return;
    }

    SampleBuffer* work = nullptr;
    if (dest != nullptr)
    {
        makeWorkBufferFit(dest->getNumChannels(), numSamples);
        work = &workBuffer;
    }
    workMidi.clear(true);

    if (input != nullptr)
        input->renderBlock(startTime, endTime, work, 0, numSamples, &workMidi, 0.0, false);
    else if (work != nullptr)
        work->clearRange(0, numSamples);

    if (addDenormalNoise && work != nullptr)
        work->addDenormalGuardNoise(0, numSamples);

    // the work list is stamped from 0, so the filter sees it that way and the
    // caller's offset is added to the copies
    filter->processNextBlock(work, 0, numSamples, &workMidi, 0.0, startTime + timeOffset);

    if (dest != nullptr)
        for (int c = std::min(dest->getNumChannels(), workBuffer.getNumChannels()); --c >= 0;)
            dest->addFrom(workBuffer, c, startSample, c, 0, numSamples);

    // the copies come from the rendering thread's recycled messages
    if (midiDest != nullptr)
        for (int i = 0; i < workMidi.size(); ++i)
        {
            auto* m = workMidi.getUnchecked(i);
            midiDest->addCopy(*m, m->getTimeStamp() + midiTimeOffset);
        }
}

void FilterAudioNode::readAhead(int mode, double time)
{
    if (input != nullptr)
        input->readAhead(mode, time);
    if (mode == 1)
        filter->reset();
}
