/*
 * Holds a pair of float co-ordinates as a plain value that can be built in constant expressions;
 * its public fields can be changed directly.
 */
#pragma once

namespace VOKA
{

/** A point with float co-ordinates. */
class Point
{
public:
    constexpr Point() noexcept : x(0.0f), y(0.0f) {}
    constexpr Point(float xValue, float yValue) noexcept : x(xValue), y(yValue) {}
    constexpr Point(const Point&) noexcept = default;
    Point& operator=(const Point&) noexcept = default;

    float getX() const noexcept { return x; }
    float getY() const noexcept { return y; }

    float x, y;
};

} // namespace VOKA
