/*
 * Shows a LevelMeasurer's readings as coloured bars. Each meter joins a shared list while it
 * lives, and the static calls walk that list to switch meters on or off or to run update() on
 * them. update() pulls levels, peaks and clip flags from the measurer, turns them into pixel
 * heights and asks for a repaint where they changed. paint() then draws from those stored values,
 * copying strips out of a gradient image made in advance, and records what it painted so that the
 * next update() knows which rows are out of date. Mouse clicks clear the clip flags, select an
 * enclosing filter or open the mode menu.
 */
#include "ui/edit/LevelMeterComponent.h"

#include "filters/FilterComponent.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/MouseEvent.h"
#include "misc/StandardPopupMenu.h"
#include "filters/AudioFilter.h"
#include "playback/LevelMeasurer.h"
#include "ui/MainWindow.h"
#include "ui/SelectableComponent.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VOKA;

namespace
{
// Meters live and die on the message thread, which is the only user of the list.
std::vector<LevelMeterComponent*>& allMeters()
{
    // Built on first use, so the list exists whenever the first meter registers, whatever the
    // order of static initialisation.
    static std::vector<LevelMeterComponent*> meters;
    return meters;
}

bool metersActive = false;

// A level from the audio thread may be anything; the bars only take 0 and up.
float sanitised(float level) noexcept { return std::isfinite(level) && level > 0.0f ? level : 0.0f; }

// Blends each channel linearly. Halfway from red to yellow, green goes from 0 to 127.5 and rounds
// to 128. Clamping the proportion keeps each result between the two inputs, so the cast to uint8
// cannot wrap.
Colour mix(const Colour& a, const Colour& b, float proportionOfB)
{
    const float p = std::clamp(proportionOfB, 0.0f, 1.0f);
    auto channel = [p](int x, int y) { return static_cast<uint8>(std::lround(x + (y - x) * p)); };
    return Colour(channel(a.getRed(), b.getRed()), channel(a.getGreen(), b.getGreen()),
                  channel(a.getBlue(), b.getBlue()));
}

const Colour red(0xFFFF0000u), yellow(0xFFFFFF00u), lightBlue(0xFFADD8E6u);
} // namespace

// A new meter takes the current global on/off state, so one made while the others run is live at
// its next update. The stereo argument holds only until update() reads the measurer's channel
// count. The client added here is removed in the destructor, so the measurer must outlive the
// meter.
LevelMeterComponent::LevelMeterComponent(LevelMeasurer& m, const String& name, bool stereo, const Colour& background)
    : Component(name), measurer(m), isStereo(stereo), isActive(metersActive), backgroundColour(background)
{
    measurer.addClient();
    setOpaque(background.isOpaque());
    allMeters().push_back(this);
}

LevelMeterComponent::~LevelMeterComponent()
{
    auto& meters = allMeters();
    meters.erase(std::remove(meters.begin(), meters.end(), this), meters.end());
    measurer.removeClient();
}

//==============================================================================
void LevelMeterComponent::setAllMetersActive(bool active)
{
    if (active == metersActive)
        return;

    // Set before the walk, so that a meter constructed during it already starts in the new state.
    metersActive = active;

    // A meter's repaint may delete another meter: work on a copy, and skip the dead.
    const auto meters = allMeters();
    for (auto it = meters.rbegin(); it != meters.rend(); ++it)
    {
        const auto& live = allMeters();
        if (std::find(live.begin(), live.end(), *it) != live.end())
            (*it)->setActive(active);
    }
}

bool LevelMeterComponent::areMetersActive() noexcept { return metersActive; }

void LevelMeterComponent::updateAllMeters()
{
    // Index-based and from the end, so that the common case allocates nothing.
    auto& meters = allMeters();
    // The size is checked again at each step because an update may delete meters. With i at 5 and
    // only 3 left, 5 and 4 are skipped and the walk goes on at 3.
    for (size_t i = meters.size(); i > 0; --i)
        if (i <= meters.size())
            meters[i - 1]->update();
}

void LevelMeterComponent::setActive(bool active)
{
    if (active == isActive)
        return;

    isActive = active;

    if (!active)
    {
        // Shown at once as empty, not at the next tick.
        measurer.reset();
        // isActive is already false here, so update() takes levels and peaks as 0 without asking
        // the measurer for them.
        update();
        repaint();
    }
}

void LevelMeterComponent::setMode(int mode)
{
    measurer.setMode(mode);
    update();

    if (mainWindow != nullptr)
        mainWindow->sendSelectionChangeMessage();
}

