/*
 * Builds, stores and draws small min/max summaries of audio files, so that a waveform can be
 * painted without reading the whole file. Asking for an overview finds a live one in a shared
 * registry or makes one, which queues itself on a single low-priority thread. There run() loads a
 * stored thumb if it is newer than the audio, or else reads the file point by point and saves the
 * result. Drawing uses these points, or the file itself when zoomed in far. The registry lock
 * guards the list and each overview's own lock guards its points; where both are needed, the
 * registry lock is taken first.
 */
#include "wave/WaveOverview.h"

#include "ui/MainWindow.h"

#include "library/core/Array.h"
#include "library/core/Logger.h"
#include "library/core/Thread.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/Log.h"
#include "misc/TempDirectory.h"
#include "wave/AudioFileCache.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// A function-local static is made on first call, so the lock exists however early an overview asks
// for it.
Mutex& registryLock()
{
    static Mutex m;
    return m;
}

// Plain pointers that own nothing: each overview adds itself when constructed and removes itself
// when destroyed. Use only under registryLock.
Array<WaveOverview*>& registry()
{
    static Array<WaveOverview*> r(8);
    return r;
}

// Atomic so that getInstance can read it without the creation lock once the thread exists.
std::atomic<OverviewThread*> threadInstance { nullptr };
bool threadCreated = false;      // under threadCreationLock
bool threadConstructing = false; // under threadCreationLock

Mutex& threadCreationLock()
{
    static Mutex m;
    return m;
}

std::atomic<int> audioReads { 0 };

// Stored high byte first at the start of a thumb; isValidThumb rejects data that begins otherwise.
constexpr uint32 thumbMagic = 0xFF11FF22u;

int readBigEndian(const uint8* p) noexcept
{
    // Shifts as unsigned so that a high first byte cannot overflow a signed int. A value with the
    // top bit set comes out negative, which isValidThumb refuses.
    return (int) (((uint32) p[0] << 24) | ((uint32) p[1] << 16) | ((uint32) p[2] << 8) | (uint32) p[3]);
}

void writeBigEndian(uint8* p, uint32 v) noexcept
{
    p[0] = (uint8) (v >> 24);
    p[1] = (uint8) (v >> 16);
    p[2] = (uint8) (v >> 8);
    p[3] = (uint8) v;
}

// Scales a sample level to a signed byte: 1.0 gives 127, -1.0 gives -127 and 0.5 gives 63, as the
// fraction is cut off. Levels beyond the range are clamped.
int8 toLevel(float level) noexcept
{
    const float v = level * 127.0f;
    // Written as a negated comparison so that NaN lands here as well; it becomes 0, since
    // converting NaN to an integer is undefined.
    if (!(v > -128.0f)) // NaN too
        return v != v ? 0 : -128;
    return (int8) (v > 127.0f ? 127 : (int) v);
}
} // namespace

//==============================================================================
OverviewThread* OverviewThread::getInstance()
{
    if (OverviewThread* t = threadInstance.load())
        return t;

    const ScopedLock sl(threadCreationLock());
    // Looks again under the lock, because another thread may have made the instance while this one
    // waited.
    if (OverviewThread* t = threadInstance.load())
        return t;
    // Null while the constructor is running and after the thread has been deleted, so late callers
    // cannot bring it back during shut-down. Callers have to check for null.
    if (threadConstructing || threadCreated)
        return nullptr;

    threadConstructing = true;
    auto* t = new OverviewThread();
    threadConstructing = false;
    threadCreated = true;
    // Published only when fully constructed, because the first check in getInstance reads it
    // without the lock.
    threadInstance.store(t);
    return t;
}

OverviewThread* OverviewThread::getInstanceWithoutCreating() { return threadInstance.load(); }

OverviewThread::OverviewThread()
{
    // Builds only when nothing else wants the processor.
    startThread(1);
}

OverviewThread::~OverviewThread()
{
    // Cleared first, so that overviews stop finding the thread before its tasks are removed and it
    // is stopped.
    threadInstance.store(nullptr);
    removeAllTasks(true, 10000);
    stopThread(10000);
}

