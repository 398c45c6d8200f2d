/*
 * Keeps a table of ALSA devices and gives each started one a Runner, which owns the PCMs, the
 * buffers and the thread that calls the I/O procedure. A device is probed on first need, and the
 * ranges found then bound the rate and period that the setters accept. startDevice copies those
 * settings into a new Runner, so later changes wait for the next start. The backend's lock guards
 * the device table, while a Runner talks to other threads through atomics and its own doneLock.
 * Threads are waited for with the backend's lock released, because a failing one takes it to reach
 * the listeners.
 */
#include "platform/audio/AlsaAudioBackend.h"

#include "platform/audio/Denormals.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace platform::audio
{

namespace
{
using Clock = std::chrono::steady_clock;

// Real devices offer nothing outside these; "null" and plug devices claim
// anything, which would make the offered lists meaningless.
constexpr double lowestRate = 8000.0, highestRate = 192000.0;
constexpr int smallestPeriod = 16, largestPeriod = 8192;
constexpr int mostChannels = 64;
// Shared by the buffer size asked of ALSA, the silence written ahead, the reported output latency
// and the pacing in run(), so a change here moves all four together.
constexpr unsigned periodsPerBuffer = 2;
// The longest period the limits above allow is 8192 frames at 8000 Hz, about 1.02 s, so a thread
// blocked on one period still has time to notice the stop.
constexpr int stopTimeOutMs = 2000;

// What one direction of a PCM can do. The numbers count only when usable is true; a failed probe
// leaves it false.
struct Capabilities
{
    bool usable = false;
    int channels = 0;
    Range rates;
    Range periods;
};

// Opens the PCM briefly, without blocking on a busy one, and reads the limits of its full
// configuration space. Nothing is configured, and a failure at any step returns caps with usable
// still false.
Capabilities probe(const std::string& name, snd_pcm_stream_t stream)
{
    Capabilities caps;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0)
        return caps;

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_malloc(&hw);
    if (hw != nullptr && snd_pcm_hw_params_any(pcm, hw) >= 0)
    {
        unsigned minChannels = 0, maxChannels = 0, minRate = 0, maxRate = 0;
        snd_pcm_uframes_t minPeriod = 0, maxPeriod = 0;
        int dir = 0;
        if (snd_pcm_hw_params_get_channels_min(hw, &minChannels) >= 0
            && snd_pcm_hw_params_get_channels_max(hw, &maxChannels) >= 0
            && snd_pcm_hw_params_get_rate_min(hw, &minRate, &dir) >= 0
            && snd_pcm_hw_params_get_rate_max(hw, &maxRate, &dir) >= 0
            && snd_pcm_hw_params_get_period_size_min(hw, &minPeriod, &dir) >= 0
            && snd_pcm_hw_params_get_period_size_max(hw, &maxPeriod, &dir) >= 0)
        {
            // A device that takes any number of channels gets a stereo pair.
            caps.channels = maxChannels > unsigned(mostChannels) ? int(std::max(2u, minChannels)) : int(maxChannels);
            // The device's limits are cut to ours, which can leave nothing: a device that stops at
            // 6000 Hz gives 8000 to 6000, and the minimum-against-maximum test below then marks it
            // unusable.
            caps.rates = { std::max(lowestRate, double(minRate)), std::min(highestRate, double(maxRate)) };
            caps.periods = { double(std::max<snd_pcm_uframes_t>(minPeriod, smallestPeriod)),
                             double(std::min<snd_pcm_uframes_t>(maxPeriod, largestPeriod)) };
            caps.usable = caps.channels > 0 && caps.rates.minimum <= caps.rates.maximum
                          && caps.periods.minimum <= caps.periods.maximum;
        }
    }
    snd_pcm_hw_params_free(hw);
    snd_pcm_close(pcm);
    return caps;
}

/** Whether the PCM can run at exactly this rate and period; true when it
    can't be asked (busy), leaving the answer to the start. */
bool accepts(const std::string& name, snd_pcm_stream_t stream, unsigned rate, snd_pcm_uframes_t period)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0)
        return true;
    bool ok = false;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_malloc(&hw);
    // Each set call narrows the same hw, so the period is tested with the rate already fixed. The
    // direction argument 0 demands the exact value. Channels and sample format stay open here, so
    // a yes is no promise that Runner::open() will succeed.
    if (hw != nullptr && snd_pcm_hw_params_any(pcm, hw) >= 0)
        ok = (rate == 0 || snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) >= 0)
             && (period == 0 || snd_pcm_hw_params_set_period_size(pcm, hw, period, 0) >= 0);
    snd_pcm_hw_params_free(hw);
    snd_pcm_close(pcm);
    return ok;
}

