#pragma once

#include "library/core/RefCountedArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"

#include <memory>

class Edit;
class Track;
class Clip;

/** One filter in a chain: the track's volume and pan, its meter, effects and
    instruments. Kinds not built yet keep their FILTER element as read and
    write it back unchanged, so no edit loses its plug-ins or effects. */
class AudioFilter : public VOKA::ReferenceCountedObject
{
public:
    explicit AudioFilter(const VOKA::XmlElement& filterElement);
    ~AudioFilter() override;

    int getFilterId() const noexcept { return filterId; }
    VOKA::String getType() const { return type; }
    VOKA::String getName() const { return name; }
    bool isEnabled() const noexcept { return enabled; }
    virtual double getLatencySeconds() const { return 0.0; }

    Edit* getEdit() const noexcept { return edit; }
    void setOwner(Edit* newEdit, Track* newTrack, Clip* newClip);

    /** A new unique id, as pasting a copy of a filter needs. */
    void giveNewId();

    virtual VOKA::XmlElement* createXml() const;

    /** The live filter with that id, or null. */
    static AudioFilter* findFilterWithId(int filterId);

    /** Gives every FILTER element below the element a new "id". */
    static void giveFiltersNewIds(VOKA::XmlElement& element);

    static int createNewFilterId();

private:
    std::unique_ptr<VOKA::XmlElement> state;
    int filterId = 0;
    VOKA::String type, name;
    bool enabled = true;
    Edit* edit = nullptr;
    Track* track = nullptr;
    Clip* clip = nullptr;
};

using AudioFilterPtr = VOKA::ReferencePtr<AudioFilter>;

//==============================================================================
/** A chain of filters owned by a track, a clip or the edit's master section. */
class FilterList
{
public:
    FilterList() = default;
    ~FilterList();

    void setOwner(Edit* edit, Track* track, Clip* clip);

    int size() const noexcept { return filters.size(); }
    AudioFilter* getFilter(int index) const noexcept { return filters[index]; }

    /** Appends a filter made from each FILTER child of the element. */
    void restoreFromXml(const VOKA::XmlElement& parent);
    /** Appends the FILTER element of each filter, in chain order. */
    void addToXml(VOKA::XmlElement& parent) const;

    void insertFilter(AudioFilter* filter, int index);
    void removeFilter(AudioFilter* filter);
    void clear();

    double getTotalLatencySeconds() const;

private:
    VOKA::RefCountedArray<AudioFilter> filters;
    Edit* edit = nullptr;
    Track* track = nullptr;
    Clip* clip = nullptr;

    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;
};

//==============================================================================
namespace FilterManager
{
/** The filter for a FILTER element, chosen by its "type"; null for an element
    that is not a FILTER. */
AudioFilterPtr createFilterFromXml(const VOKA::XmlElement& filterElement);

/** A new FILTER element of the type, for the default filters of a track. */
AudioFilterPtr createNewFilter(const VOKA::String& type);
} // namespace FilterManager
