/*
 * Keeps x and y in two parallel arrays that change together, so an index names the same point in
 * both; one search from the end serves both inserting and evaluating.
 */
#include "filters/CubicPointCurve.h"

void CubicPointCurve::clear() noexcept
{
    xs.clear();
    ys.clear();
}

int CubicPointCurve::lastIndexAtOrBefore(float x) const noexcept
{
    int i = xs.size() - 1;
    while (i >= 0 && xs.getUnchecked(i) > x)
        --i;
    return i;
}

void CubicPointCurve::setPoint(float x, float y)
{
    const int i = lastIndexAtOrBefore(x);
    if (i >= 0 && xs.getUnchecked(i) == x)
    {
        ys.set(i, y);
        return;
    }
    xs.insert(i + 1, x);
    ys.insert(i + 1, y);
}

void CubicPointCurve::removePoint(int index)
{
    if (index < 0 || index >= xs.size())
        return;
    xs.remove(index);
    ys.remove(index);
}

float CubicPointCurve::getValueAt(float x) const noexcept
{
    const int n = xs.size();
    if (n == 0)
        return 0.0f;
    const int i = lastIndexAtOrBefore(x);
    if (i == n - 1)
        return ys.getUnchecked(n - 1);
    if (i < 0)
        return ys.getUnchecked(0);

    // Here 0 <= i < n - 1, so both neighbours exist; an outer neighbour missing at either end is
    // replaced by the end point itself. The cubic gives y1 at t = 0 and y2 at t = 1.
    const float x1 = xs.getUnchecked(i), x2 = xs.getUnchecked(i + 1);
    const float y0 = ys.getUnchecked(i > 0 ? i - 1 : 0), y1 = ys.getUnchecked(i), y2 = ys.getUnchecked(i + 1);
    const float y3 = ys.getUnchecked(i + 2 < n ? i + 2 : n - 1);
    const float t = (x - x1) / (x2 - x1);
    const float a0 = y3 - y2 - y0 + y1;
    const float a1 = y0 - y1 - a0;
    const float a2 = y2 - y0;
    return a0 * t * t * t + a1 * t * t + a2 * t + y1;
}
