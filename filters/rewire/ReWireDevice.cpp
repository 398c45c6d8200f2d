/*
 * Runs one shared ReWire device: it sends tempo, loop, play state and MIDI to the library, and
 * brings audio, MIDI and transport requests back. In each block setTempo() opens a new round, the
 * first renderBlock() drives the device, and later calls copy from the same result. MIDI from
 * several filters is held for the next drive. Requests read after a drive are only stored in
 * atomics with a flag; the timer applies them to the edit and transport, and drives the device
 * itself when audio has been idle. The lock covers preparing, rendering and the idle drive.
 */
#include "filters/rewire/ReWireDevice.h"

#include "filters/rewire/ReWireLibrary.h"
#include "filters/rewire/ReWireSystem.h"
#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "model/Edit.h"
#include "model/Renderer.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "library/audio/MidiMessage.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
constexpr double ticksPerQuarter = brwTicksPerQuarterNote;
constexpr double minBpm = 20.0, maxBpm = 300.0;
constexpr int maxNumerator = 32, maxDenominator = 64;

// Stops at the first zero or at the array's end, so a name that fills its array without a
// terminator is still read within bounds.
String nameFrom(const char* text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return String(text, (int) n);
}

int64 toTicks(double quarterNotes) noexcept
{
    // A value that is not finite becomes 0. The limit of 9.0e15 lies just below 2^53, so a double
    // still holds whole ticks exactly and the cast cannot overflow.
    const double t = std::round(quarterNotes * ticksPerQuarter);
    if (!std::isfinite(t))
        return 0;
    return (int64) std::max(-9.0e15, std::min(9.0e15, t));
}

double quarterNotesToTime(Edit& e, double quarterNotes)
{
    TempoSequencePosition pos(e.getTempoSequence());
    pos.setPPQPosition(quarterNotes);
    return pos.getTime();
}

double timeToQuarterNotes(Edit& e, double time)
{
    TempoSequencePosition pos(e.getTempoSequence());
    pos.setTime(time);
    return pos.getPPQPosition();
}

bool bitIsSet(const uint32* bits, int c) noexcept
{
    // The range test comes first, so a channel of -1 reads as not set instead of indexing the
    // array. Channel 37, for example, is bit 5 of word 1.
    return c >= 0 && c < brwMaxChannels && ((bits[c / 32] >> (c % 32)) & 1u) != 0;
}

void setBit(uint32* bits, int c) noexcept
{
    if (c >= 0 && c < brwMaxChannels)
        bits[c / 32] |= 1u << (c % 32);
}
} // namespace

//==============================================================================
ReWireDevice::ReWireDevice(const ReWireLibrary& lib, int32 h, int index) : library(lib), handle(h), deviceIndex(index)
{
    std::fill(std::begin(channelMap), std::end(channelMap), (int16) -1);
    // Both stores get their full size here, so renderBlock() fills existing elements and never
    // grows them on the audio thread.
    pendingEvents.resize((size_t) pendingEventCapacity);
    candidates.resize((size_t) maxMidiPerBlock);

    // Must precede prepareParams(), which sizes the event buffer from the capacity read here.
    readDeviceInfo();
    prepareParams();

    // Start values for an idle drive that happens before prepareToPlay(): 128 frames match the
    // buffer's initial size, and the tempo is in thousandths of a bpm, so 120000 means 120.
    inputParams.framesToRender = 128;
    inputParams.tempo = 120000;
    inputParams.numerator = 4;
    inputParams.denominator = 4;
    inputParams.loopOn = 0;
    // Started last, because a tick may drive the device with everything set up above.
    startTimer(50);
}

ReWireDevice::~ReWireDevice() { stopTimer(); }

void ReWireDevice::readDeviceInfo()
{
    auto info = std::make_unique<BrwDeviceInfo>();
    std::memset(info.get(), 0, sizeof(BrwDeviceInfo));
    const int r = library.getDeviceInfo(deviceIndex, info.get());
    // On failure the earlier names and event capacity stay as they were.
    if (r != brwResultOk)
    {
        Logger::writeToLog("ReWire - " + getReWireErrorText(r));
        return;
    }

    // a device may claim any number of channels; only 0..255 exist here
    const int count = std::max(0, std::min((int) info->channelCount, (int) brwMaxChannels));
    if (count != info->channelCount)
        Logger::writeToLog("ReWire - device channel count out of range: " + String(info->channelCount));
    StringArray names;
    for (int c = 0; c < count; ++c)
        names.add(nameFrom(info->channelNames[c], sizeof(info->channelNames[c])));
    channelNames = names;
    deviceMaxOutputEvents = info->maxOutputEvents;
}