void OverviewThread::deleteInstanceForTesting()
{
    // Clearing threadCreated afterwards is what allows getInstance to make a new thread.
    delete threadInstance.load();
    const ScopedLock sl(threadCreationLock());
    threadCreated = false;
}

//==============================================================================
ReferencePtr<WaveOverview> WaveOverview::getOrCreateOverviewFor(const AudioFile& f)
{
    // Held over both search and creation, so two callers cannot make two overviews of one file.
    // The WaveOverview constructor takes the same lock again on this thread, so the mutex has to
    // be re-entrant.
    const ScopedLock sl(registryLock());
    for (int i = registry().size(); --i >= 0;)
    {
        WaveOverview* o = registry()[i];
        // one that is already being destroyed is not handed out again
        if (o->file.getHashCode() == f.getHashCode() && o->getReferenceCount() > 0)
            return ReferencePtr<WaveOverview>(o);
    }
    return ReferencePtr<WaveOverview>(new WaveOverview(f));
}

WaveOverview::WaveOverview(const AudioFile& f) : Task("wave overview"), file(f)
{
    data.setSize(256, true);

    // A thumb lying beside the audio file is preferred to one in the temp directory. With neither
    // available thumbnailFile stays unset and run() cannot save its result.
    const File beside = file.getFile().withFileExtension(".thumb");
    if (beside.existsAsFile())
        thumbnailFile = beside;
    else if (TempDirectory* temp = TempDirectory::getInstance())
        thumbnailFile = temp->getThumbnailFile(file);

    length = file.getLength();

    {
        const ScopedLock sl(registryLock());
        registry().add(this);
    }

    // A file of 0.2 seconds or less, an empty one included, is not queued here: it counts as
    // finished at once and is valid only if the file is.
    if (length <= 0.2)
    {
        isValid = file.isValid();
        finished = true;
        return;
    }

    file.setReadBufferSize(8192);
    queue();
}

WaveOverview::~WaveOverview()
{
    // The task is withdrawn and waited for before any member goes, since run() uses them on the
    // other thread. Until the removal below, the registry still lists this object with no
    // references left, which is why getOrCreateOverviewFor checks the count.
    if (OverviewThread* t = OverviewThread::getInstanceWithoutCreating())
    {
        t->removeTask(this);
        t->waitForTask(this, 10000);
    }

    const ScopedLock sl(registryLock());
    registry().removeValue(this);
}

void WaveOverview::queue()
{
    // With no thread to be had, during shut-down for instance, nothing is queued and the overview
    // stays as it is.
    if (OverviewThread* t = OverviewThread::getInstance())
        t->addTask(this, false);
}

bool WaveOverview::isFinished() const { return finished.load(); }

int WaveOverview::getNumPoints() const
{
    const ScopedLock sl(lock);
    return numPoints;
}

int WaveOverview::getSamplesPerPoint() const
{
    const ScopedLock sl(lock);
    return samplesPerPoint;
}

int WaveOverview::getNumAudioReadsForTesting() { return audioReads.load(); }

//==============================================================================
bool WaveOverview::isValidThumb(const void* bytes, int64 size, int& channels, int& perPoint, int& points)
{
    // Checks the header before any field is used. The outputs mean something only when this
    // returns true.
    if (bytes == nullptr || size < headerSize)
        return false;

    const auto* p = static_cast<const uint8*>(bytes);
    if ((uint32) readBigEndian(p) != thumbMagic)
        return false;

    channels = readBigEndian(p + 4);
    perPoint = readBigEndian(p + 8);
    points = readBigEndian(p + 12);
    if (channels < 1 || channels > maxChannels || perPoint < 1 || points < 0)
        return false;

    // Computed in 64 bits so that a huge point count cannot wrap round and pass. Each point takes
    // two bytes per channel: 1000 stereo points need 4000 bytes after the header. Extra bytes at
    // the end are allowed.
    return size >= headerSize + (int64) points * channels * 2;
}