//==============================================================================
void LevelMeterComponent::update()
{
    float left = 0.0f, right = 0.0f;

    if (isActive)
    {
        left = sanitised(measurer.getLevel(0));
        right = sanitised(measurer.getLevel(1));
        peakHold[0] = sanitised(measurer.getPeakHold(0));
        peakHold[1] = sanitised(measurer.getPeakHold(1));
    }
    else
    {
        peakHold[0] = peakHold[1] = 0.0f;
    }

    // Clip flags are read even while the meter is off. A change needs a full repaint, because the
    // partial one further down starts below the indicators.
    const bool clip0 = measurer.isClipped(0), clip1 = measurer.isClipped(1);
    if (clip0 != clipped[0] || clip1 != clipped[1])
    {
        clipped[0] = clip0;
        clipped[1] = clip1;
        repaint();
    }

    // The countdown starts at 0, so the first update calls clearIfIdle(), and after that every
    // 21st does.
    if (--updateCountdown < 0)
    {
        updateCountdown = 20;
        measurer.clearIfIdle();
    }

    const int leftLevel = levelToPixels(left);
    // A held peak lower than the bar is raised to the bar's top, so the peak is never below the
    // level.
    const int leftPeak = std::max(leftLevel, levelToPixels(peakHold[0]));

    // The channel count may change while the meter lives. The second channel's values are cleared
    // so that nothing stale shows when it comes or goes.
    const bool nowStereo = measurer.getNumChannels() > 1;
    if (nowStereo != isStereo)
    {
        isStereo = nowStereo;
        shownLevel[1] = shownPeak[1] = 0;
        peakHold[1] = 0.0f;
        clipped[1] = false;
        repaint();
    }

    int rightLevel = 0, rightPeak = 0;
    if (isStereo)
    {
        rightLevel = levelToPixels(right);
        rightPeak = std::max(rightLevel, levelToPixels(peakHold[1]));
    }

    if (leftLevel == shownLevel[0] && leftPeak == shownPeak[0] && rightLevel == shownLevel[1]
        && rightPeak == shownPeak[1])
        return;

    if (repaintWhole)
    {
        repaint();
    }
    else
    {
        // Covers the rows between the old and new bar ends, with 2 pixels to spare on both sides.
        // With height 100, painted 50 and 40, new peaks 62 and 50 and new levels 60 and 45, top is
        // 38 and bottom 60, so rows 36 to 61 are repainted. The painted values are used, not the
        // shown ones, since several updates may pass before one paint.
        const int h = getHeight();
        const int top = h - std::max({ paintedTop, leftPeak, rightPeak });
        const int bottom = h - std::min({ paintedBottom, leftLevel, rightLevel });
        repaintArea(0, top - 2, getWidth(), bottom - top + 4);
    }

    shownLevel[0] = leftLevel;
    shownPeak[0] = leftPeak;
    shownLevel[1] = rightLevel;
    shownPeak[1] = rightPeak;
}

// Maps level 1.0 to the full bar, which stops 2 pixels short of the clip indicator's space. At
// height 100 the indicator takes 10, the maximum is 88, and 0.5 gives 44. Capping at 4.0 before
// multiplying keeps huge levels within what lround can return; the final clamp brings anything
// over 1.0 down to the maximum.
int LevelMeterComponent::levelToPixels(float level) const
{
    const int maximum = std::max(0, getHeight() - clipIndicatorSize - 2);
    return std::clamp(static_cast<int>(std::lround(std::min(sanitised(level), 4.0f) * maximum)), 0, maximum);
}

//==============================================================================
void LevelMeterComponent::resized()
{
    // Must be set before the image is rebuilt, because levelToPixels() uses it to place the colour
    // bands.
    clipIndicatorSize = static_cast<int>(std::lround(0.1 * getHeight()));
    rebuildMeterImage();
}

void LevelMeterComponent::rebuildMeterImage()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
    {
        meterImage.reset();
        return;
    }

    meterImage = std::make_unique<Image>(w, h, false);
    GraphicsContext g(*meterImage);

    auto yOf = [this, h](float level) { return h - levelToPixels(level); };
    // Rows where the colours change, on the same scale as the bars. At height 100 they are 19, 34
    // and 100: solid red above 19, red to yellow down to 34, then yellow to light blue. In a tiny
    // meter they can coincide, hence the divisors of at least 1.
    const int y92 = yOf(0.92f), y75 = yOf(0.75f), y0 = yOf(0.0f);

    for (int y = 0; y < h; ++y)
    {
        Colour c;
        if (y < y92)
            c = red;
        else if (y < y75)
            c = mix(red, yellow, static_cast<float>(y - y92) / std::max(1, y75 - y92));
        else
            c = mix(yellow, lightBlue, static_cast<float>(y - y75) / std::max(1, y0 - y75));

        g.setColour(c);
        g.fillRect(0, y, w, 1);
    }

    g.setColour(backgroundColour.withAlpha(0.7f));
    g.fillRect(0, 0, 1, h);
    g.fillRect(w - 2, 0, 1, h);
    g.setColour(backgroundColour);
    g.fillRect(w / 2, 0, 1, h);
}

void LevelMeterComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();

    // Covers a paint that finds no image or one of another size. An empty component still has none
    // afterwards, and nothing is drawn.
    if (meterImage == nullptr || meterImage->getWidth() != w || meterImage->getHeight() != h)
        rebuildMeterImage();
    if (meterImage == nullptr)
        return;

    // Background is needed only above the shorter bar; the taller one is then drawn over it.
    const int lowest = isStereo ? std::min(shownLevel[0], shownLevel[1]) : shownLevel[0];
    g.setColour(backgroundColour);
    g.fillRect(0, 0, w, h - lowest);

    // Source and destination rectangles are the same, so each row keeps its colour from the scale
    // however high the bar is. The peak is a strip 2 pixels high, left out when it would touch the
    // bar.
    auto drawBar = [&](int x, int barWidth, int level, int peak) {
        if (barWidth <= 0)
            return;
        if (level > 0)
            g.drawImage(meterImage.get(), x, h - level, barWidth, level, x, h - level, barWidth, level);
        if (peak > level + 2)
            g.drawImage(meterImage.get(), x, h - peak, barWidth, 2, x, h - peak, barWidth, 2);
    };

    if (isStereo)
    {
        drawBar(0, w / 2, shownLevel[0], shownPeak[0]);
        drawBar(w / 2 + 1, w - (w / 2 + 1), shownLevel[1], shownPeak[1]);
    }
    else
    {
        drawBar(0, w, shownLevel[0], shownPeak[0]);
    }

    g.setColour(red);
    const int clipHeight = std::max(0, clipIndicatorSize - 1);
    if (isStereo)
    {
        if (clipped[0])
            g.fillRect(0, 0, w / 2, clipHeight);
        if (clipped[1])
            g.fillRect(w / 2 + 1, 0, w - (w / 2 + 1), clipHeight);
    }
    else if (clipped[0])
    {
        g.fillRect(0, 0, w, clipHeight);
    }

    // Kept for the next update(), which must also repaint the rows these bars occupied.
    paintedTop = isStereo ? std::max(shownPeak[0], shownPeak[1]) : shownPeak[0];
    paintedBottom = lowest;
}

//==============================================================================
void LevelMeterComponent::mouseDown(const MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
    {
        measurer.resetClipFlags();
        update();
        repaint();
    }

    // In a level-meter filter's box, a click on the meter selects the filter.
    if (auto* box = dynamic_cast<FilterComponent*>(getParentComponent()))
        SelectableComponent::selectFromClick(&box->getFilter(), e.mods);
}

void LevelMeterComponent::mouseUp(const MouseEvent& e)
{
    // Releasing outside the meter cancels the menu.
    if (!e.mods.isPopupMenu() || !contains(e.x, e.y))
        return;

    // In a level-meter filter's box the box's menu holds the meter's items too.
    if (auto* box = dynamic_cast<FilterComponent*>(getParentComponent()))
    {
        // The event is converted first, since the box expects positions relative to itself.
        box->mouseUp(e.getEventRelativeTo(box));
        return;
    }

    StandardPopupMenu menu;
    addMenuItems(menu);
    // the meter's track header or panel may be rebuilt while the menu is open
    const ComponentHandle<> self(this);
    const int result = menu.show();
    if (self)
        menuItemChosen(result);
}

void LevelMeterComponent::addMenuItems(PopupMenu& menu)
{
    const int mode = measurer.getMode();
    menu.addItem(peakModeId, "use peak mode", true, mode == 0);
    menu.addItem(rmsModeId, "use RMS mode", true, mode == 1);
    menu.addItem(sumAndDifferenceModeId, "use sum + difference mode", true, mode == 2);
    menu.addSeparator();
    menu.addItem(resetAllPeaksId, "reset all peak indicators");
}

// The false result lets a menu that mixes these items with its own handle the ids not listed here.
bool LevelMeterComponent::menuItemChosen(int itemId)
{
    switch (itemId)
    {
        case resetAllPeaksId:
        {
            // Whichever of the two calls switches the meters off resets every measurer.
            const bool wasActive = metersActive;
            setAllMetersActive(!wasActive);
            setAllMetersActive(wasActive);
            return true;
        }
        case peakModeId: setMode(0); return true;
        case rmsModeId: setMode(1); return true;
        case sumAndDifferenceModeId: setMode(2); return true;
        default: return false;
    }
}
