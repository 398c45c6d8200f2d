#pragma once

namespace VOKA
{

/** One undoable command, performed and stored by an UndoManager. */
class UndoableAction
{
public:
    UndoableAction() = default;
    virtual ~UndoableAction() = default;

    UndoableAction(const UndoableAction&) = delete;
    UndoableAction& operator=(const UndoableAction&) = delete;

    /** Carries the action out; true when done. */
    virtual bool perform() = 0;

    /** Reverses it; true when done. */
    virtual bool undo() = 0;

    /** The action's share of the history's unit budget. */
    virtual int getCostUnits() { return 1000; }
};

} // namespace VOKA
