#include "filters/AudioFilter.h"
#include "midi/MidiList.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/ProjectManager.h"
#include "model/TempoCommands.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "wave/WaveAudioClip.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
/** Clip sets from the clipboard are outside bytes: times must stay finite and
    track offsets small enough that the track limit, not an overflow, ends them. */
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

/** The tempo at a whole beat on the line a ramp runs along (its steps only
    come near it), so that a setting made there carries the ramp on as it ran. */
double tempoOnRampAt(const TempoSequence& map, int beat)
{
    const TempoSetting* s = map.getTempoAtBeat(beat);
    const TempoSetting* next = map.getTempo(map.indexOf(s) + 1);
    if (s->ramped == 0 || next == nullptr || beat == s->startBeat)
        return s->bpm;
    // a ramp too slight for a single step plays the next tempo from its start
    if (s->getEndTime() <= s->startTime)
        return next->bpm;
    return s->bpm + (next->bpm - s->bpm) * (beat - s->startBeat) / (double) (next->startBeat - s->startBeat);
}

/** Where the filters of one paste go. The place is found for the first of
    them; each later one goes before the one pasted just before it (the
    clipboard holds copied filters from the back), so a chain comes back in
    the order it was copied from. */
struct FilterPastePlace
{
    bool found = false;
    TrackPtr track; // before index in this track's chain
    int index = 0;
    ClipPtr clip; // else appended to this clip's filters
    std::vector<AudioFilterPtr> pasted;
};

/** Before a selected filter of one of the edit's tracks, into a selected clip
    that takes filters, else at the head of the paste track. */
void findFilterPastePlace(FilterPastePlace& place, int trackIndex, Edit& edit)
{
    place.found = true;
    Selectable* first =
        (mainWindow != nullptr && mainWindow->getNumSelected() > 0) ? mainWindow->getSelected(0) : nullptr;
    if (auto* selectedFilter = dynamic_cast<AudioFilter*>(first))
    {
        for (int i = 0; i < edit.getNumTracks(); ++i)
            if (Track* t = edit.getTrack(i))
                if (const int index = t->getFilterList().indexOf(selectedFilter); index >= 0)
                {
                    place.track = t;
                    place.index = index;
                    return;
                }
    }
    else if (auto* clip = dynamic_cast<WaveAudioClip*>(first); clip != nullptr && clip->getEdit() == &edit)
    {
        place.clip = clip;
        return;
    }

    if (Track* t = trackIndex >= 0 && trackIndex < edit.getNumTracks() ? edit.getTrack(trackIndex) : nullptr)
        place.track = t;
}

/** A copy of the filter with new ids, at the paste's place. */
void pasteFilter(const XmlElement& element, int trackIndex, Edit& edit, FilterPastePlace& place)
{
    XmlElement holder("PASTE");
    holder.appendChild(new XmlElement(element));
    AudioFilter::giveFiltersNewIds(holder);
    AudioFilterPtr filter(FilterManager::createFilterFromXml(*holder.getFirstChild(), &edit));
    if (filter == nullptr)
        return;

    if (!place.found)
        findFilterPastePlace(place, trackIndex, edit);

    if (auto* clip = dynamic_cast<WaveAudioClip*>(place.clip.get()))
    {
        // a filter the clip refuses is left out, as a drop of it would be
        if (clip->getEdit() == &edit && clip->insertFilter(filter))
            place.pasted.push_back(filter);
        return;
    }

    if (Track* t = place.track.get(); t != nullptr && edit.indexOfTrack(t) >= 0)
    {
        auto& list = t->getFilterList();
        list.insertFilter(filter, std::min(place.index, list.size()), true);
        if (list.indexOf(filter.get()) >= 0) // a full chain takes nothing
        {
            place.index = list.indexOf(filter.get());
            place.pasted.push_back(filter);
        }
    }
}

/** The filters of a paste, and only they, end selected. */
void selectPastedFilters(const FilterPastePlace& place)
{
    if (place.pasted.empty() || mainWindow == nullptr)
        return;
    mainWindow->deselectAll();
    // in their order in the chain: a clip appends each, a track's chain takes
    // each before the one pasted just before it
    std::vector<AudioFilterPtr> inChainOrder(place.pasted);
    if (place.clip == nullptr)
        std::reverse(inChainOrder.begin(), inChainOrder.end());
    for (auto& f : inChainOrder)
        if (f->getEdit() != nullptr)
            mainWindow->select(f.get(), true);
}
} // namespace

void Edit::setPasteLocation(double time, int trackIndex)
{
    pasteTrackIndex = trackIndex;
    pasteTime = std::max(0.0, finiteOr(time, 0.0));
    pasteAfterSelection = false;
}

