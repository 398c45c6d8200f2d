#pragma once

#include "library/core/File.h"
#include "library/core/String.h"

class Project;

/**
    A maintenance tool that turns text listings of sound-effect CDs into
    library projects: one project per listing, one wave item per sound with
    its CD, track and index in the item's history and its categories in the
    item's metadata, and the table of 100 sound-effect categories in the
    project's "categories" block. It reports on standard output.
*/

/** One TAB-separated line of a listing. */
struct SoundEffectListing
{
    explicit SoundEffectListing(const VOKA::String& line);

    VOKA::String name;
    VOKA::String description;
    VOKA::String fileStem;
    double lengthSeconds = 0.0;
    VOKA::String cdName;
    int track = 1;
    int index = 1;
    VOKA::String categories;
    int key = 0; // equal keys are duplicates

    /** "name - description  cd cdName/track/index", as the report prints it. */
    VOKA::String toReportLine() const;
};

/** Field index of a TAB-separated line, trimmed; empty past its end. */
VOKA::String getTabSeparatedField(const VOKA::String& line, int index);

/** The 100 "catAB=Top/Sub;" entries of the category table. */
VOKA::String getSoundEffectCategoryTable();

/** The id a listing's project gets from its name; never 0 ("no project"). */
int getSoundEffectLibraryProjectId(const VOKA::String& name);

/** A library project for every "*.txt" listing below listingDir, into projectDir. */
void buildSoundEffectLibraries(const VOKA::String& listingDir, const VOKA::String& projectDir);

/** Builds one project file from a listing's text, replacing the file. */
void buildSoundEffectLibraryProject(const VOKA::String& name, int projectId, const VOKA::File& projectFile,
                                    const VOKA::String& listingText);

/** Adds the line's item (nothing without a file stem). */
void addSoundEffectItem(const SoundEffectListing& line, Project& project);
