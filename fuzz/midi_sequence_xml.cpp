// Fuzzes a MIDI clip's element: a CLIP with its MIDISEQUENCE, QUANTISATION
// and GROOVE (with a GROOVETEMPLATE) from arbitrary bytes, read into a clip
// of a small edit at 120 bpm. The list must come out sorted, in range and with
// unique ids; writing and reading again must give the same element; and the
// playback sequence must hold finite, non-negative times and only whole
// system-exclusive messages.
#include "fuzz/FuzzHome.h"
#include "library/audio/MidiMessageSequence.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "midi/MidiClip.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/GrooveTemplateManager.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

using namespace VOKA;

namespace
{
// Reads a CLIP element into a real clip, checks its list and playback events, writes it out, reads
// that back and compares the two written forms. The edit is built once and shared by all inputs,
// so each run that adds clips takes them off track 0 again and puts the groove setting back. Input
// that does not parse, or holds no CLIP within reach of findTag, ends the run before the edit is
// touched.
Edit* theEdit = nullptr;
// Taken once during set-up, before an input has been read, and written back after each run that
// reaches the end.
XmlElement* defaultGrooves = nullptr;

void setUpOnce()
{
    // The initialiser of a function-local static runs once, so later calls cost nothing. The
    // scratch home comes first so that the settings read further down belong to it.
    static const bool done = [] {
        fuzzsupport::useScratchHome("midi-sequence-xml");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        theEdit = new Edit(MediaObjectPtr());
        XmlElement empty("EDIT");
        theEdit->restoreFromXml(empty);
        defaultGrooves = UserSettings::getInstance()->getXml("GrooveTemplates");
        return true;
    }();
    (void) done;
}

using fuzzsupport::check;

std::string textOf(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8").toCString(); }

// Searches depth first and returns the first match in document order, which may be the starting
// element itself. The tag is compared before the depth is tested, so a match nine levels below the
// root is still found and one ten levels below is not; the limit bounds the recursion on deeply
// nested input.
const XmlElement* findTag(const XmlElement& e, const char* tag, int depth = 0)
{
    if (e.matchesTag(tag))
        return &e;
    if (depth > 8)
        return nullptr;
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (auto* found = findTag(*c, tag, depth + 1))
            return found;
    return nullptr;
}

// Works on a copy, so the caller's element keeps its attributes. Forcing the type to "midi" lets
// input with another type, or none, still reach the MIDI code. The result is a raw pointer that
// relies on the track to keep the clip alive, so it must not be used after removeClip.
MidiClip* readClip(const XmlElement& element, Track& track)
{
    XmlElement copy(element);
    copy.setAttribute("type", "midi");
    copy.removeAttribute("mediaId"); // always a new clip
    auto clip = Clip::createFromXml(copy, nullptr, track.getMediaId().getProjectId());
    check(clip != nullptr);
    track.addClip(clip.get());
    return dynamic_cast<MidiClip*>(clip.get());
}

void checkList(const MidiList& list)
{
    // One set serves all three kinds, so a note and a controller event with the same id fail as
    // well as two notes would.
    std::set<int> ids;
    check(list.getChannel() >= 1 && list.getChannel() <= MidiList::sysexChannel);

    for (int i = 0; i < list.getNumNotes(); ++i)
    {
        const auto* n = list.getNote(i);
        check(std::isfinite(n->startBeat) && std::isfinite(n->lengthInBeats) && n->lengthInBeats >= 0.0);
        check(n->noteNumber <= 127 && n->velocity <= 127);
        if (i > 0)
            check(list.getNote(i - 1)->startBeat <= n->startBeat);
        check(ids.insert(n->id).second);
    }
    for (int i = 0; i < list.getNumControllerEvents(); ++i)
    {
        const auto* e = list.getControllerEvent(i);
        check(std::isfinite(e->beat));
        check(e->value >= 0 && e->value <= 16383);
        if (i > 0)
            check(list.getControllerEvent(i - 1)->beat <= e->beat);
        check(ids.insert(e->id).second);
    }
    for (int i = 0; i < list.getNumSysexEvents(); ++i)
    {
        const auto* e = list.getSysexEvent(i);
        check(std::isfinite(e->getBeat()));
        if (i > 0)
            check(list.getSysexEvent(i - 1)->getBeat() <= e->getBeat());
        check(ids.insert(e->id).second);
    }
}

void checkPlayback(const MidiClip& clip)
{
    MidiMessageSequence sequence;
    clip.getMidiList().addToPlaybackSequence(sequence, clip);

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEvent(i)->message;
        check(std::isfinite(m.getTimeStamp()) && m.getTimeStamp() >= 0.0);
        // Has to hold before bytes[0] is read below.
        check(m.getRawDataSize() > 0);
        const auto* bytes = m.getRawData();
        // Anything from 0xf0 up must be a complete system-exclusive message: f0 7e f7 passes,
        // while a lone f8 or an f0 without its closing f7 fails.
        if (bytes[0] >= 0xf0)
        {
            check(bytes[0] == 0xf0 && m.getRawDataSize() >= 2 && bytes[m.getRawDataSize() - 1] == 0xf7);
            for (int b = 1; b < m.getRawDataSize() - 1; ++b)
                check(bytes[b] < 0x80);
        }
    }
}

void removeClip(MidiClip* clip)
{
    if (auto* track = clip->getTrack())
        track->removeClip(clip, false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size > 200000)
        return 0;

    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root == nullptr)
        return 0;
    const XmlElement* clipElement = findTag(*root, "CLIP");
    if (clipElement == nullptr)
        return 0;

    Track& track = *theEdit->getTrack(0);
    auto* clip = readClip(*clipElement, track);
    check(clip != nullptr);
    checkList(clip->getMidiList());
    check(clip->getVolumeDb() >= -40.0f && clip->getVolumeDb() <= 0.0f);
    checkPlayback(*clip);

    std::unique_ptr<XmlElement> first(clip->createXml());
    // Each reading makes a new clip, so the mediaId is dropped from both sides before they are
    // compared.
    first->removeAttribute("mediaId");
    auto* again = readClip(*first, track);
    checkList(again->getMidiList());
    std::unique_ptr<XmlElement> second(again->createXml());
    second->removeAttribute("mediaId");
    // The input's own element is not part of the comparison: the first reading may correct values,
    // but what it writes must then stay the same through a second reading.
    check(textOf(*first) == textOf(*second));

    removeClip(clip);
    removeClip(again);

    // Grooves a clip brought with it are forgotten, so runs stay independent.
    if (auto* manager = GrooveTemplateManager::getInstance())
    {
        // The setting is restored before the reload, so that the manager does not pick up the
        // grooves of this input again.
        UserSettings::getInstance()->setXml("GrooveTemplates", *defaultGrooves);
        manager->reload();
    }
    return 0;
}
