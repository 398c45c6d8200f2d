#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/MessageListener.h"
#include "library/graphics/RectangleList.h"
#include "platform/window/WindowSystem.h"

namespace VOKA
{

/** Collects the dirty areas of every native window and paints them all
    from one posted message. */
class RepaintCombiner : public MessageListener, public DeletedAtShutdown
{
public:
    ~RepaintCombiner() override;

    /** The one combiner, made on first use. */
    static RepaintCombiner* getInstance();
    static RepaintCombiner* getInstanceIfExists() noexcept;

    void addArea(platform::window::WindowId window, int x, int y, int w, int h);
    /** Paints everything pending. */
    void handleMessage(const Message& message) override;
    /** Drops the window's pending area (the window is being destroyed). */
    void removeWindow(platform::window::WindowId window);

    int getNumPendingWindows() const noexcept { return entries.size(); }

private:
    RepaintCombiner();

    struct Entry
    {
        platform::window::WindowId window;
        RectangleList region;
    };

    int messagePending = 0;
    Array<Entry*> entries;
};

} // namespace VOKA
