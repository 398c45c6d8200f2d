// Path data byte form (icons, saved typeface outlines): read it, then walk,
// hit-test, stroke and scan-convert whatever came out.
#include "library/graphics/EdgeTable.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Decodes a path from the bytes and pushes it through the geometry code: bounds, hit test,
// stroking and scan conversion. The outline and the path itself go into one EdgeTable, whose spans
// end in a receiver that merely sums width times level. Nothing is compared, so a failure shows as
// a crash, a hang or a sanitizer report.
struct NullReceiver
{
    long long total = 0;
    void startRow(int) {}
    void blendRun(int, int width, int level) { total += (long long) width * level; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;

    VOKA::Path path;
    path.readFromData(data, (int) size);

    float x, y, w, h;
    path.getBounds(x, y, w, h);
    (void) path.contains(x + w * 0.5f, y + h * 0.5f);

    VOKA::Path outline;
    VOKA::PathStroke(1.5f, VOKA::PathStroke::curved, VOKA::PathStroke::rounded)
        .createStrokedPath(outline, path, VOKA::AffineTransform::identity);

    VOKA::EdgeTable table(0, 64, 2, 10);
    table.addPath(outline, VOKA::AffineTransform::identity);
    // Scaled to a tenth, so that a coordinate of 640 lands at 64.
    table.addPath(path, VOKA::AffineTransform().scaled(0.1f, 0.1f));
    NullReceiver receiver;
    table.iterate(receiver, 0, 0, 64, 64, 0);
    return 0;
}
