#pragma once

/** A drag source whose items can go onto the clipboard when dropped on the
    clipboard view. */
class ClipboardDragSource
{
public:
    virtual void copyItemsToClipboard() = 0;

protected:
    ~ClipboardDragSource() = default;
};

/** A drag source whose items can be pasted into the current edit when
    dropped on the edit's tab. */
class EditTabDragSource
{
public:
    virtual void droppedOnEditTab() = 0;

protected:
    ~EditTabDragSource() = default;
};
