/*
 * Draws measured levels as horizontal bars and wraps one such meter in a property row with labels
 * and a dB scale. resized() fixes the bar length, and levelToPixels() scales against it, so both
 * painting and the scale marks depend on the meter having been laid out first. The row asks the
 * meter itself where a level falls, which keeps marks and bars on the same scale.
 */
#include "ui/edit/HorizontalLevelMeterComp.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/Utilities.h"
#include "playback/LevelMeasurer.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
const Colour barColour(0xFF90EE90u), clipColour(0xFFFF0000u);
}

HorizontalLevelMeterComp::HorizontalLevelMeterComp(LevelMeasurer& m, const String& name, bool stereo,
                                                   const Colour& background, bool readout)
    : LevelMeterComponent(m, name, stereo, background), showDbReadout(readout)
{
    // Each paint starts by filling the whole background, so a partial repaint would not be enough.
    repaintWhole = true;
}

HorizontalLevelMeterComp::~HorizontalLevelMeterComp() = default;

int HorizontalLevelMeterComp::levelToPixels(float level) const
{
    // NaN, infinite, zero and negative levels all count as silence, and the cap at 4 keeps the
    // rounding below within the range of an int.
    const float l = std::isfinite(level) && level > 0.0f ? std::min(level, 4.0f) : 0.0f;
    // Full level takes 98% of the bar: at a width of 200 the indicator gets 10 pixels and the bar
    // 190, so level 1.0 gives 186 and level 0.5 gives 93.
    return std::clamp(static_cast<int>(std::lround(l * 0.98f * barLength)), 0, std::max(0, barLength));
}

void HorizontalLevelMeterComp::resized()
{
    clipIndicatorSize = static_cast<int>(std::lround(0.05 * getWidth()));
    barLength = std::max(0, getWidth() - clipIndicatorSize);
}

void HorizontalLevelMeterComp::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(backgroundColour);

    // Bars start 2 pixels in; they stop a pixel short of the clip indicator.
    const int longest = std::max(0, barLength - 3);

    auto drawBar = [&](int y, int barHeight, int level, int peak, bool clip) {
        g.setColour(barColour);
        g.fillRect(2, y, std::min(level, longest), barHeight);
        // The mark is 2 pixels wide and a bar starts at 2, so the two cancel out and the mark's
        // right edge lies where a bar as long as the peak would end.
        if (peak > level)
            g.fillRect(std::min(peak, longest) + 2 - 2, y, 2, barHeight);
        if (clip)
        {
            g.setColour(clipColour);
            g.fillRect(w - clipIndicatorSize, y, std::max(0, clipIndicatorSize - 1), barHeight);
        }
    };

    if (isStereo)
    {
        // One pixel stays free above and below, and the rest forms the gap: a height of 20 gives
        // two bars of 8 with 2 pixels between them, a height of 21 two bars of 9 with 1 pixel.
        const int b = (h - 3) / 2;
        drawBar(1, b, shownLevel[0], shownPeak[0], clipped[0]);
        drawBar(h - b - 1, b, shownLevel[1], shownPeak[1], clipped[1]);
    }
    else
    {
        drawBar(1, h - 2, shownLevel[0], shownPeak[0], clipped[0]);
    }

    readoutTexts[0] = readoutTexts[1] = String();
    if (!showDbReadout)
        return;

    g.setFont(0.45f * h, Font::bold);
    g.setColour(clipColour);

    // A held gain of 0.01 or less, which is -40 dB, leaves the text empty.
    if (peakHold[0] > 0.01f)
    {
        readoutTexts[0] = gainToDbString(peakHold[0], -96.0f, 2);
        g.drawText(readoutTexts[0], 0, 0, w, isStereo ? h / 2 : h, Justification(Justification::centred), false);
    }

    if (measurer.getNumChannels() > 1 && peakHold[1] > 0.01f)
    {
        readoutTexts[1] = gainToDbString(peakHold[1], -96.0f, 2);
        g.drawText(readoutTexts[1], 0, h / 2, w, h - h / 2, Justification(Justification::centred), false);
    }
}

//==============================================================================
PropertyComponentPtr BigHorizontalLevelMeterHolder::create(HorizontalLevelMeterComp* meter)
{
    return PropertyComponentPtr(new BigHorizontalLevelMeterHolder(meter));
}

BigHorizontalLevelMeterHolder::BigHorizontalLevelMeterHolder(HorizontalLevelMeterComp* m)
    : PropertyComponent(String(), String(), Array<Selectable*>()), meter(m)
{
    if (meter != nullptr)
        addVisibleChild(meter.get());
}

BigHorizontalLevelMeterHolder::~BigHorizontalLevelMeterHolder()
{
    // Members are destroyed only after this body, so the meter is still alive while it is taken
    // out of the child list.
    if (meter != nullptr)
        removeChildComponent(meter.get());
}

void BigHorizontalLevelMeterHolder::resized()
{
    if (meter != nullptr)
        meter->setBounds(50, getHeight() / 2, getWidth() - 50, getHeight() - getHeight() / 2);
}

void BigHorizontalLevelMeterHolder::getChannelLabels(int mode, String& first, String& second)
{
    switch (mode)
    {
        case LevelMeasurer::rmsMode:
            first = "L RMS";
            second = "R RMS";
            break;
        case LevelMeasurer::averageAndSpreadMode:
            first = "Sum";
            second = "Diff";
            break;
        default:
            first = "L";
            second = "R";
            break;
    }
}

int BigHorizontalLevelMeterHolder::getScaleMarkX(float db) const
{
    // With the meter at x 50 and 200 pixels wide, -6 dB is a gain of about 0.501, which gives 93
    // pixels and a mark at 143.
    return meter != nullptr ? meter->getX() + meter->levelToPixels(dbToGain(db)) : 0;
}

void BigHorizontalLevelMeterHolder::paint(GraphicsContext& g)
{
    if (meter == nullptr)
        return;

    const int h = getHeight();
    const int mx = meter->getX(), my = meter->getY();

    String first, second;
    getChannelLabels(meter->getMeasurer().getMode(), first, second);

    g.setColour(Colour(0xFF000000u));
    g.setFont(0.5f * meter->getHeight(), Font::plain);
    g.drawText(first, 0, h / 2, mx - 6, h / 4, Justification(Justification::centredRight), false);
    g.drawText(second, 0, h / 2 + h / 4, mx - 6, h / 4, Justification(Justification::centredRight), false);

    g.setFont(11.0f, Font::plain);
    for (float db : { -20.0f, -10.0f, -6.0f, -3.0f, 0.0f })
    {
        const int x = getScaleMarkX(db);
        // The tick fills the lower half of the space above the meter, and its text ends 4 pixels
        // to its left.
        g.fillRect(x, my / 2, 1, my - my / 2);
        const String text = (db > 0.0f ? "+" : "") + String(static_cast<int>(db)) + " dB";
        g.drawText(text, 0, 0, x - 4, my, Justification(Justification::centredRight), false);
    }
}
