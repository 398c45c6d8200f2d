/*
 * Draws the logo over the tree's own background and answers a new selection by posting a command
 * to the selected row. A depth count mutes that answer while withoutSelectingProjects runs a
 * change.
 */
#include "ui/ProjectTreeView.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/ProjectListTreeComponent.h"

using namespace VOKA;

ProjectTreeView::ProjectTreeView() : TreeView("treeview") {}

ProjectTreeView::~ProjectTreeView() = default;

void ProjectTreeView::paint(GraphicsContext& g)
{
    TreeView::paint(g);
    g.setColour(SchemeColours::projectListLogo);
    g.fillPath(logo, AffineTransform::identity);
    g.setColour(SchemeColours::projectListOutline);
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void ProjectTreeView::resized()
{
    TreeView::resized();
    // Fetched afresh on each resize, so scaling starts from the original shape and does not build
    // up.
    logo = MainWindow::getLogoShape();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w > 0 && h > 0)
        logo.scaleToFit(0.05f * w, 0.05f * h, 0.15f * w, 0.9f * h, true);
}

void ProjectTreeView::selectedRowsChanged(int lastRowSelected)
{
    // A row selected while the tree follows the project manager would
    // otherwise select its project anew, or another project that a rebuild
    // moved into that row.
    if (followingDepth > 0)
        return;
    if (auto* row = dynamic_cast<ProjectListTreeComponent*>(getItemComponentForRow(lastRowSelected)))
        row->postCommand(ProjectListTreeComponent::selectFromTreeCommand);
}

void ProjectTreeView::withoutSelectingProjects(const std::function<void()>& change)
{
    // The destructor lowers the depth even when the change throws. A count, unlike a flag, allows
    // nesting: when an inner call ends the depth goes from 2 to 1 and selections stay muted.
    struct Following
    {
        int& depth;
        ~Following() { --depth; }
    } following { ++followingDepth };
    change();
}