void Edit::getPasteTarget(int& trackIndex, double& time, bool afterSelectedClips) const
{
    const int numTracks = tracks.size();
    trackIndex = std::clamp(pasteTrackIndex, 0, std::max(0, numTracks - 1));
    time = pasteTime;

    Array<Clip*> selectedClips;
    Array<Track*> selectedTracks;
    if (mainWindow != nullptr)
        for (auto* s : mainWindow->getSelectedItems())
        {
            if (auto* c = dynamic_cast<Clip*>(s); c != nullptr && c->getEdit() == this)
                selectedClips.add(c);
            if (auto* t = dynamic_cast<Track*>(s); t != nullptr && tracks.contains(t))
                selectedTracks.add(t);
        }

    if ((pasteAfterSelection || afterSelectedClips) && !selectedClips.isEmpty())
    {
        double latest = 0.0;
        int lowest = numTracks;
        for (auto* c : selectedClips)
        {
            latest = std::max(latest, c->getEnd());
            lowest = std::min(lowest, c->getTrackIndex());
        }
        time = latest;
        trackIndex = std::max(0, lowest);
    }

    if (!selectedTracks.isEmpty())
    {
        int first = numTracks;
        for (auto* t : selectedTracks)
            first = std::min(first, tracks.indexOf(t));
        trackIndex = first;
        return;
    }

    if (afterSelectedClips)
    {
        if (mainWindow != nullptr && mainWindow->getNumSelected() > 0)
            trackIndex = std::max(0, numTracks - 1);

        if (selectedClips.isEmpty())
        {
            time = std::max(0.0, cursorPosition);
            trackIndex = std::clamp(pasteTrackIndex, 0, std::max(0, numTracks - 1));
        }
        else
            for (auto* c : selectedClips)
            {
                time = std::max(time, c->getEnd());
                trackIndex = std::min(trackIndex, c->getTrackIndex());
            }
    }

    time = snapTime(time);
}

void Edit::pasteFromClipboard(bool afterSelectedClips)
{
    auto* board = Clipboard::getInstance();
    double runningEnd = 0.0;
    bool firstClipSet = true;
    FilterPastePlace filterPlace;

    for (int i = 0; i < board->getNumItems(); ++i)
    {
        const XmlElement* item = board->getItem(i);
        if (item == nullptr)
            continue;

        int trackIndex = 0;
        double time = 0.0;
        getPasteTarget(trackIndex, time, afterSelectedClips);

        if (item->matchesTag("CLIPSET"))
        {
            if (!firstClipSet)
                time = runningEnd;
            firstClipSet = false;
            runningEnd = pasteClipSet(*item, trackIndex, time, true);
        }
        else if (item->matchesTag("TRACKSET"))
        {
            int index = tracks.size();
            if (mainWindow != nullptr)
                for (auto* s : mainWindow->getSelectedItems())
                    if (auto* t = dynamic_cast<Track*>(s); t != nullptr && tracks.contains(t))
                        index = std::min(index, tracks.indexOf(t));
            insertTracksFromXml(*item, index);
        }
        else if (item->matchesTag("FILTER"))
        {
            pasteFilter(*item, trackIndex, *this, filterPlace);
        }
    }
    selectPastedFilters(filterPlace);

    updateLength();
    markAsChanged(false, true);
}

double Edit::pasteClipSet(const XmlElement& clipSet, int trackIndex, double time, bool selectPasted)
{
    const XmlElement* first = clipSet.getFirstChild();
    if (first == nullptr || !first->matchesTag("CLIP"))
        return time;

    int count = 0;
    for (auto* c = first; c != nullptr; c = c->getNextSibling())
        if (c->matchesTag("CLIP"))
            ++count;

    if (selectPasted && mainWindow != nullptr)
        mainWindow->deselectAll();

    double end = time;
    for (auto* c = first; c != nullptr && c->matchesTag("CLIP"); c = c->getNextSibling())
    {
        const double start = c->hasAttribute("start") ? time + finiteOr(c->getAttributeDouble("start"), 0.0) : end;
        const double len = finiteOr(c->getAttributeDouble("length", 0.0), 0.0);
        if (!std::isfinite(start + len))
            continue;
        end = std::max(end, start + len);

        // past the track limit anyway; keeps the sum from overflowing
        const int trackOffset = std::clamp(c->getAttributeInt("trackOffset", 0), -100000, 100000);
        pasteClip(c->getAttribute("name"), c->getAttribute("type"), trackIndex + trackOffset, start, len,
                  finiteOr(c->getAttributeDouble("offset", 0.0), 0.0), MediaId(c->getAttribute("source")),
                  c->findChildWithTag("CLIP"), selectPasted, count == 1);
    }
    return end;
}

