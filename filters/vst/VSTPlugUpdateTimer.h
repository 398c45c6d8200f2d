#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Timer.h"

/** Refreshes the selected plug-in filter's display once, 100 ms after a
    plug-in last asked for it: a burst of requests leads to one refresh. */
class VSTPlugUpdateTimer : public VOKA::DeletedAtShutdown, public VOKA::Timer
{
public:
    /** Made on first use; null after shut-down. */
    static VSTPlugUpdateTimer* getInstance();
    ~VSTPlugUpdateTimer() override;

    /** (Re)starts the timer at 100 ms; callable from any thread. */
    static void trigger();

    void timerTick() override;

    /** Tests: refreshes done so far. */
    int getNumRefreshes() const noexcept { return numRefreshes; }

private:
    VSTPlugUpdateTimer() = default;
    int numRefreshes = 0;
};
