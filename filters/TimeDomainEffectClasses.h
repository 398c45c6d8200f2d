#pragma once

#include "filters/FilterSelectableClass.h"

/** The selectable class of a built-in effect: the common filter rows, the
    effect's own rows and, where the effect has one, its presets row above
    the common rows. A mixed selection gets the common rows alone. */
class BuiltInEffectClass : public AudioFilterBaseSelectableClass
{
public:
    BuiltInEffectClass(const VOKA::String& displayName, const VOKA::String& presetSetName);

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    const VOKA::String presetSetName;

protected:
    /** The effect's sliders and buttons; numRows is the panel's height in rows. */
    virtual void addEffectRows(PropertySet&, const VOKA::Array<Selectable*>&, int /*numRows*/) {}
    /** Rows that follow the presets row (a graphic editor). */
    virtual void addEditorRows(PropertySet&, const VOKA::Array<Selectable*>&, int /*numRows*/) {}
};

#define BREVALUNE_EFFECT_CLASS(ClassName)                                                                              \
    class ClassName : public BuiltInEffectClass                                                                        \
    {                                                                                                                  \
    public:                                                                                                            \
        static ClassName* getInstance();                                                                               \
        ~ClassName() override;                                                                                         \
                                                                                                                       \
    protected:                                                                                                         \
        void addEffectRows(PropertySet& set, const VOKA::Array<Selectable*>& items, int numRows) override;             \
                                                                                                                       \
    private:                                                                                                           \
        ClassName();                                                                                                   \
    };

BREVALUNE_EFFECT_CLASS(ChorusClass)
BREVALUNE_EFFECT_CLASS(DelayClass)
BREVALUNE_EFFECT_CLASS(ReverbClass)
BREVALUNE_EFFECT_CLASS(PhaserClass)

/** The compressor's class: five sliders, the presets and, for one
    compressor, the transfer-curve editor. */
class CompressorClass : public BuiltInEffectClass
{
public:
    static CompressorClass* getInstance();
    ~CompressorClass() override;

protected:
    void addEffectRows(PropertySet& set, const VOKA::Array<Selectable*>& items, int numRows) override;
    void addEditorRows(PropertySet& set, const VOKA::Array<Selectable*>& items, int numRows) override;

private:
    CompressorClass();
};

/** The patch bay's class: its wiring editor comes with its own panel. */
class PatchBayFilterClass : public BuiltInEffectClass
{
public:
    static PatchBayFilterClass* getInstance();
    ~PatchBayFilterClass() override;

    /** The wiring editor for one patch bay and "delete"; a patch bay is
        always on, so there is no "enabled". */
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    PatchBayFilterClass();
};

#undef BREVALUNE_EFFECT_CLASS
