/*
 * Computes edit time from stream time through an anchor, a stream time paired with an edit time,
 * and a speed. Methods that change the speed or the loop read the position first and then anchor
 * it again at the current stream time, so that playback carries on from there. They call one
 * another while holding the lock, which is why it has to be recursive.
 */
#include "playback/PlayHead.h"

#include "misc/SingletonHolder.h"

#include <cmath>

namespace
{
SingletonHolder<PlayHead>& holder()
{
    static SingletonHolder<PlayHead> h;
    return h;
}

constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

PlayHead* PlayHead::getInstance()
{
    return holder().get([] { return new PlayHead(); });
}

PlayHead::PlayHead() = default;

PlayHead::~PlayHead() { holder().forget(this); }

//==============================================================================
double PlayHead::unloopedLocked(double streamTime) const noexcept
{
    // With the anchor at stream 10 and edit 4, stream 12.5 gives 6.5 at speed 1, and 4 at speed 0.
    return (streamTime - referenceStreamTime) * speed.load(relaxed) + referenceEditTime;
}

double PlayHead::mapLocked(double streamTime) const noexcept
{
    // Dragging ignores speed and loop: 0.25 s after the anchor, fmod(0.25, 0.08) plays the point
    // 0.01 s past it.
    if (userDragging.load(relaxed) != 0)
        return referenceEditTime + std::fmod(streamTime - referenceStreamTime, scrubPeriod);

    if (looping.load(relaxed) != 0)
    {
        const double s = rangeStart.load(relaxed);
        // For a loop from 2 to 6, an unlooped 11 gives 2 + fmod(9, 4) = 3. fmod keeps the sign, so
        // a run-in at 1.9 stays at 1.9 instead of wrapping to the end.
        return s + std::fmod(unloopedLocked(streamTime) - s, rangeEnd.load(relaxed) - s);
    }

    return unloopedLocked(streamTime);
}

void PlayHead::setStreamTime(double now)
{
    VOKA::ScopedLock sl(lock);
    currentStreamTime = now;

    if (looping.load(relaxed) == 0 && unloopedLocked(now) >= rangeEnd.load(relaxed))
        speed.store(0.0, relaxed);
}

double PlayHead::streamTimeToEditTime(double streamTime) const
{
    VOKA::ScopedLock sl(lock);
    return mapLocked(streamTime);
}

double PlayHead::getPosition() const
{
    VOKA::ScopedLock sl(lock);
    return mapLocked(currentStreamTime);
}

double PlayHead::getUnloopedPosition() const
{
    VOKA::ScopedLock sl(lock);
    return unloopedLocked(currentStreamTime);
}

double PlayHead::getReferenceEditTime() const
{
    VOKA::ScopedLock sl(lock);
    return referenceEditTime;
}

void PlayHead::setPosition(double editTime)
{
    VOKA::ScopedLock sl(lock);
    referenceStreamTime = currentStreamTime;

    // Starting near the beginning leaves the graph 0.2 s to get going before
    // the edit's first sound.
    if (editTime < 0.2 && userDragging.load(relaxed) == 0 && speed.load(relaxed) == 0.0)
        referenceStreamTime = currentStreamTime + 0.2;

    if (looping.load(relaxed) != 0)
    {
        const double s = rangeStart.load(relaxed), e = rangeEnd.load(relaxed);
        editTime = editTime < s ? s : (editTime > e ? e : editTime);
    }

    referenceEditTime = editTime;
}

void PlayHead::play(double start, double end, bool loop)
{
    VOKA::ScopedLock sl(lock);
    rangeStart.store(start, relaxed);
    rangeEnd.store(end, relaxed);
    // Must come before the speed is set, because setPosition grants the 0.2 s run-in only at speed
    // zero. Played from 0, a stopped play head first reads -0.2.
    setPosition(start);
    speed.store(1.0, relaxed);
    // A range of 0.2 s or less plays once instead of looping.
    looping.store(loop && end - start > 0.2 ? 1 : 0, relaxed);
}

void PlayHead::playFromCurrentPosition()
{
    VOKA::ScopedLock sl(lock);
    setPosition(getPosition());
    speed.store(1.0, relaxed);
}

void PlayHead::playInStreamTime(double start, double end)
{
    VOKA::ScopedLock sl(lock);
    play(start, end, false);
    // Replaces the anchor that play has just set, run-in included. The lock held throughout hides
    // the anchor in between from other threads.
    referenceStreamTime = 0.0;
    referenceEditTime = 0.0;
}

void PlayHead::stop()
{
    VOKA::ScopedLock sl(lock);
    // Read while the old speed still applies; at speed zero the mapping would fall back to the
    // anchor's edit time.
    const double position = getPosition();
    speed.store(0.0, relaxed);
    setPosition(position);
}

void PlayHead::setSpeed(double newSpeed)
{
    VOKA::ScopedLock sl(lock);

    if (speed.load(relaxed) == newSpeed)
        return;

    const double position = getPosition();
    speed.store(newSpeed, relaxed);
    setPosition(position);
}

void PlayHead::setLoopRange(double start, double end, bool loop)
{
    // While looping is off and stays off, a changed range is ignored.
    if ((looping.load(relaxed) != 0) == loop
        && (!loop || (rangeStart.load(relaxed) == start && rangeEnd.load(relaxed) == end)))
        return;

    VOKA::ScopedLock sl(lock);
    const double position = getPosition();
    looping.store(loop ? 1 : 0, relaxed);
    rangeStart.store(start, relaxed);
    rangeEnd.store(end, relaxed);
    // Clamps into a new loop: position 8 with a loop from 2 to 6 is anchored at 6, which mapLocked
    // wraps to 2.
    setPosition(position);
}
