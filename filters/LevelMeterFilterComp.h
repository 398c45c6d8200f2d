#pragma once

#include "filters/FilterComponent.h"
#include "ui/edit/LevelMeterComponent.h"

#include <memory>

class LevelMeterFilter;

/** The box of a level meter filter: a live meter, an odd number of pixels
    wide so its two bars split evenly, centred in the content area. Its menu
    holds the meter's modes before the usual box items. */
class LevelMeterFilterComp : public FilterComponent
{
public:
    explicit LevelMeterFilterComp(LevelMeterFilter& filter);
    ~LevelMeterFilterComp() override;

    LevelMeterComponent* getMeter() const noexcept { return meter.get(); }

    void resized() override;
    void selectedObjectChanged() override;
    void addMenuItems(VOKA::PopupMenu& menu) override;
    void menuItemChosen(int itemId) override;

private:
    std::unique_ptr<LevelMeterComponent> meter;
};
