// The audio-thread side of the plug-in filter: MIDI into the plug-in, the
// processing calls and the wet/dry mix, MIDI out of it, and the transport
// every plug-in reads. Nothing here allocates or waits for pluginLock.
#include "filters/vst/VSTPlugin.h"

#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "library/audio/MidiMessage.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"

#include <array>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
// The pointer arrays have one entry more than this limit and the channel count is capped at it, so
// the entry after the last channel handed to the plug-in is always null.
constexpr int maxChannels = 64;
using ChannelPointers = std::array<float*, maxChannels + 1>;

int clampInt(int v, int lo, int hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

// Tells a message's length from its first byte alone: 0x90 gives 3, 0xc0 gives 2 and 0xe0 gives 3
// again. A value below 0x80 is a data byte rather than a status and gives 0, on which
// queuePluginMidiOutput skips the event.
int midiLengthOf(uint8 status) noexcept
{
    if (status < 0x80)
        return 0;
    if (status < 0xc0 || (status >= 0xe0 && status < 0xf0))
        return 3;
    if (status < 0xe0)
        return 2;
    if (status == 0xf2)
        return 3;
    if (status == 0xf1 || status == 0xf3)
        return 2;
    return 1;
}
} // namespace

// One structure serves every plug-in, so whatever is written through the returned reference is
// seen by all of them. It is built on the first call and lives until the program ends.
VstTimeInfo& VSTPlugin::getSharedTimeInfo() noexcept
{
    static VstTimeInfo info = [] {
        VstTimeInfo i;
        // Zeroing gives the fields not set below a defined value. One of them is samplePos, which
        // updateTimeInfo reads before it first writes it.
        std::memset(&i, 0, sizeof(i));
        i.sampleRate = 44100.0;
        i.tempo = 120.0;
        i.timeSigNumerator = i.timeSigDenominator = 4;
        i.flags = 0x2FC0;
        return i;
    }();
    return info;
}

// Moves the shared transport to a block of numSamples that starts at editTime seconds. The sample
// rate is only read here, so it must already be right for samplePos to be right.
void VSTPlugin::updateTimeInfo(TempoSequencePosition& position, double editTime, int numSamples) noexcept
{
    auto& info = getSharedTimeInfo();
    // Ticks become nanoseconds: 5,000,000 ticks at 10,000,000 per second give 0.5e9. The lower
    // bound of 1 keeps a tick rate of zero from being divided by.
    info.nanoSeconds = (double) Time::getHighResolutionTicks() * 1.0e9
                       / (double) std::max<int64>(1, Time::getHighResolutionTicksPerSecond());
    const auto& section = position.getCurrentSection();
    info.tempo = section.bpm;
    info.timeSigNumerator = section.numerator;
    info.timeSigDenominator = section.denominator;
    info.barStartPos = position.getPPQPositionOfLastBarStart();
    // Holding the position at or after the bar start means that a plug-in subtracting the two
    // never gets a negative offset into the bar.
    info.ppqPos = std::max(info.barStartPos, position.getPPQPosition());

    // Must be taken before samplePos is overwritten, since the jump test below measures from it.
    const double previousPos = info.samplePos;
    info.samplePos = editTime * info.sampleRate;

    const bool playing = PlayHead::getInstance()->isPlaying();
    int flags = 0x2FC0 | (playing ? kVstTransportPlaying : 0);
    // Continuous playback lands at the previous position plus the block. From 1000 with 512
    // samples that is 1512: a position up to 512 away counts as continuous, while 3000 sets the
    // changed flag. The second test sets it on a start or stop, and needs info.flags to still hold
    // the last call's value.
    if (std::abs(previousPos + numSamples - info.samplePos) > numSamples
        || (info.flags & kVstTransportPlaying) != (flags & kVstTransportPlaying))
        flags |= kVstTransportChanged;
    info.flags = flags;
}

