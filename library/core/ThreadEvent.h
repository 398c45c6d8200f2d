#pragma once

namespace VOKA
{

/** A waitable auto-reset event: signal() lets one wait() through; a signal
    that finds nobody waiting stays pending until the next wait(). */
class ThreadEvent
{
public:
    ThreadEvent();
    ~ThreadEvent();

    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;

    /** Waits until signalled, for ever when timeOutMs is negative, else for at
        most timeOutMs milliseconds (0 only looks). True when signalled; the
        signal is consumed either way. */
    bool wait(int timeOutMs) const noexcept;

    /** Marks the event signalled and wakes one waiter. */
    void signal() const noexcept;

    /** Clears a pending signal. */
    void reset() const noexcept;

private:
    struct Record;
    Record* record;
};

} // namespace VOKA
