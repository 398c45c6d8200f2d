#pragma once

namespace VOKA
{
class UndoManager;
}

/** Lets a run of settings from one control (a number typed again, a value
    dragged on) stand in the history as one step that holds only the last
    value, without ever taking back anything else.

    A new setting replaces the previous one only while the open transaction
    still holds exactly what that previous setting left there: the same
    manager, the same number of transactions and the same number of actions
    in the last one. Anything performed since, or before it in the same
    transaction (another control, another object, the user's last edit),
    stays where it is, and the new setting starts a transaction of its own.

    One of these belongs to each control of each object, e.g. a member per
    restated property. Message thread only, like the undo manager. */
class RestatedSetting
{
public:
    /** Call just before performing the setting on um: undoes this control's
        previous setting when it alone fills the open transaction, otherwise
        closes that transaction so that the setting starts a new one. */
    void begin(VOKA::UndoManager& um);

    /** Call just after performing it: remembers what the setting left, or
        nothing when it performed no action. */
    void end(VOKA::UndoManager& um);

    /** begin, the change, end; without a manager only the change runs. */
    template<typename Change>
    void apply(VOKA::UndoManager* um, Change&& change)
    {
        if (um != nullptr)
            begin(*um);
        change();
        if (um != nullptr)
            end(*um);
    }

    /** The next setting starts a new step whatever the history holds. */
    void forget() noexcept;

private:
    const VOKA::UndoManager* manager = nullptr;
    int numTransactions = -1, numActions = -1;
    unsigned long long numChanges = 0;
};
