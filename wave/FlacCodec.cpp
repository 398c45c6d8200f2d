/*
 * Encodes an AudioFile to a FLAC stream and decodes one back, through libFLAC's callback
 * interface. The base classes hold the library object for the length of one encode() or decode()
 * call; their static callbacks get the C++ object back from the client data pointer and call its
 * virtual methods, which the File classes implement over streams and audio files. Samples pass
 * between the two layers left-justified in 32 bits and are shifted to or from the stream's own
 * depth next to the library. An exception thrown under a callback is caught there and leaves a
 * flag for the driving method.
 */
#include "wave/FlacCodec.h"

#include "library/core/Application.h"
#include "library/core/Logger.h"
#include "library/gui/AlertWindow.h"
#include "misc/Log.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <atomic>
#include <climits>

using namespace VOKA;

namespace
{

void quitApplication() { VOKAApplication::quit(true); }

std::atomic<void (*)()> quitHandler { quitApplication };

// A depth and not a flag, so that the end of an inner ScopedFlacErrorsFailOnly does not cancel an
// outer one: going 1, 2, 1 the errors still fail only the stream, until the count is back at 0.
// Being thread-local, it leaves codec errors on other threads fatal.
thread_local int errorsFailOnlyDepth = 0;

/** Data may be corrupt after the codec broke inside: the user is told and
    the application ends. */
bool reportFatalCodecError(const char* sourceFile, int line)
{
    logException(sourceFile, line);
    // The exception is logged in both cases; inside a scope the alert and the quit are left out.
    // The answer is false either way, so encode() and decode() can return this call directly.
    if (errorsFailOnlyDepth > 0)
        return false;
    AlertWindow::showMessageBox(2, "Fatal error",
                                "The FLAC compression codec has caused an internal error - Brevalune will have to "
                                "quit in case this has caused any data corruption",
                                "ok");
    quitHandler.load()();
    return false;
}

} // namespace

// Must end on the thread that made it, since both ends change that thread's own counter.
ScopedFlacErrorsFailOnly::ScopedFlacErrorsFailOnly() { ++errorsFailOnlyDepth; }
ScopedFlacErrorsFailOnly::~ScopedFlacErrorsFailOnly() { --errorsFailOnlyDepth; }

void setFlacFatalErrorQuitHandler(void (*handler)())
{
    quitHandler.store(handler != nullptr ? handler : quitApplication);
}

//==============================================================================
struct FlacEncoder::Callbacks
{
    static FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                uint32_t, uint32_t, void* clientData)
    {
        auto* owner = static_cast<FlacEncoder*>(clientData);

        // no exception may unwind through the library
        try
        {
            // writeBytes takes an int, so a larger block is refused rather than cut. The fatal
            // status makes the library's process or finish call fail, which ends encode().
            if (bytes <= (size_t) INT_MAX && owner->writeBytes(buffer, (int) bytes))
                return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        }
        catch (...)
        {
            owner->exceptionCaught = true;
        }

        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    static void metadata(const FLAC__StreamEncoder*, const FLAC__StreamMetadata*, void*)
    {
        // the stream information written at the start stays as it is
    }
};

FlacEncoder::FlacEncoder(int channels, int rate, int bits)
    : numChannels(channels), sampleRate(rate), bitsPerSample(bits)
{}

FlacEncoder::~FlacEncoder() = default;

