#pragma once

#include "ui/PropertyComponent.h"

class CompressorFilter;

/** The compressor's transfer curve, input level across and output level up,
    both linear over the full scale. The handle on the diagonal drags the
    threshold; the one on the right edge drags the slope above it. Keeps no
    values of its own: every change comes back through the filter. */
class CompressorComp : public PropertyComponent
{
public:
    CompressorComp(CompressorFilter& filter, const VOKA::Array<Selectable*>& items);
    ~CompressorComp() override;

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void refresh() override;

    float getThresholdX() const noexcept { return thresholdX; }
    float getThresholdY() const noexcept { return thresholdY; }
    float getRatioX() const noexcept { return ratioX; }
    float getRatioY() const noexcept { return ratioY; }

private:
    CompressorFilter* filter;
    // an undo during a drag may delete the filter before the panel is rebuilt
    SelectableHandle filterHandle;
    float graphLeft = 6.0f, graphBottom = 0.0f, graphWidth = 0.0f, graphScaleY = 0.0f;
    float thresholdX = 0.0f, thresholdY = 0.0f, ratioX = 0.0f, ratioY = 0.0f;
    int draggingThreshold = 0, draggingRatio = 0;
    float ratioYAtDown = 0.0f;
};
