/*
 * Builds a popup list of projects at the mouse, flips ticks as rows are clicked and gives the
 * unticked ids to the search panel from the destructor. Names, ids and ticks run in parallel,
 * indexed by list row, with the two command rows first. A key, a lost focus, a blocked click and a
 * close request all end in close(), which acts once and does not delete the panel. A non-null
 * owner must therefore outlive the panel, not just its time on the screen.
 */
#include "ui/ProjectPanel.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/AffineTransform.h"
#include "library/gui/LookAndFeel.h"
#include "misc/ColourScheme.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"
#include "ui/SearchComponent.h"

#include <algorithm>

using namespace VOKA;

ProjectPanel::ProjectPanel(SearchComponent* ownerPanel, const Array<int>& excludedIds)
    : Component("project selector"), owner(ownerPanel)
{
    // These two go in first so that the first project lands on firstProjectRow, 2. Their negative
    // ids only fill the slots: getExcludedIds starts at row 2 and cannot return them.
    rowNames.add("(select all)");
    rowIds.add(-1);
    rowNames.add("(select none)");
    rowIds.add(-2);

    // the projects in the order a search visits them
    Array<int> ids;
    StringArray names;
    auto* manager = ProjectManager::getInstance();
    manager->getActiveProjects().collectProjects(ids, names);
    manager->getLibraryProjects().collectProjects(ids, names);
    for (int i = 0; i < ids.size(); ++i)
    {
        // The size is the index of the row about to be added, so the bit is set before the name
        // goes in. For the first project the size is 2 and bit 2 is set; after the add it would be
        // 3.
        ticked.setBit(rowNames.size(), !excludedIds.contains(ids[i]));
        rowNames.add(names[i]);
        rowIds.add(ids[i]);
    }

    list = std::make_unique<SimpleListBox>("projects", this);
    list->setRowHeight(rowHeight);
    list->setBackgroundColour(Colour());
    list->setAcceptsKeyboardFocus(false);
    addVisibleChild(list.get());

    tickShape = getLookAndFeel().getStandardShape1(30.0f);
    crossShape = getLookAndFeel().getStandardShape2(30.0f);

    setOpaque(true);
    setAcceptsKeyboardFocus(true);
    // Ten projects make 12 rows and 12 * 18 + 30 = 246 pixels. From 32 rows on the height stays at
    // 600.
    const int h = std::min(600, rowNames.size() * rowHeight + 30);
    // Subtracting the height puts the bottom edge at the mouse, so the panel opens upwards.
    setBounds(getMouseXScreen(), getMouseYScreen() - h, 320, h);
    addToDesktop(8);
    setVisible(true);
    takeKeyboardFocus();
}

ProjectPanel::~ProjectPanel()
{
    if (owner != nullptr)
        owner->setExcludedProjectIds(getExcludedIds());
    if (isOnDesktop())
        removeFromDesktop();
}

Array<int> ProjectPanel::getExcludedIds() const
{
    Array<int> excluded { 8 };
    for (int row = firstProjectRow; row < rowNames.size(); ++row)
        if (!ticked[row])
            excluded.add(rowIds[row]);
    return excluded;
}

void ProjectPanel::close()
{
    if (closed)
        return;
    // Set before the steps below: if one of them takes the focus away, focusLost calls close()
    // again and that call returns at once.
    closed = true;
    exitModalState(0);
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
    if (mainWindow != nullptr)
        mainWindow->takeKeyboardFocus();
}

void ProjectPanel::clickRow(int row)
{
    if (row == selectAllRow)
    {
        for (int r = firstProjectRow; r < rowNames.size(); ++r)
            ticked.setBit(r);
    }
    else if (row == selectNoneRow)
    {
        ticked.clear();
    }
    else if (row >= firstProjectRow && row < rowNames.size())
    {
        ticked.setBit(row, !ticked[row]);
    }
    list->repaint();
    repaint();
}

void ProjectPanel::listBoxItemClicked(int row, const MouseEvent&) { clickRow(row); }

void ProjectPanel::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool)
{
    if (row < 0 || row >= rowNames.size())
        return;

    const bool commandRow = row < firstProjectRow;
    g.setFont(0.8f * (float) height, commandRow ? Font::bold : Font::plain);

    if (commandRow)
    {
        g.setColour(Colours::black);
    }
    else
    {
        const bool on = ticked[row];
        g.setColour(on ? Colour(0xFF006400u) : Colour(0xFF8B0000u));
        // A copy, because scaleToFit changes the path and the member has to keep its shape for
        // other rows.
        Path mark(on ? tickShape : crossShape);
        // In a row 312 wide and 18 high the mark gets a box 31.2 by 10.8 at y 4.5, which ends
        // before the name's start at 312 / 8 = 39.
        mark.scaleToFit(0.0f, 0.25f * (float) height, 0.1f * (float) width, 0.6f * (float) height, true);
        g.fillPath(mark, AffineTransform::identity);
    }

    const int x = width / 8;
    g.drawText(rowNames[row], x, 0, width - x, height, Justification(Justification::centredLeft), true);
}

void ProjectPanel::paint(GraphicsContext& g)
{
    const Colour background(SchemeColours::menuBackground);
    g.fillAll(background);
    g.setColour(background.blendedOver(background.blackOrWhiteContrast().withAlpha(0.4f)));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void ProjectPanel::keyPressed(const KeyPress&) { close(); }

void ProjectPanel::focusLost()
{
    Component* focused = getFocusedComponent();
    if (focused != this && !isParentOf(focused))
        close();
}

void ProjectPanel::resized() { list->setBounds(4, 4, std::max(0, getWidth() - 8), std::max(0, getHeight() - 8)); }

void ProjectPanel::modalInputBlocked() { close(); }

void ProjectPanel::closeRequested() { close(); }
