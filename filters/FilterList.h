#pragma once

#include "filters/AudioFilter.h"

/** A chain of filters owned by a track, a clip or the edit's master section.
    A clip's chain holds at most 5 filters, a track's 16, the master list 4. */
class FilterList
{
public:
    FilterList() = default;
    ~FilterList();

    void setOwner(Edit* edit, Track* track, Clip* clip);
    Edit* getEdit() const noexcept { return edit; }
    Track* getTrack() const noexcept { return track; }
    Clip* getClip() const noexcept { return clip; }

    int size() const noexcept { return filters.size(); }
    AudioFilter* getFilter(int index) const noexcept { return filters[index]; }
    int indexOf(const AudioFilter* f) const noexcept { return filters.indexOf(const_cast<AudioFilter*>(f)); }
    int getMaximumSize() const noexcept { return clip != nullptr ? 5 : (track != nullptr ? 16 : 4); }

    /** Appends a filter made from each FILTER child of the element. Filters
        beyond the list's limit are dropped, each with a line in the log. */
    void restoreFromXml(const VOKA::XmlElement& parent);
    /** Appends the FILTER element of each filter, in chain order. */
    void addToXml(VOKA::XmlElement& parent) const;

    /** Direct insertion; ignored for a null filter or a full list. */
    void insertFilter(AudioFilter* filter, int index);
    /** Direct, or as an undoable step through the edit's undo manager. */
    void insertFilter(const AudioFilterPtr& filter, int index, bool undoable);
    void removeFilter(AudioFilter* filter);
    void removeFilter(int index, bool undoable);
    void removeFilter(AudioFilter* filter, bool undoable);
    void clear();
    void clear(bool undoable);

    /** The chain's nodes on top of input, first filter nearest the input;
        the anti-denormal noise goes into the first node only. A filter that
        makes no node is left out of the chain. An empty list answers input. */
    AudioNode* createAudioNodes(AudioNode* input, bool addAntiDenormalNoise);

    double getTotalLatencySeconds() const;

    /** Whether every filter of the list may come back into its edit
        (AudioFilter::canRejoinEdit). */
    bool canRejoinEdit() const;

private:
    VOKA::RefCountedArray<AudioFilter> filters;
    Edit* edit = nullptr;
    Track* track = nullptr;
    Clip* clip = nullptr;

    void notifyOwners();
    VOKA::String describeOwner() const;

    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;
};

//==============================================================================
/** Inserts a filter into a list found again by its owner each time. */
class InsertFilterCommand : public VOKA::UndoableAction
{
public:
    InsertFilterCommand(FilterList& list, const AudioFilterPtr& filter, int index);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 500; }

    Edit* edit;
    int trackIndex, index, insertedIndex;
    MediaId clipId;
    AudioFilterPtr filter;
    std::unique_ptr<VOKA::XmlElement> state;
    AutomationPointIds pointIds;
    // undo takes out only this filter, wherever changes outside the history moved it
    int filterId = 0;
    bool couldRejoin = true;
};

class RemoveFilterCommand : public VOKA::UndoableAction
{
public:
    RemoveFilterCommand(FilterList& list, int index);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 500; }

    Edit* edit;
    int trackIndex, index, removedIndex;
    MediaId clipId;
    std::unique_ptr<VOKA::XmlElement> state;
    AutomationPointIds pointIds;
    // the filter that was at the index when the step was made
    int filterId = 0;
    bool couldRejoin = true;
};
