#pragma once

#include "filters/FilterComponent.h"
#include "model/AutomatableParameter.h"
#include "ui/PropertyComponent.h"
#include "ui/TopicalTipComponent.h"

class EqualiserFilter;
class EqEditorComponent;

/** The equaliser's box in a track's chain: its response curve over the
    filter's colour. */
class EqComponent : public FilterComponent
{
public:
    explicit EqComponent(EqualiserFilter& filter);
    ~EqComponent() override;

    VOKA::String getTipText() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    EqualiserFilter& equaliser;
};

/** The control point of one band in the graph editor: dragging its centre
    moves the band's frequency and gain, dragging around its rim turns Q. */
class EqPoint : public VOKA::Component, public TopicalTipComponent, public AutomationDragDropTarget
{
public:
    EqPoint(EqEditorComponent& owner, int band);
    ~EqPoint() override;

    static constexpr int size = 44;
    /** Within this distance of the centre a drag moves the point. */
    static constexpr int innerRadius = 10;

    /** Follows the band's current values. */
    void updatePosition();
    /** The band's values while the mouse is over the point or drags it, else empty; shown by the owner. */
    void updateTipText();

    int getBand() const noexcept { return band; }
    bool isMovingPoint() const noexcept { return moving != 0; }

    VOKA::String getTipText() override { return "equaliser parameter$equaliserpoint"; }
    bool isInterestedInAutomationDrag() override { return true; }
    /** Asks which of the band's three parameters the dropped source should drive. */
    AutomatableParameterPtr getDropTarget() override;
    void repaintTarget() override { repaint(); }

    void paint(VOKA::GraphicsContext& g) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    EqEditorComponent& owner;
    const int band;
    float frequency = 0.0f, gain = 0.0f, q = 0.0f;
    int dragStartX = 0, dragStartY = 0;
    int moving = 0;
};

/** The equaliser's graph editor in its panel: the response curve, 0 dB at
    half the height, and one control point per band. */
class EqEditorComponent : public PropertyComponent
{
public:
    EqEditorComponent(EqualiserFilter& filter, const VOKA::Array<Selectable*>& items);
    ~EqEditorComponent() override;

    EqualiserFilter& getEqualiser() const noexcept { return *equaliser; }
    int getGraphWidth() const noexcept { return getWidth(); }
    float getPixelsPerDb() const noexcept { return (float) getHeight() / 50.0f; }

    VOKA::String getTipText() override;
    void setTipText(const VOKA::String& text);
    EqPoint& getPoint(int band) const noexcept { return *points[band]; }

    /** Moves the points to the bands' values and repaints. */
    void refresh() override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::ReferencePtr<AudioFilter> equaliserHolder;
    EqualiserFilter* equaliser;
    std::unique_ptr<EqPoint> points[4];
    VOKA::String tipText;
};
