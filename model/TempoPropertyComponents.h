#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Array.h"
#include "library/core/Types.h"
#include "model/TempoSequence.h"
#include "ui/PropertyComponent.h"

class StandardButton;

//==============================================================================
/** The "time signature" row: a numerator and a denominator cell, each
    opening a menu of the values it may take. */
class TimeSigComp : public LabeledPropertyComponent
{
public:
    explicit TimeSigComp(const VOKA::Array<Selectable*>& items);
    ~TimeSigComp() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void refresh() override;

    int getNumerator() const noexcept { return numerator; }
    int getDenominator() const noexcept { return denominator; }
    /** 0 for the numerator, 2 for the denominator, -1 elsewhere. */
    int getCellAt(int x) const noexcept;

    VOKA::int32 cellsX = 8, cellWidth = 26, numerator = 4, denominator = 4;

private:
    int cellUnderMouse = -1;
};

//==============================================================================
/** The "tap tempo" row: clicks on it are taps, averaged over the last ten
    intervals; "apply" gives the tapped tempo to the setting. */
class TapTempoComp : public PropertyComponent, public VOKA::ActionListener
{
public:
    TapTempoComp(TempoSetting* setting, const VOKA::Array<Selectable*>& items);
    ~TapTempoComp() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void actionCallback(const VOKA::String& message) override;

    /** One tap at the current time (what a click does). */
    void tap();
    /** What the row shows. */
    VOKA::String getText() const;
    double getTappedBpm() const noexcept { return tappedBpm; }
    int getNumTaps() const noexcept { return taps.size(); }
    StandardButton& getApplyButton() const noexcept { return *applyButton; }

private:
    VOKA::Array<VOKA::int64> taps { 8 };
    double tappedBpm = 0.0;
    StandardButton* applyButton = nullptr;
    TempoSettingPtr setting;
};
