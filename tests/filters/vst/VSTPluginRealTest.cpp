// Real plug-ins as oracles for the plug-in filter: what comes out of a
// Debian reverb and synth through our filter. Skipped visibly when the
// package is missing.
#include "filters/vst/VSTPlugin.h"
#include "library/audio/MidiMessage.h"
#include "tests/filters/vst/RealPlugins.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/model/RendererTestSupport.h"
#include "tests/support/XvfbServer.h"

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// Defined only in AddressSanitizer builds that have the leak checker's header; it switches on the
// disable and enable pairs in the fixtures below.
#define VST_SYNTH_LSAN 1
#endif

using namespace VOKA;
using namespace vsttest;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

// Loads an installed plug-in through a real scan, renders generated input through it and measures
// the result. A failed load gives null, which the tests turn into a skip.
class VstRealFilterTest : public VstTest
{
protected:
    /** A filter on a copy of the installed plug-in file, or null (the test is then skipped). */
    ReferencePtr<VSTPlugin> load(const char* path)
    {
        const File source(path);
        if (!source.existsAsFile())
            return nullptr;
        // The copy sits in a folder under the test's home, so the scan meets this plug-in and not
        // its neighbours in the system folder. That is why type 0 can be taken for it afterwards.
        const File copy =
            copyTo(path, File(home.file(std::string("plugs/") + source.getFileName().toCString()).c_str()));
        scan(copy.getParentDirectory());
        if (manager().getNumTypes() == 0)
            return nullptr;
        ReferencePtr<VSTPlugin> f(new VSTPlugin(manager().getType(0)->getIdString()));
        // A filter whose plug-in gave no instance is reported as null too, so callers have one
        // thing to check.
        return f->getEffect() != nullptr ? f : nullptr;
    }

    /** Renders seconds of the input (stereo, made by fill for each sample index) in blocks. */
    static std::vector<float> render(VSTPlugin& f, double seconds, float (*fill)(int))
    {
        f.initialise(rate, block);
        // Rendering goes in whole blocks, so the output is rounded up: 0.3 s is 13230 samples,
        // which takes 26 blocks and returns 13312.
        const int total = (int) (seconds * rate);
        std::vector<float> out;
        SampleBuffer buffer(2, block);
        for (int start = 0; start < total; start += block)
        {
            // The filter may hand the buffer back with another channel count, so its size is set
            // again before both channels are written.
            buffer.setSize(2, block);
            // The index runs on across blocks, which makes impulse fire once per render and lets a
            // test work out noise again for any output sample.
            for (int i = 0; i < block; ++i)
                buffer.getWritePointer(0)[i] = buffer.getWritePointer(1)[i] = fill(start + i);
            f.applyToBuffer(&buffer, 0, block, nullptr, 0.0, start / rate);
            for (int i = 0; i < block; ++i)
                out.push_back(buffer.getReadPointer(0)[i]);
        }
        f.deinitialise();
        return out;
    }

    // Sum of squares from the first time up to, but not including, the second. The range is cut at
    // the end of the samples, so one that lies wholly past it gives 0.
    static double energy(const std::vector<float>& s, double from, double to)
    {
        double e = 0.0;
        for (int i = (int) (from * rate); i < (int) (to * rate) && i < (int) s.size(); ++i)
            e += (double) s[(size_t) i] * s[(size_t) i];
        return e;
    }
};

float impulse(int i) { return i == 0 ? 1.0f : 0.0f; }
// Depends on the index alone, so the expected output can be recomputed exactly. The unsigned
// arithmetic wraps by definition, and the values lie from -0.5 to just under 0.5; index 0 gives
// 12345 >> 16 = 0, thus -0.5.
float noise(int i) { return (float) (((i * 1103515245u + 12345u) >> 16) & 0x7fff) / 32768.0f - 0.5f; }

const char* const roomReverb = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
const char* const zynSynth = "/usr/lib/vst/ZynAddSubFX.so";
const char* const amSynth = "/usr/lib/vst/amsynth_vst.so";

/** The synthesiser tests' plug-ins: amsynth makes its instance only with an
    X display, so the test's own Xvfb is the display while one runs. */
class VstRealSynthTest : public VstRealFilterTest, public ::testing::WithParamInterface<const char*>
{
protected:
    std::string oldDisplay;
    // Tells a DISPLAY that was not set from one that was set but empty, so TearDown can restore
    // either.
    bool hadDisplay = false;

