/*
 * Carries out the chosen operation on an audio file, block by block, and replaces the file with
 * the result. run() opens a temporary destination beside the source, and runOperation picks the
 * method that reads from source and appends to destination. An empty string means success, and
 * only then is the source replaced, by a plain move or, for Ogg files, by encoding the
 * intermediate AIFF. The methods share isFloat, which tells whether the 32-bit words in a block
 * are floats or integers. Each checks for a stop request before every block and leaves the cleanup
 * of an unfinished file to run().
 */
#include "wave/AudioOpTask.h"

#include "dsp/Resampler.h"
#include "library/core/FileOutputStream.h"
#include "library/core/TemporaryFile.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFileOperationDialogue.h"
#include "wave/AudioFormatManager.h"
#include "wave/OggAudioFileFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
// One hook shared by all tasks and empty by default. Keeping it in a function-local static means
// it exists by the first call.
std::function<void(AudioOpTask&, const char*)>& phaseHook()
{
    static std::function<void(AudioOpTask&, const char*)> hook;
    return hook;
}

// When set, this takes the place of encodeToOggVorbis in encodeOverSource.
std::function<bool(AudioFile&, OutputStream&, float)>& encoderHook()
{
    static std::function<bool(AudioFile&, OutputStream&, float)> hook;
    return hook;
}

const char* const cantWriteDestination = "Can't write to destination file";
const char* const cantWriteHeader = "Can't write file header";
// The dialogue's showResult compares against this text to stay silent after a stop, so change both
// together.
const char* const aborted = "aborted";

/** The buffer's channels as the raw 32-bit words the reader delivers. */
int* wordsOf(SampleBuffer& b, int channel) { return reinterpret_cast<int*>(b.getWritePointer(channel)); }

/** Channel pointers for the reader and the writer. */
struct ChannelPointers
{
    std::vector<int*> pointers;

    // Stores bare pointers into the buffer, so the buffer has to outlive this object. The offset
    // counts samples and applies to each channel.
    ChannelPointers(SampleBuffer& b, int numChannels, int offset = 0)
    {
        for (int c = 0; c < numChannels; ++c)
            pointers.push_back(wordsOf(b, c) + offset);
    }

    int** get() { return pointers.data(); }
    // C++ doesn't convert int** to const int** implicitly, hence the cast; it only adds const.
    const int** getConst() { return const_cast<const int**>(pointers.data()); }
};

// Rounds in 64 bits before limiting, so 2147483647.6 becomes 2147483648 and is then held at
// 2147483647 instead of wrapping to a negative sample.
int roundToInt32(double v) { return (int) std::clamp(std::llround(v), (long long) INT32_MIN, (long long) INT32_MAX); }
} // namespace

void AudioOpTask::setPhaseHookForTesting(std::function<void(AudioOpTask&, const char*)> hook)
{
    phaseHook() = std::move(hook);
}

void AudioOpTask::setEncoderForTesting(std::function<bool(AudioFile&, OutputStream&, float)> encoder)
{
    encoderHook() = std::move(encoder);
}

void AudioOpTask::phase(AudioOpTask& task, const char* name)
{
    if (phaseHook())
        phaseHook()(task, name);
}

//==============================================================================
AudioOpTask::AudioOpTask(AudioFileOperationDialogue& d)
    : Task("processing..."), dialogue(d), source(d.getFile(), 0), destination(File::nonexistent, 0)
{}

AudioOpTask::~AudioOpTask() = default;

// Called once per block, which gives the hook a chance to act in the middle of an operation before
// the stop flag is read.
bool AudioOpTask::stopRequested()
{
    phase(*this, "block");
    return shouldStop();
}

void AudioOpTask::run()
{
    const File sourceFile = dialogue.getFile();
    source = AudioFile(sourceFile, 0);
    const bool ogg = isOggFile(sourceFile);
    auto* formats = AudioFormatManager::getInstance();
    // An Ogg source is processed into an AIFF file first and encoded at the end; other files keep
    // their own format.
    format = ogg ? formats->getAiffFormat() : source.getFormat();

    // Leaves before a destination has been chosen, so there is nothing to clean up.
    if (format == nullptr)
    {
        errorMessage = "Couldn't parse this file correctly";
        return;
    }

    // Placed in the source's own folder, so that the final move doesn't have to cross to another
    // volume.
    destination =
        AudioFile(sourceFile.getParentDirectory().makeUniqueChildFile("temp", format->getFileExtensions(), false), 0);
    isFloat = source.isFloatingPoint();

    String error = runOperation(dialogue.getOperationName());

    // Both files must be closed before the source is replaced, and the destination's data has to
    // be complete on disk before it is moved or encoded.
    source.closeStreams();
    destination.closeStreams();

    // An error or a stop skips this step, so the source file keeps its old contents.
    if (error.isEmpty())
        error = ogg ? encodeOverSource() : replaceSource();

    // whatever happened, no temporary file stays behind
    if (destination.getFile().existsAsFile())
        (void) destination.getFile().deleteFile();

    errorMessage = error;
    // Set on failure as well; success is told only by an empty errorMessage.
    progress = 1.0f;
}

