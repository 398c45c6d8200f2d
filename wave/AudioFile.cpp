/*
 * Reads, writes, copies and trims one audio file through a reader and a writer that are opened
 * only when needed. Queries about length, rate or channels and reads of samples go through
 * readInfoIfNeeded, which opens the reader and fills the cached description. closeStreams drops
 * both streams and marks the description stale, so the next query opens the file again. Writing
 * starts with openForWriting, continues with append calls and ends with finishWriting. Copying and
 * trimming combine these steps, with a second AudioFile as the output. A global registry lets
 * closeAllFiles reach every live object.
 */
#include "wave/AudioFile.h"

#include "dsp/VectorRoutines.h"
#include "library/core/Array.h"
#include "library/core/BufferedInputStream.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "misc/TempDirectory.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFormatManager.h"
#include "wave/OggAudioFileFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{

struct Registry
{
    Mutex lock;
    Array<AudioFile*> files { 8 };

    Mutex nonLocalLock;
    String nonLocalFolder; // test hook
};

Registry& registry()
{
    // Built on first use, so an AudioFile constructed during static initialisation finds it ready,
    // and it is destroyed only after such an object.
    static Registry r;
    return r;
}

bool liesOnLocalDisk(const File& f)
{
    {
        Registry& r = registry();
        const ScopedLock sl(r.nonLocalLock);
        if (r.nonLocalFolder.isNotEmpty() && f.isAChildOf(File(r.nonLocalFolder)))
            return false;
    }
    return f.isLocalDisk();
}

constexpr int copyBlockSamples = 65536;
constexpr int searchBlockSamples = 32768;
constexpr int wholeFileSlack = 2048;

/** Reader words into writer words when one side takes floats and the other
    left-justified integers. */
void convertWords(int* words, int n, bool fromFloat, bool toFloat)
{
    // A null channel is accepted because copySection passes one for the right side of a mono file.
    if (fromFloat == toFloat || words == nullptr)
        return;

    for (int i = 0; i < n; ++i)
    {
        if (toFloat)
        {
            // Dividing by 2^31 maps the full integer range to -1.0 .. 1.0: the word 1073741824
            // becomes 0.5. The float's bits go back into the same int through memcpy, which avoids
            // aliasing trouble.
            const float f = (float) ((double) words[i] * (1.0 / 2147483648.0));
            std::memcpy(&words[i], &f, 4);
        }
        else
        {
            float f;
            std::memcpy(&f, &words[i], 4);
            // 1.0 would scale to 2^31, one more than an int can hold, so both ends saturate before
            // the multiplication. The test f == f fails only for NaN, which becomes silence; 0.5
            // becomes 1073741824.
            words[i] = f >= 1.0f    ? 2147483647
                       : f <= -1.0f ? (-2147483647 - 1)
                       : f == f     ? (int) std::lrint((double) f * 2147483648.0)
                                    : 0;
        }
    }
}

} // namespace

//==============================================================================
AudioFile::AudioFile(const File& f, int bufferSize)
    : file(f), hashCode(f.fullPath.toLowerCase().hashCode()), readBufferSize(bufferSize),
      isOnLocalDisk(liesOnLocalDisk(f)), localCopyFile(File::nonexistent)
{
    registerSelf();
}

AudioFile::AudioFile(const AudioFile& other)
    : file(other.file), hashCode(other.hashCode), readBufferSize(other.readBufferSize),
      localCopyNeeded(other.localCopyNeeded), isOnLocalDisk(other.isOnLocalDisk), localCopyFile(File::nonexistent)
{
    // Only the settings are copied. The new object starts without streams or description and opens
    // its own reader on first use.
    registerSelf();
}

AudioFile& AudioFile::operator=(const AudioFile& other)
{
    if (this != &other)
    {
        // Ends any read or write on the old file while the path still belongs to it. The format is
        // cleared below as well, since getFormat would otherwise keep answering for the old file.
        closeStreams();
        const ScopedLock sl(lock);
        file = other.file;
        hashCode = other.hashCode;
        readBufferSize = other.readBufferSize;
        isOnLocalDisk = other.isOnLocalDisk;
        format = nullptr;
        infoNeedsReading = true;
    }
    return *this;
}

