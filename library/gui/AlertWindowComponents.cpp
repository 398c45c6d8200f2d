/*
 * The button, text field and progress bar that an alert is built from. The text field draws an
 * outline over its base painting and passes return and escape on as new key presses without
 * modifiers. The progress bar polls a shared atomic from its timer and paints from a private copy
 * clamped to 0..1.
 */
#include "library/gui/AlertWindowComponents.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"

namespace VOKA
{

AlertWindowTextButton::AlertWindowTextButton(const String& text, int returnValue_)
    : TextButton(text, Colours::black, Colour(0xAAAFBFCCu), Colours::black), returnValue(returnValue_)
{}

AlertWindowTextButton::~AlertWindowTextButton() = default;

//==============================================================================
AlertWindowTextEditor::AlertWindowTextEditor(const String& name) : TextEditor(name) {}

AlertWindowTextEditor::~AlertWindowTextEditor() = default;

void AlertWindowTextEditor::paint(GraphicsContext& g)
{
    TextEditor::paint(g);
    g.setColour(Colours::black.withAlpha(0.4f));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

// The qualified call bypasses any keyPressed override in TextEditor, so the key doesn't come back
// into the field.
void AlertWindowTextEditor::returnPressed() { Component::keyPressed(KeyPress(KeyPress::returnKey, ModifierKeys())); }

void AlertWindowTextEditor::escapePressed() { Component::keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys())); }

//==============================================================================
AlertWindowProgressBar::AlertWindowProgressBar(std::atomic<double>& progress_)
    : Component("_progressbar_"), progress(&progress_), currentValue(clampToUnit(progress_.load()))
{
    startTimer(100);
}

AlertWindowProgressBar::~AlertWindowProgressBar() { stopTimer(); }

void AlertWindowProgressBar::paint(GraphicsContext& g)
{
    getLookAndFeel().drawProgressBar(g, 0, 0, getWidth(), getHeight(), (float) currentValue);
}

void AlertWindowProgressBar::timerTick()
{
    // Loaded once per tick, so the comparison and the stored copy use the same number even if
    // another thread writes in between.
    const double value = progress->load();
    if (value == currentValue)
        return;

    currentValue = clampToUnit(value);
    repaint();
}

} // namespace VOKA
