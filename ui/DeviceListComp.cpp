/*
 * Lists the outputs open to a track and applies the chosen one to the tracks being edited. The
 * rows come from the first item alone, while the usage marks and the choice cover every item that
 * is a track. Clicks, double clicks and the return key all lead to chooseRow, which sets the
 * outputs, reads the rows again and repaints.
 */
#include "ui/DeviceListComp.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/gui/LookAndFeel.h"
#include "model/Edit.h"
#include "model/Track.h"

using namespace VOKA;

DeviceListComp::DeviceListComp(const Array<Selectable*>& items)
    : PropertyComponent("devices", "Selects the destination for this track's output$trackoutputselector", items)
{
    // The rows are read first so that names is filled by the time updateContent runs.
    fillRows();
    listBox = new SimpleListBox("devices", this);
    listBox->setRowHeight(18);
    listBox->setBackgroundColour(Colours::white.withAlpha(0.2f));
    addChildComponent(listBox);
    listBox->setVisible(true);
    listBox->updateContent();
}

DeviceListComp::~DeviceListComp() { deleteAllChildren(); }

void DeviceListComp::fillRows()
{
    // Cleared up front, so the list is empty when there are no items or the first one is not a
    // track.
    names.clear();
    isAudioRow.clear();
    isMidiRow.clear();
    const auto& items = getItems();
    if (!items.isEmpty())
        if (auto* t = dynamic_cast<Track*>(items[0]))
            t->getOutput().getPossibleOutputs(names, isAudioRow, isMidiRow);
}

void DeviceListComp::paint(GraphicsContext& g)
{
    g.setColour(Colours::black);
    g.setFont(Font(getHeight() * 0.065f, Font::plain));
    g.drawText("destination output for this track:", 4, 0, getWidth() - 8, getHeight() / 10, Justification::centredLeft,
               false);
}

void DeviceListComp::resized()
{
    // The top tenth stays free for the caption drawn in paint.
    if (listBox != nullptr)
        listBox->setBoundsRelative(0.0f, 0.1f, 1.0f, 0.9f);
}

int DeviceListComp::getNumRows() { return names.size(); }

// Returns 0 when no item uses the output, 1 when some do and 2 when all do. With three tracks, one
// user gives 1 and three give 2. An item that is not a track still adds to count, so the result
// then stays below 2.
int DeviceListComp::getRowUsage(int row) const
{
    if (row < 0 || row >= names.size())
        return 0;

    int users = 0, count = 0;
    for (auto* s : getItems())
    {
        ++count;
        if (auto* t = dynamic_cast<Track*>(s))
            users += t->getOutput().isOutputName(names[row], false) ? 1 : 0;
    }
    return users == 0 ? 0 : (users == count ? 2 : 1);
}

void DeviceListComp::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected)
{
    if (row < 0 || row >= names.size())
        return;

    if (isSelected)
        g.fillAll(Colours::white.withAlpha(0.7f));

    const float h = (float) height;
    const int usage = getRowUsage(row);
    if (usage > 0)
    {
        Path mark(getLookAndFeel().getStandardShape1(0.8f * h));
        mark.scaleToFit(2.0f, 0.1f * h, 0.8f * h, 0.8f * h, true);
        // Solid when every item uses this output, half transparent when only some do.
        g.setColour(Colours::black.withAlpha(usage == 2 ? 1.0f : 0.5f));
        g.fillPath(mark, AffineTransform());
    }

    // the outputs' and tracks' icons come from the main window, which has none yet
    const int x = (int) (0.8f * h) + 8;

    g.setColour(Colours::black);
    Font font(0.75f * h, Font::plain);
    font.setHorizontalScale(0.8f);
    g.setFont(font);
    // At a height of 18, x is 22 and the text starts at 42.
    g.drawText(names[row], x + height + 2, 0, width - (x + height + 2), height, Justification::centredLeft, true);
}

// A row outside the list, such as -1, changes nothing.
void DeviceListComp::chooseRow(int row)
{
    if (row < 0 || row >= names.size())
        return;

    const String name(names[row]);
    Edit* edit = nullptr;
    Array<Track*> tracks;
    for (auto* s : getItems())
        if (auto* t = dynamic_cast<Track*>(s))
        {
            tracks.add(t);
            if (edit == nullptr)
                edit = t->getEdit();
        }

    // The transactions begun before and after the loop make the changes to all the tracks one undo
    // step, separate from its neighbours. Without an edit the outputs are still set, but no
    // transaction is begun.
    if (edit != nullptr)
        edit->getUndoManager().beginNewTransaction(String());
    for (auto* t : tracks)
        t->getOutput().setOutputByName(name, true);
    if (edit != nullptr)
        edit->getUndoManager().beginNewTransaction(String());

    fillRows();
    if (listBox != nullptr)
        listBox->updateContent();
    repaint();
}

void DeviceListComp::listBoxItemClicked(int row, const MouseEvent&) { chooseRow(row); }

void DeviceListComp::listBoxItemDoubleClicked(int row, const MouseEvent&) { chooseRow(row); }

void DeviceListComp::returnKeyPressed(int lastRowSelected) { chooseRow(lastRowSelected); }
