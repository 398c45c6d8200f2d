#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Timer.h"

namespace VOKA
{

/** Frees the shared off-screen image once painting has paused for 500 ms. */
class TempBufferReleaser : public Timer, public DeletedAtShutdown
{
public:
    ~TempBufferReleaser() override;

    static TempBufferReleaser* getInstance();

    /** Once the last window has gone there is nothing left to paint: the
        image goes now, and no timer is left running for it. */
    static void lastWindowGone();

    void timerTick() override;

private:
    TempBufferReleaser() = default;
};

} // namespace VOKA
