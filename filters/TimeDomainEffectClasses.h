#pragma once

#include "filters/FilterSelectableClass.h"

/** The selectable class of a built-in effect: the common filter rows and,
    where the effect has one, its presets row. The sliders come with the
    effect panels. */
class BuiltInEffectClass : public AudioFilterBaseSelectableClass
{
public:
    BuiltInEffectClass(const VOKA::String& displayName, const VOKA::String& presetSetName);

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    const VOKA::String presetSetName;
};

#define BREVALUNE_EFFECT_CLASS(ClassName)                                                                              \
    class ClassName : public BuiltInEffectClass                                                                        \
    {                                                                                                                  \
    public:                                                                                                            \
        static ClassName* getInstance();                                                                               \
        ~ClassName() override;                                                                                         \
                                                                                                                       \
    private:                                                                                                           \
        ClassName();                                                                                                   \
    };

BREVALUNE_EFFECT_CLASS(ChorusClass)
BREVALUNE_EFFECT_CLASS(CompressorClass)
BREVALUNE_EFFECT_CLASS(DelayClass)
BREVALUNE_EFFECT_CLASS(ReverbClass)
BREVALUNE_EFFECT_CLASS(PhaserClass)
BREVALUNE_EFFECT_CLASS(PatchBayFilterClass)

#undef BREVALUNE_EFFECT_CLASS
