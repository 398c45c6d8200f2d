/*
 * Carries live input from the device's callback to playback through a short fifo. prepareToPlay
 * sizes the fifo and registers the node with the device; addInput then appends incoming blocks and
 * renderBlock takes them from the front, until releaseResources or the destructor unregisters the
 * node. The lock guards the fifo and its count of ready samples, which both sides change. When the
 * backlog grows too large it is dropped, so the monitored sound does not fall behind.
 */
#include "wave/WaveInputAudioNode.h"

#include "playback/MidiMessageArray.h"
#include "playback/DeviceManager.h"
#include "wave/WaveInputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

WaveInputAudioNode::WaveInputAudioNode(WaveInputDevice& d)
    : device(&d),
      sampleRate(DeviceManager::getInstanceIfExists() != nullptr ? DeviceManager::getInstanceIfExists()->getSampleRate()
                                                                 : 44100.0),
      fifo(std::make_unique<SampleBuffer>(d.isStereo() ? 2 : 1, 512))
{
    fifo->clear();
}

WaveInputAudioNode::~WaveInputAudioNode()
{
    // Unregistering waits for the lock the device holds while it calls addInput, so no block can
    // arrive once the fifo is destroyed.
    if (device != nullptr)
        device->removeLiveNode(this);
}

void WaveInputAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    out.hasAudio = 1;
    out.hasMidi = 0;
    const int channels = (device != nullptr && device->isStereo()) ? 2 : 1;
    out.numChannels = channels;

    // Resized under the lock: the device may be writing into the fifo.
    const ScopedLock sl(lock);
    if (fifo->getNumChannels() != channels)
    {
        fifo->setSize(channels, 512);
        fifo->clear();
        numSamplesReady = 0;
    }
}

void WaveInputAudioNode::prepareToPlay(double startTime, double rate, int blockSize)
{
    {
        const ScopedLock sl(lock);
        numSamplesReady = 0;
        sampleRate = rate;
        lastStartTime = startTime;
        // Room for eight blocks: a block size of 256 gives 2048 samples. The max keeps the fifo
        // from having no length when the block size is 0.
        fifo->setSize(fifo->getNumChannels(), 8 * std::max(1, blockSize));
        fifo->clear();
    }

    // Called with the node's lock released. The device takes its node lock first and this one
    // inside addInput, so the opposite order here could deadlock.
    if (device != nullptr)
        device->addLiveNode(this);
}

bool WaveInputAudioNode::purgeSubNodes(bool keepAudio, bool) { return keepAudio; }

void WaveInputAudioNode::releaseResources()
{
    if (device != nullptr)
        device->removeLiveNode(this);
}

void WaveInputAudioNode::addInput(const SampleBuffer& input, int numSamples)
{
    const ScopedLock sl(lock);
    const int length = fifo->getNumSamples();
    int sourceStart = 0;

    // With a fifo of 2048, a block of 3000 is read from sample 952 and fills it. A block of 512
    // arriving when 1800 are ready does not fit, so the backlog is dropped and the block goes in
    // at 0.
    if (numSamples > length)
    {
        // Longer than the whole fifo: only its newest part can be kept.
        sourceStart = numSamples - length;
        numSamples = length;
        numSamplesReady = 0;
    }
    else if (numSamplesReady > length - numSamples)
        numSamplesReady = 0;

    const int inputChannels = input.getNumChannels();
    // The min lets a mono input fill both channels of a stereo fifo.
    for (int c = fifo->getNumChannels(); --c >= 0;)
        std::memcpy(fifo->getWritePointer(c, numSamplesReady),
                    input.getReadPointer(std::min(c, inputChannels - 1), sourceStart),
                    sizeof(float) * (size_t) numSamples);

    numSamplesReady += numSamples;
}

void WaveInputAudioNode::renderBlock(double startTime, double, SampleBuffer* dest, int startSample, int numSamples,
                                     MidiMessageArray* midiDest, double, bool addToDest)
{
    // A start more than 0.1 s from the last block's, in either direction, counts as a jump, and
    // input queued before it is dropped.
    if (std::abs(lastStartTime - startTime) > 0.1)
    {
        const ScopedLock sl(lock);
        numSamplesReady = 0;
    }
    lastStartTime = startTime;

    if (!addToDest && midiDest != nullptr)
        midiDest->clear(true);

    if (dest == nullptr)
        return;

    const ScopedLock sl(lock);
    const int n = std::min(numSamplesReady, numSamples);
    const int fifoChannels = fifo->getNumChannels();

    for (int c = std::min(dest->getNumChannels(), 2); --c >= 0;)
    {
        const int source = std::min(c, fifoChannels - 1);
        if (addToDest)
            dest->addFrom(*fifo, c, startSample, source, 0, n, 1.0f);
        else
            dest->copyFrom(*fifo, c, startSample, source, 0, n);
    }

    // When too few samples are ready, the rest of the block is silenced so that old contents of
    // dest are not heard.
    if (!addToDest && n < numSamples)
        dest->clearRange(startSample + n, numSamples - n);

    // If more is left than was just played, the whole backlog goes. With 512 asked for, 1200 ready
    // leaves 688 and empties the fifo, while 800 ready leaves 288, which move to the front.
    const int remaining = std::max(numSamplesReady - n, 0);
    if (remaining > n)
        numSamplesReady = 0;
    else
    {
        for (int c = 0; c < fifoChannels; ++c)
            std::memmove(fifo->getWritePointer(c), fifo->getReadPointer(c, n), sizeof(float) * (size_t) remaining);
        numSamplesReady = remaining;
    }
}

int WaveInputAudioNode::getNumSamplesReady() const
{
    const ScopedLock sl(lock);
    return numSamplesReady;
}

int WaveInputAudioNode::getFifoLength() const
{
    const ScopedLock sl(lock);
    return fifo->getNumSamples();
}

int WaveInputAudioNode::getFifoChannels() const
{
    const ScopedLock sl(lock);
    return fifo->getNumChannels();
}
