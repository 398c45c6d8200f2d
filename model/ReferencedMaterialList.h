#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "model/MediaId.h"

#include <memory>
#include <vector>

/** The merged time ranges, in the item's own seconds, that an edit uses of
    one item. No two ranges overlap or touch; a merged range keeps the lowest
    index of those it absorbed, so indices follow the order sections came in. */
class TimeRangeList
{
public:
    void addRange(double start, double length);

    int getNumRanges() const noexcept { return starts.size(); }
    double getStart(int index) const { return starts[index]; }
    double getEnd(int index) const { return ends[index]; }
    double getLength(int index) const { return ends[index] - starts[index]; }

private:
    VOKA::Array<double> starts, ends;
};

/** The sections of material an edit uses, per item, each widened by a handle,
    limited to the item's length and merged. */
class ReferencedMaterialList
{
public:
    explicit ReferencedMaterialList(double handleSeconds);
    ~ReferencedMaterialList();

    /** Adds a used section of the item; nothing for an item that cannot be
        found or a section that ends up empty. */
    void addSection(double start, double length, const MediaId& id);

    /** The item's ranges, or null. */
    const TimeRangeList* getRangesFor(const MediaId& id) const;

    /** The range of the item holding the time (up to 1 ms before its start)
        and the file name for a copy of it: the item's file name with "_" and
        the range index before the extension for ranges after the first;
        empty when there is none. */
    VOKA::String getTrimmedFileInfo(double time, const MediaId& id, double& rangeStart, double& rangeLength) const;

    int getTotalNumRanges() const;

    /** The items in the order they were first added. */
    VOKA::Array<MediaId> getIds() const;

private:
    double handleSeconds;
    std::vector<MediaId> ids;
    std::vector<std::unique_ptr<TimeRangeList>> ranges;

    int indexOf(const MediaId& id) const;
};

/** Shows the list's items in the main window's media list under the title. */
void showReferencedMaterial(const ReferencedMaterialList& list, const VOKA::String& title);
