// Racks on the audio thread: nothing allocated in steady state, also after a
// rewiring, and rewiring while another thread renders stays memory-safe.
#include "tests/filters/RackTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace VOKA;
using namespace filtertest;
using namespace racktest;

namespace
{
/** Eight tracks whose rack filters share two racks, each rack of four built-in
    effects in series and a sampler fed by the rack's MIDI input. */
class RackRealtimeTest : public RackFixture
{
protected:
    // Declared before the two lists below, so it is destroyed after them: the references to its
    // filters go first, the edit last.
    std::unique_ptr<Edit> edit;
    std::vector<ReferencePtr<RackFilter>> users;
    // chains[r][i] is filter i of rack r in the order of the XML: 0 to 3 are chorus, delay, reverb
    // and compressor, 4 is the sampler. The references are taken once, so the wiring code need not
    // rely on rack indexes after a filter was removed and added again.
    std::vector<AudioFilterPtr> chains[2];

    void SetUp() override
    {
        // Track t picks its rack through t % 2, so the even tracks share rack 0 (hex id 500) and
        // the odd ones rack 1 (501), four users each.
        String text = "<EDIT><RACKFILTERS>";
        for (int r = 0; r < 2; ++r)
        {
            text += "<RACKFILTER name=\"rack " + String(r) + "\" id=\"" + String::toHex(0x500 + r) + "\">";
            const char* types[] = { "chorus", "delay", "reverb", "compressor", "sampler" };
            for (int i = 0; i < 5; ++i)
                text += "<FILTERINSTANCE x=\"0.5\" y=\"0.5\"><FILTER type=\"" + String(types[i]) + "\" id=\""
                        + String(6000 + 10 * r + i) + "\"/></FILTERINSTANCE>";
            text += "<INPUT name=\"midi input\"/><INPUT name=\"l\"/><INPUT name=\"r\"/>"
                    "<OUTPUT name=\"midi output\"/><OUTPUT name=\"l\"/><OUTPUT name=\"r\"/></RACKFILTER>";
        }
        text += "</RACKFILTERS>";
        for (int t = 0; t < 8; ++t)
            text += "<TRACK name=\"t" + String(t) + "\"><FILTER type=\"rack\" id=\"" + String(6100 + t)
                    + "\" rackType=\"" + String::toHex(0x500 + t % 2) + "\" dry=\"0.5\"/></TRACK>";
        text += "</EDIT>";
        edit = makeEdit(text.toCString());

        for (int r = 0; r < 2; ++r)
        {
            auto rack = edit->getRackType(r);
            for (int i = 0; i < rack->getNumFilters(); ++i)
                chains[r].push_back(rack->getFilter(i));
            auto& c = chains[r];
            // A null filter stands for the rack itself, its inputs as a source and its outputs as
            // a destination. Pins follow the order of the INPUT and OUTPUT elements: 0 is MIDI, 1
            // and 2 are left and right.
            rack->addConnection(nullptr, 1, c[0], 1);
            rack->addConnection(nullptr, 2, c[0], 2);
            for (int i = 0; i < 3; ++i)
                for (int pin : { 1, 2 })
                    rack->addConnection(c[(size_t) i], pin, c[(size_t) i + 1], pin);
            for (int pin : { 1, 2 })
            {
                rack->addConnection(c[3], pin, nullptr, pin);
                rack->addConnection(c[4], pin, nullptr, pin);
            }
            rack->addConnection(nullptr, 0, c[4], 0);
            rack->addConnection(c[4], 0, nullptr, 0);
        }
        for (int t = 0; t < 8; ++t)
        {
            users.push_back(rackFilterOf(*edit, t));
            users.back()->initialiseForPlayback(0.0, rate, blockSize);
        }
    }

    void TearDown() override
    {
        for (auto& u : users)
            u->releaseFromPlayback();
    }

    /** The audio thread's loop: noise and a note on and off each block into
        every rack filter, the block counter advanced first. */
    struct Renderer
    {
        std::vector<ReferencePtr<RackFilter>>& users;
        std::vector<std::unique_ptr<SampleBuffer>> buffers;
        std::vector<std::unique_ptr<MidiMessageArray>> midi;
        unsigned int seed = 1;
        int block = 0;
        // A plain bool written by the rendering thread, so the tests read it only after the join.
        // Once false it stays false.
        bool allFinite = true;

        explicit Renderer(std::vector<ReferencePtr<RackFilter>>& u) : users(u)
        {
            // All storage is made here, one buffer and one MIDI list for each rack filter, because
            // renderBlock() runs under the allocation counter.
            for (size_t i = 0; i < users.size(); ++i)
            {
                buffers.push_back(std::make_unique<SampleBuffer>(2, blockSize));
                midi.push_back(std::make_unique<MidiMessageArray>());
                midi.back()->ensureStorageAllocated(64);
            }
        }

