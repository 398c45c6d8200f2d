/*
 * Decodes Ogg-Vorbis for playback and converts whole files to and from it. Playback uses
 * libvorbisfile: read serves integer samples from a reservoir of decoded floats, and refill moves
 * that reservoir when a request falls outside it. Whole-file conversion drives libogg and
 * libvorbis directly: encoding takes blocks through analysis into packets and pages, and decoding
 * goes from pages and packets through synthesis into an AudioFile. The library states depend on
 * one another, so they are set up in a fixed order and cleared dependents first.
 */
#include "wave/OggAudioFileFormat.h"

#include "library/core/FileInputStream.h"
#include "library/core/Logger.h"
#include "library/core/RandomGenerator.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace VOKA;

namespace
{

//==============================================================================
// libvorbisfile reads through these; the reader owns the stream.
size_t readCallback(void* ptr, size_t size, size_t count, void* source)
{
    // A zero size would divide by zero in both the limit and the result below.
    if (size == 0)
        return 0;

    auto* in = static_cast<InputStream*>(source);
    // Count is limited before the multiplication, so the product cannot wrap and the remainder
    // always fits the int that read takes.
    const size_t wanted = std::min<size_t>(size * std::min<size_t>(count, INT_MAX / size), INT_MAX);
    size_t got = 0;

    // A stream may deliver less than asked without being at its end, so reading goes on until the
    // request is full or nothing more comes. The result counts whole items, as fread does.
    while (got < wanted)
    {
        const int n = in->read(static_cast<char*>(ptr) + got, (int) (wanted - got));
        if (n <= 0)
            break;
        got += (size_t) n;
    }

    return got / size;
}

// Follows fseek: SEEK_SET uses the offset as it is, and the result is 0 or -1. A negative target
// is refused without moving the stream.
int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<InputStream*>(source);
    int64 target = offset;

    if (whence == SEEK_CUR)
        target += in->getPosition();
    else if (whence == SEEK_END)
        target += in->getTotalLength();

    return target >= 0 && in->setPosition(target) ? 0 : -1;
}

// ov_clear calls this, but the stream is deleted by the reader's base, so closing it here would be
// one release too many.
int closeCallback(void*) { return 0; }

long tellCallback(void* source) { return (long) static_cast<InputStream*>(source)->getPosition(); }

/** The largest stretch one refill decodes, so that a huge request cannot ask
    for a huge reservoir. */
constexpr int maxRefillSamples = 65536;
/** Decoded samples kept before the requested start, for small steps back. */
constexpr int refillLeadIn = 32;

bool writePage(OutputStream& dest, const ogg_page& page)
{
    // The page only points into libogg's own buffers, so it must be written before the next call
    // that changes the stream state.
    return dest.write(page.header, (int) page.header_len) && dest.write(page.body, (int) page.body_len);
}

} // namespace

//==============================================================================
struct OggAudioFileReader::Decoder
{
    OggVorbis_File file {};
    // Set only after a successful open; libvorbisfile cleans up after a failed one itself.
    bool isOpen = false;

    ~Decoder()
    {
        if (isOpen)
            ov_clear(&file);
    }
};

//==============================================================================
OggAudioFileFormat::OggAudioFileFormat() : AudioFileFormat("Ogg-Vorbis file", ".ogg") {}

OggAudioFileFormat::~OggAudioFileFormat() = default;

bool OggAudioFileFormat::canHandleFile(const File& file) { return isOggFile(file); }
// Empty, as there is no writer to offer rates or depths for.
Array<int> OggAudioFileFormat::getPossibleSampleRates() { return Array<int>(); }
Array<int> OggAudioFileFormat::getPossibleBitDepths() { return Array<int>(); }
bool OggAudioFileFormat::canDoStereo() { return true; }
bool OggAudioFileFormat::canDoMono() { return true; }
bool OggAudioFileFormat::isCompressed() { return true; }

std::unique_ptr<AudioFileReader> OggAudioFileFormat::createReaderFor(InputStream* source)
{
    if (source == nullptr)
        return nullptr;

    return keepIfPlayable(std::make_unique<OggAudioFileReader>(source));
}

std::unique_ptr<AudioFileWriter> OggAudioFileFormat::createWriterFor(OutputStream*, double, int, int)
{
    return nullptr;
}

bool OggAudioFileFormat::decodeToFile(const File& source, const File& target)
{
    // The source is opened first, so one that cannot be opened returns before any AudioFile exists
    // for the target.
    std::unique_ptr<FileInputStream> in(source.createInputStream());
    if (in == nullptr)
        return false;

    AudioFile dest(target, 0);
    return decodeOggVorbis(*in, dest);
}

