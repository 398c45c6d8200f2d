#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"
#include "library/core/File.h"
#include "library/core/Mutex.h"

#include <atomic>
#include <vector>

class SampleBuffer;

/**
    One audio file on disk: its name, its lazily read description, one reader
    shared by every read made through this object (under its own lock) and at
    most one writer.

    Files on non-local volumes and compressed files play from a local copy in
    the temporary folder; the copy is used only while it is up to date with
    its source. Every live object is registered so that closeAllFiles can
    release all file handles at once.
*/
class AudioFile
{
public:
    AudioFile(const VOKA::File& file, int readBufferSize);
    AudioFile(const AudioFile& other);
    AudioFile& operator=(const AudioFile& other);
    ~AudioFile();

    VOKA::File getFile() const { return file; }
    /** The hash of the lower-cased path: caches and overviews key files by it. */
    int getHashCode() const noexcept { return hashCode; }

    //==============================================================================
    int getLengthInSamples() const;
    double getLength() const;
    bool isValid() const;
    int getNumChannels() const;
    double getSampleRate() const;
    int getBitsPerSample() const;
    /** Whether the open reader delivers float bit patterns. */
    bool isFloatingPoint() const;
    /** The format that reads the file (owned by the format manager), or null. */
    VOKA::AudioFileFormat* getFormat() const;

    bool needsLocalCopy() const;
    VOKA::File getLocalCopyFile() const;

    //==============================================================================
    /** Floats into dest; a mono file fills both channels of a stereo buffer. */
    void readIntoBuffer(int fileStartSample, int numSamples, SampleBuffer& dest, int destStartSample, bool useLeft,
                        bool useRight);
    /** The reader's raw words (left-justified integers, or float bits for a
        floating-point reader); positions outside the file give zeros. */
    void readSamples(int startSample, int numSamples, int** destChannels);
    void readMaxLevels(int startSample, int numSamples, float& highestLeft, float& lowestLeft, float& highestRight,
                       float& lowestRight);

    //==============================================================================
    /** Replaces the file with a new, empty one of this format. */
    bool openForWriting(VOKA::AudioFileFormat* format, int numChannels, double sampleRate, int bitsPerSample);
    /** Converts the buffer's samples in place on their way out. */
    bool appendFromBuffer(SampleBuffer& source, int numSamples);
    bool appendRaw(const int** channels, int numSamples);
    /** Appends float channels (a null or missing second channel repeats the
        first) without touching them: the same bytes as appendFromBuffer of a
        buffer holding them, converted a short piece at a time on their way
        to the writer. */
    bool appendFloats(const float* const* channels, int numChannels, int numSamples);
    /** Completes the file; false without a writer or when the file could not
        be completed. */
    bool finishWriting();
    /** Brings the file's header up to date with what was appended, so that
        the file is whole at this length if a later write fails. */
    bool flushWriting();
    void closeStreams();
    void setReadBufferSize(int bytes);

    //==============================================================================
    bool isLocalCopyOutOfDate() const;
    /** Makes or refreshes the local copy when it is missing or older than its
        source; a failed copy leaves none behind. */
    void updateLocalCopy();

    //==============================================================================
    /** Writes a section into a new file: a byte copy when the section is the
        whole file (to within 2048 samples), else the file's format (AIFF for
        a compressed source). fileWritten is the name actually written. */
    bool copySection(const VOKA::File& target, VOKA::File& fileWritten, int startSample, int numSamples);
    bool copySection(const VOKA::File& target, VOKA::File& fileWritten, double startSeconds, double lengthSeconds);

    bool copyWithoutSilence(const VOKA::File& target, double thresholdDb);
    /** Replaces the file with its sound between the first and last sample
        above the threshold; the file is untouched unless that succeeded. */
    bool trimSilence(double thresholdDb);
    /** The first or last sample above the threshold, or -1 when there is none. */
    int findStartOfSound(double thresholdDb);
    int findEndOfSound(double thresholdDb);

    /** The whole file when it lasts at most 10 s; null otherwise (caller owns). */
    SampleBuffer* loadIntoNewBuffer();
    /** A WAV image in memory (not copied), or null (caller owns). */
    static SampleBuffer* loadWavFromMemory(const void* data, int size);

    /** Closes the streams of every live AudioFile. */
    static void closeAllFiles();

    /** Test hook: files below this folder count as lying on a non-local
        volume (an empty file clears the setting). */
    static void setFolderTreatedAsNonLocal(const VOKA::File& folder);
    /** Whether the file lies on a local volume (the hook above counted). */
    static bool liesOnLocalDisk(const VOKA::File& file);

private:
    VOKA::File file;
    int hashCode = 0;
    mutable int numChannels = 0;
    mutable int lengthInSamples = 0;
    mutable int bitsPerSample = 0;
    int readBufferSize = 0;
    mutable double sampleRate = 0.0;
    // Set last, once the description is filled, so a thread that finds it
    // clear reads a whole description.
    mutable std::atomic<bool> infoNeedsReading { true };
    mutable bool localCopyNeeded = false;
    bool isOnLocalDisk = true;
    mutable VOKA::File localCopyFile;
    mutable VOKA::AudioFileFormat* format = nullptr;
    VOKA::Mutex lock;
    mutable VOKA::AudioFileReader* reader = nullptr;
    VOKA::AudioFileWriter* writer = nullptr;
    /** The converted words of one piece of appendFloats, kept small enough to
        stay in the cache between converting and packing. */
    std::vector<int> convertedWords;

    void readInfo() const;
    void readInfoIfNeeded() const;
    bool localCopyIsStale() const;
    /** Blocks of sound-or-not decisions shared by both searches. */
    bool isSound(int sample, double gain, bool floatData) const;
    void registerSelf();
};
