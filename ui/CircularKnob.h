#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

/** The rotary control of the filter editors: a dial whose pointer jumps to
    the mouse's angle while dragged, with its value as text below the centre
    and its name as a label above. A double-click resets it to 0 (within its
    range). Listeners hear each change through the broadcaster, later. */
class CircularKnob : public VOKA::Component, public VOKA::ChangeBroadcaster, public TopicalTipComponent
{
public:
    CircularKnob(const char* name, float minimum, float maximum, const char* helpText);
    ~CircularKnob() override;

    /** Clamped to the range; an equal value does nothing. */
    void setValue(float newValue);
    float getValue() const noexcept { return value; }
    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    const VOKA::String& getValueText() const noexcept { return valueText; }

    virtual VOKA::String getTextFromValue(float v);
    VOKA::String getTipText() override;

    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    /** Half the angle of the dead zone at the bottom of the dial. */
    static constexpr float gapAngle = 0.3f * 3.14159265f;

private:
    float minimum, maximum, value;
    VOKA::Path sweepShape;
    float pointerThickness = 2.0f;
    float centreX = 0, centreY = 0, radius = 0;
    VOKA::String valueText;
    VOKA::String helpText;

    void dragTo(int x, int y);
    void storeValue(float clampedValue);
};
