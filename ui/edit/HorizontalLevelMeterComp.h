#pragma once

#include "ui/PropertyComponent.h"
#include "ui/edit/LevelMeterComponent.h"

#include <memory>

/** A level meter drawn as horizontal bars from left to right, clip
    indicators at the right end, and optionally the held peak in dB. */
class HorizontalLevelMeterComp : public LevelMeterComponent
{
public:
    HorizontalLevelMeterComp(LevelMeasurer& measurer, const VOKA::String& name, bool stereo = true,
                             const VOKA::Colour& background = VOKA::Colour(0xFF000000u), bool showDbReadout = false);
    ~HorizontalLevelMeterComp() override;

    VOKA::String getHelpText() const { return getName(); }
    int getBarLength() const noexcept { return barLength; }
    bool isShowingDbReadout() const noexcept { return showDbReadout; }

    /** The readout's texts as the last paint drew them (empty for none). */
    const VOKA::String& getReadoutText(int channel) const noexcept { return readoutTexts[channel & 1]; }

    int levelToPixels(float level) const override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    int barLength = 0;
    bool showDbReadout;
    VOKA::String readoutTexts[2];
};

/** A property row that shows one large horizontal meter, with the channel
    labels of the measuring mode on its left and a dB scale above it. */
class BigHorizontalLevelMeterHolder : public PropertyComponent
{
public:
    /** Takes ownership of the meter. */
    static PropertyComponentPtr create(HorizontalLevelMeterComp* meter);

    explicit BigHorizontalLevelMeterHolder(HorizontalLevelMeterComp* meter);
    ~BigHorizontalLevelMeterHolder() override;

    HorizontalLevelMeterComp* getMeter() const noexcept { return meter.get(); }

    /** The two channel labels for the measurer's mode. */
    static void getChannelLabels(int mode, VOKA::String& first, VOKA::String& second);
    /** Where the scale mark of that level sits, in the row's pixels. */
    int getScaleMarkX(float db) const;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    /** Keeps the owner of the meter's measurer alive as long as the meter. */
    void keepAlive(VOKA::ReferenceCountedObject* measurerOwner) { owner = measurerOwner; }

private:
    // declared first so that it goes after the meter
    VOKA::ReferencePtr<VOKA::ReferenceCountedObject> owner;
    std::unique_ptr<HorizontalLevelMeterComp> meter;
};
