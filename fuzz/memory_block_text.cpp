// The text forms of binary data that documents carry: the six-bit form of
// plug-in states, hexadecimal system-exclusive data and bit masks in settings.
#include "library/core/BitSet.h"
#include "library/core/MemoryBlock.h"
#include "library/core/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;

    const VOKA::String text(reinterpret_cast<const char*>(data), static_cast<int>(size));

    VOKA::MemoryBlock block(3, true);
    if (block.fromSixBitText(text))
    {
        // whatever was read writes back to a text that reads to the same bytes
        VOKA::String written;
        block.toSixBitText(written);
        VOKA::MemoryBlock again;
        if (!again.fromSixBitText(written) || again != block)
            std::abort();
    }

    VOKA::MemoryBlock hex;
    hex.loadFromHex(text);
    if (hex.getSize() > text.length() / 2)
        std::abort();

    VOKA::BitSet bits;
    bits.parseBinaryString(text);
    VOKA::BitSet back;
    back.parseBinaryString(bits.toBinaryString());
    if (back != bits)
        std::abort();

    return 0;
}
