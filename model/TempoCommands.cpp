/*
 * Holds an edit's positions to their beats while its tempo map changes, and supplies the undoable
 * steps that change the map. TempoRemapper turns times into beats with the map in force at
 * capture, and back into times with the one in force at apply. The commands keep plain values, XML
 * or whole sequence copies, from which perform and undo can be repeated in turn. Inserting and
 * deleting also refresh the stored index, on which the opposite step relies.
 */
#include "model/TempoCommands.h"

#include "model/Clip.h"
#include "model/Edit.h"

#include <cmath>

using namespace VOKA;

//==============================================================================
void TempoRemapper::capture(Edit& edit)
{
    const TempoSequence& sequence = edit.getTempoSequence();

    // At a steady 120 beats a minute a mark at 4 seconds is stored as beat 8; if the tempo then
    // drops to 60, apply puts it at 8 seconds.
    markInBeats = sequence.timeToBeats(edit.getMarkIn());
    markOutBeats = sequence.timeToBeats(edit.getMarkOut());
    cursorBeats = sequence.timeToBeats(edit.getCursorPosition());

    markerBeats.clear();
    markerSet.clear();

    // Unset markers are stored too, with time 0 as a filler, so that a position in either array is
    // the marker's number.
    for (int i = 0; i < Edit::numMarkers; ++i)
    {
        bool isSet = false;
        const double time = edit.getMarker(i, isSet);
        markerSet.add(isSet ? 1 : 0);
        markerBeats.add(sequence.timeToBeats(isSet ? time : 0.0));
    }

    // Deletes the positions of an earlier capture, so the object can be used again.
    clipPositions.clear(true);

    for (int t = edit.getNumTracks(); --t >= 0;)
    {
        if (auto* track = edit.getTrack(t))
        {
            for (int c = track->getNumClips(); --c >= 0;)
            {
                if (auto* clip = track->getClip(c))
                {
                    auto* p = new ClipPosition();
                    p->clip = clip;
                    p->startBeats = sequence.timeToBeats(clip->getStart());
                    p->endBeats = sequence.timeToBeats(clip->getStart() + clip->getLength());
                    // Start minus offset is where the clip's content would begin: a start of 10
                    // seconds with offset 3 gives 7. Its beat is kept separately so that the
                    // offset can be worked out again under the new map.
                    p->contentStartBeats = sequence.timeToBeats(clip->getStart() - clip->getOffset());
                    clipPositions.add(p);
                }
            }
        }
    }
}

void TempoRemapper::apply(Edit& edit)
{
    const TempoSequence& sequence = edit.getTempoSequence();

    edit.setMarkIn(sequence.beatsToTime(markInBeats));
    edit.setMarkOut(sequence.beatsToTime(markOutBeats));
    edit.setCursorPosition(sequence.beatsToTime(cursorBeats), false);

    // Markers that were unset at capture are left alone.
    for (int i = 0; i < markerSet.size(); ++i)
        if (markerSet[i] == 1)
            edit.setMarker(i, sequence.beatsToTime(markerBeats[i]));

    for (int i = clipPositions.size(); --i >= 0;)
    {
        const auto& p = *clipPositions.getUnchecked(i);
        auto* clip = p.clip;

        // The clip may have been deleted since capture, so its pointer is checked before anything
        // is read through it.
        if (!Selectable::isValid(clip))
            continue;

        const double newStart = sequence.beatsToTime(p.startBeats);
        // Converting the end by itself, rather than scaling the length, gives the right length
        // even when the tempo changes inside the clip.
        const double newEnd = sequence.beatsToTime(p.endBeats);
        const double newOffset = newStart - sequence.beatsToTime(p.contentStartBeats);

        const double start = clip->getStart(), end = start + clip->getLength();

        // Start, end and offset may differ by a millisecond in total before the clip is touched.
        // Shifts of 0.0004 in start and end add up to 0.0008 and are skipped, which avoids undo
        // steps for rounding noise.
        if (std::abs(start - newStart) + std::abs(end - newEnd) + std::abs(clip->getOffset() - newOffset) <= 0.001)
            continue;

        // Audio is not stretched: a wave clip only moves.
        if (clip->getClipType() == "wave")
            clip->setStart(newStart, false, true, true);
        else
            clip->setPosition(newStart, newEnd - newStart, newOffset, true);
    }
}