bool FlacEncoder::encode()
{
    FLAC__StreamEncoder* encoder = nullptr;
    exceptionCaught = false;

    try
    {
        if (numChannels < 1 || numChannels > 2)
        {
            Logger::writeToLog("FLAC encoding takes one or two channels");
            return false;
        }

        // Sources deeper than 24 bits are encoded at 24 and lose their low bits: for a 32-bit
        // source the shift below is 8.
        const int encoderBits = std::min(24, bitsPerSample);
        encoder = FLAC__stream_encoder_new();
        if (encoder == nullptr)
            return false;

        FLAC__stream_encoder_set_do_mid_side_stereo(encoder, numChannels == 2);
        FLAC__stream_encoder_set_loose_mid_side_stereo(encoder, numChannels == 2);
        FLAC__stream_encoder_set_channels(encoder, (uint32_t) numChannels);
        FLAC__stream_encoder_set_bits_per_sample(encoder, (uint32_t) std::max(0, encoderBits));
        FLAC__stream_encoder_set_sample_rate(encoder, (uint32_t) std::max(0, sampleRate));
        FLAC__stream_encoder_set_blocksize(encoder, blockSize);
        FLAC__stream_encoder_set_do_escape_coding(encoder, true);

        // No seek or tell callback is given, so the library writes strictly forwards and cannot go
        // back to fill in totals in the header.
        if (FLAC__stream_encoder_init_stream(encoder, Callbacks::write, nullptr, nullptr, Callbacks::metadata, this)
            != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        {
            FLAC__stream_encoder_delete(encoder);
            return false;
        }

        int left[blockSize], right[blockSize];
        int* channels[2] = { left, right };
        // the words the encoder takes are right-justified at its own depth
        const int shift = 32 - encoderBits;

        while (!isFinished())
        {
            // A source with nothing left ends the loop even if isFinished() has not said so; the
            // samples taken until then are still finished as a stream.
            const int n = readSamples(channels, blockSize);
            if (n <= 0)
                break;

            // At 16 bits the shift is 16, so a left-justified 65536 becomes 1 and -65536 becomes
            // -1.
            for (int i = 0; i < n; ++i)
            {
                left[i] >>= shift;
                right[i] >>= shift;
            }

            const FLAC__int32* const buffers[2] = { left, right };
            if (!FLAC__stream_encoder_process(encoder, buffers, (uint32_t) n))
            {
                FLAC__stream_encoder_delete(encoder); // unfinished: nothing more is written
                return exceptionCaught ? reportFatalCodecError(__FILE__, __LINE__) : false;
            }
        }

        // Finishing writes out the samples the library still holds, so the write callback can fail
        // or throw even here; that is why the exception flag is looked at again afterwards.
        const bool finished = FLAC__stream_encoder_finish(encoder) != 0;
        FLAC__stream_encoder_delete(encoder);

        if (exceptionCaught)
            return reportFatalCodecError(__FILE__, __LINE__);

        return finished;
    }
    catch (...)
    {
        if (encoder != nullptr)
            FLAC__stream_encoder_delete(encoder);
        return reportFatalCodecError(__FILE__, __LINE__);
    }
}

//==============================================================================
struct FlacDecoder::Callbacks
{
    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* clientData)
    {
        auto* owner = static_cast<FlacDecoder*>(clientData);

        if (owner->errorOccurred)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

        try
        {
            // On entry *bytes is the room in the buffer, on return the number of bytes filled in.
            // A count of 0 or less ends the stream.
            const int n = owner->readBytes(buffer, (int) std::min<size_t>(*bytes, INT_MAX));
            *bytes = (size_t) std::max(0, n);
            owner->bytesDelivered += *bytes;
            return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        catch (...)
        {
            owner->exceptionCaught = owner->errorOccurred = true;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
    }

    /** How far the library has been given bytes: with it the library can
        say where its last whole frame ended. */
    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* position, void* clientData)
    {
        *position = static_cast<FlacDecoder*>(clientData)->bytesDelivered;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    // The library works out the decode position from tell() less the bytes it still holds unread:
    // with 9000 delivered and 400 unread, 8600 is noted. Called as a block or frame is handed
    // over, this gives the end of that piece.
    static void noteWholeEnd(const FLAC__StreamDecoder* decoder, FlacDecoder& owner)
    {
        FLAC__uint64 end = 0;
        if (FLAC__stream_decoder_get_decode_position(decoder, &end))
            owner.lastWholeEnd = end;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* clientData)
    {
        auto* owner = static_cast<FlacDecoder*>(clientData);
        noteWholeEnd(decoder, *owner);

        if (owner->errorOccurred)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        // each frame says its own depth; the stream information may differ or be missing
        const int bits = (int) frame->header.bits_per_sample;
        if (bits < 1 || bits > 32)
        {
            Logger::writeToLog("FLAC frame with an impossible sample size");
            owner->errorOccurred = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        const int numSamples = (int) frame->header.blocksize;
        const int channels = std::min(2, (int) frame->header.channels);
        const int shift = 32 - bits;
        int* dest[2] = { nullptr, nullptr };

        try
        {
            for (int c = 0; c < channels; ++c)
            {
                auto& samples = owner->frameSamples[c];
                // The buffers only grow and are kept for the next frame, so size() can exceed this
                // frame's length; numSamples is the count to use.
                if ((int) samples.size() < numSamples)
                    samples.resize((size_t) numSamples);

                // A 12-bit sample of 1 is shifted by 20 to 1048576. The cast to unsigned is there
                // because shifting a negative int left was undefined before C++20.
                for (int i = 0; i < numSamples; ++i)
                    samples[(size_t) i] = (int) ((uint32_t) buffer[c][i] << shift);

                dest[c] = samples.data();
            }

            if (owner->writeSamples(dest, numSamples))
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        catch (...)
        {
            owner->exceptionCaught = true;
        }

        owner->errorOccurred = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    static void metadata(const FLAC__StreamDecoder* decoder, const FLAC__StreamMetadata* block, void* clientData)
    {
        auto* owner = static_cast<FlacDecoder*>(clientData);
        noteWholeEnd(decoder, *owner);

        if (owner->errorOccurred || block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        const auto& info = block->data.stream_info;
        owner->bitsPerSample = (int) info.bits_per_sample;

        try
        {
            // This callback returns nothing to the library, so a refusal is passed on by the flag,
            // which the next read or write callback answers with an abort.
            if (!owner->streamInfoFound((int) info.channels, (int) info.sample_rate, (int) info.bits_per_sample))
                owner->errorOccurred = true;
        }
        catch (...)
        {
            owner->exceptionCaught = owner->errorOccurred = true;
        }
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* clientData)
    {
        // The library can go on to look for the next good frame after an error; the flag makes
        // decode() fail all the same.
        static_cast<FlacDecoder*>(clientData)->errorOccurred = true;
    }
};

FlacDecoder::FlacDecoder() = default;
FlacDecoder::~FlacDecoder() = default;

bool FlacDecoder::decode()
{
    FLAC__StreamDecoder* decoder = nullptr;
    exceptionCaught = false;

    try
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return false;

        bool ok = false;

        bytesDelivered = lastWholeEnd = 0;
        // By default only the stream information block is reported. Asking for all blocks lets
        // noteWholeEnd move past tags and padding too, so a stream that ends with such a block is
        // not taken for one that was cut.
        FLAC__stream_decoder_set_metadata_respond_all(decoder);

        if (FLAC__stream_decoder_init_stream(decoder, Callbacks::read, nullptr, Callbacks::tell, nullptr, nullptr,
                                             Callbacks::write, Callbacks::metadata, Callbacks::error, this)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) != 0 && !errorOccurred;

            // a stream cut inside a frame ends without an error from the
            // library: bytes are left over after the last whole block or frame
            if (ok && lastWholeEnd != bytesDelivered)
            {
                Logger::writeToLog("FLAC stream ends inside a frame");
                ok = false;
            }
        }

        FLAC__stream_decoder_finish(decoder);
        FLAC__stream_decoder_delete(decoder);

        if (exceptionCaught)
            return reportFatalCodecError(__FILE__, __LINE__);

        return ok;
    }
    catch (...)
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete(decoder);
        return reportFatalCodecError(__FILE__, __LINE__);
    }
}

//==============================================================================
FileFlacEncoder::FileFlacEncoder(AudioFile& sourceFile, OutputStream& out)
    : FlacEncoder(sourceFile.getNumChannels(), (int) sourceFile.getSampleRate(), sourceFile.getBitsPerSample()),
      output(&out), source(&sourceFile), baseOffset(out.getPosition())
{}

bool FileFlacEncoder::encodeAudioFile(AudioFile& source, OutputStream& output)
{
    if (source.isFloatingPoint())
    {
        Logger::writeToLog("FLAC encoding takes integer samples only");
        return false;
    }

    FileFlacEncoder encoder(source, output);
    const bool ok = encoder.encode();
    // flush() stands first so that it runs even when encoding failed.
    return output.flush() && ok;
}

int FileFlacEncoder::readSamples(int** destChannels, int maxSamples)
{
    // For 5000 samples, blocks of 2048 give 2048, 2048 and 904; past the end the count is held at
    // 0.
    const int n = std::max(0, std::min(maxSamples, source->getLengthInSamples() - readPosition));
    if (n > 0)
        source->readSamples(readPosition, n, destChannels);
    readPosition += n;
    return n;
}

bool FileFlacEncoder::isFinished() { return readPosition >= source->getLengthInSamples(); }

int FileFlacEncoder::getWritePosition() { return writePosition; }

void FileFlacEncoder::seekOutput(int position)
{
    // Positions count from where the output stood at construction: with a base of 100, position 8
    // is byte 108 of the stream.
    output->setPosition(baseOffset + position);
    writePosition = position;
}

bool FileFlacEncoder::writeBytes(const void* data, int numBytes)
{
    if (!output->write(data, numBytes))
        return false;

    writePosition += numBytes;
    return true;
}

//==============================================================================
FileFlacDecoder::FileFlacDecoder(InputStream& in, AudioFile& dest) : input(&in), destination(&dest) {}

bool FileFlacDecoder::decodeToAudioFile(InputStream& input, AudioFile& destination)
{
    // The destination is not opened here but by streamInfoFound during decoding, once channels,
    // rate and depth are known.
    FileFlacDecoder decoder(input, destination);
    return decoder.decode();
}

int FileFlacDecoder::readBytes(void* buffer, int maxBytes) { return input->read(buffer, maxBytes); }

bool FileFlacDecoder::isExhausted() { return input->isExhausted(); }

bool FileFlacDecoder::streamInfoFound(int channels, int rate, int bits)
{
    // The destination's file, not the FLAC data, decides the format; without a manager or a match
    // decoding stops.
    AudioFormatManager* manager = AudioFormatManager::getInstance();
    AudioFileFormat* format = manager != nullptr ? manager->findFormatForFile(destination->getFile()) : nullptr;
    if (format == nullptr)
        return false;

    // depths the format cannot write (12, 20 bits...) go into the next one up
    int depth = bits;
    // With 8, 16 and 24 offered, 12 becomes 16 and 20 becomes 24. Without a match the stream's own
    // depth is passed on unchanged.
    for (int offered : format->getPossibleBitDepths())
        if (offered >= bits && offered <= 24) // offered in rising order
        {
            depth = offered;
            break;
        }

    return destination->openForWriting(format, channels, (double) rate, depth);
}

bool FileFlacDecoder::writeSamples(int** channels, int numSamples)
{
    return destination->appendRaw(const_cast<const int**>(channels), numSamples);
}
