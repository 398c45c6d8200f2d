/*
 * Draws the equaliser's response as a small curve in the filter's box and as a large editor graph,
 * and turns drags on the band handles into property changes. A drag writes to the filter, and
 * refresh then copies the parameters back into the handles, so their positions come from the
 * filter and not from the mouse. The handles place themselves by the graph's width and scale,
 * which resized has to set first. The box works from a table that is sampled again on the first
 * paint after a change, while the editor asks the filter for each column on every paint.
 */
#include "filters/EqualiserComponents.h"

#include "filters/EqualiserFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

const Colour bandColours[EqualiserFilter::numBands] = { Colour(0xffff0000), Colour(0xff0000ff), Colour(0xff0000ff),
                                                        Colour(0xff008000) };

const float gridDashes[] = { 2.0f, 5.0f, 3.0f, 5.0f };

/** The graph's scale, 0..1 across it, to a frequency: the volume fader's law. */
float positionToFrequency(float p) { return 20.0f + 19980.0f * volumeFaderPositionToHalfGain(p); }

/** The handles and the grid place frequencies with this reverse of the
    fader law; its divisor (9980, not 9990) is the one users' grids were
    drawn with, so handles and grid lines agree with each other. */
float frequencyToPosition(float frequency) { return gainToVolumeFaderPosition((frequency - 20.0f) / 9980.0f); }
} // namespace

//==============================================================================
EqComponent::EqComponent(EqualiserFilter& filter)
    : FilterComponent(filter, true), equaliser(filter),
      curveColour(filter.getColour().blendedOver(SchemeColours::equaliserGraph.withAlpha(0.7f)))
{
    setName(filter.getName());
}

EqComponent::~EqComponent() = default;

void EqComponent::selectedObjectChanged()
{
    FilterComponent::selectedObjectChanged();
    // Only marks the table as old; several changes before the next paint cost one sampling.
    needsCurveUpdate = 1;
    repaint();
}

void EqComponent::paint(GraphicsContext& g)
{
    FilterComponent::paint(g);

    int x = 0, y = 0, w = 0, h = 0;
    getContentArea(x, y, w, h);
    // Returning here leaves needsCurveUpdate set, so the table is filled by the first paint that
    // has room for it.
    if (h <= 6 || w <= 0)
        return;

    if (needsCurveUpdate != 0)
    {
        for (int i = tableSize; --i >= 0;)
        {
            const float db = equaliser.getResponseDbAt(positionToFrequency(i / (float) tableSize));
            // Limited to what an int16_t holds, about 327 dB either way. A response that isn't
            // finite is stored as 0, because clamp would let NaN through to the integer cast.
            const float hundredths = std::isfinite(db) ? std::clamp(100.0f * db, -32767.0f, 32767.0f) : 0.0f;
            responseTable[i] = (int16_t) hundredths;
        }
        needsCurveUpdate = 0;
    }

    g.setColour(curveColour);
    for (int c = w; --c >= 0;)
    {
        // Spreads the 64 entries over the width: column 50 of 100 reads entry 32.
        const float db = responseTable[(c * tableSize) / w] / 100.0f;
        // The full height stands for 24 dB with 0 dB in the middle: at h = 48, +6 dB lands on row
        // 24 - 12 = 12.
        const int yo = std::clamp((int) std::lround(h / 2 - h * db / 24.0f), 0, h);
        if (yo < h)
            g.fillRect(x + c, y + yo, 1, h - yo);
    }
}

//==============================================================================
EqPoint::EqPoint(EqEditorComponent& e, int b) : Component("eq point"), editor(e), band(b)
{
    setRepaintOnMouseMoves(true);
    setVisible(true);
    setSize(size, size);
}

EqPoint::~EqPoint() = default;

