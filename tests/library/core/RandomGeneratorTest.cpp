/*
 * Checks the generator against the C library's jrand48 and nrand48, which serve as the reference.
 * The first two tests step both sides in lock-step from each entry of seeds, so a single extra or
 * missing draw on either side would throw off the values that follow. The other tests need no
 * reference: they cover the seed bits that count, reseeding, the ranges of the derived values and
 * the handling of small maxima.
 */
#include "library/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>

using VOKA::int64;
using VOKA::RandomGenerator;
using VOKA::uint32;

namespace
{

// Lays the low 48 bits of a seed out as the three words the C functions step, lowest word first:
// 0x123456789ABC becomes 0x9ABC, 0x5678, 0x1234. Bits 48 and up are dropped, so -1 gives the same
// state as 0xFFFFFFFFFFFF.
void seedToState(int64 seed, unsigned short state[3])
{
    state[0] = static_cast<unsigned short>(seed);
    state[1] = static_cast<unsigned short>(seed >> 16);
    state[2] = static_cast<unsigned short>(seed >> 32);
}

const int64 seeds[] = { 0, 1, 42, 0x123456789ABCLL, 0xFFFFFFFFFFFFLL, -1, INT64_MIN, 1797163200000LL };

} // namespace

TEST(RandomGenerator, MatchesTheCLibrarysGenerator)
{
    for (const int64 seed : seeds)
    {
        RandomGenerator r(seed);
        unsigned short signedState[3];
        seedToState(seed, signedState);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(r.nextInt(), static_cast<int>(jrand48(signedState))) << "seed " << seed << " step " << i;

        // nrand48 takes the top 31 bits of the same state.
        RandomGenerator r2(seed);
        unsigned short unsignedState[3];
        seedToState(seed, unsignedState);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(static_cast<long>(static_cast<uint32>(r2.nextInt()) >> 1), nrand48(unsignedState)) << seed;
    }
}

TEST(RandomGenerator, DerivedValuesComeFromTheSameState)
{
    for (const int64 seed : seeds)
    {
        unsigned short state[3];
        seedToState(seed, state);
        RandomGenerator r(seed);
        for (int i = 0; i < 100; ++i)
        {
            // One reference draw per pass, whichever case runs, so each derived value has to use
            // up exactly one step. The mask 0x7fffffff clears the sign bit, which keeps the
            // quotient and the remainder from going negative.
            const long expected = jrand48(state);
            switch (i % 3)
            {
                case 0: ASSERT_EQ(r.nextBool(), (expected & 1) != 0); break;
                case 1: ASSERT_EQ(r.nextDouble(), (expected & 0x7fffffff) / 2147483647.0); break;
                default: ASSERT_EQ(r.nextInt(1000), (expected & 0x7fffffff) % 1000); break;
            }
        }
    }
}

TEST(RandomGenerator, SeedsAndSequences)
{
    RandomGenerator zero(0);
    // The step is a multiplication plus 11, so state 0 becomes 11. The result is the top 32 of the
    // 48 bits, and 11 >> 16 is 0.
    EXPECT_EQ(zero.nextInt(), 0) << "state 11 after one step";
    EXPECT_NE(zero.nextInt(), 0);

    RandomGenerator a(12345), b(12345 | (int64 { 0x7abc } << 48));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.nextInt(), b.nextInt()) << "bits above 47 take no part";

    a.setSeed(99);
    b.setSeed(99);
    a.nextDouble();
    b.nextDouble();
    EXPECT_EQ(a.nextInt(), b.nextInt());

    EXPECT_EQ(&RandomGenerator::getSystemRandom(), &RandomGenerator::getSystemRandom());
}

TEST(RandomGenerator, RangesHold)
{
    RandomGenerator r(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const int n = r.nextInt(10);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10);
        seen.insert(n);

        const double d = r.nextDouble();
        ASSERT_GE(d, 0.0);
        // The upper bound is inclusive: a masked draw of 2147483647 divided by 2147483647.0 is
        // exactly 1.0.
        ASSERT_LE(d, 1.0);
        const float f = r.nextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        ASSERT_GE(r.nextInt(INT_MAX), 0);
    }
    EXPECT_EQ(seen.size(), 10u);
}

TEST(RandomGenerator, MaximumBelowOneGivesZero)
{
    RandomGenerator r(3);
    // With a maximum of 1 the remainder can only be 0. Zero and negative maxima have to give 0 as
    // well, without a division by zero.
    for (const int max : { 1, 0, -1, INT_MIN })
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(r.nextInt(max), 0) << max;
}
