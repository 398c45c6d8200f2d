// 50 timers at mixed intervals run together for 10 s of real time: how late
// each tick comes against its timer's own schedule (start + k periods), ours
// on the message thread against GLib timeouts on a GLib main loop, one after
// the other in the same run. Usage: bench_timer_lateness [seconds]
#include "library/core/MessageManager.h"
#include "library/core/Timer.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int numTimers = 50;

/** Intervals from 10 ms to about a second, spread so that many come due together. */
int intervalOf(int index)
{
    static const int intervals[] = { 10, 20, 25, 50, 75, 100, 125, 200, 250, 333, 500, 1000 };
    return intervals[index % (int) (sizeof(intervals) / sizeof(intervals[0]))] + (index / 12) * 3;
}

/** The lateness of each tick of one timer, and the ticks it should have had. */
struct Schedule
{
    int intervalMs = 0;
    Clock::time_point start;
    int ticks = 0;
    std::vector<double> latenessMs;

    void tick()
    {
        ++ticks;
        const auto due = start + std::chrono::milliseconds((long long) ticks * intervalMs);
        latenessMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
    }
};

struct Report
{
    double median = 0.0, p99 = 0.0, worst = 0.0, mean = 0.0;
    long long ticks = 0, expected = 0;
    double period50 = 0.0, period500 = 0.0; // mean real period of the 50 ms and 500 ms timers
};

/** The mean time between ticks of the timer with that interval. */
double meanPeriod(const std::vector<Schedule>& schedules, int intervalMs)
{
    for (const auto& s : schedules)
        if (s.intervalMs == intervalMs && s.ticks > 0)
            return (s.latenessMs.back() + (double) s.ticks * intervalMs) / s.ticks;
    return 0.0;
}

Report summarise(const std::vector<Schedule>& schedules, int runMs)
{
    std::vector<double> all;
    Report r;
    for (const auto& s : schedules)
    {
        all.insert(all.end(), s.latenessMs.begin(), s.latenessMs.end());
        r.ticks += s.ticks;
        r.expected += runMs / s.intervalMs;
    }
    r.period50 = meanPeriod(schedules, 50);
    r.period500 = meanPeriod(schedules, 500);
    if (all.empty())
        return r;
    std::sort(all.begin(), all.end());
    r.median = all[all.size() / 2];
    r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    r.worst = all.back();
    for (double v : all)
        r.mean += v;
    r.mean /= (double) all.size();
    return r;
}

void print(const char* name, const Report& r)
{
    std::printf("%-6s ticks %lld of %lld expected; lateness ms: mean %.2f, median %.2f, 99th %.2f, worst %.2f; "
                "mean period of the 50 ms timer %.1f ms, of the 500 ms timer %.1f ms\n",
                name, r.ticks, r.expected, r.mean, r.median, r.p99, r.worst, r.period50, r.period500);
}

//==============================================================================
class ScheduledTimer : public VOKA::Timer
{
public:
    explicit ScheduledTimer(Schedule& s) : schedule(s) {}
    ~ScheduledTimer() override { stopTimer(); }
    void timerTick() override { schedule.tick(); }

private:
    Schedule& schedule;
};

class StopTimer : public VOKA::Timer
{
public:
    void timerTick() override
    {
        stopTimer();
        VOKA::MessageManager::getInstance()->stopDispatchLoop(false);
    }
};

Report runOurs(int runMs)
{
    std::vector<Schedule> schedules(numTimers);
    std::vector<std::unique_ptr<ScheduledTimer>> timers;
    for (int i = 0; i < numTimers; ++i)
    {
        schedules[(size_t) i].intervalMs = intervalOf(i);
        timers.push_back(std::make_unique<ScheduledTimer>(schedules[(size_t) i]));
    }
    for (int i = 0; i < numTimers; ++i)
    {
        schedules[(size_t) i].start = Clock::now();
        timers[(size_t) i]->startTimer(intervalOf(i));
    }
    // stops just after the last whole period of the slowest timer has passed
    StopTimer stop;
    stop.startTimer(runMs + 5);
    VOKA::MessageManager::getInstance()->runDispatchLoop();
    timers.clear();
    return summarise(schedules, runMs);
}

//==============================================================================
gboolean glibTick(gpointer data)
{
    static_cast<Schedule*>(data)->tick();
    return G_SOURCE_CONTINUE;
}

gboolean glibStop(gpointer data)
{
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

Report runGlib(int runMs)
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::vector<Schedule> schedules(numTimers);
    std::vector<guint> ids;
    for (int i = 0; i < numTimers; ++i)
    {
        schedules[(size_t) i].intervalMs = intervalOf(i);
        schedules[(size_t) i].start = Clock::now();
        ids.push_back(g_timeout_add((guint) intervalOf(i), glibTick, &schedules[(size_t) i]));
    }
    g_timeout_add((guint) runMs + 5, glibStop, loop);
    g_main_loop_run(loop);
    for (guint id : ids)
        g_source_remove(id);
    g_main_loop_unref(loop);
    return summarise(schedules, runMs);
}

} // namespace

int main(int argc, char** argv)
{
    // options meant for the timed programs (scripts/bench-all.sh passes them to all) are not a length
    const double seconds = argc > 1 && argv[1][0] != '-' ? std::atof(argv[1]) : 10.0;
    const int runMs = (int) (std::clamp(seconds, 1.0, 600.0) * 1000.0);

    std::printf("%d timers, intervals %d..%d ms, %d ms of real time each\n", numTimers, intervalOf(0),
                intervalOf(11 + 12 * 3), runMs);
    const Report ours = runOurs(runMs);
    print("ours", ours);
    const Report peer = runGlib(runMs);
    print("glib", peer);
    std::printf("same work: n/a: a lateness, not a workload; both sides run the same timers, their ticks counted "
                "against those expected\n");
    if (peer.mean > 0.0)
        std::printf("mean lateness ratio (ours / glib): %.2f\n", ours.mean / peer.mean);

    // a timer that loses ticks is the fault this program is here to show
    return ours.ticks * 100 >= ours.expected * 95 ? 0 : 1;
}