Clip* Edit::pasteClip(const String& name, const String& type, int trackIndex, double start, double len, double offset,
                      const MediaId& source, const XmlElement* state, bool selectPasted, bool alignToMark)
{
    if (trackIndex < 0)
        return nullptr;
    ensureNumberOfTracks(trackIndex + 1, true);
    if (trackIndex >= tracks.size())
        return nullptr;

    Track* track = tracks[trackIndex];
    Clip* made = nullptr;
    if (type == "midi")
    {
        if (state != nullptr && state->findChildWithTag("MIDISEQUENCE") != nullptr)
            made = track->insertNewClip(name, type, start, len, offset, source, false, false, state);
        else
            made = unfoldMidiFile(type, trackIndex, start, offset, source, state);
    }
    else if (type == "wave")
    {
        made = track->insertNewClip(name, type, start, len, offset, source, false, alignToMark, state);
    }

    if (selectPasted && made != nullptr && mainWindow != nullptr)
    {
        mainWindow->select(made, true);
        mainWindow->makeSelectionVisible();
        pasteAfterSelection = true;
    }
    return made;
}

void Edit::pasteMediaObjects(const RefCountedArray<MediaObject>& items)
{
    if (items.isEmpty())
        return;

    if (mainWindow != nullptr)
    {
        // the items' own class writes the clip set, as copying them would
        mainWindow->pushSelection();
        mainWindow->deselectAll();
        for (auto* item : items)
            if (item != nullptr)
                mainWindow->select(item, true);
        mainWindow->copySelected();
        mainWindow->popSelection();
        mainWindow->makeSelectionVisible();
    }
    else
    {
        Array<Selectable*> selection;
        for (auto* item : items)
            if (item != nullptr)
                selection.add(item);

        Array<XmlElement*> elements;
        MediaSelectableClass::getInstance()->copyToClipboard(selection, elements);
        auto* board = Clipboard::getInstance();
        board->clear();
        for (auto* e : elements)
        {
            board->addItem(e);
            delete e;
        }
    }

    pasteFromClipboard(false);
}

void Edit::importFiles(const StringArray& paths)
{
    ProjectPtr project(getProject());
    if (project == nullptr)
        return;

    RefCountedArray<MediaObject> imported;
    project->importFiles(paths, imported);
    pasteMediaObjects(imported);
}

void Edit::showImportMenu(bool skipMenu)
{
    ProjectPtr project(getProject());
    if (project == nullptr)
        return;

    RefCountedArray<MediaObject> imported;
    project->showImportMenu(imported, false, skipMenu);
    pasteMediaObjects(imported);
}

