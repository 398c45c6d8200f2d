#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

#include <cstdio>

namespace VOKA
{

class StringArray;

// The only place where the library's file code touches the operating system.
// VOKA::File and the file streams call these and nothing else. Every call turns
// a failure into its failure value (false, 0, -1, null or the empty string);
// none throws or logs.

//==============================================================================
// Queries and operations

/** True for a directory (links followed) and for the empty path (the root). */
bool nativeIsDirectory(const String& path);

/** Something exists there (a dangling symbolic link counts); with
    mustNotBeDirectory, it is also not a directory. False for the empty path. */
bool nativeExists(const String& path, bool mustNotBeDirectory);

/** True when path itself is a symbolic link. */
bool nativeIsSymbolicLink(const String& path);

/** True when both paths name the same file (device and inode, links followed). */
bool nativeIsSameFile(const String& a, const String& b);

/** The size in bytes, 0 when the file cannot be examined. */
int64 nativeGetFileSize(const String& path);

/** Milliseconds since 1970 of the three times; all start at 0. The creation
    time stays 0 when the file system does not record it. Answers 0 on
    success, -1 when the file cannot be examined. */
int nativeGetFileTimes(const String& path, int64& modification, int64& access, int64& creation);

/** Sets the times (0 leaves one unchanged). The creation time cannot be set on
    this system: asking for it answers false. Nothing asked answers true. */
bool nativeSetFileTimes(const String& path, int64 modification, int64 access, int64 creation);

bool nativeHasWriteAccess(const String& path);

/** Removes or restores the write bits; a symbolic link is left alone (true). */
bool nativeSetFileReadOnly(const String& path, bool readOnly);

/** rmdir for a directory, unlink for anything else; links are never followed. */
bool nativeDeleteFile(const String& path);

/** Copies a regular file (bytes and permission bits), making the target's
    parent folders first. The copy is written beside the target, checked and
    then renamed over it, so an existing target stays whole on failure. */
bool nativeCopyFile(const String& source, const String& target);

/** Renames, replacing the target without deleting it first; across file
    systems copies, checks the copy and only then removes the source. */
bool nativeMoveFile(const String& source, const String& target);

/** 0 on success (mode 0777 less the umask), -1 on failure. */
int nativeCreateDirectory(const String& path);

/** Creates a new empty file with O_EXCL; false when anything is there already. */
bool nativeCreateNewFile(const String& path, bool privateToUser);

/** The roots of the file systems: the one text "/". */
StringArray nativeGetFileSystemRoots();

/** Always the empty string, with a serial number of 0. */
String nativeGetVolumeLabel(const String& path, int& serialNumber);

//==============================================================================
// File handles: the file streams use only these. Positions are 64-bit.

using NativeFileHandle = std::FILE*;

/** Reading opens an existing file. Writing keeps an existing file and puts
    the position at its end, or creates a new empty one. Null on failure. */
NativeFileHandle nativeFileOpen(const String& path, bool forWriting);

/** Closes the handle; false when buffered bytes could not be written. Null
    answers true. */
bool nativeFileClose(NativeFileHandle handle);

/** Bytes read; 0 for a null handle. */
int nativeFileRead(NativeFileHandle handle, void* buffer, int count);

/** Bytes written; fewer than count means the write failed. */
int nativeFileWrite(NativeFileHandle handle, const void* buffer, int count);

/** Moves to position from the start: the position reached, or -1. */
int64 nativeFileSetPosition(NativeFileHandle handle, int64 position);

/** The position, or -1 for a null handle. */
int64 nativeFileGetPosition(NativeFileHandle handle);

/** Pushes buffered bytes to the system; false on failure or null. */
bool nativeFileFlush(NativeFileHandle handle);

/** Flushes and asks the system to put the bytes on the disk. */
bool nativeFileSync(NativeFileHandle handle);

//==============================================================================
// Directory listing

/** An open listing: owned by the caller, closed with nativeFindClose. */
struct NativeDirectoryIterator;

/** Opens a directory and moves to its first entry matching the wildcard
    (fnmatch, no flags: case-sensitive, '*' also matches leading dots; "." and
    ".." are delivered too). Null, with name empty and the flags false, when
    the directory cannot be opened or nothing matches. isLink, when given,
    tells whether the entry itself is a symbolic link; isDirectory follows
    links. */
NativeDirectoryIterator* nativeFindFirstFile(const String& directory, const String& wildcard, String& name,
                                             bool& isDirectory, bool* isLink = nullptr);

/** The next matching entry; false at the end. */
bool nativeFindNextFile(NativeDirectoryIterator* iterator, String& name, bool& isDirectory, bool* isLink = nullptr);

/** Closes the listing; null does nothing. */
void nativeFindClose(NativeDirectoryIterator* iterator);

//==============================================================================
// Places

/** The home directory followed by "/Documents". */
String nativeGetDocumentsPath();

/** The home directory followed by "/Library". */
String nativeGetLibraryPath();

/** This process's private temporary folder (made with mode 0700 in TMPDIR or
    /tmp); the current working directory when it cannot be made. */
String nativeGetTempDirectoryPath();

/** The stored executable path (see File::setExecutablePath). */
String nativeGetExecutablePath();

//==============================================================================
// Opening with the system

/** Opens a document or folder with the desktop's default application, or an
    http, https or mailto address. Other addresses, executables and ".desktop"
    files are refused. With parameters, path names a program the user chose:
    it is started directly with those of the parameters (split with quotes
    respected) that name existing files. */
bool nativeOpenDocument(const String& path, const String& parameters);

/** A text with an '@' and no ':' gets "mailto:" in front; then nativeOpenDocument. */
bool nativeOpenAddress(const String& text);

/** Mac-only facts: the Finder file type (always 0 here) and the bundle bit
    (always false here). */
uint32 nativeGetMacFileType(const String& path);
bool nativeHasBundleBit(const String& path);

} // namespace VOKA