void EqPoint::updatePosition()
{
    auto& eq = editor.getEqualiser();
    frequency = eq.getFrequencyParameter(band)->getCurrentValue();
    gainDb = eq.getGainParameter(band)->getCurrentValue();
    q = eq.getQParameter(band)->getCurrentValue();

    const int x = (int) std::lround(frequencyToPosition(frequency) * (editor.getGraphWidth() - 4));
    // In an editor 200 pixels high there are 5 pixels per dB, so +6 dB puts the centre at 100 - 30
    // = 70.
    const int y = (int) std::lround(editor.getHeight() / 2 - editor.getPixelsPerDb() * gainDb);
    // Half the size is 22; x gets only 20 taken off because the graph has a margin of 2 pixels on
    // the left. The centre thus falls on the x that frequencyToX gives.
    setBounds(x - 20, y - 22, size, size);
}

void EqPoint::updateInfoText()
{
    String text;
    if (isMouseOverOrDragging())
    {
        const char* label =
            band == EqualiserFilter::lowBand
                ? "low shelf\nfrequency = "
                : (band == EqualiserFilter::highBand ? "high shelf\nfrequency = " : "mid band\nfrequency = ");
        text = String(label) + String((int) std::lround(frequency)) + "Hz\ngain = " + String::format("%.2f", gainDb)
               + "dB\nq = " + String::format("%.2f", q);
    }
    // Passed on even when empty, which is how the readout disappears once the mouse has left.
    editor.setInfoText(text);
}

AutomatableParameterPtr EqPoint::getDropTarget()
{
    StandardPopupMenu menu;
    menu.addItem(1, "frequency", true, false);
    menu.addItem(2, "gain", true, false);
    menu.addItem(3, "Q", true, false);
    // The handle may be deleted while the menu is open, so neither band nor editor is touched
    // before this check.
    const ComponentHandle<> self(this);
    const int chosen = menu.show();
    if (!self.isAlive())
        return {};
    auto& eq = editor.getEqualiser();
    switch (chosen)
    {
        case 1: return AutomatableParameterPtr(eq.getFrequencyParameter(band));
        case 2: return AutomatableParameterPtr(eq.getGainParameter(band));
        case 3: return AutomatableParameterPtr(eq.getQParameter(band));
        // A menu closed without a choice gives a null pointer.
        default: return AutomatableParameterPtr();
    }
}

void EqPoint::paint(GraphicsContext& g)
{
    const bool ringActive = isMouseOverOrDragging() && isOverCentre == 0;
    g.setColour(Colour(0xffffffff).withAlpha(ringActive ? 0.8f : 0.4f));
    g.fillEllipse(2.0f, 2.0f, 40.0f, 40.0f);

    g.setColour(bandColours[band].withAlpha(0.6f));
    g.drawEllipse(1.0f, 1.0f, 42.0f, 42.0f, 2.0f);

    // Q from 0.1 to 4 as a slice swept clockwise from 12 o'clock
    const float sweep = (float) (2.0 * pi * std::clamp((q - 0.1f) / 3.9f, 0.0f, 1.0f));
    // A Q of 0.1 or less has no slice; 2.05 gives (2.05 - 0.1) / 3.9 = 0.5, half a turn.
    if (sweep > 0.0f)
    {
        Path pie;
        pie.addArc(2.0f, 2.0f, 40.0f, 40.0f, 0.0f, sweep, true);
        g.setColour(Colour(0xffff0000).withAlpha(0.7f));
        g.fillPath(pie, AffineTransform());
    }

    // Used here as the side of the square, which so reaches 5 pixels from the middle; mouseMove
    // takes it as a radius of 10, a larger area than the one drawn.
    const int side = centreRadius;
    const int cx = (getWidth() - side) / 2, cy = (getHeight() - side) / 2;
    g.setColour(isOverCentre != 0 ? Colour(0xff000000) : Colour(0xffffffff));
    g.fillRect(cx, cy, side, side);
    g.setColour(isOverCentre != 0 ? Colour(0xffffffff) : Colour(0xff000000));
    g.drawRect(cx, cy, side, side, 1);

    if (isAutomationDragOver())
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.drawRect(0, 0, getWidth(), getHeight(), 2);
    }
}