// Both ends count. A range whose minimum lies above its maximum holds no value, and NaN is in no
// range.
bool inRange(const Range& r, double value) { return value >= r.minimum && value <= r.maximum; }

// Acts on the calling thread, so run() calls it from inside the new thread. The outer max keeps
// the priority at 1 or more even if the query for the top value fails with -1.
void raiseThreadPriority()
{
    sched_param param {};
    const int top = sched_get_priority_max(SCHED_FIFO);
    param.sched_priority = std::max(1, std::min(top, 70));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); // refused without the right: stay normal
}
} // namespace

//==============================================================================
struct AlsaBackend::Device
{
    // Taken from nextId, which starts at 1 and only grows, so an id is not used twice within one
    // backend.
    DeviceId id = 0;
    std::string pcmName;
    // Which directions findProbed() tries. Both stay true for a name added by hand, since no hint
    // has narrowed them.
    bool mayPlay = true, mayCapture = true;

    // Set after the first probe, whose results are then kept; later calls don't open the PCM to
    // probe it again.
    bool probed = false;
    Capabilities playback, capture;

    // The settings for the next start, chosen by findProbed() and changed by the setters. A
    // running Runner works from its own copies.
    double rate = 0.0;
    int period = 0;

    IOProc proc = nullptr;
    void* clientData = nullptr;
    std::vector<std::pair<DevicePropertyListener, void*>> listeners;
    // Null while stopped. After a failure it stays here until a stop takes it, so isRunning() has
    // to look at the Runner's done flag as well.
    std::shared_ptr<Runner> runner;

    Range rateRange() const { return usableRange(&Capabilities::rates); }
    Range periodRange() const { return usableRange(&Capabilities::periods); }

    /** What every usable stream can do. */
    Range usableRange(Range Capabilities::*which) const
    {
        // With both directions usable the result is the overlap, because they share one rate and
        // one period: 8000 to 96000 and 44100 to 192000 give 44100 to 96000. With neither usable
        // it means nothing, so callers check usable first.
        const Range& p = playback.*which;
        const Range& c = capture.*which;
        if (playback.usable && capture.usable)
            return { std::max(p.minimum, c.minimum), std::min(p.maximum, c.maximum) };
        return playback.usable ? p : c;
    }

    /** Whether every usable stream takes this rate and period (0: any). */
    bool streamsAccept(unsigned rate, snd_pcm_uframes_t period) const
    {
        for (auto [usable, stream] : { std::make_pair(playback.usable, SND_PCM_STREAM_PLAYBACK),
                                       std::make_pair(capture.usable, SND_PCM_STREAM_CAPTURE) })
            if (usable && !accepts(pcmName, stream, rate, period))
                return false;
        return true;
    }
};

/** One run of a device: its PCMs, buffers and thread. Shared with the thread,
    so that a thread left behind after a time-out still has what it uses. */
struct AlsaBackend::Runner
{
    // One direction of the run. The I/O procedure sees floats and ALSA sees raw; toRaw() and
    // fromRaw() convert between them. stream.data points into floats, so that vector must not be
    // resized once open() has set it up.
    struct Side
    {
        snd_pcm_t* pcm = nullptr;
        snd_pcm_format_t format = SND_PCM_FORMAT_FLOAT;
        int channels = 0;
        std::vector<float> floats;
        std::vector<uint8_t> raw;
        StreamBuffer stream;
    };

    DeviceId id = 0;
    std::string name;
    IOProc proc = nullptr;
    void* clientData = nullptr;
    // Read by the thread when it reports a failure, and cleared by the backend's destructor so
    // that a thread still running has nothing to call back into.
    std::atomic<AlsaBackend*> owner { nullptr };

    unsigned rate = 0;
    snd_pcm_uframes_t period = 0;
    Side play, capture;
    BufferList inputList, outputList;

    std::thread thread;
    // Set by finish() and polled in run() and between the partial transfers of a period.
    std::atomic<bool> shouldStop { false };
    std::mutex doneLock;
    std::condition_variable doneSignal;
    // Guarded by doneLock. Once true, the PCMs are closed and the thread has no more work to do.
    bool done = false;

