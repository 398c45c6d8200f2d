/*
 * Shows a numbered list of one clip's history lines, with a button to empty it and one to close.
 * The constructor copies the history from the item, and painting and row counts then use that copy
 * alone. Both buttons report to actionCallback, which either closes the window or starts clearing.
 * Clearing empties the copy and the item's metadata together, then updateContent brings the
 * controls into line.
 */
#include "model/HistoryViewComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "misc/ColourScheme.h"
#include "ui/StandardButton.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// Both captions double as the messages that actionCallback compares, so button and handler must
// share these constants.
const char* const clearText = "clear history";
const char* const okText = "ok";
const int warningIcon = 2;
const Colour listBackground(0xfff4f1e8);
} // namespace

HistoryViewComponent::HistoryViewComponent(const MediaObjectPtr& it) : item(it)
{
    // Set before any line is measured below, since the rows are drawn with this same font.
    font.setHorizontalScale(0.92f);

    clearButton = new StandardButton(clearText, SchemeColours::deleteButton, "clears the clip's history list");
    okButton = new StandardButton(okText, SchemeColours::actionButton, "");
    okButton->addShortcut(KeyPress::escapeKey, 0);
    for (auto* b : { clearButton, okButton })
    {
        addVisibleChild(b);
        b->addActionListener(this);
    }

    listBox = new SimpleListBox("lb", this);
    listBox->setRowHeight(17);
    listBox->setBackgroundColour(listBackground);
    addChildComponent(listBox);

    if (item != nullptr)
        history = item->getHistory();

    // Measures the same text that paintListBoxItem draws, so a change to one needs the other. A
    // widest line of 400 gives a window of 450; the limits are 350 and 1000.
    int widest = 300;
    for (int i = 0; i < history.getNumLines(); ++i)
        widest = std::max(widest, font.getStringWidth(String(i + 1) + ".  " + history.getLine(i, true)));
    setSize(std::min(1000, widest + 50), 200);
    updateContent();
}

HistoryViewComponent::~HistoryViewComponent() { deleteAllChildren(); }

void HistoryViewComponent::updateContent()
{
    listBox->updateContent();
    const bool any = history.getNumLines() > 0;
    listBox->setVisible(any);
    clearButton->setEnabled(any);
    repaint();
}

void HistoryViewComponent::resized()
{
    // At height 200 the list runs from 24 to 173, exactly where the button row starts.
    listBox->setBounds(4, 24, getWidth() - 8, getHeight() - 51);
    clearButton->setBounds(4, getHeight() - 27, 120, 23);
    okButton->setBounds(getWidth() - 124, getHeight() - 27, 120, 23);
}

void HistoryViewComponent::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::propertyPanelBackground);
    g.drawBevel(0, 0, getWidth(), getHeight(), 2, SchemeColours::propertyPanelBackground.brighter(0.5f),
                SchemeColours::propertyPanelBackground.darker(0.5f));
    g.setColour(SchemeColours::propertyPanelText);
    if (history.getNumLines() == 0)
    {
        g.setFont(font);
        g.drawText("(no history defined for this clip)", 0, 0, getWidth(), getHeight(), Justification::centred, true);
    }
    else
    {
        g.setFont(14.0f, Font::bold);
        g.drawText("Clip history:", 8, 4, getWidth() - 16, 20, Justification::centredLeft, true);
    }
}

int HistoryViewComponent::getNumRows() { return history.getNumLines(); }

void HistoryViewComponent::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool)
{
    g.fillAll(listBackground);
    g.setColour(Colours::black);
    g.setFont(font);
    g.drawText(String(row + 1) + ".  " + history.getLine(row, true), 4, 0, width - 4, height,
               Justification::centredLeft, true);
}

void HistoryViewComponent::actionCallback(const String& message)
{
    if (message == clearText)
        clearHistory();
    else if (message == okText)
    {
        // The modal state is ended only if there is one, but the window is hidden either way.
        if (isCurrentlyModal())
            exitModalState(0);
        setVisible(false);
    }
}

void HistoryViewComponent::clearHistory()
{
    if (!AlertWindow::showOkCancelBox(warningIcon, "Clear media history",
                                      "Are you sure you want to lose all this information?", "clear", "cancel"))
        return;

    // The copy goes first and updateContent runs last, so the list is hidden and the clear button
    // disabled from the emptied state.
    history.clear();
    if (item != nullptr)
        item->setMetadataValue("history", String());
    updateContent();
}
