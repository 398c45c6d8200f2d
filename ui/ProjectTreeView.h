#pragma once

#include "library/graphics/Path.h"
#include "library/gui/TreeView.h"

/** The project list's tree: rows over the application's logo. */
class ProjectTreeView : public VOKA::TreeView
{
public:
    ProjectTreeView();
    ~ProjectTreeView() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void selectedRowsChanged(int lastRowSelected) override;

private:
    VOKA::Path logo;
};
