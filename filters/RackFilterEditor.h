#pragma once

#include "filters/RackFilterType.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "ui/SelectableComponent.h"
#include "ui/TopicalTipComponent.h"

class RackFilterWrapper;
class RackFilterConnectionNodule;
class RackConnectorComponent;

/** The editing surface of one rack: a box per filter at its stored place,
    the rack's input pins down the left edge and its outputs down the right,
    and a wire per connection. Filters are dragged in; wires are drawn from
    pins and re-routed or removed by dragging their ends. */
class RackFilterEditor : public VOKA::Component,
                         public TopicalTipComponent,
                         public SelectableComponent,
                         public VOKA::DragAndDropTarget
{
public:
    explicit RackFilterEditor(const RackFilterTypePtr& rack);
    ~RackFilterEditor() override;

    const RackFilterTypePtr& getRack() const noexcept { return rack; }
    bool isDragOver() const noexcept { return dragOver != 0; }

    /** Puts the filter into the rack at (x, y) of the editor, asking about
        auto-connecting when it is the rack's first filter. */
    void addFilterToRack(const AudioFilterPtr& filter, int x, int y);
    /** Rebuilds the pins and wires and places the boxes from the rack. */
    void updateComponents();

    /** The box of a filter, a rack pin (input side: the rack's outputs), or null. */
    RackFilterWrapper* findWrapper(const AudioFilter* filter) const;
    RackFilterConnectionNodule* findRackPin(bool input, int index) const;
    int getNumWires() const;
    RackConnectorComponent* getWire(int index) const;

    VOKA::String getTipText() override { return "rack filter editor"; }
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseUp(const VOKA::MouseEvent& e) override;

    void selectionStateChanged() override { repaint(); }
    void selectedObjectChanged() override;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

private:
    RackFilterTypePtr rack;
    int dragOver = 0;

    void addRackPins(bool outputs);
    void placeInRack(const AudioFilterPtr& filter, int x, int y, bool takeFromItsPlace);
    void showRefusal();
};
