#pragma once

#include "filters/vst/VSTPluginType.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/FileSearchPath.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"

#include <functional>
#include <memory>
#include <vector>

class FilterSubset;
class VSTParallelExaminer;

namespace platform::launch
{
struct CapturedRun;
}

/** A folder of the plug-in tree: its plug-ins, then its sub-folders. */
struct VSTDirectory
{
    VOKA::String name;
    std::vector<std::unique_ptr<VSTDirectory>> subDirectories;
    std::vector<VSTPluginType::Ptr> plugins;

    /** Own plug-ins first, then each sub-folder's, folder by folder. */
    void flatten(std::vector<VSTPluginType*>& result) const;
    void clear();
};

/** Knows which VST plug-ins exist: walks the plug-in folders, examines each
    plug-in file (from the plug-in cache when it is unchanged, otherwise in a
    child process, so that a plug-in that crashes or hangs while examined
    cannot take the host with it) and keeps the result as a tree of folders.

    Around this it keeps the plug-in cache "VSTCache", the crash marker
    "VSTState.txt" (both in the temporary directory), the ignored files
    (setting "ignoredVSTFiles") and the detection of plug-ins sharing one
    unique id; its timer closes the instances that filters have given back. */
class VSTPluginManager : public VOKA::DeletedAtShutdown, public VOKA::Timer
{
public:
    /** Made on first use; null while it is being made and after shut-down. */
    static VSTPluginManager* getInstance();
    static VSTPluginManager* getInstanceIfExists() noexcept;
    ~VSTPluginManager() override;

    /** Walks every folder of the path into a new tree, then writes the cache. */
    void scanForPlugins(const VOKA::FileSearchPath& path);

    /** The tree as filter types (type id "vst"), sub-folders as sub-folders. */
    void addToFilterSubset(FilterSubset& folder) const;

    const VOKA::FileSearchPath& getSearchPath() const noexcept { return searchPath; }
    const VSTDirectory& getRoot() const noexcept { return root; }

    /** Count and index access over the tree's flattened order. */
    int getNumTypes() const;
    VSTPluginType* getType(int index) const;
    /** Newest first: the root's plug-ins from the last, then its sub-folders
        from the last, recursively. */
    VSTPluginType* findTypeForUid(int uid) const;

    /** The ignored file names joined with ", ". */
    VOKA::String getIgnoredFilesText() const;
    /** Names split at commas, trimmed, empty and repeated ones (any case)
        dropped; stored joined with "," (saved with the other settings). */
    void setIgnoredFilesText(const VOKA::String& text);
    /** Adds the file's name and saves the settings at once. */
    void addToIgnoredFiles(const VOKA::File& file);
    bool isIgnored(const VOKA::File& file) const;

    /** Starts the close timer (1000 ms after an instance is given back; the
        main window asks for 1 ms). */
    void startCloseTimer(int milliseconds);
    /** The close timer's work, done now (the main window, when it goes). */
    void closeUnusedPluginsNow();
    void timerTick() override;

    /** Keeps a type that holds spare instances until the close timer has
        closed them, also when a rescan has dropped it from the tree. */
    void keepUntilSparesClosed(VSTPluginType* type);

    VOKA::File getCacheFile() const;
    VOKA::File getStateFile() const;

    //==============================================================================
    /** How examining one file in the child process went. */
    enum class Examination
    {
        fromCache,  ///< the cache described it: nothing was run
        answered,   ///< the child answered (perhaps with no type)
        crashed,    ///< it died on a signal or failed
        timedOut,   ///< it ran past the time-out, and again when run on its own
        notExamined ///< the child could not be started: the file is left alone
    };

    /** The file's types from its cache entry, or examined in the child; the
        crash marker, when given, names the file while the child runs. With
        examiner, a file it holds is taken from its run. A file that runs past
        the time-out is examined once more with no other child of the scan
        running, so that only a plug-in that hangs again counts as hanging,
        not one slowed down by a busy machine. */
    static std::vector<VSTPluginType::Ptr> createTypesForFile(const VOKA::File& file, const VOKA::XmlElement* cache,
                                                              bool checkFileTimes, Examination* outcome,
                                                              const VOKA::File* crashMarker = nullptr,
                                                              VSTParallelExaminer* examiner = nullptr);

    /** Runs the child on one file and reads its answer (a time-out counts
        at once here). */
    static std::vector<VSTPluginType::Ptr> examineInChildProcess(const VOKA::File& file, Examination& outcome);
    /** The child's run on one file, and what it answered. */
    static platform::launch::CapturedRun runScanner(const VOKA::File& file);
    static std::vector<VSTPluginType::Ptr>
    readScannerRun(const VOKA::File& file, const platform::launch::CapturedRun& run, Examination& outcome);

    /** The child program, "brevalune-vst-scanner" beside the executable
        unless set otherwise. */
    static VOKA::File getScannerProgram();
    static void setScannerProgram(const VOKA::File& program);
    /** Real time the child may take per file (20 s). */
    static void setScanTimeoutMs(int milliseconds);
    static constexpr int defaultScanTimeoutMs = 20000;
    /** Tests: a time-out of its own for files of that name (0 removes it), so
        that only a plug-in that really hangs need be given a short one. */
    static void setScanTimeoutMsForFileName(const VOKA::String& fileName, int milliseconds);
    static int getScanTimeoutMs(const VOKA::File& file);
    /** How many files a scan examines at once, each in a child of its own
        (0: two per core; 1: one after another). */
    static void setMaxParallelExaminations(int count);
    static constexpr int maxScannerAnswerBytes = 1 << 20;

    /** Where the start-up messages go (the main window's start-up screen). */
    static void setStartupMessageHandler(std::function<void(const VOKA::String&)> handler);

    /** Tests: deletes the instance and allows a new one; drops the time-outs
        given to single files. */
    static void resetForTesting();

private:
    VSTPluginManager();

    VOKA::FileSearchPath searchPath;
    VSTDirectory root;
    VOKA::StringArray ignoredFiles;
    VOKA::File stateFile { VOKA::File::nonexistent }; // none without a temporary folder
    /** Types given instances back since the last close. */
    std::vector<VSTPluginType::Ptr> typesWithSpares;

    struct Walk;
    /** False when the manager went while its warning was up. */
    bool checkCrashMarker();
    void closeAllSpareInstances();
    void writeCache(const VOKA::XmlElement* oldCache) const;
    static void showStartupMessage(const VOKA::String& text);
};