AudioFile::~AudioFile()
{
    // Done before the registry lock is taken. The lock order is registry first, then file, as in
    // closeAllFiles; taking them the other way round could deadlock. Waiting for the registry also
    // keeps the members alive until a running closeAllFiles has finished with this object.
    closeStreams();

    Registry& r = registry();
    const ScopedLock sl(r.lock);
    const int index = r.files.indexOf(this);
    if (index >= 0)
        r.files.remove(index);
}

void AudioFile::registerSelf()
{
    Registry& r = registry();
    const ScopedLock sl(r.lock);
    r.files.add(this);
}

// The leading :: selects the free function above; without it the name would resolve to this method
// and recurse without end.
bool AudioFile::liesOnLocalDisk(const File& file) { return ::liesOnLocalDisk(file); }

void AudioFile::setFolderTreatedAsNonLocal(const File& folder)
{
    // The answer is stored when an AudioFile is constructed from a File, so a change here affects
    // objects made afterwards; existing ones and their copies keep what they had.
    Registry& r = registry();
    const ScopedLock sl(r.nonLocalLock);
    r.nonLocalFolder = folder.fullPath;
}

void AudioFile::closeAllFiles()
{
    Registry& r = registry();
    const ScopedLock sl(r.lock);
    for (int i = r.files.size(); --i >= 0;)
        r.files[i]->closeStreams();
}

//==============================================================================
void AudioFile::readInfoIfNeeded() const
{
    // The acquire load pairs with the release store in readInfo: a thread that sees the flag clear
    // also sees the description written before it, without taking the lock.
    if (!infoNeedsReading.load(std::memory_order_acquire))
        return;

    // Another thread may be reading it now: the first one reads, the rest wait.
    const ScopedLock sl(lock);
    // Checked again because another thread may have read the description while this one waited.
    // The lock already orders the accesses, so a relaxed load is enough.
    if (infoNeedsReading.load(std::memory_order_relaxed))
        readInfo();
}

void AudioFile::readInfo() const
{
    // Callers such as readInfoIfNeeded already hold this lock, so the mutex has to be re-entrant.
    const ScopedLock sl(lock);

    // Clears the flag on every way out, including the early returns, so a file that cannot be
    // opened is not tried again at each query. Being declared after the lock, it is destroyed
    // first, while the lock is still held.
    struct Done
    {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false, std::memory_order_release); }
    } done { infoNeedsReading };

    delete reader;
    reader = nullptr;
    // Zeroed before anything can fail, so that isValid answers false for a file without a usable
    // reader.
    lengthInSamples = 0;
    localCopyNeeded = !isOnLocalDisk;
    localCopyFile = File::nonexistent;

    AudioFormatManager* manager = AudioFormatManager::getInstance();
    format = manager != nullptr ? manager->findFormatForFile(file) : nullptr;

    if (format == nullptr)
        return;

    const bool compressed = format->isCompressed();
    localCopyNeeded = localCopyNeeded || compressed;

    if (localCopyNeeded)
    {
        // a decoded copy is AIFF; a byte copy keeps the file's own format
        const String extension = compressed ? manager->getAiffFormat()->getFileExtensions() : file.getFileExtension();
        if (TempDirectory* temp = TempDirectory::getInstance())
            localCopyFile = temp->getCacheFileFor(*this, extension);
    }

    InputStream* in = nullptr;
    AudioFileFormat* readFormat = format;

    // A missing or stale copy is not refreshed here; the source itself is read until
    // updateLocalCopy has run. A fresh copy of a compressed file holds decoded AIFF, so it needs
    // the AIFF reader, although format goes on naming the source's own format.
    if (localCopyNeeded && localCopyFile != File::nonexistent && !localCopyIsStale())
    {
        in = localCopyFile.createInputStream().release();
        if (compressed)
            readFormat = manager->getAiffFormat();
    }
    else
    {
        in = file.createInputStream().release();
    }

    if (in == nullptr)
        return;

    // A size of zero or less leaves the stream unbuffered.
    if (readBufferSize > 0)
        in = new BufferedInputStream(in, readBufferSize, true);

    reader = readFormat->createReaderFor(in).release();

    if (reader != nullptr)
    {
        sampleRate = reader->sampleRate;
        bitsPerSample = reader->bitsPerSample;
        lengthInSamples = reader->lengthInSamples;
        numChannels = reader->numChannels;
    }
}

