#pragma once

#include "library/audio/MidiMessage.h"

/** The MIDI messages of one render or chase call: an owning, unsorted list of
    heap messages whose time stamps are seconds from the start of the device
    block.

    Rendering threads must not allocate in steady state, so the list never
    gives its storage back when it is emptied, and the messages it "deletes"
    go to a free list of the thread that deletes them, from which addCopy
    takes its objects. A message appended with add() must come from new (or
    addCopy); the list owns it from then on. */
class MidiMessageArray
{
public:
    explicit MidiMessageArray(int granularity = 8) noexcept;
    /** Deletes the messages still listed. */
    ~MidiMessageArray();

    MidiMessageArray(const MidiMessageArray&) = delete;
    MidiMessageArray& operator=(const MidiMessageArray&) = delete;

    int size() const noexcept { return numUsed; }
    bool isEmpty() const noexcept { return numUsed == 0; }

    /** Null out of range. */
    VOKA::MidiMessage* operator[](int index) const noexcept;
    VOKA::MidiMessage* getUnchecked(int index) const noexcept { return elements[index]; }

    /** Takes ownership of message (null is ignored). */
    void add(VOKA::MidiMessage* message);
    /** Inserts before index (appends when index is out of range); takes ownership. */
    void insert(int index, VOKA::MidiMessage* message);

    /** Appends a copy of message stamped timeStamp, made from a recycled
        object when this thread has one; answers the copy. */
    VOKA::MidiMessage* addCopy(const VOKA::MidiMessage& message, double timeStamp);

    /** Empties the list, deleting the messages when asked; the storage stays. */
    void clear(bool deleteMessages) noexcept;

    /** Takes the message at index out, deleting it when asked. */
    void remove(int index, bool deleteMessage) noexcept;

    /** Appends every message of other, in order, to this list and empties
        other without deleting them: the objects change owner. */
    void takeAllFrom(MidiMessageArray& other);

    /** Makes room for numMessages without growing later. */
    void ensureStorageAllocated(int numMessages);

    /** A message object from this thread's free list (or a new one), set to message and timeStamp. */
    static VOKA::MidiMessage* createMessage(const VOKA::MidiMessage& message, double timeStamp);
    /** Hands a message object back: it joins this thread's free list or is deleted. */
    static void deleteMessage(VOKA::MidiMessage* message) noexcept;

private:
    VOKA::MidiMessage** elements = nullptr;
    int numAllocated = 0;
    int numUsed = 0;
    int granularity = 8;
};
