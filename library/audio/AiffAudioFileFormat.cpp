/*
 * Reads AIFF and uncompressed AIFC streams and writes plain AIFF. The format object makes a reader
 * or writer, whose constructor handles the header at once, and the keepIf helpers then drop one
 * that failed. A reader collects the COMM and SSND details in locals and sets its fields only
 * after all checks, so sampleRate stays 0.0 for a rejected stream. Later reads depend on the
 * layout stored there. The writer's header is built from the running sample count, so it has to be
 * written again after the samples to be right.
 */
#include "library/audio/AiffAudioFileFormat.h"

#include "library/core/ByteOrder.h"
#include "library/core/Logger.h"

#include <algorithm>
#include <cstring>

namespace VOKA
{

namespace
{

// Puts the first character in the top byte, so "AIFF" gives 0x41494646. The text must have at
// least four characters.
uint32 fourCC(const char* text) noexcept { return ByteOrder::bigEndian32(reinterpret_cast<const uint8*>(text)); }

} // namespace

//==============================================================================
AiffAudioFileFormat::AiffAudioFileFormat() : AudioFileFormat("AIFF file", ".aiff") {}

AiffAudioFileFormat::~AiffAudioFileFormat() = default;

bool AiffAudioFileFormat::canHandleFile(const File& file)
{
    if (file.hasFileExtension(".aiff") || file.hasFileExtension(".aif"))
        return true;

    // A file without either extension can still be recognised by its Mac file type, in upper or
    // lower case.
    const uint32 type = file.getMacFileType();
    return type == fourCC("AIFF") || type == fourCC("AIFC") || type == fourCC("aiff") || type == fourCC("aifc");
}

Array<int> AiffAudioFileFormat::getPossibleSampleRates() { return uncompressedSampleRates(); }

Array<int> AiffAudioFileFormat::getPossibleBitDepths() { return arrayOf({ 8, 16, 24 }); }

bool AiffAudioFileFormat::canDoStereo() { return true; }
bool AiffAudioFileFormat::canDoMono() { return true; }

std::unique_ptr<AudioFileReader> AiffAudioFileFormat::createReaderFor(InputStream* source)
{
    if (source == nullptr)
        return nullptr;

    // The reader takes the stream before its header is judged, so a rejected stream is deleted
    // along with it.
    return keepIfPlayable(std::make_unique<AiffAudioFileReader>(source));
}

std::unique_ptr<AudioFileWriter> AiffAudioFileFormat::createWriterFor(OutputStream* dest, double sampleRate,
                                                                      int numChannels, int bitsPerSample)
{
    if (dest == nullptr || !getPossibleBitDepths().contains(bitsPerSample))
        return nullptr;

    // The channel count has to fit COMM's 16-bit field. Writing the rate test as a negated >= also
    // turns away NaN, which a plain < 1.0 would let through.
    if (numChannels < 1 || numChannels > 0xFFFF || !(sampleRate >= 1.0) || sampleRate >= 1073741824.0)
        return nullptr;

    return keepIfOk(std::make_unique<AiffAudioFileWriter>(dest, sampleRate, numChannels, bitsPerSample));
}

//==============================================================================
AiffAudioFileReader::AiffAudioFileReader(InputStream* source) : AudioFileReader(source)
{
    if (input != nullptr)
        readHeader();
}

AiffAudioFileReader::~AiffAudioFileReader() = default;

void AiffAudioFileReader::readHeader()
{
    InputStream& in = *input;
    const int64 start = in.getPosition();
    const int64 total = in.getTotalLength();

    uint8 form[12];
    if (!readExactly(in, form, 12) || std::memcmp(form, "FORM", 4) != 0)
        return;

    const bool isAifc = std::memcmp(form + 8, "AIFC", 4) == 0;
    if (!isAifc && std::memcmp(form + 8, "AIFF", 4) != 0)
        return;

    // The FORM length counts from just after its own 8-byte header. The sum is 64-bit, so a length
    // near 4 GB cannot wrap.
    const int64 formEnd = start + 8 + ByteOrder::bigEndian32(form + 4);

    bool gotVersion = false, gotCommon = false, gotSound = false;
    int channels = 0, bytesPerSample = 0;
    uint32 frames = 0, rate = 0;
    bool sampleBytesLittleEndian = false;
    int64 soundStart = 0, soundBytes = 0;
    const bool walked = walkChunks(
        in, start + 12, formEnd, true, [&] { return gotCommon && gotSound; },
        [&](const uint8* id, uint32 length, int64 chunkStart) {
            if (std::memcmp(id, "FVER", 4) == 0)
            {
                uint8 version[4];
                if (length >= 4 && readExactly(in, version, 4))
                {
                    const uint32 v = ByteOrder::bigEndian32(version);
                    if (v != 0 && v != 0xA2805140u)
                        return ChunkStep::stop;
                }
                gotVersion = true;
            }
            else if (std::memcmp(id, "COMM", 4) == 0)
            {
                // The first 18 bytes are common to both kinds; the next four hold the AIFC
                // compression type and are looked at only when isAifc is set.
                uint8 comm[22] = {};
                if (length < 18 || !readExactly(in, comm, length >= 22 ? 22 : 18))
                {
                    Logger::writeToLog("AIFF file with a short COMM chunk");
                    return ChunkStep::fail;
                }

                channels = ByteOrder::bigEndian16(comm);
                frames = ByteOrder::bigEndian32(comm + 2);
                const int bits = ByteOrder::bigEndian16(comm + 6);

                // 80-bit extended rate: sign, 15-bit exponent, 64-bit mantissa
                const uint8* r = comm + 8;
                const int exponent = ((r[0] & 0x7F) << 8) | r[1];
                rate = 0;
                // Only exponents that keep the shift below between 1 and 31 pass, as a shift of 32
                // would be undefined. For 44100 the exponent is 0x400E and the top mantissa word
                // 0xAC440000; shifted right by 16 that gives 0xAC44, which is 44100. Any fraction
                // is dropped, and negative rates leave 0, refused below.
                if ((r[0] & 0x80) == 0 && exponent >= 0x3FFF && exponent <= 0x401D)
                    rate = ByteOrder::bigEndian32(r + 2) >> (0x401E - exponent);

                if (channels < 1 || bits < 1 || bits > 32 || rate == 0)
                {
                    Logger::writeToLog("AIFF file of a kind that cannot be read");
                    return ChunkStep::fail;
                }

                // Odd depths take up whole bytes: 12 bits are stored in 2.
                bytesPerSample = (bits + 7) / 8;
                sampleBytesLittleEndian = false;

                if (isAifc && length >= 22)
                {
                    const uint8* type = comm + 18;
                    if (std::memcmp(type, "sowt", 4) == 0)
                    {
                        sampleBytesLittleEndian = true;
                    }
                    else if (std::memcmp(type, "NONE", 4) != 0 && std::memcmp(type, "twos", 4) != 0)
                    {
                        Logger::writeToLog("compressed AIFC file");
                        return ChunkStep::fail;
                    }
                }

                gotCommon = true;
            }
            else if (std::memcmp(id, "SSND", 4) == 0)
            {
                uint8 offsets[8] = {};
                uint32 offset = 0;
                if (length >= 8 && readExactly(in, offsets, 8))
                    offset = ByteOrder::bigEndian32(offsets);

                // The samples follow two 4-byte fields, offset and block size, plus the offset
                // itself. An SSND length of 1008 with offset 0 leaves 1000 sample bytes.
                soundStart = chunkStart + 8 + offset;
                soundBytes = std::max<int64>(0, (int64) length - 8 - offset);
                // A truncated file may declare more than it holds, so a known stream length caps
                // the count, down to zero if the start lies past the end.
                if (total >= 0)
                    soundBytes = std::max<int64>(0, std::min<int64>(soundBytes, total - soundStart));
                gotSound = true;
            }
            else if (gotVersion && gotCommon && gotSound)
            {
                return ChunkStep::stop;
            }
            return ChunkStep::next;
        });

    if (!walked)
        return;

    if (!gotCommon)
        return;

    // A file of zero frames may leave SSND out; it then loads with length 0.
    if (!gotSound && frames > 0)
    {
        Logger::writeToLog("AIFF file without sound data");
        return;
    }

    numChannels = channels;
    bitsPerSample = bytesPerSample * 8;
    bytesPerFrame = channels * bytesPerSample;
    littleEndian = sampleBytesLittleEndian;
    dataChunkStart = soundStart;
    // The smaller of the declared and the stored frames wins: 1000 declared frames with 2000 bytes
    // at 4 bytes each give 500. The divisor is at least 1 because channels and bits were checked.
    lengthInSamples = (int) std::min<int64>(std::min<int64>(frames, soundBytes / bytesPerFrame), 0x7FFFFFFF);
    sampleRate = (double) rate;
}

bool AiffAudioFileReader::read(int** destChannels, int startSampleInFile, int numSamples)
{
    SampleLayout layout;
    layout.dataStart = dataChunkStart;
    layout.bytesPerFrame = bytesPerFrame;
    // numChannels is still 0 if the header was rejected, hence the guard against dividing by zero.
    layout.bytesPerSample = numChannels > 0 ? bytesPerFrame / numChannels : 0;
    layout.littleEndian = littleEndian;
    layout.unsignedBytes = false;
    return readSamples(layout, destChannels, startSampleInFile, numSamples);
}

//==============================================================================
AiffAudioFileWriter::AiffAudioFileWriter(OutputStream* dest, double rate, int channels, int bits)
    : FixedHeaderAudioFileWriter(dest, rate, channels, bits, 54, maxFormLength, false, false)
{
    // Called from this constructor because virtual calls made in the base constructor would not
    // reach this class's writeHeader().
    begin();
}

// Flushing has to happen here, while writeHeader() still resolves to this class. The output is
// null when keepIfOk() has taken the stream back.
AiffAudioFileWriter::~AiffAudioFileWriter()
{
    // A destructor has no one to tell: callers who care flush first.
    if (output != nullptr)
        (void) flush();
}

void AiffAudioFileWriter::writeExtendedRate(uint8* dest, double rate) noexcept
{
    std::memset(dest, 0, 10);

    // Starting from 1 keeps n non-zero for rates below 1 or NaN; with 0 the search for the highest
    // bit would never end.
    uint32 n = 1;
    if (rate >= 4294967295.0)
        n = 0xFFFFFFFFu;
    else if (rate >= 1.0)
        n = (uint32) rate;

    int highestBit = 31;
    while ((n & (1u << highestBit)) == 0)
        --highestBit;

    // The mantissa's leading one is stored explicitly, so n is shifted until its highest bit is at
    // the top. For 48000 that bit is 15, giving exponent 0x400E and mantissa word 0xBB800000.
    const int exponent = 0x3FFF + highestBit;
    dest[0] = (uint8) (exponent >> 8);
    dest[1] = (uint8) exponent;
    ByteOrder::writeBigEndian32(dest + 2, n << (31 - highestBit));
}

bool AiffAudioFileWriter::writeHeader()
{
    const int64 data = dataBytes();

    uint8 h[54];
    std::memcpy(h, "FORM", 4);
    // 46 is the 54-byte header less the first 8 bytes. Odd data counts a pad byte: 3 bytes give 50
    // here, while the SSND length below leaves the pad out and gives 11.
    ByteOrder::writeBigEndian32(h + 4, (uint32) (46 + data + (data & 1)));
    std::memcpy(h + 8, "AIFF", 4);
    std::memcpy(h + 12, "COMM", 4);
    ByteOrder::writeBigEndian32(h + 16, 18);
    ByteOrder::writeBigEndian16(h + 20, numChannels);
    ByteOrder::writeBigEndian32(h + 22, (uint32) samplesWritten);
    ByteOrder::writeBigEndian16(h + 26, bitsPerSample);
    writeExtendedRate(h + 28, sampleRate);
    std::memcpy(h + 38, "SSND", 4);
    ByteOrder::writeBigEndian32(h + 42, (uint32) (data + 8));
    ByteOrder::writeBigEndian32(h + 46, 0);
    ByteOrder::writeBigEndian32(h + 50, 0);

    return output->write(h, 54);
}

} // namespace VOKA
