#pragma once

#include "model/AutomatableParameter.h"
#include "ui/PropertyComponent.h"

class VSTPlugin;

/** The bar of one plug-in parameter in the generic panel: the value as a bar
    with the plug-in's own text over it, dragged sideways (finer with shift,
    ctrl or command held), and a drop target for automation sources. */
class VSTParamComponent : public VOKA::Component, public Refreshable, public AutomationDragDropTarget
{
public:
    VSTParamComponent(VSTPlugin* filter, int parameterIndex);
    ~VSTParamComponent() override;

    void refresh() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

    bool isInterestedInAutomationDrag() override;
    AutomatableParameterPtr getDropTarget() override;

    float getShownValue() const noexcept { return shownValue; }
    const VOKA::String& getText() const noexcept { return text; }

    /** The value a fine drag of dx pixels on a bar w wide moves to. */
    static float fineDragValue(float value, int dx, int w);

private:
    VSTPlugin* filter;
    // an undo during a drag may delete the plug-in before the panel is rebuilt
    SelectableHandle filterHandle;
    int parameterIndex;
    float shownValue = -1.0f, valueAtMouseDown = 0.0f;
    VOKA::String text;
    int lastMouseX = 0, mouseDownY = 0;
};

/** The row of one parameter: the parameter's name as its label. */
class VSTParamHolder : public LabeledPropertyComponent
{
public:
    VSTParamHolder(VSTPlugin* filter, int parameterIndex, const VOKA::Array<Selectable*>& items);
    VSTParamComponent* getParamComponent() const noexcept { return static_cast<VSTParamComponent*>(getEditor()); }
};
