/*
 * Runs actions and keeps them as transactions in one list split by nextIndex: entries below it can
 * be undone, those from it on redone. Names and cost units sit in parallel lists, so each
 * insertion or removal has to touch all three at the same index. perform() files an action, drops
 * the redo part and trims the oldest entries to the budget. undo() and redo() run one transaction
 * under a flag that makes perform() refuse actions, then both end in finishUndoOrRedo().
 */
#include "library/core/UndoManager.h"

#include "library/core/GuardedCall.h"

#include <algorithm>
#include <limits>

namespace VOKA
{
namespace
{

// Sets the flag for the lifetime of this object, so that an exception from an
// action cannot leave the manager refusing every later edit.
struct FlagSetter
{
    explicit FlagSetter(bool& f) : flag(f) { flag = true; }
    ~FlagSetter() { flag = false; }
    bool& flag;
};

} // namespace

// Calls the hooks around an undo or redo; the second one also when an action threw.
struct UndoManager::Bracket
{
    explicit Bracket(UndoManager& m) : manager(m) { manager.undoOrRedoStarting(); }
    ~Bracket() { manager.undoOrRedoFinished(); }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;
    UndoManager& manager;
};

UndoManager::UndoManager(int maxUnitsToKeep, int minTransactionsToKeep)
{
    setMaxStoredUnits(maxUnitsToKeep, minTransactionsToKeep);
}

UndoManager::~UndoManager() { clearUndoHistory(); }

void UndoManager::setMaxStoredUnits(int maxUnitsToKeep, int minTransactionsToKeep)
{
    maxUnits = std::max(1, maxUnitsToKeep);
    minTransactions = std::max(1, minTransactionsToKeep);
}

int UndoManager::getStoredUnitCount() const
{
    return static_cast<int>(std::min<long long>(storedUnits, std::numeric_limits<int>::max()));
}

// Applies only the difference to the total: if a transaction was filed at 1000 units and now
// reports 1500, storedUnits rises by 500.
void UndoManager::recountTransaction(int index)
{
    const auto at = static_cast<size_t>(index);
    long long units = 0;
    for (const auto& action : *transactions[at])
        units += action->getCostUnits();
    storedUnits += units - transactionUnits[at];
    transactionUnits[at] = units;
}

int UndoManager::getNumActionsInTransaction(int index) const
{
    if (index < 0 || index >= static_cast<int>(transactions.size()))
        return 0;
    return static_cast<int>(transactions[static_cast<size_t>(index)]->size());
}

void UndoManager::deleteTransaction(std::unique_ptr<Transaction>& transaction)
{
    // Actions go last first: a later one may refer to an earlier one.
    while (!transaction->empty())
        transaction->pop_back();
    transaction.reset();
}

void UndoManager::removeTransaction(int index)
{
    deleteTransaction(transactions[static_cast<size_t>(index)]);
    transactions.erase(transactions.begin() + index);
    // The units must leave the total before their entry is erased, since the index then means the
    // following transaction.
    storedUnits -= transactionUnits[static_cast<size_t>(index)];
    transactionUnits.erase(transactionUnits.begin() + index);
    transactionNames.remove(index);
}

void UndoManager::clearUndoHistory()
{
    // Works from the newest transaction back, for the same reason that actions within one are
    // deleted last first.
    while (!transactions.empty())
        removeTransaction(static_cast<int>(transactions.size()) - 1);

    transactionNames.clear();
    nextIndex = 0;
    ++numChanges;
    broadcastChange(this);
}

bool UndoManager::perform(UndoableAction* rawAction)
{
    // Taking ownership before the checks means that a refused action is deleted on return.
    std::unique_ptr<UndoableAction> action(rawAction);
    if (action == nullptr || performingUndoRedo)
        return false; // an action run from inside undo or redo is dropped

    bool performed = false; // stays false when the action throws
    callGuarded([&] { performed = action->perform(); });

    if (performed)
    {
        // The cost is asked for after the action has run, as running may change it.
        const long long units = action->getCostUnits();
        if (nextIndex > 0 && !newTransactionPending)
        {
            transactions[static_cast<size_t>(nextIndex - 1)]->push_back(std::move(action));
            transactionUnits[static_cast<size_t>(nextIndex - 1)] += units;
        }
        else
        {
            auto transaction = std::make_unique<Transaction>();
            transaction->push_back(std::move(action));
            // Inserting at nextIndex puts the new transaction ahead of any undone ones; once
            // nextIndex has moved past it, whatever lies beyond is the stale redo history that the
            // loop below removes.
            transactions.insert(transactions.begin() + nextIndex, std::move(transaction));
            transactionUnits.insert(transactionUnits.begin() + nextIndex, units);
            transactionNames.insert(nextIndex, currentTransactionName);
            ++nextIndex;
        }
        storedUnits += units;
        newTransactionPending = false;
    }

    // The redo history goes in either case.
    while (nextIndex < static_cast<int>(transactions.size()))
        removeTransaction(static_cast<int>(transactions.size()) - 1);

    // Drops the oldest first. With a budget of 3000, a minimum of 1 and four transactions of 1000
    // units, one goes and the loop stops at 3000. As minTransactions is at least 1, a single
    // transaction over the budget stays.
    while (nextIndex > 0 && storedUnits > maxUnits && static_cast<int>(transactions.size()) > minTransactions)
    {
        removeTransaction(0);
        --nextIndex;
    }

    ++numChanges;
    broadcastChange(this);
    return performed;
}

void UndoManager::beginNewTransaction(const String& actionName)
{
    // Nothing is stored yet: a second call just replaces the name, and a perform that fails leaves
    // the request standing.
    newTransactionPending = true;
    currentTransactionName = actionName;
}

String UndoManager::getUndoDescription() const { return nextIndex > 0 ? transactionNames[nextIndex - 1] : String(); }

String UndoManager::getRedoDescription() const { return canRedo() ? transactionNames[nextIndex] : String(); }

bool UndoManager::undo()
{
    if (nextIndex <= 0 || performingUndoRedo)
        return false;

    const auto& transaction = *transactions[static_cast<size_t>(nextIndex - 1)];
    bool allDone = false;
    {
        FlagSetter running(performingUndoRedo);
        // Declared after the flag and so destroyed before it: undoOrRedoFinished() still runs with
        // performingUndoRedo set, and both are over before finishUndoOrRedo() tells the listeners.
        const Bracket bracket(*this);
        // A throw leaves the transaction half undone: the history no longer matches.
        callGuarded([&] {
            // Runs the actions last to first and stops at the first that fails; allDone also stays
            // false when one throws.
            allDone = std::all_of(transaction.rbegin(), transaction.rend(), [](auto& a) { return a->undo(); });
        });
    }
    return finishUndoOrRedo(allDone, -1);
}

bool UndoManager::redo()
{
    if (!canRedo() || performingUndoRedo)
        return false;

    const auto& transaction = *transactions[static_cast<size_t>(nextIndex)];
    bool allDone = false;
    {
        FlagSetter running(performingUndoRedo);
        const Bracket bracket(*this);
        callGuarded([&] {
            allDone = std::all_of(transaction.begin(), transaction.end(), [](auto& a) { return a->perform(); });
        });
    }
    return finishUndoOrRedo(allDone, 1);
}

bool UndoManager::finishUndoOrRedo(bool allDone, int step)
{
    if (allDone)
    {
        // Must come before nextIndex moves: the transaction just undone is the one below
        // nextIndex, the one just redone is the one at it.
        recountTransaction(step < 0 ? nextIndex - 1 : nextIndex);
        nextIndex += step;
    }
    else
        clearUndoHistory();

    // Without this the next perform would join an older transaction that the user has already
    // stepped back or forward to.
    newTransactionPending = true;
    currentTransactionName = String();
    ++numChanges;
    broadcastChange(this);
    return allDone;
}

bool UndoManager::undoLastTransactionOnly() { return newTransactionPending ? false : undo(); }

} // namespace VOKA
