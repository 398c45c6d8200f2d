/*
 * Declares a cursor value that holds one counted reference to a shared record. Copying or
 * assigning it only adjusts counts and creates no new native cursor, and equality compares
 * records, not appearance.
 */
#pragma once

namespace VOKA
{

class Image;

/** A mouse cursor value. Cursors of one standard type share one native cursor. */
class MouseCursor
{
public:
    enum StandardCursorType
    {
        hiddenCursor = 0,
        normalCursor = 1,
        waitCursor = 2,
        textCursor = 3,
        crossCursor = 4,
        copyCursor = 5,
        pointingHandCursor = 6,
        grabbingHandCursor = 7,
        horizontalResizeCursor = 8,
        verticalResizeCursor = 9,
        moveCursor = 10,
        topEdgeCursor = 11,
        bottomEdgeCursor = 12,
        leftEdgeCursor = 13,
        rightEdgeCursor = 14,
        topLeftCornerCursor = 15,
        topRightCornerCursor = 16,
        bottomLeftCornerCursor = 17,
        bottomRightCornerCursor = 18
    };

    MouseCursor();
    MouseCursor(int standardType);
    MouseCursor(const Image& image, int hotSpotX, int hotSpotY);
    MouseCursor(const MouseCursor& other);
    MouseCursor& operator=(const MouseCursor& other);
    ~MouseCursor();

    /** The two values hold different shared cursors. */
    bool operator!=(const MouseCursor& other) const noexcept { return record != other.record; }
    // Two values of one standard type are equal, while two built separately from the same image
    // are not.
    bool operator==(const MouseCursor& other) const noexcept { return record == other.record; }

    /** The window system's cursor. */
    unsigned int getNativeHandle() const noexcept;
    // Cursors made from an image report normalCursor.
    int getStandardType() const noexcept;

    static void showWaitCursor();
    static void hideWaitCursor();

    struct SharedCursor;

private:
    // Never null: each constructor sets it, and assignment swaps one counted record for another.
    SharedCursor* record;
};

} // namespace VOKA
