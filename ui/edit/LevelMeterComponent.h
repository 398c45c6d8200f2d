#pragma once

#include "library/graphics/Colour.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

namespace VOKA
{
class Image;
class PopupMenu;
} // namespace VOKA
class LevelMeasurer;

/** A vertical meter of one measurer: one bar, or two side by side, coloured
    along a scale from light blue through yellow to red, with clip indicators
    on top. A click clears the clip indicators; a right click offers the
    measuring modes.

    Every meter alive is on one list, so that the transport can switch them
    all on and off and have them read their measurers on its timer. Meters
    read their measurers without a lock; the audio thread may be writing. */
class LevelMeterComponent : public VOKA::Component, public TopicalTipComponent
{
public:
    /** The name is also the help text. */
    LevelMeterComponent(LevelMeasurer& measurer, const VOKA::String& name, bool stereo = true,
                        const VOKA::Colour& background = VOKA::Colour(0xFF000000u));
    ~LevelMeterComponent() override;

    LevelMeasurer& getMeasurer() const noexcept { return measurer; }

    /** Switches every meter on or off; a meter switched off resets its measurer. */
    static void setAllMetersActive(bool active);
    static bool areMetersActive() noexcept;
    /** Every meter reads its measurer, the last made first. */
    static void updateAllMeters();

    /** One refresh from the measurer. */
    void update();
    /** Changes the measurer's mode (resetting it) and tells the panels. */
    void setMode(int mode);

    VOKA::String getTipText() override { return getName(); }
    virtual int levelToPixels(float level) const;

    /** What the last update showed, in pixels along the bar. */
    int getShownLevelPixels(int channel) const noexcept { return shownLevel[channel & 1]; }
    int getShownPeakPixels(int channel) const noexcept { return shownPeak[channel & 1]; }
    bool isShowingClip(int channel) const noexcept { return clipped[channel & 1]; }
    bool isShowingStereo() const noexcept { return isStereo; }
    float getPeakHold(int channel) const noexcept { return peakHold[channel & 1]; }
    int getClipIndicatorSize() const noexcept { return clipIndicatorSize; }

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

    /** The mode items and "reset all peak indicators". */
    void addMenuItems(VOKA::PopupMenu& menu);
    /** Acts on the meter's own ids only; true when the id was one of them. */
    bool menuItemChosen(int itemId);
    void resized() override;

    /** Menu item ids of the mode menu. */
    enum MenuIds
    {
        resetAllPeaksId = 12339,
        peakModeId = 12340,
        rmsModeId = 12341,
        sumAndDifferenceModeId = 12342
    };

protected:
    LevelMeasurer& measurer;
    float peakHold[2] = { 0.0f, 0.0f };
    int shownLevel[2] = { 0, 0 };
    int shownPeak[2] = { 0, 0 };
    int updateCountdown = 0;
    bool isStereo;
    bool isActive;
    bool clipped[2] = { false, false };
    bool repaintWhole = false;
    int clipIndicatorSize = 0;
    int paintedTop = 0, paintedBottom = 0;
    std::unique_ptr<VOKA::Image> meterImage;
    VOKA::Colour backgroundColour;

private:
    void setActive(bool active);
    void rebuildMeterImage();
};
