// Float to integer conversion: a block converted at once gives each sample
// what converting it alone gives, whatever the length, the start and whether
// the block is converted in place.

#include "dsp/VectorRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Holds both zeros, values at and beyond full scale, halves, NaN and infinities. The last two
// entries come close to 2.5 and -3.5 once scaled by 2147483647, where different ways of rounding
// part.
const float awkward[] = { 0.0f,
                          -0.0f,
                          0.5f,
                          -0.5f,
                          1.0f,
                          -1.0f,
                          1.5f,
                          -1.5f,
                          1.0e-9f,
                          0.999999f,
                          -0.999999f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          0.1234567f,
                          -0.7654321f,
                          (float) (2.5 / 2147483647.0),
                          (float) (-3.5 / 2147483647.0) };
constexpr int numAwkward = (int) (sizeof(awkward) / sizeof(awkward[0]));

// Converts a block of length one, which serves as the reference for the longer blocks.
VOKA::int32 alone(float sample, double gain)
{
    VOKA::int32 out = 0;
    convertFloatToInt(&out, &sample, 1, gain);
    return out;
}
} // namespace

TEST(ConvertFloatToInt, ABlockGivesWhatEachSampleGivesAloneAtAnyLengthStartAndInPlace)
{
    // Starts 0 to 3 shift both pointers by one float at a time, and lengths run from 0 to 36, so
    // blocks with different alignments and leftover tails are covered.
    for (double gain : { 1.0, 0.5, 3.0 })
        for (int start = 0; start < 4; ++start)
            for (int length = 0; length <= 2 * numAwkward; ++length)
            {
                std::vector<float> source((size_t) (start + length));
                // Stepping by 7 through 18 values visits each before repeating, as the two share
                // no factor: from start 0 the order is 0, 7, 14, 3, 10 and so on. Neighbours in a
                // block thus differ in kind.
                for (int i = 0; i < length; ++i)
                    source[(size_t) (start + i)] = awkward[(i * 7 + start) % numAwkward];

                // Filled with a marker, so that a write ahead of the block can be seen afterwards.
                std::vector<VOKA::int32> apart((size_t) (start + length), 12345);
                convertFloatToInt(apart.data() + start, source.data() + start, length, gain);

                // Works on a copy, because the conversion replaces the floats and the expected
                // values are still computed from source.
                std::vector<float> inPlace = source;
                convertFloatToInt(reinterpret_cast<VOKA::int32*>(inPlace.data() + start), inPlace.data() + start,
                                  length, gain);

                for (int i = 0; i < length; ++i)
                {
                    const auto expected = alone(source[(size_t) (start + i)], gain);
                    VOKA::int32 converted = 0;
                    // The vector now holds integer bits in float storage; copying the bytes reads
                    // them back without passing through a float.
                    std::memcpy(&converted, &inPlace[(size_t) (start + i)], sizeof(converted));
                    ASSERT_EQ(apart[(size_t) (start + i)], expected)
                        << "gain " << gain << " start " << start << " length " << length << " at " << i;
                    ASSERT_EQ(converted, expected) << "in place, gain " << gain << " length " << length << " at " << i;
                }
                for (int i = 0; i < start; ++i)
                    ASSERT_EQ(apart[(size_t) i], 12345) << "wrote before the block";
            }
}

TEST(ConvertFloatToInt, FullScaleIsHeldToTheEndsAndNaNIsSilence)
{
    struct Case
    {
        float sample;
        VOKA::int32 expected;
    };
    // The ends are not symmetrical: -1 must reach -2147483648, while 1 stops at 2147483647. Half
    // of that top value is 1073741823.5, so for 0.5 a conversion that simply cut off the fraction
    // of that product would fall one short of the expected number.
    const Case cases[] = {
        { 1.0f, std::numeric_limits<VOKA::int32>::max() },
        { 2.0f, std::numeric_limits<VOKA::int32>::max() },
        { -1.0f, std::numeric_limits<VOKA::int32>::min() },
        { -2.0f, std::numeric_limits<VOKA::int32>::min() },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { 0.0f, 0 },
        { 0.5f, 1073741824 },
    };
    for (const auto& c : cases)
    {
        // in a block of four, so that the wide path converts it too
        float block[4] = { c.sample, c.sample, c.sample, c.sample };
        VOKA::int32 out[4] = {};
        convertFloatToInt(out, block, 4, 1.0);
        for (auto v : out)
            EXPECT_EQ(v, c.expected) << c.sample;
    }
}
