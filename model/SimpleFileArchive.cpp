/*
 * Stores files in a single archive file and unpacks them again. The file holds an 8-byte header
 * (the tag, then the offset of the index), the entry data and the index. The constructor loads the
 * index. addEntry writes data at writePosition but changes the entry list just in memory, until
 * writeIndex, run at the latest by the destructor, writes that list to the file and points the
 * header at it. Extraction opens its own stream on the byte range of an entry and picks the
 * decoder from the ending of the stored name.
 */
#include "model/SimpleFileArchive.h"

#include "library/core/BufferedInputStream.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/GZIPCompressorOutputStream.h"
#include "library/core/GZIPDecompressorInputStream.h"
#include "library/core/Logger.h"
#include "library/core/TemporaryFile.h"
#include "library/core/MessageManager.h"
#include "library/gui/AlertWindow.h"
#include "misc/Utilities.h"
#include "model/ExtractionTask.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/FlacCodec.h"
#include "wave/OggAudioFileFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
constexpr int fileBufferSize = 32768;
constexpr int questionIcon = 3;
constexpr int copyBlockSize = 8192;
// Up to this size addEntry uses gzip in place of an audio codec: 16384 bytes still go to gzip,
// 16385 to the codec asked for.
constexpr int smallFileSize = 16384;
// Offsets and lengths are stored as signed 32-bit numbers, so 2147483647 is the last position they
// can hold.
constexpr int64 largestArchive = 0x7fffffff;
int64 maximumArchiveSize = largestArchive;

String baseOf(const String& name)
{
    const int dot = name.lastIndexOfChar('.');
    return dot < 0 ? String() : name.substring(0, dot);
}

bool copyStream(InputStream& in, OutputStream& out)
{
    std::vector<char> block(copyBlockSize);
    for (;;)
    {
        const int n = in.read(block.data(), copyBlockSize);
        if (n <= 0)
            return true;
        if (!out.write(block.data(), n))
            return false;
    }
}

// The length plus one takes the closing zero along, which is where readText stops. The write
// stands before ok so that it is tried even after an earlier failure, while ok, once false, stays
// false.
void writeText(OutputStream& out, const String& text, bool& ok)
{
    ok = out.write(text.toCString(), text.length() + 1) && ok;
}

// Lowest byte first, whatever the machine's own order: 258 becomes 2, 1, 0, 0, as readInt expects.
void writeInt(OutputStream& out, int value, bool& ok)
{
    const unsigned char bytes[4] = { (unsigned char) value, (unsigned char) (value >> 8), (unsigned char) (value >> 16),
                                     (unsigned char) (value >> 24) };
    ok = out.write(bytes, 4) && ok;
}

// Reads the index from outside bytes: every read is checked against what is
// left before the index's end (the file's end), so no count or text can run
// past it.
class IndexReader
{
public:
    IndexReader(InputStream& in, int64 bytesLeft) : in(in), left(bytesLeft) {}

    bool readInt(int& value)
    {
        unsigned char b[4];
        if (left < 4 || in.read(b, 4) != 4)
            return false;
        left -= 4;
        value = (int) ((unsigned) b[0] | ((unsigned) b[1] << 8) | ((unsigned) b[2] << 16) | ((unsigned) b[3] << 24));
        return true;
    }

    // The two bytes form a signed number: 255, 255 gives -1, which readIndex rejects as a count.
    bool readShort(int& value)
    {
        unsigned char b[2];
        if (left < 2 || in.read(b, 2) != 2)
            return false;
        left -= 2;
        value = (short) (b[0] | (b[1] << 8));
        return true;
    }

    bool readText(String& text)
    {
        std::string bytes;
        for (;;)
        {
            char c;
            if (left < 1 || in.read(&c, 1) != 1)
                return false;
            --left;
            if (c == 0)
                break;
            bytes.push_back(c);
        }
        text = String(bytes.c_str());
        return true;
    }

    int64 bytesLeft() const noexcept { return left; }

private:
    InputStream& in;
    int64 left;
};

