#pragma once

#include "library/core/File.h"

namespace VOKA
{

/**
    Saving without ever losing the old file.

    Reserves a new, empty file in the same folder as the target (created with
    O_EXCL, so nothing else is overwritten). Write the new contents to
    getFile(), checking every write, close the stream, then call
    overwriteTargetFileWithTemporary(): the bytes are synced to disk and the
    file is renamed over the target, which is never deleted first. When
    anything fails, or the object goes away without that call, the temporary
    file is removed and the target stays as it was.

        TemporaryFile temp (target);
        bool ok = ! temp.failedToCreate();
        if (ok) { ...write temp.getFile(), ok = every write and the close succeeded... }
        return ok && temp.overwriteTargetFileWithTemporary();

    A symbolic link at the target is followed, so the link stays a link.
*/
class TemporaryFile
{
public:
    explicit TemporaryFile(const File& target);

    /** Removes the temporary file unless it has replaced the target. */
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /** True when no temporary file could be made (getFile() is then nonexistent). */
    bool failedToCreate() const noexcept;

    /** The temporary file to write. */
    const File& getFile() const noexcept { return temporary; }

    /** The file that will be replaced (a link at the target resolved). */
    const File& getTargetFile() const noexcept { return target; }

    /** Syncs the temporary file and renames it over the target. Any stream
        writing it must be closed first. False (target untouched) on failure. */
    bool overwriteTargetFileWithTemporary();

    /** Removes the temporary file now; true when it is gone. */
    bool deleteTemporaryFile();

    /** Removes the temporary files that saves of target left when their
        process died (never one a running save may own); answers how many.
        Every new TemporaryFile does this for its own target first. */
    static int removeStaleTemporaryFiles(const File& target);

    /** The same for the temporary files of every file in the folder. */
    static int removeStaleTemporaryFilesIn(const File& folder);

private:
    void releaseLock() noexcept;

    File target;
    File temporary;
    int lockHandle = -1;
};

} // namespace VOKA
