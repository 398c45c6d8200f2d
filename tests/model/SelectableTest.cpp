/*
 * Exercises how change and deletion notices travel from a selectable object to its listeners. A
 * call to changed() only marks the object as pending; the notices go out when the fixture's pump
 * dispatches the message queue, so change counts are read after dispatchPending().
 * RecordingListener tallies what reached it and can run a callback in the middle of a delivery,
 * which is how the tests remove listeners or delete objects while a walk over them is in progress.
 * Other cases compare liveness by address with liveness by handle, and cover edits and
 * descriptions of a whole selection through its kind.
 */
#include "model/Selectable.h"
#include "model/SelectableUpdateTimer.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using namespace VOKA;
using testsupport::RecordingListener;
using testsupport::TestKind;
using testsupport::TestSelectable;

namespace
{

class SelectableTest : public ::testing::Test
{
protected:
    // Fixture members outlive the locals of a test body, so the pump and the kind are still there
    // when a test's selectables are destroyed.
    testsupport::MessagePump pump;
    TestKind kind { "Test" };
};

/** Room for one selectable, so that a new one can be built where an old one died. */
struct Arena
{
    // Placement new needs storage aligned for the type; a bare byte array promises no more than
    // byte alignment.
    alignas(TestSelectable) unsigned char bytes[sizeof(TestSelectable)];

    // The object takes no memory of its own, so it has to be ended with destroy() and not with
    // delete. After that the bytes may be used again.
    TestSelectable* make(TestKind& kind, const char* name) { return new (bytes) TestSelectable(kind, name); }
    static void destroy(TestSelectable* s) { s->~TestSelectable(); }
};

TEST_F(SelectableTest, LivenessFollowsConstructionAndDestruction)
{
    EXPECT_FALSE(Selectable::isValid(nullptr));

    auto s = std::make_unique<TestSelectable>(kind, "a");
    Selectable* raw = s.get();
    EXPECT_TRUE(Selectable::isValid(raw));

    s.reset();
    // raw dangles here, so the answer has to come from the address alone, without reading through
    // the pointer.
    EXPECT_FALSE(Selectable::isValid(raw));
}

TEST_F(SelectableTest, HandleFailsForANewObjectAtAnOldAddress)
{
    Arena arena;
    TestSelectable* first = arena.make(kind, "first");
    const SelectableHandle handle(first);
    EXPECT_EQ(handle.get(), first);

    Arena::destroy(first);
    EXPECT_FALSE(handle.isValid());

    TestSelectable* second = arena.make(kind, "second");
    ASSERT_EQ((void*) second, (void*) first);
    EXPECT_TRUE(Selectable::isValid(second)); // an address test cannot tell
    EXPECT_FALSE(handle.isValid());           // the handle can
    // Both objects share one address and differ in serial number, which is what separates the
    // handle's answer from the plain address test.
    EXPECT_NE(second->getSerialNumber(), handle.getSerial());
    EXPECT_EQ(SelectableHandle(second).get(), second);
    Arena::destroy(second);

    EXPECT_FALSE(SelectableHandle(nullptr).isValid());
}

TEST_F(SelectableTest, ManyChangesBetweenTwoTurnsGiveOneCallPerListener)
{
    TestSelectable s(kind, "s");
    RecordingListener a, b;
    s.addListener(&a);
    s.addListener(&b);
    s.addListener(&a); // held once

    for (int i = 0; i < 10; ++i)
        s.changed();

    pump.dispatchPending();
    // Ten calls before one dispatch count as 1. A count of 2 for this listener would mean that
    // adding it twice had registered it twice.
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(b.changes, 1);
    EXPECT_FALSE(s.isChangePending());

    // A change after the delivery goes out with the next turn.
    s.changed();
    pump.dispatchPending();
    EXPECT_EQ(a.changes, 2);

    // The listeners are declared after s and die before it. They leave first because s still tells
    // its remaining listeners when it is deleted.
    s.removeListener(&a);
    s.removeListener(&b);
}

TEST_F(SelectableTest, ChangeWithoutListenersPostsNothing)
{
    TestSelectable s(kind, "s");
    s.changed();

    // With nobody to tell, neither the object nor the shared timer is marked as pending, so the
    // queue stays empty.
    EXPECT_FALSE(s.isChangePending());
    EXPECT_FALSE(SelectableUpdateTimer::getInstance()->isUpdatePending());
    EXPECT_EQ(pump.dispatchPending(), 0);
}

TEST_F(SelectableTest, CancelledChangeAndListenerlessPendingChangeCallNobody)
{
    TestSelectable s(kind, "s"), t(kind, "t");
    RecordingListener l;
    s.addListener(&l);
    t.addListener(&l);

    // Two ways to end up silent: s still has its listener but its change is withdrawn, while t's
    // change stands and its only listener leaves.
    s.changed();
    s.cancelPendingChange();
    t.changed();
    t.removeListener(&l);

    pump.dispatchPending();
    EXPECT_EQ(l.changes, 0);
    EXPECT_FALSE(t.isChangePending());
    s.removeListener(&l);
}

TEST_F(SelectableTest, ChangesFromFourThreadsArriveOnTheMessageThread)
{
    TestSelectable s(kind, "s");
    RecordingListener a, b;
    s.addListener(&a);
    s.addListener(&b);

    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                s.changed();
            ++finished;
        });

    // The message thread delivers while the others keep changing the object.
    EXPECT_TRUE(pump.runUntil([&] { return finished.load() == 4; }));
    for (auto& t : threads)
        t.join();
    // A thread may have made its last change after the last delivery inside runUntil, so one more
    // dispatch is needed before the counts are read.
    pump.dispatchPending();

    // How many of the 8000 calls merge depends on timing, so no exact count can be expected, only
    // at least one delivery.
    EXPECT_GE(a.changes, 1);
    EXPECT_EQ(a.changes, b.changes); // each delivery reaches each listener once
    EXPECT_FALSE(s.isChangePending());
    for (auto id : a.changeThreads)
        EXPECT_EQ(id, std::this_thread::get_id());

    s.removeListener(&a);
    s.removeListener(&b);
}