    ~Runner() { closeAll(); }

    // Drop discards queued frames instead of playing them out, which keeps a stop short. Clearing
    // the pointers makes a second call harmless: run() closes at its end and the destructor calls
    // this again.
    void closeAll()
    {
        for (auto* side : { &play, &capture })
            if (side->pcm != nullptr)
            {
                snd_pcm_drop(side->pcm);
                snd_pcm_close(side->pcm);
                side->pcm = nullptr;
            }
    }

    // Opens in blocking mode, so that reads and writes set the pace of the thread. A failure can
    // leave side.pcm open; it is closed when the Runner is destroyed.
    Status open(Side& side, snd_pcm_stream_t stream, int channels)
    {
        if (snd_pcm_open(&side.pcm, name.c_str(), stream, 0) < 0)
            return status::badDevice;

        snd_pcm_hw_params_t* hw = nullptr;
        // Taken from the stack, so the early returns below have nothing to free.
        snd_pcm_hw_params_alloca(&hw);
        if (snd_pcm_hw_params_any(side.pcm, hw) < 0
            || snd_pcm_hw_params_set_access(side.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
            return status::hardware;

        bool haveFormat = false;
        // Tried in order of preference: floats need just a copy, and 32-bit integers keep more of
        // the signal than 16-bit ones.
        for (auto format : { SND_PCM_FORMAT_FLOAT, SND_PCM_FORMAT_S32, SND_PCM_FORMAT_S16 })
            if (snd_pcm_hw_params_set_format(side.pcm, hw, format) >= 0)
            {
                side.format = format;
                haveFormat = true;
                break;
            }

        unsigned periods = periodsPerBuffer;
        // Rate and period must match exactly, since the buffers and the pacing are computed from
        // them, while the number of periods may be the nearest the device offers. The last call
        // installs the configuration and prepares the PCM.
        if (!haveFormat || snd_pcm_hw_params_set_channels(side.pcm, hw, unsigned(channels)) < 0
            || snd_pcm_hw_params_set_rate(side.pcm, hw, rate, 0) < 0
            || snd_pcm_hw_params_set_period_size(side.pcm, hw, period, 0) < 0
            || snd_pcm_hw_params_set_periods_near(side.pcm, hw, &periods, nullptr) < 0
            || snd_pcm_hw_params(side.pcm, hw) < 0)
            return status::unsupported;

        side.channels = channels;
        side.floats.assign(size_t(channels) * period, 0.0f);
        // Sized by the format's storage width: 512 stereo frames take 4096 bytes as float or
        // 32-bit samples and 2048 bytes as 16-bit ones.
        side.raw.assign(size_t(channels) * period * size_t(snd_pcm_format_physical_width(side.format) / 8), 0);
        side.stream = { side.floats.data(), channels, int(period) };
        return status::ok;
    }

    void toRaw(Side& side)
    {
        const size_t count = side.floats.size();
        if (side.format == SND_PCM_FORMAT_FLOAT)
        {
            std::memcpy(side.raw.data(), side.floats.data(), count * sizeof(float));
            return;
        }
        for (size_t i = 0; i < count; ++i)
        {
            // Clamping comes before scaling, because a sample beyond full scale would overflow the
            // integer. The arithmetic is in double since a float can't hold 2147483647 and would
            // round it up past the int32_t limit. In 16 bits, 1.0 becomes 32767 and -1.0 becomes
            // -32767.
            const double v = std::max(-1.0, std::min(1.0, double(side.floats[i])));
            if (side.format == SND_PCM_FORMAT_S32)
                reinterpret_cast<int32_t*>(side.raw.data())[i] = int32_t(std::lrint(v * 2147483647.0));
            else
                reinterpret_cast<int16_t*>(side.raw.data())[i] = int16_t(std::lrint(v * 32767.0));
        }
    }

    void fromRaw(Side& side)
    {
        const size_t count = side.floats.size();
        if (side.format == SND_PCM_FORMAT_FLOAT)
        {
            std::memcpy(side.floats.data(), side.raw.data(), count * sizeof(float));
            return;
        }
        // Dividing by the size of the negative range keeps results from -1.0 to 1.0: in 16 bits,
        // -32768 gives -1.0 and 16384 gives 0.5.
        for (size_t i = 0; i < count; ++i)
            side.floats[i] = side.format == SND_PCM_FORMAT_S32
                                 ? float(reinterpret_cast<const int32_t*>(side.raw.data())[i] / 2147483648.0)
                                 : float(reinterpret_cast<const int16_t*>(side.raw.data())[i] / 32768.0);
    }

    /** Moves a whole period; false on a failure that recovery can't mend. */
    bool transfer(Side& side, bool writing)
    {
        const size_t frameBytes = side.raw.size() / period;
        snd_pcm_uframes_t doneFrames = 0;
        // ALSA may move fewer frames than asked, so the loop goes on from doneFrames. A stop
        // request also ends it and still returns true, so the caller has to check shouldStop
        // before it relies on a whole period.
        while (doneFrames < period && !shouldStop.load(std::memory_order_relaxed))
        {
            uint8_t* at = side.raw.data() + doneFrames * frameBytes;
            const snd_pcm_sframes_t n = writing ? snd_pcm_writei(side.pcm, at, period - doneFrames)
                                                : snd_pcm_readi(side.pcm, at, period - doneFrames);
            if (n >= 0)
            {
                doneFrames += snd_pcm_uframes_t(n);
                continue;
            }
            if (n == -EAGAIN)
            {
                // The wait is bounded to 100 ms so that the loop comes back to shouldStop even if
                // the device never becomes ready.
                snd_pcm_wait(side.pcm, 100);
                continue;
            }
            // Mends an underrun, an overrun or a suspend by preparing the PCM again; other errors
            // come back negative and end the run. The last argument keeps ALSA from printing its
            // own message.
            if (snd_pcm_recover(side.pcm, int(n), 1) < 0)
                return false;
            if (writing)
                prefill();
        }
        return true;
    }

    // Gives playback a lead of silence, so the device has something to play while the next block
    // is made. Zero bytes are silence in each of the three formats open() can choose. A failed
    // write just ends the lead early; the next transfer() meets any lasting error.
    void prefill()
    {
        std::vector<uint8_t>& silence = play.raw;
        std::fill(silence.begin(), silence.end(), uint8_t(0));
        for (unsigned i = 0; i < periodsPerBuffer; ++i)
            if (snd_pcm_writei(play.pcm, silence.data(), period) < 0)
                break;
    }

    void run()
    {
        // This and the priority are settings of the current thread, so they belong here and not in
        // startDevice().
        flushDenormalsToZero();
        raiseThreadPriority();

        bool failed = false;
        // Playback gets its silence before capture starts: the first read takes about one period
        // to fill, and the queued silence covers that time.
        if (play.pcm != nullptr)
            prefill();
        if (capture.pcm != nullptr)
            snd_pcm_start(capture.pcm);

        const auto start = Clock::now();
        const double periodSeconds = double(period) / double(rate);
        int64_t periodsDone = 0;

        while (!shouldStop.load(std::memory_order_acquire))
        {
            if (capture.pcm != nullptr)
            {
                if (!transfer(capture, false))
                {
                    failed = true;
                    break;
                }
                fromRaw(capture);
            }

            // A capture transfer cut short by a stop returns true with a partly filled block. This
            // check keeps the procedure from being called with it.
            if (shouldStop.load(std::memory_order_acquire))
                break;

            proc(id, inputList, outputList, clientData);

            if (play.pcm != nullptr)
            {
                toRaw(play);
                if (!transfer(play, true))
                {
                    failed = true;
                    break;
                }
            }

            // A device that never blocks (such as "null") would otherwise
            // spin; real ones block long before this lead is reached.
            ++periodsDone;
            // At 48000 Hz and 512 frames a period lasts about 10.7 ms. After three blocks due
            // equals start, so there is no sleep; after four it is start plus 10.7 ms. The loop
            // can thus run up to three periods ahead of the clock. Counting from start keeps
            // errors in single sleeps from adding up.
            const auto due = start
                             + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                 (double(periodsDone) - double(periodsPerBuffer + 1)) * periodSeconds));
            if (Clock::now() < due)
                std::this_thread::sleep_until(due);
        }

        // Comes before done is set, so the PCMs are already closed when finish() sees the thread
        // end and the device can be opened again.
        closeAll();

        // A failure during a requested stop is not reported, since the caller is ending the run
        // anyway.
        if (failed && !shouldStop.load())
        {
            log("ALSA: device \"" + name + "\" failed while running");
            if (auto* backend = owner.load())
                backend->notifyDevice(id, property::deviceIsAlive);
        }

        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneSignal.notify_all();
    }

