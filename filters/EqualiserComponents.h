#pragma once

#include "filters/FilterComponent.h"
#include "model/AutomatableParameter.h"
#include "ui/PropertyComponent.h"
#include "ui/TopicalTipComponent.h"

#include <cstdint>

class EqualiserFilter;
class EqEditorComponent;

/** The equaliser's box in a track's chain: the standard box with a small
    response curve of the whole equaliser, plus and minus 12 dB over its
    content area. The response is sampled into a table only on the first
    paint and after a change, so repaints cost nothing. */
class EqComponent : public FilterComponent
{
public:
    explicit EqComponent(EqualiserFilter& filter);
    ~EqComponent() override;

    static constexpr int tableSize = 64;

    void paint(VOKA::GraphicsContext& g) override;
    void selectedObjectChanged() override;

    bool isCurveUpdatePending() const noexcept { return needsCurveUpdate != 0; }
    /** The response at the table's entry, in hundredths of a dB. */
    int getTableEntry(int index) const noexcept { return responseTable[index]; }
    VOKA::Colour getCurveColour() const noexcept { return curveColour; }

private:
    EqualiserFilter& equaliser;
    int16_t responseTable[tableSize] = {};
    int needsCurveUpdate = 1;
    VOKA::Colour curveColour;
};

/** The handle of one band in the graph editor: dragging its centre moves the
    band's frequency and gain, dragging around its ring turns Q. */
class EqPoint : public VOKA::Component, public TopicalTipComponent, public AutomationDragDropTarget
{
public:
    EqPoint(EqEditorComponent& editor, int band);
    ~EqPoint() override;

    static constexpr int size = 44;

    /** Copies the band's current values and moves the handle to them. */
    void updatePosition();
    /** The band's values while the mouse is over the handle or drags it,
        else empty; the editor shows it right of the graph. */
    void updateInfoText();

    int getBand() const noexcept { return band; }
    bool isOverTheCentre() const noexcept { return isOverCentre != 0; }

    VOKA::String getTipText() override { return "equaliser parameter$equaliserpoint"; }
    bool isInterestedInAutomationDrag() override { return true; }
    /** Asks which of the band's three parameters the dropped source should drive. */
    AutomatableParameterPtr getDropTarget() override;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    EqEditorComponent& editor;
    const int band;
    float frequency = 0.0f, gainDb = 0.0f, q = 0.0f;
    int mouseDownX = 0, mouseDownY = 0;
    int centreRadius = 10;
    int isOverCentre = 0;
};

/** The equaliser's graph editor in its panel: the response over a
    frequency and gain grid (plus and minus 20 dB over the height), one
    handle per band, and a readout of the band under the mouse right of the
    graph. */
class EqEditorComponent : public PropertyComponent
{
public:
    EqEditorComponent(EqualiserFilter& filter, const VOKA::Array<Selectable*>& items);
    ~EqEditorComponent() override;

    EqualiserFilter& getEqualiser() const noexcept { return *filter; }
    int getGraphWidth() const noexcept { return graphWidth; }
    float getPixelsPerDb() const noexcept { return pixelsPerDb; }
    /** The curve's x of a frequency, on the grid's (reverse) scale. */
    int frequencyToX(float frequency) const noexcept;

    const VOKA::String& getInfoText() const noexcept { return infoText; }
    void setInfoText(const VOKA::String& text);
    EqPoint& getPoint(int band) const noexcept { return *points[band]; }

    /** Moves the handles to the bands' values and repaints. */
    void refresh() override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::ReferencePtr<AudioFilter> filterHolder;
    EqualiserFilter* filter;
    float pixelsPerDb = 1.0f;
    std::unique_ptr<EqPoint> points[4];
    int graphWidth = 0;
    VOKA::String infoText;
};
