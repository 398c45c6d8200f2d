#pragma once

#include "filters/FilterComponent.h"
#include "filters/PatchBayFilter.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Path.h"
#include "library/gui/Slider.h"
#include "ui/PropertyComponent.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

class ComponentBag;
class PatchBayFilterEditorComp;
namespace VOKA
{
class ViewportContainer;
}

/** The arrow that follows the mouse while a tab is dragged. */
class DraggingArrowComp : public VOKA::Component
{
public:
    DraggingArrowComp() : Component("dragging arrow") {}
    int startX = 0, startY = 0, endX = 0, endY = 0;

    void paint(VOKA::GraphicsContext& g) override;
    bool hitTest(int, int) override { return false; }
};

/** One channel's tab: inputs on the left point right, outputs on the right
    take arrows in their notch. Dragging a tab onto one of the other side
    connects the two. */
class PatchBayIOComp : public VOKA::Component, public TopicalTipComponent
{
public:
    PatchBayIOComp(PatchBayFilter& filter, const VOKA::String& name, bool isInput, int channel);
    ~PatchBayIOComp() override;

    bool isInputTab() const noexcept { return isInput != 0; }
    int getChannel() const noexcept { return channel; }
    bool isHighlighted() const noexcept { return isDropTarget != 0; }
    /** Where arrows start or end, in screen co-ordinates. */
    void getAnchor(int& x, int& y) const;
    DraggingArrowComp* getDragArrow() const noexcept { return dragArrow.get(); }
    float carriedGainDb = 0.0f;

    VOKA::String getTipText() override { return "drag this onto another i/o connector to create a connection"; }
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    bool hitTest(int x, int y) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;

private:
    std::unique_ptr<DraggingArrowComp> dragArrow;
    PatchBayFilter& filter;
    int isInput;
    int isDropTarget = 0;
    VOKA::ComponentHandle<PatchBayIOComp> dropTarget; // the tabs are rebuilt when the filter changes
    int channel;
    VOKA::Path shape;

    void setDropTarget(PatchBayIOComp* target);
};

/** Sets the selected connector's gain. */
class PatchbayDbSlider : public VOKA::Slider, public TopicalTipComponent
{
public:
    explicit PatchbayDbSlider(PatchBayFilterEditorComp& editor);
    PatchBayFilterEditorComp& getEditor() const noexcept { return editor; }
    VOKA::String getTextFromValue() override;
    VOKA::String getTipText() override
    {
        return "adjusts the gain applied to signals passing through the currently selected connector";
    }

private:
    PatchBayFilterEditorComp& editor;
};

/** The patch bay's wiring editor: input tabs on the left, output tabs on the
    right, an arrow for each connection. Arrows are selected with a click,
    their ends dragged to other tabs or off into space, and deleted with the
    delete key; the selected one's gain has its own slider. */
class PatchBayFilterEditorComp : public PropertyComponent, public VOKA::ChangeListener, public PatchBayConnectionLookup
{
public:
    PatchBayFilterEditorComp(PatchBayFilter& filter, const VOKA::Array<Selectable*>& items);
    ~PatchBayFilterEditorComp() override;

    int getSelectedConnection() const noexcept { return selectedConnection; }
    PatchbayDbSlider& getGainSlider() noexcept { return *gainSlider; }
    PatchBayIOComp* getInputTab(int channel) const;
    PatchBayIOComp* getOutputTab(int channel) const;
    VOKA::ViewportContainer& getInputsViewport() noexcept { return *inputsViewport; }
    PatchBayEditorArrowOverlayComp& getArrowOverlay() noexcept { return *arrowOverlay; }

    int findConnectionAt(int x, int y) override;

    void refresh() override;
    void selectableObjectChanged(Selectable*) override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void changeCallback(void* source) override;
    VOKA::String getTipText() override;

private:
    // Held: a locked panel may outlive the filter's place in its chain, and
    // the tabs and arrows read it until the panel goes.
    const VOKA::ReferencePtr<PatchBayFilter> filter;
    std::unique_ptr<VOKA::ViewportContainer> inputsViewport, outputsViewport;
    ComponentBag* inputsBag = nullptr;
    ComponentBag* outputsBag = nullptr;
    int selectedConnection = -1;
    VOKA::ComponentHandle<PatchBayIOComp> dragAnchor;
    std::unique_ptr<PatchbayDbSlider> gainSlider;
    std::unique_ptr<PatchBayEditorArrowOverlayComp> arrowOverlay;
    int pressX = 0, pressY = 0;

    bool makeArrow(int index, VOKA::Path& outline, float thickness);
    void select(int index);
    /** The selection names no connection any more: it and its slider go. */
    void dropStaleSelection();
};

/** The patch bay's box in a chain: two crossing arrows. */
class PatchBayFilterComponent : public FilterComponent
{
public:
    explicit PatchBayFilterComponent(PatchBayFilter& filter) : FilterComponent(filter, false) {}
    void paint(VOKA::GraphicsContext& g) override;
};
