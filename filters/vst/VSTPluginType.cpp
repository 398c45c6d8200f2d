/*
 * Loads the shared object behind a plug-in, makes and recycles its instances, and answers the
 * calls plug-ins make to the host. createInstance hands out a spare or runs the entry point,
 * loading the code first if needed; releaseInstance turns an instance into a spare;
 * closeSpareInstances closes the spares and unloads the code once no instance is counted. All
 * three work on the module, the count and the spare lists under the type's lock, while the call
 * counter and the shell uid are process-wide. The remaining code examines plug-in files and
 * carries types through XML for the cache and the scanner.
 */
#include "filters/vst/VSTPluginType.h"

#include "filters/vst/VSTPluginHost.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/core/CodeLibrary.h"
#include "library/core/Logger.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/Component.h"
#include "misc/Log.h"
#include "playback/DeviceManager.h"

#include <cmath>
#include <cstring>
#include <mutex>

using namespace VOKA;

/** The loaded code of a type: a connection to its shared object. */
struct VSTPluginType::PluginModule
{
    // 0 means no connection, matching what loadModule takes as a failed open. The struct has no
    // destructor that closes it, so dropping a PluginModule leaves the code mapped; only
    // unloadModule closes the connection.
    int32 connection = 0;
};

namespace
{
// A count rather than a flag, because scopes nest: examineByLoading holds one (1), closeEffect
// adds its own (2), and leaving closeEffect must still show a call under way (1).
std::atomic<int> insidePluginCall { 0 };
// Set just before an entry point runs and read back by hostCallback for audioMasterCurrentId,
// which is how a shell file learns which of its sub-plug-ins to build.
std::atomic<int32> shellUidToOpen { 0 };

std::mutex& entryHookLock()
{
    // A function-local static is built on first use, so the lock is ready whatever order other
    // static objects are initialised in.
    static std::mutex m;
    return m;
}

std::function<void(const char*)>& entryHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

bool isValidEffect(const AEffect* e) noexcept { return e != nullptr && e->magic == kEffectMagic; }

// the texts a plug-in may ask the host about; compared whole, NUL included
const char* const hostCanDos[] = { "sendVstEvents",       "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                                   "receiveVstMidiEvent", "supplyIdle",       "supportShell",    "shellCategory" };
} // namespace

//==============================================================================
VSTPluginType::PluginCallScope::PluginCallScope() noexcept { insidePluginCall.fetch_add(1); }
VSTPluginType::PluginCallScope::~PluginCallScope() { insidePluginCall.fetch_sub(1); }
int VSTPluginType::getInsidePluginCallCount() noexcept { return insidePluginCall.load(); }

void VSTPluginType::setEntryHookForTesting(std::function<void(const char*)> hook)
{
    // createInstance calls the hook with this same non-recursive lock held, so a hook must not
    // replace itself from inside its own call.
    const std::lock_guard<std::mutex> sl(entryHookLock());
    entryHook() = std::move(hook);
}

//==============================================================================
VSTPluginType::VSTPluginType(const File& f, const String& n, int u, bool isSynthType, bool isShellType)
    : file(f), uid(u), synth(isSynthType), shell(isShellType), name(n)
{}

// A destructor must not let an exception out, or the program terminates, hence the catch.
// closeSpareInstances normally unloads the code itself; the check after it covers the case where
// an exception cut that short.
VSTPluginType::~VSTPluginType()
{
    try
    {
        closeSpareInstances();
    }
    catch (...)
    {
        logException("filters/vst/VSTPluginType", __LINE__);
    }

    // Live instances hold a reference to their type, so none can be left
    // here; if one were, its code must stay mapped rather than vanish under it.
    if (module != nullptr && numInstances == 0)
        unloadModule();
}

String VSTPluginType::getIdString() const
{
    // Built from the file's name, not from the plug-in's own name, so findTypeForIdString can
    // match it without loading anything. A shell file "Shell.so" with uid 6699 gives "Shell:1a2b".
    String id = file.getFileNameWithoutExtension();
    if (shell)
        id += ":" + String::toHex(uid);
    return id;
}

bool VSTPluginType::isModuleLoaded() const
{
    const ScopedLock sl(lock);
    return module != nullptr;
}

int VSTPluginType::getNumInstances() const
{
    // Spares are included: the count rises when the entry point yields a valid effect and falls
    // only in closeSpareInstances, not when an instance is released.
    const ScopedLock sl(lock);
    return numInstances;
}

int VSTPluginType::getNumSpareInstances() const
{
    const ScopedLock sl(lock);
    return (int) spareEffects.size();
}

//==============================================================================
File VSTPluginType::findModuleFile(const File& pluginFile)
{
    if (!pluginFile.isDirectory())
        return pluginFile.existsAsFile() ? pluginFile : File::nonexistent;

    // The base name wins over the other files: "Foo.vst" holding Foo.so and Helper.so resolves to
    // Foo.so. Without a Foo.so, two candidates are ambiguous and give the nonexistent file.
    const File named = pluginFile.getChildFile(pluginFile.getFileNameWithoutExtension() + ".so");
    if (named.existsAsFile())
        return named;

    OwningArray<File> inside;
    pluginFile.findChildFiles(inside, false, false, "*.so");
    // Copied out before the array is cleared, since clearing it deletes the File objects it points
    // to.
    const File only = inside.size() == 1 ? *inside[0] : File::nonexistent;
    inside.clear(true);
    return only;
}

bool VSTPluginType::loadModule()
{
    // Cleared first so that every early return leaves the type without an entry point and without
    // a module, which createInstance treats as a failed load.
    entryPoint = nullptr;
    const File moduleFile = findModuleFile(file);
    if (moduleFile == File::nonexistent)
        return false;

    const int32 connection = CodeLibrary::open(moduleFile.fullPath);
    if (connection == 0)
        return false;

    const char* entryName = "VSTPluginMain";
    void* entry = CodeLibrary::findSymbol(connection, entryName);
    if (entry == nullptr)
    {
        // Older VST plug-ins export their entry point as "main", so it is tried only when the
        // newer name is not found.
        entryName = "main";
        entry = CodeLibrary::findSymbol(connection, entryName);
    }
    if (entry == nullptr)
    {
        // The connection is not yet stored in a module here, so nothing else would close it.
        CodeLibrary::close(connection);
        return false;
    }

    module = std::make_unique<PluginModule>();
    module->connection = connection;
    entryPoint = reinterpret_cast<VstEntryPoint>(entry);
    entryIsMain = std::strcmp(entryName, "main") == 0;
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    return true;
}

// The caller must make sure that no instance is in use, since its dispatcher lives in this code.
// The entry point is cleared too, because it points into the memory being unmapped.
void VSTPluginType::unloadModule()
{
    if (module != nullptr)
        CodeLibrary::close(module->connection);
    module.reset();
    entryPoint = nullptr;
}

// After effClose a plug-in may have freed its effect, so the pointer must not be used again, and
// the module must stay loaded until this call returns.
void VSTPluginType::closeEffect(AEffect* effect)
{
    const PluginCallScope inside;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

//==============================================================================
AEffect* VSTPluginType::createInstance(int* isNew, Component** editorOut)
{
    if (isNew != nullptr)
        *isNew = 0;
    if (editorOut != nullptr)
        *editorOut = nullptr;

    const ScopedLock sl(lock);

    // A failed load is not remembered: module stays null, and the next createInstance tries again.
    if (module == nullptr)
    {
        const PluginCallScope inside;
        Logger::writeToLog("VST: " + file.getFileName().trim());
        try
        {
            loadModule();
        }
        catch (...)
        {
            Logger::writeToLog("exception creating plugin: " + file.fullPath);
        }
    }
    if (module == nullptr)
        return nullptr;

    try
    {
        if (!spareEffects.empty())
        {
            // Effects and editors are parallel lists, so both are read and popped at the back
            // together; the most recently released instance is reused first.
            AEffect* effect = spareEffects.back();
            if (editorOut != nullptr)
                *editorOut = spareEditors.back();
            spareEffects.pop_back();
            spareEditors.pop_back();
            // Gives memory back after a burst of spares: with a capacity of 32 the lists shrink
            // once 15 are left, while a capacity of 16 or less is kept.
            if (spareEffects.capacity() > 16 && spareEffects.size() < spareEffects.capacity() / 2)
            {
                spareEffects.shrink_to_fit();
                spareEditors.shrink_to_fit();
            }
            return effect;
        }

        if (entryPoint == nullptr)
            return nullptr;

        AEffect* effect = nullptr;
        {
            const PluginCallScope inside;
            // Must precede the entry point call, because the plug-in may ask for the id from
            // inside it. The temporary type of examineByLoading has uid 0, so there the answer is
            // 0.
            shellUidToOpen = uid;
            {
                const std::lock_guard<std::mutex> hl(entryHookLock());
                if (entryHook())
                    entryHook()(entryIsMain ? "main" : "VSTPluginMain");
            }
            effect = entryPoint(&VSTPluginType::hostCallback);
        }

        // The count is raised only after this check, so an entry point that throws or returns a
        // bad effect leaves it unchanged.
        if (!isValidEffect(effect))
            return nullptr;

        ++numInstances;
        if (isNew != nullptr)
            *isNew = 1;
        return effect;
    }
    catch (...)
    {
        Logger::writeToLog("! exception when opening VST " + file.fullPath);
        return nullptr;
    }
}

void VSTPluginType::releaseInstance(AEffect* effect, Component* editor)
{
    if (effect == nullptr)
        return;
    {
        const ScopedLock sl(lock);
        // Giving the same effect back twice must not list it twice, or two filters could be handed
        // one instance and it would be closed twice.
        for (auto* spare : spareEffects)
            if (spare == effect)
                return;
        spareEffects.push_back(effect);
        spareEditors.push_back(editor);
    }
    // Done after the lock's scope has ended, so the manager's code never runs under this type's
    // lock. Without a manager the spare simply waits for closeSpareInstances or the destructor.
    if (auto* manager = VSTPluginManager::getInstance())
    {
        manager->keepUntilSparesClosed(this);
        manager->startCloseTimer(1000);
    }
}

void VSTPluginType::closeSpareInstances()
{
    const ScopedLock sl(lock);
    for (size_t i = spareEffects.size(); i-- > 0;)
    {
        // Lowered before any plug-in code runs, so an effect that throws while closing no longer
        // counts and cannot keep the module loaded.
        --numInstances;
        AEffect* effect = spareEffects[i];
        if (!isValidEffect(effect))
            continue;
        try
        {
            Logger::writeToLog("VST closed: " + name);
            if (Component* editor = spareEditors[i])
            {
                {
                    // The plug-in is told to close its editor while the component still exists;
                    // only then is the component deleted, and the effect itself is closed last.
                    const PluginCallScope inside;
                    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
                }
                delete editor;
            }
            closeEffect(effect);
        }
        catch (...)
        {
            Logger::writeToLog("! exception when closing plugin");
        }
    }
    spareEffects.clear();
    spareEditors.clear();

    // With two instances playing and one spare, the count goes from 3 to 2 and the code stays;
    // with only the spare it reaches 0 and the code is unloaded.
    if (numInstances <= 0 && module != nullptr)
    {
        numInstances = 0;
        unloadModule();
    }
}

//==============================================================================
VSTPluginType* VSTPluginType::findTypeForUid(int wantedUid)
{
    if (wantedUid == 0)
        return nullptr;
    if (auto* manager = VSTPluginManager::getInstance())
        return manager->findTypeForUid(wantedUid);
    return nullptr;
}

VSTPluginType* VSTPluginType::findTypeForIdString(const String& idString)
{
    if (idString.isEmpty())
        return nullptr;

    String wantedName = idString;
    int wantedUid = 0;
    // The last colon is the separator, so "A:B:1a2b" splits into the name "A:B" and the uid
    // 0x1a2b.
    const int colon = idString.lastIndexOfChar(':');
    if (colon >= 0)
    {
        wantedName = idString.substring(0, colon);
        // Parsed wide and narrowed through uint32 so that uids with the top bit set come back
        // negative: "ffffffff" reads as 4294967295 and becomes -1.
        wantedUid = (int) (uint32) idString.substring(colon + 1).parseHex64();
    }

    auto* manager = VSTPluginManager::getInstance();
    if (manager == nullptr)
        return nullptr;
    // Runs from the highest index down and returns the first match. A wanted uid of 0 matches by
    // name alone, so "Shell" finds whichever of that file's sub-plug-ins comes last.
    for (int i = manager->getNumTypes(); --i >= 0;)
    {
        VSTPluginType* t = manager->getType(i);
        if (t != nullptr && t->getFile().getFileNameWithoutExtension().equalsIgnoreCase(wantedName)
            && (wantedUid == 0 || t->getUid() == wantedUid))
            return t;
    }
    return nullptr;
}

//==============================================================================
double VSTPluginType::currentSampleRate()
{
    if (auto* devices = DeviceManager::getInstanceIfExists())
    {
        const double rate = devices->getSampleRate();
        // Rejects NaN, infinity and rates under 1000: a device reporting 0 yields 44100, while
        // 48000 passes through.
        if (std::isfinite(rate) && rate >= 1000.0)
            return rate;
    }
    return defaultSampleRate;
}

int VSTPluginType::currentBlockSize()
{
    if (auto* devices = DeviceManager::getInstanceIfExists())
        if (devices->getAudioDevice() != nullptr)
        {
            const int size = devices->getBlockSize();
            // A block size of 16 is the smallest accepted; 8 falls back to 512.
            if (size >= 16)
                return size;
        }
    return defaultBlockSize;
}

std::intptr_t VSTPluginType::hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                          void* ptr, float opt)
{
    try
    {
        VSTPluginHost* host = nullptr;
        // resvd2 carries the pointer to the effect's VSTPluginHost. It is still 0 while the entry
        // point runs, so the cases answered directly below must not depend on a host.
        if (effect != nullptr && effect->resvd2 != 0)
            host = reinterpret_cast<VSTPluginHost*>(effect->resvd2);

        switch (opcode)
        {
            case audioMasterVersion: return 2300;
            case audioMasterCurrentId: return shellUidToOpen.load();
            case audioMasterGetNumAutomatableParameters: return 256;
            case audioMasterGetAutomationState: return 1;
            case audioMasterSetOutputSampleRate: return 1;
            case audioMasterGetVendorVersion: return 2;

            // Asked from the entry point too, before the instance has a host:
            // some plug-ins keep the first answer, so it is always a usable
            // value (the open device's, else the defaults a device starts with).
            case audioMasterGetSampleRate: return (std::intptr_t) currentSampleRate();
            case audioMasterGetBlockSize: return currentBlockSize();

            case audioMasterCanDo:
                if (ptr == nullptr)
                    return 0;
                for (const char* text : hostCanDos)
                    if (std::strcmp(static_cast<const char*>(ptr), text) == 0)
                        return 1;
                return 0;

            case audioMasterGetVendorString:
                // Unlike the cases that return at once, the two string requests go on to the host
                // after the text is written; without a host the result is 0.
                if (ptr != nullptr)
                    std::strcpy(static_cast<char*>(ptr), "Ostrell Audio");
                break;

            case audioMasterGetProductString:
                if (ptr != nullptr)
                    std::strcpy(static_cast<char*>(ptr), "Brevalune");
                break;

            default: break;
        }

        if (host != nullptr)
            return host->handleHostCallback(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        // The caller is plug-in code behind a C-style function pointer, so no exception may travel
        // through it; the plug-in gets 0 instead.
        logException("filters/vst/VSTPluginType", __LINE__);
    }
    return 0;
}

//==============================================================================
// Examining plug-in files

namespace
{
// hostile plug-ins and answers: bounded lists and names
constexpr int maxShellPlugins = 4096;
constexpr int maxCacheDepth = 64;
constexpr int nameBufferSize = 1024;
} // namespace

int64 VSTPluginType::getFileTime(const File& pluginFile)
{
    return pluginFile.getLastModificationTime().toMilliseconds();
}

// For an ordinary plug-in the temporary type itself becomes the result. For a shell the temporary
// type is dropped, and each sub-plug-in gets a type of its own that loads the file when first
// used.
std::vector<VSTPluginType::Ptr> VSTPluginType::examineByLoading(const File& pluginFile)
{
    std::vector<Ptr> results;
    Ptr temp = new VSTPluginType(pluginFile, String(), 0, false, false);

    int isNew = 0;
    AEffect* effect = temp->createInstance(&isNew, nullptr);
    if (effect == nullptr)
        return results;

    // The examined instance is never handed to a filter: the type lets go of
    // it by hand, so the module is unloaded with the temporary type.
    auto forgetInstance = [&temp] {
        const ScopedLock sl(temp->lock);
        temp->numInstances = 0;
        temp->unloadModule();
    };

    try
    {
        const PluginCallScope inside;
        int newUid = effect->uniqueID;
        // A uid of 0 means "none" to findTypeForUid, so a hash of the file name stands in; if that
        // is 0 as well, the file yields no type.
        if (newUid == 0)
            newUid = pluginFile.getFileName().hashCode();
        if (newUid == 0)
        {
            forgetInstance();
            return results;
        }

        const bool isSynthEffect = (effect->flags & effFlagsIsSynth) != 0;
        const auto category = effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.0f);

        if (category == kPlugCategShell)
        {
            char buffer[nameBufferSize];
            for (int i = 0; i < maxShellPlugins; ++i)
            {
                // Zeroed on each pass so a sub-plug-in that writes no name does not inherit the
                // previous one; the last byte is forced to 0 below so the text always ends.
                std::memset(buffer, 0, sizeof(buffer));
                const auto subUid = effect->dispatcher(effect, effShellGetNextPlugin, 0, 0, buffer, 0.0f);
                if (subUid == 0)
                    break;
                buffer[nameBufferSize - 1] = 0;
                results.push_back(new VSTPluginType(pluginFile, String(buffer), (int) subUid, isSynthEffect, true));
            }
            forgetInstance();
            return results;
        }

        effect->dispatcher(effect, effIdentify, 0, 0, nullptr, 0.0f);
        temp->uid = newUid;
        temp->synth = isSynthEffect;
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        // The effect must be closed before forgetInstance unloads the code its dispatcher runs in.
        closeEffect(effect);
        forgetInstance();
        // By now the type has no module and a count of 0, so its next createInstance starts with a
        // fresh load. Its name was filled in by loadModule from the file name.
        results.push_back(temp);
    }
    catch (...)
    {
        logException("filters/vst/VSTPluginType", __LINE__);
    }
    return results;
}

const XmlElement* VSTPluginType::findInCache(const XmlElement* cache, const File& pluginFile, bool checkFileTimes)
{
    struct Search
    {
        const File& pluginFile;
        bool checkTimes;
        int64 fileTime;

        const XmlElement* in(const XmlElement* e, int depth) const
        {
            // The root is depth 0, so folders nested down to depth 64 are searched and anything
            // deeper is ignored, which bounds the recursion.
            if (e == nullptr || depth > maxCacheDepth)
                return nullptr;
            for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
            {
                if (c->getTagName().equalsIgnoreCase("VST"))
                {
                    if (c->getAttribute("file").equalsIgnoreCase(pluginFile.fullPath)
                        && (!checkTimes || c->getAttribute("filetime").parseHex64() == fileTime))
                        return c;
                }
                else if (c->getTagName().equalsIgnoreCase("SUBDIR"))
                {
                    if (auto* found = in(c, depth + 1))
                        return found;
                }
            }
            return nullptr;
        }
    };
    // The file's time is read once for the whole search, and not at all when times are not
    // checked.
    const Search search { pluginFile, checkFileTimes, checkFileTimes ? getFileTime(pluginFile) : 0 };
    return search.in(cache, 0);
}

XmlElement* VSTPluginType::createCacheElement() const
{
    auto* e = new XmlElement("VST");
    e->setAttribute("file", file.fullPath);
    // Written in hexadecimal and read back with parseHex64 in findInCache: 1000 ms is stored as
    // "3e8". The uid, in contrast, is stored as a plain integer.
    e->setAttribute("filetime", String::toHex(getFileTime(file)));
    e->setAttribute("name", name);
    e->setAttribute("uid", uid);
    e->setAttribute("synth", synth ? 1 : 0);
    if (shell)
        e->setAttribute("shell", 1);
    return e;
}

VSTPluginType::Ptr VSTPluginType::createFromCacheElement(const XmlElement& e, const File& pluginFile)
{
    return new VSTPluginType(pluginFile, e.getAttribute("name"), e.getAttributeInt("uid", 0),
                             e.getAttributeBool("synth", false), e.getAttributeBool("shell", false));
}

String VSTPluginType::writeScannerAnswer(const std::vector<Ptr>& types)
{
    XmlElement answer("VSTSCAN");
    for (auto& t : types)
        if (t != nullptr)
            answer.appendChild(t->createCacheElement());
    return answer.toDocumentText(String(), false, true, "UTF-8");
}

std::vector<VSTPluginType::Ptr> VSTPluginType::readScannerAnswer(const String& answer, const File& pluginFile)
{
    std::vector<Ptr> types;
    XmlParser parser(answer);
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root == nullptr || !root->getTagName().equalsIgnoreCase("VSTSCAN"))
        return types;

    // Stops at 4096 types however long the answer is. The path must match exactly, case included,
    // whereas findInCache ignores case.
    for (auto* c = root->getFirstChild(); c != nullptr && (int) types.size() < maxShellPlugins; c = c->getNextSibling())
        if (c->getTagName().equalsIgnoreCase("VST") && c->getAttribute("file") == pluginFile.fullPath)
            types.push_back(createFromCacheElement(*c, pluginFile));
    return types;
}

std::vector<VSTPluginType::Ptr> VSTPluginType::createTypesForFile(const File& pluginFile, const XmlElement* cache,
                                                                  bool checkFileTimes)
{
    return VSTPluginManager::createTypesForFile(pluginFile, cache, checkFileTimes, nullptr);
}
