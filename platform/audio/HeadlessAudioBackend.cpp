/*
 * Simulates audio devices in memory: each block fills the input streams from scripted sources,
 * calls the registered I/O procedure, then copies its output into the capture and loopback stores.
 * Blocks are driven by pump() on the caller's thread or by pacedLoop() on a thread of its own, and
 * both hold the one lock while a block runs. A procedure or generator must therefore not call back
 * into methods that take this lock, which is not recursive. Listeners are called after the lock is
 * released, so they may. A device needs addDevice(), addIOProc() and startDevice(), in that order,
 * before blocks reach its procedure.
 */
#include "platform/audio/HeadlessAudioBackend.h"

#include "platform/audio/Denormals.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::audio
{

namespace
{
using Clock = std::chrono::steady_clock;

// Both ends of a range count as inside, so with 44100 to 48000 the values 44100 and 46000 pass and
// 96000 does not. An empty list accepts nothing.
bool inRanges(const std::vector<Range>& ranges, double value)
{
    for (auto& r : ranges)
        if (value >= r.minimum && value <= r.maximum)
            return true;
    return false;
}

// Negative stream sizes count as zero, exactly as in prepareBuffers(). The per-channel vectors
// sized from this total and the places built there must have equal lengths, because runBlock()
// indexes them together.
int totalChannels(const std::vector<int>& streams)
{
    int total = 0;
    for (int n : streams)
        total += std::max(0, n);
    return total;
}
} // namespace

// State of one scripted device, held through a unique_ptr so that its address stays put while the
// device list grows. Its fields are read and changed under the backend's lock.
struct HeadlessBackend::Device
{
    enum class Source
    {
        silence,
        generator,
        buffer,
        loopback
    };

    // Where one input channel gets its samples. The setters replace the whole struct, so nothing
    // of an earlier source lingers.
    struct Input
    {
        Source source = Source::silence;
        std::function<float(int64_t)> generator;
        std::vector<float> samples;
        int fromOutput = -1;
        // For a loopback, how many frames back to read. For a buffer, the negated frame at which
        // playback starts, which is added to the frame number to get the sample index.
        int delay = 0;
    };

    // Maps a device channel, counted across streams, to its stream and its position within that
    // stream's interleaved frame.
    struct ChannelPlace
    {
        int stream = 0;
        int offset = 0;
    };

    DeviceId id = 0;
    DeviceScript script;
    // A removed device stays in the list, so its listeners can still be told and its procedure can
    // still be stopped and unregistered.
    bool removed = false;

    IOProc proc = nullptr;
    void* clientData = nullptr;
    bool running = false;
    // Zero means that blocks use the script's buffer size.
    int handedFrames = 0;

    std::vector<std::pair<DevicePropertyListener, void*>> listeners;
    std::vector<Input> inputs;

    // Block buffers, made before blocks run.
    int preparedFrames = -1;
    // The StreamBuffers point into these vectors and the BufferLists point into the StreamBuffer
    // vectors, so resizing one of them means rebuilding the whole layout, as prepareBuffers()
    // does.
    std::vector<float> inputData, outputData;
    std::vector<StreamBuffer> inputStreams, outputStreams;
    std::vector<ChannelPlace> inputPlaces, outputPlaces;
    BufferList inputList, outputList;

    std::vector<std::vector<float>> captured;
    // Frames to keep per output channel; zero keeps nothing.
    size_t captureLimit = 0;

    std::vector<std::vector<float>> history; // per output channel, empty unless looped back
    // Frame number at which the next block starts. It counts from the device's addition and is not
    // reset by stopping or restarting.
    int64_t frame = 0;
    int64_t blocks = 0;
    // When the paced thread should run the next block; pump() ignores it.
    Clock::time_point due;

    int framesPerBlock() const { return handedFrames > 0 ? handedFrames : script.bufferSize; }
};

HeadlessBackend::HeadlessBackend() = default;

// The thread uses the members, so it has to be joined before they are destroyed; destroying a
// joinable std::thread would also end the program.
HeadlessBackend::~HeadlessBackend() { stopPacedThread(); }

//==============================================================================
DeviceId HeadlessBackend::addDevice(const DeviceScript& script)
{
    DeviceId id = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto device = std::make_unique<Device>();
        device->id = id = nextId++;
        device->script = script;
        // The per-channel vectors get their size once, here. Channel arguments elsewhere are
        // checked against these sizes.
        device->inputs.resize(size_t(totalChannels(script.inputStreams)));
        device->captured.resize(size_t(totalChannels(script.outputStreams)));
        device->history.resize(device->captured.size());
        devices.push_back(std::move(device));
    }
    // Outside the guarded scope, since notifyHardware() takes the lock itself.
    notifyHardware(property::devices);
    return id;
}

