#pragma once

namespace VOKA
{

class Component;
class KeyPress;

/** Receives the key presses that reach the components it is registered with. */
class KeyListener
{
public:
    virtual void keyPressed(const KeyPress& key, Component* originatingComponent) = 0;
    virtual void keyStateChanged(Component* originatingComponent);

protected:
    // Listeners are never deleted through this interface.
    virtual ~KeyListener() = default;
};

} // namespace VOKA
