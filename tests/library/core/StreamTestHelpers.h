#pragma once

#include "library/core/InputStream.h"
#include "library/core/MemoryBlock.h"
#include "library/core/MemoryOutputStream.h"
#include "library/core/OutputStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace streamtests
{

// Returns a copy, so later writes do not alter it. Unsigned bytes let values such as 0xFF compare
// equal to the literals in the tables.
inline std::vector<unsigned char> bytesOf(VOKA::MemoryOutputStream& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(out.getData());
    return std::vector<unsigned char>(p, p + out.getDataSize());
}

/** A source that cannot tell its length. */
class UnknownLengthStream : public VOKA::InputStream
{
public:
    explicit UnknownLengthStream(std::string bytes) : data(std::move(bytes)) {}

    VOKA::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return pos >= data.size(); }
    int read(void* dest, int n) override
    {
        // Returning early at the end also keeps the subtraction below from wrapping around, as
        // both operands are unsigned.
        if (n <= 0 || pos >= data.size())
            return 0;
        // Deliver in small pieces, as a pipe or a network stream would.
        const size_t count = std::min<size_t>({ (size_t) n, data.size() - pos, 1000 });
        std::memcpy(dest, data.data() + pos, count);
        pos += count;
        return (int) count;
    }
    VOKA::int64 getPosition() override { return (VOKA::int64) pos; }
    bool setPosition(VOKA::int64 p) override
    {
        // Clamped to 0 and the data size while still signed, so a negative position cannot turn
        // into a huge size_t.
        pos = (size_t) std::max<VOKA::int64>(0, std::min<VOKA::int64>(p, (VOKA::int64) data.size()));
        return true;
    }

private:
    std::string data;
    size_t pos = 0;
};

/** A sink that accepts a number of bytes and then fails every write, as a full disk does. */
class FailingOutputStream : public VOKA::OutputStream
{
public:
    explicit FailingOutputStream(int capacity) : room(capacity) {}

    bool flush() override { return !failed; }
    bool setPosition(VOKA::int64) override { return false; }
    VOKA::int64 getPosition() override { return (VOKA::int64) written.size(); }
    bool write(const void* data, int n) override
    {
        // A write is stored whole or not at all. A refusal leaves room unchanged and sets failed,
        // which stays set.
        if (n > room)
        {
            failed = true;
            return false;
        }
        written.append(static_cast<const char*>(data), (size_t) n);
        room -= n;
        return true;
    }

    std::string written;
    int room;
    bool failed = false;
};

} // namespace streamtests
