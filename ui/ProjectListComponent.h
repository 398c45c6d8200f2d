#pragma once

#include "library/core/StringArray.h"
#include "library/gui/Component.h"

/** The projects screen's tree of projects, on its left. Until the project
    list is kept it shows its frame and records the project files and
    archives handed to it. */
class ProjectListComponent : public VOKA::Component
{
public:
    ProjectListComponent();
    ~ProjectListComponent() override;

    /** Project files and archives dropped on the window or named on the
        command line; opened once the project manager can open them. */
    void openDroppedFiles(const VOKA::StringArray& files);
    VOKA::StringArray getDroppedFiles() const { return droppedFiles; }

    /** Rebuilds the tree from the project manager. */
    void rebuild() { repaint(); }

    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::StringArray droppedFiles;
};