//==============================================================================
OggAudioFileReader::OggAudioFileReader(InputStream* source)
    : AudioFileReader(source), decoder(new Decoder()), reservoir(new SampleBuffer(2, 2048))
{
    // Vorbis has no bit depth of its own. This nominal value matches the depth decodeOggVorbis
    // writes, while read still delivers full 32-bit words.
    bitsPerSample = 16;

    if (input == nullptr)
        return;

    // The order is fixed by ov_callbacks: read, seek, close, tell.
    const ov_callbacks callbacks = { readCallback, seekCallback, closeCallback, tellCallback };
    if (ov_open_callbacks(input, &decoder->file, nullptr, 0, callbacks) != 0)
        return;

    decoder->isOpen = true;

    const vorbis_info* info = ov_info(&decoder->file, -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1)
        return;

    // For a stream that cannot seek, the total is a negative error code, which the clamp below
    // turns into a length of 0. Lengths beyond an int are cut to INT_MAX.
    const ogg_int64_t total = ov_pcm_total(&decoder->file, -1);
    numChannels = info->channels;
    lengthInSamples = (int) std::max<ogg_int64_t>(0, std::min<ogg_int64_t>(total, INT_MAX));
    reservoir->setSize(numChannels, std::max(1, std::min(lengthInSamples, 2048)));
    // Set last, so that each earlier return leaves the rate at 0.0 and the stream counts as
    // unplayable.
    sampleRate = (double) info->rate;
}

OggAudioFileReader::~OggAudioFileReader()
{
    decoder.reset(); // before the base deletes the stream it reads
}

// Moves the reservoir so that it covers the request plus a short lead-in, and never makes it
// shorter than it already is. With 2048 samples of room, a request for 512 at 1000 loads 968 to
// 3015; following reads at 1512 and 2024 are then served without decoding, and the one at 2536
// refills. Near the file's start the lead-in is cut to what exists, and the extra length goes to
// the end.
void OggAudioFileReader::refill(int startSample, int numSamples)
{
    ++numRefills;
    reservoirStart = std::max(0, startSample - refillLeadIn);
    reservoirLength = std::max(numSamples + refillLeadIn, reservoir->getNumSamples());
    reservoir->setSize(numChannels, reservoirLength, false);

    if (reservoir->getNumSamples() != reservoirLength || reservoir->getNumChannels() != numChannels)
    {
        reservoirLength = 0; // refused: nothing is held
        return;
    }

    OggVorbis_File& vf = decoder->file;
    int filled = 0;

    // Seeking is costly, so it is skipped when the decoder already stands at the wanted sample. If
    // the seek fails, nothing is filled and the whole range becomes silence.
    if (ov_pcm_tell(&vf) == reservoirStart || ov_pcm_seek(&vf, reservoirStart) == 0)
    {
        // every channel is decoded, whichever the read asked for, so that a
        // later read of another channel inside this range is right
        while (filled < reservoirLength)
        {
            float** pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&vf, &pcm, reservoirLength - filled, &link);

            // A hole is a gap in the data that decoding can continue past. Zero is the end of the
            // stream and other negative values are errors; both stop the loop.
            if (n == OV_HOLE)
                continue;
            if (n <= 0)
                break;

            // a chained stream's later links may have fewer channels
            const vorbis_info* info = ov_info(&vf, link);
            // Channels the link lacks are filled with silence, and channels beyond numChannels are
            // dropped.
            const int linkChannels = info != nullptr ? info->channels : 0;
            const int count = (int) std::min<long>(n, reservoirLength - filled);

            for (int c = 0; c < numChannels; ++c)
            {
                float* d = reservoir->getWritePointer(c, filled);
                if (c < linkChannels)
                    std::memcpy(d, pcm[c], sizeof(float) * (size_t) count);
                else
                    std::memset(d, 0, sizeof(float) * (size_t) count);
            }

            filled += count;
        }
    }

    // Past the end of the stream or after an error the buffer would still hold older samples, so
    // the rest is silenced. The range still counts as held, which keeps reads there from decoding
    // again.
    if (filled < reservoirLength)
        reservoir->clearRange(filled, reservoirLength - filled);
}

int OggAudioFileReader::floatToSample(float v) noexcept
{
    if (v >= 1.0f)
        return 2147483647;
    if (v <= -1.0f)
        return -2147483647 - 1;
    if (v != v)
        return 0;
    return (int) std::lround((double) v * 2147483648.0);
}

