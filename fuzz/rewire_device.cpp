// Fuzzes the ReWire host against a library that answers with arbitrary
// bytes: the device list, channel counts and names, output event counts and
// events, served channels, bus, channel and note information. The input's
// first two bytes give the length of a FILTER element that follows (the
// filter as read from an edit); the rest feeds the library's answers, which
// repeat zeros once used up. The filter is attached to an edit, prepared
// and driven for a few blocks with MIDI, its device's requests applied and
// its properties read. Rules: nothing the host sends has a bus above 254, a
// channel above 15, a frame outside the block or more than 200 events; the
// edit's tempo stays within its limits and no mark or cursor goes negative.
// Inputs beyond 64 KB are passed over.
#include "filters/FilterManager.h"
#include "filters/rewire/ReWireDevice.h"
#include "filters/rewire/ReWireFilter.h"
#include "filters/rewire/ReWireLibrary.h"
#include "filters/rewire/ReWireSystem.h"
#include "fuzz/FuzzHome.h"
#include "library/audio/MidiMessage.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"
#include "playback/SampleBuffer.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
constexpr size_t maxInputSize = 65536;
constexpr int blockSize = 128;

// The library's entries are plain functions with no context argument, so the input they answer
// from has to live at file scope. The pointer borrows the fuzzer's buffer and is set afresh for
// each input.
const uint8_t* bytes = nullptr;
size_t numBytes = 0, position = 0;
// While false, questions about closing are answered from the input and may be refused. Once true
// they all succeed without using any bytes, so the final shutdown has a known outcome.
bool closing = false;

uint8_t next() { return position < numBytes ? bytes[position++] : 0; }

// Builds the value with the first byte highest: 00 00 01 02 gives 258, and four FF bytes give -1.
// A value cut off by the end of the input is filled up with zeros.
int32_t next32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | next();
    return (int32_t) v;
}

/** Mostly success, sometimes any code. */
int32_t result()
{
    // Bytes 0 to 199 mean success and 200 to 255 are returned as the code itself. A used-up input
    // therefore reads as success.
    const uint8_t b = next();
    return b < 200 ? brwResultOk : (int32_t) b;
}

void fillName(char* dest, size_t capacity)
{
    // The length may reach capacity + 7, so a name can fill its whole field with no terminating
    // zero. With a capacity of 32, a byte of 39 gives 39 and all 32 places are written. Setting
    // bit 0x20 keeps zeros out of the text, so it cannot end early.
    const size_t n = next() % (capacity + 8);
    for (size_t i = 0; i < capacity; ++i)
        dest[i] = i < n ? (char) (next() | 0x20) : 0;
}

int32_t fOpen(int32_t, int32_t) { return result(); }
int32_t fCount(int32_t* n)
{
    // Half of the byte values give a believable count of 0 to 3, the others any 32-bit number,
    // negative ones included.
    const uint8_t b = next();
    *n = b < 128 ? (int32_t) (b % 4) : next32();
    return result();
}
int32_t fInfo(int32_t, BrwDeviceInfo* info)
{
    fillName(info->name, sizeof(info->name));
    const uint8_t b = next();
    // The count is drawn separately from the number of names filled in below, so a device may
    // claim seven channels and name none, or the reverse. Names not reached stay as the caller
    // left them.
    info->channelCount = b < 200 ? (int32_t) (b % 8) : next32();
    const int named = next() % 8;
    for (int c = 0; c < named; ++c)
        fillName(info->channelNames[c], sizeof(info->channelNames[c]));
    info->maxOutputEvents = next() < 128 ? (int32_t) next() : next32();
    return result();
}
int32_t fOpenDevice(int32_t, int32_t* h)
{
    *h = next32();
    return result();
}