    void SetUp() override
    {
        VstRealFilterTest::SetUp();
#ifdef VST_SYNTH_LSAN
        // the synthesisers leak from code that is unmapped by the time leaks
        // are counted; our side of these paths is checked with the test plug-ins
        __lsan_disable();
#endif
        if (const char* d = std::getenv("DISPLAY"))
        {
            hadDisplay = true;
            // Copied into a string, because the pointer from getenv may no longer hold after
            // setenv.
            oldDisplay = d;
        }
        // GTK 2, which amsynth pulls in, cannot be unloaded and loaded again
        dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        auto& server = testsupport::XvfbServer::shared();
        // Without the test's own server the variable is removed, so a synth cannot open on the
        // display of whoever runs the tests.
        if (server.isRunning())
            setenv("DISPLAY", server.getDisplayName().c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        if (hadDisplay)
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        VstRealFilterTest::TearDown();
#ifdef VST_SYNTH_LSAN
        // Balances the disable in SetUp. It comes last, so what the base TearDown allocates is
        // still left out of the leak count.
        __lsan_enable();
#endif
    }

    /** The filter, or a reason to skip. */
    ReferencePtr<VSTPlugin> loadSynth(std::string& whyNot)
    {
        const char* path = GetParam();
        if (!File(path).exists())
        {
            whyNot = std::string(path) + " is not installed";
            return nullptr;
        }
        // Checked before loading so the skip names the missing display, and not just a plug-in
        // that did not load.
        if (std::string(path) == amSynth && !testsupport::XvfbServer::shared().isRunning())
        {
            whyNot = "amsynth needs an X display: " + testsupport::XvfbServer::shared().getFailure();
            return nullptr;
        }
        auto f = load(path);
        if (f == nullptr)
            whyNot = std::string(path) + " did not load";
        return f;
    }

    /** Mono output of the synth: note on at noteOnAt, off at noteOffAt, rendered
        until total seconds or, after the note-off, 0.2 s below quiet. */
    static std::vector<float> play(VSTPlugin& f, int note, double noteOnAt, double noteOffAt, double total,
                                   double quiet = 0.0)
    {
        f.initialise(rate, block);
        std::vector<float> out;
        SampleBuffer buffer(2, block);
        MidiMessageArray midi;
        // Length of the current run of samples below quiet. With the default of 0 no magnitude is
        // smaller, so it stays 0 and the full time is rendered.
        int quietRun = 0;
        for (int start = 0; start < (int) (total * rate); start += block)
        {
            buffer.setSize(2, block);
            buffer.clear();
            midi.clear(true);
            // The block covers t0 up to but not including t1, so a note time falls into one block
            // only. A note at 0.1 s is sample 4410; the block from 4096 to 4608 takes it, at an
            // offset of 314 samples.
            const double t0 = start / rate, t1 = (start + block) / rate;
            if (noteOnAt >= t0 && noteOnAt < t1)
                addMessage(midi, { 0x90, note, 100 }, noteOnAt - t0);
            if (noteOffAt >= t0 && noteOffAt < t1)
                addMessage(midi, { 0x80, note, 0 }, noteOffAt - t0);
            f.applyToBuffer(&buffer, 0, block, &midi, 0.0, t0);
            for (int i = 0; i < block; ++i)
            {
                const float v = 0.5f * (buffer.getReadPointer(0)[i] + buffer.getReadPointer(1)[i]);
                out.push_back(v);
                quietRun = std::abs(v) < quiet ? quietRun + 1 : 0;
            }
            // Stops after 8820 quiet samples in a row. The test against noteOffAt keeps the
            // silence before the attack from ending the render early.
            if (quiet > 0.0 && t0 > noteOffAt && quietRun > (int) (0.2 * rate))
                break;
        }
        f.deinitialise();
        return out;
    }

public:
    // Public doors to the protected helpers, for the render test at the end, whose fixture does
    // not derive from this class.
    static double pitchOf(const std::vector<float>& s, double from) { return pitchAt(s, from); }
    static double peakOf(const std::vector<float>& s, double from, double to) { return peakIn(s, from, to); }

protected:
    /** The fundamental by autocorrelation over 4096 samples from the given second. */
    static double pitchAt(const std::vector<float>& s, double from)
    {
        // The window needs 4096 samples plus the longest lag. From 0.4 s that is 17640 + 6096 =
        // 23736 samples; with fewer the result is 0, meaning no pitch.
        const int start = (int) (from * rate), n = 4096;
        if (start + n + 2000 > (int) s.size())
            return 0.0;
        // Lags 20 to 1999 cover about 2205 Hz down to 22 Hz. The entries below 20 stay 0, so the
        // trivial match at lag 0 cannot win. Silence leaves best at 0, and then no lag passes the
        // strict comparison below.
        std::vector<double> r(2000, 0.0);
        for (int lag = 20; lag < 2000; ++lag)
            for (int i = 0; i < n; ++i)
                r[(size_t) lag] += (double) s[(size_t) (start + i)] * s[(size_t) (start + i + lag)];
        const double best = *std::max_element(r.begin(), r.end());
        // the first peak close to the best: a multiple of the period scores as well
        for (int lag = 21; lag < 1999; ++lag)
            if (r[(size_t) lag] > 0.9 * best && r[(size_t) lag] >= r[(size_t) lag - 1]
                && r[(size_t) lag] >= r[(size_t) lag + 1])
            {
                // The top of the parabola through the peak and its two neighbours gives a fraction
                // of a sample. It matters for pitch: 261.63 Hz has a period of 168.56 samples,
                // while the whole lags 168 and 169 mean 262.5 and 260.9 Hz. Three equal values
                // would divide 0 by 0, and isfinite then falls back to the whole lag.
                const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
                const double shift = (a - c) / (2.0 * (a - 2.0 * b + c));
                return rate / (lag + (std::isfinite(shift) ? shift : 0.0));
            }
        return 0.0;
    }

    static double peakIn(const std::vector<float>& s, double from, double to)
    {
        double p = 0.0;
        for (int i = (int) (from * rate); i < (int) (to * rate) && i < (int) s.size(); ++i)
            p = std::max(p, (double) std::abs(s[(size_t) i]));
        return p;
    }
};

/** Off by at most 2 % from f times a power of two. */
bool isOctaveOf(double got, double f)
{
    // The pitch finder returns 0 when it finds nothing, and the logarithm below needs a positive
    // ratio.
    if (got <= 0.0)
        return false;
    // Rounding picks the nearest octave of f. For f = 261.63, a pitch of 523.3 gives 1.0002
    // octaves, rounded to 1, and is off by almost nothing; 392 gives 0.58, also rounded to 1, and
    // misses 523.26 by 25 %.
    const double octaves = std::log2(got / f);
    return std::abs(got / (f * std::exp2(std::round(octaves))) - 1.0) < 0.02;
}
} // namespace

