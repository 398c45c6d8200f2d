/*
 * Shows a short-lived label beside a component and takes it away again by itself. Each label
 * enters a shared list when built and leaves it when destroyed, and the static methods work on
 * that list. A timer polls which component is under the mouse, starts the fade and then deletes
 * the label, so labels have to be created with new.
 */
#include "filters/RackTooltip.h"

#include "library/core/Array.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
Array<RackTooltip*>& liveTooltips()
{
    static Array<RackTooltip*> live;
    return live;
}
} // namespace

RackTooltip::RackTooltip(Component* o, int x, int y, const String& text, bool isInput)
    : Component(text), owner(o), componentUnderMouse(Component::getComponentUnderMouse())
{
    liveTooltips().add(this);

    Component* host = mainWindow != nullptr ? static_cast<Component*>(mainWindow) : o->getRootComponent();
    // The text is 1.5 percent of the main window's height but at least 12, so a window 1000 high
    // gives 15.
    fontHeight = std::max(0.015f * (float) (mainWindow != nullptr ? mainWindow->getHeight() : 0), 12.0f);
    const Font font(fontHeight, Font::bold);
    const int w = font.getStringWidth(text) + 10;
    setSize(w, 20);

    int lx = x + (o->getScreenX() - host->getScreenX());
    // An input's label ends 6 to the left of the pin's centre, an output's starts 6 to the right.
    lx += isInput ? -w - 6 : 6;
    const int ly = y + (o->getScreenY() - host->getScreenY()) - (int) font.getAscent();
    setTopLeftPosition(lx, ly);

    glow.setGlowProperties(1.4f, 0.7f, Colour(0xff000000));
    setComponentEffect(&glow);
    host->addVisibleChild(this);
    startTimer(50);
}

RackTooltip::~RackTooltip()
{
    stopTimer();
    liveTooltips().removeValue(this);
    if (auto* p = getParentComponent())
        p->removeChildComponent(this);
}

void RackTooltip::deleteTooltipsFor(const Component* o)
{
    // Runs backwards because each deleted label removes its own entry from the list.
    for (int i = liveTooltips().size(); --i >= 0;)
        if (i < liveTooltips().size() && liveTooltips()[i]->owner == o)
            delete liveTooltips()[i];
}

int RackTooltip::getNumLiveTooltips() { return liveTooltips().size(); }

RackTooltip* RackTooltip::getLiveTooltip(int index) { return liveTooltips()[index]; }

void RackTooltip::paint(GraphicsContext& g)
{
    g.setColour(Colour(0xffffffff));
    g.setFont(fontHeight, Font::bold);
    g.drawText(getName(), 0, 0, getWidth(), getHeight(), Justification(Justification::centred), false);
}

void RackTooltip::timerTick()
{
    if (fading)
    {
        // No member may be touched after this, hence the immediate return.
        delete this;
        return;
    }
    if (Component::getComponentUnderMouse() == componentUnderMouse)
        return;
    fading = true;
    fadeOutComponent(100, 0, 0, 1.0f);
    startTimer(100);
}