// Fills the destinations stretch by stretch, refilling the reservoir as needed. Samples that
// cannot be decoded come out as zeros and the answer is still true; it is false only for a
// negative count, or for a nonzero count without destinations. Either destination may be null. For
// a mono stream the second is not used, since the reservoir has no such channel.
bool OggAudioFileReader::read(int** destChannels, int startSample, int numSamples)
{
    if (destChannels == nullptr || numSamples <= 0)
        return numSamples == 0;

    int* dest[2] = { destChannels[0], numChannels > 1 ? destChannels[1] : nullptr };
    int offset = 0;

    // nothing lies before the file's start
    if (startSample < 0)
    {
        // Reading 512 samples from -100 gives 100 zeros and then the file's first 412 samples. The
        // start is widened before it is negated because the lowest int has no positive
        // counterpart.
        const int zeros = (int) std::min<int64>(-(int64) startSample, numSamples);
        for (int* d : dest)
            if (d != nullptr)
                std::memset(d, 0, sizeof(int) * (size_t) zeros);
        offset = zeros;
        startSample = 0;
    }

    // a refill holds every channel: wide files refill in shorter stretches
    const int stretch = std::max(2048, std::min(maxRefillSamples, (1 << 21) / std::max(1, numChannels)));

    while (offset < numSamples)
    {
        const int n = std::min(numSamples - offset, stretch);

        // The sums are made in 64 bits because a start near INT_MAX plus a length would overflow
        // an int.
        if ((int64) startSample < reservoirStart || (int64) startSample + n > (int64) reservoirStart + reservoirLength)
            refill(startSample, n);

        const int from = startSample - reservoirStart;
        // Tested again after the refill, which leaves a length of 0 when the buffer refused its
        // size.
        const bool held = reservoirLength > 0 && from >= 0 && (int64) from + n <= reservoirLength;

        for (int c = 0; c < 2; ++c)
        {
            if (dest[c] == nullptr)
                continue;

            if (!held)
            {
                std::memset(dest[c] + offset, 0, sizeof(int) * (size_t) n);
                continue;
            }

            const float* src = reservoir->getReadPointer(c, from);
            for (int i = 0; i < n; ++i)
                dest[c][offset + i] = floatToSample(src[i]);
        }

        offset += n;
        if ((int64) startSample + n > INT_MAX)
            break;
        startSample += n;
    }

    return true;
}

