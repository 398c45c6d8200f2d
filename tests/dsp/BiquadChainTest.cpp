/*
 * Runs the same audio through two sets of identically designed filters, one with BiquadFilter's
 * chain calls and one filter by filter, and demands the same bits from both. A Channel owns both
 * sets and its own signal; the parameterised test feeds them block after block, changing designs
 * and clearing history in between. Since history carries over, a change has to reach both sets
 * before the next block runs. Samples and filter histories are compared after each block.
 */
#include "dsp/BiquadFilter.h"
#include "tests/dsp/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace dsptest;

// A chain run in one pass must give the bits each section gives when it runs
// over the whole block on its own, one section after the other.
namespace
{
// The modulo turns a section's index into a filter type, so section 5 is a low shelf again like
// section 0. The two passes ignore gainDb and q.
void design(BiquadFilter& f, int kind, float frequency, float gainDb, float q, double rate)
{
    switch (kind % 5)
    {
        case 0: f.makeLowShelf(frequency, gainDb, q, rate); break;
        case 1: f.makePeakFilter(frequency, gainDb, q, rate); break;
        case 2: f.makeHighShelf(frequency, gainDb, q, rate); break;
        case 3: f.makeLowPass(frequency, rate); break;
        default: f.makeHighPass(frequency, rate); break;
    }
}

bool sameBits(float a, float b)
{
    // NaNs count as equal whatever their payload; other values must match in every bit, so 0.0 and
    // -0.0 differ here, which == would hide.
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Compares the histories only; the coefficients held in the state are left out.
bool sameState(const BiquadFilterState& a, const BiquadFilterState& b)
{
    return sameBits(a.x1, b.x1) && sameBits(a.x2, b.x2) && sameBits(a.y1, b.y1) && sameBits(a.y2, b.y2);
}

// One channel's chain twice: 'chained' runs through processChain(Pair),
// 'reference' section by section through processSamples.
struct Channel
{
    // Held by pointer so that each filter keeps its address when the vector of channels grows and
    // moves its elements.
    std::vector<std::unique_ptr<BiquadFilter>> chained, reference;
    std::vector<float> signal;

    Channel(int numSections, unsigned seed, int length)
    {
        for (int k = 0; k < numSections; ++k)
        {
            chained.push_back(std::make_unique<BiquadFilter>());
            reference.push_back(std::make_unique<BiquadFilter>());
        }
        signal = noise(length, 0.8f, seed);
        const auto tone = sine(440.0 + 97.0 * seed, 44100.0, length, 0.3);
        for (int i = 0; i < length; ++i)
            signal[(size_t) i] += tone[(size_t) i];
        // a stretch of denormal-sized input and a loud one
        for (int i = length / 3; i < length / 3 + 700 && i < length; ++i)
            signal[(size_t) i] = (i & 1) != 0 ? 3.0e-39f : -1.0e-42f;
        for (int i = length / 2; i < length / 2 + 50 && i < length; ++i)
            signal[(size_t) i] *= 1.0e6f;
    }

    void designSection(int k, int kind, float frequency, float gainDb, float q, double rate)
    {
        design(*chained[(size_t) k], kind, frequency, gainDb, q, rate);
        design(*reference[(size_t) k], kind, frequency, gainDb, q, rate);
    }

    std::vector<BiquadFilter*> chain()
    {
        std::vector<BiquadFilter*> c;
        for (auto& f : chained)
            c.push_back(f.get());
        return c;
    }

    void referenceBlock(float* samples, int num)
    {
        for (auto& f : reference)
            f->processSamples(samples, num);
    }
};

struct ChainCase
{
    int numSections;
    bool stereo;
    double rate;
};

class BiquadChain : public ::testing::TestWithParam<ChainCase>
{};

TEST_P(BiquadChain, GivesTheBitsOfEachSectionInTurn)
{
    const ChainCase p = GetParam();
    // Sizes from 0 to 1024, odd ones included, so that a loop working in groups of samples also
    // meets its leftovers. They add up to 2298, doubled below for the two rounds.
    const int blockSizes[] = { 1, 2, 3, 4, 5, 7, 16, 63, 64, 0, 333, 512, 1024, 6, 1, 257 };
    int length = 0;
    for (int b : blockSizes)
        length += b;
    length *= 2;

    std::vector<Channel> channels;
    // Seeds 11 and 18 put the tones at 1507 Hz and 2186 Hz, so swapped channels would show.
    for (int c = 0; c < (p.stereo ? 2 : 1); ++c)
        channels.emplace_back(p.numSections, 11u + (unsigned) c * 7u, length);

    for (int k = 0; k < p.numSections; ++k)
        for (int c = 0; c < (int) channels.size(); ++c)
        {
            // In stereo the right channel's third section waits for its
            // design until later: the channels then hold different chains.
            if (p.stereo && c == 1 && k == 2)
                continue;
            channels[(size_t) c].designSection(k, k, (float) (90.0 * (k + 1) * (k + 1)), 6.0f - 4.0f * (float) k,
                                               0.4f + 0.3f * (float) k, p.rate);
        }

    std::vector<std::vector<float>> outputs, expected;
    for (auto& ch : channels)
    {
        outputs.push_back(ch.signal);
        expected.push_back(ch.signal);
    }

    int position = 0, blockIndex = 0;
    for (int round = 0; round < 2; ++round)
        for (int num : blockSizes)
        {
            ++blockIndex;
            // Section 1 has run for six samples by now (1 + 2 + 3), so the new design has to
            // continue from live history.
            if (blockIndex == 4 && p.numSections > 1)
                for (auto& ch : channels)
                    ch.designSection(1, 1, 2500.0f, -9.0f, 2.0f, p.rate); // a design between blocks
            // Only section 0 loses its history, so it restarts from silence in front of sections
            // that carry on.
            if (blockIndex == 6)
                for (auto& ch : channels)
                {
                    ch.chained[0]->resetState();
                    ch.reference[0]->resetState();
                }
            // The right section 2 becomes a 7000 Hz high shelf against 810 Hz on the left: the
            // same type with different coefficients.
            if (blockIndex == 9 && p.stereo && p.numSections > 2)
                channels[1].designSection(2, 2, 7000.0f, 3.0f, 0.7f, p.rate); // the channels agree again
            // Block 20 is the fourth of round two and has 4 samples, so position lies inside this
            // block; with an empty block the NaN would fall into the next one.
            if (blockIndex == 20)
                for (auto& ch : channels)
                {
                    // a non-finite input poisons the block and clears every history after it
                    outputs[(size_t) (&ch - &channels[0])][(size_t) position] = std::numeric_limits<float>::quiet_NaN();
                    expected[(size_t) (&ch - &channels[0])][(size_t) position] =
                        std::numeric_limits<float>::quiet_NaN();
                }

            if (p.stereo)
            {
                auto left = channels[0].chain(), right = channels[1].chain();
                BiquadFilter::processChainPair(left.data(), right.data(), p.numSections, outputs[0].data() + position,
                                               outputs[1].data() + position, num);
            }
            else
            {
                auto sections = channels[0].chain();
                BiquadFilter::processChain(sections.data(), p.numSections, outputs[0].data() + position, num);
            }
            for (size_t c = 0; c < channels.size(); ++c)
                channels[c].referenceBlock(expected[c].data() + position, num);

            for (size_t c = 0; c < channels.size(); ++c)
            {
                for (int i = 0; i < num; ++i)
                    ASSERT_TRUE(sameBits(outputs[c][(size_t) (position + i)], expected[c][(size_t) (position + i)]))
                        << "channel " << c << " block " << blockIndex << " sample " << i << ": "
                        << outputs[c][(size_t) (position + i)] << " against " << expected[c][(size_t) (position + i)];
                // Checked after the empty block too, where no sample is compared. A wrong history
                // is caught here at the block that caused it, before it shows in a later output.
                for (int k = 0; k < p.numSections; ++k)
                {
                    ASSERT_EQ(channels[c].chained[(size_t) k]->hasState(),
                              channels[c].reference[(size_t) k]->hasState());
                    ASSERT_TRUE(sameState(channels[c].chained[(size_t) k]->getState(),
                                          channels[c].reference[(size_t) k]->getState()))
                        << "channel " << c << " section " << k << " after block " << blockIndex;
                }
            }
            position += num;
        }
}

std::vector<ChainCase> chainCases()
{
    std::vector<ChainCase> cases;
    for (int n = 1; n <= 6; ++n)
        for (bool stereo : { false, true })
            for (double rate : { 22050.0, 44100.0, 96000.0 })
                cases.push_back({ n, stereo, rate });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SectionsChannelsRates, BiquadChain, ::testing::ValuesIn(chainCases()),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                             // Gives names such as 3Stereo44100. The cast to int keeps out the
                             // decimal point that to_string writes for a double, which a test name
                             // may not contain.
                             return std::to_string(info.param.numSections) + (info.param.stereo ? "Stereo" : "Mono")
                                    + std::to_string((int) info.param.rate);
                         });

TEST(BiquadChainSections, UndesignedSectionsPassAudioThrough)
{
    BiquadFilter a, b;
    BiquadFilter* chain[] = { &a, &b };
    auto s = noise(100, 0.5f, 3);
    const auto original = s;
    // Compared exactly below: a section without a design must not even round the samples, and
    // running it leaves it without state.
    BiquadFilter::processChain(chain, 2, s.data(), 100);
    EXPECT_EQ(s, original);
    EXPECT_FALSE(a.hasState());
}
} // namespace
