#pragma once

#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

/** The processor load of playback as a bar, red from 0.8; a load above 0.9
    for four ticks in a row warns and switches end-to-end off, and the
    eleventh such tick stops playback and releases the graphs. "!" marks a
    read that missed the audio file cache. */
class CpuMeter : public VOKA::Component, public VOKA::Timer, public TopicalTipComponent
{
public:
    CpuMeter();
    ~CpuMeter() override;

    void timerTick() override;
    void paint(VOKA::GraphicsContext& g) override;
    VOKA::String getTipText() override;

    int getBarWidth() const noexcept { return barWidth; }
    int getOverloadCount() const noexcept { return overloadCount; }
    float getLoad() const noexcept { return load; }
    bool isShowingCacheMiss() const noexcept { return showCacheMiss; }
    bool isRed() const noexcept { return load >= 0.8f; }

    static constexpr int tickMs = 300;

    /** Tests give the meter a load and cache misses of their own; null puts
        back the device manager's load and the audio file cache's flag. */
    using LoadProbe = float (*)();
    using CacheMissProbe = bool (*)();
    static void setProbesForTesting(LoadProbe load, CacheMissProbe cacheMiss);
    static constexpr const char* overloadMessage =
        "CPU overload!\n\nThis edit is using too much CPU power to be played "
        "correctly!\n\n(end-to-end playback will now be disabled)";

private:
    int barWidth = 0;
    int overloadCount = 0;
    float load = 0.0f;
    bool showCacheMiss = false;
    VOKA::Time lastCacheMissTime;
};
