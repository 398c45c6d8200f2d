#include "model/AudioElement.h"

#include "model/ProjectManager.h"

#include <mutex>
#include <unordered_map>

using namespace VOKA;

/** Every live element, found by its id: the table holds the newest element
    of each id, and each element points at the next older one with that id. */
struct AudioElementRegistry
{
    std::mutex lock;
    std::unordered_map<uint64, AudioElement*> newestById;

    static uint64 keyOf(const MediaId& id) noexcept
    {
        return ((uint64) (uint32) id.getProjectId() << 32) | (uint64) (uint32) id.getItemId();
    }

    static AudioElementRegistry& get()
    {
        // Never destroyed, so elements that outlive static destruction still
        // find it.
        static auto* registry = new AudioElementRegistry();
        return *registry;
    }

    void add(AudioElement* e)
    {
        const std::lock_guard<std::mutex> sl(lock);
        AudioElement*& newest = newestById[keyOf(e->id)];
        e->olderWithSameId = newest;
        newest = e;
    }

    void remove(AudioElement* e)
    {
        const std::lock_guard<std::mutex> sl(lock);
        auto found = newestById.find(keyOf(e->id));
        if (found == newestById.end())
            return;

        if (found->second == e)
        {
            if (e->olderWithSameId != nullptr)
                found->second = e->olderWithSameId;
            else
                newestById.erase(found);
            return;
        }

        for (AudioElement* newer = found->second; newer != nullptr; newer = newer->olderWithSameId)
        {
            if (newer->olderWithSameId == e)
            {
                newer->olderWithSameId = e->olderWithSameId;
                return;
            }
        }
    }

    Array<AudioElement*> all()
    {
        const std::lock_guard<std::mutex> sl(lock);
        Array<AudioElement*> result;
        for (auto& entry : newestById)
            for (AudioElement* e = entry.second; e != nullptr; e = e->olderWithSameId)
                result.add(e);
        return result;
    }

    AudioElement* find(const MediaId& id)
    {
        const std::lock_guard<std::mutex> sl(lock);
        auto found = newestById.find(keyOf(id));
        return found != newestById.end() ? found->second : nullptr;
    }
};

AudioElement::AudioElement(const MediaId& mediaId) : id(mediaId) { AudioElementRegistry::get().add(this); }

AudioElement::~AudioElement() { AudioElementRegistry::get().remove(this); }

AudioElement* AudioElement::findWithId(const MediaId& mediaId) { return AudioElementRegistry::get().find(mediaId); }

Array<AudioElement*> AudioElement::getAllLiveElements() { return AudioElementRegistry::get().all(); }

MediaObjectPtr AudioElement::getMediaObject() const { return ProjectManager::getInstance()->findMediaObject(id); }
