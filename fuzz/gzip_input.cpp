// Fuzzes the decompressing stream with outside bytes: it must never crash or
// hang, and what it delivers must agree with zlib's own inflate.
#include "library/core/GZIPDecompressorInputStream.h"
#include "library/core/MemoryInputStream.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VOKA;

namespace
{
constexpr size_t maxOutput = 1 << 18;

// zlib's inflate over the whole input at once, up to maxOutput bytes.
std::string reference(const uint8_t* data, size_t size, bool raw, bool& complete)
{
    std::string out;
    complete = false;
    z_stream z {};
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK)
        return out;

    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = (uInt) size;
    char buffer[4096];
    for (;;)
    {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - z.avail_out);
        if (rc == Z_STREAM_END)
        {
            complete = true;
            break;
        }
        if (rc != Z_OK || out.size() >= maxOutput)
            break;
    }
    inflateEnd(&z);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    // The first byte picks the mode and the read size; the rest is the data.
    const bool raw = (data[0] & 1) != 0;
    const int chunk = 1 + (data[0] >> 1) * 37;
    ++data;
    --size;

    MemoryInputStream source(data, (int64) size, false);
    GZIPDecompressorInputStream in(&source, false, raw);

    std::string ours;
    std::string buffer((size_t) chunk, 0);
    while (ours.size() < maxOutput)
    {
        const int n = in.read(buffer.data(), chunk);
        if (n <= 0)
            break;
        ours.append(buffer.data(), (size_t) n);
    }

    if (!in.isExhausted() && ours.size() < maxOutput)
        std::abort();

    bool complete;
    const std::string theirs = reference(data, size, raw, complete);

    if (!in.hasError() && !in.needsDictionary() && ours.size() < maxOutput)
    {
        // What we delivered is what zlib delivers, and a missing end is reported.
        if (theirs.compare(0, ours.size(), ours) != 0)
            std::abort();
        if (complete && (in.isTruncated() || ours != theirs))
            std::abort();
        if (!complete && !in.isTruncated())
            std::abort();
    }

    // Going back restarts from the beginning and gives the same bytes.
    if (!ours.empty() && ours.size() < maxOutput && !in.hasError())
    {
        const int64 back = (int64) (ours.size() / 2);
        in.setPosition(back);
        if (in.getPosition() != back || (unsigned char) in.readByte() != (unsigned char) ours[(size_t) back])
            std::abort();
    }
    return 0;
}