// Points the drive structures at this object's own event buffers and requests no channels.
// prepareToPlay() adds the channel bits and audio pointers afterwards.
void ReWireDevice::prepareParams()
{
    std::memset(inputParams.requestedChannels, 0, sizeof(inputParams.requestedChannels));
    std::fill(std::begin(inputParams.audioBuffers), std::end(inputParams.audioBuffers), nullptr);
    inputParams.events.events = inputEvents;
    inputParams.events.capacity = brwInputEventCapacity;
    inputParams.events.count = 0;

    // The device asks for its own capacity; it is capped so that a wild
    // answer cannot make the host allocate without bound.
    outputEventCapacity =
        std::max((int) brwMinOutputEventCapacity, std::min(deviceMaxOutputEvents, maxOutputEventCapacity));
    // This may move the storage, so the pointer handed to the library is taken again right after
    // it. A device asking for 100000 events gets 4096.
    outputEvents.assign((size_t) outputEventCapacity, BrwEvent {});
    outputParams.events.events = outputEvents.data();
    outputParams.events.capacity = (uint32) outputEventCapacity;
    outputParams.events.count = 0;
    std::memset(outputParams.servedChannels, 0, sizeof(outputParams.servedChannels));
}

void ReWireDevice::updateLoopFromEdit()
{
    if (edit != nullptr)
    {
        loopStart.store(toTicks(timeToQuarterNotes(*edit, edit->getMarkedRegionStart())));
        loopEnd.store(toTicks(timeToQuarterNotes(*edit, edit->getMarkedRegionEnd())));
        loopOn.store(edit->isLoopPlayback() ? 1 : 0);
    }
    else
    {
        loopStart.store(0);
        loopEnd.store(0);
        loopOn.store(0);
    }
}

void ReWireDevice::prepareToPlay(double newSampleRate, int blockSize, int leftChannel, int rightChannel, Edit* e)
{
    blockSize = std::max(1, blockSize);
    const ScopedLock sl(lock);
    buffer.clear();
    numPending = 0;
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    edit = e;

    // The bits add up over the calls of the filters sharing the device, until releaseChannels()
    // clears them. A channel of -1 is ignored.
    setBit(requestedChannels, leftChannel);
    setBit(requestedChannels, rightChannel);

    int numChannels = 0;
    // Packs the requested device channels into consecutive buffer channels: with 0, 1, 4 and 5
    // requested, 4 maps to 2 and 5 to 3, and the buffer needs four channels. The others map to -1.
    for (int c = 0; c < brwMaxChannels; ++c)
        channelMap[c] = bitIsSet(requestedChannels, c) ? (int16) numChannels++ : (int16) -1;
    buffer.setSize(std::max(1, numChannels), blockSize);
    buffer.clear();

    readDeviceInfo();

    const int r = library.setAudioInfo((int32) sampleRate, blockSize + 512);
    if (r != brwResultOk)
    {
        const String text(getReWireErrorText(r));
        Logger::writeToLog("ReWire - " + text);
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("Couldn't start ReWire filter: " + text);
        return;
    }

    // This wipes the channel bits and pointers, so it has to run before the loop below. The
    // pointers must be taken after the buffer was resized.
    prepareParams();
    for (int c = 0; c < brwMaxChannels; ++c)
        if (channelMap[c] >= 0)
        {
            setBit(inputParams.requestedChannels, c);
            inputParams.audioBuffers[c] = buffer.getWritePointer(channelMap[c]);
        }

    updateLoopFromEdit();
    // One block plus 60 ms of slack: 512 samples at 44100 Hz give about 0.072 s. renderBlock()
    // treats a larger step forward as a jump.
    jumpWindow = blockSize / sampleRate + 0.06;
    wasPlaying = 0;
    tempoPending = signaturePending = loopPending = repositionPending = playPending = stopPending = false;
}

void ReWireDevice::releaseChannels()
{
    const ScopedLock sl(lock);
    // The current map and drive parameters stay in place; the next prepareToPlay() maps only
    // channels requested from here on.
    std::memset(requestedChannels, 0, sizeof(requestedChannels));
    numPending = 0;
}

