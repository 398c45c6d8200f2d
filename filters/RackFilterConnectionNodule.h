#pragma once

#include "filters/AudioFilter.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class RackConnectorComponent;
class RackFilterType;

/** One pin of the rack editor: a channel of a filter in the rack (a child of
    its box) or of the rack itself (a child of the editor). A new wire is
    drawn out of it with the mouse. isInput pins take a wire's end (a
    filter's inputs, the rack's outputs); the others give its start. */
class RackFilterConnectionNodule : public VOKA::Component, public TopicalTipComponent
{
public:
    RackFilterConnectionNodule(const VOKA::String& name, const AudioFilterPtr& filter, RackFilterType* rack,
                               const VOKA::Colour& colour, int pinIndex, bool isInput, bool isMidi);
    ~RackFilterConnectionNodule() override;

    static constexpr int radius = 4;

    /** Null for a pin of the rack itself. */
    const AudioFilterPtr& getFilter() const noexcept { return filter; }
    RackFilterType* getRack() const noexcept { return rack; }
    int getPinIndex() const noexcept { return pinIndex; }
    bool isInputPin() const noexcept { return isInput; }
    bool isMidiPin() const noexcept { return isMidi; }
    VOKA::Colour getColour() const noexcept { return colour; }
    bool isHighlighted() const noexcept { return highlighted; }
    void setHighlighted(bool shouldBe);

    /** The pin's centre and the far end of its bar, in its parent's coordinates. */
    int getCentreX() const noexcept { return centreX; }
    int getCentreY() const noexcept { return centreY; }
    /** Places the pin: bounds enclosing the circle (4 pixels to spare) and
        the anchor, and its two shapes. */
    void setCentreAndAnchor(int centreX, int centreY, int anchorX, int anchorY);
    /** The centre in the editor's coordinates. */
    int getCentreXInEditor() const;
    int getCentreYInEditor() const;

    /** Whether a wire may join this pin and the other, whichever way round. */
    bool acceptsConnectionWith(const RackFilterConnectionNodule& other) const;
    /** Adds the connection between this pin and the other to the rack. */
    void connectTo(const RackFilterConnectionNodule& other) const;

    /** The wire being drawn out of the pin, or null. */
    RackConnectorComponent* getDraggedArrow() const noexcept { return draggedArrow.get(); }
    RackFilterConnectionNodule* getDropTarget() const noexcept { return dropTarget; }

    VOKA::String getTipText() override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;

    /** Shows a fresh label for a pin, replacing its old one. */
    static void showTooltipFor(RackFilterConnectionNodule& pin);

private:
    VOKA::Colour colour;
    VOKA::Path idleShape, highlightShape;
    // The editor deletes every child but the filters' boxes when it rebuilds
    // (an undo, a deletion, a new selection), the half-drawn wire included:
    // the drag holds it by handle, and ends when it goes.
    VOKA::ComponentHandle<RackConnectorComponent> draggedArrow;
    bool drawing = false, dragCut = false;
    VOKA::ComponentHandle<RackFilterConnectionNodule> dropTarget; // pins are rebuilt during the drag
    bool highlighted = false;
    AudioFilterPtr filter;
    RackFilterType* rack;
    int pinIndex;
    bool isInput, isMidi;
    int centreX = 0, centreY = 0, anchorX = 0, anchorY = 0;

    VOKA::Component* findEditor() const;
    void deleteDraggedArrow();
    /** True once the wire being drawn was deleted by someone else, until the next press. */
    bool isDragCut();
    void setDropTarget(RackFilterConnectionNodule* target);
};
