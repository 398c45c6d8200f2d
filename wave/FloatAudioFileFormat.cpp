/*
 * Reads and writes uncompressed 32-bit float audio behind a fixed-size header. The format object
 * screens its arguments and wraps a stream in a reader or a writer. The reader parses the header
 * once, in its constructor, and sets the sample rate only after every check has passed; later
 * reads describe the data as a SampleLayout and leave the transfer to readSamples. The writer puts
 * a header down before any samples, so its frame count has to be brought up to date at the end.
 */
#include "wave/FloatAudioFileFormat.h"

#include "library/core/ByteOrder.h"
#include "library/core/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{

const uint8 magicBytes[4] = { 'B', 'V', 'X', 'F' };

/** The header's fixed fields; the rest of the 512 bytes is padding. */
constexpr int headerFieldBytes = 20;

} // namespace

//==============================================================================
FloatAudioFileFormat::FloatAudioFileFormat() : AudioFileFormat("Brevalune audio file", ".bvxaudio") {}

FloatAudioFileFormat::~FloatAudioFileFormat() = default;

bool FloatAudioFileFormat::canHandleFile(const File& file)
{
    return file.hasFileExtension(".bvxaudio") || file.hasFileExtension(".freeze");
}

Array<int> FloatAudioFileFormat::getPossibleSampleRates()
{
    Array<int> rates;
    for (int rate : { 22050, 32000, 44100, 48000, 88200, 96000 })
        rates.add(rate);
    return rates;
}

Array<int> FloatAudioFileFormat::getPossibleBitDepths()
{
    Array<int> depths;
    depths.add(32);
    return depths;
}

bool FloatAudioFileFormat::canDoStereo() { return true; }
bool FloatAudioFileFormat::canDoMono() { return true; }

std::unique_ptr<AudioFileReader> FloatAudioFileFormat::createReaderFor(InputStream* source)
{
    if (source == nullptr)
        return nullptr;

    return keepIfPlayable(std::make_unique<FloatAudioFileReader>(source));
}

std::unique_ptr<AudioFileWriter> FloatAudioFileFormat::createWriterFor(OutputStream* dest, double sampleRate,
                                                                       int numChannels, int)
{
    // The rate test is written as a negated range so that NaN, which fails every comparison, is
    // refused too. The upper bound keeps the rounded rate within the header's signed 32-bit field.
    if (dest == nullptr || numChannels < 1 || numChannels > maxChannels
        || !(sampleRate >= 1.0 && sampleRate < 2147483647.0))
        return nullptr;

    return keepIfOk(std::make_unique<FloatAudioFileWriter>(dest, sampleRate, numChannels));
}

//==============================================================================
FloatAudioFileReader::FloatAudioFileReader(InputStream* source) : AudioFileReader(source)
{
    usesFloatingPointData = true;
    bitsPerSample = 32;

    if (input != nullptr)
        readHeader();
}

FloatAudioFileReader::~FloatAudioFileReader() = default;