void HeadlessBackend::removeDevice(DeviceId id)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        auto* device = find(id);
        if (device == nullptr)
            return;
        device->running = false;
        // The entry is only marked, not erased: notifyDevice() below still has to find the
        // listeners, and the procedure stays registered until removeIOProc().
        device->removed = true;
    }
    notifyDevice(id, property::deviceIsAlive);
    notifyHardware(property::devices);
}

// Skips the range check that setNominalSampleRate() makes. An unknown id changes nothing and
// reaches no listener, as notifyDevice() then has an empty list.
void HeadlessBackend::changeSampleRateExternally(DeviceId id, double rate)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto* device = find(id))
            device->script.sampleRate = rate;
    }
    notifyDevice(id, property::nominalSampleRate);
}

void HeadlessBackend::announce(DeviceId id, uint32_t prop)
{
    if (prop == property::devices)
        notifyHardware(prop);
    else
        notifyDevice(id, prop);
}

// Faults are keyed by call and device. Clearing one removes just that key, so a fault set for
// device 0 keeps applying after a single device's own fault is cleared.
void HeadlessBackend::setFault(Call call, Status failure, DeviceId id)
{
    std::lock_guard<std::mutex> guard(lock);
    if (failure == status::ok)
        faults.erase({ int(call), id });
    else
        faults[{ int(call), id }] = failure;
}

void HeadlessBackend::clearFaults()
{
    std::lock_guard<std::mutex> guard(lock);
    faults.clear();
}

void HeadlessBackend::setHandedFrames(DeviceId id, int frames)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* device = find(id))
    {
        device->handedFrames = std::max(0, frames);
        // Laying out the buffers now keeps the allocation out of the next block. The lock
        // guarantees that no block is using the old ones.
        prepareBuffers(*device);
    }
}

//==============================================================================
void HeadlessBackend::setInputSilent(DeviceId id, int channel)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* device = find(id))
        if (channel >= 0 && channel < int(device->inputs.size()))
            device->inputs[size_t(channel)] = Device::Input();
}

void HeadlessBackend::setInputGenerator(DeviceId id, int channel, std::function<float(int64_t)> generator)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* device = find(id))
        if (channel >= 0 && channel < int(device->inputs.size()))
        {
            Device::Input input;
            input.source = Device::Source::generator;
            input.generator = std::move(generator);
            device->inputs[size_t(channel)] = std::move(input);
        }
}

void HeadlessBackend::setInputBuffer(DeviceId id, int channel, std::vector<float> samples)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* device = find(id))
        if (channel >= 0 && channel < int(device->inputs.size()))
        {
            Device::Input input;
            input.source = Device::Source::buffer;
            input.samples = std::move(samples);
            // Example: with frame at 1024 the delay is -1024, so frame 1024 reads sample 0 and
            // frame 1030 reads sample 6.
            input.delay = int(-device->frame); // the buffer starts at the next block
            device->inputs[size_t(channel)] = std::move(input);
        }
}

// Silently does nothing for an unknown device or a channel out of range. Several inputs may listen
// to the same output with different delays, since they share one history per output channel.
void HeadlessBackend::setLoopback(DeviceId id, int inputChannel, int outputChannel, int delayFrames)
{
    std::lock_guard<std::mutex> guard(lock);
    auto* device = find(id);
    if (device == nullptr || inputChannel < 0 || inputChannel >= int(device->inputs.size()) || outputChannel < 0
        || outputChannel >= int(device->history.size()))
        return;

    Device::Input input;
    input.source = Device::Source::loopback;
    input.fromOutput = outputChannel;
    input.delay = std::max(0, delayFrames);
    device->inputs[size_t(inputChannel)] = std::move(input);

    auto& history = device->history[size_t(outputChannel)];
    // A ring of delay + 1 frames still holds the oldest frame a block asks for. It never shrinks,
    // because another input may need the longer delay. The assignment also zeroes it, so every
    // loopback of this output starts again from silence.
    history.assign(std::max(history.size(), size_t(input.delay) + 1), 0.0f);
}

