#pragma once

namespace VOKA
{

class MouseEvent;

/** Receives mouse events of the components it is registered with. */
class MouseListener
{
public:
    virtual void mouseMove(const MouseEvent& e);
    virtual void mouseEnter(const MouseEvent& e);
    virtual void mouseExit(const MouseEvent& e);
    virtual void mouseDown(const MouseEvent& e);
    virtual void mouseDrag(const MouseEvent& e);
    virtual void mouseUp(const MouseEvent& e);
    virtual void mouseDoubleClick(const MouseEvent& e);
    virtual void mouseWheelMove(const MouseEvent& e, float increment);

protected:
    // Listeners are never deleted through this interface.
    virtual ~MouseListener() = default;
};

} // namespace VOKA
