/*
 * Builds the property panels for the built-in effects. For a selection of one effect type, the
 * shared getPropertyList adds the common rows, the effect's own sliders, the presets and then an
 * optional editor; a subclass supplies the parts that differ through two virtual hooks. The patch
 * bay replaces the whole list instead. Each class is a singleton made on first use, and one mutex
 * guards the pointers of them all. Rows are placed by column, row, width and height on a grid 32
 * columns wide.
 */
#include "filters/TimeDomainEffectClasses.h"

#include "filters/PatchBayFilterEditorComp.h"

#include "filters/ChorusFilter.h"
#include "filters/CompressorComp.h"
#include "filters/CompressorFilter.h"
#include "filters/DelayFilter.h"
#include "filters/FilterPanelRows.h"
#include "filters/FilterPresets.h"
#include "filters/PhaserFilter.h"
#include "filters/ReverbFilter.h"
#include "misc/ColourScheme.h"
#include "ui/PropertySet.h"

#include <mutex>

using namespace VOKA;

BuiltInEffectClass::BuiltInEffectClass(const String& displayName, const String& presets)
    : AudioFilterBaseSelectableClass(displayName), presetSetName(presets)
{}

PropertySet BuiltInEffectClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set = AudioFilterBaseSelectableClass::getPropertyList(items);
    // The hooks look up parameters of one concrete filter type, so an empty or mixed selection
    // stops here. Past this point there is at least one item and all share a type.
    if (items.isEmpty() || !allItemsOfSameType(items))
        return set;

    const int numRows = FilterPanelRows::getNumRows();
    addEffectRows(set, items, numRows);
    // With 10 panel rows this lands on row 7, columns 24 to 31, clear of the sliders in columns 0
    // to 13. An empty set name leaves the row out.
    if (presetSetName.isNotEmpty())
        set.addProperty(new FilterPresetComponent(items, presetSetName, false), 24, numRows - 3, 8, 1);
    addEditorRows(set, items, numRows);
    return set;
}

namespace
{
// It is not recursive, and getInstance holds it while the constructor runs, so a constructor here
// must not call getInstance of any of these classes: the thread would deadlock on itself.
std::mutex classLock;
}

// Each expansion defines a file-local pointer, for example theChorusClass, and the constructor,
// destructor and getInstance that go with it. The destructor clears the pointer only if it still
// names this object, so a later getInstance makes a new instance and does not return a dangling
// one.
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

PropertySet PatchBayFilterClass::getPropertyList(const Array<Selectable*>& items)
{
    // Starts a fresh set and skips the inherited list, so the common rows and the presets do not
    // appear here.
    PropertySet set(getDescriptionOfSelectedItems(items), items);
    const int numRows = FilterPanelRows::getNumRows();
    // The editor works on one particular patch bay, so a group of them gets only the delete
    // button.
    if (items.size() == 1)
        if (auto* patchBay = dynamic_cast<PatchBayFilter*>(items.getFirst()))
            set.addProperty(new PatchBayFilterEditorComp(*patchBay, items), 0, 0, 32, numRows);
    addButtonProperty(set, "delete", "deletes the selected filters", SchemeColours::deleteButton, 28, numRows - 1, 4, 1,
                      0, 0);
    return set;
}

//==============================================================================
using FilterPanelRows::parameterOfSingle;

void ChorusClass::addEffectRows(PropertySet& set, const Array<Selectable*>&, int)
{
    // After the help text come column, row, width, height, minimum, parameter, maximum and skew:
    // depth runs from 0.1 to 20, and the null passes no parameter.
    addSliderProperty(set, "depth", "depth by which the chorus' delay oscillates", 0, 0, 14, 1, 0.1, nullptr, 20.0,
                      1.0);
    addSliderProperty(set, "speed", "chorus oscillator speed", 0, 1, 14, 1, 0.1, nullptr, 10.0, 1.0);
    addSliderProperty(set, "width", "stereo width of the chorus", 0, 2, 14, 1, 0.0, nullptr, 1.0, 1.0);
    addSliderProperty(set, "amount", "wet/dry mix", 0, 3, 14, 1, 0.0, nullptr, 1.0, 1.0);
}

