#pragma once

#include "library/core/Timer.h"
#include "library/graphics/Font.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/TimeWindow.h"

#include <memory>

class TempoBar;

/** The ruler above the clip area: the time-code grid with its labels, the
    master fades and the numbered markers, under the tempo bar. It is the
    main handle for the cursor: a press near the cursor (or with shift or
    alt) drags it, leaving the bar upwards or downwards zooms around it;
    elsewhere a drag pans, or zooms with the popup button. */
class TimeBar : public TimeWindow, public TopicalTipComponent, public VOKA::Timer
{
public:
    explicit TimeBar(Edit& edit);
    ~TimeBar() override;

    TempoBar* getTempoBar() const noexcept { return tempoBar.get(); }

    void viewRangeChanged() override;
    void cursorPositionChanged(double) override {}
    void editChanged() override;
    VOKA::String getTipText() override;
    void timerTick() override;

    /** Repaints 600 ms from now. */
    void repaintSoon();
    bool isInCursorMode() const noexcept { return cursorMode; }

    void resized() override;
    void lookChanged() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;

private:
    std::unique_ptr<TempoBar> tempoBar;
    VOKA::Font labelFont { 12.0f, 0 };
    bool cursorMode = false;
    double viewLengthAtPress = 0.0;
    bool nearCursor = false;
    int labelWidth = 0;

    bool isNearCursor() const;
    void paintFades(VOKA::GraphicsContext& g);
    void paintGrid(VOKA::GraphicsContext& g);
    void showQuantiseLevel(bool show, int ms);
};
