/*
 * Merges invalidated rectangles into one region per native window and blits them together when a
 * single posted message arrives. addArea collects and posts the message if none is outstanding;
 * handleMessage takes over the whole list, paints it and frees it. Entries are owned raw pointers,
 * so whichever method takes one off the list also deletes it.
 */
#include "library/gui/RepaintCombiner.h"

#include "library/gui/NativeWindowLayer.h"
#include "library/core/GuardedCall.h"

namespace VOKA
{

namespace
{
RepaintCombiner* instance = nullptr;
}

RepaintCombiner::RepaintCombiner() = default;

RepaintCombiner::~RepaintCombiner()
{
    for (auto* e : entries)
        delete e;
    entries.clear();
    if (instance == this)
        instance = nullptr;
}

RepaintCombiner* RepaintCombiner::getInstance()
{
    if (instance == nullptr)
        instance = new RepaintCombiner();
    return instance;
}

RepaintCombiner* RepaintCombiner::getInstanceIfExists() noexcept { return instance; }

void RepaintCombiner::addArea(platform::window::WindowId window, int x, int y, int w, int h)
{
    const Rectangle area(x, y, w, h);
    for (int i = entries.size(); --i >= 0;)
    {
        Entry* e = entries.getUnchecked(i);
        if (e->window == window)
        {
            // Cutting the area out before adding it keeps the region's rectangles from
            // overlapping, so no pixel is blitted twice.
            e->region.subtract(area);
            e->region.add(area);
            return;
        }
    }

    entries.add(new Entry { window, RectangleList(area) });
    if (messagePending == 0)
    {
        messagePending = 1;
        if (!postMessage(new Message()))
            messagePending = 0;
    }
}

void RepaintCombiner::handleMessage(const Message&)
{
    // Areas added while painting start a new pass with a new message.
    Array<Entry*> pending(entries);
    messagePending = 0;
    entries.clear();

    const bool painted = callGuarded([&] {
        auto& system = platform::window::getWindowSystem();
        for (int i = pending.size(); --i >= 0;)
        {
            Entry* e = pending.getUnchecked(i);
            // A window may have been closed or hidden since its area was added; its region is then
            // dropped, not kept for later.
            if (!system.isValidWindow(e->window) || !system.isVisible(e->window))
                continue;
            e->region.consolidate();
            for (int r = e->region.getNumRectangles(); --r >= 0;)
            {
                const Rectangle area = e->region.getRectangle(r);
                NativeWindowLayer::blitToWindow(e->window, area.x, area.y, area.width, area.height);
            }
        }
    });
    if (!painted)
        logGuardedFailure(__FILE__, __LINE__);

    // Needed after a failed paint too, since this local list is the only owner left once entries
    // is cleared.
    for (auto* e : pending)
        delete e;
}

void RepaintCombiner::removeWindow(platform::window::WindowId window)
{
    // Backwards, so a removal shifts only elements already looked at.
    for (int i = entries.size(); --i >= 0;)
    {
        if (entries.getUnchecked(i)->window == window)
            delete entries.remove(i);
    }
}

} // namespace VOKA
