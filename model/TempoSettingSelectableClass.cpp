#include "model/TempoSettingSelectableClass.h"

#include "library/core/Mutex.h"
#include "ui/PropertySet.h"

using namespace VOKA;

namespace
{
Mutex tempoClassLock;
TempoSettingSelectableClass* tempoClassInstance = nullptr;
} // namespace

TempoSettingSelectableClass* TempoSettingSelectableClass::getInstance()
{
    const ScopedLock sl(tempoClassLock);
    if (tempoClassInstance == nullptr)
        tempoClassInstance = new TempoSettingSelectableClass();
    return tempoClassInstance;
}

TempoSettingSelectableClass::TempoSettingSelectableClass() : SelectableClass("Tempo") {}

TempoSettingSelectableClass::~TempoSettingSelectableClass()
{
    const ScopedLock sl(tempoClassLock);
    if (tempoClassInstance == this)
        tempoClassInstance = nullptr;
}

PropertySet TempoSettingSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet("Tempo", items);
}
