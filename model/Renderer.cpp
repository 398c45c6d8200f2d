// Off-line rendering: the task that drives a render graph block by block into
// a file, and the message-thread entries that set it up.

#include "model/Renderer.h"

#include "dsp/Dither.h"
#include "library/audio/AudioFileFormat.h"
#include "library/audio/MidiFile.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/Logger.h"
#include "library/core/TemporaryFile.h"
#include "library/core/Thread.h"
#include "library/core/Time.h"
#include "library/gui/AlertWindow.h"
#include "misc/Utilities.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/TempoSequencePosition.h"
#include "filters/RackFilterType.h"
#include "filters/rewire/ReWireSystem.h"
#include "filters/vst/VSTPlugin.h"
#include "platform/audio/Denormals.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "playback/audionodes/AudioNode.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
// One flag for the whole program: run() sets it on the thread that renders, while isRendering()
// may be asked from another, hence the atomic.
std::atomic<bool> renderingFlag { false };
std::atomic<bool> pausesEnabled { true };

constexpr int blockSize = 128;
constexpr int midiBlockSize = 256;
constexpr double midiSampleRate = 44100.0;
constexpr int ticksPerQuarterNote = 960;
// samples this quiet after a render are noise the graph left: exact zeros
constexpr double gateLevel = 1.0 / 262144.0; // 2^-18
constexpr double clipLevel = 100.0;
constexpr double trimThresholdDb = -96.0;
constexpr int questionIcon = 1, warningIcon = 2, infoIcon = 3;

// Holds the settings of the latest renderTracks() call. It is made on first use and overwritten by
// each call, including those that end without a file.
Renderer::Request& lastRequest()
{
    static Renderer::Request request;
    return request;
}

void sleepMs(int ms)
{
    if (ms > 0)
        Thread::sleep(ms);
}

/** The linear gain of a level in decibels. */
double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

/** Copies the part of a written audio file between its first and last
    sample above the threshold into another file of the same format. False
    when nothing is above it (the file is then kept as it is) or on failure. */
bool writeTrimmedCopy(AudioFileFormat& format, const File& source, const File& dest, int bitsPerSample,
                      double thresholdDb, bool& failed)
{
    failed = false;
    auto in = source.createInputStream();
    if (in == nullptr)
        return (failed = true, false);
    // The reader takes over the input stream, which is why the stream is released to it. A file
    // without samples counts as a failure, not as silence.
    auto reader = format.createReaderFor(in.release());
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return (failed = true, false);

    const int numChannels = std::min(2, reader->numChannels);
    const double gain = dbToGain(thresholdDb);
    const bool floatData = reader->usesFloatingPointData;
    // Integer samples are compared on the full 32-bit scale. At -96 dB the gain is about
    // 0.0000158, which makes the limit about 34035.
    const double intLimit = gain * 2147483648.0;

    constexpr int chunk = 4096;
    std::vector<int> left(chunk), right(chunk);
    int* channels[2] = { left.data(), right.data() };

    // The reader delivers every sample in an int. For a floating-point file those are the bits of
    // a float, so they are copied into one before the comparison instead of being converted.
    auto isSound = [&](int value) {
        if (floatData)
        {
            float f;
            std::memcpy(&f, &value, sizeof(f));
            return std::fabs((double) f) > gain;
        }
        return std::fabs((double) value) > intLimit;
    };

    int first = -1, last = -1;
    // The whole file is scanned before anything is written, since the last loud frame is not known
    // until the end. A frame counts as loud when either channel passes the threshold, so both
    // channels are cut at the same places.
    for (int pos = 0; pos < reader->lengthInSamples; pos += chunk)
    {
        const int n = std::min(chunk, reader->lengthInSamples - pos);
        if (!reader->read(channels, pos, n))
            return (failed = true, false);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < numChannels; ++c)
                if (isSound(channels[c][i]))
                {
                    if (first < 0)
                        first = pos + i;
                    last = pos + i;
                }
    }

    // Without two different loud frames there is no section to copy. failed is still false here,
    // which tells the caller to keep the untrimmed file.
    if (first < 0 || last <= first)
        return false;

    auto out = dest.createOutputStream();
    if (out == nullptr || out->failedToOpen())
        return (failed = true, false);
    auto* stream = out.release();
    // A writer that was made owns the stream. When none is made the stream is still ours, so it is
    // deleted by hand.
    auto writer = format.createWriterFor(stream, reader->sampleRate, reader->numChannels, bitsPerSample);
    if (writer == nullptr)
    {
        delete stream;
        return (failed = true, false);
    }

    // One past the last loud frame, so that this frame is copied as well.
    const int end = last + 1;
    for (int pos = first; pos < end; pos += chunk)
    {
        const int n = std::min(chunk, end - pos);
        const int* constChannels[2] = { left.data(), numChannels > 1 ? right.data() : nullptr };
        if (!reader->read(channels, pos, n) || !writer->write(constChannels, n))
            return (failed = true, false);
    }

    // A full disk may not show before the flush, so its result decides whether the copy is
    // complete.
    if (!writer->flush())
        return (failed = true, false);
    return true;
}