bool WaveOverview::loadThumbData(const void* bytes, int64 size)
{
    int channels = 0, perPoint = 0, points = 0;
    if (!isValidThumb(bytes, size, channels, perPoint, points))
        return false;

    // Taken only after the check, so bad data leaves the present overview untouched. Just the size
    // the header calls for is copied, without any trailing bytes.
    const ScopedLock sl(lock);
    data.setSize(0, false);
    data.append(bytes, (int) (headerSize + (int64) points * channels * 2));
    numChannels = channels;
    samplesPerPoint = perPoint;
    numPoints = points;
    isValid = true;
    finished = true;
    return true;
}

bool WaveOverview::loadThumb()
{
    if (!thumbnailFile.existsAsFile())
        return false;

    // The thumb must be strictly newer than the audio; with equal times it counts as stale. A
    // stale or unusable thumb is deleted, and run() then builds a new one.
    if (file.getFile().getLastModificationTime() < thumbnailFile.getLastModificationTime())
    {
        MemoryBlock bytes;
        if (thumbnailFile.readAsData(bytes) && loadThumbData(bytes.getData(), bytes.getSize()))
            return true;
        Logger::writeToLog("rebuilding unusable overview " + thumbnailFile.fullPath);
    }

    (void) thumbnailFile.deleteFile();
    return false;
}

void WaveOverview::run()
{
    if (loadThumb())
        return;

    int numSamples = 0;
    {
        const ScopedLock sl(lock);
        // A point covers 256 samples, or fewer in a very short file. The extra point takes the
        // remainder: 1000 samples give 1000 / 256 + 1 = 4 points, and 100 samples give 50 a point
        // and 3 points. An empty file still gets one point, so no division by zero can follow.
        numSamples = std::max(0, file.getLengthInSamples());
        numChannels = std::max(1, std::min(maxChannels, file.getNumChannels()));
        samplesPerPoint = std::max(1, std::min(256, numSamples / 2));
        numPoints = numSamples / samplesPerPoint + 1;
        data.setSize(0, false);
        data.setSize(headerSize + numPoints * numChannels * 2, true);
        // Valid before any point is read, so drawing can already show the part that is done.
        isValid = true;
        auto* p = static_cast<uint8*>(data.getData());
        // The block in memory has the layout of the thumb file, header included, so it can be
        // saved as it stands.
        writeBigEndian(p, thumbMagic);
        writeBigEndian(p + 4, (uint32) numChannels);
        writeBigEndian(p + 8, (uint32) samplesPerPoint);
        writeBigEndian(p + 12, (uint32) numPoints);
    }

    for (int point = 0; point < numPoints; ++point)
    {
        // Returns before the save below, so a build cut short never leaves a partial thumb on
        // disk.
        if (shouldStop())
            return;

        // Locked for one point at a time, so a drawing thread waits for a single read at most, not
        // for the whole build.
        const ScopedLock sl(lock);
        try
        {
            float highLeft = 0, lowLeft = 0, highRight = 0, lowRight = 0;
            file.readMaxLevels(point * samplesPerPoint, samplesPerPoint, highLeft, lowLeft, highRight, lowRight);
            audioReads.fetch_add(1);
            auto* p = static_cast<int8*>(data.getData()) + headerSize;
            // Each point is a low byte followed by a high byte. All left points come first, then
            // all right ones: with 4 points the right channel starts 8 bytes after the header.
            p[point * 2] = toLevel(lowLeft);
            p[point * 2 + 1] = toLevel(highLeft);
            if (numChannels > 1)
            {
                p[numPoints * 2 + point * 2] = toLevel(lowRight);
                p[numPoints * 2 + point * 2 + 1] = toLevel(highRight);
            }
        }
        catch (...)
        {
            // A read that throws costs only its own point; the build goes on with the next.
            logException(__FILE__, __LINE__);
        }

        // After every 64 points the lock is let go and the time slice offered, so that waiting
        // threads get a turn.
        if ((point & 63) == 63)
        {
            const ScopedUnlock su(lock);
            Thread::sleep(0);
        }
    }

    // Copied under the lock and written without it, so a slow disk does not hold up drawing. On
    // this path finished becomes true only if the file was saved.
    MemoryBlock copy;
    {
        const ScopedLock sl(lock);
        file.closeStreams();
        copy.append(data.getData(), data.getSize());
    }
    // A new file renamed over the old one: a failed write leaves no half thumb.
    finished = thumbnailFile != File::nonexistent && thumbnailFile.replaceWithData(copy.getData(), copy.getSize());
}

