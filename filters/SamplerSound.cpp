/*
 * Opens the file behind a sampler sound, fits the wanted section to it and fills the preload
 * buffer with the section's first samples. Construction and reloading both go through loadSection,
 * which opens the file if none is held. When the file is not valid it returns early and leaves the
 * wanted start and length as they were, so a later reload can try them again.
 */
#include "filters/SamplerSound.h"

#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "model/RunUniqueId.h"
#include "wave/AudioFileCache.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// How long loading a section waits for the cache to bring its blocks in.
constexpr int preloadWaitMs = 5000;

// Holds values beyond the limits, because casting a double outside int's range is undefined; NaN
// gives 0.
int nearestInt(double v)
{
    if (!(v > -2147483000.0))
        return v > 0 ? 2147483000 : (v < 0 ? -2147483000 : 0);
    return v < 2147483000.0 ? (int) std::nearbyint(v) : 2147483000;
}
} // namespace

SamplerSound::SamplerSound(const MediaId& src, const String& soundName, double start, double len, float gain)
    : id(newRunUniqueId()), name(soundName), source(src), gainDb(std::isfinite(gain) ? gain : 0.0f),
      startTime(std::isfinite(start) ? start : 0.0), length(std::isfinite(len) ? len : 0.0)
{
    preload.clear();
    loadSection(startTime, length);
    keyNote = 72;
    minNote = 48;
    maxNote = 96;
}

SamplerSound::~SamplerSound() = default;

void SamplerSound::openFile()
{
    if (file != nullptr)
        return;

    File f;
    if (auto* manager = ProjectManager::getInstance())
        if (auto item = manager->findMediaObject(source))
            f = item->getFile();

    file = std::make_unique<AudioFile>(f, 0);
    // Read the details here, so that no voice ever opens the file to learn them.
    file->getLengthInSamples();
}

AudioFile SamplerSound::getAudioFile()
{
    openFile();
    return *file;
}

void SamplerSound::loadSection(double requestedStart, double requestedLength)
{
    openFile();
    if (!file->isValid())
        return;

    const double rate = file->getSampleRate();
    if (!(rate > 0.0))
        return;

    const double minimum = minSectionSamples / rate;
    const double fileLength = file->getLength();

    // Leaves room for the least section: at 32000 Hz that is 0.001 s, so a start of 12 in a 10 s
    // file becomes 9.999.
    double start = requestedStart >= 0.0 ? std::min(requestedStart, fileLength - minimum) : 0.0;
    if (!(start >= 0.0)) // a file shorter than the least section, or a NaN
        start = 0.0;

    double len;
    if (!(requestedLength > 0.0))
        len = fileLength - start; // the rest of the file from the start, not its whole length
    else if (requestedLength < minimum)
        len = std::min(minimum, fileLength - start); // a file shorter than the least section is all of it
    else
        len = std::min(requestedLength, fileLength - start);

    startTime = start;
    length = len;
    startSample = nearestInt(start * rate);
    numSamples = std::max(0, nearestInt(len * rate));

    const int channels = std::max(1, std::min(2, file->getNumChannels()));
    const int n = std::min(numSamples, maxPreloadSamples);
    preload.setSize(channels, n, false);
    preload.clear();
    if (n <= 0)
        return;

    // The buffer was cleared above, so without a cache it holds silence.
    if (auto* cache = AudioFileCache::getInstance())
        cache->readSamples(*file, startSample, n, preload, 0, true, true, preloadWaitMs);

    // A first sample away from zero would click, so such a section is ramped up; one starting near
    // zero in each channel keeps its attack.
    bool loud = false;
    for (int c = 0; c < channels; ++c)
        loud = loud || std::abs(preload.getReadPointer(c)[0]) > 0.01f;
    if (loud)
        preload.applyGainRamp(0, std::min(fadeInSamples, n), 3, 0.0, 1.0);
}

std::unique_ptr<AudioFile> SamplerSound::releaseFile(const File& f)
{
    // The move leaves file null, so isMissing turns true and reloadIfMissing will load the same
    // section again.
    if (file != nullptr && file->getFile() == f)
        return std::move(file);
    return nullptr;
}

bool SamplerSound::isMissing() const { return file == nullptr || !file->isValid(); }

void SamplerSound::reloadIfMissing()
{
    if (!isMissing())
        return;
    // openFile keeps any file it already has, so an invalid one must go first for the item to be
    // looked up again.
    file.reset();
    loadSection(startTime, length);
}

std::unique_ptr<SamplerSound> SamplerSound::createReloaded(const MediaId& newSource, double newStart,
                                                           double newLength) const
{
    auto s = std::make_unique<SamplerSound>(newSource, name, newStart, newLength, gainDb);
    // The constructor gave a new id and the default keys; these are overwritten with this sound's
    // own.
    s->id = id;
    s->keyNote = keyNote;
    s->minNote = minNote;
    s->maxNote = maxNote;
    s->pan = pan;
    s->openEnded = openEnded;
    return s;
}
