#pragma once

#include "library/graphics/AffineTransform.h"

namespace VOKA
{

class Path;

/** Walks a path as straight segments, subdividing curves until their control
    polygon is within the tolerance. The path must outlive the iterator and
    stay unchanged while it is walked. */
class PathFlatteningIterator
{
public:
    PathFlatteningIterator(const Path& path, const AffineTransform& transform, float tolerance);
    ~PathFlatteningIterator();

    PathFlatteningIterator(const PathFlatteningIterator&) = delete;
    PathFlatteningIterator& operator=(const PathFlatteningIterator&) = delete;

    /** Moves to the next segment; false when the path is used up. */
    bool next();

    float x1, y1, x2, y2;
    int closesSubPath;
    int subPathIndex;

private:
    AffineTransform transform;
    const float* points;
    float toleranceSquared;
    float subPathCloseX, subPathCloseY;
    int isIdentityTransform;
    float* stackBase;
    float* stackPos;
    int index;
    int stackSize;
    int numPoints;

    void ensureStackSpace(int minFree);
};

} // namespace VOKA
