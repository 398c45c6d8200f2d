#pragma once

#include "library/core/Array.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Justification.h"

namespace VOKA
{

class InputStream;
class OutputStream;

/** A vector shape: sub-paths of lines, quadratic and cubic curves, with a fill rule.

    Elements live in one flat float list: a marker float followed by the
    element's points (x before y).
*/
class Path
{
public:
    static constexpr float moveMarker = 100002.0f;
    static constexpr float lineMarker = 100001.0f;
    static constexpr float quadMarker = 100003.0f;
    static constexpr float cubicMarker = 100004.0f;
    static constexpr float closeSubPathMarker = 100005.0f;

    Path() noexcept;
    Path(const Path& other);
    Path& operator=(const Path& other);
    ~Path();

    /** Removes all elements and zeroes the bounds; keeps the storage and the fill rule. */
    void clear() noexcept;

    void setNonZeroWinding(bool isNonZero) noexcept { nonZeroWinding = isNonZero; }
    bool isUsingNonZeroWinding() const noexcept { return nonZeroWinding; }

    /** True unless a line or curve is present. */
    bool isEmpty() const noexcept;

    /** Makes room for that many more element floats at once, so that a path
        built from a count known in advance is not copied again as it grows. */
    void preallocateSpace(int numExtraFloats);

    void getBounds(float& x, float& y, float& width, float& height) const noexcept;

    //==============================================================================
    void startNewSubPath(float x, float y);
    void lineTo(float x, float y);
    void quadraticTo(float controlX, float controlY, float endX, float endY);
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float endX, float endY);
    void closeSubPath();

    void addRectangle(float x, float y, float w, float h);
    void addRoundedRectangle(float x, float y, float w, float h, float cornerSize);
    void addTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
    void addEllipse(float x, float y, float w, float h);
    void addArc(float x, float y, float w, float h, float fromRadians, float toRadians, bool asPieSegment);
    void addLineSegment(float x1, float y1, float x2, float y2, float thickness);
    void addArrow(float x1, float y1, float x2, float y2, float lineThickness, float arrowheadWidth,
                  float arrowheadLength);
    void addPath(const Path& other, const AffineTransform& transform);

    //==============================================================================
    void applyTransform(const AffineTransform& transform) noexcept;

    /** Maps the path's bounds into the box; a path without width or height gives the identity. */
    AffineTransform makeFitTransform(float x, float y, float w, float h, bool preserveProportions,
                                     const Justification& justification) const noexcept;

    void scaleToFit(float x, float y, float w, float h, bool preserveProportions) noexcept;

    /** Point-in-path test with the fill rule; points on the bounds are outside. */
    bool contains(float x, float y) const;

    bool intersectsLine(float x1, float y1, float x2, float y2) const;

    Path createPathWithRoundedCorners(float cornerRadius) const;

    //==============================================================================
    /** Writes the path data byte form. */
    void writeToStream(OutputStream& output) const;

    /** Appends the elements read from the byte form. True when the whole
        path was read: up to its end marker, or to the end of the data between
        two elements; false when an element was cut short (it is dropped). */
    bool loadFromStream(InputStream& input);

    void readFromData(const void* data, int numBytes);

    //==============================================================================
    int getNumElementFloats() const noexcept { return elements.size(); }
    const float* getElementData() const noexcept { return elements.getRawDataPointer(); }

private:
    Array<float> elements;
    float minX, maxX, minY, maxY;
    bool nonZeroWinding;

    void appendFloats(const float* values, int count);
    void growBounds(float x, float y) noexcept;
    void closeAnyOpenSubPath();
    float lastFloat() const noexcept;
};

} // namespace VOKA
