#include "ui/edit/StripManager.h"

#include "library/gui/ModalComponentStack.h"
#include "model/Clip.h"
#include "ui/edit/StripComponent.h"

#include <mutex>

namespace
{
StripManager* instance = nullptr;
std::mutex instanceLock;
} // namespace

StripManager* StripManager::getInstance()
{
    std::lock_guard<std::mutex> lock(instanceLock);
    if (instance == nullptr)
        instance = new StripManager();
    return instance;
}

StripManager* StripManager::getInstanceWithoutCreating() { return instance; }

StripManager::~StripManager()
{
    deleteUnshownStrips();
    stopTimer();

    if (instance == this)
        instance = nullptr;

    // Strips still shown are taken from their holders first, so no holder
    // keeps a pointer to a deleted child.
    while (owned.size() > 0)
    {
        auto* s = owned.getLast();
        forget(s);
        if (auto* p = s->getParentComponent())
            p->removeChildComponent(s);
        delete s;
    }
}

StripComponent* StripManager::getStripFor(Clip* clip)
{
    if (clip == nullptr)
        return nullptr;

    startTimer(1000);

    if (const auto found = byClip.find(clip); found != byClip.end())
        return found->second;

    auto* strip = dynamic_cast<StripComponent*>(clip->createStripComponent());
    if (strip == nullptr)
        return nullptr;
    addStrip(strip);
    owned.add(strip);
    byClip[clip] = strip;
    return strip;
}

void StripManager::timerTick()
{
    // Code that runs a modal loop (a strip's own clip menu) may still be
    // below this tick on the stack: the strips wait for the loop to end.
    if (VOKA::ModalComponentStack::getNumRunningLoops() > 0)
    {
        startTimer(modalRetryMs);
        return;
    }
    deleteUnshownStrips();
}

void StripManager::deleteUnshownStrips()
{
    for (int i = owned.size(); --i >= 0;)
    {
        auto* s = owned[i];
        if (s->getParentComponent() == nullptr)
        {
            forget(s);
            delete s;
        }
    }

    if (owned.size() > 0)
        startTimer(3000);
    else
        stopTimer();
}

void StripManager::addStrip(StripComponent* strip)
{
    if (strip != nullptr && !strips.contains(strip))
        strips.add(strip);
}

void StripManager::removeStrip(StripComponent* strip) { forget(strip); }

void StripManager::forget(StripComponent* strip)
{
    strips.removeValue(strip);
    if (owned.contains(strip))
    {
        owned.removeValue(strip);
        if (strip->hasClip())
            if (const auto i = byClip.find(&strip->getClip()); i != byClip.end() && i->second == strip)
                byClip.erase(i);
    }
}
