#pragma once

#include "ui/PropertyComponent.h"
#include "ui/edit/LevelMeterComponent.h"

#include <memory>

/** A level meter drawn as horizontal bars, one per channel. So far it keeps
    its help text and what its measurer last showed; the drawing comes with
    the edit window's meters. */
class HorizontalLevelMeterComp : public LevelMeterComponent
{
public:
    HorizontalLevelMeterComp(LevelMeasurer& measurer, const VOKA::String& helpText);
    ~HorizontalLevelMeterComp() override;

    VOKA::String getHelpText() const { return helpText; }

private:
    VOKA::String helpText;
};

/** A property row that shows one large horizontal meter across its cell. */
class BigHorizontalLevelMeterHolder : public PropertyComponent
{
public:
    /** Takes ownership of the meter. */
    static PropertyComponentPtr create(HorizontalLevelMeterComp* meter);

    explicit BigHorizontalLevelMeterHolder(HorizontalLevelMeterComp* meter);
    ~BigHorizontalLevelMeterHolder() override;

    HorizontalLevelMeterComp* getMeter() const noexcept { return meter.get(); }
    void resized() override;

private:
    std::unique_ptr<HorizontalLevelMeterComp> meter;
};
