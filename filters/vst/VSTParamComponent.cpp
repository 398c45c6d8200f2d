/*
 * Shows one plug-in parameter as a bar with text and turns mouse drags into new values. The value
 * always comes from the plug-in: a drag sends a value through the filter and then calls refresh,
 * which reads back what the plug-in made of it. Dragging is absolute, by the position on the bar,
 * unless a modifier key makes it relative to the last mouse position. The filter pointer is
 * checked through its handle before a drag or a drop uses it.
 */
#include "filters/vst/VSTParamComponent.h"

#include "filters/vst/VSTPlugin.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
/** A display text of the plug-in: the buffer is larger than a plug-in may
    fill, zeroed, and read only within it. */
String pluginText(VSTPlugin& f, int opcode, int index)
{
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    f.dispatch(opcode, index, 0, buffer, 0.0f);
    int n = 0;
    // Stops at 255 characters, so a text without a terminator is cut instead of read past the
    // buffer.
    while (n < (int) sizeof(buffer) - 1 && buffer[n] != 0)
        ++n;
    return String(buffer, n).trim();
}
} // namespace

VSTParamComponent::VSTParamComponent(VSTPlugin* f, int index) : filter(f), filterHandle(f), parameterIndex(index)
{
    setVisible(true);
    setRepaintOnMouseMoves(true);
    setAcceptsKeyboardFocus(false);
    // Shows a value at once: shownValue starts at -1, so the first read of a value from 0 to 1
    // counts as a change.
    refresh();
}

VSTParamComponent::~VSTParamComponent() = default;

void VSTParamComponent::refresh()
{
    if (filter == nullptr)
        return;
    const float value = filter->getPluginParameter(parameterIndex);
    String newText(" ");
    if (filter->getEffect() != nullptr)
        newText = pluginText(*filter, effGetParamDisplay, parameterIndex) + " "
                  + pluginText(*filter, effGetParamLabel, parameterIndex);
    // The text is compared too, since a plug-in may word the same value differently; without a
    // change there is no repaint.
    if (value != shownValue || newText != text)
    {
        shownValue = value;
        text = newText;
        repaint();
    }
}

float VSTParamComponent::fineDragValue(float value, int dx, int w)
{
    if (w <= 0)
        return value;
    dx = std::clamp(dx, -w, w);
    // The step grows with the square of the distance, so slow movement is fine and fast movement
    // still gets somewhere. On a bar 100 wide, 1 pixel moves 1/20000 and 10 pixels move 98/20000,
    // about 0.005. A dx of 0 would count as a step down; mouseDrag returns before that can happen.
    const double step = std::max((double) dx * dx - 2.0, 1.0) / (2.0 * (double) w * w);
    const double v = dx > 0 ? value + step : value - step;
    return (float) std::clamp(v, 0.0, 1.0);
}

void VSTParamComponent::mouseDown(const MouseEvent& e)
{
    // Kept for mouseDrag, which goes back to it when the mouse strays too far up or down.
    valueAtMouseDown = shownValue;
    lastMouseX = e.x;
    mouseDownY = e.y;
}

void VSTParamComponent::mouseDrag(const MouseEvent& e)
{
    // Sideways movement alone drives the value, so an event with the same x changes nothing.
    if (filter == nullptr || !filterHandle.isValid() || e.x == lastMouseX)
        return;
    const int w = getWidth();
    float value;
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
        value = fineDragValue(shownValue, e.x - lastMouseX, w);
    else if (std::abs(e.y - mouseDownY) > 80)
        value = valueAtMouseDown; // moving away vertically cancels the drag
    else
        value = w > 0 ? std::clamp((float) e.x / (float) w, 0.0f, 1.0f) : 0.0f;
    // Goes through the filter's parameter object where there is one, so the change is treated as
    // the user's and not just sent to the plug-in.
    filter->setParameterValue(parameterIndex, value);
    lastMouseX = e.x;
    refresh();
}

void VSTParamComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    // A negative shownValue means nothing has been read yet and draws as an empty bar. A value of
    // 0.5 on a width of 102 gives 50.
    const int bar = (int) std::lround(std::max(0.0f, shownValue) * (float) (w - 2));
    g.setColour(isMouseOverOrDragging() ? SchemeColours::sliderBar.withMultipliedAlpha(1.5f)
                                        : SchemeColours::sliderBar);
    g.fillRect(0, 2, bar, h - 4);
    g.setColour(Colour(0xdd2222ff));
    g.drawLine((float) bar, 2.0f, (float) bar, (float) (h - 2));
    g.setColour(SchemeColours::valueEntryBoxText);
    g.setFont(0.6f * (float) h, 0);
    g.drawText(text, 0, 0, w, h, Justification::centred, true);
    if (isAutomationDragOver())
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.drawRect(0, 0, w, h, 2);
    }
}

// The null cases of getDropTarget decide this, so a parameter that cannot be automated does not
// light up as a target.
bool VSTParamComponent::isInterestedInAutomationDrag() { return getDropTarget() != nullptr; }

AutomatableParameterPtr VSTParamComponent::getDropTarget()
{
    if (filter == nullptr || !filterHandle.isValid())
        return nullptr;
    const auto& objects = filter->getParametersByIndex();
    if (parameterIndex < 0 || parameterIndex >= (int) objects.size())
        return nullptr;
    // The entry is null for a parameter without an automation object, which makes this null as
    // well.
    return AutomatableParameterPtr(objects[(size_t) parameterIndex]);
}

//==============================================================================
VSTParamHolder::VSTParamHolder(VSTPlugin* f, int index, const Array<Selectable*>& items)
    : LabeledPropertyComponent(f->getParameterName(index),
                               f->getParameterName(index) + " (hold down CTRL while dragging for more accuracy)", items)
{
    // getParamComponent casts the editor without a check, so it must stay a VSTParamComponent.
    setEditor(new VSTParamComponent(f, index));
}
