/*
 * Keeps MIDI events as a list of heap-allocated holders in time order, and links note-ons to their
 * note-offs by raw pointers between holders. addEvent and addSequence place new events by time and
 * count on the list being sorted already; sort restores that order. The links are set by
 * pairNoteOffs, which scans in list order, so it belongs after the events have been added and
 * sorted. Insertion and sorting move pointers rather than holders, which keeps links valid, and
 * selective deletion goes through deleteWhere, which clears links to removed events.
 */
#include "library/audio/MidiMessageSequence.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <memory>

namespace VOKA
{

int MidiComparator::compare(MidiMessageSequence::MidiEventHolder* first, MidiMessageSequence::MidiEventHolder* second)
{
    // Only the sign of the difference is returned. Converting it to int would turn times 1.25 and
    // 1.0 into 0, a false tie.
    const double diff = first->message.getTimeStamp() - second->message.getTimeStamp();
    return diff > 0.0 ? 1 : (diff < 0.0 ? -1 : 0);
}

//==============================================================================
MidiMessageSequence::MidiMessageSequence() = default;

// Copies the messages into new holders but not the links, which would point into the other
// sequence; pairNoteOffs must run on the copy to get them.
MidiMessageSequence::MidiMessageSequence(const MidiMessageSequence& other)
{
    for (int i = 0; i < other.list.size(); ++i)
        list.add(new MidiEventHolder(other.list.getUnchecked(i)->message));
}

MidiMessageSequence& MidiMessageSequence::operator=(const MidiMessageSequence& other)
{
    // Without this test, self-assignment would delete the source events in clear() before they
    // were copied.
    if (this != &other)
    {
        clear();
        for (int i = 0; i < other.list.size(); ++i)
            list.add(new MidiEventHolder(other.list.getUnchecked(i)->message));
    }
    return *this;
}

MidiMessageSequence::~MidiMessageSequence() { clear(); }

void MidiMessageSequence::clear() { list.clear(true); }

//==============================================================================
double MidiMessageSequence::getEventTime(int index) const noexcept
{
    const MidiEventHolder* e = list[index];
    return e != nullptr ? e->message.getTimeStamp() : 0.0;
}

double MidiMessageSequence::getStartTime() const noexcept { return getEventTime(0); }

// On an empty sequence this passes index -1, so it relies on the null check in getEventTime to
// answer 0.0.
double MidiMessageSequence::getEndTime() const noexcept { return getEventTime(list.size() - 1); }

// Answers 0.0 when there is no event or no link, which looks the same as a note-off at time 0;
// getIndexOfMatchingKeyUp tells them apart with -1.
double MidiMessageSequence::getTimeOfMatchingKeyUp(int index) const noexcept
{
    const MidiEventHolder* e = list[index];
    return (e != nullptr && e->noteOffObject != nullptr) ? e->noteOffObject->message.getTimeStamp() : 0.0;
}

int MidiMessageSequence::getIndexOfMatchingKeyUp(int index) const noexcept
{
    const MidiEventHolder* e = list[index];
    return (e != nullptr && e->noteOffObject != nullptr) ? list.indexOf(e->noteOffObject) : -1;
}

//==============================================================================
void MidiMessageSequence::addEvent(const MidiMessage& newMessage, double timeAdjustment)
{
    auto* holder = new MidiEventHolder(newMessage);
    const double time = newMessage.getTimeStamp() + timeAdjustment;
    holder->message.setTimeStamp(time);

    // Searches from the end, so adding events in time order costs one comparison each. The strict
    // test puts a new event after those at its own time: adding time 1 to 0, 1, 1, 2 inserts at
    // index 3.
    int i = list.size();
    while (i > 0 && list.getUnchecked(i - 1)->message.getTimeStamp() > time)
        --i;

    list.insert(i, holder);
}

void MidiMessageSequence::deleteEvent(int index, bool deleteMatchingNoteUp)
{
    MidiEventHolder* holder = list[index];
    if (holder == nullptr)
        return;

    // Read before anything is deleted, since the link lives inside the holder about to go.
    MidiEventHolder* noteOff = deleteMatchingNoteUp ? holder->noteOffObject : nullptr;

    deleteWhere([holder, noteOff](const MidiEventHolder* e) { return e == holder || e == noteOff; });
}

template<typename Predicate>
void MidiMessageSequence::deleteWhere(Predicate shouldDelete)
{
    std::unordered_set<const MidiEventHolder*> deleted;

    // Runs backwards so that a removal shifts only entries already visited.
    for (int i = list.size(); --i >= 0;)
    {
        MidiEventHolder* e = list.getUnchecked(i);
        if (shouldDelete(e))
        {
            deleted.insert(e);
            list.remove(i, false);
            delete e;
        }
    }

    if (deleted.empty())
        return;

    // nothing may keep pointing at a deleted note-off
    for (int i = 0; i < list.size(); ++i)
    {
        MidiEventHolder* e = list.getUnchecked(i);
        // The deleted pointers are only compared here, not followed, as their holders are already
        // freed. The set keeps this pass to one lookup per linked event.
        if (e->noteOffObject != nullptr && deleted.count(e->noteOffObject) != 0)
            e->noteOffObject = nullptr;
    }
}

void MidiMessageSequence::addSequence(const MidiMessageSequence& other, double timeAdjustment,
                                      double firstAllowableTime, double endOfAllowableDestTimes)
{
    // Appended and merged in one pass rather than inserted one by one: adding
    // a long run of events to a long sequence would otherwise walk back over
    // the whole list for each. The order is the one addEvent gives: each event
    // after every event already here at its time, others' ties in their order.
    const int oldSize = list.size(), numOthers = other.list.size();
    // The count was taken before the loop, so adding a sequence to itself stops at its original
    // events.
    for (int i = 0; i < numOthers; ++i)
    {
        const MidiMessage& m = other.list.getUnchecked(i)->message;
        const double t = m.getTimeStamp();

        // The limits apply to the adjusted time, the lower one inclusive and the upper one
        // exclusive. With an adjustment of 10 and limits 12 and 20, events from 2 up to but not
        // including 10 are taken and land at 12 up to 20.
        if (t >= firstAllowableTime - timeAdjustment && t < endOfAllowableDestTimes - timeAdjustment)
        {
            auto* holder = new MidiEventHolder(m);
            holder->message.setTimeStamp(t + timeAdjustment);
            list.add(holder);
        }
    }

    MidiEventHolder** first = list.getRawDataPointer();
    if (first == nullptr || list.size() == oldSize)
        return;
    auto earlier = [](const MidiEventHolder* a, const MidiEventHolder* b) {
        return a->message.getTimeStamp() < b->message.getTimeStamp();
    };
    std::stable_sort(first + oldSize, first + list.size(), earlier);
    // Both halves must be sorted for the merge; the line above sorts only the new one. On equal
    // times the merge takes the older half first.
    std::inplace_merge(first, first + oldSize, first + list.size(), earlier);
}

//==============================================================================
void MidiMessageSequence::sortWith(ElementComparator<MidiEventHolder*>& comparator)
{
    MidiEventHolder** first = list.getRawDataPointer();
    if (first == nullptr)
        return;

    // The stable sort leaves events that compare equal in their present order, so simultaneous
    // events are not shuffled.
    std::stable_sort(first, first + list.size(),
                     [&comparator](MidiEventHolder* a, MidiEventHolder* b) { return comparator.compare(a, b) < 0; });
}

void MidiMessageSequence::sort()
{
    MidiComparator comparator;
    sortWith(comparator);
}

void MidiMessageSequence::pairNoteOffs()
{
    // One pass: the note-on still waiting for its note-off, per channel and
    // note byte (a table per channel, made at its first note-on). A note-on
    // that meets another note-on of its note first gets a new note-off
    // inserted just before that one.
    std::unique_ptr<MidiEventHolder*[]> pending[16];

    OwningArray<MidiEventHolder> result(8);

    try
    {
        for (int i = 0; i < list.size(); ++i)
        {
            MidiEventHolder* e = list.getUnchecked(i);
            // Drops links from an earlier call, so a note-on that finds no note-off this time ends
            // up unlinked.
            e->noteOffObject = nullptr;
            const MidiMessage& m = e->message;

            if (m.isNoteOnOrOff())
            {
                const int channel = m.getRawData()[0] & 0x0F;
                const int note = m.getNoteNumber();

                if (pending[channel] == nullptr)
                {
                    // With no table, no note-on has been seen on this channel, so this note-off is
                    // kept but has nothing to match.
                    if (!m.isNoteOn())
                    {
                        result.add(e);
                        continue;
                    }
                    // The trailing parentheses zero the table, and null means no note is waiting.
                    // 256 entries cover every value of a note byte.
                    pending[channel].reset(new MidiEventHolder*[256]());
                }

                // A reference into the table, so the assignments below update the slot itself.
                MidiEventHolder*& waiting = pending[channel][note];

                if (m.isNoteOn())
                {
                    if (waiting != nullptr)
                    {
                        // Ends the earlier note when the new one starts. Note-ons at 0 and 1 and a
                        // note-off at 2 become on 0, off 1, on 1, off 2, each note-on linked to
                        // the note-off after it.
                        auto* off = new MidiEventHolder(MidiMessage(0x80 | channel, note, 0, m.getTimeStamp()));
                        result.add(off);
                        waiting->noteOffObject = off;
                    }
                    waiting = e;
                }
                else if (waiting != nullptr)
                {
                    waiting->noteOffObject = e;
                    // Frees the slot, so a second note-off for the same note stays unlinked.
                    waiting = nullptr;
                }
            }

            result.add(e);
        }
    }
    catch (...)
    {
        // keep the original events; drop any inserted ones
        for (int i = result.size(); --i >= 0;)
            if (!list.contains(result.getUnchecked(i)))
                delete result.getUnchecked(i);
        for (int i = 0; i < list.size(); ++i)
            list.getUnchecked(i)->noteOffObject = nullptr;
        throw;
    }

    // The original holders are now in result too, so the old list must forget them without
    // deleting them.
    list.clear(false);
    list = std::move(result);
}

void MidiMessageSequence::addTimeToMessages(double delta) noexcept
{
    // Shifting all events by the same amount keeps their order, so no sort is needed.
    for (int i = 0; i < list.size(); ++i)
        list.getUnchecked(i)->message.addToTimeStamp(delta);
}

//==============================================================================
void MidiMessageSequence::extractMidiChannelMessages(int channel, MidiMessageSequence& dest,
                                                     bool alsoIncludeMetaEvents) const
{
    for (int i = 0; i < list.size(); ++i)
    {
        const MidiMessage& m = list.getUnchecked(i)->message;
        // addEvent merges the copies by time into whatever dest already holds; they arrive without
        // note-off links.
        if (m.isForChannel(channel) || (alsoIncludeMetaEvents && m.isMetaEvent()))
            dest.addEvent(m);
    }
}

void MidiMessageSequence::extractSysExMessages(MidiMessageSequence& dest) const
{
    for (int i = 0; i < list.size(); ++i)
    {
        const MidiMessage& m = list.getUnchecked(i)->message;
        if (m.isSysEx())
            dest.addEvent(m);
    }
}

void MidiMessageSequence::deleteMidiChannelMessages(int channel)
{
    deleteWhere([channel](const MidiEventHolder* e) { return e->message.isForChannel(channel); });
}

void MidiMessageSequence::deleteSysExMessages()
{
    deleteWhere([](const MidiEventHolder* e) { return e->message.isSysEx(); });
}

void MidiMessageSequence::createControllerUpdatesForTime(int channel, double time, OwningArray<MidiMessage>& dest) const
{
    // Each update is copied with its time stamp set to 0.0 and appended to dest, whose existing
    // messages stay.
    forEachControllerUpdateForTime(channel, time, [&dest](const MidiMessage& m) { dest.add(new MidiMessage(m, 0.0)); });
}

} // namespace VOKA
