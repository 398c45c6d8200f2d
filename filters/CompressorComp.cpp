/*
 * Draws the compressor's curve as a filled shape with two round handles and turns drags on them
 * into parameter changes. resized() works out the points from the filter's values, paint() draws
 * them, and mouseDown() decides which handle the following mouseDrag() calls move. A drag writes
 * only to the filter; the points follow when refresh() runs.
 */
#include "filters/CompressorComp.h"

#include "filters/CompressorFilter.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/gui/MouseEvent.h"

#include <cmath>

using namespace VOKA;

CompressorComp::CompressorComp(CompressorFilter& f, const Array<Selectable*>& items)
    : PropertyComponent("Compressor", "Editor for compressor parameters", items), filter(&f), filterHandle(&f)
{}

CompressorComp::~CompressorComp() = default;

void CompressorComp::resized()
{
    const float h = (float) getHeight();
    const float graphHeight = h - 12.0f;
    const float t = filter->getThresholdParameter()->getCurrentValue();
    const float s = filter->getRatioParameter()->getCurrentValue();

    graphLeft = 6.0f;
    graphBottom = h - 6.0f;
    graphWidth = (float) getWidth() - 12.0f;
    graphScaleY = -graphHeight;

    // In a 212 by 112 panel, a threshold and slope of 0.5 put this handle at (106, 56) and the
    // ratio handle at (206, 31).
    thresholdX = graphWidth * t + 6.0f;
    thresholdY = graphBottom - graphHeight * t;
    ratioX = graphWidth + 6.0f;
    ratioY = thresholdY - graphHeight * (1.0f - t) * s;
}

void CompressorComp::paint(GraphicsContext& g)
{
    g.fillAll(Colour(0xffffffff).withAlpha(0.5f));

    Path curve;
    curve.startNewSubPath(graphLeft, graphBottom);
    curve.lineTo(thresholdX, thresholdY);
    curve.lineTo(ratioX, ratioY);
    curve.lineTo(ratioX, graphBottom);
    curve.closeSubPath();
    g.setColour(Colour(0xff0000ff).withAlpha(0.35f));
    g.fillPath(curve, AffineTransform());

    g.setColour(Colour(0xffffffff).withAlpha(0.8f));
    g.fillEllipse(thresholdX - 4.0f, thresholdY - 4.0f, 8.0f, 8.0f);
    g.fillEllipse(ratioX - 4.0f, ratioY - 4.0f, 8.0f, 8.0f);
    g.setColour(Colour(0xff000000).withAlpha(0.8f));
    g.drawEllipse(thresholdX - 4.0f, thresholdY - 4.0f, 8.0f, 8.0f, 1.5f);
    g.drawEllipse(ratioX - 4.0f, ratioY - 4.0f, 8.0f, 8.0f, 1.5f);
}

void CompressorComp::mouseDown(const MouseEvent& e)
{
    const auto near = [&](float x, float y) { return std::hypot((float) e.x - x, (float) e.y - y) < 20.0f; };
    // Close handles can both be caught by one press; mouseDrag() then moves the threshold, which
    // it tests first.
    draggingThreshold = near(thresholdX, thresholdY) ? 1 : 0;
    draggingRatio = near(ratioX, ratioY) ? 1 : 0;
    ratioYAtDown = ratioY;
}

void CompressorComp::mouseDrag(const MouseEvent& e)
{
    if (!filterHandle.isValid())
        return;
    const float graphHeight = (float) getHeight() - 12.0f;
    if (graphHeight <= 0.0f)
        return;

    if (draggingThreshold != 0)
    {
        // graphScaleY is negative because y grows downwards: at y = 56 in that panel, -50 / -100
        // gives 0.5.
        filter->setThreshold(((float) e.y - graphBottom) / graphScaleY);
    }
    else if (draggingRatio != 0)
    {
        // Measured from where the handle stood at the press, so grabbing it off centre does not
        // make it jump.
        const float y = ratioYAtDown + (float) e.getDistanceFromDragStartY();
        const float run = (graphLeft + graphWidth) - thresholdX;
        // With the threshold at the right edge there is no run to measure a
        // slope over: the slope stays as it was.
        if (run <= 0.0f)
            return;
        // The inverse of ratioY in resized(), with pixels scaled to a square graph: (200 / 100) *
        // (56 - 31) / 100 = 0.5.
        const float slope = (graphWidth / graphHeight) * (thresholdY - y) / run;
        filter->getRatioParameter()->setValue(slope < 0.05f ? 0.05f : (slope > 1.0f ? 1.0f : slope), true);
    }
}

void CompressorComp::refresh()
{
    resized();
    repaint();
}
