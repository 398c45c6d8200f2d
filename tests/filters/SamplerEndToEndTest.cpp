// A sampler on a track plays a quantised note of a MIDI clip through the
// edit's render graph, and renders many blocks of starting and ending voices
// beside a track of automated effects without allocating.
#include "filters/EqualiserFilter.h"
#include "filters/LowPassFilter.h"
#include "filters/PitchShiftFilter.h"
#include "midi/MidiClip.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/AudioNode.h"
#include "tests/filters/SamplerTestSupport.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <thread>

using namespace samplertest;
using namespace VOKA;

namespace
{
constexpr double sourceAmplitude = 0.5;

class SamplerEndToEndTest : public SamplerTest
{
protected:
    std::unique_ptr<Edit> edit;
    AudioFilterPtr sampler;
    std::unique_ptr<AudioNode> graph;
    MidiMessageArray midi { 256 };
    int blockSize = 512;

    void SetUp() override
    {
        SamplerTest::SetUp();
        const MediaId tone = addWavItem("a440.wav", 1, 88200, sineWave(440.0, sourceAmplitude));
        edit = edittest::makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" "
                                  "denominator=\"4\"/></TEMPOSEQUENCE><TRACK name=\"synth\"/></EDIT>");
        ASSERT_GT(edit->getNumTracks(), 0);
        sampler = FilterManager::createNewFilter("sampler");
        auto& s = samplerOf();
        ASSERT_EQ(s.addSound(tone, "a", 0.0, 0.0, 0.0), String());
        s.setSoundKeyRange(0, 69, 48, 96);
        edit->getTrack(0)->getFilterList().insertFilter(sampler.get(), 0);
        Renderer::setRenderingForTesting(true);
    }

    void TearDown() override
    {
        PlayHead::getInstance()->stop();
        if (graph != nullptr)
            graph->releaseResources();
        graph.reset();
        edit.reset();
        sampler = nullptr;
        SamplerTest::TearDown();
    }

    SamplerFilter& samplerOf() { return *dynamic_cast<SamplerFilter*>(sampler.get()); }

    void addClip(const String& notes)
    {
        auto e = edittest::parse((const char*) ("<CLIP type=\"midi\" start=\"0\" length=\"4\" offset=\"0\">"
                                                "<QUANTISATION type=\"1/4 beat\" amount=\"1\"/>"
                                                "<MIDISEQUENCE ver=\"1\">"
                                                + notes + "</MIDISEQUENCE></CLIP>"));
        auto clip = Clip::createFromXml(*e, nullptr, projectId);
        ASSERT_NE(clip, nullptr);
        edit->getTrack(0)->addClip(clip.get());
    }

    void startGraph()
    {
        graph.reset(edit->createRenderGraph(nullptr, nullptr, false));
        ASSERT_NE(graph, nullptr);
        graph->prepareToPlay(0.0, rate, blockSize);
    }

    /** Blocks from block number first on, channel 0 and 1 appended. */
    void render(int first, int numBlocks, std::vector<float>& left, std::vector<float>& right)
    {
        SampleBuffer out(2, blockSize);
        for (int b = first; b < first + numBlocks; ++b)
        {
            const double t = (double) b * blockSize / rate;
            midi.clear(true);
            graph->renderBlock(t, t + blockSize / rate, &out, 0, blockSize, &midi, 0.0, false);
            for (int i = 0; i < blockSize; ++i)
            {
                left.push_back(out.getReadPointer(0)[i]);
                right.push_back(out.getReadPointer(1)[i]);
            }
        }
    }

    /** The level of a frequency over a stretch, as a sine's amplitude. */
    static double amplitudeAt(const std::vector<float>& x, int from, int n, double hz)
    {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i)
        {
            re += x[(size_t) (from + i)] * std::cos(2.0 * M_PI * hz * i / rate);
            im += x[(size_t) (from + i)] * std::sin(2.0 * M_PI * hz * i / rate);
        }
        return 2.0 * std::sqrt(re * re + im * im) / n;
    }
};
} // namespace

