#pragma once

#include "model/Project.h"

namespace testsupport
{

/** Fills the project manager with projects held in memory, since tests have
    no project files on disk: the project lives as long as the returned
    reference (or a copy of it). Its folder is a fresh one of its own (inside
    the test's TempHome when one is alive) that exists from the start and is
    removed with the project. */
ProjectPtr makeTestProject(int projectId, const VOKA::String& name);

/** Adds an item with that item id to the project; the path may be relative
    to the project's folder or absolute. */
MediaObjectPtr addTestItem(Project& project, int itemId, const VOKA::String& type, const VOKA::String& name,
                           const VOKA::String& filePath = VOKA::String());

} // namespace testsupport
