#pragma once

#include "library/core/File.h"
#include "library/core/Mutex.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "platform/vst/VstInterface.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VOKA
{
class Component;
class XmlElement;
} // namespace VOKA

/** One plug-in the system knows: a plug-in file (a shared object, or a
    "*.vst" folder holding one), or one sub-plug-in of a shell file.

    It is the only place that loads and unloads plug-in code. The code is
    loaded on the first createInstance; instances given back are kept as
    spares for the next filter of the same plug-in, closed later by the
    plug-in manager's close timer, and the code is unloaded once no instance
    is left.

    Types are counted: the plug-in manager's tree and every holder of a live
    instance keep a reference, so a rescan never pulls the code from under a
    playing filter, and an instance always goes back to the type that made it. */
class VSTPluginType : public VOKA::ReferenceCountedObject
{
public:
    using Ptr = VOKA::ReferencePtr<VSTPluginType>;

    VSTPluginType(const VOKA::File& file, const VOKA::String& name, int uid, bool synth, bool shell);
    ~VSTPluginType() override;

    const VOKA::File& getFile() const noexcept { return file; }
    const VOKA::String& getName() const noexcept { return name; }
    int getUid() const noexcept { return uid; }
    void setUid(int newUid) noexcept { uid = newUid; }
    bool isSynth() const noexcept { return synth; }
    bool isShell() const noexcept { return shell; }

    /** The file name without extension; for a shell's sub-plug-in followed by
        ":" and the uid in lower-case hexadecimal ("Shell:1a2b"). */
    VOKA::String getIdString() const;

    /** A spare instance (isNew 0, its editor component in editorOut) or a new
        one from the entry point (isNew 1: the caller identifies, sets up and
        opens it); null when the code cannot be loaded or the entry point
        gives no valid effect. The caller keeps a reference to this type for
        as long as it holds the instance. */
    AEffect* createInstance(int* isNew, VOKA::Component** editorOut);

    /** Takes an instance back (null is ignored) and keeps it as a spare; the
        close timer closes it after a second unless it is taken again. */
    void releaseInstance(AEffect* effect, VOKA::Component* editor);

    /** Closes every spare now; unloads the code when no instance is left. */
    void closeSpareInstances();

    bool isModuleLoaded() const;
    int getNumInstances() const;
    int getNumSpareInstances() const;

    /** Over the plug-in manager's types, newest first; uid 0 finds nothing. */
    static VSTPluginType* findTypeForUid(int uid);
    /** "Name" or "Name:hexuid", names compared ignoring case. */
    static VSTPluginType* findTypeForIdString(const VOKA::String& idString);

    /** What the host answers for the sample rate and block size: the open
        audio device's, else 44100 and 512. */
    static double currentSampleRate();
    static int currentBlockSize();
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    /** The one function every plug-in calls back into the host through. */
    static std::intptr_t hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                      void* ptr, float opt);

    //==============================================================================
    /** The shared object to load for a plug-in file: the file itself, or for
        a "*.vst" folder the ".so" of its base name inside, else its only
        ".so"; the nonexistent file when there is none. */
    static VOKA::File findModuleFile(const VOKA::File& pluginFile);

    /** Loads the file and asks it for its plug-ins (the types of a shell's
        sub-plug-ins, or the one type of any other plug-in). This runs
        plug-in code: the scanner runs it in a child process, never the host. */
    static std::vector<Ptr> examineByLoading(const VOKA::File& pluginFile);

    /** The file's types: from its cache entry when there is one (and, when
        times are checked, it is unchanged and no shell), otherwise examined
        by loading it in the scanner's child process. */
    static std::vector<Ptr> createTypesForFile(const VOKA::File& pluginFile, const VOKA::XmlElement* cache,
                                               bool checkFileTimes);

    /** The file's first "VST" entry in the cache (searched depth-first). */
    static const VOKA::XmlElement* findInCache(const VOKA::XmlElement* cache, const VOKA::File& pluginFile,
                                               bool checkFileTimes);

    /** The type's "VST" element of the cache. */
    VOKA::XmlElement* createCacheElement() const;
    /** A type from a "VST" element, for the given file. */
    static Ptr createFromCacheElement(const VOKA::XmlElement& e, const VOKA::File& pluginFile);

    /** The types in the answer of the scanner's child for one file: only
        "VST" elements naming exactly that file count. */
    static std::vector<Ptr> readScannerAnswer(const VOKA::String& answer, const VOKA::File& pluginFile);
    /** The answer the child writes for the types it found. */
    static VOKA::String writeScannerAnswer(const std::vector<Ptr>& types);

    /** Milliseconds since 1970, as the cache's "filetime" holds it. */
    static VOKA::int64 getFileTime(const VOKA::File& pluginFile);

    //==============================================================================
    /** Calls into plug-in code are counted, nested ones too: the close timer
        unloads nothing while any is under way. */
    class PluginCallScope
    {
    public:
        PluginCallScope() noexcept;
        ~PluginCallScope();
        PluginCallScope(const PluginCallScope&) = delete;
        PluginCallScope& operator=(const PluginCallScope&) = delete;
    };
    static int getInsidePluginCallCount() noexcept;

    /** Tests: called inside the scope right before an entry point runs, with
        the name of the entry ("VSTPluginMain" or "main"). */
    static void setEntryHookForTesting(std::function<void(const char* entryName)> hook);

private:
    struct PluginModule;

    VOKA::File file;
    std::unique_ptr<PluginModule> module;
    int uid;
    bool synth, shell;
    VOKA::String name;
    VstEntryPoint entryPoint = nullptr;
    bool entryIsMain = false;
    std::vector<AEffect*> spareEffects;
    std::vector<VOKA::Component*> spareEditors;
    int numInstances = 0;
    VOKA::Mutex lock;

    bool loadModule();
    static void closeEffect(AEffect* effect);
    void unloadModule();

    VSTPluginType(const VSTPluginType&) = delete;
    VSTPluginType& operator=(const VSTPluginType&) = delete;
};