/** Runs the task to its end: on the main window's task thread with the
    message loop turning, or here when there is no window. */
void runModally(Task& task)
{
    if (mainWindow != nullptr)
        mainWindow->runTask(&task, true);
    else
        task.run();
}

/** Every filter of the edit is told that processing stops for a while. */
void suspendAllFilters(Edit& edit)
{
    RefCountedArray<AudioFilter> filters;
    edit.getAllFilters(filters, true);
    for (int i = filters.size(); --i >= 0;)
        filters.getUnchecked(i)->suspendProcessing();
}

class TransportSuspender
{
public:
    // Stops and suspends playback for as long as this object lives; the destructor resumes it on
    // every way out. The callers declare it before the renderer, so the renderer and its graph are
    // gone before playback returns.
    TransportSuspender()
    {
        auto* transport = TransportControl::getInstance();
        transport->stop(false, true);
        transport->suspendPlayback();
    }
    ~TransportSuspender() { TransportControl::getInstance()->resumePlayback(); }
};
} // namespace

//==============================================================================
Renderer::Renderer(Edit* e, const String& taskName, const File& file, bool midi, AudioNode* g, int rate, double start,
                   double end, double tail, bool norm, bool rms, float rmsDb, bool trim, AudioFileFormat* fmt, int bits,
                   float* peakResult, float* rmsResult, bool monoWhenMono, bool mono, bool rt)
    : Task(taskName), edit(e), outputFile(file), isMidiRender(midi), format(fmt), bitsPerSample(bits), sampleRate(rate),
      graph(g), startTime(start), endTime(end), tailSeconds(tail), normalise(norm), trimSilence(trim), useRMS(rms),
      rmsLevelDb(rmsDb), peakLevelResult(peakResult), rmsLevelResult(rmsResult), monoWhenSourceIsMono(monoWhenMono),
      forceMono(mono), realtime(rt)
{}

// The renderer owns the graph it was given, whether or not it ever ran.
Renderer::~Renderer()
{
    delete graph;
    graph = nullptr;
}

// progress is written by the rendering thread and read here by whoever shows it.
float Renderer::getProgress() { return progress.load(); }

bool Renderer::isRendering() noexcept { return renderingFlag.load(); }

void Renderer::setRenderingForTesting(bool rendering) noexcept { renderingFlag.store(rendering); }

void Renderer::setPausesEnabled(bool enabled) noexcept { pausesEnabled.store(enabled); }

const Renderer::Request& Renderer::getLastRequest() noexcept { return lastRequest(); }

void Renderer::run()
{
    // The floating-point mode belongs to the thread, so it is set here, on the thread that
    // renders, and not in the constructor.
    platform::audio::flushDenormalsToZero();
    prepareProcessingThread();

    if (graph == nullptr || edit == nullptr || sampleRate <= 0)
    {
        result = Result::nothingToDo;
        return;
    }

    // Set after the checks, so each path that raises the flag also reaches the line that lowers
    // it. The render methods report through result and may return early without touching the flag.
    renderingFlag = true;
    if (isMidiRender)
        renderMidi();
    else
        renderAudio();
    renderingFlag = false;
}

void Renderer::fail(const String& what)
{
    // Sets the result first, so the caller sees a failure whichever way the message goes. Callers
    // return straight afterwards, and their temporary file then goes without having replaced the
    // target.
    result = Result::failed;
    const String text("Couldn't render - " + what);
    if (edit != nullptr)
        edit->showErrorBubble(text);
    else
        Logger::writeToLog(text);
}

//==============================================================================
/** What both audio passes share: the block clock, the pre-roll and the pauses. */
struct Renderer::Pass
{
    // At 44100 Hz a block lasts about 2.9 ms, maxPreRoll is 172 blocks, quarterMark is 86 and
    // blockMs is 3. The two references belong to renderAudio(), so the pause counter and the
    // pacing clock carry on from the first pass into the second.
    Renderer& r;
    const double d;        // seconds per block
    const int maxPreRoll;  // half a second of blocks
    const int quarterMark; // the pre-roll blocks that play with a running transport
    const int blockMs;     // a block's length in whole milliseconds, rounded up
    int& sleepCounter;
    uint32& lastPaceTime;
    int p = 0;                  // pre-roll blocks still to go (negative once past the start)
    VOKA::int64 blockIndex = 0; // blocks from the region start (negative in the pre-roll)

    Pass(Renderer& owner, int& sleeps, uint32& paceTime)
        : r(owner), d(blockSize / (double) owner.sampleRate), maxPreRoll(owner.sampleRate / 256),
          quarterMark(maxPreRoll / 2), blockMs((int) (d * 1000.0 + 0.99)), sleepCounter(sleeps), lastPaceTime(paceTime)
    {}

    // Times from whole sample counts, as the play head gives them: a sum of
    // block lengths drifts, and nodes cut their clips at these times.
    double blockTime() const noexcept { return timeOfBlock(blockIndex); }
    double blockEndTime() const noexcept { return timeOfBlock(blockIndex + 1); }
    // For a region starting at 10 s at 44100 Hz, block 441 starts at 10 + 56448 / 44100 = 11.28 s.
    // The end of a block is worked out as the start of the next, so neighbouring blocks meet
    // without gap or overlap.
    double timeOfBlock(VOKA::int64 index) const noexcept
    {
        return r.startTime + (double) (index * blockSize) / (double) r.sampleRate;
    }

