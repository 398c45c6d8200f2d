// Window properties that other programs write, read as the X11 backend reads
// them but without a server: the window manager's work area and desktop, the
// iconic state, a drag source's type list, and clipboard or drop text, whole
// or in incremental pieces. The first byte chooses which.
#include "platform/window/X11PropertyData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace platform::window;

namespace
{

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    long value32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        // 32-bit items as Xlib hands them over (either sign), or any long at all
        const uint8_t how = byte();
        if ((how & 2) != 0)
            return static_cast<long>(static_cast<uint64_t>(v) << 32 | v);
        return (how & 1) != 0 ? static_cast<long>(static_cast<int32_t>(v)) : static_cast<long>(v);
    }
    int format()
    {
        static const int formats[] = { 8, 16, 32, 0 };
        return formats[byte() & 3];
    }
};

void workArea(Reader& in)
{
    const Bounds screen { 0, 0, 1 + (in.byte() << 4), 1 + (in.byte() << 4) };
    std::vector<Bounds> areas;
    for (int n = in.byte() % 5; n >= 0; --n)
        areas.push_back({ static_cast<int>(in.value32()), static_cast<int>(in.value32()),
                          static_cast<int>(in.value32() & 0xffff), static_cast<int>(in.value32() & 0xffff) });
    const int format = in.format();
    const unsigned long items = in.byte() % 6;
    long values[5];
    for (long& v : values)
        v = in.value32();

    const std::vector<Bounds> before = areas;
    applyWorkArea(areas, screen, format, items, values);
    for (size_t i = 0; i < areas.size(); ++i)
    {
        if (areas[i] == before[i])
            continue;
        // a changed area lies inside the screen and inside what it was
        const Bounds& a = areas[i];
        const Bounds& b = before[i];
        if (a.width <= 0 || a.height <= 0 || a.x < 0 || a.y < 0 || a.x + a.width > screen.width
            || a.y + a.height > screen.height || a.x < b.x || a.y < b.y
            || (int64_t) a.x + a.width > (int64_t) b.x + b.width || (int64_t) a.y + a.height > (int64_t) b.y + b.height)
            std::abort();
    }
}

void smallValues(Reader& in)
{
    const int format = in.format();
    const unsigned long items = in.byte() % 3;
    long values[2] = { in.value32(), in.value32() };
    const long desktop = readCurrentDesktop(format, items, values);
    if (desktop < 0 || desktop > 1024)
        std::abort();
    const bool was = (in.byte() & 1) != 0;
    const bool iconic = readIconicState(format, items, values, 3, was);
    if (format == 32 && items >= 1 ? iconic != (values[0] == 3) : iconic != was)
        std::abort();
}

void typeList(Reader& in)
{
    const bool isAtoms = (in.byte() & 1) != 0;
    const int format = in.format();
    const long wanted = in.value32();
    std::vector<long> atoms;
    while (in.more() && atoms.size() < 1024)
        atoms.push_back(in.value32());
    const bool offered = typeListOffers(isAtoms, format, atoms.size(), atoms.data(), wanted);
    const bool present = std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
    if (offered != (isAtoms && format == 32 && present))
        std::abort();
}

// One value as the backend fetches it: first its type, format and size, then
// (when that fits) its bytes, which may say more bytes are still to come.
bool takeValue(Reader& in, std::string& into, size_t cap, bool& isIncr)
{
    const uint8_t head = in.byte();
    isIncr = (head & 1) != 0;
    if (isIncr)
        return true;
    const int format = in.format();
    const unsigned long announced = in.byte() | (in.byte() << 8);
    if (!textValueFits(format, announced, into.size(), cap))
        return false;
    const int fetchedFormat = (head & 2) != 0 ? in.format() : format;
    const unsigned long after = (head & 4) != 0 ? in.byte() : 0;
    const size_t length = std::min<size_t>(announced, in.size - in.at);
    const size_t before = into.size();
    const bool ok = appendTextValue(into, cap, fetchedFormat, after, in.data + in.at, length);
    in.at += length;
    if (ok != (fetchedFormat == 8 && after == 0 && into.size() <= cap) || (ok && into.size() != before + length))
        std::abort();
    if (!ok && into.size() != before)
        std::abort();
    return ok;
}

void transfer(Reader& in)
{
    const size_t cap = 64 + in.byte() * 16;
    std::string received;
    bool isIncr = false;
    if (!takeValue(in, received, cap, isIncr))
        return;
    if (isIncr)
    {
        for (;;)
        {
            const size_t before = received.size();
            const bool taken = in.more() && takeValue(in, received, cap, isIncr);
            const TransferStep step = incrementalStep(taken, taken && isIncr, before, received.size());
            if (step == TransferStep::complete && received.size() != before)
                std::abort();
            if (step != TransferStep::more)
                break;
        }
    }
    if (received.size() > cap)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    Reader in { data + 1, size - 1 };
    switch (data[0] & 3)
    {
        case 0: workArea(in); break;
        case 1: smallValues(in); break;
        case 2: typeList(in); break;
        default: transfer(in); break;
    }
    return 0;
}