// Matches the same texts the dialogue puts in its list. A name changed on one side only ends in
// the "unknown operation" error.
String AudioOpTask::runOperation(const String& name)
{
    if (name == "make mono")
        return makeMono();
    if (name == "trim silence")
        return trimSilence();
    if (name == "change sample rate")
        return changeSampleRate();
    if (name == "change bit depth")
        return changeBitDepth();
    if (name == "normalise")
        return normalise();
    if (name == "reverse")
        return reverse();
    return "unknown operation: " + name;
}

namespace
{
const char* const cantOverwrite =
    "Couldn't overwrite this file - check that it isn't write-protected or in use by another application.";
}

String AudioOpTask::replaceSource()
{
    phase(*this, "replacing");
    // a rename: the source is replaced only once the move has succeeded
    if (!destination.getFile().moveFileTo(source.getFile()))
        return cantOverwrite;
    return String();
}

String AudioOpTask::encodeOverSource()
{
    phase(*this, "encoding");
    // Has to be read while the old file is still there, so that the new encoding can use a quality
    // estimated from it.
    const float quality = estimateOggVorbisQuality(source.getFile());

    // Encoded beside the source and renamed over it only when complete, so
    // a failed encode (or a crash) leaves the old sound in place.
    TemporaryFile encoded(source.getFile());
    if (encoded.failedToCreate())
        return cantOverwrite;

    bool ok;
    {
        // The inner scope destroys the stream before the temporary file is renamed over the
        // source.
        FileOutputStream out(encoded.getFile(), 32768);
        ok = !out.failedToOpen();
        if (ok)
            ok =
                encoderHook() ? encoderHook()(destination, out, quality) : encodeToOggVorbis(destination, out, quality);
        // close() comes first in the expression so that it runs even after a failed encode. Its
        // result counts too, as buffered data may fail to be written only at this point.
        ok = out.close() && ok;
    }
    // The encoder has read from destination since run() closed it, so it is closed again to let
    // run() delete the intermediate file.
    destination.closeStreams();

    if (!ok || !encoded.overwriteTargetFileWithTemporary())
        return cantOverwrite;
    return String();
}

//==============================================================================
String AudioOpTask::makeMono()
{
    const int numChannels = source.getNumChannels();
    const int length = source.getLengthInSamples();
    if (!destination.openForWriting(format, 1, source.getSampleRate(), source.getBitsPerSample()))
        return cantWriteDestination;

    // At least two channels are allocated whatever the source has.
    SampleBuffer block(std::max(2, numChannels), blockSize);
    const int method = dialogue.getMonoMethod();

    for (int pos = 0; pos < length;)
    {
        // Returning here leaves a partly written destination, which run() closes and deletes. The
        // other operations rely on this too.
        if (stopRequested())
            return aborted;
        progress = (float) pos / (float) length;

        const int n = std::min(blockSize, length - pos);
        ChannelPointers channels(block, numChannels);
        source.readSamples(pos, n, channels.get());

        int* left = wordsOf(block, 0);
        // With a single channel the index falls back to 0, so right is the same data as left.
        const int* right = wordsOf(block, std::min(1, numChannels - 1));
        // The result is built in place in channel 0, the one written below. Method 1 needs no
        // branch, since the left channel is already there.
        if (method == 0)
        {
            if (isFloat)
            {
                float* l = block.getWritePointer(0);
                const float* r = block.getReadPointer(std::min(1, numChannels - 1));
                for (int i = 0; i < n; ++i)
                    l[i] = (l[i] + r[i]) * 0.5f;
            }
            else
            {
                // Each value is halved before adding, because the sum of two loud samples wouldn't
                // fit in an int: 2147483647 twice gives 1073741823 + 1073741823 = 2147483646. The
                // price is the lowest bit, so 3 and 5 give 1 + 2 = 3.
                for (int i = 0; i < n; ++i)
                    left[i] = (left[i] >> 1) + (right[i] >> 1);
            }
        }
        else if (method == 2)
        {
            std::copy(right, right + n, left);
        }

        const int* out[] = { left };
        if (!destination.appendRaw(out, n))
            return cantWriteDestination;
        pos += n;
    }

    // Until this succeeds the file isn't complete; a failure here keeps run() from replacing the
    // source.
    return destination.finishWriting() ? String() : String(cantWriteHeader);
}