// Checks the host's request before answering it, because the loops below trust the frame and event
// counts.
int32_t fDrive(int32_t, BrwDriveInput* in, BrwDriveOutput* out)
{
    // what the host sends
    check(in->events.count <= brwInputEventCapacity && in->events.capacity == brwInputEventCapacity);
    check(in->framesToRender <= (uint32_t) blockSize);
    check(in->playMode <= brwPlayRepositionAndPlay);
    for (uint32_t i = 0; i < in->events.count; ++i)
    {
        const BrwMidiEvent& e = in->events.events[i].midi;
        check(e.type == brwEventMidi && e.bus <= 254 && e.channel <= 15);
        // The status must carry no channel in its low four bits, as the channel has its own field:
        // 0x90 with channel 3 passes, 0x93 does not.
        check(e.status >= 0x80 && e.status <= 0xe0 && (e.status & 0x0f) == 0);
        // With no frames to render no frame number can pass, so such a call must bring no events.
        check(e.frame >= 0 && (uint32_t) e.frame < in->framesToRender);
    }
    check(out->events.capacity >= brwMinOutputEventCapacity && out->events.capacity <= 4096);

    // what a device answers
    for (int w = 0; w < brwChannelWords; ++w)
        out->servedChannels[w] = (uint32_t) next32();
    // Only channels that were both requested and given a buffer are written; channel 37 is bit 5
    // of word 1. The served mask above is independent of this, so it may claim channels that were
    // never filled. Samples lie between 0 and 1, so a non-finite output cannot come from here.
    for (int c = 0; c < brwMaxChannels; ++c)
        if (in->audioBuffers[c] != nullptr && ((in->requestedChannels[c / 32] >> (c % 32)) & 1u))
            for (uint32_t i = 0; i < in->framesToRender; ++i)
                in->audioBuffers[c][i] = (float) next() / 255.0f;
    const uint32_t n = next() % 16;
    for (uint32_t i = 0; i < n && i < out->events.capacity; ++i)
        for (auto& b : out->events.events[i].bytes)
            b = next();
    // the count may be anything
    out->events.count = next() < 128 ? n : (uint32_t) next32();
    return result();
}

void fIdle() {}
int32_t fEventInfo(int32_t, BrwEventInfo* info)
{
    for (auto& w : info->usedBuses)
        w = (uint32_t) next32();
    return result();
}
int32_t fBusInfo(int32_t, int32_t, BrwBusInfo* info)
{
    info->usedChannels = (uint32_t) next32();
    fillName(info->name, sizeof(info->name));
    return result();
}
int32_t fChannelInfo(int32_t, int32_t, int32_t, BrwChannelInfo* info)
{
    fillName(info->name, sizeof(info->name));
    return result();
}
int32_t fNoteInfo(int32_t, int32_t, int32_t, int32_t, BrwNoteInfo* info)
{
    info->hasName = next32();
    fillName(info->name, sizeof(info->name));
    return result();
}
int32_t fPanel(int32_t) { return result(); }
// Serves both the panel question and the permission to close a device, as the two share a
// signature.
int32_t fYesNo(int32_t, int32_t* yes)
{
    *yes = closing ? 1 : next() & 1;
    return closing ? brwResultOk : result();
}
int32_t fCloseDevice(int32_t) { return closing ? brwResultOk : result(); }
int32_t fMayClose(int32_t* yes)
{
    *yes = closing ? 1 : next() & 1;
    return closing ? brwResultOk : result();
}
int32_t fClose() { return closing ? brwResultOk : result(); }

const ReWireLibrary& fakeLibrary()
{
    // The host is handed this object's address, so it is static and outlives every input.
    static const ReWireLibrary lib = [] {
        ReWireLibrary l;
        l.open = fOpen;
        l.getDeviceCount = fCount;
        l.getDeviceInfo = fInfo;
        l.openDevice = fOpenDevice;
        l.setAudioInfo = fOpen;
        l.driveAudio = fDrive;
        l.idle = fIdle;
        l.getEventInfo = fEventInfo;
        l.getBusInfo = fBusInfo;
        l.getChannelInfo = fChannelInfo;
        l.getNoteInfo = fNoteInfo;
        l.launchPanel = fPanel;
        l.quitPanel = fPanel;
        l.isPanelRunning = fYesNo;
        l.mayCloseDevice = fYesNo;
        l.closeDevice = fCloseDevice;
        l.mayClose = fMayClose;
        l.close = fClose;
        return l;
    }();
    return lib;
}

void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("rewire-device");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        // Installed once per process; from one input to the next only the bytes behind the answers
        // change.
        ReWireLibrary::setLibraryForTesting(&fakeLibrary());
        return true;
    }();
    (void) done;
}