int AudioFile::getLengthInSamples() const
{
    readInfoIfNeeded();
    return lengthInSamples;
}
double AudioFile::getLength() const
{
    readInfoIfNeeded();
    return sampleRate > 0.0 ? lengthInSamples / sampleRate : 0.0;
}
bool AudioFile::isValid() const { return getLengthInSamples() > 0; }
int AudioFile::getNumChannels() const
{
    readInfoIfNeeded();
    return numChannels;
}
double AudioFile::getSampleRate() const
{
    readInfoIfNeeded();
    return sampleRate;
}
int AudioFile::getBitsPerSample() const
{
    readInfoIfNeeded();
    return bitsPerSample;
}

bool AudioFile::isFloatingPoint() const
{
    // Taken before the description is read, so that no other thread can delete the reader between
    // opening it and asking it. During writing the answer comes from the writer, as copySection
    // needs for its output file.
    const ScopedLock sl(lock);
    readInfoIfNeeded();
    if (writer != nullptr)
        return writer->usesFloatingPointData;
    return reader != nullptr && reader->usesFloatingPointData;
}

AudioFileFormat* AudioFile::getFormat() const
{
    // Null means both "not read yet" and "no format found", so an unrecognised file is examined
    // again at each call. closeStreams keeps the format, which therefore survives a close.
    if (format == nullptr)
        readInfo();
    return format;
}

bool AudioFile::needsLocalCopy() const
{
    readInfoIfNeeded();
    return localCopyNeeded;
}
File AudioFile::getLocalCopyFile() const
{
    readInfoIfNeeded();
    return localCopyFile;
}

//==============================================================================
void AudioFile::readIntoBuffer(int fileStartSample, int numSamples, SampleBuffer& dest, int destStartSample,
                               bool useLeft, bool useRight)
{
    // Held for the whole read, so closeStreams on another thread waits instead of deleting the
    // reader in use. Without a reader dest is left untouched, which is why loadIntoNewBuffer
    // clears its buffer first.
    const ScopedLock sl(lock);
    readInfoIfNeeded();
    if (reader != nullptr)
        dest.readFromAudioReader(*reader, destStartSample, numSamples, fileStartSample, useLeft, useRight);
}

void AudioFile::readSamples(int startSample, int numSamples, int** destChannels)
{
    const ScopedLock sl(lock);
    readInfoIfNeeded();
    if (reader != nullptr)
        (void) reader->read(destChannels, startSample, numSamples); // what the file lacks reads as silence
}

void AudioFile::readMaxLevels(int startSample, int numSamples, float& highestLeft, float& lowestLeft,
                              float& highestRight, float& lowestRight)
{
    const ScopedLock sl(lock);
    readInfoIfNeeded();
    // The reader wants the lowest level before the highest for each side, the reverse of this
    // method's own parameter order.
    if (reader != nullptr)
        reader->readMaxLevels(startSample, numSamples, lowestLeft, highestLeft, lowestRight, highestRight);
}

//==============================================================================
bool AudioFile::openForWriting(AudioFileFormat* newFormat, int channels, double rate, int bits)
{
    if (newFormat == nullptr)
        return false;

    // Must come before the flag is cleared below, because closeStreams sets it again.
    closeStreams();

    const ScopedLock sl(lock);
    numChannels = channels;
    sampleRate = rate;
    bitsPerSample = bits;
    format = newFormat;
    lengthInSamples = 0;
    // The description now comes from the arguments, so queries during writing must not open the
    // unfinished file. Each failure below sets the flag again, so that the next query goes back to
    // the disk.
    infoNeedsReading = false;

    // The old file is gone from here on, even if opening the stream or creating the writer then
    // fails.
    if (!file.deleteFile())
    {
        infoNeedsReading = true;
        return false;
    }

    auto* out = new FileOutputStream(file, 32768);
    if (out->failedToOpen())
    {
        delete out;
        infoNeedsReading = true;
        return false;
    }

    // The failure branch deletes the stream itself, which relies on createWriterFor leaving it
    // alone when it returns null.
    writer = newFormat->createWriterFor(out, rate, channels, bits).release();
    if (writer == nullptr)
    {
        delete out;
        infoNeedsReading = true;
    }

    return writer != nullptr;
}