// Calling this again drops what was captured before and starts over. Negative limits count as
// zero, which ends capturing.
void HeadlessBackend::captureOutput(DeviceId id, int maxFrames)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* device = find(id))
    {
        device->captureLimit = size_t(std::max(0, maxFrames));
        for (auto& channel : device->captured)
        {
            channel.clear();
            // runBlock() stops at the limit, so with this reserve its push_back does not
            // reallocate.
            channel.reserve(device->captureLimit);
        }
    }
}

std::vector<float> HeadlessBackend::getCapturedOutput(DeviceId id, int channel) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* device = find(id))
        if (channel >= 0 && channel < int(device->captured.size()))
            return device->captured[size_t(channel)];
    return {};
}

int64_t HeadlessBackend::getBlocksRun(DeviceId id) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto* device = find(id);
    return device != nullptr ? device->blocks : 0;
}

//==============================================================================
int HeadlessBackend::pump(int numBlocks)
{
    // Held across all the blocks, so calls from other threads wait until the whole run is done.
    std::lock_guard<std::mutex> guard(lock);
    int calls = 0;
    // Devices take turns block by block: two running devices A and B with numBlocks 2 run as A, B,
    // A, B and give a result of 4.
    for (int block = 0; block < numBlocks; ++block)
        for (auto& device : devices)
            if (device->running && device->proc != nullptr)
            {
                runBlock(*device);
                ++calls;
            }
    return calls;
}

// Rebuilds both directions' buffers when the block length has changed, and otherwise returns at
// once. The starting value of -1 for preparedFrames makes the first call build them. Callers that
// change the length call this straight away, so runBlock() normally finds nothing to do.
void HeadlessBackend::prepareBuffers(Device& device)
{
    const int frames = device.framesPerBlock();
    if (frames == device.preparedFrames)
        return;

    // Streams lie one after another in a single vector. Streams of 2 and 1 channels with 4 frames
    // take 12 floats: the first starts at 0, the second at 8, and the channels map to places
    // {0,0}, {0,1} and {1,0}.
    auto layout = [frames](const std::vector<int>& streams, std::vector<float>& data,
                           std::vector<StreamBuffer>& buffers, std::vector<Device::ChannelPlace>& places,
                           BufferList& list) {
        // Sized in full before pointers into it are taken below; growing it afterwards would leave
        // them dangling.
        data.assign(size_t(totalChannels(streams)) * size_t(std::max(frames, 0)), 0.0f);
        buffers.clear();
        places.clear();
        size_t start = 0;
        for (size_t s = 0; s < streams.size(); ++s)
        {
            const int channels = std::max(0, streams[s]);
            // A stream without channels still gets an entry, which keeps buffer numbers equal to
            // stream numbers.
            buffers.push_back({ data.data() + start, channels, frames });
            for (int c = 0; c < channels; ++c)
                places.push_back({ int(s), c });
            start += size_t(channels) * size_t(frames);
        }
        list.numBuffers = int(buffers.size());
        // Taken after the loop, because push_back may move the vector's storage.
        list.buffers = buffers.data();
    };

    layout(device.script.inputStreams, device.inputData, device.inputStreams, device.inputPlaces, device.inputList);
    layout(device.script.outputStreams, device.outputData, device.outputStreams, device.outputPlaces,
           device.outputList);
    device.preparedFrames = frames;
}