//==============================================================================
bool encodeToOggVorbis(AudioFile& source, OutputStream& dest, float quality)
{
    const int length = source.getLengthInSamples();
    AudioFileFormat* sourceFormat = source.getFormat();

    if (sourceFormat != nullptr && sourceFormat->getFormatName() == "Ogg-Vorbis file")
    {
        // Four bytes per sample frame is the size as 16-bit stereo. One million frames at quality
        // 0.5 are estimated at 500000 bytes: a source of 600000 bytes is copied, as its limit is
        // 480000, while one of 700000 has a limit of 560000 and is encoded again.
        const int64 bytes = (int64) length * 4;
        const int64 estimate = quality <= 0.25f || quality == 0.75f ? bytes / 16
                               : quality < 0.75f                    ? bytes / 8
                                                                    : bytes / 4;

        // re-encoding would not save a fifth: the file goes as it is
        if (estimate > (int64) ((double) source.getFile().getSize() * 0.8))
        {
            source.closeStreams();
            std::unique_ptr<FileInputStream> in(source.getFile().createInputStream());
            if (in == nullptr)
                return false;

            const int64 size = in->getTotalLength();
            // A short copy counts as a failure, and flush is then not reached.
            return dest.writeFromInputStream(*in, -1) == size && dest.flush();
        }
    }

    const int channels = source.getNumChannels();
    vorbis_info vi;
    vorbis_info_init(&vi);

    // The encoder refuses combinations of rate and channels it has no setup for. Nothing has been
    // written to dest by then, but the info must still be cleared.
    if (channels < 1
        || vorbis_encode_init_vbr(&vi, channels, (long) source.getSampleRate(), std::clamp(quality, 0.0f, 1.0f)) != 0)
    {
        vorbis_info_clear(&vi);
        return false;
    }

    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "Brevalune");

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);

    ogg_stream_state os;
    // Ogg tells logical streams apart by serial number, so a random one keeps files distinct when
    // they are chained or multiplexed.
    ogg_stream_init(&os, RandomGenerator::getSystemRandom().nextInt());

    bool ok = true;
    {
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comments);
        ogg_stream_packetin(&os, &codebooks);

        ogg_page page;
        // Flush, unlike pageout, forces out pages that are not full. Vorbis requires the audio to
        // begin on a fresh page after the three headers.
        while (ok && ogg_stream_flush(&os, &page) != 0)
            ok = writePage(dest, page);
    }

    constexpr int blockSize = 2048;
    SampleBuffer buffer(channels, blockSize);
    int position = 0;
    bool endOfStream = false;

    while (ok && !endOfStream)
    {
        // A length of 5000 gives blocks of 2048, 2048 and 904, and then 0, which takes the branch
        // that ends the stream.
        const int n = std::min(blockSize, length - position);

        if (n > 0)
        {
            buffer.clear(); // channels past the second are not read: silence
            source.readIntoBuffer(position, n, buffer, 0, true, true);
            float** analysis = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                std::memcpy(analysis[c], buffer.getReadPointer(c), sizeof(float) * (size_t) n);
            vorbis_analysis_wrote(&vd, n);
            position += n;
        }
        else
        {
            // Writing zero samples tells the encoder that the input is over. It then marks its
            // last packet, and the page carrying that mark is what ends the outer loop.
            vorbis_analysis_wrote(&vd, 0);
        }

        // The encoder looks ahead, so one block of input may yield no analysis block, or several.
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            // No packet is taken here: it comes from the bitrate manager, through the two calls
            // that follow.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);

            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet) != 0)
            {
                ogg_stream_packetin(&os, &packet);

                ogg_page page;
                // A page comes out only once enough data has gathered or the stream ends; until
                // then the packets wait in the stream state.
                while (ok && !endOfStream && ogg_stream_pageout(&os, &page) != 0)
                {
                    ok = writePage(dest, page);
                    endOfStream = ogg_page_eos(&page) != 0;
                }
            }
        }
    }

    // The info goes last because the analysis state refers to it, and the block goes before the
    // state it was made from.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);

    // The flush stands first so that it also runs after a failed write.
    return dest.flush() && ok;
}

//==============================================================================
namespace
{

/** The library states of one decoding run, cleared in the right order
    whichever step it ended at. */
struct VorbisDecodeState
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    // Each flag is set once its group is initialised. The destructor clears only those groups, so
    // decodeOggVorbis can return at any step.
    bool streamStarted = false, headersStarted = false, synthesisStarted = false;

    VorbisDecodeState() { ogg_sync_init(&sync); }