void ReWireDevice::setTempo(const TempoSequencePosition& position) noexcept
{
    // Opens a new round: the next renderBlock() finds 0 and drives. Without this call, later
    // blocks would keep copying the previous drive's audio.
    drivesThisBlock.store(0);
    const auto& section = position.getCurrentSection();
    // Thousandths of a bpm, so 128.5 becomes 128500. The upper limit keeps the cast within 32
    // unsigned bits.
    inputParams.tempo = (uint32) std::max(0.0, std::min(4.0e9, section.bpm * 1000.0));
    inputParams.numerator = (uint32) std::max(0, (int) section.numerator);
    inputParams.denominator = (uint32) std::max(0, (int) section.denominator);
    inputParams.startPosition = toTicks(position.getPPQPosition());
}

// Turns a channel message into a device event and returns 1, or returns 0 for other messages, such
// as system ones. The message's own channel is replaced by the one passed in. numSamples must be
// at least 1, which renderBlock() ensures.
int ReWireDevice::makeEvent(const MidiMessage& m, double rate, int numSamples, int bus, int channel,
                            BrwEvent& out) const noexcept
{
    if (m.getRawDataSize() < 1)
        return 0;
    const uint8* d = m.getRawData();
    int status = d[0] & 0xf0;
    if (status < 0x80 || status > 0xe0)
        return 0;
    const int data1 = m.getRawDataSize() > 1 ? (d[1] & 0x7f) : 0;
    const int data2 = m.getRawDataSize() > 2 ? (d[2] & 0x7f) : 0;
    // By MIDI convention, a note-on with velocity 0 is a note-off.
    if (status == 0x90 && data2 == 0)
        status = 0x80;

    std::memset(&out, 0, sizeof(out));
    out.midi.type = brwEventMidi;
    out.midi.bus = (uint8) std::max(0, std::min(254, bus));
    out.midi.channel = (uint8) std::max(0, std::min(15, channel));
    out.midi.status = (uint8) status;
    out.midi.data1 = (uint8) data1;
    out.midi.data2 = (uint8) data2;
    double frame = std::round(m.getTimeStamp() * rate);
    if (!std::isfinite(frame))
        frame = 0.0;
    // Keeps the event inside the block: 0.01 s at 44100 Hz is frame 441, which becomes 255 in a
    // block of 256 samples.
    out.midi.frame = (int32) std::max(0.0, std::min((double) (numSamples - 1), frame));
    return 1;
}

void ReWireDevice::drive()
{
    const int r = library.driveAudio(handle, &inputParams, &outputParams);
    // With no channel marked as served, renderBlock() copies nothing from the buffer after a
    // failed drive.
    if (r != brwResultOk)
        std::memset(outputParams.servedChannels, 0, sizeof(outputParams.servedChannels));
    // A failed drive counts too, so the idle drive waits its full 400 ms before trying again.
    lastDriveTime = Time::getMillisecondCounter();
    // The events have been handed over; leaving the count would send them again in the next drive.
    inputParams.events.count = 0;
}