// Runs one block in a fixed order: inputs, procedure, outputs, then the frame counter. Loopbacks
// can thus read only what earlier blocks wrote.
void HeadlessBackend::runBlock(Device& device)
{
    prepareBuffers(device);
    const int frames = device.preparedFrames;

    for (size_t ch = 0; ch < device.inputs.size(); ++ch)
    {
        auto& input = device.inputs[ch];
        auto& place = device.inputPlaces[ch];
        auto& stream = device.inputStreams[size_t(place.stream)];
        float* dest = stream.data + place.offset;

        for (int i = 0; i < frames; ++i)
        {
            const int64_t f = device.frame + i;
            float value = 0.0f;
            switch (input.source)
            {
                case Device::Source::silence: break;
                // Called once per frame with the device's running frame number, while the lock is
                // held.
                case Device::Source::generator: value = input.generator(f); break;
                case Device::Source::buffer:
                {
                    // Indexes outside the samples leave the value at zero, which gives the silence
                    // after the buffer has played.
                    const int64_t index = f + input.delay;
                    if (index >= 0 && index < int64_t(input.samples.size()))
                        value = input.samples[size_t(index)];
                    break;
                }
                case Device::Source::loopback:
                {
                    const int64_t from = f - input.delay;
                    auto& history = device.history[size_t(input.fromOutput)];
                    // Frames from this block onwards do not exist yet and stay silent. With a
                    // delay of 2, a ring of 3 and a block starting at frame 4, frame 4 reads slot
                    // 2 (frame 2), frame 5 reads slot 0 (frame 3), and frame 6 would need frame 4,
                    // so it is zero.
                    if (from >= 0 && from < device.frame && !history.empty())
                        value = history[size_t(from % int64_t(history.size()))];
                    break;
                }
            }
            // Stepping by the stream's channel count reaches the same channel in the next
            // interleaved frame.
            dest[size_t(i) * size_t(stream.numChannels)] = value;
        }
    }

    device.proc(device.id, device.inputList, device.outputList, device.clientData);

    for (size_t ch = 0; ch < device.outputPlaces.size(); ++ch)
    {
        auto& place = device.outputPlaces[ch];
        auto& stream = device.outputStreams[size_t(place.stream)];
        const float* src = stream.data + place.offset;
        auto& captured = device.captured[ch];
        auto& history = device.history[ch];

        for (int i = 0; i < frames; ++i)
        {
            const float value = src[size_t(i) * size_t(stream.numChannels)];
            if (captured.size() < device.captureLimit)
                captured.push_back(value);
            // Each frame goes to the slot given by its number modulo the ring size, the same rule
            // the loopback read uses, so the oldest frame is overwritten.
            if (!history.empty())
                history[size_t((device.frame + i) % int64_t(history.size()))] = value;
        }
    }

    // Advanced only after both loops, since both number their frames from the block's start.
    device.frame += frames;
    ++device.blocks;
}

// A second call while the thread exists does nothing. After stopPacedThread() has joined it, a new
// one can be started.
void HeadlessBackend::startPacedThread()
{
    std::lock_guard<std::mutex> guard(lock);
    if (pacedThread.joinable())
        return;
    pacedShouldStop = false;
    pacedThread = std::thread([this] { pacedLoop(); });
}

void HeadlessBackend::stopPacedThread()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that the loop cannot check the flag, miss the change and then go
        // to sleep past the notification.
        pacedShouldStop = true;
    }
    // The lock has to be free here: the loop needs it to wake up and see the flag, and joining
    // while holding it would deadlock.
    pacedWake.notify_all();
    if (pacedThread.joinable())
        pacedThread.join(); // a block never waits on anything, so this ends
}

// Picks the running device that is due first, sleeps until its time, runs one block and chooses
// again. Both waits release the lock, so the choice is made afresh after each wake-up; this also
// covers spurious wake-ups and devices stopped or started meanwhile.
void HeadlessBackend::pacedLoop()
{
    // The setting belongs to the calling thread, so it has to be made here and not in
    // startPacedThread().
    flushDenormalsToZero();

    std::unique_lock<std::mutex> guard(lock);
    while (!pacedShouldStop)
    {
        Device* next = nullptr;
        for (auto& device : devices)
            if (device->running && device->proc != nullptr && (next == nullptr || device->due < next->due))
                next = device.get();

        if (next == nullptr)
        {
            // Nothing to run: sleeps until startDevice() or stopPacedThread() notifies.
            pacedWake.wait(guard);
            continue;
        }

        const auto now = Clock::now();
        if (next->due > now)
        {
            pacedWake.wait_until(guard, next->due);
            continue;
        }

        runBlock(*next);
        // A rate of zero or less would make the block length below infinite or negative, so 44100
        // stands in for it.
        const double rate = next->script.sampleRate > 0.0 ? next->script.sampleRate : 44100.0;
        // Counts on from the previous due time, not from now, so late wake-ups do not add up to
        // drift. A block of 512 frames at 44100 Hz moves it by about 11.6 ms.
        next->due += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(next->preparedFrames) / rate));
        // Example: a block that ran 300 ms late is still about 288 ms behind after an 11.6 ms
        // step, so the schedule restarts from now. Smaller delays are made up by running blocks
        // back to back.
        if (now - next->due > std::chrono::milliseconds(200))
            next->due = now; // fell far behind (a debugger, a loaded machine): don't race to catch up
    }
}

