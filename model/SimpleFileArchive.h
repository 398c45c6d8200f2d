#pragma once

#include "library/core/File.h"
#include "library/core/InputStream.h"
#include "library/core/OwningArray.h"
#include "library/core/StringArray.h"

#include <memory>

namespace VOKA
{
class TemporaryFile;
}

/** How an entry's bytes are stored; the values are kept in exported settings. */
namespace ArchiveCompression
{
enum
{
    none = 0,
    gzip = 1,
    flac = 2,
    oggVorbisHigh = 3,
    oggVorbisMedium = 4,
    oggVorbisLow = 5
};
}

/**
    A ".bvxarch" file: the tag "BVXA", the 32-bit offset of the index, the
    entries' stored bytes, then the index naming every entry.

    The bytes of an archive come from outside: the index is checked against
    the file's size before anything is believed, and entry names are reduced
    to a plain file name inside the destination before anything is written.

    Writing never loses what was there: a new archive (or one replacing a file
    that is not an archive) is built under a temporary name beside its target
    and renamed over it once its index is on the disk; an existing archive gets
    new data after its old index, which stays the valid one until the offset
    at byte 4 is patched, last.
*/
class SimpleFileArchive
{
public:
    struct Entry
    {
        VOKA::String name;
        VOKA::String storedName;
        int dataOffset = 0;
        int dataLength = 0;
        VOKA::StringArray attributeKeys;
        VOKA::StringArray attributeValues;
    };

    SimpleFileArchive(const VOKA::File& file, int tag);
    /** Writes the index (see writeIndex). */
    ~SimpleFileArchive();

    SimpleFileArchive(const SimpleFileArchive&) = delete;
    SimpleFileArchive& operator=(const SimpleFileArchive&) = delete;

    /** The tag every archive of this system carries: the bytes "BVXA". */
    static constexpr int standardTag = 'B' | ('V' << 8) | ('X' << 16) | ('A' << 24);

    bool isValid() const noexcept { return valid; }
    VOKA::File getFile() const { return file; }
    int getNumEntries() const noexcept { return entries.size(); }
    const Entry* getEntry(int index) const noexcept { return entries[index]; }

    /** The entry's name after its last "/" or "\"; empty out of range. */
    VOKA::String getEntryFileName(int index) const;

    bool addFile(const VOKA::File& file, const VOKA::File& relativeTo, int compression);
    /** Appends one entry; false (and nothing kept) when the source cannot be
        read or encoded, or the archive would pass its 32-bit size. */
    bool addEntry(const VOKA::File& source, const VOKA::String& name, int compression);

    /** A stream over the entry's stored bytes (caller owns); null out of range. */
    VOKA::InputStream* createInputStreamForEntry(int index);

    /** Writes the index when it changed; false when that failed (the archive
        on disk is then the one before this object's additions). */
    bool writeIndex();

    //==============================================================================
    /** Writes one entry as a file directly in destDir. Names that are empty,
        ".", "..", start with "~" or hold control characters are refused, and
        a symbolic link at the destination is never written through. */
    bool extractEntry(int index, const VOKA::File& destDir, VOKA::File& resultFile, bool askBeforeOverwriting,
                      bool* wasWritten = nullptr);
    /** Every entry in order, without asking; false at the first failure. */
    bool extractAll(const VOKA::File& destDir);

    /** Runs an ExtractionTask modally on the main window (here when there is
        none); the files extracted are appended to extractedFiles. */
    bool extractWithProgress(const VOKA::File& destDir, bool askBeforeOverwriting,
                             VOKA::OwningArray<VOKA::File>& extractedFiles, bool& cancelled);

    /** When set, an existing project file at an entry's place is left as it
        is (counted as left existing) instead of being replaced or asked about. */
    void setKeepExistingProjectFiles(bool keep) noexcept { keepExistingProjectFiles = keep; }
    /** Likewise for edit files: an edit already in the folder belongs to an
        item there, and replacing it would change that item's content. */
    void setKeepExistingEditFiles(bool keep) noexcept { keepExistingEditFiles = keep; }

    /** The name an entry is written under, or empty when the name is refused. */
    static VOKA::String safeFileNameFor(const VOKA::String& entryName);

    //==============================================================================
    /** Test hook: the largest archive size accepted (0 restores 2^31 - 1). */
    static void setMaximumArchiveSizeForTesting(VOKA::int64 bytes);

private:
    VOKA::File file;
    int tag;
    int indexOffset = 8;
    bool valid = false;
    bool indexChanged = false;
    VOKA::OwningArray<Entry> entries;

    // Where the next entry's data go: the end of the file while appending.
    VOKA::int64 writePosition = 8;
    bool appending = false;
    bool keepExistingProjectFiles = false;
    bool keepExistingEditFiles = false;
    std::unique_ptr<VOKA::TemporaryFile> temporary;

    void readIndex();
    VOKA::File fileBeingWritten() const;
};

/** Reads one entry's stored bytes from the archive file. */
class SimpleFileArchiveStream : public VOKA::InputStream
{
public:
    SimpleFileArchiveStream(const VOKA::File& archiveFile, int dataOffset, int length);
    ~SimpleFileArchiveStream() override;

    VOKA::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read(void* dest, int numBytes) override;
    VOKA::int64 getPosition() override { return position; }
    bool setPosition(VOKA::int64 newPosition) override;

private:
    VOKA::InputStream* source = nullptr;
    int position = 0;
    int dataOffset;
    int length;
};
