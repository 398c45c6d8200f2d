#pragma once

#include "library/audio/MidiMessage.h"
#include "library/core/OwningArray.h"

namespace VOKA
{

/** A time-ordered, owning list of MIDI events in which each note-on can point
    at the note-off that ends it. */
class MidiMessageSequence
{
public:
    /** One event of a sequence. */
    struct MidiEventHolder
    {
        explicit MidiEventHolder(const MidiMessage& m) : message(m) {}

        MidiMessage message;
        /** The note-off of this note-on, in the same sequence (set by pairNoteOffs). */
        MidiEventHolder* noteOffObject = nullptr;
    };

    MidiMessageSequence();
    /** Copies the messages; the copies have no note-off links until pairNoteOffs. */
    MidiMessageSequence(const MidiMessageSequence& other);
    MidiMessageSequence& operator=(const MidiMessageSequence& other);
    ~MidiMessageSequence();

    void clear();

    int getNumEvents() const noexcept { return list.size(); }
    MidiEventHolder* getEvent(int index) const noexcept { return list[index]; }

    double getEventTime(int index) const noexcept;
    double getStartTime() const noexcept;
    double getEndTime() const noexcept;
    double getTimeOfMatchingKeyUp(int index) const noexcept;
    int getIndexOfMatchingKeyUp(int index) const noexcept;

    /** Inserts a copy at time stamp + timeAdjustment, after any events at that time. */
    void addEvent(const MidiMessage& newMessage, double timeAdjustment = 0.0);

    /** Removes and deletes an event, first its note-off when asked. Links to a
        deleted event are cleared. */
    void deleteEvent(int index, bool deleteMatchingNoteUp);

    /** Adds the events of other whose adjusted times lie in
        [firstAllowableTime, endOfAllowableDestTimes). */
    void addSequence(const MidiMessageSequence& other, double timeAdjustment, double firstAllowableTime,
                     double endOfAllowableDestTimes);

    /** Orders the events by time; events with equal times keep their order. */
    void sort();

    /** Links each note-on to the next note-off of its note and channel; when
        another note-on of that note comes first, a note-off is inserted there. */
    void pairNoteOffs();

    void addTimeToMessages(double delta) noexcept;

    void extractMidiChannelMessages(int channel, MidiMessageSequence& dest, bool alsoIncludeMetaEvents) const;
    void extractSysExMessages(MidiMessageSequence& dest) const;
    void deleteMidiChannelMessages(int channel);
    void deleteSysExMessages();

    /** Appends (time 0) the latest program change, the latest value of every
        controller and the latest pitch-wheel position on channel at or before
        time, latest first. */
    void createControllerUpdatesForTime(int channel, double time, OwningArray<MidiMessage>& dest) const;

    /** The same messages, handed to the caller's list instead of new heap
        objects: dest.addCopy (message, 0.0) is called for each, and the list
        makes (or reuses) its own copy, so a render thread can chase without
        allocating. */
    template<typename MessageList>
    void createControllerUpdatesForTime(int channel, double time, MessageList& dest) const
    {
        forEachControllerUpdateForTime(channel, time, [&dest](const MidiMessage& m) { dest.addCopy(m, 0.0); });
    }

    /** Calls visit (message) for each message createControllerUpdatesForTime makes, latest first. */
    template<typename Visitor>
    void forEachControllerUpdateForTime(int channel, double time, Visitor&& visit) const
    {
        bool doneProgramChange = false;
        bool donePitchWheel = false;
        bool doneControllers[256] = {};

        for (int i = list.size(); --i >= 0;)
        {
            const MidiMessage& m = list.getUnchecked(i)->message;

            if (!m.isForChannel(channel) || m.getTimeStamp() > time)
                continue;

            bool* done = nullptr;

            if (m.isProgramChange())
                done = &doneProgramChange;
            else if (m.isController())
                done = &doneControllers[m.getControllerNumber() & 0xff];
            else if (m.isPitchWheel())
                done = &donePitchWheel;

            if (done != nullptr && !*done)
            {
                *done = true;
                visit(m);
            }
        }
    }

private:
    friend class MidiFile;

    OwningArray<MidiEventHolder> list { 8 };

    /** Reorders with a comparator of holders, keeping the order of equal ones. */
    void sortWith(ElementComparator<MidiEventHolder*>& comparator);

    template<typename Predicate>
    void deleteWhere(Predicate shouldDelete);
};

/** Orders sequence events by time stamp. */
class MidiComparator : public ElementComparator<MidiMessageSequence::MidiEventHolder*>
{
public:
    int compare(MidiMessageSequence::MidiEventHolder* first, MidiMessageSequence::MidiEventHolder* second) override;
};

} // namespace VOKA
