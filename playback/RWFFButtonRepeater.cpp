/*
 * Moves the transport's cursor on timer ticks while a rewind or fast-forward button is held.
 * setButtonDown starts and stops the timer and keeps a count shared by both buttons, which decides
 * whether the transport is in dragging mode. timerTick turns the time since the last tick into a
 * move, and looks up the other button's instance to see whether both are held.
 */
#include "playback/RWFFButtonRepeater.h"

#include "library/gui/ModifierKeys.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"

#include <algorithm>

using namespace VOKA;

namespace
{
RWFFButtonRepeater* instances[2] = { nullptr, nullptr }; // rewind, fast-forward
int numButtonsHeld = 0;

bool isShiftHeld() { return ModifierKeys::getCurrentModifiers().isShiftDown(); }
} // namespace

RWFFButtonRepeater* RWFFButtonRepeater::getInstance(bool rewind)
{
    auto*& r = instances[rewind ? 0 : 1];
    if (r == nullptr)
        r = new RWFFButtonRepeater(rewind);
    return r;
}

RWFFButtonRepeater::RWFFButtonRepeater(bool rewind) : isRewind(rewind) {}

RWFFButtonRepeater::~RWFFButtonRepeater()
{
    stopTimer();

    // a button deleted while held no longer counts
    if (isDown)
        numButtonsHeld = std::max(0, numButtonsHeld - 1);

    for (auto*& r : instances)
        if (r == this)
            r = nullptr;
}

void RWFFButtonRepeater::setRewindButtonDown(bool down) { getInstance(true)->setButtonDown(down); }

void RWFFButtonRepeater::setFastForwardButtonDown(bool down) { getInstance(false)->setButtonDown(down); }

int RWFFButtonRepeater::getNumButtonsHeld() noexcept { return numButtonsHeld; }

void RWFFButtonRepeater::setButtonDown(bool down)
{
    // Runs even when the state is unchanged: a repeated press starts the speed over but keeps
    // pressTime and the count.
    speed = 1.0;
    lastTickTime = Time::getCurrentTime();

    if (down != isDown)
    {
        isDown = down;

        if (down)
        {
            jumpPending = true;
            pressTime = lastTickTime;
            ++numButtonsHeld;
            startTimer(periodMs);
        }
        else
        {
            numButtonsHeld = std::max(0, numButtonsHeld - 1);
            stopTimer();
        }
    }

    // Uses the shared count, so releasing one button while the other is held keeps the transport
    // dragging.
    TransportControl::getInstance()->setUserDragging(numButtonsHeld > 0);
}

void RWFFButtonRepeater::timerTick()
{
    const Time now = Time::getCurrentTime();
    double elapsed = (double) (now.toMilliseconds() - lastTickTime.toMilliseconds()) / 1000.0;
    // Updated before the early returns, so time spent with both buttons held is not made up in one
    // leap afterwards.
    lastTickTime = now;

    // both buttons held: neither wins
    if (auto* other = instances[isRewind ? 1 : 0]; other != nullptr && other->isDown)
        return;

    if (isRewind)
        elapsed = -elapsed;

    auto* transport = TransportControl::getInstance();
    Edit* edit = transport->getEdit();
    const double heldFor = (double) (now.toMilliseconds() - pressTime.toMilliseconds()) / 1000.0;

    if (edit != nullptr && edit->isSnapToTimecode() && heldFor < shortPressSeconds)
    {
        if (jumpPending)
        {
            jumpPending = false;
            // The tiny offset steps off a grid point the cursor may already be on, so that
            // snapping can find the next one.
            const double cursor = transport->getCursorPosition();
            const double target = isRewind ? edit->snapTimeDown(cursor - 0.00001) : edit->snapTimeUp(cursor + 0.00001);
            transport->setCursorPosition(target, true, isShiftHeld());
        }
        return;
    }

    // A 20 ms tick passes 0.02 * 1 * 10 = 0.2 at first and 1.2 at full speed, reached after 50
    // ticks or about a second. A late tick passes proportionally more.
    transport->nudgeCursor(elapsed * speed * 10.0, isShiftHeld());
    speed = std::min(speed + 0.1, maxSpeed);
}
