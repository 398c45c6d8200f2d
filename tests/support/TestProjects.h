#pragma once

#include "model/Project.h"

namespace testsupport
{

/** The folder of this test process's projects, removed when it ends. */
VOKA::File getTestProjectFolder();

/** A project with that id and name in the process's own project folder: it
    lives as long as the returned reference (or a copy of it). */
ProjectPtr makeTestProject(int projectId, const VOKA::String& name);

/** Adds an item with that item id to the project; the path may be relative
    to the project's folder or absolute. */
MediaObjectPtr addTestItem(Project& project, int itemId, const VOKA::String& type, const VOKA::String& name,
                           const VOKA::String& filePath = VOKA::String());

} // namespace testsupport