bool AudioFile::appendFromBuffer(SampleBuffer& source, int numSamples)
{
    // A request beyond the buffer's end is shortened, and the length grows by the shortened count.
    numSamples = std::min(numSamples, source.getNumSamples());

    if (writer == nullptr || numSamples < 0)
        return false;

    if (!source.writeToAudioWriter(*writer, 0, numSamples, 1.0))
        return false;

    lengthInSamples += numSamples;
    return true;
}

bool AudioFile::appendFloats(const float* const* channels, int numChannels, int numSamples)
{
    if (writer == nullptr || channels == nullptr || numSamples < 0)
        return false;

    // At most two channels are used, and no more than the writer has; a missing one stays null in
    // sources.
    const int used = std::min({ numChannels, writer->numChannels, 2 });
    const float* sources[2] = { used > 0 ? channels[0] : nullptr, used > 1 ? channels[1] : nullptr };

    // A float writer takes the samples' bits as they are, so the words are passed on through a
    // pointer cast with no conversion or copy.
    if (writer->usesFloatingPointData)
    {
        const int* words[2] = { reinterpret_cast<const int*>(sources[0]), reinterpret_cast<const int*>(sources[1]) };
        return appendRaw(words, numSamples);
    }

    constexpr int piece = 1024;
    // Allocated at the first call that converts and kept for later ones; the second channel's
    // words start at index 1024.
    if (convertedWords.size() < 2 * (size_t) piece)
        convertedWords.resize(2 * (size_t) piece);

    // 2500 samples go out as pieces of 1024, 1024 and 452. If a piece fails, the earlier ones are
    // already written and counted in lengthInSamples.
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(piece, numSamples - done);
        int* dest[2] = { convertedWords.data(), convertedWords.data() + piece };
        const int* words[2] = { nullptr, nullptr };

        for (int c = 0; c < 2; ++c)
            if (sources[c] != nullptr)
            {
                ::convertFloatToInt(dest[c], sources[c] + done, n, 1.0);
                words[c] = dest[c];
            }

        if (!writer->write(words, n))
            return false;

        lengthInSamples += n;
        done += n;
    }

    return true;
}

bool AudioFile::appendRaw(const int** channels, int numSamples)
{
    if (writer == nullptr || !writer->write(channels, numSamples))
        return false;

    lengthInSamples += numSamples;
    return true;
}

bool AudioFile::finishWriting()
{
    if (writer == nullptr)
        return false;

    // the header is completed now, so that a failure can be answered
    const bool ok = writer->flush();
    // Comes after the flush, whose result would otherwise be lost. It also marks the description
    // stale, so later queries read the finished file instead of the values given to
    // openForWriting.
    closeStreams();
    return ok;
}

bool AudioFile::flushWriting() { return writer != nullptr && writer->flush(); }

void AudioFile::closeStreams()
{
    {
        const ScopedLock sl(lock);
        delete reader;
        reader = nullptr;
        // The old values stay in place but no longer count; the next query replaces them, so
        // callers need not reopen anything after a close.
        infoNeedsReading = true;
    }

    delete writer;
    writer = nullptr;
}

void AudioFile::setReadBufferSize(int bytes)
{
    // The size is used only when a stream is opened, so a change closes the current ones. That
    // includes a writer, so changing the size during writing ends it.
    if (bytes != readBufferSize)
    {
        readBufferSize = bytes;
        closeStreams();
    }
}