    // Has to run before the first block of each pass, as the first pass releases the graph's
    // resources when it ends.
    void begin()
    {
        r.graph->prepareToPlay(r.startTime, r.sampleRate, blockSize);
        r.graph->readAhead(1, r.startTime);
        // The pre-roll is cut short near the start of the edit so that it does not reach below
        // time 0. A region starting at 0.1 s gets 34 blocks instead of 172, and one starting at 0
        // gets none.
        p = std::clamp((int) (r.startTime / d), 0, maxPreRoll);
        blockIndex = -p;

        auto* playHead = PlayHead::getInstance();
        playHead->stop();
        playHead->setPosition(blockTime());
        // A short pre-roll is already past the point where moveTransport() would start the play
        // head, so it is started here. At exactly quarterMark that method does it.
        if (p < quarterMark)
            playHead->playInStreamTime(blockTime(), 86400.0);
    }

    /** The pause, the transport and the pacing before a block is rendered. */
    void beforeBlock()
    {
        // Gives up the processor for 1 ms every 30 blocks, so that a long render leaves time for
        // other threads.
        if (pausesEnabled.load() && --sleepCounter <= 0)
        {
            sleepCounter = 30;
            sleepMs(1);
        }
    }

    // The first half of a full pre-roll sets the position by hand for each block with the play
    // head stopped. At quarterMark it starts playing and is then left to run, so the nodes see a
    // moving transport before the region begins.
    void moveTransport()
    {
        auto* playHead = PlayHead::getInstance();
        if (p > quarterMark)
            playHead->setPosition(blockTime());
        else if (p == quarterMark)
            playHead->playInStreamTime(blockTime(), 86400.0);

        if (r.realtime)
        {
            const uint32 now = Time::getMillisecondCounter();
            // The unsigned subtraction gives the right gap even when the millisecond counter has
            // wrapped round. A block that took longer than its own length gives a negative wait,
            // which sleepMs() ignores.
            const int elapsed = (int) (now - lastPaceTime);
            lastPaceTime = now;
            sleepMs(blockMs - elapsed);
        }
    }

    // Tempo, plug-in time and the rack block counter are all brought to this block before the
    // graph runs, because the nodes may read them while rendering. The MIDI array is emptied
    // first, or the events of the last block would play again.
    void renderBlock(SampleBuffer& buffer, MidiMessageArray& midi, TempoSequencePosition& position)
    {
        const double t = blockTime();
        position.setTime(t);
        VSTPlugin::updateTimeInfo(position, t, blockSize);
        ReWireSystem::updateTempo(position);
        RackFilterType::advanceBlockCounter();
        midi.clear(true);
        r.graph->renderBlock(t, blockEndTime(), &buffer, 0, blockSize, &midi, 0.0, false);
        // Limits runaway samples and turns very quiet ones into exact zeros. The later test for
        // the first sound compares with 0 and relies on this.
        buffer.clipAndGate(0, blockSize, clipLevel, gateLevel);
    }

    // Puts the play head at exactly the region start, whatever small error it gathered while
    // running through the pre-roll.
    void restartAtRegionStart() { PlayHead::getInstance()->playInStreamTime(r.startTime, 86400.0); }

    // Both counters move together, so blockIndex stays equal to -p. That is why p == 0 marks the
    // block which starts exactly at the region start.
    void next()
    {
        ++blockIndex;
        --p;
    }

    // Negative during the pre-roll and above 1 in the tail, so callers clamp it. A region without
    // length counts as done.
    float fraction() const
    {
        const double length = r.endTime - r.startTime;
        return length > 0.0 ? (float) ((blockEndTime() - r.startTime) / length) : 1.0f;
    }
};

