/*
 * Builds filters from FILTER elements and keeps the tree of types a user can pick from. The tree
 * is made of FilterSubset folders holding FilterType leaves; a lookup by type or unique id walks
 * it until a leaf matches, and that leaf's createFilter leads into makeFilter, where the concrete
 * class is chosen. Saved elements go through createFilterFromXml and keep their settings, while
 * new filters start from a minimal element and take defaults. Calls to makeFilter also refresh the
 * rack folder while the manager exists, so rack leaves are short-lived and must not be used after
 * a filter has been made.
 */
#include "filters/FilterManager.h"

#include "filters/ChorusFilter.h"
#include "filters/CompressorFilter.h"
#include "filters/DelayFilter.h"
#include "filters/EqualiserFilter.h"
#include "filters/FilterTypes.h"
#include "filters/LevelMeterFilter.h"
#include "filters/LowPassFilter.h"
#include "filters/PatchBayFilter.h"
#include "filters/PhaserFilter.h"
#include "filters/PitchShiftFilter.h"
#include "filters/RackFilter.h"
#include "filters/rewire/ReWireFilter.h"
#include "filters/ResonantFilter.h"
#include "filters/ReverbFilter.h"
#include "filters/SamplerFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/FilterPopup.h"
#include "filters/FilterTreeComponent.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/gui/Component.h"
#include "misc/AppSettings.h"
#include "model/AudioElement.h"
#include "model/Edit.h"

#include <mutex>

using namespace VOKA;

namespace
{
FilterManager* instance = nullptr;
// Set when the singleton goes and not reset, so a late getInstance answers null instead of
// building a second manager during shut-down.
bool deletedOnce = false;

// Tree nodes carry an int id, so text ids are hashed for them. Lookups compare the strings
// themselves, so two texts with the same hash still lead to the right filter.
int uidOf(const String& text) { return text.hashCode(); }

/** The filter for a FILTER element. A new one (isNew) takes only its kind and
    what names its rack or plug-in from the element, and settles its own
    defaults with a new id: an element without settings is the whole saved
    state of some kinds (a patch bay without connections). */
AudioFilterPtr makeFilter(const XmlElement& e, Edit* edit, bool isNew);
} // namespace

//==============================================================================
FilterType::FilterType(const String& uid, const String& n, const String& tid, bool synth, bool plugin)
    : TreeViewNode(uidOf(uid)), uniqueId(uid), name(n), typeId(tid), isSynth(synth), isPlugin(plugin)
{}

// Delegates to the main constructor, so the copy gets a fresh tree node with the same id and takes
// over no node state from the original.
FilterType::FilterType(const FilterType& o) : FilterType(o.uniqueId, o.name, o.typeId, o.isSynth, o.isPlugin) {}

Component* FilterType::createItemComponent(int width, int height)
{
    return new FilterTreeComponent(this, width, height);
}

// With a state, this type's own fields are ignored and the element alone decides what is made.
// Without one, a minimal element is put together from the fields and a filter with default
// settings results.
AudioFilterPtr FilterType::createFilter(const XmlElement* state, Edit* edit) const
{
    if (state != nullptr)
        return FilterManager::createFilterFromXml(*state, edit);

    XmlElement e("FILTER");
    e.setAttribute("type", typeId);
    if (typeId.equalsIgnoreCase("rack"))
    {
        // the rack whose index ends the unique id
        const String digits = uniqueId.substring(uniqueId.lastIndexOfChar('_') + 1);
        // For "RACK__3" the text after the last underscore is "3", giving index 3. An id ending in
        // an underscore gives -1, which the range check turns into a null filter.
        const int index = digits.isEmpty() ? -1 : digits.toInt();
        if (edit == nullptr || index < 0 || index >= edit->getNumRackTypes())
            return AudioFilterPtr();
        // From here on the rack is named by its id in hex, no longer by its position in the edit.
        e.setAttribute("rackType", String::toHex(edit->getRackType(index)->getId()));
    }
    // making the filter refreshes the rack types, which may delete this one
    const bool plugin = isPlugin;
    if (plugin)
        e.setAttribute("filename", uniqueId);
    // The element already holds copies of typeId and uniqueId, so no member needs reading after
    // this call.
    auto made = makeFilter(e, edit, true);
    // a plug-in's instance is made once it is attached; a new one is attached at once
    if (made != nullptr && plugin)
        made->editAttached();
    return made;
}

