// Fuzzes reading filters: the bytes are read as XML, and its FILTER
// elements (the root's children, or the root itself) are restored into a
// track's filter list of a small edit. Every filter is then prepared at
// 44100 Hz with 512-sample blocks and given four blocks of noise with MIDI
// through its node, its automation read as it plays: every sample must stay
// finite and below 10^6, and writing the list, reading it back and writing
// again must give the same XML. Inputs beyond 16 KB are passed over.
// A project (id 1) holds a few sound files, so a sampler's SOUND elements
// naming "1/1" .. "1/5" load real sections and play voices: 1 a stereo tone,
// 2 a mono tone at 22050 Hz, 3 ten samples (all three start loud), 4 a
// missing file, 5 a file of bytes that are no audio.
#include "filters/FilterAudioNode.h"
#include "filters/FilterList.h"
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/AudioFormatManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
/** A 16-bit WAV of a sine (full scale from its first sample on). */
void writeTone(const std::string& path, int channels, int frames, double rate, double hz)
{
    std::vector<int> samples((size_t) frames);
    for (int i = 0; i < frames; ++i)
        samples[(size_t) i] =
            (int) ((unsigned) (int) std::lround(std::cos(2.0 * M_PI * hz * i / rate) * 30000.0) << 16);
    AudioFile out(File(path.c_str()), 0);
    const int* data[2] = { samples.data(), samples.data() };
    fuzzsupport::check(out.openForWriting(AudioFormatManager::getInstance()->getWavFormat(), channels, rate, 16)
                       && out.appendRaw(data, frames) && out.finishWriting());
}

void setUpOnce()
{
    static ProjectPtr project;
    static const bool done = [] {
        fuzzsupport::useScratchHome("filter-xml");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        const std::string folder = std::getenv("HOME");
        writeTone(folder + "/stereo.wav", 2, 11025, 44100.0, 440.0);
        writeTone(folder + "/mono.wav", 1, 5000, 22050.0, 300.0);
        writeTone(folder + "/tiny.wav", 1, 10, 44100.0, 1000.0);
        std::ofstream(folder + "/noise.wav") << "RIFF....WAVEfmt and then no audio at all";
        project = new Project(File((folder + "/sounds.brevalune").c_str()));
        project->setProjectId(1);
        const char* files[] = { "stereo.wav", "mono.wav", "tiny.wav", "missing.wav", "noise.wav" };
        for (int i = 0; i < 5; ++i)
            project->addItemWithFilePath(files[i], "wave", files[i], String(), MediaId(i + 1, 1));

        // The cache's thread may still hold voices of deleted samplers; it is
        // stopped at exit, as the application stops it when it quits, before
        // the statics their files use are gone.
        std::atexit([] {
            project = nullptr;
            AudioFileCache::deleteInstanceForTesting();
        });
        return true;
    }();
    (void) done;
}

using fuzzsupport::check;

std::unique_ptr<XmlElement> parse(const std::string& text)
{
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}

String writeList(const FilterList& list)
{
    XmlElement holder("TRACK");
    list.addToXml(holder);
    return holder.toDocumentText(String(), true, false, "UTF-8");
}

/** A source of noise, a note-on of note 60 at the start of each block,
    its note-off half way through every other block, and a note-on of
    another note in each. */
class NoiseNode : public AudioNode
{
public:
    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = 1;
        out.hasMidi = 1;
        out.numChannels = 2;
    }
    void prepareToPlay(double, double, int) override {}
    bool purgeSubNodes(bool, bool) override { return true; }
    void releaseResources() override {}
    void readAhead(int, double) override {}
    void renderBlock(double, double, SampleBuffer* dest, int startSample, int numSamples, MidiMessageArray* midi,
                     double midiTimeOffset, bool addToDest) override
    {
        if (midi != nullptr)
        {
            if (!addToDest)
                midi->clear(true);
            midi->addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), midiTimeOffset);
            static const int others[] = { 127, 0, 94, 20 }; // the ends of the keyboard and between
            midi->addCopy(MidiMessage::noteOn(1, others[block % 4], (uint8) (1 + (block * 40) % 127)),
                          midiTimeOffset + numSamples / 3 / 44100.0);
            if (block % 2 == 1)
                midi->addCopy(MidiMessage::noteOff(1, 60), midiTimeOffset + numSamples / 2 / 44100.0);
        }
        ++block;
        if (dest == nullptr)
            return;
        for (int c = 0; c < dest->getNumChannels(); ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            for (int i = 0; i < numSamples; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float v = (float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
                d[i] = (addToDest ? d[i] : 0.0f) + v;
            }
        }
    }
    uint32_t seed = 1;
    int block = 0;
};
} // namespace

/** Larger inputs add nothing a smaller one cannot reach, and every run
    pays for their size: the seeds stay below this too. */
constexpr size_t maxInputSize = 16384;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > maxInputSize)
        return 0;
    setUpOnce();

    auto root = parse(std::string(reinterpret_cast<const char*>(data), size));
    if (root == nullptr)
        return 0;

    Edit edit { MediaObjectPtr() };
    auto tracks = parse("<EDIT><TRACK name=\"fuzz\"/></EDIT>");
    edit.restoreFromXml(*tracks);
    auto& list = edit.getTrack(0)->getFilterList();
    list.clear();
    if (root->getTagName().equalsIgnoreCase("FILTER"))
    {
        XmlElement holder("TRACK");
        holder.appendChild(new XmlElement(*root));
        list.restoreFromXml(holder);
    }
    else
    {
        list.restoreFromXml(*root);
    }
    check(list.size() <= list.getMaximumSize());

    // every filter, alone, through its node, with the play head moving so
    // that automation curves are read as the blocks go by
    PlayHead::getInstance()->play(0.0, 1000.0, false);
    for (int i = 0; i < list.size(); ++i)
    {
        AudioFilter::beginAudioNodeBuild();
        std::unique_ptr<AudioNode> node(list.getFilter(i)->createAudioNode(new NoiseNode(), i == 0));
        check(node != nullptr);
        AudioNodeProperties props;
        node->getNodeProperties(props);
        node->prepareToPlay(0.0, 44100.0, 512);
        SampleBuffer buffer(2, 512);
        MidiMessageArray midi;
        for (int block = 0; block < 4; ++block)
        {
            const double t0 = block * 512 / 44100.0;
            node->renderBlock(t0, t0 + 512 / 44100.0, &buffer, 0, 512, &midi, 0.0, block == 3);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int s = 0; s < 512; ++s)
                {
                    const float v = buffer.getReadPointer(c)[s];
                    check(std::isfinite(v) && std::abs(v) < 1.0e6f);
                }
        }
        node->releaseResources();
    }
    PlayHead::getInstance()->stop();

    // a second write and read give the same XML
    const String first = writeList(list);
    FilterList again;
    again.setOwner(&edit, edit.getTrack(0), nullptr);
    auto written = parse(std::string(first.toCString()));
    check(written != nullptr);
    again.restoreFromXml(*written);
    check(writeList(again) == first);
    again.clear();
    list.clear();
    return 0;
}