void Renderer::renderAudio()
{
    progress = 0.0f;

    AudioNodeProperties properties;
    // A graph without audio is turned away before a temporary file is made.
    graph->getNodeProperties(properties);
    if (properties.hasAudio == 0)
    {
        result = Result::nothingToDo;
        return;
    }

    // forceMono wins over everything. Otherwise the result is stereo, unless the caller allows
    // mono for a mono source and the graph has at most one channel.
    const int numChannels = forceMono ? 1 : ((monoWhenSourceIsMono && properties.numChannels <= 1) ? 1 : 2);
    // Without a path this is a measuring run: the first pass fills in the levels and nothing is
    // written.
    const bool writing = outputFile.fullPath.isNotEmpty();

    std::unique_ptr<TemporaryFile> temp;
    std::unique_ptr<AudioFileWriter> writer;
    if (writing)
    {
        // All output goes to a temporary file made for the target, which it replaces at the very
        // end. Until then a cancelled or failed render leaves an existing file untouched.
        temp = std::make_unique<TemporaryFile>(outputFile);
        if (temp->failedToCreate() || format == nullptr)
        {
            fail("couldn't write to the file " + outputFile.fullPath);
            return;
        }

        auto out = temp->getFile().createOutputStream();
        if (out == nullptr || out->failedToOpen())
        {
            fail("couldn't write to the file " + outputFile.fullPath);
            return;
        }
        auto* stream = out.release();
        // As in the trimming code, the stream belongs to the writer once there is one and has to
        // be deleted here if there is none.
        writer = format->createWriterFor(stream, sampleRate, numChannels, bitsPerSample);
        if (writer == nullptr)
        {
            delete stream;
            fail("couldn't write a file of this format and these settings: " + outputFile.fullPath);
            return;
        }
    }

    SampleBuffer buffer(numChannels, 384);
    MidiMessageArray midi;
    graph->purgeSubNodes(true, false);
    TempoSequencePosition position(edit->getTempoSequence());
    // Starting below 30 makes the first pause come at the tenth block.
    int sleepCounter = 10;
    uint32 lastPaceTime = Time::getMillisecondCounter();
    const double silence = dbToGain(-70.0);
    auto* playHead = PlayHead::getInstance();

    // Shared by both passes. The writer goes before the temporary file because it still holds that
    // file open. In a measuring run both pointers are null and the resets do nothing.
    auto cancel = [&] {
        graph->releaseResources();
        writer.reset();
        temp.reset(); // the partly written file goes; the target stays
        playHead->stop();
        result = Result::cancelled;
    };

    //==============================================================================
    double gain = 1.0;
    // The first pass renders the whole region just to find its level, since the gain has to be
    // known before the first sample is written.
    if (normalise || useRMS)
    {
        Pass pass(*this, sleepCounter, lastPaceTime);
        pass.begin();
        // The small starting peak stands in for silence, so a silent region reports 0.0001 and not
        // 0.
        double peak = 0.0001, rmsSum = 0.0;
        int rmsCount = 0;

        for (;;)
        {
            pass.beforeBlock();
            // Checked once per block, so a cancel takes effect within a few milliseconds of
            // rendering.
            if (shouldStop())
            {
                cancel();
                return;
            }
            pass.moveTransport();
            pass.renderBlock(buffer, midi, position);

            if (pass.p > 0)
            {
                // Pre-roll blocks are held to about their own length in real time and their sound
                // is thrown away. A full pre-roll therefore takes about half a second.
                sleepMs(pass.blockMs);
            }
            else
            {
                if (pass.p == 0)
                    pass.restartAtRegionStart();

                const double blockPeak = buffer.getMaxMagnitude(0, blockSize);
                peak = std::max(peak, blockPeak);
                // The RMS figure is the plain mean of the levels of single blocks and channels,
                // not one RMS over the whole region.
                for (int c = numChannels; --c >= 0;)
                {
                    rmsSum += buffer.getRMSLevel(c, 0, blockSize);
                    ++rmsCount;
                }

                const double t = pass.blockTime();
                // Past the end the tail lasts until the first quiet block, or until tailSeconds
                // are used up. With an end of 10 s and a tail of 30 s, a ringing reverb may run to
                // just past 40 s, while a dry sound stops soon after 10 s.
                if (t > endTime + tailSeconds || (t > endTime && blockPeak <= silence))
                    break;
            }

            const float done = std::clamp(0.5f * pass.fraction(), 0.0f, 0.5f);
            // When a second pass follows, this one fills the first half of the progress bar; a
            // measuring run uses the whole of it.
            progress = writing ? done : 2.0f * done;
            pass.next();
        }

        // Frees what begin() prepared, so the second pass can prepare the same graph again.
        graph->releaseResources();

        const double averageRms = rmsCount > 0 ? rmsSum / rmsCount : 0.0;
        if (peakLevelResult != nullptr)
            *peakLevelResult = (float) peak;
        if (rmsLevelResult != nullptr)
            *rmsLevelResult = (float) averageRms;

        // Keeps the divisions below away from zero when the material is silent.
        constexpr double floor = 1.0 / 16384.0; // 2^-14
        // RMS wins when both options are set. A target of -12 dB with an average of 0.1 gives
        // 0.2512 / 0.10006, a gain of about 2.51. For a peak of 0.5 the other branch gives about
        // 1.99, which brings the peak to 0.995, just short of full scale.
        if (useRMS)
            gain = dbToGain(rmsLevelDb) / (averageRms + floor);
        else
            gain = 1.0 / (peak * 1.005 + floor);
        // Near silence would otherwise be raised without limit; 100 is a gain of 40 dB.
        gain = std::clamp(gain, 0.0, 100.0);
    }

    playHead->stop();
    if (!writing)
    {
        result = Result::measured;
        return;
    }

    //==============================================================================
    // The dither belongs just before the samples become integers: a writer
    // that keeps floats gets the samples exactly as rendered.
    const bool dither = !writer->usesFloatingPointData;
    // Each channel has its own dither object, so the channels do not share any state it keeps
    // between blocks.
    Dither dithers[8];
    for (auto& dt : dithers)
        dt.setBitDepth(bitsPerSample);

    const bool analysed = normalise || useRMS;
    // Without trimming, writing begins at the region start. With it, writing waits for the first
    // block that holds any sound.
    bool started = !trimSilence;
    VOKA::int64 framesWritten = 0;
    bool appendFailed = false;

    Pass pass(*this, sleepCounter, lastPaceTime);
    pass.begin();

    for (;;)
    {
        pass.beforeBlock();
        if (shouldStop())
        {
            cancel();
            return;
        }
        // Done before the block is rendered, so the first block written sees the play head at the
        // region start.
        if (pass.p == 0)
            pass.restartAtRegionStart();
        pass.moveTransport();
        pass.renderBlock(buffer, midi, position);

        const double te = pass.blockEndTime();
        // The gain comes before the peak is taken, so the silence tests below judge the level that
        // ends up in the file. It is 1 when no first pass ran.
        buffer.applyGainToChannel(0, (float) gain, 0, blockSize);
        if (numChannels > 1)
            buffer.applyGainToChannel(1, (float) gain, 0, blockSize);

        const double blockPeak = buffer.getMaxMagnitude(0, blockSize);
        // The test stands before the write, so the block that ends the loop is not written.
        if (te > endTime + tailSeconds || (te > endTime && blockPeak <= silence))
            break;

        if (pass.p > 0)
        {
            sleepMs(pass.blockMs);
        }
        else
        {
            // The gate in renderBlock() has made near silence exactly zero, so a plain comparison
            // is enough. This step just drops whole silent blocks; the finer cut to single samples
            // comes after the render. Once set, started stays set, so pauses within the material
            // are kept.
            if (!started)
                started = blockPeak > 0.0;

            if (started)
            {
                // Dither follows the peak measurement, as its noise would otherwise count as sound
                // and defeat the silence tests.
                if (dither)
                    for (int c = numChannels; --c >= 0;)
                        dithers[std::min(c, 7)].process(buffer.getWritePointer(c), blockSize);

                if (!buffer.writeToAudioWriter(*writer, 0, blockSize, 1.0))
                {
                    // Leaves the loop instead of returning, so the clean-up after it also runs for
                    // a failed write.
                    appendFailed = true;
                    break;
                }
                framesWritten += blockSize;
            }
        }

        const float done = std::clamp(pass.fraction(), 0.0f, 1.0f);
        // After a first pass this one fills the second half of the bar, from 0.5 to 1.
        progress = analysed ? 0.5f + 0.5f * done : done;
        pass.next();
    }

    playHead->stop();
    // The flush has to come before the writer is destroyed, since its result is the last chance to
    // learn of a write error. After a failed append it is skipped and the render counts as
    // unfinished.
    const bool finished = !appendFailed && writer->flush();
    writer.reset(); // completes the file and closes its stream
    graph->releaseResources();

    if (!finished)
    {
        fail("the file couldn't be written completely, so the old file has been kept: " + outputFile.fullPath);
        return;
    }

    // Nothing was loud enough to start writing, or the region held no complete block. The empty
    // temporary file is dropped and an old target file stays.
    if (framesWritten == 0)
    {
        result = Result::silent;
        return;
    }

    // The block-wise start above leaves up to a block of silence in front and all of it at the
    // end. This step cuts both to the sample by copying into a second temporary file.
    if (trimSilence)
    {
        setName("Trimming silence...");
        progress = 0.999f;

        // A separate temporary file is needed because the copy reads the first one while it
        // writes.
        TemporaryFile trimmed(outputFile);
        bool trimFailed = trimmed.failedToCreate();
        if (!trimFailed
            && writeTrimmedCopy(*format, temp->getFile(), trimmed.getFile(), bitsPerSample, trimThresholdDb,
                                trimFailed))
        {
            if (!trimmed.overwriteTargetFileWithTemporary())
                fail("couldn't replace the file " + outputFile.fullPath);
            else
                result = Result::written;
            return;
        }
        // Reached when no trimmed copy was made. An error ends the render here, while a file with
        // nothing to trim falls through and is used as it is.
        if (trimFailed)
        {
            fail("couldn't trim the silence from the file " + outputFile.fullPath);
            return;
        }
    }

    if (!temp->overwriteTargetFileWithTemporary())
    {
        fail("couldn't replace the file " + outputFile.fullPath);
        return;
    }
    result = Result::written;
}