void ReWireDevice::renderBlock(double editTime, SampleBuffer* dest, int startSample, int numSamples, int leftChannel,
                               int rightChannel, MidiMessageArray* midi, int bus, int channel)
{
    // An empty block has no frames to drive nor to put MIDI on.
    if (numSamples <= 0)
    {
        if (midi != nullptr)
            midi->clear(true);
        return;
    }

    const ScopedLock sl(lock);
    // Read once, so that this filter's MIDI takes exactly one of two paths: straight into the
    // drive for a single user, or into the pending store when the device is shared.
    const int uses = useCount.load();

    if (midi != nullptr && uses <= 1)
    {
        const int n = std::min(midi->size(), (int) candidates.size());
        int numCandidates = 0;
        for (int i = 0; i < n; ++i)
            if (auto* m = midi->getUnchecked(i))
                candidates[(size_t) numCandidates++] = { m->getTimeStamp(), i };
        // The index settles equal times, because std::sort does not keep their order and a
        // note-off could otherwise change places with a note-on.
        std::sort(candidates.begin(), candidates.begin() + numCandidates,
                  [](const MidiCandidate& a, const MidiCandidate& b) {
                      return a.time < b.time || (a.time == b.time && a.index < b.index);
                  });
        // Taken after sorting, so when there are too many messages the latest ones are lost.
        const int limit = std::min(numCandidates, (int) brwInputEventCapacity);
        for (int i = 0; i < limit && inputParams.events.count < brwInputEventCapacity; ++i)
            if (makeEvent(*midi->getUnchecked(candidates[(size_t) i].index), sampleRate, numSamples, bus, channel,
                          inputEvents[inputParams.events.count]))
                ++inputParams.events.count;
        // The input is used up, and the emptied array can then receive the device's own MIDI in
        // readOutputEvents().
        midi->clear(true);
    }

    if (drivesThisBlock.load() == 0)
    {
        const int frames = std::min(numSamples, buffer.getNumSamples());
        inputParams.framesToRender = (uint32) frames;

        const bool rendering = Renderer::isRendering();
        auto* playHead = PlayHead::getInstance();
        // A negative edit time counts as stopped, unless a render is running.
        const bool playing = (playHead != nullptr && playHead->isPlaying() && editTime >= 0.0) || rendering;
        if (!playing)
            inputParams.playMode = brwPlayStopped;
        else
        {
            // Any step backwards is a jump, as is one forwards beyond the window. With a window of
            // 0.072 s, going from 10.0 to 10.012 keeps playing, while 9.5 or 10.2 repositions the
            // device.
            const bool jumped = lastEditTime > editTime || lastEditTime < editTime - jumpWindow;
            inputParams.playMode = jumped ? brwPlayRepositionAndPlay : brwPlayKeepPlaying;
            lastEditTime = editTime;
        }

        inputParams.loopStart = loopStart.load();
        inputParams.loopEnd = loopEnd.load();
        // A render runs straight through, so the device is told not to loop.
        inputParams.loopOn = (loopOn.load() != 0 && !rendering) ? 1u : 0u;

        outputParams.events.count = 0;
        std::memset(outputParams.servedChannels, 0, sizeof(outputParams.servedChannels));

        if (numPending > 0)
        {
            // These events were left by earlier renderBlock() calls, in the order the filters ran,
            // so they need sorting by frame; order keeps equal frames in sequence.
            std::sort(pendingEvents.begin(), pendingEvents.begin() + numPending,
                      [](const Pending& a, const Pending& b) {
                          return a.event.midi.frame < b.event.midi.frame
                                 || (a.event.midi.frame == b.event.midi.frame && a.order < b.order);
                      });
            for (int i = 0; i < numPending && inputParams.events.count < brwInputEventCapacity; ++i)
                inputEvents[inputParams.events.count++] = pendingEvents[(size_t) i].event;
            // Events that did not fit into this drive are dropped here rather than carried over.
            numPending = 0;
        }

        // the first stopped drive sends nothing that was meant for playing
        if (wasPlaying != 0 && !playing)
            inputParams.events.count = 0;
        // Only the first drive after playback stops is emptied; later stopped drives pass MIDI on
        // again.
        wasPlaying = playing ? 1 : 0;

        // events timed in a longer block than this one still land inside it
        for (uint32 i = 0; i < inputParams.events.count; ++i)
            inputEvents[i].midi.frame = std::min(inputEvents[i].midi.frame, (int32) frames - 1);

        drive();
    }

    // Placed after the drive, so MIDI of a shared device, even from the filter that drove it,
    // waits for the next drive. This treats the filters alike, whichever runs first.
    if (midi != nullptr && uses > 1)
    {
        for (int i = 0; i < midi->size(); ++i)
        {
            auto* m = midi->getUnchecked(i);
            if (m == nullptr)
                continue;
            BrwEvent e;
            if (!makeEvent(*m, sampleRate, numSamples, bus, channel, e))
                continue;
            if (numPending < (int) pendingEvents.size())
                pendingEvents[(size_t) numPending++] = { e, pendingOrder++ };
            else
                ++droppedEvents;
        }
        midi->clear(true);
    }

    // Only the first caller in a round reads the device's events, so they are not delivered twice.
    // It follows the clearing of midi above, which would otherwise wipe them.
    if (drivesThisBlock.fetch_add(1) + 1 == 1)
        readOutputEvents(midi);

    if (dest != nullptr)
    {
        const int frames = std::min(numSamples, buffer.getNumSamples());
        const int sides[2] = { leftChannel, rightChannel };
        for (int side = 0; side < 2 && side < dest->getNumChannels(); ++side)
        {
            const int c = sides[side];
            // The bit test also rejects channels outside the valid range before channelMap is
            // indexed. A skipped side leaves dest as it was.
            if (!bitIsSet(outputParams.servedChannels, c) || channelMap[c] < 0
                || channelMap[c] >= buffer.getNumChannels())
                continue;
            if (startSample < 0 || startSample + frames > dest->getNumSamples())
                continue;
            dest->copyFrom(buffer, side, startSample, channelMap[c], 0, frames);
        }
    }
}

