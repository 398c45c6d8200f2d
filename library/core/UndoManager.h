#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/UndoableAction.h"

#include <memory>
#include <vector>

namespace VOKA
{

/** The undo history of a document: transactions of actions, undone and
    redone as one step each, kept within a budget of cost units (but never
    fewer than a minimum number of transactions). Announces every change to
    its change listeners. Message thread only. */
class UndoManager : public ChangeBroadcaster
{
public:
    UndoManager(int maxUnits, int minTransactions);
    ~UndoManager() override;

    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    /** Each value below 1 becomes 1; takes effect at the next perform. */
    void setMaxStoredUnits(int maxUnits, int minTransactions);
    int getMaxStoredUnits() const noexcept { return maxUnits; }
    int getMinTransactions() const noexcept { return minTransactions; }

    /** Sum of the cost units of every stored action, undone ones included
        (as each last reported it after running; past the int range it stays
        at the largest int). */
    int getStoredUnitCount() const;

    void clearUndoHistory();

    /** Performs the action and files it in the current transaction; the
        manager owns it from here on (a failed one is deleted). Actions handed
        in while an undo or redo runs are deleted unperformed. Returns whether
        the action was performed and stored. */
    bool perform(UndoableAction* action);

    /** The next successful perform starts a new transaction with this name. */
    void beginNewTransaction(const String& actionName);

    bool canUndo() const noexcept { return nextIndex > 0; }
    bool canRedo() const noexcept { return nextIndex < static_cast<int>(transactions.size()); }

    String getUndoDescription() const;
    String getRedoDescription() const;

    /** Reverses the last transaction. False when there is nothing to undo or
        a step failed; a failed step clears the whole history. */
    bool undo();

    /** Repeats the next transaction; false as for undo(). */
    bool redo();

    /** Undoes the transaction still open; false when nothing has been
        performed since the last beginNewTransaction(), undo or redo. */
    bool undoLastTransactionOnly();

    /** True while the next perform joins the last transaction: something was
        performed since the last beginNewTransaction(), undo or redo. */
    bool isTransactionOpen() const noexcept { return nextIndex > 0 && !newTransactionPending; }

    /** Goes up with every perform, undo, redo and clearing of the history:
        equal counts mean the history is exactly as it was. */
    unsigned long long getNumChanges() const noexcept { return numChanges; }

    int getNumTransactions() const noexcept { return static_cast<int>(transactions.size()); }
    int getNumActionsInTransaction(int index) const;
    bool isPerformingUndoRedo() const noexcept { return performingUndoRedo; }

protected:
    /** Called before the actions of an undo or redo run, and (even when one
        throws) after the last has: a document whose actions each start work
        that only the last one needs, such as laying out its whole view again,
        can hold that work back until the transaction is through. Announced
        changes go out after the second call. */
    virtual void undoOrRedoStarting() {}
    virtual void undoOrRedoFinished() {}

private:
    struct Bracket;
    using Transaction = std::vector<std::unique_ptr<UndoableAction>>;

    static void deleteTransaction(std::unique_ptr<Transaction>& transaction);
    void removeTransaction(int index);
    /** Asks the actions of a transaction for their costs again: an action's
        cost may change only when it runs. */
    void recountTransaction(int index);
    /** Moves the history by step after a complete undo or redo, or clears it
        after a failed one, and tells the listeners. */
    bool finishUndoOrRedo(bool allDone, int step);

    std::vector<std::unique_ptr<Transaction>> transactions;
    // Kept as actions come and go, so that trimming need not add up the
    // whole history on every perform; per transaction and in all.
    std::vector<long long> transactionUnits;
    long long storedUnits = 0;
    StringArray transactionNames;
    String currentTransactionName;
    int maxUnits = 1;
    int minTransactions = 1;
    int nextIndex = 0;
    unsigned long long numChanges = 0;
    bool newTransactionPending = true;
    bool performingUndoRedo = false;
};

} // namespace VOKA
