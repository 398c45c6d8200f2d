// Fuzzes a MIDI input's and output's stored settings and the turning of a take
// into clips: "midiin_", "midiout_" and "keyNote" texts from the bytes are
// loaded into devices, then a take with times, marks, loop and punch from the
// same bytes is applied to a small edit. Nothing may crash or hang, times
// stay finite and clips stay within the edit's limits.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "platform/midi/VirtualMidiBackend.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("midi-device-settings");
        MessageManager::getInstance();
        auto* backend = new platform::midi::VirtualBackend();
        backend->addSource("Fuzz In");
        backend->addDestination("Fuzz Out");
        platform::midi::setBackend(backend);
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

/** Reads the bytes in order; past the end everything reads as zero. */
struct Reader
{
    const uint8_t* data;
    size_t size, pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string text()
    {
        const size_t n = byte();
        std::string s;
        for (size_t i = 0; i < n && pos < size; ++i)
            s += (char) data[pos++];
        return s;
    }
    /** A time from -10 s to about 650 s, with extremes now and then. */
    double time()
    {
        const int kind = byte();
        if (kind == 255)
            return 1.0e12;
        if (kind == 254)
            return 1.0e-12;
        return ((kind << 8) | byte()) / 100.0 - 10.0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    Reader r { data, size };

    setAppSetting("midiin_Fuzz In", String(r.text().c_str()));
    setAppSetting("midiout_Fuzz Out", String(r.text().c_str()));
    UserSettings::getInstance()->setValue("keyNote" + String(r.byte() % 24), String(r.text().c_str()));

    MidiOutputDevice output("Fuzz Out", 0);
    check(output.getPreDelay() >= -250 && output.getPreDelay() <= 250);

    MidiInputDevice input("Fuzz In", 0);
    check(input.getChannel() >= 0 && input.getChannel() <= 16);
    check(input.getProgram() >= 0 && input.getProgram() <= 128);
    check(std::isfinite(input.getManualAdjustMs()));
    input.setEnabled(true);

    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    {
        XmlParser parser { String("<EDIT><TRACK/></EDIT>") };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        edit->restoreFromXml(*e);
    }
    edit->setRecordPunchInOut((r.byte() & 1) != 0);

    const double recordStart = r.time(), recordEnd = r.time(), markIn = r.time(), markOut = r.time();
    const bool looped = (r.byte() & 1) != 0;

    input.prepareToRecord(0.0, 44100.0, 512);
    input.startRecording();
    const double counterSeconds = Time::getMillisecondCounter() / 1000.0;
    input.setStreamTime(0.0);
    const int numEvents = r.byte() % 64;
    for (int i = 0; i < numEvents; ++i)
    {
        const uint8_t status = r.byte(), d1 = r.byte() & 0x7f, d2 = r.byte() & 0x7f;
        MidiMessage m = (status & 0xf0) == 0xf0 ? MidiMessage(status) : MidiMessage(status | 0x80, d1, d2);
        m.setTimeStamp(counterSeconds + r.time());
        input.midiMessageReceived(m);
    }
    input.stopRecording();
    input.applyRecordingToEdit(edit->getTrack(0), recordStart, recordEnd, looped, markIn, markOut, false);

    auto* track = edit->getTrack(0);
    for (int i = 0; i < track->getNumClips(); ++i)
    {
        auto* c = track->getClip(i);
        check(std::isfinite(c->getStart()) && std::isfinite(c->getLength()));
        check(c->getStart() >= 0.0 && c->getStart() + c->getLength() <= Clip::maximumEndTime + 1.0e-6);
    }
    input.setEnabled(false);
    return 0;
}
