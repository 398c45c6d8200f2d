/*
 * Drives UndoManager with actions that leave a visible trace, and checks grouping, trimming,
 * failure handling and notification. A Step writes its name into a Document when performed, takes
 * the last entry off when undone, and records its own deletion there, so a test can read from the
 * two lists what the manager ran and what it dropped. Steps are created with new and handed over
 * to the manager, which deletes them. Since a Step still writes to its Document while being
 * deleted, the Document has to outlive the manager, and is declared before it throughout.
 */
#include "library/core/UndoManager.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

/** A document: a list of applied steps that actions append to and remove from. */
struct Document
{
    std::vector<std::string> steps;
    std::vector<std::string> deleted;
};

class Step : public UndoableAction
{
public:
    // Each value makes one call go wrong. The "Fails" values return false and the "Throws" values
    // raise an exception, in both cases before the document is touched.
    enum Failure
    {
        none,
        performFails,
        undoFails,
        performThrows,
        undoThrows,
        redoFails
    };

    // The default cost of 1000 units makes budgets easy to count: 3000 units hold three default
    // steps.
    Step(Document& doc, std::string name, Failure failure = none, int cost = 1000)
        : doc(doc), name(std::move(name)), failure(failure), cost(cost)
    {}
    // Logs the deletion, so tests can tell which actions the manager let go, and in what order.
    ~Step() override { doc.deleted.push_back(name); }

    bool perform() override
    {
        // With redoFails the first perform succeeds and sets performedOnce, so it is the second
        // one, the redo, that returns false.
        if (failure == performFails || (failure == redoFails && performedOnce))
            return false;
        if (failure == performThrows)
            throw std::runtime_error("perform");
        performedOnce = true;
        doc.steps.push_back(name);
        if (inner != nullptr)
            inner->perform(new Step(doc, name + ".inner"));
        return true;
    }

    bool undo() override
    {
        if (failure == undoFails)
            return false;
        if (failure == undoThrows)
            throw std::runtime_error("undo");
        // Runs before the pop on purpose. If the manager did perform the nested step, its name
        // would be pushed and then popped here in place of this step's own, leaving a leftover
        // entry for the test to see.
        if (inner != nullptr)
            inner->perform(new Step(doc, name + ".inner"));
        // Takes off whatever is last without comparing names, so it relies on steps being undone
        // in reverse order and on the list not being empty.
        doc.steps.pop_back();
        return true;
    }

    int getCostUnits() override { return cost; }

    Document& doc;
    std::string name;
    Failure failure;
    int cost;
    bool performedOnce = false;
    UndoManager* inner = nullptr; // performs into this manager from perform/undo
};

class UndoManagerTest : public ::testing::Test
{
protected:
    // Set up before any test body creates its manager; change messages wait here until a test
    // dispatches them.
    testsupport::MessagePump pump;
    Document doc;
};

} // namespace