void FloatAudioFileReader::readHeader()
{
    InputStream& in = *input;
    const int64 total = in.getTotalLength();

    uint8 h[headerFieldBytes];
    if (!readExactly(in, h, headerFieldBytes) || std::memcmp(h, magicBytes, 4) != 0)
        return;

    // The casts to signed types make oversized fields negative: a stored 0x80000000 fails the
    // lower-bound test below instead of passing for a huge offset. Channels and byte order are
    // 16-bit fields and are widened the same way.
    const int64 dataStart = (int32) ByteOrder::littleEndian32(h + 4);
    const int rate = (int32) ByteOrder::littleEndian32(h + 8);
    const int frames = (int32) ByteOrder::littleEndian32(h + 12);
    const int channels = (int16) ByteOrder::littleEndian16(h + 16);
    const int order = (int16) ByteOrder::littleEndian16(h + 18);

    // the data may not start inside the fixed fields nor past the file's end
    if (dataStart < headerFieldBytes || (total >= 0 && dataStart > total))
    {
        Logger::writeToLog("Brevalune audio file with a bad header size");
        return;
    }

    if (rate < FloatAudioFileFormat::minReadableRate || rate > FloatAudioFileFormat::maxReadableRate || channels < 1
        || channels > FloatAudioFileFormat::maxChannels || frames < 0)
    {
        Logger::writeToLog("Brevalune audio file with a bad header");
        return;
    }

    headerSize = (int) dataStart;
    samplesInNativeOrder = order != 0;
    numChannels = channels;

    // a header that claims more frames than the file holds is trusted only
    // as far as the data go
    int64 length = frames;
    // A negative total means the length is unknown, and the header's count then stands. Otherwise
    // whole frames are counted: a stereo file of 4612 bytes with data at 512 holds 4100 / 8 = 512
    // frames, and the odd 4 bytes are dropped.
    if (total >= 0)
        length = std::min<int64>(length, (total - dataStart) / ((int64) channels * 4));

    lengthInSamples = (int) length;
    sampleRate = (double) rate;
}

bool FloatAudioFileReader::read(int** destChannels, int startSampleInFile, int numSamples)
{
    if (destChannels == nullptr)
        return numSamples <= 0;

    SampleLayout layout;
    layout.dataStart = headerSize;
    layout.bytesPerFrame = numChannels * 4;
    layout.bytesPerSample = 4;
    // A nonzero order field marks big-endian samples, whatever machine this runs on.
    layout.littleEndian = !samplesInNativeOrder;

    if (numChannels != 1 || destChannels[1] == nullptr)
        return readSamples(layout, destChannels, startSampleInFile, numSamples);

    // mono into two destinations: the same samples in both
    if (destChannels[0] == nullptr)
    {
        // The file's only channel goes to the first entry, so the right destination is moved
        // there.
        int* rightOnly[2] = { destChannels[1], nullptr };
        return readSamples(layout, rightOnly, startSampleInFile, numSamples);
    }

    const bool ok = readSamples(layout, destChannels, startSampleInFile, numSamples);
    // The guard matters because a negative count would become a huge size_t.
    if (numSamples > 0)
        std::memcpy(destChannels[1], destChannels[0], sizeof(int) * (size_t) numSamples);
    return ok;
}

//==============================================================================
FloatAudioFileWriter::FloatAudioFileWriter(OutputStream* dest, double rate, int channels)
    : FixedHeaderAudioFileWriter(dest, rate, channels, 32, FloatAudioFileFormat::headerSize,
                                 // the frame count is a signed 32-bit field
                                 FloatAudioFileFormat::headerSize - 8 + (int64) 0x7FFFFFFF * channels * 4, false, false)
{
    usesFloatingPointData = true;
    // This runs in the constructor body, not in the base's, because a virtual call reaches this
    // class's writeHeader only from here on.
    begin();
}

FloatAudioFileWriter::~FloatAudioFileWriter()
{
    // Flushing has to happen here: once the base destructor runs, writeHeader no longer resolves
    // to this class.
    if (output != nullptr)
        (void) flush();
}

bool FloatAudioFileWriter::writeHeader()
{
    uint8 h[FloatAudioFileFormat::headerSize] = {};
    std::memcpy(h, magicBytes, 4);
    ByteOrder::writeLittleEndian32(h + 4, (uint32) FloatAudioFileFormat::headerSize);
    ByteOrder::writeLittleEndian32(h + 8, (uint32) (int32) std::lround(sampleRate));
    ByteOrder::writeLittleEndian32(h + 12, (uint32) samplesWritten);
    ByteOrder::writeLittleEndian16(h + 16, numChannels);
    // The reader takes this nonzero value as big-endian samples.
    ByteOrder::writeLittleEndian16(h + 18, 1);

    return output->write(h, FloatAudioFileFormat::headerSize);
}
