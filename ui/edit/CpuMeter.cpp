/*
 * Samples the playback load on a timer, turns it into a bar width and counts overloaded ticks in a
 * row. Each tick takes the load, resizes the bar, acts on the count and then updates the
 * cache-miss mark, so painting only reads what the last tick left. The two probes are shared by
 * all meters and replace the real sources while they are set.
 */
#include "ui/edit/CpuMeter.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "wave/AudioFileCache.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
constexpr float overloadLoad = 0.9f;
constexpr float highLoad = 0.66f;
constexpr float redLoad = 0.8f;
constexpr int firstWarningTick = 3;
constexpr int lastOverloadedTick = 10;
constexpr int cacheMissShownMs = 500;
CpuMeter::LoadProbe loadProbe = nullptr;
CpuMeter::CacheMissProbe cacheMissProbe = nullptr;
} // namespace

void CpuMeter::setProbesForTesting(LoadProbe load, CacheMissProbe cacheMiss)
{
    loadProbe = load;
    cacheMissProbe = cacheMiss;
}

CpuMeter::CpuMeter() : Component("cpu meter")
{
    setOpaque(true);
    startTimer(tickMs);
}

CpuMeter::~CpuMeter() { stopTimer(); }

void CpuMeter::timerTick()
{
    auto* devices = DeviceManager::getInstance();
    const float measured = loadProbe != nullptr ? loadProbe() : devices != nullptr ? devices->getCpuLoad() : 0.0f;
    // A NaN would pass through clamp and make the rounding below meaningless, so a load that isn't
    // finite counts as 0.
    load = std::isfinite(measured) ? std::clamp(measured, 0.0f, 1.0f) : 0.0f;

    // Clearing the low two bits keeps the width a multiple of 4, so small changes cause no
    // repaint: at width 100 a load of 0.5 gives 50, then 48.
    const int w = ((int) std::lround(load * (float) getWidth())) & ~3;
    if (w != barWidth)
    {
        barWidth = w;
        repaint();
    }

    if (load > overloadLoad)
    {
        // The count is tested before this tick is added: three overloaded ticks pass silently, and
        // the fourth finds 3 and warns.
        if (overloadCount >= firstWarningTick)
        {
            if (mainWindow != nullptr)
                mainWindow->showBubbleMessageAtCentre(this, overloadMessage);
            if (auto* transport = TransportControl::getInstance())
                transport->setPlayInStop(false);
        }

        if (++overloadCount > lastOverloadedTick)
        {
            if (auto* transport = TransportControl::getInstance())
                transport->stop(false, false);
            if (devices != nullptr)
                devices->stopAndReleasePlaybackGraphs();
            overloadCount = 0;
        }
    }
    else
    {
        // Reached at 0.9 and below; during an overload the flag keeps its last value. One such
        // tick also breaks the run.
        setCpuLoadHigh(load > highLoad);
        overloadCount = 0;
    }

    const auto now = Time::getCurrentTime();
    if (cacheMissProbe != nullptr
            ? cacheMissProbe()
            : (AudioFileCache::getInstance() != nullptr && AudioFileCache::getInstance()->getAndClearMissedFlag(true)))
        lastCacheMissTime = now;

    // A time of 0 means no miss so far. With ticks 300 ms apart, the mark outlasts the next tick
    // and goes at about 600 ms.
    const bool show = lastCacheMissTime.toMilliseconds() != 0
                      && now.toMilliseconds() - lastCacheMissTime.toMilliseconds() < cacheMissShownMs;
    if (show != showCacheMiss)
    {
        showCacheMiss = show;
        repaint();
    }
}

void CpuMeter::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::mainBackground.brighter(0.4f));
    g.fillRect(barWidth, 0, getWidth() - barWidth, getHeight());
    g.setColour(load >= redLoad ? Colour(0xFFFF0000) : Colour(0xFF008000));
    g.fillRect(0, 0, barWidth, getHeight());

    g.setColour(Colour::greyLevel(0.2f));
    g.setFont(Font(0.7f * (float) getHeight(), Font::plain));
    g.drawText("CPU %", 0, 0, getWidth(), getHeight(), Justification::centred, false);
    if (showCacheMiss)
        g.drawText("!", 0, 0, getWidth() - 4, getHeight(), Justification::centredRight, false);
}

String CpuMeter::getTipText() { return "shows the proportion of available CPU power being used for playback$cpumeter"; }
