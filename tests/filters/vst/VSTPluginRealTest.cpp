// Real plug-ins as oracles for the plug-in filter: what comes out of a
// Debian reverb and synth through our filter. Skipped visibly when the
// package is missing.
#include "filters/vst/VSTPlugin.h"
#include "library/audio/MidiMessage.h"
#include "tests/filters/vst/RealPlugins.h"
#include "tests/filters/vst/VstFilterTestSupport.h"

#include <cmath>

using namespace VOKA;
using namespace vsttest;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

class VstRealFilterTest : public VstTest
{
protected:
    /** A filter on a copy of the installed plug-in file, or null (the test is then skipped). */
    ReferencePtr<VSTPlugin> load(const char* path)
    {
        const File source(path);
        if (!source.existsAsFile())
            return nullptr;
        const File copy =
            copyTo(path, File(home.file(std::string("plugs/") + source.getFileName().toCString()).c_str()));
        scan(copy.getParentDirectory());
        if (manager().getNumTypes() == 0)
            return nullptr;
        ReferencePtr<VSTPlugin> f(new VSTPlugin(manager().getType(0)->getIdString()));
        return f->getEffect() != nullptr ? f : nullptr;
    }

    /** Renders seconds of the input (stereo, made by fill for each sample index) in blocks. */
    static std::vector<float> render(VSTPlugin& f, double seconds, float (*fill)(int))
    {
        f.initialise(rate, block);
        const int total = (int) (seconds * rate);
        std::vector<float> out;
        SampleBuffer buffer(2, block);
        for (int start = 0; start < total; start += block)
        {
            buffer.setSize(2, block);
            for (int i = 0; i < block; ++i)
                buffer.getWritePointer(0)[i] = buffer.getWritePointer(1)[i] = fill(start + i);
            f.applyToBuffer(&buffer, 0, block, nullptr, 0.0, start / rate);
            for (int i = 0; i < block; ++i)
                out.push_back(buffer.getReadPointer(0)[i]);
        }
        f.deinitialise();
        return out;
    }

    static double energy(const std::vector<float>& s, double from, double to)
    {
        double e = 0.0;
        for (int i = (int) (from * rate); i < (int) (to * rate) && i < (int) s.size(); ++i)
            e += (double) s[(size_t) i] * s[(size_t) i];
        return e;
    }
};

float impulse(int i) { return i == 0 ? 1.0f : 0.0f; }
float noise(int i) { return (float) (((i * 1103515245u + 12345u) >> 16) & 0x7fff) / 32768.0f - 0.5f; }

const char* const roomReverb = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
} // namespace

TEST_F(VstRealFilterTest, AReverbTurnsAnImpulseIntoAFiniteDecayingTail)
{
    auto f = load(roomReverb);
    if (f == nullptr)
        GTEST_SKIP() << roomReverb << " needs dragonfly-reverb-vst";
    const auto out = render(*f, 1.5, impulse);
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
    const double tail = energy(out, 0.05, 0.5), late = energy(out, 1.2, 1.5);
    EXPECT_GT(tail, 1.0e-4);
    EXPECT_LT(late, tail);
}

TEST_F(VstRealFilterTest, WetZeroAndDryOnePassTheInputExactly)
{
    auto f = load(roomReverb);
    if (f == nullptr)
        GTEST_SKIP() << roomReverb << " needs dragonfly-reverb-vst";
    f->getWetLevel()->setValue(0.0f, false);
    f->getDryLevel()->setValue(1.0f, false);
    const auto out = render(*f, 0.3, noise);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], noise((int) i)) << i;
}

TEST_F(VstRealFilterTest, AReverbsStateRestoresIntoANewFilterThatSoundsTheSame)
{
    auto f = load(roomReverb);
    if (f == nullptr)
        GTEST_SKIP() << roomReverb << " needs dragonfly-reverb-vst";
    ASSERT_GE(f->getNumPluginParameters(), 4);
    f->setParameterValue(1, 0.2f);
    f->setParameterValue(3, 0.8f);
    const std::unique_ptr<XmlElement> e(f->createXml());
    auto copy = FilterManager::createFilterFromXml(*e);
    copy->editAttached();
    auto* restored = dynamic_cast<VSTPlugin*>(copy.get());
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->getEffect(), nullptr);
    EXPECT_FLOAT_EQ(restored->getPluginParameter(1), f->getPluginParameter(1));
    EXPECT_FLOAT_EQ(restored->getPluginParameter(3), f->getPluginParameter(3));

    // this reverb's modulation does not restart with a reset, so the two are
    // compared by their tails' envelopes, against one on default settings
    VSTPluginManager::resetForTesting();
    auto plain = load(roomReverb);
    ASSERT_NE(plain, nullptr);
    const auto a = render(*f, 1.0, impulse), b = render(*restored, 1.0, impulse), c = render(*plain, 1.0, impulse);
    double worstRestored = 0.0, worstPlain = 0.0;
    for (double t = 0.05; t < 0.95; t += 0.05)
    {
        const double ea = energy(a, t, t + 0.05), eb = energy(b, t, t + 0.05), ec = energy(c, t, t + 0.05);
        worstRestored = std::max(worstRestored, std::abs(eb - ea) / ea);
        worstPlain = std::max(worstPlain, std::abs(ec - ea) / ea);
    }
    EXPECT_LT(worstRestored, 0.2); // about 0.09 here
    EXPECT_GT(worstPlain, 0.5);    // about 0.94
}