TEST_F(SelectableTest, NewestObjectIsDeliveredFirst)
{
    TestSelectable older(kind, "older"), newer(kind, "newer");
    RecordingListener l;
    older.addListener(&l);
    newer.addListener(&l);

    // The older object changes first and is still delivered second: the order follows
    // construction, not the calls to changed().
    older.changed();
    newer.changed();
    pump.dispatchPending();

    ASSERT_EQ(l.changedObjects.size(), 2u);
    EXPECT_EQ(l.changedObjects[0], &newer);
    EXPECT_EQ(l.changedObjects[1], &older);
    older.removeListener(&l);
    newer.removeListener(&l);
}

TEST_F(SelectableTest, ListenerThatRemovesItselfLeavesTheOthersCalledOnce)
{
    TestSelectable s(kind, "s");
    RecordingListener first, second, remover;
    s.addListener(&first);
    s.addListener(&second);
    s.addListener(&remover); // last: called first
    // The list shrinks while s is walking it. The walk must neither skip the next listener nor
    // call it twice.
    remover.onChange = [&](Selectable* obj) { obj->removeListener(&remover); };

    s.changed();
    pump.dispatchPending();

    EXPECT_EQ(remover.changes, 1);
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(first.changes, 1);
    s.removeListener(&first);
    s.removeListener(&second);
}

TEST_F(SelectableTest, ListenerThatDeletesAnotherPendingObject)
{
    auto older = std::make_unique<TestSelectable>(kind, "older");
    TestSelectable newer(kind, "newer");
    RecordingListener l, deleter;
    older->addListener(&l);
    newer.addListener(&deleter);
    // newer is delivered first, so older dies while its own change is still pending. Its listener
    // then gets the deletion notice and no change.
    deleter.onChange = [&](Selectable*) { older.reset(); };

    older->changed();
    newer.changed();
    pump.dispatchPending();

    EXPECT_EQ(deleter.changes, 1);
    EXPECT_EQ(l.changes, 0); // it left before its turn
    EXPECT_EQ(l.deletions, 1);
    newer.removeListener(&deleter);
}