TEST_P(VstRealSynthTest, ANoteSoundsPromptlyAtItsPitchAndDiesAwayAfterItsNoteOff)
{
    std::string whyNot;
    auto f = loadSynth(whyNot);
    if (f == nullptr)
        GTEST_SKIP() << whyNot;
    // The last argument is -60 dB as an amplitude, 0.001. Once the tail stays below it the render
    // ends early, and a peak taken over a range past the end is then 0.
    const auto c4 = play(*f, 60, 0.1, 0.8, 6.0, std::pow(10.0, -60.0 / 20.0));
    const double loud = peakIn(c4, 0.1, 0.8);
    ASSERT_GT(loud, 0.001) << "silent";
    EXPECT_GT(peakIn(c4, 0.1, 0.15), loud * 0.01) << "not sounding within 50 ms of the note";
    // Measured from 0.4 s, after the attack. The window and its longest lag reach to about 0.54 s,
    // well before the note-off at 0.8 s.
    const double p60 = pitchAt(c4, 0.4);
    EXPECT_TRUE(isOctaveOf(p60, 261.63)) << p60;

    // the level falls below -60 dB (of full scale) within 5 s of the note-off
    EXPECT_LT(peakIn(c4, 0.8 + 5.0, 6.0), 0.001);
    EXPECT_LT(c4.size() / rate, 0.8 + 5.0 + 0.3) << "still sounding 5 s after the note-off";

    const auto c5 = play(*f, 72, 0.1, 0.8, 1.0);
    const double p72 = pitchAt(c5, 0.4);
    // Compares the two measured pitches, so a sound that plays in another octave than its note
    // number still has to double from note 60 to note 72.
    EXPECT_NEAR(p72 / p60, 2.0, 0.04) << p60 << " " << p72;
    RecordProperty("pitch60", std::to_string(p60));
    RecordProperty("pitch72", std::to_string(p72));
    // Counted from the note-off to the end of the render, so it includes the 0.2 s of quiet that
    // ended it.
    RecordProperty("tailSeconds", std::to_string(c4.size() / rate - 0.8));
}

