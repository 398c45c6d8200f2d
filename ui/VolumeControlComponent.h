#pragma once

#include "library/graphics/Colour.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

/** The small combined volume-and-pan control: a fader drawn as a filled
    level under a line, and a diamond on the line whose place across is the
    pan. Pressing the body opens a floating volume scale beside it; dragging
    the diamond sideways pans; the wheel changes either. Subclasses connect it
    to a fader position (0..1) and a pan (-1..1). */
class VolumeControlComponent : public VOKA::Component, public TopicalTipComponent
{
public:
    explicit VolumeControlComponent(const VOKA::Colour& backgroundColour);
    ~VolumeControlComponent() override;

    virtual void setVolumePosition(float position) = 0;
    /** forEditing: read to be changed rather than drawn. */
    virtual float getVolumePosition(bool forEditing) = 0;
    virtual void setPan(float pan) = 0;
    virtual float getPan(bool forEditing) = 0;
    virtual bool handlesMouseWheel() = 0;

    bool isMouseOverPanStrip() const noexcept { return mouseOverPanStrip; }
    float getPanMarkerTop() const noexcept { return panMarkerTop; }
    /** Where the diamond's band lies for the current volume. */
    float computePanMarkerTop();

    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseWheelMove(const VOKA::MouseEvent& e, float increment) override;
    VOKA::MouseCursor getMouseCursor() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    bool popupShown = false;
    bool mouseOverPanStrip = false;
    bool pressOnPanStrip = false;
    float panMarkerX = 0.0f;
    float panMarkerTop = 0.0f;
    float panMarkerHalfWidth = 3.0f;
    float panMarkerHeight = 9.0f;
    float panAtMouseDown = 0.0f;
    int mouseDownX = 0;
    VOKA::Colour backgroundColour;

    bool isOverPanStrip(int y) const;
    void showPopup();
    void passToParent(const VOKA::MouseEvent& e);
};