// Runs under the lock in both callers. MIDI goes into the given array, or is dropped when that is
// null; transport requests are only stored and flagged, leaving the edit to applyRequests().
void ReWireDevice::readOutputEvents(MidiMessageArray* midi) noexcept
{
    // read no more than the buffer holds, whatever count the library gives
    const int count = (int) std::min(outputParams.events.count, (uint32) outputEventCapacity);
    for (int i = 0; i < count; ++i)
    {
        const BrwEvent& e = outputEvents[(size_t) i];
        switch (e.type)
        {
            case brwEventMidi:
                if (midi != nullptr)
                {
                    const int status = e.midi.status & 0xf0;
                    if (status < 0x80 || status > 0xe0)
                        break;
                    const int byte1 = status | (e.midi.channel & 0x0f);
                    // Program change and channel pressure carry a single data byte, so they need
                    // the shorter message.
                    if (status == 0xc0 || status == 0xd0)
                        midi->addCopy(MidiMessage(byte1, e.midi.data1 & 0x7f, 0.0), 0.0);
                    else
                        midi->addCopy(MidiMessage(byte1, e.midi.data1 & 0x7f, e.midi.data2 & 0x7f, 0.0), 0.0);
                }
                break;

            case brwEventReposition:
                if (e.request.position >= 0)
                {
                    repositionBeats.store((double) e.request.position / ticksPerQuarter);
                    repositionPending.store(true, std::memory_order_release);
                }
                break;

            case brwEventSignature:
                if (e.request.value1 >= 1 && e.request.value1 <= maxNumerator && e.request.value2 >= 1
                    && e.request.value2 <= maxDenominator)
                {
                    // The count is odd while the pair is being written and even once it is
                    // complete. This keeps applyRequests() from mixing two requests, such as
                    // reading 3/8 while 3/4 changes to 6/8.
                    requestSequence.fetch_add(1);
                    requestedNumerator.store(e.request.value1);
                    requestedDenominator.store(e.request.value2);
                    requestSequence.fetch_add(1);
                    signaturePending.store(true, std::memory_order_release);
                }
                break;

            case brwEventTempo:
                // Accepts 20000 to 300000, which is 20 to 300 bpm. A single atomic value needs no
                // sequence count.
                if (e.request.value1 >= (int) (minBpm * 1000.0) && e.request.value1 <= (int) (maxBpm * 1000.0))
                {
                    requestedTempo.store(e.request.value1);
                    tempoPending.store(true, std::memory_order_release);
                }
                break;

            case brwEventLoop:
                if (e.loop.start >= 0 && e.loop.end >= 0)
                {
                    // The three loop values belong together, so they use the same odd and even
                    // count as the time signature.
                    requestSequence.fetch_add(1);
                    loopStart.store(e.loop.start);
                    loopEnd.store(e.loop.end);
                    loopOn.store(e.loop.on != 0 ? 1 : 0);
                    requestSequence.fetch_add(1);
                    loopPending.store(true, std::memory_order_release);
                }
                break;

            // A flag, not a queue: several play requests before the next tick act as one.
            case brwEventPlay: playPending.store(true, std::memory_order_release); break;
            case brwEventStop: stopPending.store(true, std::memory_order_release); break;
            default: break;
        }
    }
}

//==============================================================================
void ReWireDevice::timerTick()
{
    // Requests that the idle drive below picks up are applied on the next tick.
    applyRequests();
    idleDriveIfNeeded();
}