//==============================================================================
FilterSubset::FilterSubset(const String& n) : TreeViewNode(uidOf(n)), name(n) {}

// A deep copy: each type and folder is cloned, so the copy stays usable when rebuildTypeList or
// refreshRackTypes deletes the originals.
FilterSubset::FilterSubset(const FilterSubset& o) : FilterSubset(o.name)
{
    for (auto& t : o.types)
        types.push_back(std::make_unique<FilterType>(*t));
    for (auto& f : o.folders)
        folders.push_back(std::make_unique<FilterSubset>(*f));
}

Component* FilterSubset::createItemComponent(int width, int height)
{
    return new FilterTreeComponent(name, width, height);
}

// Types come first, then folders, in one run of indexes. With 13 types and one folder, index 13
// becomes 0 after the subtraction and picks the folder; 14 gives null. Each call answers a new
// copy, never the stored object.
TreeViewNode* FilterSubset::createSubItem(int index)
{
    if (index >= 0 && index < (int) types.size())
        return new FilterType(*types[(size_t) index]);
    index -= (int) types.size();
    if (index >= 0 && index < (int) folders.size())
        return new FilterSubset(*folders[(size_t) index]);
    return nullptr;
}

// Searches this folder's types before its subfolders, the last added first, so among types that
// share a type id within one folder the newest entry wins.
AudioFilterPtr FilterSubset::createFilterFromXml(const XmlElement& state, Edit* edit) const
{
    const String type = state.getAttribute("type");
    for (auto t = types.rbegin(); t != types.rend(); ++t)
        if ((*t)->typeId.equalsIgnoreCase(type))
            return (*t)->createFilter(&state, edit);
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        if (auto made = (*f)->createFilterFromXml(state, edit))
            return made;
    return AudioFilterPtr();
}

AudioFilterPtr FilterSubset::createFilterFromUniqueId(const String& uid, Edit* edit) const
{
    // A match is returned at once, even when it is null: createFilter may refresh the racks and
    // clear the very vector being walked, so the iterator must not be used again.
    for (auto t = types.rbegin(); t != types.rend(); ++t)
        if ((*t)->uniqueId == uid)
            return (*t)->createFilter(nullptr, edit);
    // A null from one folder doesn't end the search. Going on is possible because a rack refresh
    // clears the types inside the rack folder, not the list of folders.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        if (auto made = (*f)->createFilterFromUniqueId(uid, edit))
            return made;
    return AudioFilterPtr();
}

// Counts leaves only; folders add what they contain but not themselves. FilterPopup uses the total
// to decide whether branches start open.
int FilterSubset::getTotalNumTypes() const
{
    int n = (int) types.size();
    for (auto& f : folders)
        n += f->getTotalNumTypes();
    return n;
}

//==============================================================================
FilterManager* FilterManager::getInstance()
{
    static std::recursive_mutex lock;
    if (instance != nullptr)
        return instance;
    const std::lock_guard<std::recursive_mutex> sl(lock);
    // The constructor builds the type list, which can call back into getInstance on the same
    // thread. The recursive mutex lets that call in and this flag makes it answer null, where it
    // would otherwise start a second construction.
    static bool beingCreated = false;
    if (instance == nullptr && !beingCreated && !deletedOnce)
    {
        beingCreated = true;
        instance = new FilterManager();
        beingCreated = false;
    }
    return instance;
}

FilterManager::FilterManager() : root(std::make_unique<FilterSubset>(String())) { rebuildTypeList(); }

FilterManager::~FilterManager()
{
    // Only the registered manager clears the pointer, and clearing it is also how chooseFilterType
    // notices that its manager went while the popup was open.
    if (instance == this)
    {
        instance = nullptr;
        deletedOnce = true;
    }
}

