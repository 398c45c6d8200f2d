/*
 * Interprets property values the window system has already fetched, keeping no state between
 * calls. A value of the wrong shape leads to a fallback or a refusal. For text, textValueFits
 * judges the size, appendTextValue takes the bytes, and incrementalStep compares the sizes around
 * that append.
 */
#include "platform/window/X11PropertyData.h"

#include <algorithm>
#include <cstdint>

namespace platform::window
{

void applyWorkArea(std::vector<Bounds>& areas, const Bounds& screen, int format, unsigned long items,
                   const long* values)
{
    if (format != 32 || items != 4 || values == nullptr)
        return;

    // Another program's numbers: each is checked against the screen before
    // any sum, which is then made in 64 bits.
    const int64_t wx = values[0], wy = values[1], ww = values[2], wh = values[3];
    const int64_t sx = screen.x, sy = screen.y;
    const int64_t sr = sx + screen.width, sb = sy + screen.height;
    // The origin is tested first, so sr - wx and sb - wy cannot overflow however large the values
    // are.
    if (wx < sx || wy < sy || wx > sr || wy > sb || ww <= 0 || wh <= 0 || ww > sr - wx || wh > sb - wy)
        return;
    const int64_t wr = wx + ww, wb = wy + wh;

    for (auto& a : areas)
    {
        const int64_t l = std::max<int64_t>(a.x, wx), t = std::max<int64_t>(a.y, wy);
        const int64_t r = std::min<int64_t>((int64_t) a.x + a.width, wr);
        const int64_t b = std::min<int64_t>((int64_t) a.y + a.height, wb);
        // A 1920x1080 area at 0,0 with a work area starting at y 30 and 1050 high becomes
        // 0,30,1920x1050.
        if (r > l && b > t)
            a = { static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t) };
    }
}

long readCurrentDesktop(int format, unsigned long items, const long* values)
{
    if (format != 32 || items != 1 || values == nullptr)
        return 0;
    const long desktop = values[0];
    // The caller multiplies this by 4 for a property offset, so the range keeps that product
    // small.
    return desktop < 0 || desktop > 1024 ? 0 : desktop;
}

bool readIconicState(int format, unsigned long items, const long* values, long iconicState, bool wasIconic)
{
    if (format != 32 || items < 1 || values == nullptr)
        return wasIconic;
    return values[0] == iconicState;
}

bool typeListOffers(bool isAtomList, int format, unsigned long items, const long* atoms, long wanted)
{
    if (!isAtomList || format != 32 || atoms == nullptr)
        return false;
    return std::find(atoms, atoms + items, wanted) != atoms + items;
}

bool textValueFits(int format, unsigned long bytes, size_t received, size_t cap)
{
    return format == 8 && received <= cap && bytes <= cap - received;
}

bool appendTextValue(std::string& into, size_t cap, int format, unsigned long bytesAfter, const unsigned char* data,
                     unsigned long items)
{
    // Bytes left over mean the value grew after its size was asked. Testing the size against the
    // cap first keeps the subtraction from wrapping.
    if (data == nullptr || format != 8 || bytesAfter != 0 || into.size() > cap || items > cap - into.size())
        return false;
    into.append(reinterpret_cast<const char*>(data), items);
    return true;
}

TransferStep incrementalStep(bool taken, bool isIncr, size_t sizeBefore, size_t sizeAfter)
{
    // An INCR value is taken without adding bytes, so it would otherwise pass for the empty piece
    // that ends a transfer.
    if (!taken || isIncr)
        return TransferStep::failed;
    return sizeAfter == sizeBefore ? TransferStep::complete : TransferStep::more;
}

} // namespace platform::window