    /** Asks the thread to end and waits for the block in flight. */
    void finish()
    {
        // Must come before the wait, as the thread leaves its loop only on this flag or a failure.
        // If the thread has already failed, done is true and the wait returns at once.
        shouldStop.store(true, std::memory_order_release);
        std::unique_lock<std::mutex> guard(doneLock);
        if (doneSignal.wait_for(guard, std::chrono::milliseconds(stopTimeOutMs), [this] { return done; }))
        {
            guard.unlock();
            thread.join();
        }
        else
        {
            guard.unlock();
            log("ALSA: the thread of \"" + name + "\" didn't stop in time; leaving it to finish");
            // A std::thread destroyed while joinable would terminate the process. The detached
            // thread holds its own shared_ptr to this Runner, so the buffers stay alive until it
            // returns.
            thread.detach();
        }
    }
};

//==============================================================================
AlsaBackend::AlsaBackend() = default;

// Collects the runners under the lock and finishes them after releasing it, since a failing thread
// may be waiting for that lock in notifyDevice(). Each gets up to stopTimeOutMs, one after
// another.
AlsaBackend::~AlsaBackend()
{
    std::vector<std::shared_ptr<Runner>> running;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& device : devices)
            if (device->runner != nullptr)
                running.push_back(std::move(device->runner));
    }
    for (auto& runner : running)
    {
        runner->owner = nullptr;
        runner->finish();
    }
}

