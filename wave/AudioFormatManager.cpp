/*
 * Creates and owns the audio formats and looks them up by file or by name. getInstance publishes
 * one shared object, and two flags under creationLock stop nested or repeated creation. Both
 * lookups walk the same list, so the order in which the constructor adds formats decides which one
 * wins.
 */
#include "wave/AudioFormatManager.h"

#include "library/audio/AiffAudioFileFormat.h"
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/Mutex.h"
#include "wave/FloatAudioFileFormat.h"
#include "wave/OggAudioFileFormat.h"

#include <atomic>

using namespace VOKA;

namespace
{

std::atomic<AudioFormatManager*> instance { nullptr };
bool hasBeenCreated = false; // under creationLock
bool isConstructing = false; // under creationLock

Mutex& creationLock()
{
    static Mutex lock;
    return lock;
}

} // namespace

AudioFormatManager* AudioFormatManager::getInstance()
{
    if (AudioFormatManager* m = instance.load())
        return m;

    const ScopedLock sl(creationLock());

    // Another thread may have finished creating it while this one waited for the lock.
    if (AudioFormatManager* m = instance.load())
        return m;

    // a call from inside the constructor, or one after shut-down deleted it
    if (isConstructing || hasBeenCreated)
        return nullptr;

    isConstructing = true;
    auto* m = new AudioFormatManager();
    isConstructing = false;
    hasBeenCreated = true;
    // Stored only after construction, so the lock-free check above can't return a half-built
    // object.
    instance.store(m);
    return m;
}

AudioFormatManager::AudioFormatManager()
{
    wavFormat = new WavAudioFileFormat();
    aiffFormat = new AiffAudioFileFormat();

    formats.add(aiffFormat);
    formats.add(wavFormat);
    writableFormats.add(aiffFormat);
    writableFormats.add(wavFormat);

    floatFormat = new FloatAudioFileFormat();
    formats.add(floatFormat);
    formats.add(new OggAudioFileFormat());
}

AudioFormatManager::~AudioFormatManager()
{
    {
        const ScopedLock sl(creationLock());
        AudioFormatManager* self = this;
        instance.compare_exchange_strong(self, nullptr);
    }

    // Only this list owns the formats; writableFormats and the named pointers refer to the same
    // objects.
    for (int i = formats.size(); --i >= 0;)
        delete formats[i];

    formats.clear();
    writableFormats.clear();
}

AudioFileFormat* AudioFormatManager::findFormatForFile(const File& file) const
{
    for (auto* format : formats)
        if (format->canHandleFile(file))
            return format;

    return nullptr;
}

AudioFileFormat* AudioFormatManager::findFormatByName(const String& name) const
{
    for (auto* format : formats)
        if (format->getFormatName() == name)
            return format;

    // Callers get a usable format even for an unknown name, and can't tell the two cases apart.
    return aiffFormat;
}