void FilterManager::rebuildTypeList()
{
    // Nothing is scanned yet that the user could act during, so no blocker
    // goes over the main window.
    rackFolder = nullptr;
    // Only the contents go; the root object stays for the manager's whole life, because an open
    // FilterPopup's tree holds its address. rackFolder is nulled beforehand since clearing the
    // folders deletes what it points to.
    root->types.clear();
    root->folders.clear();

    struct BuiltIn
    {
        const char *name, *typeId;
        bool synth;
    };
    static const BuiltIn builtIns[] = {
        { "Volume and Pan Filter", "volume", false },
        { "Level Meter", "level", false },
        { "4-Band Equaliser", "4bandEq", false },
        { "Reverb", "reverb", false },
        { "Delay", "delay", false },
        { "Chorus", "chorus", false },
        { "Phaser", "phaser", false },
        { "Compressor/Limiter", "compressor", false },
        { "Pitch Shifter", "pitchShifter", false },
        { "Low/High-Pass Filter", "lowpass", false },
        { "Sampler", "sampler", true },
        { "Patch Bay Filter", "patchbay", false },
        { "ReWire Device", "ReWire", true },
    };
    // The unique id is the row's position in the table, from "1_bvxbuiltin" for the volume filter
    // to "13_bvxbuiltin" for ReWire, so moving or inserting a row changes the ids of the rows
    // after it.
    int number = 0;
    for (auto& b : builtIns)
        root->types.push_back(std::make_unique<FilterType>(String(++number) + "_bvxbuiltin", String(b.name),
                                                           String(b.typeId), b.synth, false));

    root->folders.push_back(std::make_unique<FilterSubset>(String("Rack Filters")));
    // A plain pointer into a unique_ptr: it stays valid when more folders are appended, as the
    // vector then moves the owners and not the folder. The folder is empty until refreshRackTypes
    // fills it.
    rackFolder = root->folders.back().get();

    if (auto* plugins = VSTPluginManager::getInstanceIfExists())
        plugins->addToFilterSubset(*root);
}

void FilterManager::scanForPlugins()
{
    if (auto* plugins = VSTPluginManager::getInstance())
        plugins->scanForPlugins(getPluginSearchPath());
    rebuildTypeList();
}

void FilterManager::refreshRackTypes(Edit* edit)
{
    if (rackFolder == nullptr)
        return;
    rackFolder->types.clear();
    if (edit == nullptr)
        return;
    // Runs from the last rack to the first, so three racks give RACK__2, RACK__1, RACK__0. The
    // suffix is the rack's index in the edit, not its place in this folder, and createFilter
    // depends on that.
    for (int i = edit->getNumRackTypes(); --i >= 0;)
        rackFolder->types.push_back(
            std::make_unique<FilterType>("RACK__" + String(i), edit->getRackType(i)->getName(), "rack", false, false));
}

AudioFilterPtr FilterManager::chooseFilterType(Edit* edit)
{
    refreshRackTypes(edit);

    // The modal loop below runs other events, so the edit, the popup and this manager may each be
    // deleted before it returns; every one of them is checked before it is used again.
    const SelectableHandle editHandle(edit);
    // Tells an edit that disappeared during the loop from one that was null from the start, which
    // is allowed.
    const bool editWasLive = editHandle.isValid();
    std::unique_ptr<FilterPopup> popup(FilterPopup::getInstance());
    const ComponentHandle<FilterPopup> popupHandle(popup.get());
    const int result = popup->runModalLoop();
    if (!popupHandle.isAlive())
    {
        (void) popup.release(); // whoever deleted it owned it
        return AudioFilterPtr();
    }
    // A copy, because getChosenTypeId answers a reference into the popup, which the next line
    // deletes.
    const String uid = popup->getChosenTypeId();
    popup.reset();

    // a rack's entry names the edit's rack by index: of no use once the edit has gone
    if (result == 0 || uid.isEmpty() || (editWasLive && !editHandle.isValid()) || instance != this)
        return AudioFilterPtr();
    return root->createFilterFromUniqueId(uid, edit);
}