INSTANTIATE_TEST_SUITE_P(Synths, VstRealSynthTest, ::testing::Values(zynSynth, amSynth),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the path itself cannot be used. The cast to std::string
                             // makes this compare text and not pointers.
                             return std::string(info.param) == zynSynth ? "ZynAddSubFX" : "amsynth";
                         });

TEST_F(VstRealFilterTest, AReverbTurnsAnImpulseIntoAFiniteDecayingTail)
{
    auto f = load(roomReverb);
    if (f == nullptr)
        GTEST_SKIP() << roomReverb << " needs dragonfly-reverb-vst";
    const auto out = render(*f, 1.5, impulse);
    // Checked first, because comparing energies means nothing once a NaN is among the samples.
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
    // The tail's window begins at 0.05 s and so leaves out the impulse itself and the first
    // reflections after it.
    const double tail = energy(out, 0.05, 0.5), late = energy(out, 1.2, 1.5);
    EXPECT_GT(tail, 1.0e-4);
    EXPECT_LT(late, tail);
}

TEST_F(VstRealFilterTest, AReverbThatTakesMidiIsNoSynth)
{
    auto f = load(roomReverb);
    if (f == nullptr)
        GTEST_SKIP() << roomReverb << " needs dragonfly-reverb-vst";
    // it listens to MIDI, so taking MIDI cannot be what makes a synthesizer
    EXPECT_TRUE(f->wantsMidiInput());
    EXPECT_FALSE(f->isSynth());
    // The flag is asked of the type as well as of the filter, since the type's answer comes from
    // the scan and the filter's from a loaded instance.
    EXPECT_FALSE(manager().getType(0)->isSynth());
}

TEST_P(VstRealSynthTest, ASynthIsOneToItsFilterAndItsType)
{
    std::string whyNot;
    auto f = loadSynth(whyNot);
    if (f == nullptr)
        GTEST_SKIP() << whyNot;
    EXPECT_TRUE(f->isSynth());
    EXPECT_TRUE(f->wantsMidiInput());
    EXPECT_TRUE(manager().getType(0)->isSynth());
}

// Noise makes the check strict: a delay of a single sample, a small gain error or a trace of the
// reverb would break the exact equality somewhere.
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
    // Parameters 1 and 3 are changed below, so at least four must exist.
    ASSERT_GE(f->getNumPluginParameters(), 4);
    f->setParameterValue(1, 0.2f);
    f->setParameterValue(3, 0.8f);
    const std::unique_ptr<XmlElement> e(f->createXml());
    auto copy = FilterManager::createFilterFromXml(*e);
    copy->editAttached();
    // A plain pointer; copy keeps the filter alive until the end of the test.
    auto* restored = dynamic_cast<VSTPlugin*>(copy.get());
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->getEffect(), nullptr);
    EXPECT_FLOAT_EQ(restored->getPluginParameter(1), f->getPluginParameter(1));
    EXPECT_FLOAT_EQ(restored->getPluginParameter(3), f->getPluginParameter(3));

    // this reverb's modulation does not restart with a reset, so the two are
    // compared by their tails' envelopes, against one on default settings
    VSTPluginManager::resetForTesting();
    // Left on its default settings as a counter-check: if it came as close to the first filter as
    // the restored one does, the comparison would prove nothing.
    auto plain = load(roomReverb);
    ASSERT_NE(plain, nullptr);
    const auto a = render(*f, 1.0, impulse), b = render(*restored, 1.0, impulse), c = render(*plain, 1.0, impulse);
    double worstRestored = 0.0, worstPlain = 0.0;
    // Eighteen or so windows of 50 ms, each judged by its energy relative to the original's.
    // Keeping the worst stops one bad stretch from being averaged away.
    for (double t = 0.05; t < 0.95; t += 0.05)
    {
        const double ea = energy(a, t, t + 0.05), eb = energy(b, t, t + 0.05), ec = energy(c, t, t + 0.05);
        worstRestored = std::max(worstRestored, std::abs(eb - ea) / ea);
        worstPlain = std::max(worstPlain, std::abs(ec - ea) / ea);
    }
    EXPECT_LT(worstRestored, 0.2); // about 0.09 here
    EXPECT_GT(worstPlain, 0.5);    // about 0.94
}

