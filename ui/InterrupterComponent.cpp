/*
 * Draws a translucent overlay with a panel holding a task name, a progress bar and, if asked for,
 * a cancel button. A timer polls the main window for the task's name and progress; nothing is
 * pushed to this component. The layout numbers are computed when the size changes and kept in
 * fields, which painting, the timer and the box getters then read. The bar's outline is painted by
 * the overlay, while its filling is a child component whose width follows the progress.
 */
#include "ui/InterrupterComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseCursor.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <algorithm>

using namespace VOKA;

namespace
{
const Colour progressGreen(0xff006400u);
const int cancelWidth = 100, cancelHeight = 22;

// Multiplies before dividing, so the fraction is lost only once: 45 percent of 250 is 11250 / 100
// = 112.
int percentOf(int size, int percent) { return size * percent / 100; }
} // namespace

//==============================================================================
ProgressBlockComp::ProgressBlockComp()
{
    // An opaque component has to cover its whole area, which holds because progressGreen has full
    // alpha.
    setOpaque(true);
    setMouseCursor(MouseCursor(MouseCursor::waitCursor));
}

ProgressBlockComp::~ProgressBlockComp() = default;

void ProgressBlockComp::paint(GraphicsContext& g) { g.fillAll(progressGreen); }

//==============================================================================
InterrupterComponent::InterrupterComponent(bool withCancel) : canCancel(withCancel)
{
    setName("interrupter");
    setMouseCursor(MouseCursor(MouseCursor::waitCursor));
    // The button and the block don't exist yet, so this sets only the text and bar numbers; the
    // null checks in resized() and placeProgressBlock() allow for that.
    resized();

    if (canCancel)
    {
        cancelButton = std::make_unique<StandardButton>("cancel", SchemeColours::actionButton, "");
        addVisibleChild(cancelButton.get());
        cancelButton->addActionListener(this);
        // Laid out again because the button now exists and needs its bounds.
        resized();
    }

    progressBlock = std::make_unique<ProgressBlockComp>();
    addVisibleChild(progressBlock.get());

    // Ticking once by hand fetches the name and progress now instead of one interval later.
    timerTick();
    startTimer(tickIntervalMs);
}

InterrupterComponent::~InterrupterComponent()
{
    // Stopped first, so that no tick is due while the children are being taken apart.
    stopTimer();
    if (cancelButton != nullptr)
    {
        cancelButton->removeActionListener(this);
        // Members are destroyed before the Component base, so the children are unlinked here while
        // both sides still exist.
        removeChildComponent(cancelButton.get());
    }
    if (progressBlock != nullptr)
        removeChildComponent(progressBlock.get());
}

Rectangle InterrupterComponent::getTextBox() const { return Rectangle(textX, textY, textW, textH); }

Rectangle InterrupterComponent::getProgressBarBox() const { return Rectangle(barX, barY, barW, barHeight); }

void InterrupterComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    textX = percentOf(w, 25);
    textY = percentOf(h, 45);
    textW = percentOf(w, 50);
    textH = percentOf(h, 15);
    barX = percentOf(w, 30);
    barY = percentOf(h, 50);
    barW = percentOf(w, 40);

    if (cancelButton != nullptr)
        cancelButton->setBounds(w / 2 - cancelWidth / 2, percentOf(h, 55) - cancelHeight / 2, cancelWidth,
                                cancelHeight);
    // The block's bounds derive from the bar's, so it must follow them, using the last progress
    // read.
    placeProgressBlock();
}

void InterrupterComponent::placeProgressBlock()
{
    if (progressBlock == nullptr)
        return;

    // NaN reads as nothing done
    const float fraction = progress > 0.0f ? std::min(progress, 1.0f) : 0.0f;
    // Inset by 2 pixels on each side to stay clear of the outline: a bar 200 wide at progress 0.5
    // gets a block (200 - 4) * 0.5 = 98 wide and 23 - 4 = 19 high.
    progressBlock->setBounds(barX + 2, barY + 2, (int) ((float) (barW - 4) * fraction), barHeight - 4);
}

void InterrupterComponent::timerTick()
{
    if (mainWindow == nullptr)
        return;

    const String name(mainWindow->getCurrentTaskName());
    // The name is repainted only when it changes, and then only its panel, not the whole overlay.
    if (name != taskName)
    {
        taskName = name;
        repaintArea(textX, textY, textW, textH);
    }

    progress = mainWindow->getCurrentTaskProgress();
    placeProgressBlock();
}

void InterrupterComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll(Colours::grey.withAlpha(0.7f));

    g.setColour(Colours::white.withAlpha(0.5f));
    g.fillRect(textX, textY, textW, textH);

    g.setColour(Colours::black);
    g.setFont(15.0f, Font::plain);
    g.drawTextFitted(taskName, percentOf(w, 26), percentOf(h, 45), percentOf(w, 48), percentOf(h, 5),
                     Justification::centred, 2, 0.7f);

    g.setColour(progressGreen);
    g.drawRect(barX, barY, barW, barHeight, 1);
}

bool InterrupterComponent::filesDropped(const StringArray&, int, int) { return true; }

void InterrupterComponent::actionCallback(const String&)
{
    if (mainWindow == nullptr)
        return;

    // The message isn't examined, as the cancel button is the only source this class registers
    // with.
    mainWindow->stopAllTasks();
    mainWindow->toFront(true);
}