std::unique_ptr<XmlElement> parse(const std::string& text)
{
    // The text is passed without its length, so the XML ends at the first zero byte.
    XmlParser parser { String(text.c_str()) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > maxInputSize || size < 2)
        return 0;
    setUpOnce();

    // The length is clipped to what is there. In a 10-byte input, a prefix of 00 05 gives 5 bytes
    // of XML and 3 for the library, while FF FF gives 8 and none.
    const size_t xmlLength = std::min(size - 2, (size_t) ((data[0] << 8) | data[1]));
    const std::string xmlText(reinterpret_cast<const char*>(data + 2), xmlLength);
    bytes = data + 2 + xmlLength;
    numBytes = size - 2 - xmlLength;
    position = 0;
    closing = false;

    {
        // This block ends the edit's life before the library is shut down.
        Edit edit { MediaObjectPtr() };
        auto root = parse(xmlText);
        AudioFilterPtr made;
        if (root != nullptr && root->getTagName().equalsIgnoreCase("FILTER"))
        {
            // The type is overwritten so that any FILTER element yields the filter under test,
            // which the cast below insists on; its other attributes stay as they came.
            root->setAttribute("type", "ReWire");
            made = FilterManager::createFilterFromXml(*root, &edit);
        }
        else
            made = FilterManager::createNewFilter("ReWire");
        auto* f = dynamic_cast<ReWireFilter*>(made.get());
        check(f != nullptr);
        check(f->getBus() >= 0 && f->getBus() <= 254 && f->getChannel() >= 0 && f->getChannel() <= 15);
        f->setOwner(&edit, nullptr, nullptr);
        f->editAttached();
        // A device is picked only if attaching left the filter without one. The count is tested
        // first because it is the divisor of the remainder.
        if (f->getDevice() == nullptr)
            if (auto* system = ReWireSystem::getInstanceIfOpen())
                if (system->getNumDevices() > 0)
                    f->setDevice(system->getDeviceNames()[next() % system->getNumDevices()]);
        // The numbers run from -8 to 247, so bus and channel are also tried below zero, and the
        // channel far above 15. What gets through meets the limits in fDrive.
        f->setPropertyValue("midi bus", String((int) next() - 8) + ". x");
        f->setPropertyValue("channel", String((int) next() - 8) + ". y");
        f->initialise(44100.0, blockSize);

        SampleBuffer buffer(2, blockSize);
        MidiMessageArray midi;
        TempoSequencePosition pos(edit.getTempoSequence());
        PlayHead::getInstance()->play(0.0, 1000.0, false);
        for (int block = 0; block < 4; ++block)
        {
            const double t = block * (double) blockSize / 44100.0;
            pos.setTime(t);
            ReWireSystem::updateTempo(pos);
            const int numMessages = next() % 8;
            // Times run from -0.0064 to 0.0191 seconds while a full block lasts about 0.0029, so
            // messages fall before, inside and after it. Statuses cover 0x80 to 0xFF, system
            // messages included.
            for (int i = 0; i < numMessages; ++i)
                midi.addCopy(MidiMessage(0x80 | (next() & 0x7f), next() & 0x7f, next() & 0x7f, 0.0),
                             (next() - 64) / 10000.0);
            // Anything from an empty block to the full 128 samples.
            const int numSamples = next() % (blockSize + 1);
            f->applyToBuffer(&buffer, 0, numSamples, &midi, 0.0, t);
            for (int i = 0; i < numSamples; ++i)
                check(std::isfinite(buffer.getReadPointer(0)[i]) && std::isfinite(buffer.getReadPointer(1)[i]));
            // Emptied so that the next block carries only its own messages.
            midi.clear(true);

            if (auto* d = f->getDevice())
            {
                d->applyRequests();
                d->idleDriveIfNeeded();
            }
        }
        PlayHead::getInstance()->stop();

        f->updateLists();
        // The results are dropped; the point is that names without a terminator and arbitrary
        // answers can be read at all.
        String name;
        f->getNameForMidiNote(next(), 0, name);
        for (const char* p : { "device", "left channel", "right channel", "midi bus", "channel", "warning" })
            f->getPropertyValue(p);
        f->deinitialise();

        auto& tempos = edit.getTempoSequence();
        for (int i = 0; i < tempos.getNumTempos(); ++i)
        {
            auto* t = tempos.getTempo(i);
            check(t->bpm >= 20.0 && t->bpm <= 300.0);
            check(t->numerator >= 1 && t->numerator <= 32 && t->denominator >= 1 && t->denominator <= 64);
        }
        check(edit.getMarkIn() >= 0.0 && edit.getMarkOut() >= 0.0 && edit.getCursorPosition() >= 0.0);
        // The filter is let go while the edit still exists and the library may still refuse
        // requests.
        made = nullptr;
    }

    closing = true;
    // Every closing call now succeeds, so a failure here is the host's own. It also keeps this
    // input's devices from reaching the next one.
    check(ReWireSystem::shutDown());
    return 0;
}
