/*
 * Reads and writes RIFF WAVE audio through factory methods that refuse unsuitable arguments with
 * null. A reader parses its header while being constructed, walking the chunks for the format and
 * the data position in either order, and fills in its format fields only once both checks and walk
 * have passed; read then works from the stored offsets. A writer puts out a fixed 44-byte header
 * and flushes when destroyed.
 */
#include "library/audio/WavAudioFileFormat.h"

#include "library/core/ByteOrder.h"
#include "library/core/Logger.h"

#include <algorithm>
#include <cstring>

namespace VOKA
{

namespace
{

// The tail of the sub-format identifiers of WAVE_FORMAT_EXTENSIBLE; the first
// two bytes hold the plain format tag.
const uint8 subFormatTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xFFFE;

} // namespace

//==============================================================================
WavAudioFileFormat::WavAudioFileFormat() : AudioFileFormat("WAV file", ".wav") {}

WavAudioFileFormat::~WavAudioFileFormat() = default;

bool WavAudioFileFormat::canHandleFile(const File& file) { return file.hasFileExtension(".wav"); }

Array<int> WavAudioFileFormat::getPossibleSampleRates() { return uncompressedSampleRates(); }

Array<int> WavAudioFileFormat::getPossibleBitDepths() { return arrayOf({ 8, 16, 24, 32 }); }

bool WavAudioFileFormat::canDoStereo() { return true; }
bool WavAudioFileFormat::canDoMono() { return true; }

std::unique_ptr<AudioFileReader> WavAudioFileFormat::createReaderFor(InputStream* source)
{
    if (source == nullptr)
        return nullptr;

    return keepIfPlayable(std::make_unique<WavAudioFileReader>(source));
}

std::unique_ptr<AudioFileWriter> WavAudioFileFormat::createWriterFor(OutputStream* dest, double sampleRate,
                                                                     int numChannels, int bitsPerSample)
{
    if (dest == nullptr || !getPossibleBitDepths().contains(bitsPerSample))
        return nullptr;

    // Computed in 64 bits so that a huge channel count cannot wrap. The frame size must fit the
    // header's 16-bit field: 16383 channels of 32 bits give 65532 bytes and pass, 16384 give 65536
    // and are refused.
    const int64 bytesPerFrame = (int64) numChannels * (bitsPerSample / 8);
    if (numChannels < 1 || bytesPerFrame > 0xFFFF)
        return nullptr;

    // the rate and the bytes per second both fill 32-bit fields
    if (!(sampleRate >= 1.0) || sampleRate * (double) bytesPerFrame >= 4294967296.0)
        return nullptr;

    return keepIfOk(std::make_unique<WavAudioFileWriter>(dest, sampleRate, numChannels, bitsPerSample));
}

//==============================================================================
WavAudioFileReader::WavAudioFileReader(InputStream* source) : AudioFileReader(source)
{
    if (input != nullptr)
        readHeader();
}

WavAudioFileReader::~WavAudioFileReader() = default;

void WavAudioFileReader::readHeader()
{
    InputStream& in = *input;
    const int64 start = in.getPosition();
    const int64 total = in.getTotalLength();

    uint8 riff[12];
    if (!readExactly(in, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return;

    // The size field leaves out the first eight bytes, so a value of 1036 in a stream starting at
    // 0 puts the end at 1044.
    const int64 riffEnd = start + 8 + ByteOrder::littleEndian32(riff + 4);

    bool gotFormat = false, gotData = false;
    int tag = 0, channels = 0, blockAlign = 0;
    uint32 rate = 0;

    const bool walked = walkChunks(
        in, start + 12, riffEnd, false, [&] { return gotFormat && gotData; },
        [&](const uint8* id, uint32 length, int64 chunkStart) {
            if (std::memcmp(id, "fmt ", 4) == 0)
            {
                uint8 fmt[40] = {};
                // The 16 basic bytes are required; of a longer chunk up to 40 are read, and
                // whatever a shorter one lacks stays zero.
                if (length < 16 || !readExactly(in, fmt, (int) std::min<uint32>(length, 40)))
                {
                    Logger::writeToLog("WAV file with a short format chunk");
                    return ChunkStep::fail;
                }

                tag = ByteOrder::littleEndian16(fmt);
                channels = ByteOrder::littleEndian16(fmt + 2);
                rate = ByteOrder::littleEndian32(fmt + 4);
                blockAlign = ByteOrder::littleEndian16(fmt + 12);
                const int bits = ByteOrder::littleEndian16(fmt + 14);

                if (tag == formatExtensible)
                {
                    // The extension's own size must be at least 22, as 16 + 2 + 22 makes the 40
                    // bytes needed here. If a condition fails the tag becomes 0, which the
                    // consistency check below refuses.
                    const bool complete = length >= 40 && ByteOrder::littleEndian16(fmt + 16) >= 22
                                          && std::memcmp(fmt + 26, subFormatTail, sizeof(subFormatTail)) == 0;
                    tag = complete ? ByteOrder::littleEndian16(fmt + 24) : 0;
                }

                const int bytesPerSample = channels > 0 ? blockAlign / channels : 0;
                // A frame must divide evenly among the channels: 5 bytes for 2 channels give 2
                // each, and 2 * 2 is not 5. PCM bits are rounded up to whole bytes, so 12 bits in
                // 2 bytes pass, but 20 bits in 4 bytes do not, because (20 + 7) / 8 is 3.
                const bool consistent = channels > 0 && rate > 0 && blockAlign > 0
                                        && blockAlign == bytesPerSample * channels
                                        && ((tag == formatPcm && bytesPerSample >= 1 && bytesPerSample <= 4
                                             && (bits + 7) / 8 == bytesPerSample)
                                            || (tag == formatFloat && bytesPerSample == 4 && bits == 32));
                if (!consistent)
                {
                    Logger::writeToLog("WAV file of a kind that cannot be read");
                    return ChunkStep::fail;
                }

                gotFormat = true;
            }
            else if (std::memcmp(id, "data", 4) == 0)
            {
                gotData = true;
                dataChunkStart = chunkStart;
                dataLength = length;
                // A truncated file can promise more than it holds: 1000 bytes claimed at offset 44
                // of a 544-byte stream become 500. With a negative total there is nothing to
                // compare with, and the claim stands.
                if (total >= 0)
                    dataLength = std::max<int64>(0, std::min<int64>(dataLength, total - chunkStart));
            }
            else if (gotFormat && gotData)
            {
                return ChunkStep::stop;
            }
            return ChunkStep::next;
        });

    if (!walked)
        return;
    if (!gotFormat)
        return;

    numChannels = channels;
    bytesPerFrame = blockAlign;
    // This is the storage width, not the stated precision, so 12-bit samples in 2 bytes count as
    // 16.
    bitsPerSample = (blockAlign / channels) * 8;
    usesFloatingPointData = tag == formatFloat;
    // Only whole frames count: 1003 bytes at 4 per frame give 250. The cap keeps the number within
    // an int, and a file without a data chunk is accepted as empty.
    lengthInSamples = gotData ? (int) std::min<int64>(dataLength / bytesPerFrame, 0x7FFFFFFF) : 0;
    sampleRate = (double) rate;
}

bool WavAudioFileReader::read(int** destChannels, int startSampleInFile, int numSamples)
{
    SampleLayout layout;
    layout.dataStart = dataChunkStart;
    layout.bytesPerFrame = bytesPerFrame;
    layout.bytesPerSample = numChannels > 0 ? bytesPerFrame / numChannels : 0;
    layout.littleEndian = true;
    layout.unsignedBytes = true;
    return readSamples(layout, destChannels, startSampleInFile, numSamples);
}

//==============================================================================
WavAudioFileWriter::WavAudioFileWriter(OutputStream* dest, double rate, int channels, int bits)
    : FixedHeaderAudioFileWriter(dest, rate, channels, bits, 44, maxRiffLength, true, true)
{
    // 32-bit output is float, never integer PCM; writeHeader makes the same choice with its own
    // test, so the two must change together.
    usesFloatingPointData = bits == 32;

    // Called from here because a virtual call made while the base is being constructed would not
    // reach this class's writeHeader.
    begin();
}

WavAudioFileWriter::~WavAudioFileWriter()
{
    // A destructor has no one to tell: callers who care flush first.
    if (output != nullptr)
        (void) flush();
}

bool WavAudioFileWriter::writeHeader()
{
    const int64 data = dataBytes();
    const auto intRate = (uint32) sampleRate;

    uint8 h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size is the 44 header bytes less the first 8, plus the data and its pad byte. With
    // 1001 data bytes it is 1038, while the data field below stays at 1001.
    ByteOrder::writeLittleEndian32(h + 4, (uint32) (36 + data + (data & 1)));
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    ByteOrder::writeLittleEndian32(h + 16, 16);
    ByteOrder::writeLittleEndian16(h + 20, bitsPerSample > 31 ? formatFloat : formatPcm);
    ByteOrder::writeLittleEndian16(h + 22, numChannels);
    ByteOrder::writeLittleEndian32(h + 24, intRate);
    ByteOrder::writeLittleEndian32(h + 28, (uint32) bytesPerFrame * intRate);
    ByteOrder::writeLittleEndian16(h + 32, bytesPerFrame);
    ByteOrder::writeLittleEndian16(h + 34, bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    ByteOrder::writeLittleEndian32(h + 40, (uint32) data);

    return output->write(h, 44);
}

} // namespace VOKA
