/*
 * Places a box of a given size within an area according to the flags. Each axis is decided alone:
 * centring wins over right or bottom, and left or top is the fallback.
 */
#include "library/graphics/Justification.h"

namespace VOKA
{

namespace
{
// floor (value / 2) also for negative values
int halfDown(int value) noexcept { return value >= 0 ? value / 2 : -((-value + 1) / 2); }
} // namespace

void Justification::applyToRectangle(int& x, int& y, int width, int height, int areaX, int areaY, int areaWidth,
                                     int areaHeight) const noexcept
{
    // A box wider than the area overhangs both sides: width 13 in 10 gives halfDown(-3) = -2.
    if ((flags & horizontallyCentred) != 0)
        x = areaX + halfDown(areaWidth - width);
    else if ((flags & right) != 0)
        x = areaX + areaWidth - width;
    else
        x = areaX;

    if ((flags & verticallyCentred) != 0)
        y = areaY + halfDown(areaHeight - height);
    else if ((flags & bottom) != 0)
        y = areaY + areaHeight - height;
    else
        y = areaY;
}

} // namespace VOKA