void ReWireDevice::applyRequests()
{
    // Drops a pointer to an edit that no longer exists before the code below uses it.
    if (edit != nullptr && !Selectable::isValid(edit))
        edit = nullptr;

    // a request being rewritten right now waits for the next tick
    const uint32 sequenceBefore = requestSequence.load();
    const int numerator = requestedNumerator.load(), denominator = requestedDenominator.load();
    const int64 start = loopStart.load(), end = loopEnd.load();
    const int on = loopOn.load();
    // The values copied above are consistent only if the count was even and has not moved since.
    // Otherwise the signature and loop flags stay raised for a later tick.
    const bool steady = (sequenceBefore & 1u) == 0 && requestSequence.load() == sequenceBefore;

    // Device tempo and signature apply only to an edit with exactly one tempo setting. With more,
    // the request is discarded, since its flag is already down.
    auto singleTempo = [this]() -> TempoSetting* {
        if (edit == nullptr || edit->getTempoSequence().getNumTempos() != 1)
            return nullptr;
        return edit->getTempoSequence().getTempo(0);
    };

    if (steady && signaturePending.exchange(false, std::memory_order_acquire))
    {
        if (auto* t = singleTempo())
            if (numerator >= 1 && numerator <= maxNumerator && denominator >= 1 && denominator <= maxDenominator)
            {
                auto& um = edit->getUndoManager();
                // A new transaction before and after the change makes it an undo step of its own.
                um.beginNewTransaction(String());
                t->setTimeSignatureText(String(numerator) + "/" + String(denominator), &um);
                um.beginNewTransaction(String());
            }
    }

    if (tempoPending.exchange(false, std::memory_order_acquire))
    {
        const double bpm = requestedTempo.load() / 1000.0;
        if (auto* t = singleTempo())
            if (bpm >= minBpm && bpm <= maxBpm)
            {
                auto& um = edit->getUndoManager();
                um.beginNewTransaction(String());
                t->setBpm(bpm, &um);
                um.beginNewTransaction(String());
            }
    }

    // Device requests and the edit's own loop share the same atomics. While a request is still
    // waiting, the edit's loop is therefore not copied in, as that would overwrite it.
    if (steady && loopPending.exchange(false, std::memory_order_acquire))
    {
        if (edit != nullptr && start >= 0 && end >= 0)
        {
            edit->setLoopPlayback(on != 0);
            // Comes after the tempo changes above, so ticks are converted to time with the tempo
            // just set.
            edit->setMarkIn(quarterNotesToTime(*edit, (double) start / ticksPerQuarter));
            edit->setMarkOut(quarterNotesToTime(*edit, (double) end / ticksPerQuarter));
        }
    }
    else if (!loopPending.load() && edit != nullptr)
    {
        // so the device always hears the edit's own loop
        updateLoopFromEdit();
    }

    const bool onEditScreen = mainWindow != nullptr && mainWindow->isEditScreenShowing() && edit != nullptr;
    auto* transport = TransportControl::getInstance();

    // The flag is taken down before the screen is checked, so a request that arrives off the edit
    // screen is dropped, not played out later. Moving the cursor comes before play, so that a
    // combined request starts from the new position.
    if (repositionPending.exchange(false, std::memory_order_acquire) && onEditScreen)
    {
        const double beats = repositionBeats.load();
        if (std::isfinite(beats) && beats >= 0.0)
        {
            const double t = quarterNotesToTime(*edit, beats);
            if (std::isfinite(t) && t >= 0.0)
                transport->setCursorPosition(t, false, false);
        }
    }
    if (playPending.exchange(false, std::memory_order_acquire) && onEditScreen)
        transport->play();
    // Handled last: when play and stop are both pending in one tick, the transport ends up
    // stopped.
    if (stopPending.exchange(false, std::memory_order_acquire) && onEditScreen)
        transport->stop(false, false);
}

void ReWireDevice::idleDriveIfNeeded()
{
    // A handle of 0, as left by clearHandle(), must not be driven.
    if (handle == 0 || Time::getMillisecondCounter() - lastDriveTime <= 400)
        return;

    const ScopedLock sl(lock);
    // Checked again under the lock, because an audio block may have driven the device while this
    // thread waited for it.
    if (Time::getMillisecondCounter() - lastDriveTime <= 400)
        return;
    // The device is being told to stop here, so the next stopped block need not discard its
    // events.
    wasPlaying = 0;
    inputParams.events.count = 0;
    inputParams.playMode = brwPlayStopped;
    inputParams.loopStart = loopStart.load();
    inputParams.loopEnd = loopEnd.load();
    inputParams.loopOn = loopOn.load() != 0 ? 1u : 0u;
    outputParams.events.count = 0;
    drive();
    // There is no filter's MIDI array to fill here, but transport requests still get through, so
    // the device can ask for play while no audio block runs.
    readOutputEvents(nullptr);
}
