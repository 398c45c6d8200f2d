#include "ui/edit/HorizontalLevelMeterComp.h"

using namespace VOKA;

HorizontalLevelMeterComp::HorizontalLevelMeterComp(LevelMeasurer& m, const String& help)
    : LevelMeterComponent(m), helpText(help)
{}

HorizontalLevelMeterComp::~HorizontalLevelMeterComp() = default;

//==============================================================================
PropertyComponentPtr BigHorizontalLevelMeterHolder::create(HorizontalLevelMeterComp* meter)
{
    return PropertyComponentPtr(new BigHorizontalLevelMeterHolder(meter));
}

BigHorizontalLevelMeterHolder::BigHorizontalLevelMeterHolder(HorizontalLevelMeterComp* m)
    : PropertyComponent("level meter", m != nullptr ? m->getHelpText() : String(), Array<Selectable*>()), meter(m)
{
    if (meter != nullptr)
        addVisibleChild(meter.get());
}

BigHorizontalLevelMeterHolder::~BigHorizontalLevelMeterHolder()
{
    if (meter != nullptr)
        removeChildComponent(meter.get());
}

void BigHorizontalLevelMeterHolder::resized()
{
    if (meter != nullptr)
        meter->setBounds(0, 0, getWidth(), getHeight());
}