void EqPoint::mouseMove(const MouseEvent& e)
{
    // This flag picks what a drag does. mouseDrag only reads it, so a drag that starts on the
    // centre isn't turned into a Q change by the distance it covers.
    isOverCentre = std::hypot((double) (e.x - getWidth() / 2), (double) (e.y - getHeight() / 2)) < centreRadius ? 1 : 0;
    repaint();
}

void EqPoint::mouseEnter(const MouseEvent&) { updateInfoText(); }

void EqPoint::mouseExit(const MouseEvent&)
{
    isOverCentre = 0;
    updateInfoText();
}

void EqPoint::mouseDown(const MouseEvent& e)
{
    // The point where the handle was grabbed; mouseDrag subtracts it so the handle doesn't jump to
    // centre itself under the mouse.
    mouseDownX = e.x;
    mouseDownY = e.y;
    toFront(false);
}

void EqPoint::mouseUp(const MouseEvent&) { updateInfoText(); }

void EqPoint::mouseDrag(const MouseEvent& e)
{
    auto& eq = editor.getEqualiser();
    if (isOverCentre != 0)
    {
        // where the handle's centre would go, in the editor's co-ordinates
        const int cx = e.x + getX() - mouseDownX + size / 2;
        // Mouse positions are relative to the handle, which refresh moves during the drag, so its
        // present position is added each time.
        const int cy = e.y + getY() - mouseDownY + size / 2;
        // Takes off the 2 pixel margin and divides by the width that updatePosition multiplies by.
        const float newFrequency = positionToFrequency((cx - 2) / (float) (editor.getGraphWidth() - 4));
        // The reverse of updatePosition: 200 pixels high with cy = 70 gives 30 / 5 = +6 dB.
        const float newGain = (editor.getHeight() / 2 - cy) / editor.getPixelsPerDb();
        // pulled well off the graph: the band goes back to flat
        const bool offGraph = cy < -30 || cy > editor.getHeight() + 30;

        eq.setPropertyValue(EqualiserFilter::getFrequencyPropertyName(band), String::format("%.9g", newFrequency));
        eq.setPropertyValue(EqualiserFilter::getGainPropertyName(band),
                            offGraph ? String("0") : String::format("%.9g", newGain));
    }
    else
    {
        // too near the centre to tell a direction
        const int dx = e.x - size / 2, dy = e.y - size / 2;
        // About 7 pixels from the centre.
        if (dx * dx + dy * dy > 50)
        {
            // clockwise from 12 o'clock (screen y grows downward), as the slice is drawn
            double t = (std::atan2((double) dy, (double) dx) + pi) / (2.0 * pi) - 0.25;
            // Negative for the quarter between 9 and 12 o'clock, which belongs at the end of the
            // turn: -0.125 becomes 0.875.
            if (t < 0.0)
                t += 1.0;
            // Straight up gives Q 0.1; 3 o'clock is t = 0.25 and gives 0.975 + 0.1 = 1.075.
            const float newQ = (float) (t * (double) 3.9f + (double) 0.1f);
            eq.setPropertyValue(EqualiserFilter::getQPropertyName(band), String::format("%.9g", newQ));
        }
    }
    // Has to come before the text, which prints the values that refresh copies into the handle.
    editor.refresh();
    updateInfoText();
}

//==============================================================================
EqEditorComponent::EqEditorComponent(EqualiserFilter& f, const Array<Selectable*>& items)
    : PropertyComponent("Equaliser", "Editor for equaliser parameters", items), filterHolder(&f), filter(&f)
{
    for (int b = EqualiserFilter::numBands; --b >= 0;)
    {
        points[b] = std::make_unique<EqPoint>(*this, b);
        addChildComponent(points[b].get()); // band 0 ends up in front
    }
    setAcceptsKeyboardFocus(true);
    // Comes after the loop because resized uses all the handles.
    refresh();
}

EqEditorComponent::~EqEditorComponent()
{
    // The handles are members and are destroyed before the base class, so they are taken out of
    // its child list first.
    for (auto& p : points)
        removeChildComponent(p.get());
}