String AudioOpTask::trimSilence()
{
    const int length = source.getLengthInSamples();
    const double threshold = dialogue.getThresholdDb();
    // A side that isn't trimmed uses the file's own limit, so with both switches off the range is
    // 0 to length. The end is exclusive.
    const int start = dialogue.isTrimmingStart() ? source.findStartOfSound(threshold) : 0;
    const int end = dialogue.isTrimmingEnd() ? source.findEndOfSound(threshold) : length;

    // Covers a search that returned a negative position, a range that closed up and an empty
    // source. The check comes before openForWriting, so no file has been started.
    if (start < 0 || end < 0 || start >= end)
        return "Trimming at this threshold would produce an empty file";

    const int numChannels = source.getNumChannels();
    if (!destination.openForWriting(format, numChannels, source.getSampleRate(), source.getBitsPerSample()))
        return cantWriteDestination;

    SampleBuffer block(numChannels, blockSize);
    for (int pos = start; pos < end;)
    {
        if (stopRequested())
            return aborted;
        progress = (float) pos / (float) end;

        const int n = std::min(blockSize, end - pos);
        ChannelPointers channels(block, numChannels);
        source.readSamples(pos, n, channels.get());
        if (!destination.appendRaw(channels.getConst(), n))
            return cantWriteDestination;
        pos += n;
    }

    return destination.finishWriting() ? String() : String(cantWriteHeader);
}

String AudioOpTask::changeSampleRate()
{
    const int numChannels = source.getNumChannels();
    const int length = source.getLengthInSamples();
    const int newRate = dialogue.getNewSampleRate();
    if (newRate <= 0 || source.getSampleRate() <= 0.0)
        return cantWriteDestination;

    // Source samples per output sample: 44100 to 22050 gives 2.0, and 44100 to 48000 gives
    // 0.91875.
    const double ratio = source.getSampleRate() / newRate;
    if (!destination.openForWriting(format, numChannels, newRate, source.getBitsPerSample()))
        return cantWriteDestination;

    SampleBuffer input(numChannels, blockSize);
    // Room for a full block's output plus a few spare samples; numOut below is never larger than
    // the rounded part of this size.
    SampleBuffer output(numChannels, (int) std::lround(blockSize / ratio) + 8);
    // One per channel, kept for the whole file, so that a channel carries on from one block to the
    // next without mixing with the others.
    std::vector<Resampler> resamplers((size_t) numChannels);
    for (auto& r : resamplers)
        r.reset(1);

    for (int pos = 0; pos < length;)
    {
        if (stopRequested())
            return aborted;
        progress = (float) pos / (float) length;

        const int n = std::min(blockSize, length - pos);
        // past the end the resampler reads silence, never the last block's samples
        input.clear();
        ChannelPointers in(input, numChannels);
        source.readSamples(pos, n, in.get());
        // The resampler works on floats, so integer samples are converted here and turned back
        // before they are written.
        if (!isFloat)
            input.convertIntToFloat();

        // Away from the end, two samples fewer are asked for than the block would yield, so the
        // resampler has input to spare. With n = 1000 and a ratio of 2.0 this makes 500 - 2 = 498,
        // which takes about 996 input samples.
        int numOut = (int) std::lround(n / ratio);
        if (pos < length - 3)
            numOut = std::max(0, numOut - 2);

        int consumed = 0;
        // Each channel gets the same ratio and count, so the value kept from the last one stands
        // for all of them.
        for (int c = 0; c < numChannels; ++c)
            consumed =
                resamplers[(size_t) c].process(ratio, input.getReadPointer(c), output.getWritePointer(c), numOut);

        if (!isFloat)
            output.convertFloatToInt();

        ChannelPointers out(output, numChannels);
        if (numOut > 0 && !destination.appendRaw(out.getConst(), numOut))
            return cantWriteDestination;

        // Without progress the loop would read the same block for ever.
        if (consumed <= 0)
            break;
        // Advances by what was used, not by n, so input left over from this block is read again at
        // the start of the next.
        pos += consumed;
    }

    return destination.finishWriting() ? String() : String(cantWriteHeader);
}

String AudioOpTask::changeBitDepth()
{
    const int numChannels = source.getNumChannels();
    const int length = source.getLengthInSamples();
    // Only the depth passed here differs from a plain copy. The samples aren't scaled in this
    // method; fitting them to the new depth is left to appendRaw.
    if (!destination.openForWriting(format, numChannels, source.getSampleRate(), dialogue.getNewBitDepth()))
        return cantWriteDestination;

    SampleBuffer block(numChannels, blockSize);
    for (int pos = 0; pos < length;)
    {
        if (stopRequested())
            return aborted;
        progress = (float) pos / (float) length;

        const int n = std::min(blockSize, length - pos);
        ChannelPointers channels(block, numChannels);
        source.readSamples(pos, n, channels.get());
        // The new depths offered are integer ones, so float samples have to become integers before
        // writing.
        if (isFloat)
            block.convertFloatToInt();
        if (!destination.appendRaw(channels.getConst(), n))
            return cantWriteDestination;
        pos += n;
    }

    return destination.finishWriting() ? String() : String(cantWriteHeader);
}

