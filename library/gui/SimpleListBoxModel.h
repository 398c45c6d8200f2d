/*
 * Declares a list box that leaves row count, drawing and reactions to a separate model. The list
 * and the row components it creates hold the same model pointer, taken at construction and not
 * replaced later, so the model must outlive them.
 */
#pragma once

#include "library/gui/ListBox.h"

namespace VOKA
{

class GraphicsContext;
class MouseEvent;

/** Supplies and paints the rows of a SimpleListBox. */
class SimpleListBoxModel
{
public:
    // Also the limit for painting: a row component at or past this count stays blank.
    virtual int getNumRows() = 0;
    virtual void paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected) = 0;
    virtual void listBoxItemClicked(int row, const MouseEvent& e);
    virtual void listBoxItemDoubleClicked(int row, const MouseEvent& e);
    virtual void selectedRowsChanged(int lastRowSelected);
    virtual void deleteKeyPressed(int lastRowSelected);
    virtual void returnKeyPressed(int lastRowSelected);

protected:
    // Protected, so a model cannot be deleted through this interface, only as its concrete type.
    virtual ~SimpleListBoxModel() = default;
};

/** A list box whose rows come from a model (not owned). */
class SimpleListBox : public ListBox
{
public:
    SimpleListBox(const String& name, SimpleListBoxModel* model);
    ~SimpleListBox() override;

    SimpleListBoxModel* getModel() const noexcept { return model; }

    Component* createRowComponent() override;
    void updateRowComponent(Component* rowComponent, int row, bool isSelected) override;
    int getNumRows() override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;

private:
    SimpleListBoxModel* model;
};

/** One row of a SimpleListBox, painted by the model. */
class SimpleListBoxRowComponent : public Component
{
public:
    SimpleListBoxRowComponent(SimpleListBox& owner, SimpleListBoxModel* model);
    ~SimpleListBoxRowComponent() override;

    // Set by SimpleListBox::updateRowComponent; -1 means no row is assigned yet, and paint then
    // draws nothing.
    int row = -1;
    bool isSelected = false;

    void paint(GraphicsContext& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;

private:
    SimpleListBox& owner;
    SimpleListBoxModel* model;
};

} // namespace VOKA
