#pragma once

#include "library/core/File.h"
#include "library/core/String.h"

class AudioFile;

/**
    The folder for the system's working files: waveform overviews ("thumb_"),
    cached copies of slow audio files ("cache_") and frozen tracks ("freeze_").
    By default the cache folder "~/Library/Caches/Brevalune"; the user can
    move it (the setting "tempDirectory").

    At shut-down cleanUp() deletes old working files so the folder stays
    within a size and file-count budget. It only ever considers the files the
    system names itself, directly in the folder: the folder may be one the user
    also keeps other things in.
*/
class TempDirectory
{
public:
    /** Created on first use; null after shut-down deleted it (never made twice). */
    static TempDirectory* getInstance();

    /** Shut-down: deletes the instance (it is not made again). */
    static void deleteInstance();

    VOKA::File getDirectory() const { return directory; }
    VOKA::File getChildFile(const VOKA::String& name) const;

    /** "thumb_<hash in hex>.thumb", the waveform overview of an audio file. */
    VOKA::File getThumbnailFile(int audioFileHashCode) const;
    /** "cache_<hash in hex>" with the given extension, a cached copy of an audio file. */
    VOKA::File getCacheFileFor(int audioFileHashCode, const VOKA::String& extension) const;

    /** The same names for an audio file, by its path's hash. */
    VOKA::File getThumbnailFile(const AudioFile& file) const;
    VOKA::File getCacheFileFor(const AudioFile& file, const VOKA::String& extension) const;

    /** Stores the folder (relative to the cache folder when inside it) and
        starts using it. */
    void setDirectory(const VOKA::File& newFolder);

    /** Free megabytes on the folder's drive; below 80 the main window (if any)
        shows a warning. */
    int checkFreeSpace() const;

    /** A quarter of the drive's free space, at most 500 MB. */
    VOKA::int64 getCleanUpBudget() const;

    /** Deletes old working files; see the class comment. */
    void cleanUp();

    static constexpr int lowSpaceWarningMegabytes = 80;
    static constexpr int maxFilesKept = 500;
    static constexpr VOKA::int64 maxBudgetBytes = 524288000;

    /** Tests only: the free space the drive reports (negative: the real one). */
    static void setFreeSpaceForTesting(VOKA::int64 bytes);
    /** Tests only: deletes the instance and allows a new one. */
    static void resetInstanceForTesting();

private:
    VOKA::File directory;

    TempDirectory();
    void initialise();
    VOKA::int64 getFreeSpace() const;

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
};
