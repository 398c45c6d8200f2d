#include "filters/EqualiserComponents.h"

#include "filters/EqualiserFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"

#include <cmath>

using namespace VOKA;

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

/** The response drawn across a box: 20 Hz at the left edge, the upper end of
    the fader scale at the right, 0 dB at half the height. */
void drawResponse(GraphicsContext& g, EqualiserFilter& eq, int width, int height, float pixelsPerDb)
{
    if (width < 2 || height < 2)
        return;
    const float middle = (float) (height / 2);
    float lastX = 0.0f, lastY = middle;
    for (int x = 0; x < width; x += 2)
    {
        const float frequency = volumeFaderPositionToHalfGain(x / (float) width) * 19980.0f + 20.0f;
        const float y = middle - eq.getResponseDbAt(frequency) * pixelsPerDb;
        if (x > 0)
            g.drawLine(lastX, lastY, (float) x, y, 1.5f);
        lastX = (float) x;
        lastY = y;
    }
}
} // namespace

//==============================================================================
EqComponent::EqComponent(EqualiserFilter& filter) : FilterComponent(filter, true), equaliser(filter)
{
    setName(filter.getName());
}

EqComponent::~EqComponent() = default;

String EqComponent::getTipText() { return equaliser.getTipText(); }

void EqComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::builtInFilterBackground);
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(SchemeColours::equaliserGraph.withMultipliedAlpha(0.7f));
    drawResponse(g, equaliser, getWidth(), getHeight(), getHeight() / 50.0f);

    if (!equaliser.isEnabled())
    {
        g.setColour(Colour(0x99ff0000));
        g.drawLine(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 3.0f);
        g.drawLine(0.0f, (float) getHeight(), (float) getWidth(), 0.0f, 3.0f);
    }
}

//==============================================================================
EqPoint::EqPoint(EqEditorComponent& o, int b) : Component("eq point"), owner(o), band(b)
{
    setVisible(true);
    setSize(size, size);
}

EqPoint::~EqPoint() = default;

void EqPoint::updatePosition()
{
    auto& eq = owner.getEqualiser();
    frequency = eq.getFrequencyParameter(band)->getCurrentValue();
    gain = eq.getGainParameter(band)->getCurrentValue();
    q = eq.getQParameter(band)->getCurrentValue();

    const float position = gainToVolumeFaderPosition((frequency - 20.0f) / 9980.0f);
    const int x = (int) std::lround(position * (owner.getGraphWidth() - 4)) - 20;
    const int y = (int) std::lround(owner.getHeight() / 2 - gain * owner.getPixelsPerDb()) - 22;
    setBounds(x, y, size, size);
}

void EqPoint::updateTipText()
{
    String text;
    if (isMouseOverOrDragging())
    {
        const char* label =
            band == EqualiserFilter::lowBand
                ? "low shelf\nfrequency = "
                : (band == EqualiserFilter::highBand ? "high shelf\nfrequency = " : "mid band\nfrequency = ");
        text = String(label) + String((int) std::lround(frequency)) + "Hz\ngain = " + String::format("%.2f", gain)
               + "dB\nq = " + String::format("%.2f", q);
    }
    owner.setTipText(text);
    owner.repaint();
}

AutomatableParameterPtr EqPoint::getDropTarget()
{
    StandardPopupMenu menu;
    menu.addItem(1, "frequency", true, false);
    menu.addItem(2, "gain", true, false);
    menu.addItem(3, "Q", true, false);
    auto& eq = owner.getEqualiser();
    switch (menu.show())
    {
        case 1: return AutomatableParameterPtr(eq.getFrequencyParameter(band));
        case 2: return AutomatableParameterPtr(eq.getGainParameter(band));
        case 3: return AutomatableParameterPtr(eq.getQParameter(band));
        default: return AutomatableParameterPtr();
    }
}

void EqPoint::paint(GraphicsContext& g)
{
    const float c = size * 0.5f;
    g.setColour(SchemeColours::equaliserGraph.withMultipliedAlpha(isMouseOverOrDragging() ? 0.5f : 0.25f));
    g.drawEllipse(c - 20.0f, c - 20.0f, 40.0f, 40.0f, 2.0f);
    g.setColour(SchemeColours::equaliserGraph.withMultipliedAlpha(moving != 0 ? 0.9f : 0.6f));
    g.fillEllipse(c - innerRadius, c - innerRadius, innerRadius * 2.0f, innerRadius * 2.0f);
}