TEST_P(VstRealSynthTest, StateRestoresIntoANewFilterThatSoundsTheSame)
{
    std::string whyNot;
    auto f = loadSynth(whyNot);
    if (f == nullptr)
        GTEST_SKIP() << whyNot;
    const bool isAmsynth = std::string(GetParam()) == amSynth;
    // Filters that should sound like f: two for amsynth, from the bank and the program file, and
    // one for ZynAddSubFX.
    std::vector<ReferencePtr<VSTPlugin>> restored;

    if (isAmsynth)
    {
        // program 5 through a bank file and a program file
        ASSERT_GT(f->getNumPrograms(), 5);
        f->setCurrentProgram(5, false);
        const File bank(home.file("amsynth.fxb").c_str()), program(home.file("amsynth.fxp").c_str());
        // The same call writes both kinds of file; only the name differs between them.
        ASSERT_TRUE(f->saveFxbFile(bank));
        ASSERT_TRUE(f->saveFxbFile(program));
        for (const File& file : { bank, program })
        {
            manager().getType(0)->closeSpareInstances(); // a fresh instance, not a spare on program 5
            ReferencePtr<VSTPlugin> g(new VSTPlugin(manager().getType(0)->getIdString()));
            ASSERT_NE(g->getEffect(), nullptr);
            ASSERT_TRUE(g->loadFxbFile(file)) << file.getFileName().toCString();
            // a bank leaves the plug-in on its program; a program file loads into the current one
            if (file == bank)
                g->setCurrentProgram(5, false);
            restored.push_back(g);
        }
    }
    else
    {
        // through the edit's element (by chunk when the plug-in keeps one)
        for (int i = 0; i < std::min(4, f->getNumPluginParameters()); ++i)
            f->setParameterValue(i, 0.3f + 0.1f * (float) i);
        // The parameters were just moved to 0.3, 0.4, 0.5 and 0.6, so the saved state differs from
        // a fresh instance unless those happen to be the defaults.
        const std::unique_ptr<XmlElement> e(f->createXml());
        ASSERT_NE(e->findChildWithTag("VSTDATA"), nullptr);
        RecordProperty("usesChunks", f->usesChunks() ? 1 : 0);
        // Spare instances are closed so that the copy cannot be given one that was already in use.
        manager().getType(0)->closeSpareInstances();
        auto copy = FilterManager::createFilterFromXml(*e);
        copy->editAttached();
        // Takes a counted reference of its own, as copy goes out of scope before the filter is
        // played.
        ReferencePtr<VSTPlugin> g(dynamic_cast<VSTPlugin*>(copy.get()));
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->getEffect(), nullptr);
        restored.push_back(g);
    }

    const auto original = play(*f, 60, 0.0, 0.4, 0.6);
    for (auto& g : restored)
    {
        const auto again = play(*g, 60, 0.0, 0.4, 0.6);
        // The loop below indexes both renders by the original's length.
        ASSERT_EQ(again.size(), original.size());
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < original.size(); ++i)
        {
            worst = std::max(worst, (double) std::abs(again[i] - original[i]));
            peak = std::max(peak, (double) std::abs(original[i]));
        }
        EXPECT_GT(peak, 0.001);
        // The fixed part allows for noise in quiet sounds, the rest grows with the level: a peak
        // of 0.5 permits a difference of 0.0051.
        EXPECT_LT(worst, 1.0e-4 + 0.01 * peak) << "largest difference " << worst << " of peak " << peak;
        // A repeated key overwrites the earlier value, so for amsynth the report shows the program
        // file's result.
        RecordProperty("largestDifference", std::to_string(worst));
    }
    if (isAmsynth)
    {
        // the check can fail: the first program sounds otherwise
        manager().getType(0)->closeSpareInstances();
        ReferencePtr<VSTPlugin> plain(new VSTPlugin(manager().getType(0)->getIdString()));
        const auto first = play(*plain, 60, 0.0, 0.4, 0.6);
        double apart = 0.0;
        for (size_t i = 0; i < original.size() && i < first.size(); ++i)
            apart = std::max(apart, (double) std::abs(first[i] - original[i]));
        EXPECT_GT(apart, 0.01);
    }
}

//==============================================================================
// amsynth on a MIDI track, rendered to a file through the renderer
namespace
{
// Repeats the display and leak-check steps of the synth fixture, because this one has to derive
// from the renderer's fixture instead.
class VstRealRenderTest : public rendertest::RenderFixture
{
protected:
    testsupport::LogRecorder log;
    std::string oldDisplay;
    bool hadDisplay = false;