//==============================================================================
bool AudioFile::localCopyIsStale() const
{
    // Any difference in time counts, not just a newer source, so putting an older version of the
    // source in place also makes the copy stale. updateLocalCopy gives the copy the source's time
    // for this comparison.
    return !localCopyFile.existsAsFile()
           || localCopyFile.getLastModificationTime().toMilliseconds()
                  != file.getLastModificationTime().toMilliseconds();
}

bool AudioFile::isLocalCopyOutOfDate() const
{
    // False also when no copy is needed or no name for one could be found, so it does not prove
    // that a copy exists.
    readInfoIfNeeded();
    return localCopyNeeded && localCopyFile != File::nonexistent && localCopyIsStale();
}

void AudioFile::updateLocalCopy()
{
    if (!isLocalCopyOutOfDate())
        return;

    // Format and path are held in locals because a query from another thread after closeStreams
    // may rewrite the members. The close also makes the next query choose again between source and
    // copy.
    AudioFileFormat* sourceFormat = format;
    const File copy = localCopyFile;
    closeStreams();

    // Stays false for a compressed format other than Ogg, so no copy is kept and the source goes
    // on being read directly.
    bool ok = false;
    if (!sourceFormat->isCompressed())
        ok = file.copyFileTo(copy);
    else if (dynamic_cast<OggAudioFileFormat*>(sourceFormat) != nullptr)
        ok = OggAudioFileFormat::decodeToFile(file, copy);

    // a partial copy must never pass for a fresh one
    if (!ok || !copy.setLastModificationTime(file.getLastModificationTime()))
        (void) copy.deleteFile();
}

//==============================================================================
bool AudioFile::copySection(const File& target, File& fileWritten, double startSeconds, double lengthSeconds)
{
    // Both products are truncated to whole samples: 1.5 s at 44100 gives 66150.
    const double rate = getSampleRate();
    return copySection(target, fileWritten, (int) (startSeconds * rate), (int) (lengthSeconds * rate));
}

bool AudioFile::copySection(const File& target, File& fileWritten, int startSample, int numSamples)
{
    AudioFileFormat* sourceFormat = getFormat();
    if (sourceFormat == nullptr)
        return false;

    // Set before the work starts, so that after a later failure the caller knows which file to
    // remove.
    fileWritten = target.withFileExtension(sourceFormat->getFileExtensions());

    const int length = getLengthInSamples();
    if (length <= 0)
        return false;

    // With 100000 samples and a start of 0, a count of 97952 or more takes the byte copy and 97951
    // does not. The 64-bit sum keeps a very large count from overflowing.
    if (startSample <= 0 && (int64) startSample + numSamples >= (int64) length - wholeFileSlack)
    {
        closeStreams();
        const bool ok = file.copyFileTo(fileWritten);
        // The copy may take over the source's read-only state, which would keep callers from
        // changing or replacing it.
        fileWritten.setReadOnly(false, false);
        return ok;
    }

    // compressed formats are never written: their sections become AIFF
    AudioFileFormat* outFormat = sourceFormat;
    if (sourceFormat->isCompressed())
        if (AudioFormatManager* manager = AudioFormatManager::getInstance())
            outFormat = manager->getAiffFormat();

    // Worked out again because the format may have changed to AIFF, while the byte copy above
    // keeps the source's extension.
    fileWritten = target.withFileExtension(outFormat->getFileExtensions());

    const int channels = getNumChannels();
    AudioFile out(fileWritten, 0);
    if (!out.openForWriting(outFormat, channels, getSampleRate(), getBitsPerSample()))
        return false;

    int start = std::max(startSample, 0);
    // The count is cut at the end of the file, and a count below 1 means "up to the end": of
    // 100000 samples, start 90000 with count 0 gives 10000. A start past the end gives 0 and
    // writes a file without samples.
    int count = (int) std::min<int64>(numSamples, (int64) length - start);
    if (count < 1)
        count = std::max(0, length - start);

    std::vector<int> left((size_t) copyBlockSamples), right(channels > 1 ? (size_t) copyBlockSamples : 0);
    int* dest[2] = { left.data(), channels > 1 ? right.data() : nullptr };
    const bool fromFloat = isFloatingPoint();
    // Has to be asked after openForWriting, since the answer comes from the open writer.
    const bool toFloat = out.isFloatingPoint();
    bool ok = true;

    while (count > 0 && ok)
    {
        // 150000 samples are copied as blocks of 65536, 65536 and 18928.
        const int n = std::min(count, copyBlockSamples);
        readSamples(start, n, dest);
        convertWords(dest[0], n, fromFloat, toFloat);
        convertWords(dest[1], n, fromFloat, toFloat);
        ok = out.appendRaw(const_cast<const int**>(dest), n);
        start += n;
        count -= n;
    }

    // finishWriting stands first so that it runs even after a failed append; the output has to be
    // closed before it can be deleted.
    ok = out.finishWriting() && ok;

    // a failed copy leaves nothing behind that could pass for the section
    if (!ok)
        (void) fileWritten.deleteFile();

    return ok;
}

