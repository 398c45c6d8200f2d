#include "ui/ProjectListComponent.h"

#include "library/core/Logger.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/ProjectManager.h"

using namespace VOKA;

ProjectListComponent::ProjectListComponent() : Component("project list") {}

ProjectListComponent::~ProjectListComponent() = default;

void ProjectListComponent::openDroppedFiles(const StringArray& files)
{
    for (int i = 0; i < files.size(); ++i)
    {
        droppedFiles.add(files[i]);
        Logger::writeToLog("project to open: " + files[i]);

        const File file(files[i]);
        if (isProjectFile(file))
            ProjectManager::getInstance()->loadProject(file, true, true, nullptr);
        else if (isArchiveFile(file))
            ProjectManager::getInstance()->unpackArchive(file);
    }
}

void ProjectListComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::projectListBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 6.0f);
    g.setColour(SchemeColours::projectListOutline);
    g.drawRect(0, 0, getWidth(), getHeight(), 1);

    g.setColour(SchemeColours::projectListText);
    g.setFont(15.0f, Font::bold);
    g.drawText("projects", 10, 6, getWidth() - 20, 20, Justification::centredLeft, true);
    g.setFont(13.0f, 0);
    g.setColour(SchemeColours::projectListText.withAlpha(0.6f));
    g.drawText("(no projects)", 10, 30, getWidth() - 20, 20, Justification::centredLeft, true);
}
