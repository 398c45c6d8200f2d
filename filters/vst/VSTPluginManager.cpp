/*
 * Builds the tree of known plug-ins and keeps the plug-in cache, the crash marker and the
 * ignored-files setting in step with it. A scan first deals with a crash marker left behind, then
 * loads the old cache, may start child processes ahead for the files that need examining, and
 * walks the search path folder by folder. Each candidate goes through createTypesForFile, and what
 * it yields is added to the tree under a unique id. Warnings shown on the way may let other code
 * run, so the scan compares the shared instance pointer and scan counter afterwards before it
 * touches the tree again.
 */
#include "filters/vst/VSTPluginManager.h"

#include "filters/FilterTypes.h"
#include "filters/vst/VSTParallelExaminer.h"
#include "filters/vst/VSTPlugUpdateTimer.h"
#include "library/core/Logger.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/TempDirectory.h"
#include "platform/launch/Launcher.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

using namespace VOKA;

namespace
{
// The destructor sets this back to null, so code that holds a possibly dead "this" can compare it
// with this pointer to learn whether the manager still exists.
VSTPluginManager* instance = nullptr;
// Set by the destructor, so that a late getInstance call during shut-down gets null and does not
// build a second manager. Only resetForTesting clears it.
bool deletedOnce = false;

// Serialises the writes to the application settings made here. It does not guard the ignoredFiles
// list itself.
std::mutex& settingsLock()
{
    static std::mutex m;
    return m;
}

File& scannerProgramOverride()
{
    // A default File is the executable's folder, not "no file".
    static File f(File::nonexistent);
    return f;
}

// Atomic, like the count below, because scanner runs started by the parallel examiner read the
// time-out while other code may set it.
std::atomic<int> scanTimeoutMs { VSTPluginManager::defaultScanTimeoutMs };
std::atomic<int> maxParallelExaminations { 0 };
// counts every scan begun, so a walk can tell that another one began (or
// its manager went) while one of its warnings was up
int scansBegun = 0;

std::mutex fileTimeoutsLock;
std::map<std::string, int> fileTimeouts;

// An empty function means that start-up messages are dropped.
std::function<void(const String&)>& startupMessageHandler()
{
    static std::function<void(const String&)> handler;
    return handler;
}

// folders nested deeper than this are not walked (link loops, hostile caches)
constexpr int maxWalkDepth = 32;
// A state file larger than this is not read as a path, but checkCrashMarker still deletes it.
constexpr int64 maxStateFileBytes = 2047;

bool isBundle(const File& f) { return f.isDirectory() && f.hasFileExtension("vst"); }
bool isPluginFile(const File& f) { return f.existsAsFile() && f.hasFileExtension("so"); }
bool isCandidate(const File& f) { return isPluginFile(f) || isBundle(f); }

// Limits a folder name read from the cache to a single path step: "synths" passes, while "..",
// "a/b" and an empty name are refused, so the walk cannot be led out of the folder it is in.
bool isPlainFolderName(const String& n)
{
    return n.isNotEmpty() && n != "." && n != ".." && !n.containsChar('/') && !n.containsChar('\\');
}

/** The folder's entries of one kind, non-recursive. */
std::vector<File> childrenOf(const File& folder, bool directories, const char* wildcard)
{
    OwningArray<File> found;
    folder.findChildFiles(found, directories, false, wildcard);
    std::vector<File> result;
    for (int i = 0; i < found.size(); ++i)
        result.push_back(*found[i]);
    // The entries were copied out by value above, so the array can delete its own File objects
    // here.
    found.clear(true);
    return result;
}

bool namesLess(const String& a, const String& b) { return a.compareIgnoreCase(b.toCString()) < 0; }

/** The cache's entry for the file when it can stand in for an examination. */
const XmlElement* usableCacheEntry(const File& file, const XmlElement* cache, bool checkFileTimes)
{
    if (cache == nullptr)
        return nullptr;
    // With checkFileTimes off, as in a walk that goes by the cache alone, an entry marked as a
    // shell is accepted as well.
    const XmlElement* entry = VSTPluginType::findInCache(cache, file, checkFileTimes);
    // one entry names one sub-plug-in of a shell: shells are examined again
    if (entry == nullptr || (checkFileTimes && entry->getAttributeBool("shell", false)))
        return nullptr;
    return entry;
}
} // namespace

