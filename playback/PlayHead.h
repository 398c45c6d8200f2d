#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"

#include <atomic>

/** The one clock of the program: maps the audio device's stream time
    (seconds since the device started) onto edit time, knows whether playback
    runs, the play range and whether it loops, and whether the user is
    dragging the position (scrubbing).

    The audio thread sets the stream time and asks for edit times once per
    block; the message thread starts, stops, moves and loops it. Operations
    on the anchor and range hold a recursive lock; the speed and flags are
    single words read without it. */
class PlayHead : public VOKA::DeletedAtShutdown
{
public:
    /** The 80 ms that a dragged position plays over and over. */
    static constexpr double scrubPeriod = 0.08;

    /** Made on first use; two threads asking at once get one instance. */
    static PlayHead* getInstance();

    ~PlayHead() override;

    void setStreamTime(double now);
    double streamTimeToEditTime(double streamTime) const;

    double getPosition() const;
    double getUnloopedPosition() const;
    void setPosition(double editTime);

    void play(double start, double end, bool loop);
    void playFromCurrentPosition();
    /** Edit time equals stream time from now on (a caller driving the stream time itself). */
    void playInStreamTime(double start, double end);
    void stop();
    void setSpeed(double newSpeed);
    void setLoopRange(double start, double end, bool loop);

    void setUserDragging(bool dragging) noexcept { userDragging.store(dragging ? 1 : 0, std::memory_order_relaxed); }
    bool isUserDragging() const noexcept { return userDragging.load(std::memory_order_relaxed) != 0; }

    bool isPlaying() const noexcept { return speed.load(std::memory_order_relaxed) != 0.0; }
    bool isStopped() const noexcept { return !isPlaying(); }
    bool isLooping() const noexcept { return looping.load(std::memory_order_relaxed) != 0; }
    double getPlayRangeStart() const noexcept { return rangeStart.load(std::memory_order_relaxed); }
    double getPlayRangeEnd() const noexcept { return rangeEnd.load(std::memory_order_relaxed); }

    /** The edit time of the anchor: where a dragged position's 80 ms start. */
    double getReferenceEditTime() const;

private:
    PlayHead();

    std::atomic<double> speed { 0.0 };
    double referenceStreamTime = 0.0;
    double referenceEditTime = 0.0;
    std::atomic<double> rangeStart { 0.0 };
    std::atomic<double> rangeEnd { 0.0 };
    double currentStreamTime = 0.0;
    std::atomic<int> looping { 0 };
    std::atomic<int> userDragging { 0 };
    VOKA::Mutex lock;

    double mapLocked(double streamTime) const noexcept;
    double unloopedLocked(double streamTime) const noexcept;
};
