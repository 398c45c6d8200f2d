// The project material an edit's clips and filters use: finding it, importing
// what the edit borrows from other projects, and caching slow files.

#include "model/Edit.h"

#include "filters/AudioFilter.h"
#include "library/gui/AlertWindow.h"
#include "model/CacheSlowFilesTask.h"
#include "model/Clip.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"

using namespace VOKA;

namespace
{
const int warningIcon = 2, errorIcon = 2;

// Searches from the back and gives -1 when the id is absent. importExternalClips relies on that -1
// to tell the project's own material from the borrowed.
int lastIndexOf(const Array<MediaId>& ids, const MediaId& id)
{
    for (int i = ids.size(); --i >= 0;)
        if (ids[i] == id)
            return i;
    return -1;
}

// Filters that use project material take the interface on; the rest have nothing to list.
void addExportableFilters(const FilterList* list, Array<Exportable*>& result)
{
    if (list != nullptr)
        for (int i = list->size(); --i >= 0;)
            if (auto* e = dynamic_cast<Exportable*>(list->getFilter(i)))
                result.add(e);
}

// One reading of the material an exportable uses, taken when the object is built. The position of
// an id in ids is also the section number that moveContentBy expects, so the order must not be
// changed.
struct Sections
{
    Array<MediaId> ids;
    Array<double> starts, lengths;

    explicit Sections(Exportable& e) { e.addSourceSections(ids, starts, lengths); }
};
} // namespace

// Appends to result without clearing it: the clips, the filters on each clip and the filters on
// each track, from the last track to the first. The pointers are plain ones and hold no reference,
// so the list must be used before clips or filters are removed.
void Edit::getAllExportables(Array<Exportable*>& result) const
{
    for (int t = tracks.size(); --t >= 0;)
    {
        Track* track = tracks[t];
        for (int c = track->getNumClips(); --c >= 0;)
        {
            Clip* clip = track->getClip(c);
            result.add(clip);
            addExportableFilters(clip->getFilterList(), result);
        }
        addExportableFilters(&track->getFilterList(), result);
    }
}

bool Edit::usesMediaObject(const MediaId& id) const
{
    Array<Exportable*> exportables;
    getAllExportables(exportables);

    for (auto* e : exportables)
        if (Sections(*e).ids.contains(id))
            return true;
    return false;
}

// Works in three passes: collect the foreign ids, create an item in this project for each, then
// point the users at the new items. The return value counts the distinct foreign ids found, not
// the successes: with three found and one missing it shows the warning and still returns 3.
int Edit::importExternalClips(bool repointClips)
{
    Array<Exportable*> exportables;
    getAllExportables(exportables);

    auto project = getProject();
    // An edit without a project can still tell which ids are foreign, but nothing can be imported
    // then, so any foreign id leads to the warning below.
    const int ownProjectId = project != nullptr ? project->getProjectId() : projectItemId.getProjectId();

    Array<MediaId> externalIds;
    for (int i = exportables.size(); --i >= 0;)
    {
        const Sections s(*exportables[i]);
        for (int j = s.ids.size(); --j >= 0;)
        {
            const MediaId id = s.ids[j];
            // Each foreign id is kept once, so material shared by ten clips is imported once and
            // all ten are pointed at the same new item.
            if (id.getProjectId() != ownProjectId && !externalIds.contains(id))
                externalIds.add(id);
        }
    }

    Array<MediaId> newIds;
    int numImported = 0;
    for (int e = 0; e < externalIds.size(); ++e)
    {
        const MediaId id = externalIds[e];
        MediaObjectPtr newItem;
        if (auto found = ProjectManager::getInstance()->findMediaObject(id); found != nullptr && project != nullptr)
        {
            newItem = project->createNewItem(found->getStoredFile(), found->getType(), found->getName(),
                                             found->getDescription(), false);
            if (newItem != nullptr)
            {
                ++numImported;
                newItem->copyNameAndDescriptionFrom(*found);
            }
        }
        // A failed import adds an invalid id rather than nothing, because newIds must stay in step
        // with externalIds: the same index is used for both when repointing.
        newIds.add(newItem != nullptr ? newItem->getMediaId() : MediaId());
    }

    if (repointClips)
    {
        for (int i = exportables.size(); --i >= 0;)
        {
            const Sections s(*exportables[i]);
            for (int j = s.ids.size(); --j >= 0;)
            {
                const int index = lastIndexOf(externalIds, s.ids[j]);
                // An id that is not foreign gives -1, and one that could not be imported has an
                // invalid replacement. Both keep the reference they had.
                if (index >= 0 && newIds[index].isValid())
                    exportables[i]->moveContentBy(j, newIds[index], 0.0);
            }
        }
    }

    if (numImported < externalIds.size())
        AlertWindow::showMessageBox(warningIcon, "Warning",
                                    "This edit referenced some external clips that didn't exist, so couldn't be "
                                    "imported",
                                    "ok");

    return externalIds.size();
}

// Gathers the files that need a local copy and has one task copy them all. With nothing to copy no
// task is made and the answer is true.
bool Edit::cacheSlowFiles()
{
    Array<Exportable*> exportables;
    getAllExportables(exportables);

    RefCountedArray<MediaObject> toCache;
    for (int i = exportables.size(); --i >= 0;)
    {
        const Sections s(*exportables[i]);
        for (int j = s.ids.size(); --j >= 0;)
        {
            auto item = ProjectManager::getInstance()->findMediaObject(s.ids[j]);
            // This test comes before the file is opened, so an item already listed is not examined
            // again for each further clip that uses it.
            if (item == nullptr || toCache.contains(item.get()))
                continue;

            const File file(item->getFile());
            if (file.existsAsFile() && AudioFile(file, 0).needsLocalCopy())
                toCache.add(item.get());
        }
    }

    // Starts as success, and the task gets its address. Both the task and this variable live on
    // the stack here, so the task must have finished before this method returns.
    int result = 1;
    if (toCache.size() > 0)
    {
        CacheSlowFilesTask task(toCache, &result);
        if (mainWindow != nullptr)
            mainWindow->runTask(&task, true);
        else
            task.run(); // no window to wait in: the caller waits here

        // the task thread may not open windows; the shortage is reported here
        if (task.ranOutOfSpace())
            AlertWindow::showMessageBox(errorIcon, "Error",
                                        "Not enough space in your temporary directory to cache local files", "ok");
    }

    return result != 0;
}

void Edit::sourceMediaChanged()
{
    for (int t = tracks.size(); --t >= 0;)
        for (int c = tracks[t]->getNumClips(); --c >= 0;)
            tracks[t]->getClip(c)->sourceChanged();

    // The array holds a reference to each filter, so none can be deleted while the others are
    // being told of the change.
    RefCountedArray<AudioFilter> filters;
    getAllFilters(filters, true);
    for (auto* f : filters)
        f->sourceMediaChanged();

    // Only the edit being shown on the edit screen caches its files at once; for another edit the
    // change is passed to its clips and filters and nothing more.
    if (mainWindow != nullptr && mainWindow->getCurrentEdit() == this && mainWindow->isEditScreenShowing())
        cacheSlowFiles();
}
