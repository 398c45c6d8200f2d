// A sampler on a track plays a quantised note of a MIDI clip through the
// edit's render graph, and renders many blocks of starting and ending voices
// without allocating.
#include "midi/MidiClip.h"
#include "model/Track.h"
#include "playback/audionodes/AudioNode.h"
#include "tests/filters/SamplerTestSupport.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace samplertest;
using namespace VOKA;

namespace
{
constexpr int blockSize = 512;
constexpr double sourceAmplitude = 0.5;

class SamplerEndToEndTest : public SamplerTest
{
protected:
    std::unique_ptr<Edit> edit;
    AudioFilterPtr sampler;
    std::unique_ptr<AudioNode> graph;
    MidiMessageArray midi { 256 };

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

        // the note-off at 0.999 s: full level to sample 44055, then 100 samples of fade
        float fullBefore = 0.0f, endOfFade = 0.0f, after = 0.0f;
        for (int i = 44056 - 60; i < 44056; ++i)
            fullBefore = std::max(fullBefore, std::abs((*x)[(size_t) i]));
        for (int i = 44056 + 85; i < 44056 + 100; ++i)
            endOfFade = std::max(endOfFade, std::abs((*x)[(size_t) i]));
        for (int i = 44056 + 102; i < (int) x->size(); ++i)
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

TEST_F(SamplerEndToEndTest, VoicesStartingAndEndingAllocateNothingAfterWarmUp)
{
    // 32 notes a beat, each half a beat long, for 64 beats (the clip is made longer)
    String notes;
    for (int beat = 0; beat < 64; ++beat)
        for (int n = 0; n < 32; ++n)
            notes += "<NOTE p=\"" + String(48 + n) + "\" v=\"100\" b=\"" + String(beat) + "\" l=\"0.5\"/>";
    auto e = edittest::parse((const char*) ("<CLIP type=\"midi\" start=\"0\" length=\"40\" offset=\"0\">"
                                            "<MIDISEQUENCE ver=\"1\">"
                                            + notes + "</MIDISEQUENCE></CLIP>"));
    auto clip = Clip::createFromXml(*e, nullptr, projectId);
    edit->getTrack(0)->addClip(clip.get());
    Renderer::setRenderingForTesting(false); // as the audio device plays it
    startGraph();

    SampleBuffer out(2, blockSize);
    auto renderBlock = [&](int b) {
        const double t = (double) b * blockSize / rate;
        midi.clear(true);
        graph->renderBlock(t, t + blockSize / rate, &out, 0, blockSize, &midi, 0.0, false);
    };
    int maxVoices = 0;
    for (int b = 0; b < 200; ++b)
        renderBlock(b);
    testsupport::AllocationCounter counter;
    for (int b = 200; b < 10000; ++b)
    {
        renderBlock(b % 3400); // within the clip's 40 s, voices keep starting and ending
        maxVoices = std::max(maxVoices, samplerOf().getNumPlayingVoices());
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(maxVoices, 32);
}