// Adding a known name again returns its existing id.
DeviceId AlsaBackend::addDeviceName(const std::string& pcmName)
{
    std::lock_guard<std::mutex> guard(lock);
    return listDevice(pcmName).id;
}

// Devices are held by pointer, so the returned reference stays valid as the vector grows. The
// linear search also keeps a name from getting a second entry.
AlsaBackend::Device& AlsaBackend::listDevice(const std::string& pcmName)
{
    Device* device = nullptr;
    for (auto& d : devices)
        if (d->pcmName == pcmName)
            device = d.get();
    if (device == nullptr)
    {
        devices.push_back(std::make_unique<Device>());
        device = devices.back().get();
        device->id = nextId++;
        device->pcmName = pcmName;
    }
    if (std::find(listed.begin(), listed.end(), device->id) == listed.end())
        listed.push_back(device->id);
    return *device;
}

// Merges the current hints into the list and removes nothing, so ids and their order stay stable
// between calls. If ALSA gives no hints, the list stays as it was.
void AlsaBackend::refreshList()
{
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return;

    for (void** hint = hints; *hint != nullptr; ++hint)
    {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        if (name != nullptr)
        {
            Device& device = listDevice(name);
            // ALSA leaves IOID out for a PCM that works in both directions, so null allows both.
            device.mayPlay = io == nullptr || std::strcmp(io, "Output") == 0;
            device.mayCapture = io == nullptr || std::strcmp(io, "Input") == 0;
        }
        // The hint strings are allocated for the caller, and free() accepts the null of a missing
        // one.
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
}

AlsaBackend::Device* AlsaBackend::find(DeviceId id)
{
    for (auto& device : devices)
        if (device->id == id)
            return device.get();
    return nullptr;
}

AlsaBackend::Device* AlsaBackend::findProbed(DeviceId id)
{
    auto* device = find(id);
    if (device == nullptr || device->probed)
        return device;

    if (device->mayPlay)
        device->playback = probe(device->pcmName, SND_PCM_STREAM_PLAYBACK);
    if (device->mayCapture)
        device->capture = probe(device->pcmName, SND_PCM_STREAM_CAPTURE);
    device->probed = true;

    const Range rates = device->rateRange();
    // Prefers 44100, then 48000, then the lowest rate: a range of 88200 to 192000 gives 88200. The
    // period is 512 moved into its range, so 1024 to 8192 gives 1024.
    device->rate = inRange(rates, 44100.0) ? 44100.0 : inRange(rates, 48000.0) ? 48000.0 : rates.minimum;
    const Range periods = device->periodRange();
    device->period = int(std::max(periods.minimum, std::min(periods.maximum, 512.0)));
    return device;
}

// Copies the listeners under the lock and calls them without it, so a listener can call back into
// the backend without deadlocking on the lock.
void AlsaBackend::notifyDevice(DeviceId id, uint32_t prop)
{
    std::vector<std::pair<DevicePropertyListener, void*>> listeners;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto* device = find(id))
            listeners = device->listeners;
    }
    for (auto& l : listeners)
        l.first(id, -1, false, prop, l.second);
}