TEST_F(SelectableTest, ListenerThatDeletesTheDeliveredObjectEndsItsDelivery)
{
    // A raw pointer, since the listener deletes the object. Nothing may touch s after the
    // dispatch, not even to remove the listeners.
    auto* s = new TestSelectable(kind, "s");
    RecordingListener first, deleter;
    s->addListener(&first);
    s->addListener(&deleter); // called first
    deleter.onChange = [&](Selectable* obj) { delete static_cast<TestSelectable*>(obj); };

    s->changed();
    pump.dispatchPending();

    EXPECT_EQ(deleter.changes, 1);
    EXPECT_EQ(first.changes, 0); // told of the deletion instead
    EXPECT_EQ(first.deletions, 1);
}

TEST_F(SelectableTest, ThrowingListenersAreLoggedAndTheOthersStillHear)
{
    testsupport::LogRecorder log;
    auto s = std::make_unique<TestSelectable>(kind, "s");
    RecordingListener quiet, thrower;
    s->addListener(&quiet);
    s->addListener(&thrower);
    // The thrower was added last and is called first, so quiet is reached only if the exception is
    // caught around the single call.
    thrower.onChange = [](Selectable*) { throw 1; };

    s->changed();
    pump.dispatchPending();
    EXPECT_EQ(quiet.changes, 1);
    EXPECT_TRUE(log.contains("! exception: model/SelectionManager"));

    struct ThrowOnDelete : RecordingListener
    {
        void selectableObjectAboutToBeDeleted(Selectable*) override { throw 2; }
    } deleteThrower;
    s->addListener(&deleteThrower);

    s.reset();
    EXPECT_EQ(quiet.deletions, 1); // still told, though a later listener threw
}

TEST_F(SelectableTest, DescriptionsOfSelections)
{
    TestKind track("Track");
    TestSelectable a(track, "a"), b(track, "b"), c(track, "c");

    Array<Selectable*> three;
    three.add(&a);
    three.add(&b);
    three.add(&c);
    EXPECT_EQ(track.getDescriptionOfSelectedItems(three), String("3 objects of type: Track"));
    EXPECT_EQ(track.getDescriptionOfSelectedItems(Array<Selectable*>()), String("0 objects of type: Track"));

    Array<Selectable*> one;
    one.add(&b);
    EXPECT_EQ(track.getDescriptionOfSelectedItems(one), String("test - \"b\""));
}

} // namespace

namespace
{

TEST_F(SelectableTest, AnEditThatDeletesAnotherItemOfTheSelectionSkipsIt)
{
    struct Deleter : TestSelectable
    {
        using TestSelectable::TestSelectable;
        // Points at the test's own unique_ptr, so that resetting it leaves the owner empty and the
        // victim is not deleted a second time.
        std::unique_ptr<TestSelectable>* victim = nullptr;

        void setPropertyValue(const String& property, const String& value) override
        {
            TestSelectable::setPropertyValue(property, value);
            victim->reset();
        }
    };

    auto victim = std::make_unique<TestSelectable>(kind, "victim");
    TestSelectable first(kind, "first");
    Deleter deleter(kind, "deleter");
    deleter.victim = &victim;

    Array<Selectable*> items;
    items.add(&first);
    items.add(victim.get());
    items.add(&deleter); // edited first, deletes the one before it

    // The log is shared by the test objects, so entries from earlier edits have to go first.
    TestSelectable::setLog().clear();
    // Items are edited from the last to the first: deleter logs its edit and destroys the victim
    // at index 1, whose dead pointer is still in the array; the walk passes over it and goes on to
    // first.
    kind.setPropertyValue(items, "gain", "1");
    EXPECT_EQ(TestSelectable::setLog(), (std::vector<std::string> { "deleter:gain=1", "first:gain=1" }));
}

} // namespace
