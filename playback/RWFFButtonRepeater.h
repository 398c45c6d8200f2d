#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Time.h"
#include "library/core/Timer.h"

/** Turns a held rewind or fast-forward button into a stream of cursor moves
    that speed up the longer the button is held. A short press with snapping
    on jumps once to the next grid point instead. While either button is held
    the transport is in dragging mode, so the play head scrubs.

    One instance for each button, made on first use. Message thread only. */
class RWFFButtonRepeater : public VOKA::Timer, public VOKA::DeletedAtShutdown
{
public:
    static constexpr int periodMs = 20;
    static constexpr double maxSpeed = 6.0;
    /** How long a press is short: until then it only jumps to a snap point. */
    static constexpr double shortPressSeconds = 0.5;

    static void setRewindButtonDown(bool down);
    static void setFastForwardButtonDown(bool down);
    /** The number of the two buttons held now. */
    static int getNumButtonsHeld() noexcept;

    /** The rewind or the fast-forward repeater, made on first use. */
    static RWFFButtonRepeater* getInstance(bool rewind);

    ~RWFFButtonRepeater() override;

    void setButtonDown(bool down);
    bool isButtonDown() const noexcept { return isDown; }
    double getSpeed() const noexcept { return speed; }

    void timerTick() override;

private:
    explicit RWFFButtonRepeater(bool rewind);

    double speed = 1.0;
    bool isRewind = false, isDown = false, jumpPending = false;
    VOKA::Time pressTime, lastTickTime;
};