//==============================================================================
bool AudioFile::isSound(int word, double gain, bool floatData) const
{
    // The comparison is strict, so a float exactly at the threshold counts as silence, and so does
    // NaN.
    if (floatData)
    {
        float f;
        std::memcpy(&f, &word, 4);
        return std::fabs(f) > gain;
    }

    // the threshold in left-justified units, kept in 64 bits so that no
    // threshold can wrap
    const int64 threshold = (int64) (gain * 4294967294.0) + 1;
    // Widened before the absolute value is taken, because -2147483648 has no positive counterpart
    // in an int.
    return std::llabs((int64) word) > threshold;
}

int AudioFile::findStartOfSound(double thresholdDb)
{
    const int length = getLengthInSamples();
    // Only the first two channels are searched.
    const int channels = std::min(getNumChannels(), 2);
    if (length <= 0 || channels < 1)
        return -1;

    const double gain = dbToGain((float) thresholdDb);
    const bool floatData = isFloatingPoint();
    std::vector<int> buffers[2] = { std::vector<int>(searchBlockSamples), std::vector<int>(searchBlockSamples) };
    int* dest[2] = { buffers[0].data(), channels > 1 ? buffers[1].data() : nullptr };

    for (int blockStart = 0; blockStart < length; blockStart += searchBlockSamples)
    {
        const int n = std::min(searchBlockSamples, length - blockStart);
        // readSamples leaves the buffers alone when there is no reader, so they are zeroed for
        // each block to read as silence in that case.
        std::fill(buffers[0].begin(), buffers[0].end(), 0);
        std::fill(buffers[1].begin(), buffers[1].end(), 0);
        readSamples(blockStart, n, dest);

        // the earliest sound of any channel, so no channel's onset is cut
        int first = -1;
        // Once one channel has a hit, the next is searched only up to it. With the right channel's
        // first sound at 500, the left is scanned from 0 to 499: one at 200 replaces it, one at
        // 700 is not reached.
        for (int c = channels; --c >= 0;)
            for (int i = 0; i < n && (first < 0 || i < first); ++i)
                if (isSound(dest[c][i], gain, floatData))
                {
                    first = i;
                    break;
                }

        if (first >= 0)
            return blockStart + first;
    }

    return -1;
}

int AudioFile::findEndOfSound(double thresholdDb)
{
    const int length = getLengthInSamples();
    const int channels = std::min(getNumChannels(), 2);
    if (channels < 1)
        return 0;

    const double gain = dbToGain((float) thresholdDb);
    const bool floatData = isFloatingPoint();
    std::vector<int> buffers[2] = { std::vector<int>(searchBlockSamples), std::vector<int>(searchBlockSamples) };
    int* dest[2] = { buffers[0].data(), channels > 1 ? buffers[1].data() : nullptr };

    // Blocks run backwards and only the one at the start of the file can be short: 70000 samples
    // give 37232 to 70000, 4464 to 37232 and 0 to 4464. A length of 0 skips the loop and returns
    // -1.
    for (int blockEnd = length; blockEnd > 0;)
    {
        const int blockStart = std::max(0, blockEnd - searchBlockSamples);
        const int n = blockEnd - blockStart;
        std::fill(buffers[0].begin(), buffers[0].end(), 0);
        std::fill(buffers[1].begin(), buffers[1].end(), 0);
        readSamples(blockStart, n, dest);

        // the latest sound of any channel, so no channel's tail is cut
        int last = -1;
        // Runs down to just above the hit found so far. In a block of 1000 with the right
        // channel's last sound at 900, the left is scanned from 999 to 901.
        for (int c = channels; --c >= 0;)
            for (int i = n; --i > last;)
                if (isSound(dest[c][i], gain, floatData))
                {
                    last = i;
                    break;
                }

        if (last >= 0)
            return blockStart + last;

        blockEnd = blockStart;
    }

    return -1;
}