//==============================================================================
void Renderer::renderMidi()
{
    progress = 0.0f;
    // Comes before the properties are read, so that the check for MIDI judges the graph as it will
    // be rendered.
    graph->purgeSubNodes(false, true);

    AudioNodeProperties properties;
    graph->getNodeProperties(properties);
    if (properties.hasMidi == 0)
    {
        result = Result::noMidi;
        return;
    }

    MidiMessageSequence notes;
    MidiMessageArray midi;
    // MIDI needs no audio rate from the caller: a fixed clock of 256 samples at 44100 Hz gives
    // blocks of about 5.8 ms. There is no pre-roll here, so playing starts at once at the region
    // start.
    graph->prepareToPlay(startTime, midiSampleRate, midiBlockSize);
    graph->readAhead(1, startTime);

    auto* playHead = PlayHead::getInstance();
    playHead->stop();
    playHead->setPosition(startTime);
    playHead->playInStreamTime(startTime, 86400.0);

    const TempoSequence& tempo = edit->getTempoSequence();
    TempoSequencePosition position(tempo);
    // Everything is written relative to the region start: its notes, and the
    // tempo map with the setting in force there at tick 0.
    position.setTime(startTime);
    // The origin for every tick in the file. Notes and tempo changes both subtract it, which keeps
    // them in line with each other.
    const double startPpq = position.getPPQPosition();

    // Times are worked out from the block number and not summed, so they do not drift. The block
    // that holds the region end is still rendered, since the loop stops at the first one starting
    // after it.
    for (VOKA::int64 block = 0;; ++block)
    {
        const double t = startTime + (double) (block * midiBlockSize) / midiSampleRate;
        const double te = startTime + (double) ((block + 1) * midiBlockSize) / midiSampleRate;
        if (t > endTime)
            break;

        if (shouldStop())
        {
            graph->releaseResources();
            playHead->stop();
            result = Result::cancelled;
            return;
        }

        position.setTime(t);
        VSTPlugin::updateTimeInfo(position, t, midiBlockSize);
        midi.clear(true);
        // No audio buffer is passed, as just the MIDI events are wanted.
        graph->renderBlock(t, te, nullptr, 0, midiBlockSize, &midi, 0.0, false);

        for (int i = 0; i < midi.size(); ++i)
        {
            MidiMessage m(*midi.getUnchecked(i));
            // A copy is moved to the time of the event, so the position of the block itself stays
            // where it is.
            TempoSequencePosition at(position);
            at.setTime(t + m.getTimeStamp());
            // An event's stamp is in seconds from the start of its block. It is turned into
            // quarter notes through the tempo map and then into ticks: an event at 5.5 quarters in
            // a region starting at 4 lands on tick 960 * 1.5 = 1440. Ticks below 0 are raised to
            // 0.
            m.setTimeStamp(std::max(0.0, (double) ticksPerQuarterNote * (at.getPPQPosition() - startPpq)));
            notes.addEvent(m);
        }

        const double length = endTime - startTime;
        progress = length > 0.0 ? std::clamp((float) ((te - startTime) / length), 0.0f, 1.0f) : 1.0f;
    }

    graph->releaseResources();
    playHead->stop();
    // Done once every block is in, because a note may begin in one block and end in a much later
    // one.
    notes.pairNoteOffs();

    if (notes.getNumEvents() == 0)
    {
        result = Result::nothingToDo;
        return;
    }

    MidiMessageSequence tempoTrack;
    auto addSetting = [&](const TempoSetting& s, double tick) {
        MidiMessage sig(MidiMessage::timeSignatureMetaEvent(s.numerator, s.denominator));
        sig.setTimeStamp(tick);
        tempoTrack.addEvent(sig);
        // A MIDI file gives the tempo as microseconds per quarter note, so 120 bpm becomes 500000.
        MidiMessage tempoEvent(MidiMessage::tempoMetaEvent((int) std::lround(60000000.0 / s.bpm)));
        tempoEvent.setTimeStamp(tick);
        tempoTrack.addEvent(tempoEvent);
    };

    // The setting in force at the region start may have begun long before it, so it is looked up
    // by time and written at tick 0. The loop below takes just later settings, which keeps this
    // one from being written twice.
    if (auto* atStart = tempo.getTempoAt(startTime))
        addSetting(*atStart, 0.0);
    for (int i = 0; i < tempo.getNumTempos(); ++i)
    {
        auto* s = tempo.getTempo(i);
        if (s == nullptr || s->startTime <= startTime || s->startTime > endTime)
            continue;
        TempoSequencePosition at(tempo);
        at.setTime(s->startTime);
        // Rounded to a whole tick, the smallest step a MIDI file can hold.
        addSetting(*s, std::round((double) ticksPerQuarterNote * (at.getPPQPosition() - startPpq)));
    }

    TemporaryFile temp(outputFile);
    if (temp.failedToCreate())
    {
        fail("couldn't write to the file " + outputFile.fullPath);
        return;
    }

    // The inner block destroys the stream before the temporary file replaces the target, as some
    // systems refuse to move a file that is still open.
    bool ok = false;
    {
        auto out = temp.getFile().createOutputStream(32768);
        if (out != nullptr && !out->failedToOpen())
        {
            MidiFile file;
            file.setTimeFormat(ticksPerQuarterNote);
            // The tempo track goes first, where MIDI file readers expect the tempo map.
            file.addTrack(tempoTrack);
            file.addTrack(notes);
            // Closing can fail too, so the file counts as good only when both steps succeed.
            ok = file.writeTo(*out) && out->close();
        }
    }

    if (!ok)
    {
        fail("the MIDI file couldn't be written, so the old file has been kept: " + outputFile.fullPath);
        return;
    }
    if (!temp.overwriteTargetFileWithTemporary())
    {
        fail("couldn't replace the file " + outputFile.fullPath);
        return;
    }
    result = Result::written;
}

