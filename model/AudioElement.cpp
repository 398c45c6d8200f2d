/*
 * Keeps a process-wide index from media ids to the elements alive now. The base constructor enters
 * an element and the base destructor takes it out, so an element can be found for as long as it
 * exists. Several elements may share an id, so each table entry heads a chain of them, linked
 * through olderWithSameId. The static look-ups hand out bare pointers that add no reference.
 */
#include "model/AudioElement.h"

#include "model/LiveObjectTable.h"
#include "model/ProjectManager.h"

#include <cstdint>
#include <mutex>

using namespace VOKA;

/** Every live element, found by its id: the table holds the newest element
    of each id, and each element points at the next older one with that id.
    Look-ups take no lock; changes go under the table's write lock. */
struct AudioElementRegistry
{
    LiveObjectTable newestById;

    static uint64 keyOf(const MediaId& id) noexcept
    {
        // The project id fills the upper 32 bits and the item id the lower: project 1, item 2
        // gives 0x0000000100000002. The inner uint32 casts keep a negative item id from spreading
        // its sign into the project half.
        return ((uint64) (uint32) id.getProjectId() << 32) | (uint64) (uint32) id.getItemId();
    }

    static uint64 valueOf(AudioElement* e) noexcept { return (uint64) reinterpret_cast<uintptr_t>(e); }
    static AudioElement* elementOf(uint64 v) noexcept { return reinterpret_cast<AudioElement*>((uintptr_t) v); }

    static AudioElementRegistry& get()
    {
        // Never destroyed, so elements that outlive static destruction still
        // find it.
        static auto* registry = new AudioElementRegistry();
        return *registry;
    }

    void add(AudioElement* e)
    {
        const std::lock_guard<std::mutex> sl(newestById.writeLock());
        const uint64 key = keyOf(e->id);
        // Linked before the table is switched over, so whoever reaches the new element through the
        // table finds its chain complete.
        e->olderWithSameId = elementOf(newestById.findLocked(key));
        newestById.set(key, valueOf(e));
    }

    void remove(AudioElement* e)
    {
        const std::lock_guard<std::mutex> sl(newestById.writeLock());
        const uint64 key = keyOf(e->id);
        AudioElement* newest = elementOf(newestById.findLocked(key));
        if (newest == nullptr)
            return;

        if (newest == e)
        {
            // The next older element becomes findable again; when the last one goes, the key goes
            // with it.
            if (e->olderWithSameId != nullptr)
                newestById.set(key, valueOf(e->olderWithSameId));
            else
                newestById.remove(key);
            return;
        }

        // With C heading C, B, A, removing B makes C point at A and leaves the table entry as it
        // was.
        for (AudioElement* newer = newest; newer != nullptr; newer = newer->olderWithSameId)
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
        const std::lock_guard<std::mutex> sl(newestById.writeLock());
        Array<AudioElement*> result;
        newestById.forEachLocked([&result](uint64, uint64 v) {
            for (AudioElement* e = elementOf(v); e != nullptr; e = e->olderWithSameId)
                result.add(e);
        });
        return result;
    }

    AudioElement* find(const MediaId& id) const noexcept { return elementOf(newestById.find(keyOf(id))); }
};

AudioElement::AudioElement(const MediaId& mediaId) : id(mediaId) { AudioElementRegistry::get().add(this); }

AudioElement::~AudioElement() { AudioElementRegistry::get().remove(this); }

AudioElement* AudioElement::findWithId(const MediaId& mediaId) { return AudioElementRegistry::get().find(mediaId); }

Array<AudioElement*> AudioElement::getAllLiveElements() { return AudioElementRegistry::get().all(); }

MediaObjectPtr AudioElement::getMediaObject() const { return ProjectManager::getInstance()->findMediaObject(id); }