//==============================================================================
void VSTDirectory::flatten(std::vector<VSTPluginType*>& result) const
{
    // This order defines the indices used by getNumTypes and getType. The pointers are borrowed
    // from the tree and must not be kept across a rescan.
    for (auto& p : plugins)
        result.push_back(p.get());
    for (auto& d : subDirectories)
        d->flatten(result);
}

// Gives up only the tree's own references, so a type that is also held by typesWithSpares or by a
// filter outlives this.
void VSTDirectory::clear()
{
    name = String();
    plugins.clear();
    subDirectories.clear();
}

//==============================================================================
VSTPluginManager* VSTPluginManager::getInstance()
{
    static std::recursive_mutex lock;
    if (instance != nullptr)
        return instance;
    const std::lock_guard<std::recursive_mutex> sl(lock);
    // Should the constructor lead back here on the same thread, the recursive lock lets the call
    // through and this flag makes it return null, where otherwise it would deadlock or build a
    // second manager.
    static bool beingCreated = false;
    if (instance == nullptr && !beingCreated && !deletedOnce)
    {
        beingCreated = true;
        instance = new VSTPluginManager();
        beingCreated = false;
    }
    return instance;
}

VSTPluginManager* VSTPluginManager::getInstanceIfExists() noexcept { return instance; }

void VSTPluginManager::resetForTesting()
{
    // The destructor sets deletedOnce, so the flag has to be cleared after the delete. The general
    // time-out, the scanner program and the message handler keep their values.
    delete instance;
    instance = nullptr;
    deletedOnce = false;
    maxParallelExaminations = 0;
    const std::lock_guard<std::mutex> sl(fileTimeoutsLock);
    fileTimeouts.clear();
}

VSTPluginManager::VSTPluginManager()
{
    VSTPlugUpdateTimer::getInstance();
    // Loading goes through the setter, which also writes the tidied list back to the settings.
    setIgnoredFilesText(getAppSetting("ignoredVSTFiles"));
    // Without a temporary folder stateFile stays File::nonexistent, and the scan then works
    // without a crash marker.
    if (auto* temp = TempDirectory::getInstance())
        stateFile = temp->getChildFile("VSTState.txt");
}

VSTPluginManager::~VSTPluginManager()
{
    // The timer stops first so that no tick arrives during the teardown, and the spare instances
    // are closed while the tree still holds their types.
    stopTimer();
    closeAllSpareInstances();
    root.clear();
    typesWithSpares.clear();
    if (instance == this)
    {
        instance = nullptr;
        deletedOnce = true;
    }
}

File VSTPluginManager::getCacheFile() const
{
    // The result may be File::nonexistent, which writeCache tests for before it saves.
    if (auto* temp = TempDirectory::getInstance())
        return temp->getChildFile("VSTCache");
    return File::nonexistent;
}

File VSTPluginManager::getStateFile() const { return stateFile; }

//==============================================================================
int VSTPluginManager::getNumTypes() const
{
    // The tree is flattened afresh on each call, as in getType, so a loop over all indices does
    // quadratic work. getRoot is cheaper for a full pass.
    std::vector<VSTPluginType*> all;
    root.flatten(all);
    return (int) all.size();
}

VSTPluginType* VSTPluginManager::getType(int index) const
{
    std::vector<VSTPluginType*> all;
    root.flatten(all);
    return index >= 0 && index < (int) all.size() ? all[(size_t) index] : nullptr;
}

VSTPluginType* VSTPluginManager::findTypeForUid(int uid) const
{
    // Zero stands for "no id": addTypes refuses types that carry it, so a search for it could not
    // succeed.
    if (uid == 0)
        return nullptr;
    struct Search
    {
        // Looks at a folder's own plug-ins before its sub-folders, last to first, and stops at the
        // first match. It also works on a half-built tree, which addTypes relies on to notice
        // clashes during a scan.
        static VSTPluginType* in(const VSTDirectory& d, int wanted)
        {
            for (auto p = d.plugins.rbegin(); p != d.plugins.rend(); ++p)
                if (*p != nullptr && (*p)->getUid() == wanted)
                    return p->get();
            for (auto s = d.subDirectories.rbegin(); s != d.subDirectories.rend(); ++s)
                if (auto* found = in(**s, wanted))
                    return found;
            return nullptr;
        }
    };
    return Search::in(root, uid);
}

