#include "filters/RackNode.h"

#include "library/core/StringArray.h"

#include <algorithm>

using namespace VOKA;

RackNode::RackNode(const AudioFilterPtr& f, int numRackChannels, int maxChannels) : filter(f)
{
    if (filter != nullptr)
    {
        StringArray ins, outs;
        filter->getChannelNames(&ins, &outs);
        numInputs = ins.size();
        numOutputs = outs.size();
    }
    else
    {
        numInputs = numOutputs = numRackChannels;
    }
    numChannels = std::min(maxChannels, std::max({ 2, numInputs, numOutputs }));
}

void RackNode::prepare(int newBlockSize)
{
    if (prepared)
        return;
    prepared = true;
    blockSize = std::max(1, newBlockSize);
    midi.clear(true);
    midi.ensureStorageAllocated(256);
    buffer.setSize(numChannels, blockSize);
    buffer.clear();
    rendered = false;
}

void RackNode::startRendering() noexcept
{
    rendered = true;
    // a filter may have narrowed the buffer last block; the block it keeps holds the full size
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != blockSize)
        buffer.setSize(numChannels, blockSize);
    buffer.clear();
    midi.clear(true);
}

void RackNode::mixInput(const RackNodeInput& in, const SampleBuffer* rackInput, const MidiMessageArray* rackMidiIn)
{
    if (in.isMidi)
    {
        if (rackMidiIn != nullptr)
            for (int i = 0; i < rackMidiIn->size(); ++i)
                if (auto* m = rackMidiIn->getUnchecked(i))
                    midi.addCopy(*m, m->getTimeStamp());
        return;
    }
    if (rackInput == nullptr)
        return;
    const int sourceChannel = in.sourcePin - 1, destChannel = in.destPin - 1;
    if (sourceChannel < 0 || sourceChannel >= rackInput->getNumChannels() || destChannel < 0
        || destChannel >= buffer.getNumChannels())
        return;
    buffer.addFrom(*rackInput, destChannel, 0, sourceChannel, 0,
                   std::min(buffer.getNumSamples(), rackInput->getNumSamples()));
}

void RackNode::runFilter(double editTime)
{
    // a disabled filter passes its mixed inputs on, channel for channel
    if (filter != nullptr && filter->isEnabled())
        filter->processNextBlock(&buffer, 0, buffer.getNumSamples(), &midi, 0.0, editTime);
}

void RackNode::addOutputTo(SampleBuffer* dest, int destPin, int sourcePin, MidiMessageArray* destMidi) const
{
    if (dest != nullptr && sourcePin >= 1 && destPin >= 1 && sourcePin <= buffer.getNumChannels()
        && destPin - 1 < dest->getNumChannels())
        dest->addFrom(buffer, destPin - 1, 0, sourcePin - 1, 0,
                      std::min(buffer.getNumSamples(), dest->getNumSamples()));

    if (destPin == 0 && destMidi != nullptr)
        for (int i = 0; i < midi.size(); ++i)
            if (auto* m = midi.getUnchecked(i))
                destMidi->addCopy(*m, m->getTimeStamp());
}

void RackNode::render(double editTime, SampleBuffer* dest, int destPin, int sourcePin, MidiMessageArray* destMidi,
                      const SampleBuffer* rackInput, const MidiMessageArray* rackMidiIn, std::vector<Frame>& stack)
{
    if (!rendered)
    {
        // Walked with an explicit stack: a wiring read from a file may be
        // deep or cyclic. A node is marked rendered when it is pushed, so each
        // is pushed once and the stack never holds more frames than nodes; a
        // wire back into a node still being rendered adds what it holds so far.
        size_t top = 0;
        startRendering();
        stack[top++] = { this, (int) inputs.size() - 1 };

        while (top > 0)
        {
            Frame& frame = stack[top - 1];
            RackNode& node = *frame.node;

            if (frame.nextInput < 0)
            {
                node.runFilter(editTime);
                --top;
                continue;
            }

            const RackNodeInput& in = node.inputs[(size_t) frame.nextInput];
            if (in.source == nullptr)
            {
                node.mixInput(in, rackInput, rackMidiIn);
                --frame.nextInput;
            }
            else if (!in.source->rendered && top < stack.size())
            {
                in.source->startRendering();
                stack[top++] = { in.source, (int) in.source->inputs.size() - 1 };
            }
            else
            {
                in.source->addOutputTo(&node.buffer, in.destPin, in.sourcePin, &node.midi);
                --frame.nextInput;
            }
        }
    }

    addOutputTo(dest, destPin, sourcePin, destMidi);
}
