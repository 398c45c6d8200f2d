#include "ui/edit/TempoReadout.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "model/TempoSequence.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

TempoReadout::TempoReadout(Edit& e) : Component("tempo"), edit(e), position(e.getTempoSequence())
{
    setOpaque(true);
    edit.addEditListener(this, false);
    stopTimer();
    updateText();
}

TempoReadout::~TempoReadout()
{
    stopTimer();
    edit.removeEditListener(this);
}

void TempoReadout::updateText()
{
    position.setTime(edit.getCursorPosition());
    const auto& section = position.getCurrentSection();
    const String newText(
        String::format("%.2f bpm, %d/%d", section.bpm, (int) section.numerator, (int) section.denominator));
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void TempoReadout::cursorPositionChanged(double)
{
    // a moving cursor sends many of these; the readout follows at its own pace
    if (!isTimerRunning())
        startTimer(updateMs);
}

void TempoReadout::timerTick()
{
    stopTimer();
    updateText();
}

// Every change of the tempo sequence (an edit, undo, redo, a paste, a load)
// marks the edit changed, while the cursor may stay where it was.
void TempoReadout::editChanged() { updateText(); }

void TempoReadout::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::mainBackground);
    g.setColour(Colour(0xFF000000));
    // the full text matters more than its size: shrink it rather than cut it
    Font font(0.8f * (float) getHeight(), Font::plain);
    const int textWidth = font.getStringWidth(text);
    if (textWidth > getWidth() && textWidth > 0)
        font.setHeight(std::max(6.0f, font.getHeight() * (float) getWidth() / (float) textWidth));
    g.setFont(font);
    g.drawText(text, 0, 0, getWidth(), getHeight(), Justification::centred, false);
}

void TempoReadout::mouseDown(const MouseEvent&)
{
    if (mainWindow == nullptr)
        return;
    if (auto* setting = edit.getTempoSequence().getTempoAt(edit.getCursorPosition()))
        mainWindow->select(setting, false);
}

String TempoReadout::getTipText()
{
    return "shows the tempo settings at the cursor position. Click to select the current tempo section";
}
