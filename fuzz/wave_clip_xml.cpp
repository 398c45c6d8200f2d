// Fuzzes the wave attributes of an edit file's CLIP element: whatever the
// bytes hold, a CLIP that parses is restored into a wave clip over a small
// fixture file, keeps finite values within its limits, writes itself, and
// its node chain (the wave node, any filters and the fade node) renders
// blocks across the clip without a single sample that is not finite.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/AudioNode.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/AudioFormatManager.h"
#include "wave/WaveAudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
/** A stereo 16-bit WAV of a quarter second, written once. */
std::string writeFixture(const std::string& folder)
{
    const std::string path = folder + "/fixture.wav";
    const int frames = 11025;
    std::vector<unsigned char> b;
    auto le = [&b](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back((unsigned char) (v >> (8 * i)));
    };
    b.insert(b.end(), { 'R', 'I', 'F', 'F' });
    le(36 + frames * 4, 4);
    b.insert(b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(44100, 4);
    le(44100 * 4, 4);
    le(4, 2);
    le(16, 2);
    b.insert(b.end(), { 'd', 'a', 't', 'a' });
    le(frames * 4, 4);
    for (int i = 0; i < frames; ++i)
    {
        const int v = (int) std::lround(30000.0 * std::sin(i * 0.05));
        le((unsigned) (unsigned short) (short) v, 2);
        le((unsigned) (unsigned short) (short) -v, 2);
    }

    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(b.data(), 1, b.size(), f) == b.size());
    std::fclose(f);
    return path;
}

struct World
{
    std::unique_ptr<Edit> edit;
    ProjectPtr project;
    String sourceId;
};

World& world()
{
    static World* w = [] {
        fuzzsupport::useScratchHome("wave-clip-xml");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        auto* made = new World();
        const std::string path = writeFixture(std::getenv("HOME"));

        made->project = new Project(File(String(std::getenv("HOME")) + "/fuzz.brevalune"));
        made->project->setProjectId(0x51);
        made->sourceId = made->project->addItemWithFilePath(path.c_str(), "wave", "fixture", String(), MediaId(1, 0x51))
                             ->getMediaId()
                             .toString();

        // The cache is driven here, pass by pass: the whole file is in it
        // before any node asks, so the nodes render real samples.
        AudioFileCache::setThreadEnabledForTesting(false);
        const AudioFile file(File(path.c_str()), 0);
        const ReferencePtr<AudioFileCacheClient> client(new AudioFileCacheClient(file));
        AudioFileCache::getInstance()->requestReadAhead(client.get(), 0, file.getLengthInSamples(), 0);
        while (AudioFileCache::getInstance()->getNumQueuedClientsForTesting() > 0)
            AudioFileCache::getInstance()->runOnePass();

        made->edit = std::make_unique<Edit>(MediaObjectPtr());
        XmlParser parser { String("<EDIT/>") };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        made->edit->restoreFromXml(*e);

        PlayHead::getInstance()->play(-100.0, 1.0e6, false);
        return made;
    }();
    return *w;
}

void checkFinite(const SampleBuffer& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            check(std::isfinite(b.getReadPointer(c)[i]));
}

void renderAcross(WaveAudioClip& clip)
{
    std::unique_ptr<AudioNode> node(clip.createAudioNode(false));
    check(node != nullptr);

    AudioNodeProperties props;
    node->getNodeProperties(props);

    constexpr int blockSize = 256;
    const double blockLength = blockSize / 44100.0;
    SampleBuffer out(2, blockSize);

    // The clip's own time line: its start, its fades' ends, the loop, its end.
    const double length = clip.getLength();
    std::vector<double> starts = {
        -0.01, 0.0, clip.getFadeIn() - blockLength / 2, length - clip.getFadeOut(), length - blockLength, length
    };
    if (clip.getLoopLength() > 0)
        starts.push_back(clip.getLoopStart() + clip.getLoopLength() - blockLength / 2);

    node->prepareToPlay(0.0, 44100.0, blockSize);
    for (double t : starts)
    {
        if (!std::isfinite(t) || std::fabs(t) > 1.0e7)
            continue;
        for (int b = 0; b < 3; ++b)
        {
            const double t0 = t + b * blockLength;
            node->renderBlock(t0, t0 + blockLength, &out, 0, blockSize, nullptr, 0.0, false);
            checkFinite(out);
        }
    }
    node->releaseResources();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();

    if (size > 64 * 1024)
        return 0;

    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root == nullptr || !root->matchesTag("CLIP"))
        return 0;

    // Always a wave clip over the fixture, as a new object; the rest is the input's.
    root->setAttribute("type", "wave");
    root->setAttribute("source", w.sourceId);
    root->removeAttribute("mediaId");

    Track* track = w.edit->getTrack(0);
    check(track != nullptr);
    auto clip = Clip::createFromXml(*root, track, 0x51);
    auto* wave = dynamic_cast<WaveAudioClip*>(clip.get());
    check(wave != nullptr);

    check(std::isfinite(wave->getGainDb()) && wave->getGainDb() <= WaveAudioClip::maximumReadGainDb);
    check(std::isfinite(*wave->getGainPointer()));
    check(wave->getPan() >= -1.0f && wave->getPan() <= 1.0f);
    check(std::isfinite(wave->getFadeIn()) && wave->getFadeIn() >= 0.0);
    check(std::isfinite(wave->getFadeOut()) && wave->getFadeOut() >= 0.0);
    check(std::isfinite(wave->getLoopStart()) && wave->getLoopStart() >= 0.0);
    check(std::isfinite(wave->getLoopLength()) && wave->getLoopLength() >= 0.0);
    check(wave->isUsingLeftChannel() || wave->isUsingRightChannel());
    check(wave->getStretchMode() >= -1 && wave->getStretchMode() <= 2);

    std::unique_ptr<XmlElement> written(wave->createXml());
    check(written != nullptr);

    track->addClip(wave);
    renderAcross(*wave);
    track->removeClip(wave, false);
    return 0;
}
