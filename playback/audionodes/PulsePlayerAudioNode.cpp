#include "playback/audionodes/PulsePlayerAudioNode.h"

#include <cmath>

PulsePlayerAudioNode::PulsePlayerAudioNode(const SampleBuffer* buffer, std::atomic<int>* flag)
    : pulseBuffer(buffer), finishedFlag(flag)
{}

void PulsePlayerAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    out.hasAudio = 1;
    out.hasMidi = 0;
    out.numChannels = 2;
}

void PulsePlayerAudioNode::prepareToPlay(double, double newSampleRate, int) { sampleRate = newSampleRate; }

bool PulsePlayerAudioNode::purgeSubNodes(bool, bool) { return true; }

void PulsePlayerAudioNode::releaseResources() {}

void PulsePlayerAudioNode::readAhead(int, double) {}

void PulsePlayerAudioNode::renderBlock(double startTime, double, SampleBuffer* dest, int startSample, int numSamples,
                                       MidiMessageArray*, double, bool addToDest)
{
    if (dest == nullptr)
        return;

    // Rounded, not truncated: a block start of 512 / 44100 s times the rate
    // may come out a hair under 512, which would shift the pulse by a sample.
    const double position = std::round(startTime * sampleRate);
    const long long length = pulseBuffer != nullptr ? pulseBuffer->getNumSamples() : 0;
    // far-off or broken times read as past the end rather than overflowing an int
    const long long start = std::isfinite(position) && std::fabs(position) < 1.0e15 ? (long long) position : length;
    const long long end = start + numSamples;

    if (finishedFlag != nullptr)
        finishedFlag->store(length < end ? 1 : 0);

    if (start >= 0 && end < length)
    {
        for (int c = dest->getNumChannels(); --c >= 0;)
        {
            if (addToDest)
                dest->addFrom(*pulseBuffer, c, startSample, 0, (int) start, numSamples, 1.0f);
            else
                dest->copyFrom(*pulseBuffer, c, startSample, 0, (int) start, numSamples);
        }
    }
    else if (!addToDest)
    {
        dest->clearRange(startSample, numSamples);
    }
}
