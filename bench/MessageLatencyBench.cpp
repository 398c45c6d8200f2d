// Post on a worker thread -> delivery on the message thread, ours against a
// GLib main loop woken by g_idle_add, in the same run on the same machine.
#include "library/core/MessageManager.h"
#include "library/core/ThreadEvent.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

/** A worker that stamps the time and posts, once per go(). */
class Poster
{
public:
    // Copies post into the thread's closure and starts the thread at once. Whatever post captures
    // by reference must outlive this object, so both benchmarks declare the listener or target
    // before the Poster.
    template<typename PostFunction>
    explicit Poster(PostFunction post)
        : thread([this, post] {
              for (;;)
              {
                  goEvent.wait(-1);
                  // Checked after the wake and before the stamp, so the destructor's signal ends
                  // the loop without a further post.
                  if (quit.load())
                      return;
                  // Stamped before post() runs, so the measured latency includes the cost of
                  // posting. The field is not atomic: the message thread reads it only after
                  // delivery, relying on the queue's hand-over for ordering.
                  postedAt = Clock::now();
                  post();
              }
          })
    {}

    ~Poster()
    {
        // Set before the signal; the other way round, the thread could wake, still see false and
        // post once more.
        quit = true;
        goEvent.signal();
        thread.join();
    }

    void go() { goEvent.signal(); }

    Clock::time_point postedAt;

private:
    VOKA::ThreadEvent goEvent;
    std::atomic<bool> quit { false };
    // Declared last so that goEvent and quit are already constructed when the thread starts using
    // them.
    std::thread thread;
};

struct Latencies
{
    std::vector<double> micros;

    // Sorts a copy, leaving the samples in recorded order. With an even count it takes the upper
    // middle value: 1, 2, 3, 4 gives 3.
    double median()
    {
        if (micros.empty())
            return 0;
        auto sorted = micros;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double mean()
    {
        double total = 0;
        for (double m : micros)
            total += m;
        return micros.empty() ? 0 : total / double(micros.size());
    }
};

Latencies ours, glib;

class StampingListener : public VOKA::MessageListener
{
public:
    void handleMessage(const VOKA::Message&) override { deliveredAt = Clock::now(); }
    Clock::time_point deliveredAt;
};

void BM_VokaPostToMessageThread(benchmark::State& state)
{
    auto* manager = VOKA::MessageManager::getInstance(); // this thread is the message thread
    StampingListener listener;
    Poster poster([&] { listener.postMessage(new VOKA::Message()); });

    for (auto _ : state)
    {
        poster.go();
        manager->dispatchNextMessage();
        const std::chrono::duration<double> took = listener.deliveredAt - poster.postedAt;
        // Manual time is given in seconds, which is what duration<double> counts; the stored
        // sample is scaled, so 0.000012 s becomes 12 us.
        state.SetIterationTime(took.count());
        ours.micros.push_back(took.count() * 1e6);
    }
}
// The fixed count also keeps the library from making trial runs to choose one, whose samples would
// end up in the lists too.
BENCHMARK(BM_VokaPostToMessageThread)->UseManualTime()->Iterations(20000);

struct IdleTarget
{
    Clock::time_point deliveredAt;
    // A plain bool is enough, because onIdle runs on the thread that iterates the context, which
    // is also the one testing the flag.
    bool delivered = false;
};

gboolean onIdle(gpointer data)
{
    auto* target = static_cast<IdleTarget*>(data);
    target->deliveredAt = Clock::now();
    target->delivered = true;
    // Makes the source one-shot. Left installed, it would fire again on later iterations and
    // overwrite deliveredAt.
    return G_SOURCE_REMOVE;
}

void BM_GlibIdleAddToMainLoop(benchmark::State& state)
{
    GMainContext* context = g_main_context_default(); // what g_idle_add posts to
    IdleTarget target;
    Poster poster([&] { g_idle_add(onIdle, &target); });

    for (auto _ : state)
    {
        // Without this reset, the previous round's true would skip the wait and pair an old
        // delivery time with the new post.
        target.delivered = false;
        poster.go();
        // One iteration may serve some other source, so this repeats until onIdle has run; TRUE
        // lets it block instead of spinning.
        while (!target.delivered)
            g_main_context_iteration(context, TRUE);
        const std::chrono::duration<double> took = target.deliveredAt - poster.postedAt;
        state.SetIterationTime(took.count());
        glib.micros.push_back(took.count() * 1e6);
    }
}
BENCHMARK(BM_GlibIdleAddToMainLoop)->UseManualTime()->Iterations(20000);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark filter can leave either list empty, and the ratios below would then divide by
    // zero.
    if (!ours.micros.empty() && !glib.micros.empty())
    {
        std::printf("same work: n/a: a latency, not a workload; each side waits for every one of its %zu / %zu "
                    "posts to be delivered\n",
                    ours.micros.size(), glib.micros.size());
        std::printf("post-to-delivery latency, median: ours %.2f us, GLib g_idle_add %.2f us, ratio (ours/peer) %.2f\n",
                    ours.median(), glib.median(), ours.median() / glib.median());
        std::printf("post-to-delivery latency, mean:   ours %.2f us, GLib g_idle_add %.2f us, ratio (ours/peer) %.2f\n",
                    ours.mean(), glib.mean(), ours.mean() / glib.mean());
    }
    return 0;
}
