/*
 * Holds what the sample file formats share: their names, default answers, and the two helpers that
 * decide whether a newly made reader or writer is handed on or destroyed.
 */
#include "library/audio/AudioFileFormat.h"

#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"

namespace VOKA
{

AudioFileFormat::AudioFileFormat(const String& name, const String& extensions)
    : formatName(name), fileExtensions(extensions)
{}

AudioFileFormat::~AudioFileFormat() = default;

bool AudioFileFormat::isCompressed() { return false; }

Array<int> AudioFileFormat::uncompressedSampleRates() { return arrayOf({ 22050, 32000, 44100, 48000, 88200, 96000 }); }

Array<int> AudioFileFormat::arrayOf(std::initializer_list<int> values)
{
    Array<int> result;
    for (int v : values)
        result.add(v);
    return result;
}

// A positive sampleRate is the sign of a usable header. The reader must not be null.
std::unique_ptr<AudioFileReader> AudioFileFormat::keepIfPlayable(std::unique_ptr<AudioFileReader> reader)
{
    if (reader->sampleRate > 0.0)
        return reader;

    return nullptr;
}

std::unique_ptr<AudioFileWriter> AudioFileFormat::keepIfOk(std::unique_ptr<FixedHeaderAudioFileWriter> writer)
{
    if (writer->isOk())
        return writer;

    // This must come before the return destroys the writer, whose destructor may otherwise still
    // use the stream.
    writer->output = nullptr; // the caller keeps the stream
    return nullptr;
}

} // namespace VOKA
