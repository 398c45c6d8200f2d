#pragma once

#include "library/graphics/Path.h"
#include "library/gui/Component.h"

class RackFilterConnectionNodule;

/** The arrow of one rack connection (or of one being drawn out of a pin).
    Its ends are stored as proportions of the editor's size, so it scales
    with the editor; either end can be dragged to another pin, and a wire
    dropped anywhere else is deleted. */
class RackConnectorComponent : public VOKA::Component
{
public:
    RackConnectorComponent();
    ~RackConnectorComponent() override;

    void setPins(RackFilterConnectionNodule* start, RackFilterConnectionNodule* end);
    RackFilterConnectionNodule* getStartPin() const noexcept { return startPin; }
    RackFilterConnectionNodule* getEndPin() const noexcept { return endPin; }

    void setBeingDrawn(bool drawn) noexcept { beingDrawn = drawn; }
    bool isMidiWire() const noexcept { return isMidi; }
    int getDragMode() const noexcept { return dragMode; }
    RackFilterConnectionNodule* getHoverPin() const noexcept { return hoverPin; }

    float getStartX() const noexcept { return startX; }
    float getStartY() const noexcept { return startY; }
    float getEndX() const noexcept { return endX; }
    float getEndY() const noexcept { return endY; }
    /** Sets both ends (proportions) and places the arrow; it is no longer a pin-placed wire. */
    void setEnds(float sx, float sy, float ex, float ey);

    /** Places the arrow; from its pins first when asked. */
    void updatePosition(bool fromPins);

    /** The direction the arrow's head points in, as (dx, dy) of unit length. */
    void getHeadDirection(float& dx, float& dy) const;

    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    // The editor rebuilds its pins when the rack changes; a wire keeps them by handle.
    VOKA::ComponentHandle<RackFilterConnectionNodule> startPin, endPin;
    float startX = 0.0f, startY = 0.0f, endX = 0.0f, endY = 0.0f;
    VOKA::Path wireShape, outlineShape;
    int dragMode = 0;
    VOKA::ComponentHandle<RackFilterConnectionNodule> hoverPin; // pins are rebuilt under the mouse
    bool isMidi = false, beingDrawn = false;
    float headAngle = 0.0f;

    void setHoverPin(RackFilterConnectionNodule* pin);
    static bool isLivePin(const VOKA::ComponentHandle<RackFilterConnectionNodule>& pin);
};
