/*
 * Keeps a plug-in's separate editor window in step with the panel area reserved for it. Being put
 * into a parent starts a timer; its first useful tick finds or makes the window, and later ticks
 * show or hide it by the mouse position when the hide setting is on. Leaving the parent, or being
 * deleted, hides the window but does not delete it, since the filter keeps it for the next panel.
 * The window pointer is checked through liveWindowOf before each use.
 */
#include "filters/vst/VSTNativeInterfaceComponent.h"

#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTWindow.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/UserSettings.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MainWindow.h"

#include <cmath>

using namespace VOKA;

namespace
{
bool readHideSetting()
{
    auto* settings = UserSettings::getInstance();
    return settings != nullptr && settings->getBool("hideVSTUIs", false);
}

/** The filter's window, when it is still a live one. */
VSTWindow* liveWindowOf(VSTPlugin* filter)
{
    if (filter == nullptr)
        return nullptr;
    // The filter's pointer may outlast the window, so it is checked as a live component before the
    // cast reads the object.
    Component* w = filter->getEditorWindow();
    return w != nullptr && Component::isValidComponent(w) ? dynamic_cast<VSTWindow*>(w) : nullptr;
}

bool screenPointIn(const Component& c, int x, int y)
{
    // The right and bottom edges are outside: an area 50 wide at x = 100 covers 100 to 149.
    return x >= c.getScreenX() && y >= c.getScreenY() && x < c.getScreenX() + c.getWidth()
           && y < c.getScreenY() + c.getHeight();
}
} // namespace

VSTNativeInterfaceComponent::VSTNativeInterfaceComponent(VSTPlugin* f, const Array<Selectable*>& items)
    : PropertyComponent("VST interface", String(), items), filterHolder(f), filter(f)
{
    hideUIs = readHideSetting() ? 1 : 0;
}

VSTNativeInterfaceComponent::~VSTNativeInterfaceComponent()
{
    stopTimer();
    if (auto* w = liveWindowOf(filter))
        w->hideEditor(false);
    // Hands the keyboard back to the main window, as the hidden editor may have had it.
    if (mainWindow != nullptr && Component::isValidComponent(mainWindow))
        mainWindow->takeKeyboardFocus();
}

void VSTNativeInterfaceComponent::ancestorsChanged()
{
    if (getParentComponent() != nullptr)
        startTimer(1);
    else if (auto* w = liveWindowOf(filter))
    {
        w->hideEditor(false);
        stopTimer();
    }
}

void VSTNativeInterfaceComponent::timerTick()
{
    // Opening a window can run the message loop and so bring another tick; that one leaves at
    // once. The guard object below resets the flag on every way out.
    if (inCallback != 0)
        return;
    inCallback = 1;
    struct Clear
    {
        int& flag;
        ~Clear() { flag = 0; }
    } clear { inCallback };

    if (!Selectable::isValid(filter))
        return;

    // The window is not opened in the middle of a mouse drag. With a button down, this tick goes
    // on to the slower polling below and a later one tries again, as firstTick is still set.
    if (firstTick != 0 && !Component::isMouseButtonDownAnywhere())
    {
        if (getScreenX() == 0)
            return; // not on screen yet

        firstTick = 0;
        VSTWindow* w = liveWindowOf(filter);
        if (w == nullptr)
        {
            // the rest of the application waits while the editor opens
            enterModalState();
            // The old pointer was found dead, so it is cleared before the new window is made; a
            // call arriving meanwhile finds no window rather than a stale one.
            filter->setEditorWindow(nullptr);
            w = new VSTWindow(*filter, *this);
            exitModalState(0);
        }
        // Read again here because the setting may have changed since the constructor ran.
        hideUIs = readHideSetting() ? 1 : 0;
        if (hideUIs == 0)
            w->showEditor();
        filter->setEditorWindow(w);
        w->toFront(false);
        if (mainWindow != nullptr && Component::isValidComponent(mainWindow))
            mainWindow->takeKeyboardFocus();
        repaint();
        return;
    }

    // Replaces the 1 ms start-up period with slow polling.
    startTimer(203);
    if (hideUIs == 0)
        return;
    // The editor stays as it is while a dialog blocks the main window.
    if (mainWindow != nullptr && mainWindow->isBlockedByModalComponent())
        return;

    VSTWindow* w = liveWindowOf(filter);
    if (w == nullptr)
        return;
    const int mx = Component::getMouseXScreen(), my = Component::getMouseYScreen();
    bool inside = screenPointIn(*this, mx, my);
    if (!inside && mainWindow != nullptr)
        if (auto* area = mainWindow->getDetailComponentHolder())
            inside = screenPointIn(*area, mx, my);
    // The window may reach beyond the panel, so the mouse over it counts as inside, or the editor
    // would vanish as the user moved onto it. A hidden window does not count, so its old place
    // cannot bring it up.
    if (!inside && w->isVisible())
        inside = screenPointIn(*w, mx, my);

    if (inside && !w->isVisible())
    {
        w->showEditor();
        repaint();
    }
    else if (!inside && w->isVisible())
    {
        w->hideEditor(false);
        repaint();
    }
}

bool VSTNativeInterfaceComponent::showsHint() const
{
    if (hideUIs == 0)
        return false;
    VSTWindow* w = liveWindowOf(filter);
    return w != nullptr && !w->isVisible();
}

int VSTNativeInterfaceComponent::getCornerLength() const { return (int) std::lround(0.06 * getWidth()); }

void VSTNativeInterfaceComponent::paint(GraphicsContext& g)
{
    if (!showsHint())
        return;
    // With a width of 400 each corner line is 24 long, so the right-hand horizontal ones start at
    // x = 376.
    const int w = getWidth(), h = getHeight(), l = getCornerLength();
    g.setColour(Colour::greyLevel(0.25f));
    g.setFont(14.0f, 0);
    g.drawText(hintText(), 0, 0, w, h, Justification::centred, true);
    // two one-pixel lines at each corner, along the edges that meet there
    for (const int x : { 0, w - l })
        for (const int y : { 0, h - 1 })
            g.fillRect(x, y, l, 1);
    for (const int x : { 0, w - 1 })
        for (const int y : { 0, h - l })
            g.fillRect(x, y, 1, l);
}