TEST_F(SamplerEndToEndTest, AQuantisedNotePlaysAnOctaveUpFromTheBeatAndFadesFromItsNoteOff)
{
    addClip("<NOTE p=\"81\" v=\"100\" b=\"0.95\" l=\"1\"/>");
    startGraph();
    std::vector<float> left, right;
    render(0, 100, left, right); // to about 1.16 s

    for (auto* x : { &left, &right })
    {
        float before = 0.0f;
        for (int i = 0; i < 22050; ++i)
            before = std::max(before, std::abs((*x)[(size_t) i]));
        EXPECT_EQ(before, 0.0f);
        float start = 0.0f;
        for (int i = 22050; i <= 22052; ++i)
            start = std::max(start, std::abs((*x)[(size_t) i]));
        EXPECT_GT(start, 0.01f);

        // 880 Hz at the velocity's level, 20 x (1 - 100/127) dB below the source
        const int from = 26000, n = 8820;
        const double a880 = amplitudeAt(*x, from, n, 880.0), a440 = amplitudeAt(*x, from, n, 440.0);
        EXPECT_NEAR(20.0 * std::log10(a880 / sourceAmplitude), -20.0 * (1.0 - 100.0 / 127.0), 0.1);
        EXPECT_LT(a440, a880 * 0.01);

        // the note-off where the note ends, at 1 s: full level to sample 44099, then 100 samples of fade
        float fullBefore = 0.0f, endOfFade = 0.0f, after = 0.0f;
        for (int i = 44100 - 60; i < 44100; ++i)
            fullBefore = std::max(fullBefore, std::abs((*x)[(size_t) i]));
        for (int i = 44100 + 85; i < 44100 + 100; ++i)
            endOfFade = std::max(endOfFade, std::abs((*x)[(size_t) i]));
        for (int i = 44100 + 102; i < (int) x->size(); ++i)
            after = std::max(after, std::abs((*x)[(size_t) i]));
        EXPECT_GT(fullBefore, 0.3f);
        EXPECT_LT(endOfFade, fullBefore * 0.16f);
        EXPECT_GT(endOfFade, 0.0f);
        EXPECT_EQ(after, 0.0f);
    }
}

TEST_F(SamplerEndToEndTest, TheStopMarkerSilencesAtOnceAndAThirtyThirdVoiceIsNotStarted)
{
    String notes = "<NOTE p=\"81\" v=\"100\" b=\"0.95\" l=\"1\"/>";
    for (int n = 0; n < 33; ++n)
        notes += "<NOTE p=\"" + String(48 + n) + "\" v=\"90\" b=\"3\" l=\"1\"/>";
    addClip(notes);
    startGraph();
    std::vector<float> left, right;
    render(0, 60, left, right); // to about 0.7 s: the first note plays
    EXPECT_EQ(samplerOf().getNumPlayingVoices(), 1);

    SampleBuffer block(2, blockSize);
    block.clear();
    MidiMessageArray marker;
    marker.addCopy(MidiMessage(0xfd), 100 / rate);
    samplerOf().applyToBuffer(&block, 0, blockSize, &marker, 0.0, 0.0);
    EXPECT_EQ(samplerOf().getNumPlayingVoices(), 0);
    EXPECT_EQ(block.getMaxMagnitude(0, blockSize), 0.0f);

    // beat 3 is 1.5 s: 33 notes at once start 32 voices
    render(60, 71, left, right);
    EXPECT_EQ(samplerOf().getNumPlayingVoices(), 32);
}

