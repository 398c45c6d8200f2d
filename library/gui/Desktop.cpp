/*
 * Screen queries go to NativeWindowLayer on every call and component queries to
 * NativeDesktopWindow, so this object keeps no geometry of its own. The only state is the pointer
 * to the single instance, made on demand.
 */
#include "library/gui/Desktop.h"

#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"

namespace VOKA
{

namespace
{
Desktop* instance = nullptr;
}

Desktop::~Desktop()
{
    // Clearing the pointer stops getInstance() from returning a deleted object; a later call makes
    // a new one.
    if (instance == this)
        instance = nullptr;
}

Desktop& Desktop::getInstance()
{
    if (instance == nullptr)
        instance = new Desktop();
    return *instance;
}

RectangleList Desktop::getAllMonitorDisplayAreas() const
{
    RectangleList areas;
    for (int i = 0; i < NativeWindowLayer::getNumScreens(); ++i)
        areas.add(NativeWindowLayer::getScreenBounds(i));
    return areas;
}

Rectangle Desktop::getMainMonitorArea() const { return NativeWindowLayer::getScreenBounds(0); }

Rectangle Desktop::getMonitorAreaContaining(int x, int y) const
{
    for (int i = NativeWindowLayer::getNumScreens(); --i >= 0;)
    {
        const Rectangle r = NativeWindowLayer::getScreenBounds(i);
        if (r.contains(x, y))
            return r;
    }
    return getMainMonitorArea();
}

int Desktop::getNumComponents() const { return NativeDesktopWindow::getNumWindows(); }

Component* Desktop::getComponent(int index) const
{
    auto* peer = NativeDesktopWindow::getWindow(index);
    // A null window gives a null component, so callers must test the result.
    return peer != nullptr ? peer->getComponent() : nullptr;
}

} // namespace VOKA
