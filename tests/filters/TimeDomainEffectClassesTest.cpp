/*
 * Builds one filter of each listed type through FilterManager and checks the class object it
 * reports: its name, the filter's description and the rows of its property list. The table drives
 * everything, so a further effect needs only a new row. Failure messages from the later checks
 * carry the type, since the cases share one loop.
 */
#include "filters/FilterManager.h"
#include "filters/FilterPresets.h"
#include "filters/TimeDomainEffectClasses.h"
#include "tests/support/TempHome.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

using namespace VOKA;

TEST(TimeDomainEffectClassesTest, EachEffectHasItsClassWithItsPresetsRow)
{
    testsupport::TempHome home;
    struct Case
    {
        const char *type, *className, *description, *presets;
    } cases[] = {
        { "chorus", "Brevalune Chorus Filter", "Chorus Filter", "Brevalune Chorus" },
        { "compressor", "Brevalune Compressor/Limiter", "Compressor/limiter Filter", "Brevalune Compressor" },
        { "delay", "Brevalune Delay", "Delay Filter", "Brevalune Delay" },
        { "reverb", "Brevalune Reverb Filter", "Reverb Filter", "Brevalune Reverb" },
        { "phaser", "Brevalune Phaser", "Phaser Filter", "Brevalune Phaser" },
        { "patchbay", "Brevalune Patch Bay Filter", "Patch Bay Filter", "" },
    };
    for (auto& c : cases)
    {
        auto f = FilterManager::createNewFilter(c.type);
        ASSERT_NE(f, nullptr);
        auto* cls = dynamic_cast<BuiltInEffectClass*>(f->getSelectableClass());
        ASSERT_NE(cls, nullptr) << c.type;
        EXPECT_EQ(cls->getClassName(), String(c.className));
        EXPECT_EQ(f->getSelectableDescription(), String(c.description));
        // A second call must give the same object, so callers may compare classes by pointer.
        EXPECT_EQ(cls, f->getSelectableClass());

        Array<Selectable*> one;
        one.add(f.get());
        const PropertySet set = cls->getPropertyList(one);
        const bool hasPresets = *c.presets != 0;
        // Fatal, because rows 0 and 1 are read by index just below.
        ASSERT_GE(set.getNumProperties(), 2) << c.type;
        if (String(c.type) != "patchbay") // always on: its own rows are tested with its editor
        {
            EXPECT_EQ(set.getProperty(0)->getName(), String("delete"));
            EXPECT_EQ(set.getProperty(1)->getName(), String("enabled"));
        }
        // The preset row is found by its type, not its position, so other rows may come before or
        // after it. Counting also catches a row added twice.
        int presetRows = 0;
        for (int i = 0; i < set.getNumProperties(); ++i)
            if (auto* presets = dynamic_cast<FilterPresetComponent*>(set.getProperty(i).get()))
            {
                ++presetRows;
                EXPECT_EQ(presets->getGridX(), 24) << c.type;
                EXPECT_EQ(presets->getGridY(), 4) << c.type;
            }
        EXPECT_EQ(presetRows, hasPresets ? 1 : 0) << c.type;
    }
}