//==============================================================================
String VSTPluginManager::getIgnoredFilesText() const { return ignoredFiles.join(", ").trim(); }

void VSTPluginManager::setIgnoredFilesText(const String& text)
{
    ignoredFiles.clear();
    ignoredFiles.tokenise(text.toCString(), ",", "");
    // Trimming comes before the duplicate check so that "b.so" and " b.so" count as one name. For
    // example "a.so, A.so,,b.so" ends up as two names.
    ignoredFiles.trimAll();
    ignoredFiles.removeBlank(true);
    ignoredFiles.removeDuplicates(true);
    const std::lock_guard<std::mutex> sl(settingsLock());
    setAppSetting("ignoredVSTFiles", ignoredFiles.join(","));
}

void VSTPluginManager::addToIgnoredFiles(const File& file)
{
    // Only the file name is kept, so a file of the same name in another folder is ignored too. A
    // repeated name stays in the list until setIgnoredFilesText next tidies it.
    ignoredFiles.add(file.getFileName());
    const std::lock_guard<std::mutex> sl(settingsLock());
    // This text is joined with ", " while the setter stores plain commas. Both read back alike,
    // because loading trims each name.
    setAppSetting("ignoredVSTFiles", getIgnoredFilesText(), true);
}

bool VSTPluginManager::isIgnored(const File& file) const { return ignoredFiles.contains(file.getFileName(), true); }

//==============================================================================
void VSTPluginManager::startCloseTimer(int milliseconds) { startTimer(milliseconds); }

// The timer keeps ticking until one tick finds no plug-in call under way; that tick does the work
// and stops it. startCloseTimer has to be called again for the next round.
void VSTPluginManager::timerTick()
{
    // a plug-in call under way (perhaps running a loop of its own) keeps its
    // code: try again at the next tick
    if (VSTPluginType::getInsidePluginCallCount() > 0)
        return;
    stopTimer();
    closeAllSpareInstances();
}

// Unlike timerTick this does not look at the count of plug-in calls under way, so the caller must
// choose a moment when none is running.
void VSTPluginManager::closeUnusedPluginsNow()
{
    stopTimer();
    closeAllSpareInstances();
}

void VSTPluginManager::closeAllSpareInstances()
{
    struct Close
    {
        static void in(VSTDirectory& d)
        {
            for (auto p = d.plugins.rbegin(); p != d.plugins.rend(); ++p)
                if (*p != nullptr)
                    (*p)->closeSpareInstances();
            for (auto s = d.subDirectories.rbegin(); s != d.subDirectories.rend(); ++s)
                in(**s);
        }
    };
    Close::in(root);

    // types no longer in the tree (and those the tree never held) go once
    // their spares are closed; a type with live instances is held by them
    auto kept = std::move(typesWithSpares);
    // A moved-from vector has no guaranteed content, hence the clear. Emptying the member before
    // the loop also means that a type registered while spares are being closed goes into the new
    // list and cannot disturb the one being iterated.
    typesWithSpares.clear();
    for (auto& t : kept)
        t->closeSpareInstances();
}

void VSTPluginManager::keepUntilSparesClosed(VSTPluginType* type)
{
    if (type == nullptr)
        return;
    // Each type is listed once, however many of its instances are given back before the next
    // close.
    for (auto& t : typesWithSpares)
        if (t == type)
            return;
    typesWithSpares.push_back(type);
}

//==============================================================================
void VSTPluginManager::setStartupMessageHandler(std::function<void(const String&)> handler)
{
    startupMessageHandler() = std::move(handler);
}

void VSTPluginManager::showStartupMessage(const String& text)
{
    if (startupMessageHandler())
        startupMessageHandler()(text);
}

File VSTPluginManager::getScannerProgram()
{
    if (scannerProgramOverride() != File::nonexistent)
        return scannerProgramOverride();
    return File::getExecutableFile().getSiblingFile("brevalune-vst-scanner");
}

void VSTPluginManager::setScannerProgram(const File& program) { scannerProgramOverride() = program; }

void VSTPluginManager::setScanTimeoutMs(int milliseconds)
{
    // Zero or a negative value restores the default and does not mean "no limit".
    scanTimeoutMs = milliseconds > 0 ? milliseconds : defaultScanTimeoutMs;
}