bool AudioFile::copyWithoutSilence(const File& target, double thresholdDb)
{
    const int first = findStartOfSound(thresholdDb);
    if (first < 0)
        return false;

    const int last = findEndOfSound(thresholdDb);
    if (last <= first)
        return false;

    // The name actually written stays here, so the caller does not learn when copySection has
    // changed the target's extension.
    File written;
    return copySection(target, written, first, last - first);
}

bool AudioFile::trimSilence(double thresholdDb)
{
    if (!file.hasWriteAccess() || getLengthInSamples() <= 0)
        return false;

    AudioFileFormat* sourceFormat = getFormat();

    // a compressed file could only be replaced by a file of another format
    if (sourceFormat == nullptr || sourceFormat->isCompressed())
        return false;

    const int first = findStartOfSound(thresholdDb);
    // The second search is skipped when the first found nothing, since the file then holds no
    // sound to keep.
    const int last = first >= 0 ? findEndOfSound(thresholdDb) : -1;
    if (first < 0 || last <= first)
        return false;

    // Placed in the same folder so that the final move stays on one volume.
    const File sibling =
        file.getParentDirectory().makeUniqueChildFile("temp", sourceFormat->getFileExtensions(), false);
    File written;

    // If the sound starts at sample 0 and no more than 2048 samples follow last, copySection makes
    // a byte copy; the file is then replaced by the same content and the result is still true.
    if (!copySection(sibling, written, first, last - first))
    {
        (void) written.deleteFile();
        return false;
    }

    // The searches and the copy have opened this file's reader, and an open handle can block the
    // replacement on Windows. Closing also makes the next query read the trimmed file's length.
    closeStreams();

    // the file copySection wrote replaces this one, or nothing changes
    if (!written.moveFileTo(file))
    {
        (void) written.deleteFile();
        return false;
    }

    return true;
}

//==============================================================================
SampleBuffer* AudioFile::loadIntoNewBuffer()
{
    const double seconds = getLength();
    // Written as a negated range so that a NaN length is rejected too.
    if (!(seconds > 0.0 && seconds <= 10.0))
        return nullptr;

    const int length = getLengthInSamples();
    auto buffer = std::make_unique<SampleBuffer>(getNumChannels(), length);
    // The buffer may come out smaller than asked for; then null is returned instead of part of the
    // sound.
    if (buffer->getNumSamples() != length || buffer->getNumChannels() != getNumChannels())
        return nullptr;

    buffer->clear();
    readIntoBuffer(0, length, *buffer, 0, true, true);
    return buffer.release();
}

SampleBuffer* AudioFile::loadWavFromMemory(const void* data, int size)
{
    AudioFormatManager* manager = AudioFormatManager::getInstance();
    if (manager == nullptr || data == nullptr || size <= 0)
        return nullptr;

    // The stream reads the caller's memory directly. The reader goes away when this function
    // returns, so data has to stay valid only for the duration of the call.
    std::unique_ptr<AudioFileReader> reader(
        manager->getWavFormat()->createReaderFor(new MemoryInputStream(data, size, false)));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return nullptr;

    auto buffer = std::make_unique<SampleBuffer>(reader->numChannels, reader->lengthInSamples);
    if (buffer->getNumSamples() != reader->lengthInSamples || buffer->getNumChannels() != reader->numChannels)
        return nullptr;

    buffer->clear();
    buffer->readFromAudioReader(*reader, 0, reader->lengthInSamples, 0, true, true);
    return buffer.release();
}
