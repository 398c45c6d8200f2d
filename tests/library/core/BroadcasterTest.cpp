/*
 * Exercises the path a notification takes from a broadcaster or updater to its receivers. A test
 * creates a MessagePump, registers listeners that append to a shared CallLog, posts, and calls
 * dispatchPending() to have the queued deliveries made; the log then shows how many calls arrived
 * and in which order. Two change tests use broadcastChangeNow() instead, which has called the
 * listeners by the time it returns. The final test needs a process of its own, because its
 * scenario stops the dispatch loop and leaves through exit().
 */
#include "library/core/ActionBroadcaster.h"
#include "library/core/AsyncUpdater.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/MessageManager.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

// Several listeners write into one log, so the order of calls between them can be compared, which
// a counter in each listener could not show.
struct CallLog
{
    std::vector<std::string> calls;
};

class NamedChangeListener : public ChangeListener
{
public:
    NamedChangeListener(const char* name, CallLog& log) : name(name), log(log) {}
    void changeCallback(void* object) override
    {
        // Covers queued and immediate delivery alike, since both end in this callback.
        EXPECT_TRUE(MessageManager::getInstance()->onMessageThread());
        // Kept as an address for comparison and not dereferenced, so a test may announce any
        // pointer, even null.
        lastObject = object;
        // Logged before the hook runs, so a listener that throws or removes itself still counts as
        // called.
        log.calls.push_back(name);
        if (onCall)
            onCall();
    }
    std::string name;
    // A reference: the log must outlive the listener, so tests declare it first.
    CallLog& log;
    void* lastObject = nullptr;
    // An empty hook is skipped; calling an empty std::function would throw.
    std::function<void()> onCall;
};

class NamedActionListener : public ActionListener
{
public:
    NamedActionListener(const char* name, CallLog& log) : name(name), log(log) {}
    void actionCallback(const String& message) override
    {
        // Entries read "2:x" for listener "2" and message "x". Logging comes before the throw, so
        // the failing call is still recorded.
        log.calls.push_back(name + ":" + message.toCString());
        if (throws)
            throw std::runtime_error("action");
    }
    std::string name;
    CallLog& log;
    bool throws = false;
};

class CountingUpdater : public AsyncUpdater
{
public:
    void asyncUpdateCallback() override
    {
        ++calls;
        if (repostOnce)
        {
            // Cleared before posting, so just one further round is asked for. Left set, each
            // callback would request the next one.
            repostOnce = false;
            postUpdate();
        }
    }
    int calls = 0;
    bool repostOnce = false;
};

} // namespace

TEST(ChangeBroadcaster, AnnouncementsMergeUntilDelivered)
{
    testsupport::MessagePump pump;
    CallLog log;
    ChangeBroadcaster broadcaster;
    NamedChangeListener l("l", log);
    broadcaster.addListener(&l);

    int a = 0, b = 0;
    // Ten announcements of &a and one of &b become a single call that carries &a: while one is
    // pending, the first object stands and later ones are lost.
    for (int i = 0; i < 10; ++i)
        broadcaster.broadcastChange(&a);
    broadcaster.broadcastChange(&b); // dropped: one is pending
    EXPECT_TRUE(log.calls.empty()) << "never inside the announcing call";

    pump.dispatchPending();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(l.lastObject, &a);

    broadcaster.broadcastChange(&b); // delivery made it idle again
    pump.dispatchPending();
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(l.lastObject, &b);
}

TEST(ChangeBroadcaster, NothingIsPostedWithoutListeners)
{
    testsupport::MessagePump pump;
    CallLog log;
    ChangeBroadcaster broadcaster;
    NamedChangeListener l("l", log);
    broadcaster.broadcastChange(nullptr);
    // Registered after the announcement but before the pump runs. Had the announcement been
    // queued, this listener would now receive it.
    broadcaster.addListener(&l);
    pump.dispatchPending();
    EXPECT_TRUE(log.calls.empty());
}

TEST(ChangeBroadcaster, ListenersAreCalledLastRegisteredFirst)
{
    testsupport::MessagePump pump;
    CallLog log;
    ChangeBroadcaster broadcaster;
    NamedChangeListener a("A", log), b("B", log), c("C", log);
    broadcaster.addListener(&a);
    broadcaster.addListener(&b);
    broadcaster.addListener(&c);
    // Adding A again neither doubles it nor moves it: a move to the end would make A the first one
    // called.
    broadcaster.addListener(&a); // no duplicates
    broadcaster.broadcastChangeNow(nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string> { "C", "B", "A" }));
}

// Listeners are called from the last registered to the first, here C, B, A. Removing one that is
// still waiting must skip it, and removing one already called must not shift the walk so that
// somebody is called again.
TEST(ChangeBroadcaster, RemovingListenersDuringTheWalkCallsNobodyTwice)
{
    struct Case
    {
        const char* what;
        const char* remover;           // which listener removes
        std::vector<const char*> gone; // whom it removes
        std::vector<std::string> expected;
    };
    // In the third row C runs, removes itself and A, and the walk goes on with the remaining B,
    // giving C, B. In the last row C has already been called when A removes it, so all three
    // appear.
    const Case cases[] = {
        { "itself", "B", { "B" }, { "C", "B", "A" } },
        { "a lower one", "C", { "A" }, { "C", "B" } },
        { "a lower and itself", "C", { "C", "A" }, { "C", "B" } },
        { "a higher one", "A", { "C" }, { "C", "B", "A" } },
    };

    testsupport::MessagePump pump;
    for (const auto& test : cases)
    {
        CallLog log;
        ChangeBroadcaster broadcaster;
        NamedChangeListener a("A", log), b("B", log), c("C", log);
        NamedChangeListener* byName[] = { &a, &b, &c };
        auto find = [&](const char* n) {
            for (auto* l : byName)
                if (l->name == n)
                    return l;
            // The cast gives both return statements the same type, which a lambda without a
            // declared return type requires.
            return static_cast<NamedChangeListener*>(nullptr);
        };
        for (auto* l : byName)
            broadcaster.addListener(l);
        find(test.remover)->onCall = [&] {
            for (auto* n : test.gone)
                broadcaster.removeListener(find(n));
        };

        broadcaster.broadcastChangeNow(nullptr);
        EXPECT_EQ(log.calls, test.expected) << test.what;

        log.calls.clear();
        find(test.remover)->onCall = nullptr;
        broadcaster.broadcastChangeNow(nullptr);
        // With the hook off, a second round counts who is left: removing C and A gives 3 - 2 = 1
        // call.
        EXPECT_EQ(log.calls.size(), 3 - test.gone.size()) << test.what << ": removed ones stay removed";
    }
}

