/*
 * Runs one hardware device: reads its settings, keeps one buffer per enabled channel, and moves
 * samples between those buffers and the device's interleaved streams around each callback. The I/O
 * thread enters through audioIOProc() and the other threads change state under
 * CallbackGuard::Hold; a block that finds the guard held gives silence instead of waiting.
 * reopen() must come before start(), since it sets the channels and allocates their buffers
 * through updateDetailsFromDevice(). When two devices are joined, the input half fills its own
 * buffers and the output half copies from them before it runs the callback.
 */
#include "library/audio/CoreAudioInternal.h"

#include "library/audio/AudioIODevice.h"
#include "library/core/Logger.h"
#include "library/core/Thread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace VOKA
{

namespace pa = platform::audio;

namespace
{
// What a device may claim before we stop believing it: these bound the
// memory the tables and buffers take.
constexpr int largestBufferSize = 32768;
// Applies to the sum over all streams of one direction, not to each stream.
constexpr int mostDeviceChannels = 1024;

// The finite test comes first in the chain and turns away NaN and infinity, so later casts to int
// and comparisons work on real numbers. A range with equal ends is accepted: it stands for a
// single value.
bool isSane(const pa::Range& r, double lowest)
{
    return std::isfinite(r.minimum) && std::isfinite(r.maximum) && r.minimum >= lowest && r.minimum <= r.maximum;
}

/** Keeps the usable ranges; logs once at the site when some were not. */
void keepSaneRanges(std::vector<pa::Range>& ranges, double lowest, int site)
{
    const auto bad =
        std::remove_if(ranges.begin(), ranges.end(), [lowest](const pa::Range& r) { return !isSane(r, lowest); });
    if (bad != ranges.end())
    {
        // Nothing failed in the backend here; badData is passed only so that the refused ranges
        // leave a line in the log under this site number.
        CoreAudioInternal::checkStatus(pa::status::badData, site);
        ranges.erase(bad, ranges.end());
    }
}

void logLine(const char* line) { Logger::writeToLog(String(line)); }

// A constant stride lets the compiler vectorise the common layouts.
template<int stride>
void gather(float* dest, const float* src, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        dest[j] = src[j * stride];
}

template<int stride>
void scatter(float* dest, const float* src, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        dest[j * stride] = src[j];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Tells the two stereo functions below whether the wide versions exist in this build. Whether the
// processor can run them is a separate question, answered at run time by hasAvx and hasAvx512.
#define BREVALUNE_STEREO_AVX 1
#include <immintrin.h>

// Eight frames at a time where the processor has AVX; the shuffles work
// within 128-bit lanes, so the lanes are swapped into place around them.
__attribute__((target("avx"))) int splitStereoAvx(float* left, float* right, const float* src, int n) noexcept
{
    // Returns the number of frames done, a multiple of 8, and the caller finishes the rest. The
    // first permute joins the lower lanes, L0 R0 L1 R1 and L4 R4 L5 R5, the second the upper ones,
    // L2 R2 L3 R3 and L6 R6 L7 R7. The shuffles then take the even places, L0 to L7, and the odd
    // places, R0 to R7.
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 a = _mm256_loadu_ps(src + 2 * j);
        const __m256 b = _mm256_loadu_ps(src + 2 * j + 8);
        const __m256 low = _mm256_permute2f128_ps(a, b, 0x20);
        const __m256 high = _mm256_permute2f128_ps(a, b, 0x31);
        _mm256_storeu_ps(left + j, _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(right + j, _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return j;
}

__attribute__((target("avx"))) int mergeStereoAvx(float* dest, const float* left, const float* right, int n) noexcept
{
    // The reverse order of steps: unpacking gives L0 R0 L1 R1 and L4 R4 L5 R5 in low, and frames
    // 2, 3, 6 and 7 in high. The permutes then write both lower lanes, frames 0 to 3, before both
    // upper lanes, frames 4 to 7.
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 l = _mm256_loadu_ps(left + j);
        const __m256 r = _mm256_loadu_ps(right + j);
        const __m256 low = _mm256_unpacklo_ps(l, r);
        const __m256 high = _mm256_unpackhi_ps(l, r);
        _mm256_storeu_ps(dest + 2 * j, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(dest + 2 * j + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return j;
}

// Sixteen frames at a time where the processor has AVX-512: one two-source
// permute per sixteen samples written, a quarter of the shuffles above.
__attribute__((target("avx512f"))) int splitStereoAvx512(float* left, float* right, const float* src, int n) noexcept
{
    // Indices 0 to 15 pick from a and 16 to 31 from b. The even ones are left samples across both
    // registers, so index 16 is b's first sample, the left one of frame 8.
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    int j = 0;
    for (; j + 16 <= n; j += 16)
    {
        const __m512 a = _mm512_loadu_ps(src + 2 * j);
        const __m512 b = _mm512_loadu_ps(src + 2 * j + 16);
        _mm512_storeu_ps(left + j, _mm512_permutex2var_ps(a, evens, b));
        _mm512_storeu_ps(right + j, _mm512_permutex2var_ps(a, odds, b));
    }
    return j;
}

__attribute__((target("avx512f"))) int mergeStereoAvx512(float* dest, const float* left, const float* right,
                                                         int n) noexcept
{
    // Left samples have indices 0 to 15 and right ones 16 to 31, so the pair 0, 16 is frame 0 and
    // the pair 8, 24 opens the second half at frame 8.
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    int j = 0;
    for (; j + 16 <= n; j += 16)
    {
        const __m512 l = _mm512_loadu_ps(left + j);
        const __m512 r = _mm512_loadu_ps(right + j);
        _mm512_storeu_ps(dest + 2 * j, _mm512_permutex2var_ps(l, low, r));
        _mm512_storeu_ps(dest + 2 * j + 16, _mm512_permutex2var_ps(l, high, r));
    }
    return j;
}

// The wide functions are compiled for their own instruction set by the target attribute, whatever
// the rest of the build uses. Calling one on a processor without that set would stop the program,
// so these flags must be tested first.
const bool hasAvx = __builtin_cpu_supports("avx");
const bool hasAvx512 = __builtin_cpu_supports("avx512f");
#else
#define BREVALUNE_STEREO_AVX 0
#endif

/** Splits n interleaved stereo frames into two channel buffers in one pass. */
void splitStereo(float* left, float* right, const float* src, int n) noexcept
{
    // Each stage carries on from the j the one before it reached. With 23 frames and AVX-512, 16
    // are done wide, 4 by SSE2 and the last 3 one by one.
    int j = 0;
#if BREVALUNE_STEREO_AVX
    if (hasAvx512)
        j = splitStereoAvx512(left, right, src, n);
    else if (hasAvx)
        j = splitStereoAvx(left, right, src, n);
#endif
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
    {
        const __m128 a = _mm_loadu_ps(src + 2 * j);
        const __m128 b = _mm_loadu_ps(src + 2 * j + 4);
        _mm_storeu_ps(left + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; j < n; ++j)
    {
        left[j] = src[2 * j];
        right[j] = src[2 * j + 1];
    }
}

/** Merges two channel buffers into n interleaved stereo frames in one pass. */
void mergeStereo(float* dest, const float* left, const float* right, int n) noexcept
{
    int j = 0;
#if BREVALUNE_STEREO_AVX
    if (hasAvx512)
        j = mergeStereoAvx512(dest, left, right, n);
    else if (hasAvx)
        j = mergeStereoAvx(dest, left, right, n);
#endif
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
    {
        const __m128 l = _mm_loadu_ps(left + j);
        const __m128 r = _mm_loadu_ps(right + j);
        _mm_storeu_ps(dest + 2 * j, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(dest + 2 * j + 4, _mm_unpackhi_ps(l, r));
    }
#endif
    for (; j < n; ++j)
    {
        dest[2 * j] = left[j];
        dest[2 * j + 1] = right[j];
    }
}

/** Two table entries that are the two channels of one stereo stream, in order. */
bool isStereoPair(const CoreAudioChannelInfo& a, const CoreAudioChannelInfo& b) noexcept
{
    // The offsets must be 0 then 1, because the one-pass routines write the first buffer from the
    // even samples and the second from the odd. A stereo stream with just one channel enabled has
    // no such neighbour and takes the strided path.
    return a.dataStrideSamples == 2 && b.dataStrideSamples == 2 && a.streamNum == b.streamNum
           && a.dataOffsetSamples == 0 && b.dataOffsetSamples == 1;
}

/** Takes every stride-th sample of src into dest. */
void deinterleave(float* dest, const float* src, int stride, int n) noexcept
{
    // For two and more channels src already points at the wanted channel's first sample: channel 1
    // of a 4-channel stream reads samples 1, 5, 9 and so on. A stride of 1 is a plain copy, for
    // which the buffers must not overlap.
    switch (stride)
    {
        case 1: std::memcpy(dest, src, sizeof(float) * size_t(n)); break;
        case 2: gather<2>(dest, src, n); break;
        case 4: gather<4>(dest, src, n); break;
        case 8: gather<8>(dest, src, n); break;
        default:
            for (int j = 0; j < n; ++j)
                dest[j] = src[size_t(j) * size_t(stride)];
            break;
    }
}

/** Writes src to every stride-th sample of dest. */
void interleave(float* dest, const float* src, int stride, int n) noexcept
{
    switch (stride)
    {
        case 1: std::memcpy(dest, src, sizeof(float) * size_t(n)); break;
        case 2: scatter<2>(dest, src, n); break;
        case 4: scatter<4>(dest, src, n); break;
        case 8: scatter<8>(dest, src, n); break;
        default:
            for (int j = 0; j < n; ++j)
                dest[size_t(j) * size_t(stride)] = src[j];
            break;
    }
}
} // namespace

//==============================================================================
thread_local int CallbackGuard::blocksOnThisThread = 0;

namespace
{
#if defined(__linux__)
// Orders memory on every running thread of the process, as if each ran a
// full fence: the holder's side of the guard's handshake, so that blocks
// need none of their own.
bool processBarrier() noexcept { return syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0; }

// The kernel refuses the expedited command to a process that hasn't registered for it, so
// registration comes before use. The query answers a bit mask, or a negative number on failure,
// and the trial barrier at the end proves that the command works.
bool registerProcessBarrier() noexcept
{
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0
           && syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 && processBarrier();
}
#else
// Without the Linux call barrierWorks is false, so enter() issues no barrier and goes straight on
// to waiting.
bool processBarrier() noexcept { return false; }
bool registerProcessBarrier() noexcept { return false; }
#endif

// Decided once, before any device can run a block.
const bool barrierWorks = registerProcessBarrier();
} // namespace

// The answer is fixed for the life of the process, so holder and blocks work by the same scheme
// throughout.
bool CallbackGuard::holderPaysForOrdering() noexcept { return barrierWorks; }

// Shuts blocks out and returns once those in progress have left. The order matters: the holder is
// announced in holders first, and only then are the entered counts read. Read the other way round,
// a block could slip in between the two steps unseen. holdersLock lets one thread at a time go
// through this.
void CallbackGuard::enter() noexcept
{
    holdersLock.enter();
    holders.fetch_add(1);
    // The barrier worked when registered and blocks rely on it; should it fail
    // now, every store still in flight on another processor lands long before
    // a millisecond has passed.
    if (barrierWorks && !processBarrier())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A block lasts a few milliseconds at most; new ones are refused meanwhile.
    while (entered[ownBlock].load(std::memory_order_acquire) + entered[partnerBlock].load(std::memory_order_acquire)
           > blocksOnThisThread)
        std::this_thread::yield();
}

void CallbackGuard::exit() noexcept
{
    // Undoes enter() in reverse, so the count is down before the next holder can take the lock.
    holders.fetch_sub(1);
    holdersLock.exit();
}

//==============================================================================
CoreAudioInternal::CoreAudioInternal(pa::DeviceId id) : deviceID(id)
{
    routeBackendLog();
    std::memset(inputChannelInfo, 0, sizeof(inputChannelInfo));
    std::memset(outputChannelInfo, 0, sizeof(outputChannelInfo));
    std::fill(std::begin(tempInputBuffers), std::end(tempInputBuffers), nullptr);
    std::fill(std::begin(tempOutputBuffers), std::end(tempOutputBuffers), nullptr);

    // Id 0 stands for no device. The object then holds only the error text, and the hardware steps
    // in updateDetailsFromDevice(), start(), stop() and the destructor are passed over.
    if (deviceID == 0)
    {
        errorText = "can't open device";
        return;
    }

    updateDetailsFromDevice();
    pa::getBackend().addPropertyListener(deviceID, &CoreAudioInternal::devicePropertyListener, this);
}

CoreAudioInternal::~CoreAudioInternal()
{
    // The listener goes first, since a late notification could start the timer again after
    // stopTimer(). stop(false) must come before the buffers are freed, because it detaches the I/O
    // proc that uses them. The input half goes last, as this device's blocks read its buffers.
    if (deviceID != 0)
        pa::getBackend().removePropertyListener(deviceID, &CoreAudioInternal::devicePropertyListener, this);

    stopTimer();
    stop(false);
    std::free(tempBufferData);
    tempBufferData = nullptr;
    delete inputDevice;
}

// Returns true on failure, so callers write the error path as the if branch. It is also called
// with badData for values the device did deliver but that can't be used. The site number goes into
// the log line and tells the calls apart.
bool CoreAudioInternal::checkStatus(pa::Status status, int site)
{
    if (status == pa::status::ok)
        return false;
    Logger::writeToLog("CoreAudio error: " + String(site) + " - " + String::toHex(int(status)));
    return true;
}

void CoreAudioInternal::routeBackendLog() { pa::setLogSink(&logLine); }

//==============================================================================
void CoreAudioInternal::updateDetailsFromDevice()
{
    if (deviceID == 0)
        return;

    // Held to the end, because buffers, sizes and channel tables must change together as seen from
    // the I/O thread. Blocks that arrive meanwhile are answered with silence.
    CallbackGuard::Hold sl(callbackLock);
    auto& backend = pa::getBackend();

    // Read into a local first: when the query fails or the value can't be used, the member keeps
    // its earlier rate. The buffer size below is treated the same way.
    double rate = 0.0;
    if (!checkStatus(backend.getNominalSampleRate(deviceID, rate), 294))
    {
        if (std::isfinite(rate) && rate > 0.0)
            sampleRate = rate;
        else
            checkStatus(pa::status::badData, 294);
    }

    int size = 0;
    if (!checkStatus(backend.getBufferFrameSize(deviceID, size), 300))
    {
        if (size > 0 && size <= largestBufferSize)
            bufferSize = size;
        else
            checkStatus(pa::status::badData, 300);
    }
    // Uses the channel counts and sets that reopen() stored, so those have to be in place before
    // this runs. The buffers are replaced on each refresh, even when nothing changed.
    if (bufferSize > 0)
        allocateTempBuffers(numInputChannels + numOutputChannels, bufferSize);

    bufferSizes.clear();
    std::vector<pa::Range> ranges;
    if (!checkStatus(backend.getBufferFrameSizeRanges(deviceID, ranges), 310))
    {
        keepSaneRanges(ranges, 1.0, 314);
        if (!ranges.empty())
        {
            // The smallest size is offered even if it is no multiple of 32. A single range of 14
            // to 100 gives 14, 32, 64 and 96, and a current size of 100 is then added at the end,
            // so the list isn't always in rising order.
            bufferSizes.add(int(std::min(ranges.front().minimum, double(largestBufferSize))));
            for (int candidate = 32; candidate <= 8160; candidate += 32)
                for (int i = int(ranges.size()); --i >= 0;)
                    if (ranges[size_t(i)].minimum <= candidate && candidate <= ranges[size_t(i)].maximum)
                    {
                        // Needed when the minimum added above is itself a multiple of 32.
                        if (!bufferSizes.contains(candidate))
                            bufferSizes.add(candidate);
                        break;
                    }
            if (bufferSize > 0 && !bufferSizes.contains(bufferSize))
                bufferSizes.add(bufferSize);
        }
    }

    sampleRates.clear();
    String rateText;
    ranges.clear();
    if (!checkStatus(backend.getSampleRateRanges(deviceID, ranges), 341))
    {
        keepSaneRanges(ranges, 0.0, 345);
        // The 2 Hz margin lets in devices that report a rate slightly off: a range of 44099 to
        // 44099 still offers 44100. The break keeps a rate that fits several ranges from being
        // listed twice.
        for (double candidate : { 44100.0, 48000.0, 88200.0, 96000.0 })
            for (auto& r : ranges)
                if (r.minimum - 2.0 <= candidate && candidate <= r.maximum + 2.0)
                {
                    sampleRates.add(candidate);
                    rateText << String::format("%.9g ", candidate);
                    break;
                }
    }
    Logger::writeToLog("sr: " + rateText);

    // Reset first, so a failed query leaves 0 and not the latency of an earlier setting.
    inputLatency = 0;
    outputLatency = 0;
    int latency = 0;
    if (!checkStatus(backend.getLatency(deviceID, pa::Direction::input, latency), 372))
        inputLatency = latency;
    if (!checkStatus(backend.getLatency(deviceID, pa::Direction::output, latency), 375))
        outputLatency = latency;
    Logger::writeToLog("lat: " + String(inputLatency) + " " + String(outputLatency));

    inputChannelNames.clear();
    outputChannelNames.clear();
    std::memset(inputChannelInfo, 0, sizeof(inputChannelInfo));
    std::memset(outputChannelInfo, 0, sizeof(outputChannelInfo));
    // fillInChannelInfo() appends to the names and counts on from these numbers, so all of them
    // must be empty before the two calls.
    numInputInfos = numOutputInfos = 0;
    fillInChannelInfo(true);
    fillInChannelInfo(false);
}

void CoreAudioInternal::fillInChannelInfo(bool input)
{
    std::vector<int> streams;
    if (checkStatus(pa::getBackend().getStreamConfiguration(
                        deviceID, input ? pa::Direction::input : pa::Direction::output, streams),
                    235))
        return;

    int total = 0;
    for (int channels : streams)
    {
        // Comparing with the room left keeps the sum from overflowing, whatever a stream claims.
        // With 1000 channels counted, a stream of 30 is refused since 24 are left. The direction
        // then has no names and no table entries, because the caller has just cleared them.
        if (channels < 0 || channels > mostDeviceChannels - total)
        {
            checkStatus(pa::status::badData, 239);
            return;
        }
        total += channels;
    }

    auto& info = input ? inputChannelInfo : outputChannelInfo;
    auto& numInfos = input ? numInputInfos : numOutputInfos;
    auto& active = input ? activeInputChannels : activeOutputChannels;
    auto& names = input ? inputChannelNames : outputChannelNames;

    // n numbers the channels across all streams, enabled or not, while the table holds enabled
    // ones only. With two stereo streams and channels 0 and 3 enabled, the entries are 0, 0, 0, 2
    // and 3, 1, 1, 2: channel, stream, offset in the stream, stride. The names count from 1, so
    // channel 3 is "input 4".
    int n = 0;
    for (int s = 0; s < int(streams.size()); ++s)
        for (int c = 0; c < streams[size_t(s)]; ++c)
        {
            // Only the first maxChannels device channels have table entries.
            if (n < maxChannels && active[n] && numInfos < maxChannels)
                info[numInfos++] = { n, s, c, streams[size_t(s)] };
            ++n;
            names.add(String(input ? "input " : "output ") + String(n));
        }
}

// The caller must hold the lock, since blocks read both pointer tables. One zeroed allocation
// serves all channels.
void CoreAudioInternal::allocateTempBuffers(int numChannels, int numSamples)
{
    std::free(tempBufferData);
    // The 8 extra floats keep the request above zero bytes even with no channels, so a null answer
    // means that memory ran out. The factors are widened to size_t before they are multiplied.
    tempBufferData = static_cast<float*>(
        std::calloc(size_t(std::max(0, numChannels)) * size_t(std::max(0, numSamples)) + 8, sizeof(float)));
    std::fill(std::begin(tempInputBuffers), std::end(tempInputBuffers), nullptr);
    std::fill(std::begin(tempOutputBuffers), std::end(tempOutputBuffers), nullptr);

    if (tempBufferData == nullptr)
    {
        Logger::writeToLog("CoreAudio: out of memory for " + String(numChannels) + " channel buffers");
        return;
    }

    // Slices are dealt out from the highest channel down, inputs before outputs. With inputs 0 and
    // 1, output 0 and 512 samples, input 1 starts at 0, input 0 at 512 and output 0 at 1024. The
    // test against numChannels keeps every slice inside the allocation.
    int next = 0;
    for (int i = maxChannels; --i >= 0;)
        if (activeInputChannels[i] && next < numChannels)
            tempInputBuffers[i] = tempBufferData + size_t(numSamples) * size_t(next++);
    for (int i = maxChannels; --i >= 0;)
        if (activeOutputChannels[i] && next < numChannels)
            tempOutputBuffers[i] = tempBufferData + size_t(numSamples) * size_t(next++);
}

//==============================================================================
void CoreAudioInternal::silenceOutputs(pa::BufferList& output) noexcept
{
    for (int b = 0; b < output.numBuffers; ++b)
    {
        auto& stream = output.buffers[b];
        if (stream.data != nullptr && stream.numFrames > 0 && stream.numChannels > 0)
            std::memset(stream.data, 0, sizeof(float) * size_t(stream.numFrames) * size_t(stream.numChannels));
    }
}

void CoreAudioInternal::copyInputsFromDevice(const pa::BufferList& input) noexcept
{
    // The smaller count wins, so entries and enabled channels needn't agree at each moment.
    const int count = std::min(numInputInfos, numInputChannels);
    for (int i = 0; i < count; ++i)
    {
        const auto& info = inputChannelInfo[i];

        // The two channels of a stereo stream are split in one pass.
        if (i + 1 < count && isStereoPair(info, inputChannelInfo[i + 1]) && info.streamNum < input.numBuffers)
        {
            const auto& stream = input.buffers[info.streamNum];
            float* left = tempInputBuffers[info.sourceChannelNum];
            float* right = tempInputBuffers[inputChannelInfo[i + 1].sourceChannelNum];
            // The stream is checked against the table again, as the device's layout may differ
            // from the one last read. If the check fails, the pair isn't skipped: each channel
            // goes through the single path below, which fills it with silence when the layout
            // doesn't fit.
            if (stream.data != nullptr && stream.numChannels == 2 && left != nullptr && right != nullptr)
            {
                const int copied = std::max(0, std::min(bufferSize, stream.numFrames));
                splitStereo(left, right, stream.data, copied);
                // The buffers still hold the last block, so a short stream must be topped up: with
                // 256 frames for a buffer of 512, the second 256 become zero.
                if (copied < bufferSize)
                {
                    std::memset(left + copied, 0, sizeof(float) * size_t(bufferSize - copied));
                    std::memset(right + copied, 0, sizeof(float) * size_t(bufferSize - copied));
                }
                // The partner entry is done as well; together with the loop's own step this moves
                // on by two.
                ++i;
                continue;
            }
        }

        float* dest = tempInputBuffers[info.sourceChannelNum];
        if (info.dataStrideSamples <= 0 || dest == nullptr)
            continue;

        // Stays 0 when the stream is absent or laid out differently, and the whole buffer is then
        // cleared below.
        int copied = 0;
        if (info.streamNum < input.numBuffers)
        {
            const auto& stream = input.buffers[info.streamNum];
            if (stream.data != nullptr && stream.numChannels == info.dataStrideSamples
                && info.dataOffsetSamples < stream.numChannels)
            {
                copied = std::max(0, std::min(bufferSize, stream.numFrames));
                deinterleave(dest, stream.data + info.dataOffsetSamples, info.dataStrideSamples, copied);
            }
        }
        if (copied < bufferSize)
            std::memset(dest + copied, 0, sizeof(float) * size_t(bufferSize - copied));
    }
}

void CoreAudioInternal::copyInputsFromInputHalf() noexcept
{
    CoreAudioInternal& half = *inputDevice;

    // Fixed order: this half's lock is held, the input half's is taken second.
    if (!half.callbackLock.tryEnterBlock(CallbackGuard::partnerBlock))
    {
        ++missedBlocks; // it is being reconfigured; keep last block's input
        return;
    }

    // A null callback means that the input half is stopped and no longer refreshes its buffers, so
    // silence is used in place of its old samples.
    const bool live = half.callback != nullptr;
    // The two halves can differ in size: with 512 here and 256 there, 256 samples are copied and
    // the rest is cleared, which also keeps the read inside the other half's buffer.
    const int frames = std::min(bufferSize, half.bufferSize);
    for (int ch = 0; ch < maxChannels; ++ch)
        if (float* dest = tempInputBuffers[ch])
        {
            const float* src = half.tempInputBuffers[ch];
            const int copied = live && src != nullptr ? frames : 0;
            if (copied > 0)
                std::memcpy(dest, src, sizeof(float) * size_t(copied));
            std::memset(dest + copied, 0, sizeof(float) * size_t(bufferSize - copied));
        }

    // Must name the same slot as the entry above, or the input half's next holder would wait for a
    // block that has already left.
    half.callbackLock.exitBlock(CallbackGuard::partnerBlock);
}

void CoreAudioInternal::copyOutputsToDevice(pa::BufferList& output) noexcept
{
    const int count = std::min(numOutputInfos, numOutputChannels);
    for (int i = 0; i < count; ++i)
    {
        const auto& info = outputChannelInfo[i];
        if (info.dataStrideSamples <= 0 || info.streamNum >= output.numBuffers)
            continue;
        auto& stream = output.buffers[info.streamNum];
        if (stream.data == nullptr || stream.numChannels != info.dataStrideSamples
            || info.dataOffsetSamples >= stream.numChannels)
            continue;

        // The two channels of a stereo stream are merged in one pass.
        if (i + 1 < count && isStereoPair(info, outputChannelInfo[i + 1]))
        {
            const float* left = tempOutputBuffers[info.sourceChannelNum];
            const float* right = tempOutputBuffers[outputChannelInfo[i + 1].sourceChannelNum];
            if (left != nullptr && right != nullptr)
            {
                const int copied = std::max(0, std::min(bufferSize, stream.numFrames));
                mergeStereo(stream.data, left, right, copied);
                // The device may ask for more frames than the callback made. The rest is cleared
                // so that it doesn't play whatever the stream held.
                if (copied < stream.numFrames)
                    std::memset(stream.data + 2 * size_t(copied), 0,
                                sizeof(float) * 2 * size_t(stream.numFrames - copied));
                ++i;
                continue;
            }
        }

        const float* src = tempOutputBuffers[info.sourceChannelNum];
        // An output without a buffer counts as nothing copied, and the loop below then writes
        // zeros over the whole channel.
        const int copied = src != nullptr ? std::max(0, std::min(bufferSize, stream.numFrames)) : 0;
        float* dest = stream.data + info.dataOffsetSamples;
        const size_t stride = size_t(info.dataStrideSamples);
        if (copied > 0)
            interleave(dest, src, info.dataStrideSamples, copied);
        // Cleared sample by sample, because the stream is interleaved: a memset over this stretch
        // would wipe the neighbouring channels too.
        for (int j = copied; j < stream.numFrames; ++j)
            dest[size_t(j) * stride] = 0.0f;
    }
}

void CoreAudioInternal::audioCallback(const pa::BufferList& input, pa::BufferList& output) noexcept
{
    // Whoever holds the lock is changing the buffers or the callback: answer
    // this block with silence rather than wait on the I/O thread.
    if (!callbackLock.tryEnterBlock())
    {
        ++missedBlocks;
        silenceOutputs(output);
        return;
    }

    if (callback == nullptr || isSlaveDevice)
    {
        // In the input half the callback is never called; that it is set only says that the pair
        // is playing and the inputs are wanted.
        if (callback != nullptr)
            copyInputsFromDevice(input); // the output half collects them
        silenceOutputs(output);
    }
    else
    {
        if (inputDevice == nullptr)
            copyInputsFromDevice(input);
        else
            copyInputsFromInputHalf();

        // The guard is held across the whole call, so neither the callback nor the buffers it
        // works on can be replaced before it returns. A callback that runs long holds up each
        // thread waiting in enter().
        callback->processAudioBlock(const_cast<const float**>(tempInputBuffers), numInputChannels, tempOutputBuffers,
                                    numOutputChannels, bufferSize);
        copyOutputsToDevice(output);
    }

    callbackLock.exitBlock();
}

void CoreAudioInternal::audioIOProc(pa::DeviceId, const pa::BufferList& input, pa::BufferList& output, void* clientData)
{
    static_cast<CoreAudioInternal*>(clientData)->audioCallback(input, output);
}

//==============================================================================
bool CoreAudioInternal::start(AudioIODeviceCallback* newCallback)
{
    if (!started)
    {
        {
            CallbackGuard::Hold sl(callbackLock);
            // The device can ask for blocks as soon as it is started. With no callback set these
            // are silent until the new one goes in further down.
            callback = nullptr;
        }

        if (deviceID != 0)
        {
            auto& backend = pa::getBackend();
            Logger::writeToLog("CoreAudio attaching callback");
            if (!checkStatus(backend.addIOProc(deviceID, &CoreAudioInternal::audioIOProc, this), 542))
            {
                Logger::writeToLog("CoreAudio starting");
                if (!checkStatus(backend.startDevice(deviceID, &CoreAudioInternal::audioIOProc, this), 546))
                {
                    Logger::writeToLog("CoreAudio started ok");
                    started = 1;
                }
                else
                {
                    Logger::writeToLog("CoreAudio failed to start");
                    // Takes back the attachment made above, so that a later start() can begin
                    // afresh.
                    checkStatus(backend.removeIOProc(deviceID, &CoreAudioInternal::audioIOProc, this), 554);
                }
            }
        }
    }

    bool result = false;
    // Also reached when the device was running already, which is the case after stop(true); then
    // only the callback is exchanged.
    if (started)
    {
        CallbackGuard::Hold sl(callbackLock);
        callback = newCallback;
        result = true;
    }

    // The input half is given the same callback and started after this one; its result becomes the
    // answer for the pair.
    if (inputDevice != nullptr && result)
        result = inputDevice->start(newCallback);

    return result;
}

void CoreAudioInternal::stop(bool leaveInterruptRunning)
{
    {
        // enter() waits for a block in progress, so once the null is in place no block of this
        // device goes on using the old callback.
        CallbackGuard::Hold sl(callbackLock);
        callback = nullptr;
    }

    if (started && deviceID != 0 && !leaveInterruptRunning)
    {
        auto& backend = pa::getBackend();
        // The device is stopped before its proc is detached, the reverse of start(). A failure is
        // logged and the sequence goes on, so started is cleared either way.
        checkStatus(backend.stopDevice(deviceID, &CoreAudioInternal::audioIOProc, this), 582);
        checkStatus(backend.removeIOProc(deviceID, &CoreAudioInternal::audioIOProc, this), 583);
        started = 0;

        {
            CallbackGuard::Hold sl(callbackLock); // a block in progress has finished
        }

        // Waits for the hardware to come to rest, at most 40 times 50 ms, or 2 seconds. A failed
        // query ends the wait too, since asking again would tell nothing.
        for (int i = 0; i < 40; ++i)
        {
            bool running = false;
            if (checkStatus(backend.isRunning(deviceID, running), 596) || !running)
                break;
            Thread::sleep(50);
        }

        CallbackGuard::Hold sl(callbackLock);
    }

    if (inputDevice != nullptr)
        inputDevice->stop(leaveInterruptRunning);
}

String CoreAudioInternal::reopen(const BitSet& inputs, const BitSet& outputs, double newSampleRate, int newBufferSize)
{
    Logger::writeToLog("CoreAudio reopen");
    // The changes made below are reported back through devicePropertyListener(). With the flag
    // down they don't start the timer, whose tick would stop the device; stopTimer() removes a
    // tick that is already pending.
    reactToPropertyChanges = 0;
    stopTimer();
    stop(false);

    {
        CallbackGuard::Hold sl(callbackLock);
        activeInputChannels = inputs;
        activeOutputChannels = outputs;
        // Channels from maxChannels up have no table entries.
        for (auto* set : { &activeInputChannels, &activeOutputChannels })
            for (int bit = set->getHighestBit(); bit >= maxChannels; --bit)
                set->clearBit(bit);
        // Counted after the high bits are cleared, because these numbers size the buffers and must
        // match the channels that can have one.
        numInputChannels = activeInputChannels.countNumberOfSetBits();
        numOutputChannels = activeOutputChannels.countNumberOfSetBits();
    }

    auto& backend = pa::getBackend();
    // All four requests are made even after a refusal, and one refusal is enough to give up the
    // waiting below.
    bool accepted = true;
    accepted &= !checkStatus(backend.setNominalSampleRate(deviceID, pa::Direction::output, newSampleRate), 496);
    accepted &= !checkStatus(backend.setNominalSampleRate(deviceID, pa::Direction::input, newSampleRate), 497);
    accepted &= !checkStatus(backend.setBufferFrameSize(deviceID, pa::Direction::output, newBufferSize), 503);
    accepted &= !checkStatus(backend.setBufferFrameSize(deviceID, pa::Direction::input, newBufferSize), 504);

    bool reached = false;
    // New settings may take effect some time after the request, so they are read back up to 30
    // times with 100 ms between, about 2.9 seconds in all. The first reading counts even after a
    // refusal: a device that already runs at the wanted rate and size is accepted.
    for (int i = 0; i < 30; ++i)
    {
        updateDetailsFromDevice();
        if (sampleRate == newSampleRate && bufferSize == newBufferSize)
        {
            reached = true;
            break;
        }
        if (!accepted)
            break; // a refused setting doesn't arrive by waiting
        if (i == 29)
            Logger::writeToLog("!! Timed out changing sample rate/buf size!");
        else
            Thread::sleep(100);
    }

    reactToPropertyChanges = 1;

    String error;
    // The rate is named first when both settings are wrong.
    if (!reached)
        error = sampleRate != newSampleRate
                    ? "can't set the sample rate to " + String::format("%.9g", newSampleRate) + " Hz"
                    : "can't set the buffer size to " + String(newBufferSize) + " samples";

    // The input half is set up even if this one failed, so both get the same request; the earlier
    // error is the one reported.
    if (inputDevice != nullptr)
    {
        const String inputError = inputDevice->reopen(inputs, outputs, newSampleRate, newBufferSize);
        if (error.isEmpty())
            error = inputError;
    }
    return error;
}

//==============================================================================
void CoreAudioInternal::timerTick()
{
    stopTimer();
    Logger::writeToLog("CoreAudio device changed callback");
    reactToPropertyChanges = 0;
    stop(false);
    updateDetailsFromDevice();
    reactToPropertyChanges = 1;
}

// Only sets the timer and leaves the work to timerTick(), since stopping can take up to two
// seconds for each half. The client pointer is the object that registered itself in the
// constructor.
void CoreAudioInternal::devicePropertyListener(pa::DeviceId, int, bool, uint32_t prop, void* clientData)
{
    auto* self = static_cast<CoreAudioInternal*>(clientData);
    switch (prop)
    {
        case pa::property::nominalSampleRate:
        case pa::property::bufferFrameSize:
        case pa::property::bufferByteSize:
        case pa::property::streamFormat:
        case pa::property::deviceIsAlive:
            if (self->reactToPropertyChanges)
                self->startTimer(100);
            break;
        default: break; // mute, running state, data source and the rest change nothing we hold
    }
}

} // namespace VOKA
