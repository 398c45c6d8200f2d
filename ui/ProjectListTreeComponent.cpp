/*
 * Draws one row of the project tree and turns mouse actions on it into selecting, the context
 * menu, dragging, file imports and moving projects. A press only posts a command, and
 * handleCommand selects later, because selecting can replace the row. While another row is dragged
 * over this one, itemDragMove sets two drop flags; paint shows them as a line or a box, and
 * itemDropped works out the new place from them.
 */
#include "ui/ProjectListTreeComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"
#include "ui/ProjectListNode.h"

#include <algorithm>

using namespace VOKA;

ProjectListTreeComponent::ProjectListTreeComponent(const ProjectPtr& p, const String& name, const String& tip,
                                                   ProjectListNode* n, int width, int rowHeight)
    : Component(name), project(p), font(0.65f * (float) rowHeight, Font::plain), text(name), tipText(tip), node(n)
{
    font.setHorizontalScale(0.92f);
    // Bold rows are the widest a row's text gets.
    Font measure(font);
    measure.setBold(true);

    const int iconWidth = rowHeight;
    // The width from the left edge that holds the icon, the text and some spare room. It also
    // bounds the red highlight and the part of the row a drag can start from.
    textExtent = std::min(width - 2, measure.getStringWidth(text) + iconWidth + 20);

    // Too narrow: drop leading path parts one at a time behind "...", and
    // when even that does not fit, show the last part alone.
    while (measure.getStringWidth(text) > textExtent - iconWidth - 10)
    {
        // Skipping the dots and slashes removes the prefix the last pass added, so each pass loses
        // one more part: "lib/drums/kicks" becomes ".../drums/kicks", then ".../kicks", then
        // "kicks", where no slash is left and the loop ends.
        int start = 0;
        while (start < text.length() && (text[start] == '.' || text[start] == '/'))
            ++start;
        text = text.substring(start);

        const int slash = text.indexOfChar('/');
        if (slash < 0)
            break;
        text = "..." + text.substring(slash);
        textExtent = std::min(textExtent - 2, measure.getStringWidth(text) + iconWidth + 20);
    }

    setSize(std::max(textExtent, width - 16), rowHeight);
    setMouseCursor(MouseCursor(MouseCursor::pointingHandCursor));

    if (mainWindow != nullptr)
        mainWindow->addListener(this);
}

ProjectListTreeComponent::~ProjectListTreeComponent()
{
    if (mainWindow != nullptr)
        mainWindow->removeListener(this);
}

// paint asks the main window for the selection and the shown project each time, so a repaint is
// enough to follow a change.
void ProjectListTreeComponent::changeCallback(void*) { repaint(); }

bool ProjectListTreeComponent::isThisRowSelected() const
{
    if (mainWindow == nullptr)
        return false;
    // A project's row stands for the project and a folder's row for its node, the same objects
    // that handleCommand selects.
    if (project != nullptr)
        return mainWindow->isSelected(project.get());
    return node != nullptr && mainWindow->isSelected(node);
}

void ProjectListTreeComponent::paintIcon(GraphicsContext& g, int x, int y, int size) const
{
    const float s = (float) size;
    const float fx = (float) x, fy = (float) y;
    if (project != nullptr)
    {
        // a page with its corner turned down and two level bars
        g.setColour(Colours::white.withAlpha(0.9f));
        // All measures are fractions of size, so the icon grows with the row: at size 20 the page
        // is 12 by 16, set in by 4 and 2.
        g.fillRect(fx + 0.2f * s, fy + 0.1f * s, 0.6f * s, 0.8f * s);
        g.setColour(SchemeColours::projectListText);
        g.drawRect(x + (int) (0.2f * s), y + (int) (0.1f * s), (int) (0.6f * s), (int) (0.8f * s), 1);
        g.fillRect(fx + 0.3f * s, fy + 0.4f * s, 0.12f * s, 0.4f * s);
        g.fillRect(fx + 0.5f * s, fy + 0.25f * s, 0.12f * s, 0.55f * s);
    }
    else
    {
        // a folder with its tab
        g.setColour(Colour(0xFFE8B84Au));
        g.fillRoundedRectangle(fx + 0.08f * s, fy + 0.2f * s, 0.35f * s, 0.2f * s, 0.05f * s);
        g.fillRoundedRectangle(fx + 0.08f * s, fy + 0.3f * s, 0.84f * s, 0.55f * s, 0.08f * s);
        g.setColour(Colour(0xFF9A7422u));
        g.drawLine(fx + 0.08f * s, fy + 0.85f * s, fx + 0.92f * s, fy + 0.85f * s, 1.0f);
    }
}

void ProjectListTreeComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();

    if (isThisRowSelected())
    {
        g.setColour(Colours::red.withSaturation(0.5f));
        g.fillRect(0, 0, textExtent, h);
    }

    paintIcon(g, 2, 0, h);
    const int x = h + 6;

    Font f(font);
    // Folders are always bold, a project only while the media list shows it. The constructor
    // measured in bold, so the switch does not need a new layout.
    f.setBold(project == nullptr || (mainWindow != nullptr && mainWindow->isMediaListShowingProject(project.get())));
    g.setColour(SchemeColours::projectListText);
    g.setFont(f);

    // The row can reach past its parent's edge, so the text stops 16 before that edge: a row 300
    // wide at x 40 in a parent 320 wide gives 264.
    int right = w;
    if (auto* parent = getParentComponent())
        right = std::min(w, parent->getWidth() - getX() - 16);
    g.drawText(text, x, 0, right - x - 2, h, Justification(Justification::centredLeft), true);

    // Both flags mean a drop into this folder, drawn as a box; one alone means a place before or
    // after this project, drawn as a line.
    if (dropAbove && dropBelow)
    {
        g.setColour(Colours::red);
        g.drawRect(0, 0, w, h, 2);
    }
    else if (dropAbove || dropBelow)
    {
        g.setColour(Colours::black);
        g.fillRect(0, dropAbove ? 0 : h - 2, w, 2);
    }
}