TEST(ChangeBroadcaster, AThrowingListenerDoesNotStopTheOthers)
{
    testsupport::MessagePump pump;
    CallLog log;
    ChangeBroadcaster broadcaster;
    NamedChangeListener a("A", log), b("B", log);
    // B is registered last and so called first; its exception comes before A's turn, which is what
    // makes the A entry meaningful.
    b.onCall = [] { throw std::runtime_error("change"); };
    broadcaster.addListener(&a);
    broadcaster.addListener(&b);
    broadcaster.broadcastChange(nullptr);
    pump.dispatchPending();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "B", "A" }));
}

TEST(ChangeBroadcaster, DeletingABroadcasterWithAChangePendingCallsNobody)
{
    testsupport::MessagePump pump;
    CallLog log;
    NamedChangeListener l("l", log);
    auto* broadcaster = new ChangeBroadcaster();
    broadcaster->addListener(&l);
    broadcaster->broadcastChange(nullptr);
    // The announcement is still queued when its broadcaster goes, so the dispatch below has to
    // cope with a sender that no longer exists.
    delete broadcaster;
    pump.dispatchPending();
    EXPECT_TRUE(log.calls.empty());
}

TEST(ActionBroadcaster, EverySendReachesEveryListenerWithoutMerging)
{
    testsupport::MessagePump pump;
    CallLog log;
    ActionBroadcaster broadcaster;
    NamedActionListener one("1", log), two("2", log);
    one.throws = true; // and the others still hear
    broadcaster.addActionListener(&one);
    broadcaster.addActionListener(&two);

    broadcaster.broadcastAction("x");
    broadcaster.broadcastAction("y");
    pump.dispatchPending();
    // Each send has its own delivery, in sending order. Listener "1" throws at the end of the "x"
    // round, and the "y" round still runs in full.
    EXPECT_EQ(log.calls, (std::vector<std::string> { "2:x", "1:x", "2:y", "1:y" }));

    log.calls.clear();
    broadcaster.broadcastAction("z");
    broadcaster.removeActionListener(&one); // before delivery
    pump.dispatchPending();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "2:z" }));
}

TEST(AsyncUpdater, RequestsMergeAndACallbackCanAskAgain)
{
    testsupport::MessagePump pump;
    CountingUpdater updater;
    updater.postUpdate();
    updater.postUpdate();
    EXPECT_TRUE(updater.isUpdatePending());
    pump.dispatchPending();
    EXPECT_EQ(updater.calls, 1);
    EXPECT_FALSE(updater.isUpdatePending());

    updater.repostOnce = true;
    updater.postUpdate();
    pump.dispatchPending();
    // One call from before, one for the new request and one for the repost made inside it: 1 + 1 +
    // 1 = 3, all within a single dispatchPending().
    EXPECT_EQ(updater.calls, 3);

    auto* doomed = new CountingUpdater();
    doomed->postUpdate();
    delete doomed; // the update in flight is dropped
    pump.dispatchPending();
}

TEST(MessageManager, BroadcastMessagesReachRegisteredListeners)
{
    testsupport::MessagePump pump;
    CallLog log;
    NamedActionListener l("b", log);
    auto* manager = MessageManager::getInstance();
    manager->registerBroadcastListener(&l);
    manager->deliverBroadcastMessage("hello");
    pump.dispatchPending();
    manager->deregisterBroadcastListener(&l);
    manager->deliverBroadcastMessage("gone");
    pump.dispatchPending();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "b:hello" }));
}

//==============================================================================
namespace
{

// Runs in the child process of the death test below. If a refused post left its pending flag set,
// later requests would be merged into a delivery that will not come.
void refusedPostScenario()
{
    testsupport::MessagePump pump;
    CallLog log;
    NamedChangeListener l("l", log);
    ChangeListenerList list;
    list.addListener(&l);
    CountingUpdater updater;

    // Has to precede both posts, as it is what makes the queue refuse them.
    MessageManager::getInstance()->stopDispatchLoop(false);

    list.broadcastChange(nullptr);
    updater.postUpdate();
    const bool ok = !list.isPending() && !updater.isUpdatePending();
    if (!ok)
        std::fprintf(stderr, "FAILED: a refused post left a flag set\n");
    // The exit status carries the verdict to the parent process. std::exit does not destroy the
    // local objects above.
    std::exit(ok ? 0 : 1);
}

} // namespace

TEST(BroadcasterDeathTest, ARefusedPostClearsThePendingFlag)
{
    // In this style the child starts the test binary afresh instead of continuing from a plain
    // fork, so it doesn't inherit a process state with threads missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refusedPostScenario(), testing::ExitedWithCode(0), "");
}
