#include "filters/TimeDomainEffectClasses.h"

#include "filters/FilterPresets.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <mutex>

using namespace VOKA;

BuiltInEffectClass::BuiltInEffectClass(const String& displayName, const String& presets)
    : AudioFilterBaseSelectableClass(displayName), presetSetName(presets)
{}

PropertySet BuiltInEffectClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set = AudioFilterBaseSelectableClass::getPropertyList(items);
    if (presetSetName.isNotEmpty() && allItemsOfSameType(items) && items.size() > 0)
    {
        const int lastRow = mainWindow != nullptr ? mainWindow->getNumPropertyRows() - 1 : 6;
        set.addProperty(new FilterPresetComponent(items, presetSetName, false), 0, lastRow, 8, 1);
    }
    return set;
}

namespace
{
std::mutex classLock;
}

#define BREVALUNE_EFFECT_CLASS_BODY(ClassName, displayName, presets)                                                   \
    namespace                                                                                                          \
    {                                                                                                                  \
    ClassName* the##ClassName = nullptr;                                                                               \
    }                                                                                                                  \
    ClassName::ClassName() : BuiltInEffectClass(displayName, presets) {}                                               \
    ClassName::~ClassName()                                                                                            \
    {                                                                                                                  \
        const std::lock_guard<std::mutex> sl(classLock);                                                               \
        if (the##ClassName == this)                                                                                    \
            the##ClassName = nullptr;                                                                                  \
    }                                                                                                                  \
    ClassName* ClassName::getInstance()                                                                                \
    {                                                                                                                  \
        const std::lock_guard<std::mutex> sl(classLock);                                                               \
        if (the##ClassName == nullptr)                                                                                 \
            the##ClassName = new ClassName();                                                                          \
        return the##ClassName;                                                                                         \
    }

BREVALUNE_EFFECT_CLASS_BODY(ChorusClass, "Brevalune Chorus Filter", "Brevalune Chorus")
BREVALUNE_EFFECT_CLASS_BODY(CompressorClass, "Brevalune Compressor/Limiter", "Brevalune Compressor")
BREVALUNE_EFFECT_CLASS_BODY(DelayClass, "Brevalune Delay", "Brevalune Delay")
BREVALUNE_EFFECT_CLASS_BODY(ReverbClass, "Brevalune Reverb Filter", "Brevalune Reverb")
BREVALUNE_EFFECT_CLASS_BODY(PhaserClass, "Brevalune Phaser", "Brevalune Phaser")
BREVALUNE_EFFECT_CLASS_BODY(PatchBayFilterClass, "Brevalune Patch Bay Filter", "")
