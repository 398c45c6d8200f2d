#include "wave/WaveSelectableClass.h"

#include "library/core/Mutex.h"

using namespace VOKA;

namespace
{
Mutex waveClassLock;
WaveSelectableClass* waveClassInstance = nullptr;
} // namespace

WaveSelectableClass* WaveSelectableClass::getInstance()
{
    const ScopedLock sl(waveClassLock);
    if (waveClassInstance == nullptr)
        waveClassInstance = new WaveSelectableClass();
    return waveClassInstance;
}

WaveSelectableClass::~WaveSelectableClass()
{
    const ScopedLock sl(waveClassLock);
    if (waveClassInstance == this)
        waveClassInstance = nullptr;
}

bool WaveSelectableClass::canShareSelectionWith(SelectableClass* other)
{
    return dynamic_cast<ClipSelectableClass*>(other) != nullptr;
}