    void SetUp() override
    {
        RenderFixture::SetUp();
#ifdef VST_SYNTH_LSAN
        __lsan_disable();
#endif
        VSTPluginManager::resetForTesting();
        VSTPluginManager::setScannerProgram(File(BREVALUNE_VST_SCANNER));
        // amsynth's examination alone takes over 3 s on a busy machine: the
        // product's time-out, as nothing here hangs
        VSTPluginManager::setScanTimeoutMs(VSTPluginManager::defaultScanTimeoutMs);
        if (const char* d = std::getenv("DISPLAY"))
        {
            hadDisplay = true;
            oldDisplay = d;
        }
        // Loaded with RTLD_NODELETE ahead of amsynth, so the library stays in the process when the
        // plug-in is closed.
        dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        auto& server = testsupport::XvfbServer::shared();
        if (server.isRunning())
            setenv("DISPLAY", server.getDisplayName().c_str(), 1);
    }

    void TearDown() override
    {
        RenderFixture::TearDown();
        VSTPluginManager::resetForTesting();
        // The time-out is static and would otherwise carry over into later tests.
        VSTPluginManager::setScanTimeoutMs(VSTPluginManager::defaultScanTimeoutMs);
        if (hadDisplay)
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
#ifdef VST_SYNTH_LSAN
        __lsan_enable();
#endif
    }
};
} // namespace

TEST_F(VstRealRenderTest, AnAmsynthTrackRendersItsNoteAtItsPitch)
{
    if (!File(amSynth).exists())
        GTEST_SKIP() << amSynth << " is not installed";
    if (!testsupport::XvfbServer::shared().isRunning())
        GTEST_SKIP() << "amsynth needs an X display: " << testsupport::XvfbServer::shared().getFailure();

    const File dir(home.file("plugs").c_str());
    ASSERT_TRUE(dir.createDirectory());
    ASSERT_TRUE(File(amSynth).copyFileTo(dir.getChildFile("amsynth_vst.so")));
    VSTPluginManager::getInstance()->scanForPlugins(FileSearchPath(dir.fullPath));
    // With one type in the folder, the edit's filter element can only resolve to the amsynth copy.
    ASSERT_EQ(VSTPluginManager::getInstance()->getNumTypes(), 1);

    // note 60 from beat 0 for two beats at 120 bpm: a second
    makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
             "</TEMPOSEQUENCE><TRACK name=\"synth\"><CLIP type=\"midi\" name=\"m\" start=\"0\" length=\"2\">"
             "<MIDISEQUENCE ver=\"1\" channelNumber=\"1\"><NOTE p=\"60\" v=\"100\" b=\"0\" l=\"2\"/></MIDISEQUENCE>"
             "</CLIP><FILTER type=\"vst\" filename=\"amsynth_vst\" name=\"amsynth\"/></TRACK></EDIT>");
    edit->attachFilters(); // as loading an edit file does
    auto* synth = dynamic_cast<VSTPlugin*>(edit->getTrack(0)->getFilterList().getFilter(0));
    ASSERT_NE(synth, nullptr);
    ASSERT_FALSE(synth->hasFailedToLoad()) << synth->getPropertyValue("error_").toCString();
    const File out(home.file("synth.wav").c_str());
    Renderer::renderToFile(*edit, out, false, false, false, false, 0.0f, false, false, formats().getWavFormat(), 16,
                           44100, true, false);
    ASSERT_TRUE(out.existsAsFile()) << ::testing::PrintToString(log.lines()) << " length " << edit->getLength()
                                    << " filters " << edit->getTrack(0)->getFilterList().size() << " bubbles "
                                    << window->getErrorBubbleTexts().join("|").toCString() << " alerts "
                                    << AlertWindow::getNumScriptedAlertsShown();
    const auto samples = rendertest::readSamples(out);
    // The pitch window from 0.3 s ends near 0.44 s, and the later peak range starts at 0.8 s, so a
    // shorter file could not be judged.
    ASSERT_GE(samples.numFrames(), (int) (0.8 * rate));
    std::vector<float> mono(samples.channels[0]);
    // Only the first channel is measured here, while play averages both.
    const double pitch = VstRealSynthTest::pitchOf(mono, 0.3);
    // held for its second: sounding near its end
    EXPECT_GT(VstRealSynthTest::peakOf(mono, 0.8, 0.95), 0.5 * VstRealSynthTest::peakOf(mono, 0.1, 0.3));
    EXPECT_TRUE(isOctaveOf(pitch, 261.63)) << pitch;
    RecordProperty("renderedPitch", std::to_string(pitch));
}
