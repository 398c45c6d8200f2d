#include "model/AudioElement.h"

#include "model/ProjectManager.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace VOKA;

namespace
{
/** Every live element by id; elements sharing an id in order of construction. */
struct ElementRegistry
{
    std::mutex lock;
    std::unordered_map<uint64, std::vector<AudioElement*>> byId;

    static uint64 keyOf (const MediaId& id) noexcept
    {
        return ((uint64) (uint32) id.getProjectId() << 32) | (uint64) (uint32) id.getItemId();
    }
};

ElementRegistry& getRegistry()
{
    // Never destroyed, so elements that outlive static destruction still
    // find it.
    static auto* registry = new ElementRegistry();
    return *registry;
}
} // namespace

AudioElement::AudioElement (const MediaId& mediaId)
    : id (mediaId)
{
    auto& r = getRegistry();
    const std::lock_guard<std::mutex> sl (r.lock);
    r.byId[ElementRegistry::keyOf (id)].push_back (this);
}

AudioElement::~AudioElement()
{
    auto& r = getRegistry();
    const std::lock_guard<std::mutex> sl (r.lock);

    auto found = r.byId.find (ElementRegistry::keyOf (id));
    if (found == r.byId.end())
        return;

    auto& list = found->second;
    auto pos = std::find (list.rbegin(), list.rend(), this);
    if (pos != list.rend())
        list.erase (std::next (pos).base());

    if (list.empty())
        r.byId.erase (found);
}

AudioElement* AudioElement::findWithId (const MediaId& mediaId)
{
    auto& r = getRegistry();
    const std::lock_guard<std::mutex> sl (r.lock);

    auto found = r.byId.find (ElementRegistry::keyOf (mediaId));
    return found != r.byId.end() && ! found->second.empty() ? found->second.back() : nullptr;
}

MediaObjectPtr AudioElement::getMediaObject() const
{
    return ProjectManager::getInstance()->findMediaObject (id);
}