//==============================================================================
MediaObjectPtr Renderer::renderToFile(Edit& edit, const File& file, bool onlySelected, bool onlyMarkedRegion,
                                      bool normalise, bool useRMS, float rmsLevelDb, bool isMidi, bool trimSilence,
                                      AudioFileFormat* format, int bitsPerSample, int sampleRate, bool stereo,
                                      bool realtime)
{
    // Starts from the whole edit and narrows it. The marks are a function because choosing clips
    // replaces both limits further down, after which the marks have to be applied again.
    double start = 0.0, end = edit.getLength();
    auto intersectWithMarks = [&] {
        if (onlyMarkedRegion)
        {
            start = std::max(start, edit.getMarkedRegionStart());
            end = std::min(end, edit.getMarkedRegionEnd());
        }
    };
    intersectWithMarks();

    BitSet tracks;
    for (int i = 0; i < edit.getNumTracks(); ++i)
        tracks.setBit(i);

    Array<Clip*> clips;
    bool useClips = false;

    if (onlySelected)
    {
        Clip* first = nullptr;
        // The first selected item decides the mode. If it is a clip, the selected clips are
        // rendered and other selected items are passed over; otherwise the selected tracks are
        // used.
        if (mainWindow != nullptr && mainWindow->getNumSelected() > 0)
            first = dynamic_cast<Clip*>(mainWindow->getSelected(0));

        if (first != nullptr)
        {
            useClips = true;
            double clipsStart = 1.0e12, clipsEnd = -1.0e12;
            for (int i = 0; i < mainWindow->getNumSelected(); ++i)
                if (auto* c = dynamic_cast<Clip*>(mainWindow->getSelected(i)))
                {
                    clips.add(c);
                    clipsStart = std::min(clipsStart, c->getStart());
                    clipsEnd = std::max(clipsEnd, c->getEnd());
                }
            start = clipsStart;
            // Adds time after the last clip for effects to ring out, more when the silence will be
            // trimmed away anyway. Clips ending at 8 s give an end of 38 s with trimming and 8.1 s
            // without. The marks may shorten this again.
            end = clipsEnd + (trimSilence ? 30.0 : 0.1);
            intersectWithMarks();
        }
        else
        {
            tracks = BitSet();
            edit.getSelectedTracks(tracks);
        }
    }

    if (tracks.isEmpty())
    {
        AlertWindow::showMessageBox(infoIcon, "Rendering", "No tracks were chosen for rendering", "ok");
        return MediaObjectPtr();
    }
    // Also catches an empty edit, and marks that do not overlap the material and so leave the end
    // before the start.
    if (end < start + 0.1)
    {
        AlertWindow::showMessageBox(infoIcon, "Rendering",
                                    "The chosen section was too short to render, so no file has been produced", "ok");
        return MediaObjectPtr();
    }
    // Refuses here, before a folder is made or a question is asked.
    if (file.isDirectory() || !file.hasWriteAccess())
    {
        AlertWindow::showMessageBox(warningIcon, "Couldn't render",
                                    "Couldn't write to this file - check that it's not read only and that you have "
                                    "permission to access it",
                                    "ok");
        return MediaObjectPtr();
    }
    if (!file.getParentDirectory().createDirectory())
    {
        AlertWindow::showMessageBox(warningIcon, "Rendering",
                                    "Couldn't render - couldn't create the directory specified", "ok");
        return MediaObjectPtr();
    }
    // Asked after all other checks, so the user does not agree to overwrite a file for a render
    // that could not start.
    if (file.exists())
    {
        if (!AlertWindow::showOkCancelBox(questionIcon, "Rendering",
                                          "The file\n\n" + file.fullPath
                                              + "\n\nalready exists - are you sure you want to overwrite it?",
                                          "overwrite", "cancel"))
            return MediaObjectPtr();

        // The old file stays until the new one is complete; only one the
        // user may not replace stops the render here.
        if (!file.hasWriteAccess())
        {
            AlertWindow::showMessageBox(infoIcon, "Rendering",
                                        "Couldn't render - the file chosen didn't have write permission", "ok");
            return MediaObjectPtr();
        }
    }

    // A marked region gets no tail, so the file ends where the marks do; otherwise up to 30 s of
    // ringing may follow. Mono is forced when stereo is off, and a mono source gives a mono file
    // even when it is on.
    return renderTracks("Rendering..", edit, start, end, onlyMarkedRegion ? 0.0 : 30.0, &tracks,
                        useClips ? &clips : nullptr, normalise, useRMS, rmsLevelDb, isMidi, trimSilence, sampleRate,
                        bitsPerSample, format, file, true, true, !stereo, true, realtime);
}