TEST_F(SamplerEndToEndTest, VoicesStartingAndEndingBesideAutomatedEffectsAllocateNothingAfterWarmUp)
{
    // 32 notes a beat, each half a beat long, for 12 beats (the clip is made longer)
    String notes;
    for (int beat = 0; beat < 12; ++beat)
        for (int n = 0; n < 32; ++n)
            notes += "<NOTE p=\"" + String(48 + n) + "\" v=\"100\" b=\"" + String(beat) + "\" l=\"0.5\"/>";
    auto e = edittest::parse((const char*) ("<CLIP type=\"midi\" start=\"0\" length=\"8\" offset=\"0\">"
                                            "<MIDISEQUENCE ver=\"1\">"
                                            + notes + "</MIDISEQUENCE></CLIP>"));
    auto clip = Clip::createFromXml(*e, nullptr, projectId);
    edit->getTrack(0)->addClip(clip.get());

    // a second track plays a 6-second file through an equaliser with every
    // band active, a low-pass and a pitch shifter, each swept by its curve
    const int seconds = 6;
    const MediaId source = addWavItem("tone_and_noise.wav", 2, seconds * (int) rate, [](int c, int i) {
        const unsigned h = (unsigned) i * 2654435761u + (unsigned) c * 40503u;
        return 0.3 * std::sin(2.0 * M_PI * (c == 0 ? 220.0 : 330.0) * i / rate) + 0.1 * ((h >> 16) / 32768.0 - 1.0);
    });
    const String effects =
        "<TRACK name=\"effects\"><CLIP type=\"wave\" name=\"source\" start=\"0\" length=\"" + String(seconds)
        + "\" offset=\"0\" source=\"" + source.toString() + "\"/>"
        + "<FILTER type=\"4bandEq\" loGain=\"4\" loFreq=\"100\" midGain1=\"6\" midFreq1=\"1000\" midQ1=\"1\" "
          "midGain2=\"-4\" midFreq2=\"5000\" hiGain=\"-3\" hiFreq=\"10000\"><AUTOMATIONCURVE name=\"Mid freq 1\">"
          "<POINT t=\"0.6\" v=\"200\"/><POINT t=\"3.2\" v=\"8000\"/><POINT t=\"5.8\" v=\"500\"/></AUTOMATIONCURVE>"
          "</FILTER>"
          "<FILTER type=\"lowpass\" frequency=\"2000\" mode=\"lowpass\"><AUTOMATIONCURVE name=\"frequency\">"
          "<POINT t=\"0.6\" v=\"300\"/><POINT t=\"3.2\" v=\"12000\"/><POINT t=\"5.8\" v=\"1000\"/></AUTOMATIONCURVE>"
          "</FILTER>"
          "<FILTER type=\"pitchShifter\" semitonesUp=\"3\" quality=\"1\"><AUTOMATIONCURVE name=\"semitones up\">"
          "<POINT t=\"0.6\" v=\"-7\"/><POINT t=\"3.2\" v=\"7\"/><POINT t=\"5.8\" v=\"-3\"/></AUTOMATIONCURVE>"
          "</FILTER></TRACK>";
    auto* track = edit->insertNewTrack(1, edittest::parse((const char*) effects).get());
    ASSERT_NE(track, nullptr);
    auto& list = track->getFilterList();
    ASSERT_EQ(list.size(), 3);
    ASSERT_EQ(track->getNumClips(), 1);
    auto* eq = dynamic_cast<EqualiserFilter*>(list.getFilter(0));
    auto* lowPass = dynamic_cast<LowPassFilter*>(list.getFilter(1));
    auto* pitch = dynamic_cast<PitchShiftFilter*>(list.getFilter(2));
    ASSERT_TRUE(eq != nullptr && lowPass != nullptr && pitch != nullptr);
    AutomatableParameter* swept[] = { eq->getFrequencyParameter(EqualiserFilter::mid1Band),
                                      lowPass->getFrequencyParameter(), pitch->getSemitonesParameter() };

    // played as the audio device plays it: the file comes from the cache's
    // thread, the automation is read while the play head moves
    Renderer::setRenderingForTesting(false);
    PlayHead::getInstance()->play(0.0, 1000.0, false);
    blockSize = 128; // the smallest blocks a device gives, so the most blocks per second
    startGraph();

    const int warmUp = 200, measured = 1800; // 5.8 s, within the curves and the notes
    std::uint64_t allocations = 0;
    int maxVoices = 0, nonFinite = 0, quietBlocks = 0;
    float lowest[] = { 1.0e9f, 1.0e9f, 1.0e9f }, highest[] = { -1.0e9f, -1.0e9f, -1.0e9f };
    std::thread renderer([&] {
        SampleBuffer out(2, blockSize);
        MidiMessageArray blockMidi { 256 };
        auto renderBlock = [&](int b) {
            const double t = (double) b * blockSize / rate;
            blockMidi.clear(true);
            graph->renderBlock(t, t + blockSize / rate, &out, 0, blockSize, &blockMidi, 0.0, false);
        };
        for (int b = 0; b < warmUp; ++b)
            renderBlock(b);
        testsupport::AllocationCounter counter;
        for (int b = warmUp; b < warmUp + measured; ++b)
        {
            renderBlock(b);
            maxVoices = std::max(maxVoices, samplerOf().getNumPlayingVoices());
            for (int p = 0; p < 3; ++p)
            {
                lowest[p] = std::min(lowest[p], swept[p]->getCurrentValue());
                highest[p] = std::max(highest[p], swept[p]->getCurrentValue());
            }
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = out.getReadPointer(c)[i];
                    nonFinite += std::isfinite(v) ? 0 : 1;
                    peak = std::max(peak, std::abs(v));
                }
            quietBlocks += peak < 0.01f ? 1 : 0;
        }
        allocations = counter.allocations();
    });
    renderer.join();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(nonFinite, 0);
    EXPECT_EQ(maxVoices, 32);
    // the effects track sounds between the notes too, far above its guard
    // noise against denormals (a block or two the cache's thread was late
    // for may be quiet)
    EXPECT_LT(quietBlocks, measured / 100);
    // from 0.58 s to 5.8 s each curve swept its parameter over most of its course
    EXPECT_LT(lowest[0], 800.0f);
    EXPECT_GT(highest[0], 7500.0f);
    EXPECT_LT(lowest[1], 1000.0f);
    EXPECT_GT(highest[1], 11000.0f);
    EXPECT_LT(lowest[2], -6.0f);
    EXPECT_GT(highest[2], 6.0f);
}