void VSTPluginManager::setScanTimeoutMsForFileName(const String& fileName, int milliseconds)
{
    // Keyed by the bare file name, so the time-out applies to files of that name in whichever
    // folder they lie.
    const std::lock_guard<std::mutex> sl(fileTimeoutsLock);
    if (milliseconds > 0)
        fileTimeouts[fileName.toCString()] = milliseconds;
    else
        fileTimeouts.erase(fileName.toCString());
}

int VSTPluginManager::getScanTimeoutMs(const File& file)
{
    {
        const std::lock_guard<std::mutex> sl(fileTimeoutsLock);
        // A time-out set for this file name wins over the general one.
        const auto found = fileTimeouts.find(file.getFileName().toCString());
        if (found != fileTimeouts.end())
            return found->second;
    }
    return scanTimeoutMs.load();
}

// Negative counts become 0, which makes the scan ask the examiner for its default number of
// threads.
void VSTPluginManager::setMaxParallelExaminations(int count) { maxParallelExaminations = std::max(0, count); }

// Uses no member of the manager, since the parallel examiner calls it for planned files as well as
// the walk. The answer is capped at maxScannerAnswerBytes, 1,048,576 bytes.
platform::launch::CapturedRun VSTPluginManager::runScanner(const File& file)
{
    const File program = getScannerProgram();
    return platform::launch::runAndCapture({ program.fullPath.toCString(), "--examine", file.fullPath.toCString() },
                                           maxScannerAnswerBytes, getScanTimeoutMs(file));
}

std::vector<VSTPluginType::Ptr> VSTPluginManager::examineInChildProcess(const File& file, Examination& outcome)
{
    return readScannerRun(file, runScanner(file), outcome);
}

std::vector<VSTPluginType::Ptr>
VSTPluginManager::readScannerRun(const File& file, const platform::launch::CapturedRun& run, Examination& outcome)
{
    // Tested first, because the other fields say nothing about the plug-in when no child ran. The
    // walk leaves a file with notExamined off the ignored list, so a missing scanner program does
    // not disable every plug-in.
    if (!run.started)
    {
        Logger::writeToLog("! VST scanner could not be started: " + getScannerProgram().fullPath);
        outcome = Examination::notExamined;
        return {};
    }
    // Comes before the time-out and exit tests, so an overlong answer counts as answered without
    // types even if the run also ended badly. The walk then ignores the file without showing a
    // warning.
    if (run.outputTooLong)
    {
        Logger::writeToLog("! VST scanner answered too much for " + file.fullPath);
        outcome = Examination::answered;
        return {};
    }
    if (run.timedOut)
    {
        outcome = Examination::timedOut;
        return {};
    }
    // Covers both a child killed by a signal, which did not exit, and one that returned a failure
    // code.
    if (!run.exited || run.exitCode != 0)
    {
        outcome = Examination::crashed;
        return {};
    }
    outcome = Examination::answered;
    return VSTPluginType::readScannerAnswer(String(run.output.c_str()), file);
}

std::vector<VSTPluginType::Ptr> VSTPluginManager::createTypesForFile(const File& file, const XmlElement* cache,
                                                                     bool checkFileTimes, Examination* outcome,
                                                                     const File* crashMarker,
                                                                     VSTParallelExaminer* examiner)
{
    if (outcome != nullptr)
        *outcome = Examination::answered;

    // Nothing is run for a usable entry, so this path returns before any message is shown or
    // marker written, with exactly one type.
    if (const XmlElement* entry = usableCacheEntry(file, cache, checkFileTimes))
    {
        if (outcome != nullptr)
            *outcome = Examination::fromCache;
        return { VSTPluginType::createFromCacheElement(*entry, file) };
    }

    showStartupMessage("searching for plug-in filters\n\"" + file.getFileNameWithoutExtension() + "\"...");
    // Written whole (never appended to), so it always names one file.
    const bool marked = crashMarker != nullptr && *crashMarker != File::nonexistent;
    // A marker that cannot be written is only logged. The examination goes on, but a crash of the
    // host would then leave no trace for the next scan.
    if (marked && !crashMarker->replaceWithText(file.fullPath))
        Logger::writeToLog("! could not write " + crashMarker->fullPath);

    Examination result = Examination::answered;
    platform::launch::CapturedRun run;
    // Takes the run that was started ahead if the examiner holds this file, and otherwise runs the
    // child here and waits for it.
    if (examiner == nullptr || !examiner->take(file, run))
        run = runScanner(file);
    auto types = readScannerRun(file, run, result);

    // Only a time-out earns a second run, and the second outcome stands whatever it is. With the
    // default of 20,000 ms a plug-in that really hangs can therefore cost about 40 seconds.
    if (result == Examination::timedOut)
    {
        // Our own other children, or a busy machine, may have slowed it down:
        // before it is ignored for good it gets the machine to itself.
        Logger::writeToLog("! VST plugin ran past the time-out, examined again on its own: " + file.fullPath);
        if (examiner != nullptr)
            examiner->pauseAndWait();
        types = readScannerRun(file, runScanner(file), result);
        // Pairs with pauseAndWait above, so that the remaining planned files can go on being
        // examined.
        if (examiner != nullptr)
            examiner->resume();
    }

    // Removed only after a possible second run. A marker still on disk at the next scan therefore
    // means that the program ended while this file was being examined.
    if (marked && !crashMarker->deleteFile())
        Logger::writeToLog("! could not delete " + crashMarker->fullPath);
    if (outcome != nullptr)
        *outcome = result;
    return types;
}

