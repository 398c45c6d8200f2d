#pragma once

#include "library/gui/ModifierKeys.h"

namespace VOKA
{

class Component;

/** One mouse event, with its position relative to eventComponent. */
class MouseEvent
{
public:
    MouseEvent(int x, int y, const ModifierKeys& mods, Component* eventComponent) noexcept;

    /** True when the latest press and the last drag or release lie within
        3 pixels of each other on both axes. */
    bool mouseWasClicked() const noexcept;

    /** The latest press position relative to the event component. */
    int getMouseDownX() const;
    int getMouseDownY() const;

    int getDistanceFromDragStartX() const;
    int getDistanceFromDragStartY() const;
    int getDistanceFromDragStart() const;

    int getEventScreenX() const;
    int getEventScreenY() const;

    /** The same event in other's co-ordinates (a copy when other is null). */
    MouseEvent getEventRelativeTo(Component* other) const;

    static int getLastMouseDownScreenX() noexcept;
    static int getLastMouseDownScreenY() noexcept;
    static int getDoubleClickInterval() noexcept { return 600; }

    int x;
    int y;
    ModifierKeys mods;
    Component* eventComponent;
};

} // namespace VOKA
