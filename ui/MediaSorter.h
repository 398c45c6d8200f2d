#pragma once

#include "model/MediaObject.h"

/** The media list's orderings of items, one per sortable column, each
    multiplied by its direction (+1 forwards, -1 backwards). An item that no
    longer exists compares equal to everything. */
struct MediaSorter1 // name
{
    int direction = 1;
    int compare(const MediaObject* a, const MediaObject* b) const;
};

struct MediaSorter2 // description
{
    int direction = 1;
    int compare(const MediaObject* a, const MediaObject* b) const;
};

struct MediaSorter3 // name of the item's project
{
    int direction = 1;
    int compare(const MediaObject* a, const MediaObject* b) const;
};

struct MediaSorter4 // type text
{
    int direction = 1;
    int compare(const MediaObject* a, const MediaObject* b) const;
};

/** Length, to the whole millisecond (truncated toward zero): lengths less
    than a millisecond apart are equal. */
struct MediaSorter5
{
    int direction = 1;
    int compare(const MediaObject* a, const MediaObject* b) const;
};