//==============================================================================
void VSTPlugin::sortEvents(VstEvent** events, int numEvents) noexcept
{
    // stable insertion sort: the same order as swapping adjacent pairs, without the restarts
    for (int i = 1; i < numEvents; ++i)
    {
        // Only pointers move, the structures stay where they are. The strict comparison keeps
        // events on one frame in the order they were added: frames 0, 64, 32 become 0, 32, 64, but
        // two events on 64 never swap. The note-offs of a reset at frame 0 depend on this to stay
        // ahead of the block's own notes there.
        VstEvent* e = events[i];
        int j = i;
        while (j > 0 && events[j - 1]->deltaFrames > e->deltaFrames)
        {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = e;
    }
}

// Grows the list in steps of 32 and never shrinks it. The result always exceeds n: 31 asks for 32
// slots, 32 already asks for 64.
void VSTPlugin::ensureEventCapacity(int n)
{
    const int wanted = 32 * (n / 32 + 1);
    if (wanted <= numEventSlots)
        return;
    const ScopedLock sl(processLock);
    VstMidiEvent blank;
    std::memset(&blank, 0, sizeof(blank));
    blank.type = kVstMidiType;
    blank.byteSize = (int32) (sizeof(VstMidiEvent) - 8);
    eventStructs.resize((size_t) wanted, blank);
    // the header's two pointer-sized words, then one pointer per slot
    eventListMemory.assign((size_t) wanted + 2, 0);
    // The resize may have moved the structures, so every pointer is set again, which also drops
    // any order left by sortEvents.
    for (int i = 0; i < wanted; ++i)
        eventList()->events[i] = reinterpret_cast<VstEvent*>(&eventStructs[(size_t) i]);
    numEventSlots = wanted;
}

void VSTPlugin::freeEventList()
{
    const ScopedLock sl(processLock);
    // Swapping with empty temporaries gives the memory back, which clear() would not. With no
    // slots left, sendMidiToPlugin returns early until ensureEventCapacity has run again.
    std::vector<std::intptr_t>().swap(eventListMemory);
    std::vector<VstMidiEvent>().swap(eventStructs);
    numEventSlots = 0;
}

void VSTPlugin::appendEvent(int& count, int delta, const uint8* bytes, int size)
{
    // A full list drops the event and counts it, because growing the list here would allocate
    // during a block.
    if (count >= numEventSlots)
    {
        droppedEvents.fetch_add(1);
        return;
    }
    // the slots keep their structures; pointers may have been sorted, so write through the list
    auto* e = reinterpret_cast<VstMidiEvent*>(eventList()->events[count]);
    e->type = kVstMidiType;
    e->byteSize = (int32) (sizeof(VstMidiEvent) - 8);
    e->deltaFrames = delta;
    e->flags = e->noteLength = e->noteOffset = 0;
    // The slot is reused, so all four bytes are written. A program change of two bytes, 0xc0 and
    // 5, becomes 0xc0, 5, 0, 0.
    for (int i = 0; i < 4; ++i)
        e->midiData[i] = (char) (i < size && i < 3 ? bytes[i] : 0);
    e->detune = e->noteOffVelocity = e->reserved1 = e->reserved2 = 0;
    ++count;
}

void VSTPlugin::sendMidiToPlugin(MidiMessageArray& midi, int numSamples)
{
    if (numEventSlots == 0)
        return; // not initialised: the list is made there, never here
    int count = 0;
    const int last = std::max(0, numSamples - 1);

    // Notes are remembered without their channel, so each sounding note is switched off on every
    // used channel. Two channels and three notes take 2 * (2 + 3) = 10 slots. Entries 0 and 1 both
    // map to the first MIDI channel, and entry 10 maps to k = 9, status 0xb9.
    auto noteReset = [&](int position) {
        for (int c = 16; c >= 0; --c)
        {
            if (!channelsUsed.test((size_t) c))
                continue;
            const uint8 k = (uint8) clampInt(c - 1, 0, 15);
            const uint8 allOff[3] = { (uint8) (0xb0 | k), 123, 0 };
            const uint8 sustainOff[3] = { (uint8) (0xb0 | k), 66, 0 };
            appendEvent(count, position, allOff, 3);
            appendEvent(count, position, sustainOff, 3);
            for (int n = 127; n >= 0; --n)
                if (notesOn.test((size_t) n))
                {
                    const uint8 off[3] = { (uint8) (0x80 | k), (uint8) n, 0 };
                    appendEvent(count, position, off, 3);
                }
        }
        notesOn.reset();
        channelsUsed.reset();
    };

    if (needsNoteReset)
    {
        // Cleared before the reset is sent, so one request leads to one reset. It goes in at frame
        // 0, ahead of the incoming messages.
        needsNoteReset = false;
        noteReset(0);
    }

    for (int i = 0; i < midi.size(); ++i)
    {
        const MidiMessage& m = *midi.getUnchecked(i);
        const int size = m.getRawDataSize();
        // A slot holds three message bytes, so longer messages such as system exclusive are left
        // out.
        if (size > 3 || size <= 0)
            continue;
        const uint8* d = m.getRawData();
        if (d[0] == 0xfd)
        {
            noteReset(clampInt((int) (m.getTimeStamp() * sampleRate), 0, last));
            continue;
        }
        const double pos = std::nearbyint(m.getTimeStamp() * sampleRate);
        // The range is tested while the value is still a double, because converting one that does
        // not fit an int is undefined. In a block of 512 a position of 600 becomes 511, while a
        // negative one or NaN becomes 0.
        const int p = pos > last ? last : (pos < 0.0 || std::isnan(pos) ? 0 : (int) pos);
        appendEvent(count, p, d, size);
        if (m.isNoteOn())
            notesOn.set((size_t) (d[1] & 0x7f));
        else if (m.isNoteOff())
            notesOn.reset((size_t) (d[1] & 0x7f));
        channelsUsed.set((size_t) clampInt(m.getChannel(), 0, 16));
    }

    auto* list = eventList();
    list->numEvents = count;
    list->reserved = 0;
    sortEvents(list->events, count);
    // An exception leaving this method would carry applyToBuffer past its processLock.exit() and
    // leave the lock held.
    try
    {
        effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
    }
    catch (...)
    {
        Logger::writeToLog(name + " - EXCEPTION in effProcessEvents() call");
    }
}

void VSTPlugin::queuePluginMidiOutput(const VstEvents* events)
{
    if (events == nullptr)
        return;
    // Guards midiOut and numMidiOut, which applyToBuffer empties under the same lock.
    const ScopedLock sl(midiOutLock);
    const int n = events->numEvents;
    for (int i = 0; i < n; ++i)
    {
        const VstEvent* e = events->events[i];
        if (e == nullptr || e->type != kVstMidiType)
            continue;
        const auto* me = reinterpret_cast<const VstMidiEvent*>(e);
        const auto* bytes = reinterpret_cast<const uint8*>(me->midiData);
        const int size = midiLengthOf(bytes[0]);
        if (size == 0)
            continue;
        if (numMidiOut >= (int) midiOut.size())
        {
            droppedEvents.fetch_add(1);
            continue;
        }
        auto& out = midiOut[(size_t) numMidiOut++];
        // Three bytes are copied whatever the length; out.size tells how many of them belong to
        // the message.
        std::memcpy(out.data, bytes, 3);
        out.size = size;
        out.deltaFrames = me->deltaFrames;
    }
}

//==============================================================================
void VSTPlugin::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                              double midiTimeOffset, double /*editTime*/)
{
    if (effect == nullptr)
        return;
    if (!processLock.tryEnter())
        return; // a chunk is being read: this block passes unchanged
    const VSTPluginType::PluginCallScope inside;

    // The flag is cleared only once pluginLock is held. If another thread has that lock, the
    // request stays pending and a later block tries again.
    if (resetPending.load() && pluginLock.tryEnter())
    {
        resetPending = false;
        resetMains();
        pluginLock.exit();
    }
    applyPendingValues();

    // A. MIDI in
    if (wantsMidi.load() && midi != nullptr)
        sendMidiToPlugin(*midi, numSamples);

    // B. Audio
    const bool on = mainsOn.load();
    const int numIns = getNumInputs(), numOuts = getNumOutputs();
    // At least one channel, even for a plug-in that reports neither inputs nor outputs. With 1
    // input and 2 outputs it is 2.
    const int numChannels = std::min(maxChannels, std::max({ 1, numIns, numOuts }));
    ChannelPointers ins {}, outs {};

    if (buffer == nullptr)
    {
        scratch.setSize(numChannels, std::max(1, numSamples));
        scratch.clear();
        for (int c = 0; c < numChannels; ++c)
            ins[(size_t) c] = scratch.getWritePointer(c);
        // a switched-off plug-in is never called
        if (on)
        {
            try
            {
                effect->process(effect, ins.data(), ins.data(), numSamples);
            }
            catch (...)
            {
                Logger::writeToLog(name + " - EXCEPTION in process() call");
            }
        }
    }
    else
    {
        // Taken before setSize changes the count: the mix below needs to know which channels came
        // with a dry signal.
        const int bufferChannels = buffer->getNumChannels();
        if (bufferChannels == 1 && numIns == 2)
        {
            // A mono signal feeds both inputs of a stereo plug-in. The channel must exist before
            // it is copied to, so the resize comes first.
            buffer->setSize(numChannels, buffer->getNumSamples(), true);
            std::memcpy(buffer->getWritePointer(1, startSample), buffer->getReadPointer(0, startSample),
                        sizeof(float) * (size_t) numSamples);
        }
        else if (bufferChannels == 2 && numIns == 1)
        {
            // Stereo is averaged into the first channel for a mono input: 0.8 and 0.4 give 0.6.
            float* l = buffer->getWritePointer(0, startSample);
            const float* r = buffer->getReadPointer(1, startSample);
            for (int i = 0; i < numSamples; ++i)
                l[i] = (l[i] + r[i]) * 0.5f;
            buffer->setSize(numChannels, buffer->getNumSamples(), true);
        }
        else
            buffer->setSize(numChannels, buffer->getNumSamples(), true);

        float dry = dryLevel->getCurrentValue(), wet = wetLevel->getCurrentValue();
        if (!std::isfinite(dry))
            dry = 0.0f;
        if (!std::isfinite(wet))
            wet = 1.0f;

        // Processing in place overwrites the input, so this path is taken only when practically no
        // dry signal is wanted.
        if (canReplacing() && dry <= 0.001f)
        {
            for (int c = 0; c < numChannels; ++c)
                ins[(size_t) c] = buffer->getWritePointer(c, startSample);
            if (on)
            {
                try
                {
                    effect->processReplacing(effect, ins.data(), ins.data(), numSamples);
                }
                catch (...)
                {
                    Logger::writeToLog(name + " - EXCEPTION in processReplacing() call");
                }
            }
            if (wet < 0.999f)
                buffer->applyGain(wet, startSample, numSamples);
        }
        else
        {
            // at least one channel, also for a plug-in without outputs
            scratch.setSize(numChannels, std::max(1, numSamples));
            // process() adds to its outputs instead of replacing them, so they must start silent.
            // A switched-off plug-in then contributes silence to the mix.
            scratch.clear();
            for (int c = 0; c < numChannels; ++c)
            {
                ins[(size_t) c] = c < buffer->getNumChannels() ? buffer->getWritePointer(c, startSample) : nullptr;
                outs[(size_t) c] = scratch.getWritePointer(c);
            }
            if (on)
            {
                try
                {
                    effect->process(effect, ins.data(), outs.data(), numSamples);
                }
                catch (...)
                {
                    Logger::writeToLog(name + " - EXCEPTION in process() call");
                }
            }
            // Drops channels that were only there for inputs: 2 inputs and 1 output leave 1
            // channel. No outputs at all still leave 1.
            const int outChannels = std::max(1, std::min(numChannels, numOuts));
            buffer->setSize(outChannels, buffer->getNumSamples(), true);
            for (int c = outChannels; --c >= 0;)
            {
                float* dest = buffer->getWritePointer(c, startSample);
                const float* src = scratch.getReadPointer(c);
                // Channels beyond the original count have no dry signal to mix. Otherwise dry 0.25
                // and wet 0.5 turn an input of 0.8 and an output of 0.4 into 0.2 + 0.2 = 0.4.
                if (dry == 0.0f || c >= bufferChannels)
                    for (int i = 0; i < numSamples; ++i)
                        dest[i] = src[i] * wet;
                else
                    for (int i = 0; i < numSamples; ++i)
                        dest[i] = dest[i] * dry + src[i] * wet;
            }
        }
    }

    // C. MIDI out: what the plug-in sent replaces the block's MIDI
    if (midi != nullptr)
        midi->clear(true);
    // If the queue is being filled at this moment, its events stay there for a later block.
    if (midiOutLock.tryEnter())
    {
        if (midi != nullptr)
        {
            for (int i = 0; i < numMidiOut; ++i)
            {
                const auto& out = midiOut[(size_t) i];
                // Frames become seconds: frame 441 at 44100 Hz is 0.01, to which the caller's
                // offset is added.
                double t = sampleRate > 0.0 ? out.deltaFrames / sampleRate : 0.0;
                if (midiTimeOffset != 0.0)
                    t += midiTimeOffset;
                midi->add(MidiMessageArray::createMessage(MidiMessage(out.data, out.size, t), t));
            }
        }
        // The queue is emptied even when there is no MIDI array to take the events, so they do not
        // pile up until it is full.
        numMidiOut = 0;
        midiOutLock.exit();
    }
    processLock.exit();
}
