/*
 * Connects a ListBox to a model that supplies its rows. Row components are bound to a row through
 * updateRowComponent and can be rebound, so a component's row number is only its current one.
 * Painting and clicks go from the row component to the model, while selection changes go through
 * the list, which forwards its own callbacks. Each forward checks for a null model, which makes an
 * empty list.
 */
#include "library/gui/SimpleListBoxModel.h"

#include "library/gui/MouseEvent.h"

namespace VOKA
{

// Only the row count and the painting are required of a model; these events do nothing unless
// overridden.
void SimpleListBoxModel::listBoxItemClicked(int, const MouseEvent&) {}
void SimpleListBoxModel::listBoxItemDoubleClicked(int, const MouseEvent&) {}
void SimpleListBoxModel::selectedRowsChanged(int) {}
void SimpleListBoxModel::deleteKeyPressed(int) {}
void SimpleListBoxModel::returnKeyPressed(int) {}

//==============================================================================
SimpleListBox::SimpleListBox(const String& name, SimpleListBoxModel* m) : ListBox(name), model(m) {}

SimpleListBox::~SimpleListBox() = default;

Component* SimpleListBox::createRowComponent() { return new SimpleListBoxRowComponent(*this, model); }

void SimpleListBox::updateRowComponent(Component* rowComponent, int row, bool isSelected)
{
    // The cast skips null and any component of another type.
    if (auto* r = dynamic_cast<SimpleListBoxRowComponent*>(rowComponent))
    {
        r->row = row;
        r->isSelected = isSelected;
        r->repaint();
    }
}

int SimpleListBox::getNumRows() { return model != nullptr ? model->getNumRows() : 0; }

void SimpleListBox::selectedRowsChanged(int last)
{
    if (model != nullptr)
        model->selectedRowsChanged(last);
}

void SimpleListBox::returnKeyPressed(int last)
{
    if (model != nullptr)
        model->returnKeyPressed(last);
}

void SimpleListBox::deleteKeyPressed(int last)
{
    if (model != nullptr)
        model->deleteKeyPressed(last);
}

//==============================================================================
SimpleListBoxRowComponent::SimpleListBoxRowComponent(SimpleListBox& ownerList, SimpleListBoxModel* m)
    : owner(ownerList), model(m)
{}

SimpleListBoxRowComponent::~SimpleListBoxRowComponent() = default;

void SimpleListBoxRowComponent::paint(GraphicsContext& g)
{
    // Rows past the end show nothing.
    if (model != nullptr && row >= 0 && row < model->getNumRows())
        model->paintListBoxItem(row, g, getWidth(), getHeight(), isSelected);
}

void SimpleListBoxRowComponent::mouseDown(const MouseEvent& e)
{
    // Ctrl or Command is tested first, so it wins when Shift is held as well.
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        owner.flipRowSelection(row);
    else if (e.mods.isShiftDown())
        owner.selectRangeFromLastSelected(row);
    else
        owner.selectRow(row, false, true);

    // Told last, after the list has been asked to change the selection.
    if (model != nullptr)
        model->listBoxItemClicked(row, e);
}

void SimpleListBoxRowComponent::mouseDoubleClick(const MouseEvent& e)
{
    if (model != nullptr)
        model->listBoxItemDoubleClicked(row, e);
}

} // namespace VOKA