//==============================================================================
bool VSTPluginManager::checkCrashMarker()
{
    // No marker means that the last scan did not end in the middle of a file, and this one can go
    // on.
    if (stateFile == File::nonexistent || !stateFile.exists())
        return true;

    if (stateFile.getSize() <= maxStateFileBytes)
    {
        const String path = stateFile.readAsString().trim();
        // Only an absolute path to something that still exists is acted on. With any other content
        // the marker is simply deleted below.
        if (path.isNotEmpty() && path.startsWithChar('/') && File(path).exists())
        {
            // Recorded and saved before the message appears, so the plug-in stays disabled even if
            // the program is closed while the message is up.
            addToIgnoredFiles(File(path));
            Logger::writeToLog("! VST plugin crashed last time: " + path);
            // A local copy, because the manager and its stateFile member may be gone by the time
            // the message box returns.
            const File marker(stateFile);
            AlertWindow::showMessageBox(
                3, "VST Plugin Warning",
                "The VST Plugin \"" + path
                    + "\" failed to initialise properly last time this application tried to create it, and has been "
                      "disabled.\n\nTo re-enable it, see the 'plugins' category on the settings screen.",
                "ok");
            // Compares pointers only and reads no member, so it also works when this object has
            // been deleted. The false result tells scanForPlugins to return at once.
            if (instance != this)
            {
                (void) marker.deleteFile();
                return false;
            }
        }
    }
    // Without this the next scan would blame the same file again.
    if (!stateFile.deleteFile())
        Logger::writeToLog("! could not delete " + stateFile.fullPath);
    return true;
}

void VSTPluginManager::writeCache(const XmlElement* oldCache) const
{
    struct Writer
    {
        static void add(XmlElement& parent, const VSTDirectory& d)
        {
            for (auto p = d.plugins.rbegin(); p != d.plugins.rend(); ++p)
                if (*p != nullptr)
                    parent.appendChild((*p)->createCacheElement());
            for (auto s = d.subDirectories.rbegin(); s != d.subDirectories.rend(); ++s)
            {
                // Folders without content are not written. This matters for the writes made in
                // mid-scan, when a sub-folder is already attached but may still be empty.
                if ((*s)->plugins.empty() && (*s)->subDirectories.empty())
                    continue;
                auto* sub = new XmlElement("SUBDIR");
                sub->setAttribute("name", (*s)->name);
                add(*sub, **s);
                parent.appendChild(sub);
            }
        }
    };

    XmlElement cache("VSTINFO");
    // scanForPlugins discards a cache whose version is 1 or lower or absent, so this number must
    // stay above 1 for the file to be read back.
    cache.setAttribute("version", 2);
    Writer::add(cache, root);
    // During a scan the old entries follow the new ones, so files not reached yet keep theirs if
    // the program dies. The last write of a scan passes null, which drops entries for files that
    // have gone. The children are copied because oldCache still belongs to the caller.
    if (oldCache != nullptr)
        for (auto* c = oldCache->getFirstChild(); c != nullptr; c = c->getNextSibling())
            cache.appendChild(new XmlElement(*c));

    const File file = getCacheFile();
    if (file != File::nonexistent && !cache.saveToFile(file, String(), "UTF-8"))
        Logger::writeToLog("! could not write the plug-in cache " + file.fullPath);
}

