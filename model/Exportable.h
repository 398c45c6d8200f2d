#pragma once

#include "library/core/Array.h"
#include "model/MediaId.h"

/** Whatever uses stretches of project material (clips, some filters): an
    export or archive asks it which stretches it uses, copies them into new
    items and then points it at the copies. */
class Exportable
{
public:
    /** Appends one entry per stretch used: the item, and where the stretch
        starts in it and how long it is, in seconds of the item. */
    virtual void addSourceSections(VOKA::Array<MediaId>& ids, VOKA::Array<double>& starts,
                                   VOKA::Array<double>& lengths) = 0;

    /** The stretch with that index now lives in newSource, which begins at
        newStartInOldSource seconds of the old item. */
    virtual void moveContentBy(int sectionIndex, const MediaId& newSource, double newStartInOldSource) = 0;

protected:
    ~Exportable() = default;
};