//==============================================================================
Status AlsaBackend::getDeviceIds(std::vector<DeviceId>& ids)
{
    std::lock_guard<std::mutex> guard(lock);
    refreshList();
    ids = listed;
    return status::ok;
}

Status AlsaBackend::getDeviceName(DeviceId id, std::string& name)
{
    return withDevice(id, [&](Device& device) {
        name = device.pcmName;
        return status::ok;
    });
}

Status AlsaBackend::addHardwareListener(HardwarePropertyListener listener, void* clientData)
{
    // ALSA announces no device list changes here; the listener is kept so
    // that removal pairs up.
    std::lock_guard<std::mutex> guard(lock);
    hardwareListeners.emplace_back(listener, clientData);
    return status::ok;
}

Status AlsaBackend::removeHardwareListener(HardwarePropertyListener listener, void* clientData)
{
    std::lock_guard<std::mutex> guard(lock);
    return removeListener(hardwareListeners, listener, clientData);
}

Status AlsaBackend::getNominalSampleRate(DeviceId id, double& rate)
{
    return withProbedDevice(id, [&](Device& device) {
        rate = device.rate;
        return status::ok;
    });
}

Status AlsaBackend::setNominalSampleRate(DeviceId id, Direction, double rate)
{
    return withProbedDevice(id, [&](Device& device) {
        // Written as a negated comparison so that NaN is refused too. Fractional rates are refused
        // because ALSA is given the rate as a whole number.
        if (!(rate > 0.0) || rate != std::floor(rate) || !inRange(device.rateRange(), rate))
            return status::unsupported;
        // A running device is not asked, as its own streams may keep it busy; only the range is
        // checked then, and the next start decides.
        if (device.runner == nullptr && !device.streamsAccept(unsigned(rate), 0))
            return status::unsupported;
        device.rate = rate;
        return status::ok;
    });
}

Status AlsaBackend::getBufferFrameSize(DeviceId id, int& frames)
{
    return withProbedDevice(id, [&](Device& device) {
        frames = device.period;
        return status::ok;
    });
}

Status AlsaBackend::setBufferFrameSize(DeviceId id, Direction, int frames)
{
    return withProbedDevice(id, [&](Device& device) {
        if (!inRange(device.periodRange(), frames))
            return status::unsupported;
        if (device.runner == nullptr && !device.streamsAccept(0, snd_pcm_uframes_t(frames)))
            return status::unsupported;
        device.period = frames;
        return status::ok;
    });
}

Status AlsaBackend::getBufferFrameSizeRanges(DeviceId id, std::vector<Range>& ranges)
{
    return withProbedDevice(id, [&](Device& device) {
        ranges.clear();
        // A device with no usable direction still answers ok, with an empty list.
        if (device.playback.usable || device.capture.usable)
            ranges.push_back(device.periodRange());
        return status::ok;
    });
}

Status AlsaBackend::getSampleRateRanges(DeviceId id, std::vector<Range>& ranges)
{
    return withProbedDevice(id, [&](Device& device) {
        ranges.clear();
        if (device.playback.usable || device.capture.usable)
            ranges.push_back(device.rateRange());
        return status::ok;
    });
}

Status AlsaBackend::getLatency(DeviceId id, Direction direction, int& frames)
{
    return withProbedDevice(id, [&](Device& device) {
        // Playback runs a whole buffer ahead; capture hands over one period late.
        frames = direction == Direction::output ? device.period * int(periodsPerBuffer) : device.period;
        return status::ok;
    });
}

Status AlsaBackend::getStreamConfiguration(DeviceId id, Direction direction, std::vector<int>& channelsPerStream)
{
    return withProbedDevice(id, [&](Device& device) {
        auto& caps = direction == Direction::output ? device.playback : device.capture;
        channelsPerStream.clear();
        if (caps.usable)
            channelsPerStream.push_back(caps.channels);
        return status::ok;
    });
}

Status AlsaBackend::isRunning(DeviceId id, bool& running)
{
    return withDevice(id, [&](Device& device) {
        running = false;
        if (device.runner != nullptr)
        {
            // Taken while the backend's lock is held. The order is safe to rely on because run()
            // takes doneLock only after notifyDevice() has let go of the backend's lock.
            std::lock_guard<std::mutex> done(device.runner->doneLock);
            running = !device.runner->done;
        }
        return status::ok;
    });
}

