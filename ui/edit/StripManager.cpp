#include "ui/edit/StripManager.h"

namespace
{
StripManager* instance = nullptr;
}

StripManager* StripManager::getInstance()
{
    if (instance == nullptr)
        instance = new StripManager();
    return instance;
}

StripManager* StripManager::getInstanceWithoutCreating() { return instance; }

StripManager::~StripManager()
{
    if (instance == this)
        instance = nullptr;
}

void StripManager::addStrip(StripComponent* strip)
{
    if (strip != nullptr && !strips.contains(strip))
        strips.add(strip);
}

void StripManager::removeStrip(StripComponent* strip) { strips.removeValue(strip); }
