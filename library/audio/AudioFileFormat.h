#pragma once

#include "library/core/Array.h"
#include "library/core/File.h"
#include "library/core/InputStream.h"
#include "library/core/OutputStream.h"
#include "library/core/String.h"

#include <initializer_list>
#include <memory>

namespace VOKA
{

class AudioFileReader;
class AudioFileWriter;
class FixedHeaderAudioFileWriter;

/** One type of sample file: says which files it takes and makes readers and
    writers for it. */
class AudioFileFormat
{
public:
    AudioFileFormat(const String& formatName, const String& fileExtensions);
    virtual ~AudioFileFormat();

    const String& getFormatName() const noexcept { return formatName; }
    const String& getFileExtensions() const noexcept { return fileExtensions; }

    virtual bool canHandleFile(const File& file) = 0;
    /** The rates offered for writing. */
    virtual Array<int> getPossibleSampleRates() = 0;
    /** The bit depths accepted for writing. */
    virtual Array<int> getPossibleBitDepths() = 0;
    virtual bool canDoStereo() = 0;
    virtual bool canDoMono() = 0;
    virtual bool isCompressed();

    /** A reader that owns source, or null (source deleted) when the stream is
        not of this format. */
    virtual std::unique_ptr<AudioFileReader> createReaderFor(InputStream* source) = 0;

    /** A writer that owns dest, or null (dest left to the caller) when the
        settings are not offered or the header cannot be written. */
    virtual std::unique_ptr<AudioFileWriter> createWriterFor(OutputStream* dest, double sampleRate, int numChannels,
                                                             int bitsPerSample) = 0;

protected:
    String formatName;
    String fileExtensions;

    /** The reader when it found a header it can play; otherwise null, with
        the reader (and so its stream) deleted. */
    static std::unique_ptr<AudioFileReader> keepIfPlayable(std::unique_ptr<AudioFileReader> reader);

    /** The writer when it wrote its header; otherwise null, with the writer
        deleted and its stream left to the caller. */
    static std::unique_ptr<AudioFileWriter> keepIfOk(std::unique_ptr<FixedHeaderAudioFileWriter> writer);

    /** The sample rates the uncompressed formats offer for writing. */
    static Array<int> uncompressedSampleRates();
    static Array<int> arrayOf(std::initializer_list<int> values);

private:
    AudioFileFormat(const AudioFileFormat&) = delete;
    AudioFileFormat& operator=(const AudioFileFormat&) = delete;
};

} // namespace VOKA