//==============================================================================
namespace
{
// The result can be null, so each caller tests it before use.
TempoSetting* findSetting(Edit* edit, int index)
{
    return edit != nullptr ? edit->getTempoSequence().getTempo(index) : nullptr;
}
} // namespace

TempoChangeCommand::TempoChangeCommand(Edit* e, int i, double nb, int nsb, int nn, int nd, bool nt, bool nr, double ob,
                                       int osb, int on, int od, bool ot, bool orr)
    : edit(e), index(i), oldBpm(ob), newBpm(nb), oldStartBeat(osb), newStartBeat(nsb), oldNumerator(on),
      oldDenominator(od), newNumerator(nn), newDenominator(nd), newTriplets(nt ? 1 : 0), oldTriplets(ot ? 1 : 0),
      newRamped(nr ? 1 : 0), oldRamped(orr ? 1 : 0)
{}

bool TempoChangeCommand::apply(double bpm, int startBeat, int numerator, int denominator, int triplets, int ramped)
{
    auto* s = findSetting(edit, index);

    if (s == nullptr)
        return false;

    // No undo manager is passed, because this call is already part of an undoable step and must
    // not record another.
    s->set(startBeat, bpm, numerator, denominator, triplets != 0, ramped != 0, nullptr, false);
    return true;
}

bool TempoChangeCommand::perform()
{
    return apply(newBpm, newStartBeat, newNumerator, newDenominator, newTriplets, newRamped);
}

bool TempoChangeCommand::undo()
{
    // Puts back all six values, whichever of them the change altered.
    return apply(oldBpm, oldStartBeat, oldNumerator, oldDenominator, oldTriplets, oldRamped);
}

//==============================================================================
InsertTempoCommand::InsertTempoCommand(Edit* e, XmlElement* xml, int i) : edit(e), tempoXml(xml), index(i) {}

bool InsertTempoCommand::perform()
{
    if (edit == nullptr || tempoXml == nullptr)
        return false;

    auto& sequence = edit->getTempoSequence();
    // A new setting is built from the XML each time, so a redo doesn't need the object that undo
    // removed. The command keeps the XML.
    const TempoSettingPtr setting(new TempoSetting(tempoXml.get()));
    sequence.insertTempo(setting, index, nullptr, false);
    // The final place is looked up rather than assumed, since undo removes by this index; a
    // negative one means the setting is not in the sequence.
    index = sequence.indexOf(setting.get());
    return index >= 0;
}

bool InsertTempoCommand::undo()
{
    if (edit == nullptr || findSetting(edit, index) == nullptr)
        return false;

    edit->getTempoSequence().removeTempo(index, nullptr, false);
    return true;
}

//==============================================================================
DeleteTempoCommand::DeleteTempoCommand(Edit* e, int i) : edit(e), index(i) {}

bool DeleteTempoCommand::perform()
{
    auto* s = findSetting(edit, index);

    // The last remaining tempo is not deleted. The null test comes first because findSetting also
    // gives null without an edit, which the second test would go through.
    if (s == nullptr || edit->getTempoSequence().getNumTempos() <= 1)
        return false;

    // The setting is written out before removal, as s may not outlive it.
    savedXml.reset(s->createXml());
    edit->getTempoSequence().removeTempo(index, nullptr, false);
    return true;
}

bool DeleteTempoCommand::undo()
{
    // There is nothing to restore until perform has succeeded once.
    if (savedXml == nullptr || edit == nullptr)
        return false;

    auto& sequence = edit->getTempoSequence();
    const TempoSettingPtr setting(new TempoSetting(savedXml.get()));
    sequence.insertTempo(setting, index, nullptr, false);
    // Redo deletes by index, so it must name the setting just put back.
    index = sequence.indexOf(setting.get());
    return index >= 0;
}

//==============================================================================
ReplaceTempoSequenceCommand::ReplaceTempoSequenceCommand(Edit* e, const TempoSequence& b, const TempoSequence& a)
    : edit(e), before(b), after(a)
{}

bool ReplaceTempoSequenceCommand::perform() { return apply(after); }

bool ReplaceTempoSequenceCommand::undo() { return apply(before); }

bool ReplaceTempoSequenceCommand::apply(const TempoSequence& settings)
{
    if (edit == nullptr)
        return false;

    // Assigns into the edit's own sequence object, so references to the sequence still hold, but
    // pointers to its old settings should not be kept.
    edit->getTempoSequence() = settings;
    edit->markAsChanged(true, true);
    return true;
}
