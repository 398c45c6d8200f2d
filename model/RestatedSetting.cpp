#include "model/RestatedSetting.h"

#include "library/core/String.h"
#include "library/core/UndoManager.h"

void RestatedSetting::begin(VOKA::UndoManager& um)
{
    // With no transaction open the setting starts its own anyway.
    if (!um.isTransactionOpen())
        return;

    // The counts alone can match after an undo and another change of the
    // same size; the change count cannot.
    const bool onlyOurs = manager == &um && um.getNumChanges() == numChanges
                          && um.getNumTransactions() == numTransactions
                          && um.getNumActionsInTransaction(numTransactions - 1) == numActions;
    if (onlyOurs)
        um.undoLastTransactionOnly();
    else
        um.beginNewTransaction(VOKA::String());
    forget();
}

void RestatedSetting::end(VOKA::UndoManager& um)
{
    // begin left no transaction open, so an open one now holds this setting alone
    if (!um.isTransactionOpen())
    {
        forget();
        return;
    }
    manager = &um;
    numChanges = um.getNumChanges();
    numTransactions = um.getNumTransactions();
    numActions = um.getNumActionsInTransaction(numTransactions - 1);
}

void RestatedSetting::forget() noexcept
{
    manager = nullptr;
    numTransactions = numActions = -1;
}
