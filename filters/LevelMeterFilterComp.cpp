/*
 * Hosts one live level meter in a filter box: resized() places it within the base class's content
 * area, while menu building and menu choices go to the meter first and then to the base class.
 */
#include "filters/LevelMeterFilterComp.h"

#include "filters/LevelMeterFilter.h"
#include "misc/ColourScheme.h"

#include <algorithm>

using namespace VOKA;

LevelMeterFilterComp::LevelMeterFilterComp(LevelMeterFilter& f)
    : FilterComponent(f, false), meter(std::make_unique<LevelMeterComponent>(
                                     f.getMeasurer(), "level meter$levelmeterfilter", true,
                                     SchemeColours::filterBackground.blendedOver(Colour(0xff000000).withAlpha(0.3f))))
{
    addVisibleChild(meter.get());
}

LevelMeterFilterComp::~LevelMeterFilterComp() { removeChildComponent(meter.get()); }

void LevelMeterFilterComp::resized()
{
    FilterComponent::resized();
    int x = 0, y = 0, w = 0, h = 0;
    getContentArea(x, y, w, h);
    // The | 1 makes the width odd: a w of 40 gives 24 and then 25, a w of 10 gives 8 and then 9.
    // For w at 0 or 1 the result is -1, which max() turns into 0.
    const int m = std::max(0, std::min(w - 2, 24) | 1);
    meter->setBounds(x + (w - m) / 2, y, m, h);
}

void LevelMeterFilterComp::selectedObjectChanged()
{
    FilterComponent::selectedObjectChanged();
    repaint();
}

void LevelMeterFilterComp::addMenuItems(PopupMenu& menu)
{
    meter->addMenuItems(menu);
    menu.addSeparator();
    FilterComponent::addMenuItems(menu);
}

void LevelMeterFilterComp::menuItemChosen(int itemId)
{
    meter->menuItemChosen(itemId);
    FilterComponent::menuItemChosen(itemId);
}