// Creates the file afresh, never through a symbolic link; -1 on failure.
int createExclusively(const File& f)
{
    return ::open(f.fullPath.toCString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// fsync flushes the file itself, so a fresh descriptor also covers what an earlier stream has
// written and closed. close stands first in the result so that the descriptor is released even
// when fsync failed.
bool syncFile(const File& f)
{
    const int fd = ::open(f.fullPath.toCString(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool isSymbolicLink(const File& f)
{
    struct stat st;
    return ::lstat(f.fullPath.toCString(), &st) == 0 && S_ISLNK(st.st_mode);
}
// Lives on the stack of the asking thread, which waits while the message thread fills in the
// answer. The initial 0 reads as cancel.
struct OverwriteQuestion
{
    File dest;
    int answer = 0;
};

void* askOnMessageThread(void* parameter)
{
    auto* q = static_cast<OverwriteQuestion*>(parameter);
    q->answer = AlertWindow::showYesNoCancelBox(questionIcon, "Unpacking archive",
                                                "The file " + q->dest.fullPath
                                                    + " already exists - do you want to overwrite it?",
                                                "overwrite", "leave existing", "cancel");
    return q;
}

// 1 overwrite, 2 leave existing, 0 cancel. Asked from the task thread, the
// box runs on the message thread while the task waits; a quitting
// application answers cancel.
int askAboutOverwriting(const File& dest)
{
    OverwriteQuestion q { dest };
    if (MessageManager::getInstance()->runOnMessageThread(askOnMessageThread, &q) == nullptr)
        return 0;
    return q.answer;
}
} // namespace

//==============================================================================
SimpleFileArchive::SimpleFileArchive(const File& f, int t) : file(f), tag(t) { readIndex(); }

SimpleFileArchive::~SimpleFileArchive()
{
    if (!writeIndex())
        Logger::writeToLog("Archive: the index of " + file.fullPath + " could not be written");
    entries.clear(true);
}

// The limit is shared by every archive in the process; zero or a negative number restores the
// default.
void SimpleFileArchive::setMaximumArchiveSizeForTesting(int64 bytes)
{
    maximumArchiveSize = bytes > 0 ? bytes : largestArchive;
}

// Starts from the empty state and sets valid as the last step, so any early return leaves an
// archive without entries. addEntry then builds a new file in place of the old one.
void SimpleFileArchive::readIndex()
{
    valid = false;
    indexChanged = false;
    entries.clear(true);
    indexOffset = 8;
    writePosition = 8;
    appending = false;

    FileInputStream raw(file);
    if (raw.failedToOpen())
        return;

    const int64 fileSize = raw.getTotalLength();
    BufferedInputStream in(&raw, fileBufferSize, false);
    IndexReader header(in, fileSize);
    int fileTag = 0, offset = 0;
    if (!header.readInt(fileTag) || fileTag != tag || !header.readInt(offset))
        return;
    if (offset < 8 || offset >= fileSize || !in.setPosition(offset))
        return;

    IndexReader index(in, fileSize - offset);
    int numEntries = 0;
    // each record takes at least 12 bytes: two offsets, two empty texts, a count
    if (!index.readInt(numEntries) || numEntries < 0 || numEntries > index.bytesLeft() / 12)
        return;

    // owns what it read until the whole index proved good
    struct Found : OwningArray<Entry>
    {
        ~Found() { clear(true); }
    } found;
    for (int i = 0; i < numEntries; ++i)
    {
        auto* e = new Entry();
        found.add(e);
        int numAttributes = 0;
        if (!index.readInt(e->dataOffset) || !index.readInt(e->dataLength) || !index.readText(e->name)
            || !index.readText(e->storedName) || !index.readShort(numAttributes))
            return;
        // Data must lie between the header and the index. The sum is made in 64 bits, since
        // 2147483647 + 1 would overflow an int.
        if (e->dataOffset < 8 || e->dataLength < 0 || (int64) e->dataOffset + e->dataLength > offset)
            return;
        // An attribute takes at least two bytes, the closing zeros of its key and value, so 10
        // bytes left allow 5 at the most.
        if (numAttributes < 0 || numAttributes > index.bytesLeft() / 2)
            return;
        for (int a = 0; a < numAttributes; ++a)
        {
            String key, value;
            if (!index.readText(key) || !index.readText(value))
                return;
            e->attributeKeys.add(key);
            e->attributeValues.add(value);
        }
    }

    for (auto* e : found)
        entries.add(e);
    // The entries belong to the archive now, so found lets go of them without deleting.
    found.clear(false);
    indexOffset = offset;
    // New data go behind the index just read, which stays whole while the header points at it. In
    // a file of 1000 bytes with its index at 900, an entry of 50 bytes lands at 1000 and the next
    // index at 1050.
    writePosition = fileSize;
    appending = true;
    valid = true;
}

File SimpleFileArchive::fileBeingWritten() const { return temporary != nullptr ? temporary->getFile() : file; }

bool SimpleFileArchive::writeIndex()
{
    if (!valid || !indexChanged)
        return true;

    const File target = fileBeingWritten();
    const int64 newIndexOffset = writePosition;
    bool ok = newIndexOffset <= maximumArchiveSize;
    if (ok)
    {
        FileOutputStream out(target, fileBufferSize);
        ok = !out.failedToOpen() && out.setPosition(newIndexOffset);
        writeInt(out, entries.size(), ok);
        for (auto* e : entries)
        {
            writeInt(out, e->dataOffset, ok);
            writeInt(out, e->dataLength, ok);
            writeText(out, e->name, ok);
            writeText(out, e->storedName, ok);
            const unsigned char count[2] = { (unsigned char) e->attributeKeys.size(),
                                             (unsigned char) (e->attributeKeys.size() >> 8) };
            ok = out.write(count, 2) && ok;
            for (int a = 0; a < e->attributeKeys.size(); ++a)
            {
                writeText(out, e->attributeKeys[a], ok);
                writeText(out, e->attributeValues[a], ok);
            }
        }
        ok = out.close() && ok;
    }

    // The new index must be on the disk before the header points at it.
    ok = ok && syncFile(target);
    if (ok)
    {
        FileOutputStream out(target, 16);
        ok = !out.failedToOpen() && out.setPosition(4);
        writeInt(out, (int) newIndexOffset, ok);
        ok = out.close() && ok && syncFile(target);
    }

    // A new archive takes its final name as the last step, so a failure before this leaves the
    // file at the target path as it was.
    if (ok && temporary != nullptr)
    {
        ok = temporary->overwriteTargetFileWithTemporary();
        if (ok)
            temporary.reset();
    }

    indexChanged = false;
    if (!ok)
    {
        Logger::writeToLog("Archive: could not write the index of " + file.fullPath);
        return false;
    }

    indexOffset = (int) newIndexOffset;
    writePosition = newIndexOffset;
    appending = true; // later entries go after this index
    return true;
}

String SimpleFileArchive::getEntryFileName(int index) const
{
    const Entry* e = entries[index];
    if (e == nullptr)
        return {};
    const int cut = std::max(e->name.lastIndexOfChar('/'), e->name.lastIndexOfChar('\\'));
    return e->name.substring(cut + 1);
}

// Reduces an entry name to a plain file name without any folder part: "../../a.wav" gives "a.wav".
// An empty result means refusal, as for "dir/", "..", a leading tilde or a control character.
// Bytes from 128 up pass, so UTF-8 names work.
String SimpleFileArchive::safeFileNameFor(const String& entryName)
{
    const int cut = std::max(entryName.lastIndexOfChar('/'), entryName.lastIndexOfChar('\\'));
    const String name = entryName.substring(cut + 1);
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar('~'))
        return {};
    for (const char* p = name.toCString(); *p != 0; ++p)
        if ((unsigned char) *p < 32 || *p == 127)
            return {};
    return name;
}

// The folder part is kept just for files below relativeTo; others are stored under their bare
// name.
bool SimpleFileArchive::addFile(const File& f, const File& relativeTo, int compression)
{
    String name = f.getFileName();
    if (f.isAChildOf(relativeTo))
        name = f.getRelativePathFrom(relativeTo).replaceChar('\\', '/');
    return addEntry(f, name, compression);
}

bool SimpleFileArchive::addEntry(const File& source, const String& name, int compression)
{
    if (compression != ArchiveCompression::none && source.getSize() <= smallFileSize)
        compression = ArchiveCompression::gzip;

    // Opened before anything is created, so a missing source does not start a new archive.
    FileInputStream in(source);
    if (in.failedToOpen())
        return false;

    if (!valid)
    {
        // A new archive, or one replacing a file that is not an archive:
        // built beside the target and renamed over it by writeIndex.
        temporary = std::make_unique<TemporaryFile>(file);
        if (temporary->failedToCreate())
        {
            temporary.reset();
            return false;
        }
        FileOutputStream out(temporary->getFile(), 16);
        bool ok = !out.failedToOpen();
        writeInt(out, tag, ok);
        // A placeholder that stands here until writeIndex puts in the real offset.
        writeInt(out, 8, ok);
        if (!out.close() || !ok)
        {
            temporary.reset();
            return false;
        }
        indexOffset = 8;
        writePosition = 8;
        appending = false;
        valid = true;
        indexChanged = true; // even an archive of no entries gets its index
    }

    if (writePosition > maximumArchiveSize)
        return false;

    auto entry = std::make_unique<Entry>();
    entry->name = name;
    // Equal names tell extractEntry to copy the bytes as they are. The packers below give
    // storedName an ending from which it picks the decoder.
    entry->storedName = name;
    entry->dataOffset = (int) writePosition;

    FileOutputStream out(fileBeingWritten(), fileBufferSize);
    if (out.failedToOpen() || !out.setPosition(writePosition))
        return false;

    bool ok = true;
    // The compressor writes to out without owning it and is gone before the end position is read
    // below. flush comes before hasFailed so that an error in the last block is seen too.
    auto writeCompressed = [&](InputStream& src) {
        entry->storedName = baseOf(name) + ".gz";
        GZIPCompressorOutputStream zip(&out, 9, false);
        ok = copyStream(src, zip) && zip.flush() && !zip.hasFailed();
    };

    switch (compression)
    {
        case ArchiveCompression::none: ok = copyStream(in, out) && out.flush(); break;

        case ArchiveCompression::flac:
        {
            AudioFile audio(source, 0);
            // Floating-point audio, samples of more than 24 bits and files that are no valid audio
            // go to gzip instead. Nothing has been read from in yet, so it still starts at the
            // first byte.
            if (audio.isValid() && audio.getBitsPerSample() <= 24 && !audio.isFloatingPoint())
            {
                entry->storedName = baseOf(name) + ".flac";
                ok = FileFlacEncoder::encodeAudioFile(audio, out);
            }
            else
            {
                audio.closeStreams();
                writeCompressed(in);
            }
            break;
        }

        case ArchiveCompression::oggVorbisHigh:
        case ArchiveCompression::oggVorbisMedium:
        case ArchiveCompression::oggVorbisLow:
        {
            entry->storedName = baseOf(name) + ".ogg";
            // The visible name changes too: "kick.wav" becomes "kick.ogg". With both names equal,
            // extractEntry writes the Ogg data out undecoded.
            entry->name = entry->storedName;
            AudioFile audio(source, 0);
            const float quality = compression == ArchiveCompression::oggVorbisHigh     ? 1.0f
                                  : compression == ArchiveCompression::oggVorbisMedium ? 0.5f
                                                                                       : 0.0f;
            ok = audio.isValid() && encodeToOggVorbis(audio, out, quality);
            break;
        }

        default: writeCompressed(in); break;
    }

    const int64 end = out.getPosition();
    ok = out.close() && ok;
    // Whatever was written stays after the index as ignored bytes: the entry
    // is dropped and the next data go to the same place.
    if (!ok || end > maximumArchiveSize)
        return false;

    // writePosition moves on only after success. An entry written from 1000 to 1050 gets the
    // length 50, and the next one starts at 1050.
    entry->dataLength = (int) (end - writePosition);
    writePosition = end;
    entries.add(entry.release());
    indexChanged = true;
    return true;
}

// The caller owns the stream, which gives the bytes as stored, still packed. It reads file and not
// the temporary one, so the entries of a new archive can be read once writeIndex has put it in
// place.
InputStream* SimpleFileArchive::createInputStreamForEntry(int index)
{
    const Entry* e = entries[index];
    if (e == nullptr)
        return nullptr;
    return new SimpleFileArchiveStream(file, e->dataOffset, e->dataLength);
}

//==============================================================================
bool SimpleFileArchive::extractEntry(int index, const File& destDir, File& resultFile, bool ask, bool* wasWritten)
{
    // A result of true does not mean that a file was written, because an existing file that is
    // kept also counts as success. wasWritten tells the two apart. It is set as soon as the new
    // file exists, so it can be true for a failed extraction that left a partial file.
    if (wasWritten != nullptr)
        *wasWritten = false;
    if (!destDir.createDirectory())
        return false;

    const Entry* e = entries[index];
    const String fileName = e == nullptr ? String() : safeFileNameFor(e->name);
    if (fileName.isEmpty())
    {
        resultFile = File();
        return false;
    }

    const File dest = destDir.getChildFile(fileName);
    resultFile = dest;

    if (keepExistingProjectFiles && dest.existsAsFile() && dest.hasFileExtension(".brevalune"))
        return true;
    if (keepExistingEditFiles && dest.existsAsFile() && isEditFile(dest))
        return true;

    // With ask false an existing file is replaced without a question.
    if (ask && dest.existsAsFile() && !isSymbolicLink(dest))
    {
        const int answer = askAboutOverwriting(dest);
        if (answer == 2)
            return true;
        if (answer != 1)
            return false;
    }

    if (isSymbolicLink(dest))
    {
        // the link itself is replaced, never what it points at
        if (::unlink(dest.fullPath.toCString()) != 0)
            return false;
    }
    else if (dest.isDirectory() || (dest.exists() && (!dest.hasWriteAccess() || !dest.deleteFile())))
        return false;

    std::unique_ptr<InputStream> stream(createInputStreamForEntry(index));
    if (stream == nullptr)
        return false;

    // Made here, exclusively and without following links; the writers below
    // only ever open this new file.
    const int fd = createExclusively(dest);
    if (fd < 0)
        return false;
    if (wasWritten != nullptr)
        *wasWritten = true;

    // Entries with two different names are unpacked by the ending of storedName; an unknown ending
    // falls through to the plain copy.
    if (e->storedName != e->name)
    {
        if (e->storedName.endsWithIgnoreCase(".gz"))
        {
            stream = std::make_unique<GZIPDecompressorInputStream>(stream.release(), true);
        }
        else if (e->storedName.endsWithIgnoreCase(".flac") || e->storedName.endsWithIgnoreCase(".ogg"))
        {
            ::close(fd);
            // a codec breaking on these outside bytes fails this entry only
            ScopedFlacErrorsFailOnly errorsFailOnly;
            AudioFile audio(dest, 0);
            bool ok = e->storedName.endsWithIgnoreCase(".flac") ? FileFlacDecoder::decodeToAudioFile(*stream, audio)
                                                                : decodeOggVorbis(*stream, audio);
            // finishWriting stands first so that it runs even after a failed decode.
            ok = audio.finishWriting() && ok;
            return ok;
        }
    }

    std::vector<char> block(copyBlockSize);
    bool ok = true;
    for (;;)
    {
        const int n = stream->read(block.data(), copyBlockSize);
        if (n <= 0)
            break;
        // A short write, such as 100 bytes out of 8192 on a full disk, counts as a failure.
        if (::write(fd, block.data(), (size_t) n) != n)
        {
            ok = false;
            break;
        }
    }
    // A broken gzip stream can end the loop just like a finished one, so its error has to be asked
    // for separately.
    if (auto* zip = dynamic_cast<GZIPDecompressorInputStream*>(stream.get()))
        ok = ok && !zip->hasError();
    return ::close(fd) == 0 && ok;
}

bool SimpleFileArchive::extractWithProgress(const File& destDir, bool ask, OwningArray<File>& extractedFiles,
                                            bool& cancelled)
{
    // The task lives on this stack and reports through a pointer to result, so it must be finished
    // before this method returns. With no main window it runs right here on the calling thread.
    bool result = false;
    cancelled = false;
    ExtractionTask task(*this, destDir, &result, &cancelled, ask, &extractedFiles);
    if (mainWindow != nullptr)
        mainWindow->runTask(&task, true);
    else
        task.run();
    return result;
}

// Stops at the first entry that fails and leaves the files already written. It asks nothing, so
// existing files are replaced unless the keepExisting flags spare them.
bool SimpleFileArchive::extractAll(const File& destDir)
{
    if (!destDir.createDirectory())
        return false;
    for (int i = 0; i < entries.size(); ++i)
    {
        File written;
        if (!extractEntry(i, destDir, written, false))
            return false;
    }
    return true;
}

//==============================================================================
SimpleFileArchiveStream::SimpleFileArchiveStream(const File& archiveFile, int offset, int len)
    : dataOffset(offset), length(len)
{
    auto in = std::make_unique<FileInputStream>(archiveFile);
    if (!in->failedToOpen() && in->setPosition(dataOffset))
        source = in.release();
    else
        length = 0;
}

SimpleFileArchiveStream::~SimpleFileArchiveStream() { delete source; }

// Cuts a request at the end of the entry so that bytes behind it are not returned: with length 50
// and position 45, asking for 20 reads 5 at the most. A negative result of the source comes back
// as 0.
int SimpleFileArchiveStream::read(void* dest, int numBytes)
{
    if (source == nullptr || numBytes <= 0 || position >= length)
        return 0;
    const int n = source->read(dest, std::min(numBytes, length - position));
    if (n > 0)
        position += n;
    return std::max(n, 0);
}

// Positions count from the start of the entry and are clamped to it: with dataOffset 100 and
// length 50, a request for 80 gives position 50 and sends the source to 150. The result is true
// even then.
bool SimpleFileArchiveStream::setPosition(int64 newPosition)
{
    position = (int) std::clamp<int64>(newPosition, 0, length);
    if (source != nullptr)
        source->setPosition((int64) dataOffset + position);
    return true;
}