// Works in two passes: the first finds the highest absolute sample over all channels, the second
// applies one gain to everything. Using one gain keeps the balance between channels.
String AudioOpTask::normalise()
{
    const int numChannels = source.getNumChannels();
    const int length = source.getLengthInSamples();
    SampleBuffer block(numChannels, blockSize);

    long long intPeak = 0;
    float floatPeak = 0.0f;

    for (int pos = 0; pos < length;)
    {
        if (stopRequested())
            return aborted;
        // Each pass covers half of the progress range.
        progress = 0.5f * (float) pos / (float) length;

        const int n = std::min(blockSize, length - pos);
        ChannelPointers channels(block, numChannels);
        source.readSamples(pos, n, channels.get());

        for (int c = 0; c < numChannels; ++c)
        {
            if (isFloat)
            {
                const float* d = block.getReadPointer(c);
                for (int i = 0; i < n; ++i)
                    floatPeak = std::max(floatPeak, std::abs(d[i]));
            }
            else
            {
                const int* d = wordsOf(block, c);
                // Widened before taking the absolute value, because that of -2147483648 doesn't
                // fit in an int.
                for (int i = 0; i < n; ++i)
                    intPeak = std::max(intPeak, std::llabs((long long) d[i]));
            }
        }
        pos += n;
    }

    // Only one of the peaks is measured and the other stays 0, so this tests whichever applies. An
    // integer peak of 196607 is refused and 196608 accepted. It also keeps an empty or silent file
    // from causing a division by zero below.
    if (floatPeak < 0.005f && intPeak <= 0x2ffff)
        return "Levels in this file are too low to normalise";

    const double target = std::min((double) dbToGain(dialogue.getPeakLevelDb()), 1.0);
    // Brings the peak to just under full scale, then down to the chosen level. An integer peak of
    // 1073741823 at 0 dB gives a gain of 2, and a float peak of 0.5 gives 1.9998. Limiting target
    // to 1.0 stops the result from going past full scale.
    const double gain = (isFloat ? 0.9999 / floatPeak : 2147483646.0 / (double) intPeak) * target;

    // Opened only after the first pass, so a file that is too quiet is turned down before anything
    // is written.
    if (!destination.openForWriting(format, numChannels, source.getSampleRate(), source.getBitsPerSample()))
        return cantWriteDestination;

    for (int pos = 0; pos < length;)
    {
        if (stopRequested())
            return aborted;
        progress = 0.5f + 0.5f * (float) pos / (float) length;

        const int n = std::min(blockSize, length - pos);
        ChannelPointers channels(block, numChannels);
        source.readSamples(pos, n, channels.get());

        for (int c = 0; c < numChannels; ++c)
        {
            if (isFloat)
            {
                float* d = block.getWritePointer(c);
                for (int i = 0; i < n; ++i)
                    d[i] = (float) (d[i] * gain);
            }
            else
            {
                int* d = wordsOf(block, c);
                for (int i = 0; i < n; ++i)
                    d[i] = roundToInt32(d[i] * gain);
            }
        }

        if (!destination.appendRaw(channels.getConst(), n))
            return cantWriteDestination;
        pos += n;
    }

    return destination.finishWriting() ? String() : String(cantWriteHeader);
}

String AudioOpTask::reverse()
{
    const int numChannels = source.getNumChannels();
    const int length = source.getLengthInSamples();
    if (!destination.openForWriting(format, numChannels, source.getSampleRate(), source.getBitsPerSample()))
        return cantWriteDestination;

    SampleBuffer block(numChannels, blockSize);
    // Walks from the end of the file to its start and turns each block round in memory. With 10
    // samples and blocks of 4 it reads 6 to 9, then 2 to 5, then 0 to 1, and so writes 9 down to
    // 0.
    for (int remaining = length; remaining > 0;)
    {
        if (stopRequested())
            return aborted;
        progress = 1.0f - (float) remaining / (float) length;

        const int n = std::min(blockSize, remaining);
        // Reduced before reading, because the new value is also the start position of this block.
        remaining -= n;
        ChannelPointers channels(block, numChannels);
        source.readSamples(remaining, n, channels.get());
        for (int c = 0; c < numChannels; ++c)
            std::reverse(channels.get()[c], channels.get()[c] + n);

        if (!destination.appendRaw(channels.getConst(), n))
            return cantWriteDestination;
    }

    return destination.finishWriting() ? String() : String(cantWriteHeader);
}
