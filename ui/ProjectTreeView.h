#pragma once

#include "library/graphics/Path.h"
#include "library/gui/TreeView.h"

#include <functional>

/** The project list's tree: rows over the application's logo. */
class ProjectTreeView : public VOKA::TreeView
{
public:
    ProjectTreeView();
    ~ProjectTreeView() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void selectedRowsChanged(int lastRowSelected) override;

    /** Runs a change of the rows, or of the marked row, that follows the
        project manager rather than the user: whatever row ends up selected,
        no project is selected from it. */
    void withoutSelectingProjects(const std::function<void()>& change);

private:
    VOKA::Path logo;
    int followingDepth = 0;
};