        void renderBlock()
        {
            // Advanced once for the whole block and not per filter, so the four users of a rack
            // are processed under the same count.
            RackFilterType::advanceBlockCounter();
            for (size_t i = 0; i < users.size(); ++i)
            {
                auto& b = *buffers[i];
                for (int c = 0; c < 2; ++c)
                {
                    float* d = b.getWritePointer(c);
                    for (int s = 0; s < blockSize; ++s)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        // Sixteen bits of the generator give 0 to 65535/65536, shifted to the
                        // range -0.5 up to just below 0.5.
                        d[s] = (float) ((seed >> 8) & 0xffff) / 65536.0f - 0.5f;
                    }
                }
                auto& m = *midi[i];
                m.clear(true);
                // Notes run from 48 to 71 and each ends twelve blocks after it began: note 48
                // starts in block 0, and block 12 sends its note off, as (12 + 12) % 24 is 0.
                // Several voices therefore overlap. Both times lie within the block's 11.6 ms.
                m.addCopy(MidiMessage::noteOn(1, 48 + block % 24, (uint8) 90), 0.001);
                m.addCopy(MidiMessage::noteOff(1, 48 + (block + 12) % 24), 0.005);
                users[i]->processNextBlock(&b, 0, blockSize, &m, 0.0, block * blockSize / rate);
                allFinite = allFinite && std::isfinite(b.getMagnitude(0, 0, blockSize))
                            && std::isfinite(b.getMagnitude(1, 0, blockSize));
            }
            ++block;
        }

        /** Renders n blocks after warmUp more and answers the allocations made during the n. */
        std::uint64_t allocationsOver(int warmUp, int n)
        {
            for (int i = 0; i < warmUp; ++i)
                renderBlock();
            // Created after the warm-up, so first-use allocations are not in the count.
            testsupport::AllocationCounter counter;
            for (int i = 0; i < n; ++i)
                renderBlock();
            return counter.allocations();
        }
    };

    // Every removal is undone before the end, so the wiring is the same afterwards and the method
    // can be called again and again. In between, a pin of the reverb may briefly lead nowhere, and
    // a thread rendering meanwhile has to cope with that.
    void rewire()
    {
        for (int r = 0; r < 2; ++r)
        {
            auto rack = edit->getRackType(r);
            auto& c = chains[r];
            // the reverb straight to the outputs, leaving out the compressor, and back
            for (int pin : { 1, 2 })
            {
                rack->removeConnection(c[2], pin, c[3], pin);
                rack->addConnection(c[2], pin, nullptr, pin);
            }
            rack->setFilterPosition(1, 0.25f, 0.75f, true);
            for (int pin : { 1, 2 })
            {
                rack->removeConnection(c[2], pin, nullptr, pin);
                rack->addConnection(c[2], pin, c[3], pin);
            }
        }
    }
};
} // namespace

TEST_F(RackRealtimeTest, RenderingAllocatesNothingAfterWarmUpAlsoAfterARewiring)
{
    EXPECT_EQ(edit->getRackType(0)->getInstanceCount(), 4);
    Renderer renderer(users);
    // Starting at 1 makes the expectations of zero fail unless the audio thread really stored its
    // counts.
    std::uint64_t before = 1, after = 1;
    // The handshake: the audio thread sets 1 when its first count is done, the main thread sets 2
    // when the rewiring is done. Rendering and rewiring thus never overlap in this test.
    std::atomic<int> phase { 0 };
    // one audio thread throughout: its recycled MIDI messages stay with it
    std::thread audio([&] {
        before = renderer.allocationsOver(20, 200);
        phase.store(1);
        while (phase.load() != 2)
            std::this_thread::yield();
        // No warm-up here: the first block after the rewiring is counted too.
        after = renderer.allocationsOver(0, 200);
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    rewire();
    phase.store(2);
    audio.join();
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(after, 0u);
    EXPECT_TRUE(renderer.allFinite);
}

TEST_F(RackRealtimeTest, RewiringAndMovingWhileAnotherThreadRenders)
{
    Renderer renderer(users);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        while (!stop.load())
        {
            renderer.renderBlock();
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 30; ++i)
    {
        rewire();
        auto rack = edit->getRackType(i % 2);
        rack->setFilterPosition(i % 5, 0.01f * i, 0.5f, false);
        // a filter leaves the rack and comes back while the other thread plays it
        auto chorus = chains[i % 2][0];
        // The local reference and the one in chains keep the filter alive while it is out of the
        // rack. Its connections on both sides are then made anew.
        rack->removeFilter(chorus);
        rack->addFilter(chorus, 0.5f, 0.5f, false);
        rack->addConnection(nullptr, 1, chorus, 1);
        rack->addConnection(nullptr, 2, chorus, 2);
        for (int pin : { 1, 2 })
            rack->addConnection(chorus, pin, chains[i % 2][1], pin);
    }
    // Rewiring may finish before the audio thread has done much, so the test waits until at least
    // 20 blocks were rendered.
    while (blocks.load() < 20)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_TRUE(renderer.allFinite);
    EXPECT_EQ(edit->getRackType(0)->getNumFilters(), 5);
}
