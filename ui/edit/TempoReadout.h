#pragma once

#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "model/Edit.h"
#include "model/TempoSequencePosition.h"
#include "ui/TopicalTipComponent.h"

/** The tempo and time signature at the edit cursor, in the transport bar. A
    moving cursor updates it at most every 50 ms; a click selects the tempo
    setting in force at the cursor. */
class TempoReadout : public VOKA::Component, public EditListener, public VOKA::Timer, public TopicalTipComponent
{
public:
    explicit TempoReadout(Edit& edit);
    ~TempoReadout() override;

    const VOKA::String& getText() const noexcept { return text; }

    void cursorPositionChanged(double time) override;
    void editChanged() override;
    void timerTick() override;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    VOKA::String getTipText() override;

    static constexpr int updateMs = 50;

private:
    Edit& edit;
    TempoSequencePosition position;
    VOKA::String text;

    void updateText();
};
