// Standard MIDI files dropped on an edit become MIDI lists and a tempo map.
// Whatever the bytes, the lists must be sorted and inside their limits, the
// map finite, and each list must survive its own XML unchanged.
#include "library/audio/MidiFile.h"
#include "library/core/MemoryInputStream.h"
#include "midi/MidiList.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{
// Imports the input bytes as a MIDI file and aborts the process when a result breaks a rule, so
// that the fuzzer records the input. The entry point loads the bytes into lists and tempo arrays,
// parses them again with MidiFile to bound the number of lists, tests the tempo arrays index by
// index, then passes the lists one by one to checkList. A refused file ends the run early, once it
// is shown to have left no lists or tempo beats.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkList(const MidiList& list)
{
    check(list.getChannel() >= 1 && list.getChannel() <= MidiList::sysexChannel);
    check(!list.isEmpty());

    // One set per kind: a note and a controller may share an id here, two notes may not.
    std::set<int> noteIds, controllerIds, sysexIds;
    for (int i = 0; i < list.getNumNotes(); ++i)
    {
        const MidiNote& n = *list.getNote(i);
        check(std::isfinite(n.startBeat) && std::isfinite(n.lengthInBeats) && n.lengthInBeats >= 0.0);
        check(n.noteNumber <= 127 && n.velocity <= 127);
        check(i == 0 || list.getNote(i - 1)->startBeat <= n.startBeat);
        check(noteIds.insert(n.id).second);
    }
    for (int i = 0; i < list.getNumControllerEvents(); ++i)
    {
        const MidiControllerEvent& c = *list.getControllerEvent(i);
        check(std::isfinite(c.beat) && c.value >= 0 && c.value <= 16383);
        check(i == 0 || list.getControllerEvent(i - 1)->beat <= c.beat);
        check(controllerIds.insert(c.id).second);
    }
    for (int i = 0; i < list.getNumSysexEvents(); ++i)
    {
        const MidiSysexEvent& s = *list.getSysexEvent(i);
        check(std::isfinite(s.getBeat()));
        check(i == 0 || list.getSysexEvent(i - 1)->getBeat() <= s.getBeat());
        check(sysexIds.insert(s.id).second);
    }

    // what an edit stores reads back as the same element
    std::unique_ptr<VOKA::XmlElement> first(list.createXml());
    MidiList copy(1);
    copy.restoreFromXml(first.get());
    std::unique_ptr<VOKA::XmlElement> second(copy.createXml());
    // XML is compared with XML, so a value that createXml leaves out would not show up as a
    // difference.
    check(first->isSameAs(second.get(), false));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    VOKA::OwningArray<MidiList> lists;
    VOKA::Array<double> tempoBeats, tempoBpm;
    VOKA::Array<int> numerators, denominators;
    VOKA::MemoryInputStream in(data, (VOKA::int64) size, false);
    const bool loaded = MidiList::loadMidiFile(in, lists, tempoBeats, tempoBpm, numerators, denominators);

    if (!loaded)
    {
        check(lists.isEmpty() && tempoBeats.isEmpty());
        return 0;
    }

    VOKA::MidiFile file;
    VOKA::MemoryInputStream again(data, (VOKA::int64) size, false);
    check(file.readFrom(again));
    // The bound allows one list per track for each channel number from 1 to sysexChannel, so two
    // tracks allow 2 * sysexChannel lists.
    check(lists.size() <= file.getNumTracks() * MidiList::sysexChannel);

    // The loop below indexes all four arrays by tempoBeats.size(), so their sizes have to agree
    // first.
    check(tempoBpm.size() == tempoBeats.size() && numerators.size() == tempoBeats.size()
          && denominators.size() == tempoBeats.size());
    for (int i = 0; i < tempoBeats.size(); ++i)
    {
        check(std::isfinite(tempoBeats[i]) && tempoBeats[i] >= 0.0);
        // Strictly rising: two entries on one beat fail, whereas notes on one beat pass in
        // checkList.
        check(i == 0 || tempoBeats[i - 1] < tempoBeats[i]);
        check(std::isfinite(tempoBpm[i]) && tempoBpm[i] > 0.0);
        check(numerators[i] > 0 && denominators[i] > 0);
    }

    for (auto* list : lists)
        checkList(*list);

    lists.clear(true);
    return 0;
}