Clip* Edit::unfoldMidiFile(const String& type, int trackIndex, double start, double offset, const MediaId& source,
                           const XmlElement* state)
{
    auto item = ProjectManager::getInstance()->findMediaObject(source);
    if (item == nullptr)
        return nullptr;

    OwningArray<MidiList> sequences;
    struct Deleter
    {
        OwningArray<MidiList>& lists;
        ~Deleter() { lists.clear(true); }
    } deleter { sequences };
    Array<double> tempoBeats, tempoBpm;
    Array<int> numerators, denominators;
    if (!MidiList::loadMidiFile(item->getFile(), sequences, tempoBeats, tempoBpm, numerators, denominators))
        return nullptr;

    TempoSequence& tempo = tempoSequence;
    const double startBeat = tempo.timeToBeats(start);
    double endBeat = startBeat;
    for (auto* seq : sequences)
        endBeat = std::max(endBeat, startBeat + seq->getLastBeat());

    if (!tempoBeats.isEmpty() && std::isfinite(endBeat))
    {
        // The import as a whole keeps clips and marks at their beats: a
        // setting put into a ramp steps the ramp anew and moves the times
        // of the beats after it.
        TempoRemapper remapper;
        const bool remapping = TempoSequence::isRemapOnTempo();
        if (remapping)
            remapper.capture(*this);

        // The edit's own tempo and metre take over again where the file ends,
        // on the first whole beat not before its end (settings start on whole
        // beats), so the file's map governs its own span only.
        const double resumeBeat = std::ceil(endBeat - 0.001);
        const auto wholeBeat = [](double beat) {
            return (int) std::clamp(std::nearbyint(beat), 0.0, (double) TempoSetting::maxStartBeat);
        };
        const int firstBeat = wholeBeat(startBeat);

        // Read before anything changes them: the tempo the edit resumes at,
        // and the one a ramp running into the span has reached on the last
        // whole beat before it.
        const double resumeBpm = tempoOnRampAt(tempo, wholeBeat(resumeBeat));
        const bool rampsIn = firstBeat > 0 && tempo.getTempoAtBeat(firstBeat - 1)->ramped != 0;
        const double rampEndBpm = rampsIn ? tempoOnRampAt(tempo, firstBeat - 1) : 0.0;

        tempo.insertTempoAtTime(start, &undoManager);
        const TempoSettingPtr resume = tempo.insertTempoAtTime(tempo.beatsToTime(resumeBeat), &undoManager);
        double removeEnd = tempo.beatsToTime(endBeat - 0.001);
        if (resume != nullptr)
            removeEnd = std::min(removeEnd, resume->startTime);

        tempo.removeTemposBetween(start + 0.001, removeEnd, &undoManager);
        tempo.insertTempoAtTime(start, &undoManager);

        // The file's changes are made on a copy of the map, which has no edit:
        // no undo step, remapping or notice per change. The finished map then
        // replaces the edit's as one step.
        TempoSequence map(tempo);
        if (resume == nullptr || resume->startBeat > firstBeat)
        {
            // A MIDI file has no ramps: the span holds each tempo steady.
            if (auto* first = map.getTempoAtBeat(firstBeat); first->startBeat == firstBeat)
                first->set(first->startBeat, first->bpm, first->numerator, first->denominator, first->triplets != 0,
                           false, nullptr, false);

            // A ramp runs to the next setting's tempo, so one running into the
            // span would now run to the file's: it ends on the last whole beat
            // before the span instead, which holds the tempo reached there.
            if (rampsIn)
                if (const auto held = map.insertTempoAtTime(map.beatsToTime(firstBeat - 1), nullptr))
                    held->set(held->startBeat, rampEndBpm, held->numerator, held->denominator, held->triplets != 0,
                              false, nullptr, false);
        }

        if (resume != nullptr)
            if (auto* resumed = map.getTempoAtBeat(resume->startBeat);
                resumed != nullptr && resumed->startBeat == resume->startBeat)
                resumed->set(resumed->startBeat, resumeBpm, resumed->numerator, resumed->denominator,
                             resumed->triplets != 0, resumed->ramped != 0, nullptr, false);

        const int numChanges = std::min(tempoBeats.size(), maxTempoChangesPerPaste);
        {
            // Each change reads the map only up to the next one's beat.
            TempoSequence::ScopedBuildLimit limit(map);
            for (int i = 0; i < numChanges; ++i)
            {
                const double beat = startBeat + tempoBeats[i];
                if (!std::isfinite(beat))
                    break;
                // a change from the file's end on would outlast its span
                if (resume != nullptr && std::nearbyint(beat) >= resume->startBeat)
                    break;
                limit.setLimit(i + 1 < numChanges ? startBeat + tempoBeats[i + 1] : HUGE_VAL);

                // Placing and retiming a change rebuild the map once between
                // them. The next change must see the map built (where a beat
                // lands depends on it). A change sets the metre of its own
                // setting only, not of its whole bar: the file says where each
                // metre starts, and the bar may hold the edit's settings too.
                const TempoSequence::ScopedRebuildBatch batch(map);
                if (const auto setting = map.insertTempoAtTime(map.beatsToTime(beat), nullptr))
                    setting->set(setting->startBeat, tempoBpm[i], numerators[i], denominators[i],
                                 setting->triplets != 0, false, nullptr, false);
            }
        }

        undoManager.perform(new ReplaceTempoSequenceCommand(this, tempo, map));
        if (remapping)
            remapper.apply(*this);
    }

    Clip* lastMade = nullptr;
    // The first sequence always goes to the track given, even one that starts
    // very late in the file.
    --trackIndex;
    double previousEnd = std::numeric_limits<double>::infinity();

    for (auto* seq : sequences)
    {
        const double first = seq->getFirstBeat();
        const double last = std::max(first + 1.0, seq->getLastBeat());
        seq->moveAllBeatsBy(-first, nullptr);

        // a sequence that starts after the one before ends shares its track
        if (previousEnd > first)
            ++trackIndex;
        previousEnd = last;

        auto clipState = state != nullptr ? std::make_unique<XmlElement>(*state) : std::make_unique<XmlElement>("CLIP");
        clipState->setAttribute("channel", seq->getChannel());
        clipState->appendChild(seq->createXml());

        ensureNumberOfTracks(trackIndex + 1, true);
        if (trackIndex < 0 || trackIndex >= tracks.size())
            break;

        const double clipStart = tempo.beatsToTime(startBeat + first);
        const double clipEnd = tempo.beatsToTime(startBeat + last);
        if (!std::isfinite(clipStart) || !std::isfinite(clipEnd))
            continue;

        if (Clip* c = tracks[trackIndex]->insertNewClip(seq->getName(), type, clipStart, clipEnd - clipStart, offset,
                                                        source, false, false, clipState.get()))
            lastMade = c;
    }

    return lastMade;
}
