/*
 * Checks the list that carries MIDI messages between nodes: its order, its handling of odd
 * arguments, the handing over of messages, and its reuse of memory. Filling and clearing it again
 * must not allocate once it has reached its working size.
 */
#include "playback/MidiMessageArray.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
std::vector<int> notes(const MidiMessageArray& a)
{
    std::vector<int> out;
    for (int i = 0; i < a.size(); ++i)
        out.push_back(a[i]->getNoteNumber());
    return out;
}
} // namespace

TEST(MidiMessageArray, OwnsOrdersAndMovesMessages)
{
    MidiMessageArray a, b;
    a.add(new VOKA::MidiMessage(0x90, 1, 100));
    a.add(nullptr);
    a.addCopy(VOKA::MidiMessage(0x90, 3, 100), 0.5);
    // The list is 1, 3 at this point, so index 1 puts the 2 between them. The null added above
    // left no entry, and index 99 simply means the end.
    a.insert(1, new VOKA::MidiMessage(0x90, 2, 100));
    a.insert(99, new VOKA::MidiMessage(0x90, 4, 100));
    EXPECT_EQ(notes(a), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(a[2]->getTimeStamp(), 0.5);
    EXPECT_EQ(a[7], nullptr);

    a.remove(0, true);
    b.add(new VOKA::MidiMessage(0x90, 9, 100));
    b.takeAllFrom(a);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(notes(b), (std::vector<int> { 9, 2, 3, 4 }));
}

TEST(MidiMessageArray, ClearedMessagesAreReusedWithoutAllocating)
{
    MidiMessageArray a;
    const VOKA::MidiMessage note(0x90, 60, 100);

    // This first fill pays for the messages and the list's room. It has to come before the counter
    // exists, or its allocations would be counted.
    for (int i = 0; i < 100; ++i)
        a.addCopy(note, i * 0.01);
    a.clear(true);

    testsupport::AllocationCounter counter;
    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 100; ++i)
            a.addCopy(note, i * 0.01)->setVelocity(0.5f);
        a.clear(true);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