Status AlsaBackend::addPropertyListener(DeviceId id, DevicePropertyListener listener, void* clientData)
{
    return withDevice(id, [&](Device& device) {
        device.listeners.emplace_back(listener, clientData);
        return status::ok;
    });
}

Status AlsaBackend::removePropertyListener(DeviceId id, DevicePropertyListener listener, void* clientData)
{
    return withDevice(id, [&](Device& device) { return removeListener(device.listeners, listener, clientData); });
}

Status AlsaBackend::addIOProc(DeviceId id, IOProc proc, void* clientData)
{
    return withDevice(id, [&](Device& device) {
        // One procedure per device: a second one is refused, even the same one again, until
        // removeIOProc() has cleared the first.
        if (device.proc != nullptr || proc == nullptr)
            return status::illegalOperation;
        device.proc = proc;
        device.clientData = clientData;
        return status::ok;
    });
}

Status AlsaBackend::removeIOProc(DeviceId id, IOProc proc, void* clientData)
{
    return stopRunner(id, proc, clientData, true);
}

Status AlsaBackend::startDevice(DeviceId id, IOProc proc, void* clientData)
{
    return withProbedDevice(id, [&](Device& device) {
        if (device.proc != proc || device.clientData != clientData || proc == nullptr)
            return status::illegalOperation;
        // Starting a device that already has a runner succeeds and changes nothing.
        if (device.runner != nullptr)
            return status::ok;
        // Also keeps run() from dividing by a rate of 0, which a device with nothing probed would
        // have.
        if (!device.playback.usable && !device.capture.usable)
            return status::badDevice;

        auto runner = std::make_shared<Runner>();
        runner->id = id;
        runner->name = device.pcmName;
        runner->proc = proc;
        runner->clientData = clientData;
        runner->owner = this;
        runner->rate = unsigned(device.rate);
        runner->period = snd_pcm_uframes_t(device.period);

        Status result = status::ok;
        if (device.playback.usable)
            result = runner->open(runner->play, SND_PCM_STREAM_PLAYBACK, device.playback.channels);
        if (result == status::ok && device.capture.usable)
            result = runner->open(runner->capture, SND_PCM_STREAM_CAPTURE, device.capture.channels);
        // Returning drops the last reference to the runner, and its destructor closes whichever
        // PCM did open.
        if (result != status::ok)
        {
            log("ALSA: can't open \"" + device.pcmName + "\" at " + std::to_string(runner->rate) + " Hz, "
                + std::to_string(runner->period) + " frames");
            return result;
        }

        // The lists point at members of the Runner, which stays at one heap address for its whole
        // life. A direction that isn't open gets an empty list, so the procedure must check
        // numBuffers before it uses a buffer.
        runner->inputList = runner->capture.pcm != nullptr ? BufferList { 1, &runner->capture.stream } : BufferList {};
        runner->outputList = runner->play.pcm != nullptr ? BufferList { 1, &runner->play.stream } : BufferList {};

        Runner* raw = runner.get();
        // The captured shared_ptr keeps the Runner alive for as long as the thread runs, even
        // after the device has let go of it. PCMs and buffer lists must be ready before this line,
        // since run() uses them at once.
        runner->thread = std::thread([keep = runner, raw] { raw->run(); });
        device.runner = std::move(runner);
        return status::ok;
    });
}

Status AlsaBackend::stopDevice(DeviceId id, IOProc proc, void* clientData)
{
    return stopRunner(id, proc, clientData, false);
}

Status AlsaBackend::stopRunner(DeviceId id, IOProc proc, void* clientData, bool removeProc)
{
    // The runner is taken under the lock and finished outside it: finishing
    // waits for its thread, which takes the lock to report a failure.
    std::shared_ptr<Runner> runner;
    const Status result = withDevice(id, [&](Device& device) {
        if (device.proc != proc || device.clientData != clientData)
            return status::illegalOperation;
        // The move leaves device.runner null, so stopping a stopped device finds nothing to finish
        // and still answers ok.
        runner = std::move(device.runner);
        if (removeProc)
        {
            device.proc = nullptr;
            device.clientData = nullptr;
        }
        return status::ok;
    });
    if (runner != nullptr)
        runner->finish();
    return result;
}

} // namespace platform::audio