//==============================================================================
void WaveOverview::rebuild()
{
    {
        // Clearing isValid makes drawChannels paint nothing until run() has set up new points. The
        // length is read again because the audio may have grown or shrunk.
        const ScopedLock sl(lock);
        finished = false;
        isValid = false;
        numPoints = 0;
        length = file.getLength();
    }
    queue();
}

void WaveOverview::refreshIfSourceChanged()
{
    // Only an existing thumb older than its audio triggers a rebuild. The old thumb need not be
    // deleted here, as loadThumb discards it by the same times.
    if (thumbnailFile.existsAsFile()
        && thumbnailFile.getLastModificationTime() < file.getFile().getLastModificationTime())
    {
        rebuild();
        if (mainWindow != nullptr)
            mainWindow->repaint();
    }
}

void WaveOverview::closeFile()
{
    const ScopedLock sl(lock);
    file.closeStreams();
}

void WaveOverview::fileChanged(const AudioFile& f)
{
    // The cached audio and the temp thumb go first, so the rebuilds queued below cannot pick up
    // old content. Overviews are matched by the file's hash code.
    if (AudioFileCache* cache = AudioFileCache::getInstance())
        cache->releaseFile(f);

    if (TempDirectory* temp = TempDirectory::getInstance())
        (void) temp->getThumbnailFile(f).deleteFile();

    const ScopedLock sl(registryLock());
    for (WaveOverview* o : registry())
        if (o->file.getHashCode() == f.getHashCode())
            o->rebuild();
}

void WaveOverview::refreshAllIfSourcesChanged()
{
    const ScopedLock sl(registryLock());
    for (WaveOverview* o : registry())
        o->refreshIfSourceChanged();
}

void WaveOverview::closeAllFiles()
{
    const ScopedLock sl(registryLock());
    for (WaveOverview* o : registry())
        o->closeFile();
}

//==============================================================================
void WaveOverview::drawChannels(GraphicsContext& g, int x, int y, int width, int height, double startTime,
                                double secondsPerPixel, float gainLeft, float gainRight, bool useLeft, bool useRight)
{
    // Held through the whole drawing, drawFromFile included, so the points cannot be replaced
    // midway. The negated test also turns away a NaN scale or length.
    const ScopedLock sl(lock);
    if (!(secondsPerPixel > 0.0 && length > 0.0 && isValid) || width <= 0)
        return;

    int channelsDrawn = 1, firstChannel = 0;
    float centres[2], scales[2];
    // Exactly one side chosen draws that channel alone, and asking for the right of a mono file
    // falls back to the first. Both or neither draws every channel there is.
    if (useLeft != useRight)
        firstChannel = (useRight && numChannels > 1) ? 1 : 0;
    else if (numChannels > 1)
        channelsDrawn = 2;

    if (channelsDrawn == 1)
    {
        centres[0] = y + height * 0.5f;
        // 508 is 4 * 127. With both gains at 1 and a height of 100, the scale is 200 / 508, so a
        // full level of 127 reaches 50 pixels from the centre. In the stereo case below it reaches
        // 25, a quarter of the height.
        scales[0] = (gainLeft + gainRight) * height / 508.0f;
    }
    else
    {
        centres[0] = y + height * 0.25f;
        centres[1] = y + height * 0.75f;
        scales[0] = gainLeft * height / 508.0f;
        scales[1] = gainRight * height / 508.0f;
    }

    const double rate = file.getSampleRate();
    // Reads the audio itself once a pixel covers a quarter of a point or less: at 256 samples a
    // point, that is 64 samples a pixel. Stored points would look like steps there.
    if (rate > 0.0 && secondsPerPixel <= samplesPerPoint / (4.0 * rate))
    {
        drawFromFile(g, x, width, startTime, secondsPerPixel, channelsDrawn, firstChannel, centres, scales);
        return;
    }

    const auto* points = static_cast<const int8*>(data.getData()) + headerSize;
    // Clamped before rounding, because llround has no defined result for a value that does not
    // fit.
    auto pointAt = [this](double t) {
        return (int64) std::llround(std::max(-1.0e15, std::min(1.0e15, t * numPoints / length)));
    };

    // the spans are drawn in the target's co-ordinates, wherever the component sits
    const int ox = g.getOriginX();
    const float oy = (float) g.getOriginY();
    // Snapped to a whole number of pixels, so each column covers the same span of time however far
    // the view has scrolled. At 0.01 a pixel, 1.004 becomes 1.0.
    double t0 = std::round(startTime / secondsPerPixel) * secondsPerPixel;
    for (int column = 0; column < width; ++column, t0 += secondsPerPixel)
    {
        const int64 p0 = std::max<int64>(0, pointAt(t0));
        const int64 p1 = pointAt(t0 + secondsPerPixel);
        if (p0 >= numPoints)
            break;
        if (p1 < 0)
            continue;

        for (int c = 0; c < channelsDrawn; ++c)
        {
            const int8* channelPoints = points + (int64) (firstChannel + c) * numPoints * 2;
            int lowest = 127, highest = -128;
            // The end point is included, so neighbouring columns share a point and the outline has
            // no gaps between them.
            for (int64 p = p0; p <= p1 && p < numPoints; ++p)
            {
                lowest = std::min(lowest, (int) channelPoints[p * 2]);
                highest = std::max(highest, (int) channelPoints[p * 2 + 1]);
            }
            // Spans that are almost flat are skipped, so silence draws nothing. Screen y grows
            // downwards, hence the subtraction of the levels.
            if ((highest - lowest) * scales[c] > 0.03f)
                g.drawVerticalLine(ox + x + column, oy + centres[c] - highest * scales[c],
                                   oy + centres[c] - lowest * scales[c]);
        }
    }
}

