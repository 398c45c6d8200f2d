// Serialised typeface data: the input is the uncompressed form, compressed
// here so that mutations reach the reader's counts and outlines rather than
// dying in the inflater. Whatever loads is then measured and drawn into an
// outline, as fonts use it.
#include "library/core/GZIPCompressorOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/graphics/Typeface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;

    VOKA::MemoryOutputStream compressed;
    {
        VOKA::GZIPCompressorOutputStream zip(&compressed, 1, false);
        if ((size > 0 && !zip.write(data, (int) size)) || !zip.flush())
            return 0;
    }

    VOKA::MemoryInputStream in(compressed.getData(), compressed.getDataSize(), false);
    VOKA::Typeface typeface(in);

    for (int c = 0; c < 260; c += 7)
    {
        if (const VOKA::Path* outline = typeface.getOutlineForGlyph(c))
            (void) outline->isEmpty();
        (void) typeface.getSpacingBetween(c, c + 1);
    }

    if (float* positions = typeface.getGlyphPositions("Brevalune AV", 0.0f, 1.0f, 0.0f))
        std::free(positions);

    return 0;
}