//==============================================================================
HeadlessBackend::Device* HeadlessBackend::find(DeviceId id) const
{
    // Also finds removed devices; callers that must refuse them go through check().
    for (auto& device : devices)
        if (device->id == id)
            return device.get();
    return nullptr;
}

// A scripted fault wins over a missing device, and a fault for this device wins over one for all.
// Ids start at 1, which leaves 0 free to mean every device.
Status HeadlessBackend::check(Call call, DeviceId id) const
{
    auto fault = faults.find({ int(call), id });
    if (fault == faults.end())
        fault = faults.find({ int(call), DeviceId(0) });
    if (fault != faults.end())
        return fault->second;

    // Listing devices concerns no single device, so there is none to look up.
    if (call == Call::deviceIds)
        return status::ok;

    auto* device = find(id);
    return device == nullptr || device->removed ? status::badDevice : status::ok;
}

// Copies the listeners under the lock and calls them without it, so a listener can query the
// device or unregister itself without deadlocking or disturbing the loop.
void HeadlessBackend::notifyDevice(DeviceId id, uint32_t prop)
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

void HeadlessBackend::notifyHardware(uint32_t prop)
{
    std::vector<std::pair<HardwarePropertyListener, void*>> listeners;
    {
        std::lock_guard<std::mutex> guard(lock);
        listeners = hardwareListeners;
    }
    for (auto& l : listeners)
        l.first(prop, l.second);
}

//==============================================================================
Status HeadlessBackend::getDeviceIds(std::vector<DeviceId>& ids)
{
    std::lock_guard<std::mutex> guard(lock);
    // Works as a failure test because status::ok is zero.
    if (auto failure = check(Call::deviceIds, 0))
        return failure;
    ids.clear();
    for (auto& device : devices)
        if (!device->removed)
            ids.push_back(device->id);
    return status::ok;
}

Status HeadlessBackend::getDeviceName(DeviceId id, std::string& name)
{
    return withDevice(Call::deviceName, id, [&](Device& device) {
        name = device.script.name;
        return status::ok;
    });
}

Status HeadlessBackend::addHardwareListener(HardwarePropertyListener listener, void* clientData)
{
    std::lock_guard<std::mutex> guard(lock);
    hardwareListeners.emplace_back(listener, clientData);
    return status::ok;
}

Status HeadlessBackend::removeHardwareListener(HardwarePropertyListener listener, void* clientData)
{
    std::lock_guard<std::mutex> guard(lock);
    return removeListener(hardwareListeners, listener, clientData);
}

Status HeadlessBackend::getNominalSampleRate(DeviceId id, double& rate)
{
    return withDevice(Call::sampleRate, id, [&](Device& device) {
        rate = device.script.sampleRate;
        return status::ok;
    });
}

Status HeadlessBackend::setNominalSampleRate(DeviceId id, Direction, double rate)
{
    return withDevice(Call::setSampleRate, id, [&](Device& device) {
        if (!inRanges(device.script.sampleRateRanges, rate))
            return status::unsupported;
        device.script.sampleRate = rate;
        return status::ok;
    });
}

Status HeadlessBackend::getBufferFrameSize(DeviceId id, int& frames)
{
    return withDevice(Call::bufferSize, id, [&](Device& device) {
        frames = device.script.bufferSize;
        return status::ok;
    });
}

Status HeadlessBackend::setBufferFrameSize(DeviceId id, Direction, int frames)
{
    return withDevice(Call::setBufferSize, id, [&](Device& device) {
        // The range test alone would let through zero or negative sizes if a script's ranges
        // included them.
        if (frames <= 0 || !inRanges(device.script.bufferSizeRanges, frames))
            return status::unsupported;
        device.script.bufferSize = frames;
        // Has no effect on the layout while setHandedFrames() overrides the size; the new size
        // then applies once the override is set back to 0.
        prepareBuffers(device);
        return status::ok;
    });
}

