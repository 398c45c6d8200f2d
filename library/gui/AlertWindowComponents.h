#pragma once

#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "library/gui/TextButton.h"
#include "library/gui/TextEditor.h"

#include <atomic>

namespace VOKA
{

/** An alert's button: carries the value the alert returns when it is pressed. */
class AlertWindowTextButton : public TextButton
{
public:
    AlertWindowTextButton(const String& text, int returnValue);
    ~AlertWindowTextButton() override;

    int getReturnValue() const noexcept { return returnValue; }

private:
    int returnValue;
};

/** An alert's text field: outlined, and hands return and escape to the alert
    so the buttons with those shortcuts fire. */
class AlertWindowTextEditor : public TextEditor
{
public:
    explicit AlertWindowTextEditor(const String& name);
    ~AlertWindowTextEditor() override;

    void paint(GraphicsContext& g) override;
    void returnPressed() override;
    void escapePressed() override;
};

/** An alert's progress bar following a value the caller owns. The value is
    read atomically because a worker thread usually writes it. */
class AlertWindowProgressBar : public Component, public Timer
{
public:
    explicit AlertWindowProgressBar(std::atomic<double>& progress);
    ~AlertWindowProgressBar() override;

    /** The value last shown, within 0..1. */
    double getCurrentValue() const noexcept { return currentValue; }

    void paint(GraphicsContext& g) override;
    void timerTick() override;

private:
    std::atomic<double>* progress;
    double currentValue = 0.0;

    static double clampToUnit(double v) noexcept { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
};

} // namespace VOKA
