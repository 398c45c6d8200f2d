#pragma once

#include "library/gui/Component.h"

#include <vector>

class LevelMeasurer;

/** A meter that shows the levels of one measurer. Every meter alive is on
    one list, so that the transport can switch them all on and off, reset
    them when playback starts, and have them read their measurers while the
    edit plays.

    So far the meter keeps the levels it last read; its drawing and its
    options come with the edit window. */
class LevelMeterComponent : public VOKA::Component
{
public:
    /** States passed to every meter: off resets each meter's measurer. */
    enum GlobalState
    {
        metersOff = 0,
        metersOn = 1
    };

    explicit LevelMeterComponent(LevelMeasurer& measurer);
    ~LevelMeterComponent() override;

    LevelMeasurer& getMeasurer() const noexcept { return measurer; }

    /** Passes a changed state to every meter. */
    static void setGlobalMeterState(int state);
    static int getGlobalMeterState() noexcept;
    /** Every meter reads its measurer. */
    static void updateAllMeters();

    /** The level of the channel when the meter last read it. */
    float getShownLevel(int channel) const;
    int getNumUpdates() const noexcept { return numUpdates; }

protected:
    virtual void meterStateChanged(int newState);
    virtual void updateFromMeasurer();

private:
    LevelMeasurer& measurer;
    std::vector<float> shownLevels;
    int numUpdates = 0;
};
