#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/gui/TreeView.h"

/** The one tree of filter types every filter chooser shows, kept for the
    whole run so that its folders stay open or closed between uses. */
class FilterTree : public VOKA::TreeView, public VOKA::DeletedAtShutdown
{
public:
    FilterTree();
    ~FilterTree() override;
};
