#pragma once

#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "ui/StandardDialogueBox.h"

/** "Export": where a project or an edit goes (an archive or a folder), how
    much of the audio around the used parts an edit export keeps, and how an
    archive compresses it. */
class ExportDialogue : public StandardDialogueBox
{
public:
    /** item is null for a project export. */
    ExportDialogue(const MediaObjectPtr& item, const ProjectPtr& project, bool isProject);
    /** Keeps the folder as "lastExportDir". */
    ~ExportDialogue() override;

    void buildProperties();

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    const VOKA::StringArray& getExportTypes() const noexcept { return exportTypes; }
    const VOKA::StringArray& getHandleChoices() const noexcept { return handleChoices; }
    const VOKA::StringArray& getCompressionChoices() const noexcept { return compressionChoices; }
    VOKA::File getDestinationFile() const { return destinationFile; }
    VOKA::File getDestinationDir() const { return destinationDir; }

    /** The handle of each handle choice, in seconds (choice 0: whole files). */
    static double handleForChoice(int choice);
    /** The archive compression kind of each compression choice. */
    static int compressionForChoice(int choice);

private:
    VOKA::StringArray exportTypes, handleChoices, compressionChoices;
    int exportType = 0, handleChoice = 3, compressionChoice = 0;
    VOKA::File destinationFile, destinationDir;
    MediaObjectPtr item;
    ProjectPtr project;
    bool isProject;
    bool includeLibraryFiles = true;
    bool finished = false;
};

/** Runs the export dialogue for an edit item (nothing for other items). */
void showExportDialogueForItem(const MediaObjectPtr& item);
/** Runs the export dialogue for a whole project. */
void showExportDialogueForProject(const ProjectPtr& project);

/** The whole export on the message thread: checks the destination, runs the
    exporter as a modal task, removes what is temporary and reports files that
    could not be copied. An archive that was at the destination stays until
    the new one is complete; a stopped export removes only what it made. */
void exportItems(const MediaObjectPtr& item, const ProjectPtr& project, bool isProject, bool toArchive,
                 const VOKA::File& destination, bool completeFiles, double handleSeconds, int compressionChoice,
                 bool includeLibraryFiles);