void EqPoint::mouseMove(const MouseEvent& e)
{
    const int dx = e.x - getWidth() / 2, dy = e.y - getHeight() / 2;
    const int nowMoving = dx * dx + dy * dy <= innerRadius * innerRadius ? 1 : 0;
    if (nowMoving != moving)
    {
        moving = nowMoving;
        repaint();
    }
}

void EqPoint::mouseEnter(const MouseEvent&) { updateTipText(); }

void EqPoint::mouseExit(const MouseEvent&)
{
    moving = 0;
    updateTipText();
}

void EqPoint::mouseDown(const MouseEvent& e)
{
    dragStartX = e.x;
    dragStartY = e.y;
}

void EqPoint::mouseUp(const MouseEvent&) { updateTipText(); }

void EqPoint::mouseDrag(const MouseEvent& e)
{
    auto& eq = owner.getEqualiser();
    if (moving != 0)
    {
        const int mouseX = getX() + e.x, mouseY = getY() + e.y;
        const int px = mouseX - dragStartX + getWidth() / 2 - 2;
        const float proportion = px / (float) (owner.getGraphWidth() - 4);
        const float newFrequency = volumeFaderPositionToHalfGain(proportion) * 19980.0f + 20.0f;

        const int py = mouseY - dragStartY + getHeight() / 2;
        const int ownerHeight = owner.getHeight();
        // dragged well off the graph: the band goes back to 0 dB
        const bool offGraph = py < -30 || py > ownerHeight + 30;
        const float newGain = (ownerHeight / 2 - py) / owner.getPixelsPerDb();

        eq.setPropertyValue(EqualiserFilter::getFrequencyPropertyName(band), String::format("%.9g", newFrequency));
        eq.setPropertyValue(EqualiserFilter::getGainPropertyName(band),
                            offGraph ? String("0") : String::format("%.9g", newGain));
    }
    else
    {
        // too near the centre to tell a direction
        const int dx = e.x - getWidth() / 2, dy = e.y - getHeight() / 2;
        if (dx * dx + dy * dy > 50)
        {
            // clockwise from straight above the centre (screen y grows downward)
            double p = (std::atan2((double) dy, (double) dx) + pi) / (2.0 * pi) - 0.25;
            if (p < 0.0)
                p += 1.0;
            const float newQ = (float) (p * (double) 3.9f + (double) 0.1f);
            eq.setPropertyValue(EqualiserFilter::getQPropertyName(band), String::format("%.9g", newQ));
        }
    }
    owner.refresh();
    updateTipText();
}

//==============================================================================
EqEditorComponent::EqEditorComponent(EqualiserFilter& filter, const Array<Selectable*>& items)
    : PropertyComponent("Equaliser", "Editor for equaliser parameters", items), equaliserHolder(&filter),
      equaliser(&filter)
{
    for (int b = 0; b < EqualiserFilter::numBands; ++b)
    {
        points[b] = std::make_unique<EqPoint>(*this, b);
        addChildComponent(points[b].get());
    }
    refresh();
}

EqEditorComponent::~EqEditorComponent()
{
    for (auto& p : points)
        removeChildComponent(p.get());
}

String EqEditorComponent::getTipText() { return tipText.isNotEmpty() ? tipText : PropertyComponent::getTipText(); }

void EqEditorComponent::setTipText(const String& text) { tipText = text; }

void EqEditorComponent::refresh()
{
    for (auto& p : points)
        p->updatePosition();
    repaint();
}

void EqEditorComponent::resized() { refresh(); }

void EqEditorComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::propertyPanelBackground);
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(SchemeColours::propertyPanelOutline);
    g.drawLine(0.0f, (float) (getHeight() / 2), (float) getWidth(), (float) (getHeight() / 2), 1.0f);
    g.setColour(SchemeColours::equaliserGraph);
    drawResponse(g, *equaliser, getGraphWidth(), getHeight(), getPixelsPerDb());
}
