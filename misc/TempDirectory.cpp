/*
 * Manages the folder that holds working files: one shared object resolves it from the
 * "tempDirectory" setting, names thumbnail and cache files after an audio file's hash code, and
 * prunes old files on request. Choosing another folder stores the setting and runs the same
 * initialise step as construction, so both read the text alike. Free space is read through one
 * method, which tests can override and which feeds both the low-space warning and the clean-up
 * budget.
 */
#include "misc/TempDirectory.h"

#include "library/core/Logger.h"
#include "library/core/Mutex.h"
#include "library/core/OwningArray.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "wave/AudioFile.h"

#include <algorithm>
#include <atomic>
#include <vector>

using namespace VOKA;

namespace
{
// Made with the program's static objects, before anything can ask for it.
Mutex instanceLock;
std::atomic<TempDirectory*> instance { nullptr };
// Stays true after deleteInstance, so a late getInstance answers null instead of making a new
// object during shut-down. Only the test reset clears it.
bool instanceMade = false;

// A negative value means the drive is asked; 0 or more replaces its answer, so 0 stands for a full
// drive.
std::atomic<int64> freeSpaceForTesting { -1 };

const char* const defaultFolderText = "~/Library/Caches/Brevalune";

/** The prefixes of the working files the system names itself. */
bool isOwnWorkingFile(const String& name)
{
    // These must match the prefixes used when files are named: cleanUp passes over a file whose
    // name fails this test, however old it is.
    return name.startsWith("thumb_") || name.startsWith("cache_") || name.startsWith("freeze_");
}

// Size and time are read once while listing, so the sort and the running total work on values that
// don't change under them.
struct WorkingFile
{
    File file;
    int64 size;
    int64 lastUsed;
};
} // namespace

//==============================================================================
TempDirectory* TempDirectory::getInstance()
{
    if (auto* t = instance.load())
        return t;

    const ScopedLock sl(instanceLock);

    // Looked at again under the lock, because another thread may have made the instance since the
    // unlocked check above.
    if (instance.load() == nullptr && !instanceMade)
    {
        instanceMade = true;
        instance.store(new TempDirectory());
    }

    return instance.load();
}

void TempDirectory::deleteInstance()
{
    const ScopedLock sl(instanceLock);
    // Set even if no instance was ever made, so that a first request after this call can't create
    // one.
    instanceMade = true;
    // The exchange publishes null before the destructor runs, so getInstance can't return an
    // object that is being destroyed.
    delete instance.exchange(nullptr);
}

void TempDirectory::resetInstanceForTesting()
{
    const ScopedLock sl(instanceLock);
    delete instance.exchange(nullptr);
    instanceMade = false;
}

void TempDirectory::setFreeSpaceForTesting(int64 bytes) { freeSpaceForTesting.store(bytes); }

TempDirectory::TempDirectory() { initialise(); }

void TempDirectory::initialise()
{
    const File cacheFolder(getCacheDirectory(true));

    String text(getAppSetting("tempDirectory", defaultFolderText).trim());
    if (text.isEmpty())
    {
        text = defaultFolderText;
        removeAppSetting("tempDirectory", false);
    }

    // The text may be relative to the cache folder or a full path, since setDirectory stores both
    // forms.
    directory = cacheFolder.getChildFile(text);
    (void) directory.createDirectory();

    bool accepted = directory.isDirectory() || directory.hasWriteAccess();
    if (!accepted)
        accepted = directory.createDirectory() && directory.hasWriteAccess();

    if (!accepted)
        AlertWindow::showMessageBox(2, "Error",
                                    "Can't create the brevalune temp directory (" + directory.fullPath
                                        + "). Make sure you change the temp path to point to a writable "
                                          "directory using the settings screen ASAP!",
                                    "ok");
}

//==============================================================================
File TempDirectory::getChildFile(const String& name) const { return directory.getChildFile(name); }

File TempDirectory::getThumbnailFile(int audioFileHashCode) const
{
    // The hash is written in hexadecimal: 18 gives "thumb_12.thumb". The same hash gives the same
    // name, so an existing thumbnail can be found again.
    return directory.getChildFile("thumb_" + String::toHex(audioFileHashCode) + ".thumb");
}

