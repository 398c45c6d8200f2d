#pragma once

namespace VOKA
{

/** Flags that place a box inside an area. */
class Justification
{
public:
    enum Flags
    {
        left = 1,
        right = 2,
        horizontallyCentred = 4,
        top = 8,
        bottom = 16,
        verticallyCentred = 32,
        centred = 36,
        centredLeft = 33,
        centredRight = 34
    };

    Justification(int flagsValue) noexcept : flags(flagsValue) {}
    Justification(const Justification&) noexcept = default;
    Justification& operator=(const Justification&) noexcept = default;

    int getFlags() const noexcept { return flags; }

    /** Writes the top-left corner of a width × height box placed in the area. */
    void applyToRectangle(int& x, int& y, int width, int height, int areaX, int areaY, int areaWidth,
                          int areaHeight) const noexcept;

private:
    int flags;
};

} // namespace VOKA
