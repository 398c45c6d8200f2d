#pragma once

#include "library/core/File.h"
#include "library/core/OwningArray.h"
#include "library/core/StringArray.h"
#include "misc/Task.h"
#include "model/Project.h"

#include <atomic>
#include <functional>
#include <map>

class Edit;
class Exportable;
class SimpleFileArchive;

/** Copies a project, or an edit with the used parts of its audio, into a
    folder, then optionally packs that folder into an archive. Runs on the
    main window's task thread. */
class Exporter : public Task
{
public:
    /** edit and newProject are null for a project export; archive is null for
        a folder export. The lists are the caller's and outlive the task. */
    Exporter(Edit* edit, const VOKA::File& destDir, const ProjectPtr& newProject, const ProjectPtr& sourceProject,
             double handleSeconds, bool completeFiles, int compression, SimpleFileArchive* archive,
             VOKA::OwningArray<VOKA::File>* filesToDelete, VOKA::StringArray* failures, bool includeLibraryFiles);
    ~Exporter() override;

    void run() override;
    float getProgress() override { return progress.load(); }

    /** Whether the export was told to stop before it ended. */
    bool wasStopped() const noexcept { return stopped.load(); }

    /** Test hook: asked with the progress at each step on the task thread;
        true acts as the user's cancel at that point. */
    static std::function<bool(float)>& stopCheckForTesting();

    /** Every file and folder this export made, in the order it made them. */
    const VOKA::StringArray& getCreatedPaths() const noexcept { return createdPaths; }

private:
    Edit* edit;
    std::atomic<float> progress { 0.0f };
    VOKA::File destDir;
    ProjectPtr newProject, sourceProject;
    double handleSeconds;
    bool completeFiles;
    int compression;
    SimpleFileArchive* archive;
    VOKA::OwningArray<VOKA::File>* filesToDelete;
    VOKA::StringArray* failures;
    bool includeLibraryFiles;
    bool warnedAboutSpace = false;
    std::atomic<bool> stopped { false };
    VOKA::StringArray createdPaths;

    bool stopping();
    void exportProject();
    void exportEdit();
    void addFilesToArchive();
    void addExportHistory(MediaObject& item, double start, double length) const;
    void noteCreated(const VOKA::File& f) { createdPaths.add(f.fullPath); }
    float share(float fraction) const { return archive != nullptr ? fraction * 0.5f : fraction; }
};