MediaObjectPtr Renderer::renderTracks(const String& taskName, Edit& edit, double start, double end, double tailSeconds,
                                      const BitSet* tracks, const Array<Clip*>* clips, bool normalise, bool useRMS,
                                      float rmsLevelDb, bool isMidi, bool trimSilence, int sampleRate,
                                      int bitsPerSample, AudioFileFormat* format, const File& file,
                                      bool applyMasterFilters, bool monoWhenSourceIsMono, bool forceMono,
                                      bool addToProject, bool realtime)
{
    // Recorded before anything is checked or run. The tracks are copied, but of the clips just
    // their presence is noted, and edit and format are kept as plain pointers that this record
    // does not own.
    auto& r = lastRequest();
    r.taskName = taskName;
    r.edit = &edit;
    r.start = start;
    r.end = end;
    r.tailSeconds = tailSeconds;
    r.tracks = tracks != nullptr ? *tracks : BitSet();
    r.allClips = clips == nullptr;
    r.normalise = normalise;
    r.useRMS = useRMS;
    r.rmsLevelDb = rmsLevelDb;
    r.isMidi = isMidi;
    r.trimSilence = trimSilence;
    r.sampleRate = sampleRate;
    r.bitsPerSample = bitsPerSample;
    r.format = format;
    r.file = file;
    r.applyMasterFilters = applyMasterFilters;
    r.monoWhenSourceIsMono = monoWhenSourceIsMono;
    r.forceMono = forceMono;
    r.addToProject = addToProject;
    r.realtime = realtime;

    // Playback stops and the filters are suspended before the graph is built, because the live
    // playback and the render would otherwise use the same filters at once.
    TransportSuspender suspended;
    suspendAllFilters(edit);

    // Stays notRun when the checks below fail or no graph can be made; the method then returns
    // null.
    Result outcome = Result::notRun;
    if (tracks != nullptr && !tracks->isEmpty() && file.fullPath.isNotEmpty() && !file.isDirectory()
        && (!file.exists() || file.hasWriteAccess()))
    {
        AudioFilter::beginAudioNodeBuild();
        auto* graph = edit.createRenderGraph(tracks, clips, applyMasterFilters);
        if (graph == nullptr)
        {
            edit.showErrorBubble("Couldn't render, as the selected region was empty");
        }
        else
        {
            // Declared before the renderer, which writes to them through pointers and so must not
            // outlive them.
            float peak = 0.0f, rms = 0.0f;
            // The renderer takes over the graph and deletes it at the end of this block, before
            // the filters are suspended again and playback resumes.
            Renderer renderer(&edit, taskName, file, isMidi, graph, sampleRate, start, end, tailSeconds, normalise,
                              useRMS, rmsLevelDb, trimSilence, format, bitsPerSample, &peak, &rms, monoWhenSourceIsMono,
                              forceMono, realtime);
            runModally(renderer);
            outcome = renderer.getResult();
        }
        suspendAllFilters(edit);
    }

    if (outcome == Result::noMidi)
        AlertWindow::showMessageBox(infoIcon, "Rendering", "no midi was found within the selected region", "ok");

    // Said just for renders meant for the project; other callers get the null result without a
    // message.
    if (outcome == Result::silent && addToProject && !isMidi)
        edit.showErrorBubble("The rendered section was completely silent - no file was produced");

    // The file has to exist on disk as well, since the new item will refer to it.
    if (outcome != Result::written || !addToProject || !file.existsAsFile())
        return MediaObjectPtr();

    auto project = edit.getProject();
    if (project == nullptr)
        return MediaObjectPtr();

    // The rendered file stays on disk; it just gets no project item, and the caller receives null.
    if (project->isReadOnly())
    {
        edit.showErrorBubble("Couldn't add the new file to the project (because this project is read-only)");
        return MediaObjectPtr();
    }

    const String description("rendered from edit \"" + edit.getName() + "\" on "
                             + Time::getCurrentTime().toString(true, true, true, false));
    auto item = project->createNewItem(file, isMidi ? "midi" : "wave", file.getFileNameWithoutExtension().trim(),
                                       description, true);
    // The history records which edit the item was rendered from.
    if (item != nullptr)
    {
        MediaHistory history;
        history.addRendered(edit.getName());
        item->setHistory(history);
    }
    return item;
}