// Draws the zoomed-in view straight from the audio. It takes no lock itself and relies on
// drawChannels holding it.
void WaveOverview::drawFromFile(GraphicsContext& g, int x, int width, double startTime, double secondsPerPixel,
                                int channelsDrawn, int firstChannel, const float* centres, const float* scales)
{
    g.setOpacity(0.3f);
    for (int c = 0; c < channelsDrawn; ++c)
        g.fillRect(x, (int) centres[c], width, 1);
    g.setOpacity(1.0f);

    const int64 numSamples = file.getLengthInSamples();
    auto sampleAt = [this, numSamples](double t) {
        return (int64) std::llround(std::max(-1.0e15, std::min(1.0e15, t * numSamples / length)));
    };

    const int ox = g.getOriginX();
    const float oy = (float) g.getOriginY();
    try
    {
        for (int column = 0; column < width; ++column)
        {
            const double t0 = startTime + column * secondsPerPixel;
            const int64 s0 = sampleAt(t0);
            // At least one sample, even when a pixel covers less than that: at 44100 Hz and
            // 0.00001 seconds a pixel, a column spans only 0.44 samples.
            const int64 n = std::max<int64>(1, sampleAt(t0 + secondsPerPixel) - s0);
            // Times only rise, so the first column past the end finishes the drawing, while
            // columns wholly before the start are just skipped.
            if (s0 >= numSamples)
                break;
            if (s0 + n <= 0)
                continue;

            float highLeft = 0, lowLeft = 0, highRight = 0, lowRight = 0;
            file.readMaxLevels((int) s0, (int) std::min<int64>(n, 1 << 30), highLeft, lowLeft, highRight, lowRight);

            for (int c = 0; c < channelsDrawn; ++c)
            {
                const bool right = firstChannel + c == 1;
                // The scales are made for stored points of up to 127, so the file's float levels
                // are brought to that range first.
                const float top = (right ? highRight : highLeft) * 127.0f * scales[c];
                // Keeps each line at least one pixel tall; otherwise a column with a single sample
                // would have no height and vanish.
                const float bottom = std::min((right ? lowRight : lowLeft) * 127.0f * scales[c], top - 1.0f);
                g.drawVerticalLine(ox + x + column, oy + centres[c] - top, oy + centres[c] - bottom);
            }
        }
    }
    catch (...)
    {
        // A read that throws ends the drawing at that column; the ones already drawn stay and the
        // caller carries on.
        logException(__FILE__, __LINE__);
    }
}