    ~VorbisDecodeState()
    {
        // Synthesis goes before the info it was built on; the sync state exists from the
        // constructor on and needs no flag.
        if (synthesisStarted)
        {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (streamStarted)
            ogg_stream_clear(&stream);
        if (headersStarted)
        {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        ogg_sync_clear(&sync);
    }

    /** Reads up to 4096 more bytes into the sync state; the count read. */
    int readMore(InputStream& source)
    {
        char* buffer = ogg_sync_buffer(&sync, 4096);
        // A read error counts as the end of the input. The count is reported even when it is 0,
        // which leaves the sync state unchanged.
        const int bytes = buffer != nullptr ? std::max(0, source.read(buffer, 4096)) : 0;
        ogg_sync_wrote(&sync, bytes);
        return bytes;
    }
};

} // namespace

bool decodeOggVorbis(InputStream& source, AudioFile& dest)
{
    VorbisDecodeState s;
    ogg_page page;
    ogg_packet packet;

    // The first page must lie whole within this one read. Vorbis puts its small identification
    // header alone on that page.
    const int firstBytes = s.readMore(source);
    if (ogg_sync_pageout(&s.sync, &page) != 1)
        return firstBytes < 4096; // nothing at all, or not an Ogg stream

    ogg_stream_init(&s.stream, ogg_page_serialno(&page));
    s.streamStarted = true;
    vorbis_info_init(&s.info);
    vorbis_comment_init(&s.comment);
    s.headersStarted = true;

    if (ogg_stream_pagein(&s.stream, &page) < 0 || ogg_stream_packetout(&s.stream, &packet) != 1
        || vorbis_synthesis_headerin(&s.info, &s.comment, &packet) < 0)
        return false;

    // The count starts at 1 because the identification header has been taken above; the comment
    // and codebook headers remain and may span several pages. A negative result means bytes were
    // skipped to find a page, so the loop simply tries again.
    for (int headers = 1; headers < 3;)
    {
        const int result = ogg_sync_pageout(&s.sync, &page);

        if (result == 1)
        {
            ogg_stream_pagein(&s.stream, &page);
            while (headers < 3)
            {
                const int got = ogg_stream_packetout(&s.stream, &packet);
                if (got == 0)
                    break;
                if (got < 0 || vorbis_synthesis_headerin(&s.info, &s.comment, &packet) < 0)
                {
                    Logger::writeToLog("Ogg-Vorbis stream with a corrupt header");
                    return false;
                }
                ++headers;
            }
        }
        else if (result == 0 && s.readMore(source) == 0)
        {
            Logger::writeToLog("Ogg-Vorbis stream ends inside its headers");
            return false;
        }
    }

    if (vorbis_synthesis_init(&s.dsp, &s.info) != 0)
        return false;
    vorbis_block_init(&s.dsp, &s.block);
    s.synthesisStarted = true;

    const int channels = s.info.channels;
    AudioFormatManager* manager = AudioFormatManager::getInstance();
    AudioFileFormat* format = manager != nullptr ? manager->findFormatForFile(dest.getFile()) : nullptr;

    // The output is opened only after all three headers are accepted, because channels and rate
    // come from them.
    if (!dest.openForWriting(format, channels, (double) s.info.rate, 16))
        return false;

    SampleBuffer buffer(channels, 4096);
    bool endOfStream = false, ok = true;

    // The inner loop uses up every page already buffered, and the outer one then fetches more
    // bytes. Both end at the last page or at the first failed write.
    while (!endOfStream && ok)
    {
        while (!endOfStream && ok)
        {
            const int result = ogg_sync_pageout(&s.sync, &page);
            if (result == 0)
                break;
            if (result < 0)
                continue; // a gap in the data: decoding goes on after it

            if (ogg_page_serialno(&page) != s.stream.serialno)
                continue; // another logical stream

            ogg_stream_pagein(&s.stream, &page);

            for (;;)
            {
                const int got = ogg_stream_packetout(&s.stream, &packet);
                if (got == 0)
                    break;
                // Packets were lost here; the next call goes on with those that follow.
                if (got < 0)
                    continue;

                // A packet that is not valid audio is skipped and adds no samples.
                if (vorbis_synthesis(&s.block, &packet) == 0)
                    vorbis_synthesis_blockin(&s.dsp, &s.block);

                float** pcm = nullptr;
                int samples;
                while (ok && (samples = vorbis_synthesis_pcmout(&s.dsp, &pcm)) > 0)
                {
                    buffer.setSize(channels, samples);
                    // The buffer may refuse a size, and copying would then run past its end.
                    if (buffer.getNumSamples() != samples)
                    {
                        ok = false;
                        break;
                    }
                    for (int c = 0; c < channels; ++c)
                        std::memcpy(buffer.getWritePointer(c), pcm[c], sizeof(float) * (size_t) samples);

                    ok = dest.appendFromBuffer(buffer, samples);
                    // Tells the decoder how many samples were used; without this, pcmout would
                    // hand out the same ones again.
                    vorbis_synthesis_read(&s.dsp, samples);
                }
            }

            endOfStream = ogg_page_eos(&page) != 0;
        }

        // No more bytes before the last page was seen: endOfStream stays false, and so does the
        // result.
        if (!endOfStream && ok && s.readMore(source) == 0)
            break;
    }

    if (!endOfStream)
        Logger::writeToLog("Ogg-Vorbis stream ends before its last page");

    // what was decoded stays in the file, complete, even when the answer is false
    const bool finished = dest.finishWriting();
    return ok && endOfStream && finished;
}

//==============================================================================
float estimateOggVorbisQuality(const File& oggFile)
{
    OggAudioFileFormat format;
    // The reader takes over the released stream. A null stream gives a null reader.
    std::unique_ptr<AudioFileReader> reader(format.createReaderFor(oggFile.createInputStream().release()));
    if (reader == nullptr)
        return 0.0f;

    const int64 words = oggFile.getSize() / 4;
    if (words <= 0)
        return 1.0f;

    // Samples per four bytes, which for 16-bit stereo is the compression factor. Ten seconds at
    // 44100 are 441000 samples: 100000 bytes give 17.6 and quality 0.0, 160000 give 11.0 and 0.5,
    // and 320000 give 5.5 and 1.0.
    const double ratio = (double) reader->lengthInSamples / (double) words;
    return ratio > 12.0 ? 0.0f : ratio > 6.0 ? 0.5f : 1.0f;
}
