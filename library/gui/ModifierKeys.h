#pragma once

namespace VOKA
{

/** The state of the modifier keys and mouse buttons, as one word of bits. */
class ModifierKeys
{
public:
    enum Flags
    {
        shiftModifier = 1,
        ctrlModifier = 2,
        altModifier = 4,
        commandModifier = 8,
        leftButtonModifier = 16,
        rightButtonModifier = 32,
        middleButtonModifier = 64,

        allKeyboardModifiers = shiftModifier | ctrlModifier | altModifier | commandModifier,
        allMouseButtonModifiers = leftButtonModifier | rightButtonModifier | middleButtonModifier
    };

    ModifierKeys(int flags = 0) noexcept : flags(flags) {}
    ModifierKeys(const ModifierKeys&) noexcept = default;
    ModifierKeys& operator=(const ModifierKeys&) noexcept = default;

    bool operator==(const ModifierKeys& other) const noexcept { return flags == other.flags; }
    bool operator!=(const ModifierKeys& other) const noexcept { return flags != other.flags; }

    int getRawFlags() const noexcept { return flags; }

    bool isShiftDown() const noexcept { return (flags & shiftModifier) != 0; }
    bool isCtrlDown() const noexcept { return (flags & ctrlModifier) != 0; }
    bool isAltDown() const noexcept { return (flags & altModifier) != 0; }
    bool isCommandDown() const noexcept { return (flags & commandModifier) != 0; }
    bool isLeftButtonDown() const noexcept { return (flags & leftButtonModifier) != 0; }
    bool isRightButtonDown() const noexcept { return (flags & rightButtonModifier) != 0; }
    bool isMiddleButtonDown() const noexcept { return (flags & middleButtonModifier) != 0; }
    bool isAnyMouseButtonDown() const noexcept { return (flags & allMouseButtonModifiers) != 0; }

    /** The context-menu gesture: the right button, or a press with ctrl held. */
    bool isPopupMenu() const noexcept { return (flags & (rightButtonModifier | ctrlModifier)) != 0; }

    /** The state as the native layer last refreshed it before the event being handled. */
    static ModifierKeys getCurrentModifiers() noexcept;

    /** Called by the native window layer before it delivers each event. */
    static void setCurrentModifiers(int newFlags) noexcept;

private:
    int flags;
};

} // namespace VOKA