void DelayClass::addEffectRows(PropertySet& set, const Array<Selectable*>& items, int)
{
    addSliderProperty(set, "length", nullptr, 0, 0, 14, 1, 1.0, nullptr, 1000.0, 1.0);
    addSliderProperty(set, "feedback", nullptr, 0, 1, 14, 1, -30.0, parameterOfSingle<DelayFilter>(items, "feedback"),
                      0.0, 1.0);
    // Starts at column 14, where the 14-wide length slider ends, so both fit on row 0.
    addButtonProperty(set, "tempo<p>", "sets the delay speed based on the edit's tempo$setdelayspeedfromtempo",
                      SchemeColours::actionButton, 14, 0, 4, 1, 0, 0);
    // The property is called "amount" but its parameter is found as "mix proportion", so the two
    // strings must stay separate.
    addSliderProperty(set, "amount", "wet/dry mix", 0, 2, 14, 1, 0.0,
                      parameterOfSingle<DelayFilter>(items, "mix proportion"), 1.0, 1.0);
}

void PhaserClass::addEffectRows(PropertySet& set, const Array<Selectable*>&, int)
{
    addSliderProperty(set, "speed", nullptr, 0, 0, 14, 1, 0.01, nullptr, 10.0, 1.0);
    addSliderProperty(set, "depth", nullptr, 0, 1, 14, 1, 0.1, nullptr, 7.0, 1.0);
    addSliderProperty(set, "feedback", nullptr, 0, 2, 14, 1, 0.0, nullptr, 0.99, 1.0);
    addButtonProperty(set, "tempo<p>", "sets the phaser rate based on the current tempo$setphaserfromtempo",
                      SchemeColours::actionButton, 14, 0, 4, 1, 0, 0);
}

void ReverbClass::addEffectRows(PropertySet& set, const Array<Selectable*>& items, int)
{
    // row name, then the parameter behind it
    static const char* const rows[][2] = { { "room size", "room size" }, { "damping", "damping" },
                                           { "wet mix", "wet level" },   { "dry mix", "dry level" },
                                           { "width", "width" },         { "mode", "mode" } };
    // y is used before it is increased, so "room size" lands on row 0 and "mode" on row 5. All
    // rows share the range 0 to 1; a parameter with another range would need its own call.
    int y = 0;
    for (auto& row : rows)
        addSliderProperty(set, row[0], nullptr, 0, y++, 14, 1, 0.0, parameterOfSingle<ReverbFilter>(items, row[1]), 1.0,
                          1.0);
}

void CompressorClass::addEffectRows(PropertySet& set, const Array<Selectable*>& items, int)
{
    // Ranges differ from row to row, so each entry carries its own limits and skew besides the
    // property and parameter names.
    struct Row
    {
        const char *name, *parameter;
        double minimum, maximum, skew;
        const char* help;
    };
    static const Row rows[] = {
        { "threshold", "threshold", 0.01, 1.0, 0.4, "threshold above which compression is active" },
        { "ratio", "ratio", 0.0, 0.95, 1.0, "ratio by which signals are reduced" },
        { "attack", "attack", 0.3, 200.0, 1.0, "reaction time of the compressor" },
        { "release", "release", 10.0, 300.0, 1.0, "reaction time for the compressor releasing" },
        { "output", "output gain", -10.0, 24.0, 1.0, "extra gain to apply after the compression" },
    };
    int y = 0;
    for (auto& row : rows)
        addSliderProperty(set, row.name, row.help, 0, y++, 14, 1, row.minimum,
                          parameterOfSingle<CompressorFilter>(items, row.parameter), row.maximum, row.skew);
}

void CompressorClass::addEditorRows(PropertySet& set, const Array<Selectable*>& items, int numRows)
{
    // The curve belongs to one compressor, so a group shows only sliders and presets. At column 15
    // and 8 wide it covers columns 15 to 22, between the sliders, which end at 13, and the
    // presets, which begin at 24.
    if (items.size() == 1)
        if (auto* compressor = dynamic_cast<CompressorFilter*>(items.getFirst()))
            set.addProperty(new CompressorComp(*compressor, items), 15, 0, 8, numRows);
}