TEST_F(UndoManagerTest, ATransactionGroupsItsActionsUnderOneName)
{
    UndoManager um(30000, 30);
    um.beginNewTransaction("Move");
    for (const char* n : { "a", "b", "c" })
        EXPECT_TRUE(um.perform(new Step(doc, n)));

    EXPECT_EQ(um.getNumTransactions(), 1);
    EXPECT_EQ(um.getNumActionsInTransaction(0), 3);
    EXPECT_EQ(std::string(um.getUndoDescription().toCString()), "Move");

    EXPECT_TRUE(um.undo());
    EXPECT_TRUE(doc.steps.empty()) << "undone last first";
    EXPECT_FALSE(um.canUndo());
    EXPECT_TRUE(um.canRedo());
    EXPECT_EQ(std::string(um.getRedoDescription().toCString()), "Move");

    EXPECT_TRUE(um.redo());
    EXPECT_EQ(doc.steps, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_TRUE(um.getUndoDescription() == "Move");
}

TEST_F(UndoManagerTest, ANewPerformDropsTheRedoHistory)
{
    UndoManager um(30000, 30);
    um.beginNewTransaction("one");
    um.perform(new Step(doc, "1"));
    um.beginNewTransaction("two");
    um.perform(new Step(doc, "2"));
    um.undo();
    ASSERT_TRUE(um.canRedo());

    um.beginNewTransaction("three");
    um.perform(new Step(doc, "3"));
    EXPECT_FALSE(um.canRedo());
    EXPECT_EQ(um.getNumTransactions(), 2);
    // The manager is still alive here, so only the undone step has been deleted; "1" and "3" are
    // still stored.
    EXPECT_EQ(doc.deleted, (std::vector<std::string> { "2" }));
}

TEST_F(UndoManagerTest, TheBudgetTrimsOldestTransactionsButKeepsTheMinimum)
{
    struct Case
    {
        int minimum;
        int performs;
        int expectedTransactions;
    };
    // Each step costs 1000 against a budget of 3000. Four steps with a minimum of 1 lose the
    // oldest and leave three. With a minimum of 5, five steps stay although they cost 5000, and a
    // sixth pushes out only one.
    for (const Case c : { Case { 1, 4, 3 }, Case { 5, 5, 5 }, Case { 5, 6, 5 } })
    {
        Document d;
        UndoManager um(3000, c.minimum);
        for (int i = 0; i < c.performs; ++i)
        {
            um.beginNewTransaction(String(i));
            um.perform(new Step(d, std::to_string(i)));
        }
        EXPECT_EQ(um.getNumTransactions(), c.expectedTransactions) << "minimum " << c.minimum;
        if (c.performs > c.expectedTransactions)
        {
            EXPECT_EQ(d.deleted.front(), "0") << "the oldest goes first";
        }
    }

    UndoManager clamped(0, -3); // both become 1
    // "x" costs 1000 against a budget of 1 but stays, being the only transaction. Once "y" is
    // stored, the minimum is met without "x", which goes and leaves 1 unit.
    clamped.perform(new Step(doc, "x"));
    clamped.beginNewTransaction("y");
    clamped.perform(new Step(doc, "y", Step::none, 1));
    EXPECT_EQ(clamped.getNumTransactions(), 1);
    EXPECT_EQ(clamped.getStoredUnitCount(), 1);
}

TEST_F(UndoManagerTest, TrimmingKeepsTheNewestTransactionsThatFitTheBudget)
{
    struct Case
    {
        std::vector<std::vector<int>> costs; // per transaction, per action
        int maxUnits;
        int minTransactions;
        int expectedTransactions;
    };
    // Counting runs from the newest transaction back and stops at the first that does not fit. In
    // the third row 2 + 20 + 3 = 25 just fits, so three stay. In the fourth, 500 breaks the budget
    // of 100, so the two cheap transactions before it go as well. In the last, 3 + 2000000000
    // fits, but another 2000000000 would not.
    const Case cases[] = {
        { { { 10 }, { 10 }, { 10 }, { 10 } }, 30, 1, 3 },
        { { { 10 }, { 10 }, { 10 }, { 10 } }, 29, 1, 2 },
        { { { 5, 5 }, { 1, 1, 1 }, { 20 }, { 2 } }, 25, 1, 3 }, // several actions in one
        { { { 1 }, { 1 }, { 500 }, { 1 } }, 100, 1, 1 },
        { { { 1 }, { 1 }, { 500 }, { 1 } }, 100, 3, 3 }, // the minimum wins over the budget
        { { { 7 }, { 7 }, { 7 } }, 1000, 1, 3 },
        { { { 2000000000 }, { 2000000000 }, { 3 } }, 2147483647, 1, 2 }, // sums past the int range
    };

    for (const auto& c : cases)
    {
        Document d;
        UndoManager um(c.maxUnits, c.minTransactions);
        for (size_t t = 0; t < c.costs.size(); ++t)
        {
            um.beginNewTransaction(String((int) t));
            for (const int cost : c.costs[t])
                um.perform(new Step(d, std::to_string(t), Step::none, cost));
        }

        // Adds up the costs of the newest transactions, as many as the manager says it kept. In
        // the first row three of four remain, so the sum starts at index 1 and gives 30. The wide
        // type keeps the test's own sum from overflowing.
        long long kept = 0;
        for (size_t t = c.costs.size() - (size_t) um.getNumTransactions(); t < c.costs.size(); ++t)
            for (const int cost : c.costs[t])
                kept += cost;
        EXPECT_EQ(um.getNumTransactions(), c.expectedTransactions) << "budget " << c.maxUnits;
        EXPECT_EQ(um.getStoredUnitCount(), (int) std::min<long long>(kept, 2147483647)) << "budget " << c.maxUnits;

        // Undoing and performing anew replaces the newest with a cheap one.
        ASSERT_TRUE(um.undo());
        um.beginNewTransaction("cheap");
        um.perform(new Step(d, "cheap", Step::none, 1));
        // The undone transaction is dropped when the cheap one is performed, so its cost leaves
        // the total and 1 comes in: 30 - 10 + 1 = 21 for the first row. These are upper bounds,
        // hence the LE checks.
        kept += 1;
        for (const int cost : c.costs.back())
            kept -= cost;
        EXPECT_LE(um.getNumTransactions(), c.expectedTransactions) << "budget " << c.maxUnits;
        EXPECT_LE(um.getStoredUnitCount(), std::min<long long>(kept, 2147483647)) << "budget " << c.maxUnits;
    }
}

/** Costs what its last run left behind, as an action that saves what it replaced does. */
class GrowingStep : public UndoableAction
{
public:
    explicit GrowingStep(int& units) : units(units) {}
    bool perform() override
    {
        // Only perform raises the cost, and undo leaves it alone, so a redo costs 100 more than
        // the run before it.
        units += 100;
        return true;
    }
    bool undo() override { return true; }
    int getCostUnits() override { return units; }
    // Refers to the test's own counter, which has to outlive the manager holding the action.
    int& units;
};

TEST_F(UndoManagerTest, ACostThatChangesWhenTheActionRunsIsCountedAnew)
{
    int units = 0;
    UndoManager um(250, 1);
    um.perform(new GrowingStep(units));
    // The cost was 0 before the action ran, so 100 shows that it is read after perform.
    EXPECT_EQ(um.getStoredUnitCount(), 100);
    ASSERT_TRUE(um.undo());
    ASSERT_TRUE(um.redo());
    EXPECT_EQ(um.getStoredUnitCount(), 200);

    um.beginNewTransaction("small");
    // 200 + 60 exceeds the budget of 250, so the grown step goes and 60 units remain. Had the old
    // cost of 100 been kept, 160 would have fitted and both transactions would have stayed.
    um.perform(new Step(doc, "small", Step::none, 60));
    EXPECT_EQ(um.getNumTransactions(), 1) << "the redone cost decides the trimming";
    EXPECT_EQ(um.getStoredUnitCount(), 60);
}

TEST_F(UndoManagerTest, UndoLastTransactionOnlyNeedsAnOpenTransaction)
{
    UndoManager um(30000, 30);
    um.perform(new Step(doc, "a"));
    um.beginNewTransaction("next");
    // "next" has been begun but holds no action yet, so the call refuses rather than reaching back
    // to undo "a".
    EXPECT_FALSE(um.undoLastTransactionOnly());
    EXPECT_EQ(doc.steps.size(), 1u);

    um.perform(new Step(doc, "b"));
    EXPECT_TRUE(um.undoLastTransactionOnly());
    EXPECT_EQ(doc.steps, (std::vector<std::string> { "a" }));
}

TEST_F(UndoManagerTest, AFailedPerformIsDeletedAndNotStored)
{
    for (auto failure : { Step::performFails, Step::performThrows })
    {
        Document d;
        UndoManager um(30000, 30);
        // A throwing perform is reported just like one that returns false: the exception stays
        // inside the manager, and no empty transaction is left behind.
        EXPECT_FALSE(um.perform(new Step(d, "bad", failure)));
        EXPECT_EQ(um.getNumTransactions(), 0);
        EXPECT_EQ(d.deleted, (std::vector<std::string> { "bad" }));
    }
}

TEST_F(UndoManagerTest, AFailedUndoOrRedoClearsTheHistoryAndSaysSo)
{
    struct Case
    {
        const char* what;
        Step::Failure failure;
        bool failOnRedo;
    };
    const Case cases[] = {
        { "undo returns false", Step::undoFails, false },
        { "undo throws", Step::undoThrows, false },
        { "redo returns false", Step::redoFails, true },
    };
    for (const auto& c : cases)
    {
        Document d;
        UndoManager um(30000, 30);
        um.perform(new Step(d, "ok"));
        // Both steps share one transaction. An undo therefore meets "bad" first, while a redo runs
        // "ok" again before "bad" fails.
        um.perform(new Step(d, "bad", c.failure));

        if (c.failOnRedo)
        {
            ASSERT_TRUE(um.undo()) << c.what;
            EXPECT_FALSE(um.redo()) << c.what;
        }
        else
        {
            EXPECT_FALSE(um.undo()) << c.what;
        }
        EXPECT_FALSE(um.canUndo()) << c.what;
        EXPECT_FALSE(um.canRedo()) << c.what;
        // The flag has to be cleared on the failure paths too, because actions handed in during an
        // undo are dropped and later edits would be lost.
        EXPECT_FALSE(um.isPerformingUndoRedo()) << c.what;

        // Later edits are stored again.
        EXPECT_TRUE(um.perform(new Step(d, "after")));
        EXPECT_TRUE(um.canUndo()) << c.what << ": the manager still records";
    }
}

TEST_F(UndoManagerTest, ActionsHandedInDuringUndoAreDroppedUnperformed)
{
    UndoManager um(30000, 30);
    auto* outer = new Step(doc, "outer");
    um.perform(outer);
    // Set only after the first perform, so that the nested call happens during the undo alone. The
    // pointer is still valid because the manager keeps the stored action.
    outer->inner = &um;
    EXPECT_TRUE(um.undo());
    EXPECT_TRUE(doc.steps.empty());
    EXPECT_EQ(doc.deleted, (std::vector<std::string> { "outer.inner" }));
    // The undone transaction still counts, as it can be redone.
    EXPECT_EQ(um.getNumTransactions(), 1);
}

TEST_F(UndoManagerTest, ChangesAreAnnouncedAsynchronously)
{
    struct Counter : ChangeListener
    {
        void changeCallback(void*) override { ++calls; }
        int calls = 0;
    } listener;

    UndoManager um(30000, 30);
    um.addListener(&listener);
    um.perform(new Step(doc, "a"));
    um.perform(new Step(doc, "b"));
    um.undo();
    // Two performs and an undo have queued their news but called nobody; the dispatch then
    // delivers all three changes as a single call.
    EXPECT_EQ(listener.calls, 0);
    pump.dispatchPending();
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(UndoManagerTest, UndoAndRedoRunTheirActionsBetweenTheHooks)
{
    // Logs the hooks into the document's steps, so their place among the
    // actions shows; performs are not bracketed.
    struct Bracketed : UndoManager
    {
        explicit Bracketed(Document& d) : UndoManager(30000, 30), doc(d) {}
        void undoOrRedoStarting() override { log.push_back("start:" + std::to_string(doc.steps.size())); }
        void undoOrRedoFinished() override { log.push_back("end:" + std::to_string(doc.steps.size())); }
        Document& doc;
        std::vector<std::string> log;
    };

    struct Case
    {
        const char* what;
        Step::Failure failure;
        bool undoSucceeds;
        std::vector<std::string> log;
    };
    // The number is how many steps the document holds when the hook runs. A throwing undo of "c"
    // comes first and removes nothing, so it ends at 3. A failing redo has already restored "a"
    // and "b", so it ends at 2.
    const Case cases[] = {
        { "both succeed", Step::none, true, { "start:3", "end:0", "start:0", "end:3" } },
        // the hooks close even when the last action throws half way
        { "undo throws", Step::undoThrows, false, { "start:3", "end:3" } },
        { "redo fails", Step::redoFails, true, { "start:3", "end:0", "start:0", "end:2" } },
    };
    for (const auto& c : cases)
    {
        Document d;
        Bracketed um(d);
        um.perform(new Step(d, "a"));
        um.perform(new Step(d, "b"));
        um.perform(new Step(d, "c", c.failure));
        EXPECT_TRUE(um.log.empty()) << c.what;

        EXPECT_EQ(um.undo(), c.undoSucceeds) << c.what;
        // The result is left unchecked because one row expects the redo to fail; its log entries
        // tell the outcome.
        if (c.undoSucceeds)
            um.redo();
        EXPECT_EQ(um.log, c.log) << c.what;
        EXPECT_FALSE(um.isPerformingUndoRedo()) << c.what;
    }
}