int EqEditorComponent::frequencyToX(float frequency) const noexcept
{
    return (int) std::lround(frequencyToPosition(frequency) * (graphWidth - 4)) + 2;
}

void EqEditorComponent::setInfoText(const String& text)
{
    // Mouse events often bring the same text again; comparing first saves a repaint of the whole
    // graph.
    if (text != infoText)
    {
        infoText = text;
        repaint();
    }
}

void EqEditorComponent::refresh()
{
    // Called directly although the size may be unchanged, since this is what moves the handles.
    resized();
    repaint();
}

void EqEditorComponent::resized()
{
    // 40 dB over the height. Scale and width are set before the loop because updatePosition reads
    // both.
    pixelsPerDb = getHeight() / 40.0f;
    graphWidth = (int) std::lround(getWidth() * 0.7);
    for (int b = EqualiserFilter::numBands; --b >= 0;)
        points[b]->updatePosition();
}

void EqEditorComponent::paint(GraphicsContext& g)
{
    const int height = getHeight(), middle = height / 2;

    g.setColour(Colour(0xffadd8e6));
    g.fillRect(0, 0, graphWidth, height);

    // the response, filled down from the curve
    g.setColour(SchemeColours::equaliserGraph);
    for (int x = graphWidth - 3; x >= 2; --x)
    {
        const float db = filter->getResponseDbAt(positionToFrequency((x - 2) / (float) (graphWidth - 4)));
        const float raw = middle - pixelsPerDb * (std::isfinite(db) ? db : 0.0f);
        // Clamped as a float before rounding, so an extreme response can't exceed the integer
        // range and the fill stays inside the 2 pixel margin.
        const int y = (int) std::lround(std::clamp(raw, 2.0f, (float) (height - 2)));
        if (y < height - 2)
            g.fillRect(x, y, 1, height - 2 - y);
    }

    g.setColour(Colour(0xff000000).withAlpha(0.7f));
    g.setFont(10.0f, Font::plain);

    static const int gains[] = { -18, -12, -3, 0, 3, 12, 18 };
    for (const int value : gains)
    {
        const float y = middle - pixelsPerDb * value;
        // The 0 dB line is solid and runs 4 pixels past the graph towards its label.
        if (value == 0)
            g.fillRect(0, (int) std::lround(y), graphWidth + 4, 1);
        else
            g.drawDashedLine(0.0f, y, (float) graphWidth, y, gridDashes, 4, 1.0f);
        g.drawSingleLineText((value > 0 ? "+" : "") + String(value) + " dB", graphWidth + 8, (int) std::lround(y + 4));
    }

    static const struct
    {
        float frequency;
        const char* label;
    } frequencies[] = {
        { 18000.0f, "18 KHz" }, { 10000.0f, "10 KHz" }, { 5000.0f, "5 KHz" },
        { 1000.0f, "1 KHz" },   { 100.0f, "100 Hz" },
    };
    for (const auto& f : frequencies)
    {
        const int x = frequencyToX(f.frequency);
        g.drawDashedLine((float) x, 2.0f, (float) x, (float) (height - 4), gridDashes, 4, 1.0f);
        // The text box ends 2 pixels left of the line and the text is aligned right, so each label
        // sits beside its own line.
        g.drawText(f.label, 0, height / 4, x - 2, 20, Justification(Justification::centredRight), false);
    }

    g.setColour(Colour(0xff000000));
    for (int b = EqualiserFilter::numBands; --b >= 0;)
    {
        // A stem from the 0 dB line to the handle's centre, so its length shows the band's gain.
        // The handles are child components and are painted over it.
        const auto& p = *points[b];
        const float cx = (float) (p.getX() + p.getWidth() / 2), cy = (float) (p.getY() + p.getHeight() / 2);
        g.drawLine(cx, (float) middle, cx, cy, 1.0f);
    }

    g.setFont(14.0f, Font::plain);
    g.drawMultiLineText(infoText, graphWidth + (getWidth() - graphWidth) / 3, 2, getWidth() - graphWidth);
}
