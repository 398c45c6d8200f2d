#pragma once

#include "filters/AudioFilter.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/FileSearchPath.h"

#include <functional>
#include <memory>

class FilterSubset;

/** The registry of every kind of filter: the built-in types in their fixed
    order, a folder of the current edit's racks and the plug-ins found on the
    plug-in search path. Every filter the system re-creates comes through
    createFilterFromXml. */
class FilterManager : public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use; null once deleted at shut-down. */
    static FilterManager* getInstance();
    ~FilterManager() override;

    /** The filter for a FILTER element, chosen by its "type" (any case); null
        for an element that is not a FILTER. The filter keeps the element's id
        unless a track, clip or edit carries it. A type not built here keeps
        its element as read and passes audio and MIDI through. */
    static AudioFilterPtr createFilterFromXml(const VOKA::XmlElement& filterElement, Edit* edit = nullptr);
    /** A new filter of the type id, for the default filters of a track. */
    static AudioFilterPtr createNewFilter(const VOKA::String& type);

    /** Shows the filter chooser and waits for it: the new filter of the type
        the user clicked, or null when the chooser was closed without one or
        the type has gone meanwhile. */
    AudioFilterPtr chooseFilterType(Edit* edit);

    void refreshRackTypes(Edit* edit);
    /** The built-in types, the rack folder and the plug-ins found by the last
        plug-in scan. */
    void rebuildTypeList();
    /** Scans the plug-in search path (start-up, or the user asking for it),
        then rebuilds the type list. */
    void scanForPlugins();

    FilterSubset& getRoot() noexcept { return *root; }
    FilterSubset* getRackFolder() const noexcept { return rackFolder; }

    /** "pluginSearchPath", or the Linux plug-in folders when it is empty. */
    static VOKA::FileSearchPath getPluginSearchPath();
    /** A path equal to the defaults removes the setting. */
    static void setPluginSearchPath(const VOKA::FileSearchPath& path);
    static VOKA::FileSearchPath getDefaultPluginSearchPath();

private:
    FilterManager();
    std::unique_ptr<FilterSubset> root;
    FilterSubset* rackFolder = nullptr;
};