void ProjectListTreeComponent::mouseDown(const MouseEvent& e)
{
    // A press to the right of the text still selects the row but cannot start a drag.
    pressedOnText = e.x < textExtent;
    dragStarted = false;
    postCommand(e.mods.isPopupMenu() ? selectAndShowMenuCommand : selectCommand);
}

void ProjectListTreeComponent::mouseDrag(const MouseEvent& e)
{
    // Folders cannot be dragged, and the pointer must move more than 5 so that an unsteady click
    // is not taken for a drag. dragStarted allows one drag for each press.
    if (project == nullptr || !pressedOnText || dragStarted || e.getDistanceFromDragStart() <= 5)
        return;
    dragStarted = true;
    if (mainWindow != nullptr)
        mainWindow->startDragging("project", this);
}

void ProjectListTreeComponent::handleCommand(int commandId)
{
    // The range test relies on the command ids being consecutive, with selectAndShowMenuCommand
    // inside the range.
    if (commandId < selectCommand || commandId > selectFromTreeCommand || mainWindow == nullptr)
        return;

    // Selecting changes the project, whose node then makes a new row
    // component: this one may be gone afterwards, the node stays unless the
    // whole tree was rebuilt.
    ProjectListNode* const n = node;
    if (project != nullptr)
    {
        const ProjectPtr p(project);
        ProjectManager::getInstance()->setSelectedProject(p);
        mainWindow->select(p.get(), false);
    }
    else if (n != nullptr)
    {
        mainWindow->select(n, false);
    }

    // Uses only the parameter and the local n, as this row may be gone; isValid comes before the
    // call because the node may be gone too.
    if (commandId == selectAndShowMenuCommand && n != nullptr && Selectable::isValid(n))
        n->showPopupMenu();
}

bool ProjectListTreeComponent::filesDropped(const StringArray& files, int, int)
{
    if (project == nullptr)
        return false;

    const ProjectPtr p(project);
    if (mainWindow != nullptr)
        mainWindow->toFront(true);
    // as a plain click would: the project is shown once the import is done
    postCommand(selectCommand);

    RefCountedArray<MediaObject> imported;
    // The result says whether anything was imported, not whether every file was.
    p->importFiles(files, imported);
    return imported.size() > 0;
}

//==============================================================================
void ProjectListTreeComponent::itemDragEnter(const String& description, Component* source, int x, int y)
{
    itemDragMove(description, source, x, y);
}

void ProjectListTreeComponent::itemDragMove(const String& description, Component*, int, int y)
{
    // itemDropped goes by the flags and not by the description, so other kinds of drag must not
    // set them here.
    if (description != "project")
        return;

    // A folder takes a drop anywhere on its row, so both flags are set. On a project the half
    // decides: at height 20, y 9 is above and y 10 below.
    const bool above = project == nullptr || y < getHeight() / 2;
    const bool below = project == nullptr || !above;
    if (above != dropAbove || below != dropBelow)
    {
        dropAbove = above;
        dropBelow = below;
        repaint();
    }
}

void ProjectListTreeComponent::itemDragExit(const String&, Component*)
{
    dropAbove = dropBelow = false;
    repaint();
}

void ProjectListTreeComponent::itemDropped(const String&, Component* source, int, int)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    if (dropAbove || dropBelow)
    {
        // Kept before the flags are cleared, since the index below still needs to know the side.
        const bool below = dropBelow;
        dropAbove = dropBelow = false;
        repaint();

        auto* sourceRow = dynamic_cast<ProjectListTreeComponent*>(source);
        const ProjectPtr moved(sourceRow != nullptr ? sourceRow->getProject() : ProjectPtr());
        if (moved != nullptr)
        {
            auto* pm = ProjectManager::getInstance();
            ProjectFolder* from = pm->findFolderContainingProject(moved->getProjectId());
            ProjectFolder* to = nullptr;
            // A drop on a folder leaves this at 0, the front of its projects.
            int index = 0;

            if (project == nullptr)
            {
                to = node != nullptr ? node->getFolder() : nullptr;
            }
            else if ((to = pm->findFolderContainingProject(project->getProjectId())) != nullptr)
            {
                // The index counts places with the moved project taken out, hence the step back
                // when it lay earlier in the same folder. In A B C D, dropping A below C gives 2 +
                // 1 = 3, then 2, which makes B C A D; dropping D above B gives 1 and needs no step
                // back.
                index = to->indexOfProject(*project) + (below ? 1 : 0);
                if (to == from && from->indexOfProject(*moved) < index)
                    --index;
            }

            // Without both folders nothing is moved, but the list is still refreshed.
            if (from != nullptr && to != nullptr)
                pm->moveProject(moved, *from, *to, index);
            // the rebuild deletes this row: nothing of it is used after here
            if (mainWindow != nullptr)
                mainWindow->refreshProjectList();
        }
    }

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}
