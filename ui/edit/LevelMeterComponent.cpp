#include "ui/edit/LevelMeterComponent.h"

#include "playback/LevelMeasurer.h"

#include <algorithm>

namespace
{
// Meters live and die on the message thread, which is the only user of the list.
std::vector<LevelMeterComponent*>& allMeters()
{
    static std::vector<LevelMeterComponent*> meters;
    return meters;
}

int globalState = LevelMeterComponent::metersOn;
} // namespace

LevelMeterComponent::LevelMeterComponent(LevelMeasurer& m)
    : Component("level meter"), measurer(m), shownLevels(LevelMeasurer::maxChannels, 0.0f)
{
    measurer.addClient();
    allMeters().push_back(this);
}

LevelMeterComponent::~LevelMeterComponent()
{
    auto& meters = allMeters();
    meters.erase(std::remove(meters.begin(), meters.end(), this), meters.end());
    measurer.removeClient();
}

void LevelMeterComponent::setGlobalMeterState(int state)
{
    globalState = state;

    // a meter may be deleted by another's repaint: work on a copy
    const auto meters = allMeters();
    for (auto* m : meters)
        m->meterStateChanged(state);
}

int LevelMeterComponent::getGlobalMeterState() noexcept { return globalState; }

void LevelMeterComponent::updateAllMeters()
{
    const auto meters = allMeters();
    for (auto* m : meters)
        m->updateFromMeasurer();
}

float LevelMeterComponent::getShownLevel(int channel) const
{
    return channel >= 0 && channel < (int) shownLevels.size() ? shownLevels[(size_t) channel] : 0.0f;
}

void LevelMeterComponent::meterStateChanged(int newState)
{
    if (newState == metersOff)
    {
        measurer.reset();
        std::fill(shownLevels.begin(), shownLevels.end(), 0.0f);
        repaint();
    }
}

void LevelMeterComponent::updateFromMeasurer()
{
    measurer.clearIfIdle();

    for (int c = 0; c < (int) shownLevels.size(); ++c)
        shownLevels[(size_t) c] = measurer.getLevel(c);

    ++numUpdates;
    repaint();
}