//==============================================================================
struct VSTPluginManager::Walk
{
    // May refer to a deleted manager once a warning has been up, so it must not be used after cut
    // is set.
    VSTPluginManager& owner;
    const XmlElement* oldCache;
    bool scanAtStartup;
    // Taken when the walk is made, which has to be after scanForPlugins has raised the counter. A
    // later difference means that another scan has begun and cleared the tree.
    int scanNumber = scansBegun;
    /** Set when the manager or its tree went during a warning: the walk stops. */
    bool cut = false;
    StringArray duplicates {};
    // Resolved paths of the folders entered so far. One walk serves all path entries, so a folder
    // reached from two of them, or through a link, is read once.
    std::set<std::string> foldersSeen {};
    /** When set, the walk only lists here, in its order, the files it would
        examine in the child, and examines none. */
    std::vector<File>* plan = nullptr;
    /** Runs the planned children ahead of the walk. */
    VSTParallelExaminer* examiner = nullptr;

    void addTypes(VSTDirectory& node, const File& file, std::vector<VSTPluginType::Ptr>& types)
    {
        // A lone type without an id makes the whole file useless, so the file is ignored. Among
        // several types, only the one without an id is dropped.
        const bool onlyOne = types.size() == 1;
        for (auto& t : types)
        {
            if (t == nullptr || t->getUid() == 0)
            {
                if (onlyOne)
                    owner.addToIgnoredFiles(file);
                continue;
            }
            VSTPluginType* existing = owner.findTypeForUid(t->getUid());
            if (existing == nullptr)
            {
                node.plugins.push_back(t);
                continue;
            }
            if (existing->getFile() == t->getFile())
                continue; // the same file reached again through another path entry

            duplicates.addIfAbsent(existing->getFile().fullPath, false);
            duplicates.addIfAbsent(t->getFile().fullPath, false);
            // Starting from the path's hash gives the same first choice on each scan, though the
            // final id also depends on which ids are already taken.
            int newUid = t->getFile().fullPath.hashCode();
            // Counting up as unsigned avoids signed overflow: 2147483647 is followed by
            // -2147483648, and from -1 the count reaches 0, which is skipped, and then 1.
            while (newUid == 0 || owner.findTypeForUid(newUid) != nullptr)
                newUid = (int) ((uint32) newUid + 1u);
            t->setUid(newUid);
            node.plugins.push_back(t);
        }
    }