Status HeadlessBackend::getBufferFrameSizeRanges(DeviceId id, std::vector<Range>& ranges)
{
    return withDevice(Call::bufferSizeRanges, id, [&](Device& device) {
        ranges = device.script.bufferSizeRanges;
        return status::ok;
    });
}

Status HeadlessBackend::getSampleRateRanges(DeviceId id, std::vector<Range>& ranges)
{
    return withDevice(Call::sampleRateRanges, id, [&](Device& device) {
        ranges = device.script.sampleRateRanges;
        return status::ok;
    });
}

Status HeadlessBackend::getLatency(DeviceId id, Direction direction, int& frames)
{
    return withDevice(Call::latency, id, [&](Device& device) {
        frames = direction == Direction::input ? device.script.inputLatency : device.script.outputLatency;
        return status::ok;
    });
}

Status HeadlessBackend::getStreamConfiguration(DeviceId id, Direction direction, std::vector<int>& channelsPerStream)
{
    return withDevice(Call::streamConfiguration, id, [&](Device& device) {
        channelsPerStream = direction == Direction::input ? device.script.inputStreams : device.script.outputStreams;
        return status::ok;
    });
}

Status HeadlessBackend::isRunning(DeviceId id, bool& running)
{
    return withDevice(Call::isRunning, id, [&](Device& device) {
        running = device.running;
        return status::ok;
    });
}

Status HeadlessBackend::addPropertyListener(DeviceId id, DevicePropertyListener listener, void* clientData)
{
    return withDevice(id, [&](Device& device) {
        device.listeners.emplace_back(listener, clientData);
        return status::ok;
    });
}

Status HeadlessBackend::removePropertyListener(DeviceId id, DevicePropertyListener listener, void* clientData)
{
    return withDevice(id, [&](Device& device) { return removeListener(device.listeners, listener, clientData); });
}

Status HeadlessBackend::addIOProc(DeviceId id, IOProc proc, void* clientData)
{
    return withDevice(Call::addIOProc, id, [&](Device& device) {
        // A device holds one procedure at a time, so a second one is refused until the first is
        // removed.
        if (device.proc != nullptr || proc == nullptr)
            return status::illegalOperation;
        device.proc = proc;
        device.clientData = clientData;
        return status::ok;
    });
}

Status HeadlessBackend::removeIOProc(DeviceId id, IOProc proc, void* clientData)
{
    return withDevice(id, [&](Device& device) {
        // Uses the form of withDevice() without a call so that a removed device can still be
        // cleaned up: the badDevice that check() reports for it is passed over, while other
        // scripted failures are returned.
        if (auto failure = check(Call::removeIOProc, id); failure != status::ok && failure != status::badDevice)
            return failure;
        // Both the procedure and its client data must match the registration, so one client cannot
        // remove another's.
        if (device.proc != proc || device.clientData != clientData)
            return status::illegalOperation;
        device.running = false;
        device.proc = nullptr;
        device.clientData = nullptr;
        return status::ok;
    });
}

Status HeadlessBackend::startDevice(DeviceId id, IOProc proc, void* clientData)
{
    const Status result = withDevice(Call::start, id, [&](Device& device) {
        if (device.proc != proc || device.clientData != clientData)
            return status::illegalOperation;
        // Makes the buffers before the first block, so that block need not allocate.
        prepareBuffers(device);
        device.running = true;
        // The first paced block is due at once. Without this, a restarted device would carry on
        // from its old, long past schedule.
        device.due = Clock::now();
        return status::ok;
    });
    // The paced thread may be asleep with nothing to run or waiting for a later device, so it has
    // to choose again. Notifying after the lock is released lets it proceed straight away.
    if (result == status::ok)
        pacedWake.notify_all();
    return result;
}

Status HeadlessBackend::stopDevice(DeviceId id, IOProc proc, void* clientData)
{
    // Blocks run under the lock, so taking it waits for the one in flight.
    return withDevice(id, [&](Device& device) {
        // As in removeIOProc(), a removed device may still be stopped, while other scripted
        // failures leave it running.
        if (auto failure = check(Call::stop, id); failure != status::ok && failure != status::badDevice)
            return failure;
        if (device.proc != proc || device.clientData != clientData)
            return status::illegalOperation;
        device.running = false;
        return status::ok;
    });
}

} // namespace platform::audio