FileSearchPath FilterManager::getDefaultPluginSearchPath()
{
    FileSearchPath path;
    path.add(File("~/.vst"));
    path.add(File("~/.lxvst"));
    path.add(File("/usr/lib/vst"));
    path.add(File("/usr/lib/lxvst"));
    return path;
}

FileSearchPath FilterManager::getPluginSearchPath()
{
    const String text = getAppSetting("pluginSearchPath");
    // An empty path therefore can't be stored as a choice: it reads back as the defaults.
    if (text.isEmpty())
        return getDefaultPluginSearchPath();
    return FileSearchPath(text);
}

void FilterManager::setPluginSearchPath(const FileSearchPath& path)
{
    if (path.toString() == getDefaultPluginSearchPath().toString())
        removeAppSetting("pluginSearchPath");
    else
        setAppSetting("pluginSearchPath", path.toString());
}

//==============================================================================
AudioFilterPtr FilterManager::createFilterFromXml(const XmlElement& e, Edit* edit)
{
    return makeFilter(e, edit, false);
}

namespace
{
AudioFilterPtr makeFilter(const XmlElement& e, Edit* edit, bool isNew)
{
    if (!e.getTagName().equalsIgnoreCase("FILTER"))
        return AudioFilterPtr();

    // The manager is null while it is being built and after shut-down; filters are still made
    // then, only the rack folder is left alone.
    if (auto* manager = FilterManager::getInstance())
        manager->refreshRackTypes(edit);

    const String type = e.getAttribute("type");
    // an id that a track, clip or edit carries cannot be the filter's too;
    // one shared with another live filter is kept (copies, undo)
    const int id = AudioFilter::readFilterId(e, 0);
    // Id 0 stands for an element without one, so it never counts as taken.
    const bool idTaken = id > 0 && AudioElement::findWithId(MediaId(id, 0)) != nullptr;

    AudioFilterPtr f;
    if (type.equalsIgnoreCase("volume"))
        f = new VolumeAndPanFilter(false);
    else if (type.equalsIgnoreCase("level"))
        f = new LevelMeterFilter();
    else if (type.equalsIgnoreCase("delay"))
        f = new DelayFilter();
    else if (type.equalsIgnoreCase("chorus"))
        f = new ChorusFilter();
    else if (type.equalsIgnoreCase("compressor"))
        f = new CompressorFilter();
    else if (type.equalsIgnoreCase("reverb"))
        f = new ReverbFilter();
    else if (type.equalsIgnoreCase("phaser"))
        f = new PhaserFilter();
    else if (type.equalsIgnoreCase("patchbay"))
        f = new PatchBayFilter();
    else if (type.equalsIgnoreCase("4bandEq"))
        f = new EqualiserFilter();
    else if (type.equalsIgnoreCase("sampler"))
        f = new SamplerFilter();
    else if (type.equalsIgnoreCase("pitchShifter"))
        f = new PitchShiftFilter();
    else if (type.equalsIgnoreCase("lowpass"))
        f = new LowPassFilter();
    else if (type.equalsIgnoreCase("rack"))
        f = new RackFilter(&e, edit);
    else if (type.equalsIgnoreCase("ReWire"))
        f = new ReWireFilter(edit);
    else if (type.equalsIgnoreCase("vst"))
        f = new VSTPlugin(e);

    if (f == nullptr)
    {
        // the kept-state kinds take their element, id and all, when made
        f = type.equalsIgnoreCase("resonant") ? new ResonantFilter(e) : new AudioFilter(e);
        // These filters have already adopted the element's id in their constructor, so a clash is
        // settled afterwards; the kinds below have it settled through the second argument of
        // restoreParameters.
        if (idTaken)
            f->giveNewId();
        return f;
    }

    if (isNew)
        f->restoreParameters(nullptr, true);
    else
        f->restoreParameters(&e, !idTaken);
    f->cancelDeferredUpdate();
    return f;
}
} // namespace

// An unknown type gives a plain AudioFilter, not null. As there is no edit, the call also empties
// the rack folder until the next refresh with one.
AudioFilterPtr FilterManager::createNewFilter(const String& type)
{
    XmlElement e("FILTER");
    e.setAttribute("type", type);
    return makeFilter(e, nullptr, true);
}