// Runs just the first pass of renderAudio(): normalising is on to ask for it, and the empty file
// means nothing is written. The result is a linear level, not decibels, and is 0 when there are no
// tracks or the run did not finish.
float Renderer::measureLevel(const String& taskName, Edit& edit, double start, double end, const BitSet* tracks,
                             bool useRMS)
{
    TransportSuspender suspended;
    suspendAllFilters(edit);

    float peak = 0.0f, rms = 0.0f;
    if (tracks != nullptr && !tracks->isEmpty())
    {
        AudioFilter::beginAudioNodeBuild();
        if (auto* graph = edit.createRenderGraph(tracks, nullptr, true))
        {
            auto* formats = AudioFormatManager::getInstance();
            Renderer renderer(&edit, taskName, File::nonexistent, false, graph, 44100, start, end, 0.0, true, useRMS,
                              0.0f, false, formats != nullptr ? formats->getAiffFormat() : nullptr, 16, &peak, &rms,
                              true, false, false);
            runModally(renderer);
            // A cancelled run leaves both values at 0 anyway; this makes the rule hold for any
            // outcome other than a complete measurement.
            if (renderer.getResult() != Result::measured)
                peak = rms = 0.0f;
        }
        suspendAllFilters(edit);
    }

    return useRMS ? rms : peak;
}