    void walk(VSTDirectory& node, const File& folder, const XmlElement* cacheElement, int depth)
    {
        if (cut)
            return;
        if (depth > maxWalkDepth)
            return;
        // With a null buffer realpath allocates its result, hence the free below. If it fails, the
        // folder is walked without the loop check and only the depth limit applies.
        if (char* real = realpath(folder.fullPath.toCString(), nullptr))
        {
            const bool fresh = foldersSeen.insert(real).second;
            std::free(real);
            if (!fresh)
                return; // a link back into a folder being walked
        }

        // Even with start-up scanning off, the disk is read where the cache holds nothing for this
        // folder. Otherwise the cache alone decides what is looked at, and newly added files are
        // not noticed.
        const bool useDisk = scanAtStartup || cacheElement == nullptr || cacheElement->getFirstChild() == nullptr;

        std::vector<File> candidates;
        if (useDisk)
        {
            for (const File& f : childrenOf(folder, false, "*"))
                if (isPluginFile(f))
                    candidates.push_back(f);
            for (const File& f : childrenOf(folder, true, "*.vst"))
                candidates.push_back(f);
        }
        else
        {
            for (auto* c = cacheElement->getFirstChild(); c != nullptr; c = c->getNextSibling())
            {
                if (!c->getTagName().equalsIgnoreCase("VST"))
                    continue;
                const String path = c->getAttribute("file");
                if (!path.startsWithChar('/'))
                    continue;
                // only what lies directly in this folder: a cache naming other
                // files must not make the host load them
                const File f(path);
                // Also drops entries whose file has since been deleted or moved.
                if (f.getParentDirectory() != folder || !isCandidate(f))
                    continue;
                // A cache can hold several entries for one file, and the file should be handled
                // once.
                if (std::find(candidates.begin(), candidates.end(), f) == candidates.end())
                    candidates.push_back(f);
            }
        }

        if (plan == nullptr && useDisk && candidates.size() > 3)
            showStartupMessage("checking for new plug-ins in:\n" + folder.fullPath);

        for (const File& candidate : candidates)
        {
            if (owner.isIgnored(candidate))
                continue;
            if (plan != nullptr)
            {
                // The same test with the same arguments as in createTypesForFile, so that the
                // files planned match those the real walk will want to run. One whose name comes
                // to be ignored during the real walk is planned but not taken.
                if (usableCacheEntry(candidate, oldCache, useDisk) == nullptr)
                    plan->push_back(candidate);
                continue;
            }

            // the crash marker names the file only while it is examined
            Examination outcome = Examination::answered;
            // A walk that goes by the cache passes no marker, even for a file that has to be
            // examined after all.
            auto types = createTypesForFile(candidate, oldCache, useDisk, &outcome,
                                            useDisk ? &owner.stateFile : nullptr, examiner);

            if (outcome == Examination::notExamined)
                continue;
            if (outcome == Examination::crashed || outcome == Examination::timedOut)
            {
                // Done before the warning, both to save the decision at once and because owner may
                // no longer exist afterwards.
                owner.addToIgnoredFiles(candidate);
                Logger::writeToLog("! VST plugin crashed last time: " + candidate.fullPath);
                AlertWindow::showMessageBox(
                    3, "VST Plugin Warning",
                    "The VST Plugin \"" + candidate.fullPath
                        + "\" failed to initialise properly last time this application tried to create it, and has "
                          "been disabled.\n\nTo re-enable it, see the 'plugins' category on the settings screen.",
                    "ok");
                // another scan clears the tree that node belongs to
                if (instance != &owner || scansBegun != scanNumber)
                {
                    // Each level of the recursion tests this flag and returns without touching its
                    // node, which may already have been destroyed.
                    cut = true;
                    return;
                }
                continue;
            }
            // The child answered but named no type, so the file is ignored without a warning.
            if (types.empty())
            {
                owner.addToIgnoredFiles(candidate);
                continue;
            }

            addTypes(node, candidate, types);
            // what was learnt by running plug-in code is kept at once, in
            // case a later file brings the whole program down
            if (useDisk && outcome == Examination::answered)
                owner.writeCache(oldCache);
        }

        // The root node is shared by all path entries, so for it this also merges in what earlier
        // entries contributed.
        std::stable_sort(node.plugins.begin(), node.plugins.end(),
                         [](const VSTPluginType::Ptr& a, const VSTPluginType::Ptr& b) {
                             return namesLess(a->getName(), b->getName());
                         });

        auto walkInto = [&](const String& name, const File& subFolder, const XmlElement* subCache) {
            // Attached before it is walked, so that findTypeForUid and writeCache, which start at
            // the root, already see its plug-ins.
            node.subDirectories.push_back(std::make_unique<VSTDirectory>());
            VSTDirectory& sub = *node.subDirectories.back();
            sub.name = name;
            walk(sub, subFolder, subCache, depth + 1);
            if (cut)
                return;
            // sub is still the last element here, because the recursion adds folders only below
            // sub, so pop_back removes the right one.
            if (sub.plugins.empty() && sub.subDirectories.empty())
                node.subDirectories.pop_back();
        };

        if (useDisk)
        {
            for (const File& f : childrenOf(folder, true, "*"))
            {
                // Folders ending in vst were already taken as candidates above and are not entered
                // as ordinary folders.
                if (f.hasFileExtension("vst") || f.hasFileExtension("app") || f.hasFileExtension("vst3"))
                    continue;
                // Passes the parent's cache element on unchanged. Whatever made this folder be
                // read from disk then holds for the sub-folder too, so the whole branch is read
                // from disk.
                walkInto(f.getFileName(), f, cacheElement);
                if (cut)
                    return;
            }
        }
        else
        {
            for (auto* c = cacheElement->getFirstChild(); c != nullptr; c = c->getNextSibling())
            {
                if (!c->getTagName().equalsIgnoreCase("SUBDIR"))
                    continue;
                const String name = c->getAttribute("name");
                if (isPlainFolderName(name))
                    walkInto(name, folder.getChildFile(name), c);
                if (cut)
                    return;
            }
        }

        std::stable_sort(node.subDirectories.begin(), node.subDirectories.end(),
                         [](const std::unique_ptr<VSTDirectory>& a, const std::unique_ptr<VSTDirectory>& b) {
                             return namesLess(a->name, b->name);
                         });
    }
};