File TempDirectory::getCacheFileFor(int audioFileHashCode, const String& extension) const
{
    return directory.getChildFile("cache_" + String::toHex(audioFileHashCode)).withFileExtension(extension);
}

File TempDirectory::getThumbnailFile(const AudioFile& file) const { return getThumbnailFile(file.getHashCode()); }

File TempDirectory::getCacheFileFor(const AudioFile& file, const String& extension) const
{
    return getCacheFileFor(file.getHashCode(), extension);
}

void TempDirectory::setDirectory(const File& newFolder)
{
    const File cacheFolder(getCacheDirectory(false));

    // A folder inside the cache directory is stored relative to it, so the setting still fits if
    // the cache directory's own path changes.
    if (newFolder.isAChildOf(cacheFolder))
        setAppSetting("tempDirectory", newFolder.getRelativePathFrom(cacheFolder), false);
    else
        setAppSetting("tempDirectory", newFolder.fullPath, false);

    initialise();
}

//==============================================================================
int64 TempDirectory::getFreeSpace() const
{
    const int64 forced = freeSpaceForTesting.load();
    return forced >= 0 ? forced : directory.getFreeSpace();
}

int TempDirectory::checkFreeSpace() const
{
    // The division rounds down: 1048575 bytes count as 0 megabytes.
    const int megabytes = (int) (getFreeSpace() / 1048576);

    if (megabytes < lowSpaceWarningMegabytes)
        showErrorBubbleInMainWindow(
            "WARNING: The drive that Brevalune is using for temporary storage is almost full.\n\n"
            "You should make more space on this drive, or move the temporary directory to a bigger "
            "drive using the settings screen.");

    return megabytes;
}

// A quarter of the free space up to a fixed cap, so the allowance shrinks as the drive fills:
// 4000000 bytes free allow at most 1000000.
int64 TempDirectory::getCleanUpBudget() const { return std::min(getFreeSpace() / 4, maxBudgetBytes); }

void TempDirectory::cleanUp()
{
    Logger::writeToLog("Cleaning up temp files..");

    // Only the system's own working files directly in the folder: the folder
    // may be the user's home or a project folder (it is a setting, and can be
    // imported), and nothing else in it is ours to delete.
    OwningArray<File> found;
    directory.findChildFiles(found, false, false, "*");

    std::vector<WorkingFile> files;
    for (int i = 0; i < found.size(); ++i)
    {
        const File& f = *found[i];
        const String name(f.getFileName());

        if (name.startsWithChar('.') || !isOwnWorkingFile(name) || !f.existsAsFile())
            continue;

        // Access times stand still on noatime mounts: a file written lately
        // counts as used lately.
        const int64 used =
            std::max(f.getLastAccessTime().toMilliseconds(), f.getLastModificationTime().toMilliseconds());
        files.push_back({ f, f.getSize(), used });
    }
    found.clear(true);

    int64 total = 0;
    for (const auto& w : files)
        total += w.size;
    int64 count = (int64) files.size();

    // Least recently used first, so that when the limits are exceeded the oldest files go before
    // newer ones.
    std::stable_sort(files.begin(), files.end(),
                     [](const WorkingFile& a, const WorkingFile& b) { return a.lastUsed < b.lastUsed; });

    const int64 budget = getCleanUpBudget();
    const int64 now = Time::currentTimeMillis();

    for (const auto& w : files)
    {
        const double ageInDays = (double) (now - w.lastUsed) / 86400000.0;

        // A file used within the last day is kept even when the limits are exceeded. A time stamp
        // in the future gives a negative age and is kept too.
        if (ageInDays < 1.0)
            continue;

        // Past ten days a file goes regardless; between one and ten it goes only while a limit is
        // exceeded. With a budget of 100 and sizes 60, 50 and 40 aged 12, 5 and 3 days, the first
        // deletion brings the total from 150 to 90 and the other two stay, if the count fits.
        const bool withinLimits = total <= budget && count <= maxFilesKept;
        if (withinLimits && ageInDays <= 10.0)
            continue;

        // A file that cannot be deleted is skipped, but counted as gone so
        // that one stuck file does not take others with it.
        (void) w.file.deleteFile();
        total -= w.size;
        --count;
    }
}