void VSTPluginManager::scanForPlugins(const FileSearchPath& path)
{
    // Raised before anything else, so that an outer scan waiting in a warning sees that its tree
    // has been replaced.
    ++scansBegun;
    showStartupMessage("searching for plug-in filters...");
    closeAllSpareInstances();

    // On false this object no longer exists, so no member may be touched.
    if (!checkCrashMarker())
        return;

    // a type with instances still out lives on, held by their filters
    root.clear();
    searchPath = path;

    std::unique_ptr<XmlElement> cache;
    const File cacheFile = getCacheFile();
    if (cacheFile.existsAsFile())
    {
        XmlParser parser(cacheFile);
        cache.reset(parser.getDocumentElement());
        // A missing version attribute counts as 0, and then all files are examined afresh.
        if (cache != nullptr && cache->getAttributeInt("version", 0) <= 1)
            cache.reset();
    }

    const bool scanAtStartup = getAppSettingBool("scanFiltersAtStartup", true);

    // The files to examine are listed first, by the same walk, and their
    // children started ahead of it, several at once; the walk then takes
    // their answers in its own order, so the tree, the cache, the ignored
    // files and the messages come out as from a walk that examines each file
    // as it reaches it.
    std::unique_ptr<VSTParallelExaminer> examiner;
    const int numThreads = maxParallelExaminations.load() > 0 ? maxParallelExaminations.load()
                                                              : VSTParallelExaminer::getDefaultNumThreads();
    if (numThreads > 1)
    {
        std::vector<File> plan;
        // The planner is a walk of its own, with its own set of seen folders; sharing that set
        // would make the real walk skip every folder. Its scratch tree stays empty, because
        // planning adds no types.
        Walk planner { *this, cache.get(), scanAtStartup };
        planner.plan = &plan;
        VSTDirectory scratch;
        for (int i = 0; i < path.getNumPaths(); ++i)
            planner.walk(scratch, path[i], cache.get(), 0);
        // With a single file there is nothing to run side by side, so the walk examines it itself.
        if (plan.size() > 1)
            examiner = std::make_unique<VSTParallelExaminer>(std::move(plan), numThreads,
                                                             [](const File& f) { return runScanner(f); });
    }

    Walk walk { *this, cache.get(), scanAtStartup };
    walk.examiner = examiner.get();
    for (int i = 0; i < path.getNumPaths(); ++i)
    {
        const File folder = path[i];
        Logger::writeToLog("searching in " + folder.fullPath);
        walk.walk(root, folder, cache.get(), 0);
        if (walk.cut)
            return; // this manager may be gone
    }

    if (walk.duplicates.size() > 0)
        Logger::writeToLog("The following VST plugins didn't have unique IDs:\r\n" + walk.duplicates.join("\r\n"));

    // Replaces the versions written during the scan with one that holds only what is in the new
    // tree.
    writeCache(nullptr);
    closeAllSpareInstances();
}

//==============================================================================
void VSTPluginManager::addToFilterSubset(FilterSubset& folder) const
{
    struct Adder
    {
        static void add(FilterSubset& f, const VSTDirectory& d)
        {
            for (auto& p : d.plugins)
            {
                String shown = p->getName();
                // Marks instruments whose name does not show it: a synth called "Nova" is listed
                // as "Nova (synth)", while "NovaSynth" stays as it is.
                if (p->isSynth() && !shown.containsIgnoreCase("synth"))
                    shown += " (synth)";
                f.types.push_back(std::make_unique<FilterType>(p->getIdString(), shown, "vst", p->isSynth(), true));
            }
            for (auto& s : d.subDirectories)
            {
                f.folders.push_back(std::make_unique<FilterSubset>(s->name));
                // The subset just added is the last one, so this recursion mirrors the plug-in
                // tree folder by folder.
                add(*f.folders.back(), *s);
            }
        }
    };
    Adder::add(folder, root);
}
