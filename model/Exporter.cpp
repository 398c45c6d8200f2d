/*
 * Copies a whole project, or an edit with its used stretches of audio, into destDir and can then
 * pack that folder into an archive. run() chooses exportProject or exportEdit by whether an edit
 * was given, and addFilesToArchive follows only when there is an archive and no stop. The steps
 * poll stopping() as they go, and what they copy is noted in createdPaths, from which run() lists
 * what a stopped folder export has to remove. Files that fail are named in the caller's list while
 * the rest carries on.
 */
#include "model/Exporter.h"

#include "library/core/MessageManager.h"
#include "library/gui/AlertWindow.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Exportable.h"
#include "model/MediaHistory.h"
#include "model/ProjectManager.h"
#include "model/ReferencedMaterialList.h"
#include "model/SimpleFileArchive.h"

using namespace VOKA;

namespace
{
void* showLowSpaceWarning(void*)
{
    AlertWindow::showMessageBox(2, "Exporting",
                                "Disk space is critically low!\n\nNot all files may be exported correctly.", "ok");
    return nullptr;
}

/** The export runs on the task thread, where no window may be made: the
    warning is shown on the message thread while the export waits. */
void warnAboutLowSpace()
{
    auto* mm = MessageManager::getInstance();
    // On the message thread itself, or with no message manager, there is no other thread to hand
    // the box to, so it is shown directly.
    if (mm == nullptr || mm->onMessageThread())
        showLowSpaceWarning(nullptr);
    else
        mm->runOnMessageThread(showLowSpaceWarning, nullptr);
}
} // namespace

Exporter::Exporter(Edit* e, const File& dir, const ProjectPtr& newProj, const ProjectPtr& sourceProj, double handle,
                   bool whole, int compressionKind, SimpleFileArchive* a, OwningArray<File>* toDelete,
                   StringArray* failed, bool includeLibrary)
    : Task("exporting..."), edit(e), destDir(dir), newProject(newProj), sourceProject(sourceProj),
      handleSeconds(handle), completeFiles(whole), compression(compressionKind), archive(a), filesToDelete(toDelete),
      failures(failed), includeLibraryFiles(includeLibrary)
{}

Exporter::~Exporter() = default;

std::function<bool(float)>& Exporter::stopCheckForTesting()
{
    // One hook shared by all exporters. It starts as an empty function, which tests as false, so
    // nothing is asked until a test sets it.
    static std::function<bool(float)> check;
    return check;
}

bool Exporter::stopping()
{
    // A stop is latched: once seen it stays, so the later steps and wasStopped() agree, and the
    // hook is not asked again.
    if (!stopped && (shouldStop() || (stopCheckForTesting() && stopCheckForTesting()(progress.load()))))
        stopped = true;
    return stopped;
}

void Exporter::run()
{
    prepareProcessingThread();

    if (edit == nullptr)
        exportProject();
    else
        exportEdit();

    if (archive != nullptr && !stopping())
        addFilesToArchive();

    // Polls once more, so a cancel that arrives after the last file still counts as a stop.
    if (stopping())
    {
        // Only what this export made goes: never a file that was there before.
        if (archive == nullptr)
            for (int i = createdPaths.size(); --i >= 0;)
                filesToDelete->add(new File(createdPaths[i]));
        // A stopped export reports no failed files.
        failures->clear();
    }
}

void Exporter::addExportHistory(MediaObject& item, double start, double length) const
{
    if (!item.getType().equalsIgnoreCase("wave"))
        return;

    // Works on a copy of the history, which setHistory puts back at the end. exportProject passes
    // 0 and 0, so its whole copies get no subsection entry.
    MediaHistory history(item.getHistory());
    if (start > 0.0)
        history.addSubsection(start, start + length);
    if (archive != nullptr)
    {
        // Noted while the copy is still uncompressed; addFilesToArchive later uses the same
        // compression field. Kinds without a case add no entry.
        switch (compression)
        {
            case ArchiveCompression::flac: history.addCompressed("flac", 2, true); break;
            case ArchiveCompression::oggVorbisHigh: history.addCompressed("ogg-vorbis", 4, false); break;
            case ArchiveCompression::oggVorbisMedium: history.addCompressed("ogg-vorbis", 8, false); break;
            case ArchiveCompression::oggVorbisLow: history.addCompressed("ogg-vorbis", 16, false); break;
            default: break;
        }
    }
    item.setHistory(history);
}

void Exporter::exportProject()
{
    const File sourceFile(sourceProject->getProjectFile());
    // a project file already in the folder is never written over
    const File copyFile(destDir.getChildFile(sourceFile.getFileName()).makeUniqueSibling(true));
    if (!sourceFile.copyFileTo(copyFile))
    {
        failures->add(sourceFile.fullPath);
        return;
    }
    // Noted only after the copy succeeded, so a stop never lists a file that was not made. It is
    // then made writable, as the new id and items are saved into it below.
    noteCreated(copyFile);
    (void) copyFile.setReadOnly(false, false);

    ProjectPtr copy(new Project(copyFile));
    // The old id is read before it is replaced, because redirectEditReferences needs both.
    const int oldId = copy->getProjectId();
    copy->createNewProjectId();
    const int newId = copy->getProjectId();

    const int numItems = copy->getNumItems();
    for (int i = 0; i < numItems; ++i)
    {
        progress = share((float) i / (float) numItems);
        if (stopping())
            return;

        // Items are paired by index, which relies on the copied project holding the same items in
        // the same order as the source. Those without an existing file are skipped and not listed
        // as failures.
        auto source = sourceProject->getItem(i);
        auto item = copy->getItem(i);
        if (source == nullptr || item == nullptr || !source->getFile().existsAsFile())
            continue;

        const File from(source->getFile());
        const File target(destDir.getChildFile(from.getFileName()).makeUniqueSibling(true));
        if (!warnedAboutSpace)
        {
            const int64 free = target.getFreeSpace();
            // Asks for twice the size of the file: a 30 MB file warns with 50 MB free, as 50 is
            // below 60. A free space of 0 raises no warning. The warning comes once per export,
            // and copying goes on after it.
            if (free > 0 && free < from.getSize() * 2)
            {
                warnedAboutSpace = true;
                warnAboutLowSpace();
            }
        }

        if (from.copyFileTo(target))
        {
            noteCreated(target);
            (void) target.setReadOnly(false, false);
            item->setFile(target);
            addExportHistory(*item, 0.0, 0.0);
        }
        else
        {
            failures->add(target.getFileName());
        }
    }

    // Done after the loop, when the copied items already name their files in destDir. A stop
    // returns before this, leaving the copy unsaved here.
    copy->redirectEditReferences(oldId, newId);
    copy->save();
    newProject = copy; // the archive step saves it again
}

void Exporter::exportEdit()
{
    Array<Exportable*> parts;
    edit->getAllExportables(parts);

    // Stands for whole files: 10000 seconds is a margin of about 2.8 hours.
    if (completeFiles)
        handleSeconds = 10000.0;

    // First of two passes: every stretch of every part has to be in the list before the second
    // pass asks which range to copy for each one.
    ReferencedMaterialList list(handleSeconds);
    for (int p = parts.size(); --p >= 0;)
    {
        Array<MediaId> ids;
        Array<double> starts, lengths;
        parts[p]->addSourceSections(ids, starts, lengths);
        for (int i = ids.size(); --i >= 0;)
            list.addSection(starts[i], lengths[i], ids[i]);
    }

    // At least 1, so that an edit with no ranges does not divide by zero.
    const int total = std::max(1, list.getTotalNumRanges());
    int count = 0;
    // The names this export wrote, and their new items: a file of that name
    // that was in the folder before belongs to someone else.
    std::map<std::string, MediaObjectPtr> written;

    for (int p = 0; p < parts.size(); ++p)
    {
        Array<MediaId> ids;
        Array<double> starts, lengths;
        parts[p]->addSourceSections(ids, starts, lengths);

        for (int i = ids.size(); --i >= 0;)
        {
            if (stopping())
                return;
            progress = share((float) count / (float) total);

            double rangeStart = 0.0, rangeLength = 0.0;
            // Gives the range to copy, handles included, and its file name. With no name or no
            // length there is nothing to copy, and the part is pointed at an empty id.
            const String name(list.getTrimmedFileInfo(starts[i], ids[i], rangeStart, rangeLength));
            if (name.isEmpty() || rangeLength <= 0.0)
            {
                parts[p]->moveContentBy(i, MediaId(), rangeStart);
                continue;
            }

            // The two skips that follow leave the part on its old item: one whose source is not
            // found, and library material when the export is to leave it out.
            auto source = ProjectManager::getInstance()->findMediaObject(ids[i]);
            if (source == nullptr)
                continue;

            // Asked of the manager, which walks its tree under its lock: the
            // user may remove a project from the list meanwhile.
            if (!includeLibraryFiles && ProjectManager::getInstance()->isLibraryProject(ids[i].getProjectId()))
                continue;

            // The item id keeps equal names from different items apart, while stretches of one
            // item that get the same name share one copy.
            const std::string key(String(ids[i].toString() + "/" + name).toCString());
            MediaObjectPtr newItem;
            auto found = written.find(key);
            if (found != written.end())
            {
                newItem = found->second;
            }
            else
            {
                // The file may get another name than the key if that one is taken. The path noted
                // is the one copySourceSection hands back in result.
                File dest(destDir.getChildFile(name).makeUniqueSibling(true));
                File result;
                if (source->copySourceSection(dest, result, rangeStart, rangeLength))
                {
                    noteCreated(result);
                    newItem = newProject->createNewItem(result, source->getType(), source->getName(),
                                                        source->getDescription(), false);
                    if (newItem != nullptr)
                    {
                        newItem->copyNameAndDescriptionFrom(*source);
                        addExportHistory(*newItem, rangeStart, rangeLength);
                    }
                }
                else
                {
                    failures->add(source->getFileName());
                }
                // A failed copy is stored too, as null, so later uses of the same range neither
                // try again nor list the failure twice.
                written[key] = newItem;
                ++count;
            }

            // With a range starting at 8 s, a stretch at 10 s of the old item lies 2 s into the
            // new one, which is why rangeStart goes along.
            parts[p]->moveContentBy(i, newItem != nullptr ? newItem->getMediaId() : MediaId(), rangeStart);
        }
    }

    // Puts the edit's own item first in the new project, then saves the edit, now that its parts
    // refer to the copies. A stop returns earlier, without this save.
    if (auto own = newProject->findItemForFile(edit->getFile()))
        newProject->moveItem(newProject->indexOfItem(own->getMediaId()), 0);
    edit->save(true, false, true);
}

void Exporter::addFilesToArchive()
{
    // Saved before the folder is listed, so that the items added while copying are in the project
    // that gets packed.
    if (newProject != nullptr)
        newProject->save();

    OwningArray<File> files;
    destDir.findChildFiles(files, false, false, "*");
    {
        OwningArray<File> folders;
        destDir.findChildFiles(folders, true, false, "*");
        for (int f = 0; f < folders.size(); ++f)
            folders[f]->findChildFiles(files, false, true, "*");
        folders.clear(true);
    }

    const int n = files.size();
    for (int i = 0; i < n; ++i)
    {
        // Packing is the second half of the progress, after the half that share() gives to
        // copying: file 5 of 10, counted from 0, shows 0.75.
        progress = 0.5f + 0.5f * (float) i / (float) n;
        if (stopping())
            break;
        // The chosen compression is for WAV and AIFF audio alone. Anything else, such as project
        // and edit files, has to come back byte for byte and gets gzip.
        const int kind = isWavOrAiffFile(*files[i]) ? compression : (int) ArchiveCompression::gzip;
        if (!archive->addFile(*files[i], destDir, kind))
            failures->add(files[i]->getFileName());
    }
    files.clear(true);

    // The folder was only a step towards the archive, so it goes as a whole and replaces any
    // entries in the list. This is reached after a stop in the loop as well.
    filesToDelete->clear(true);
    filesToDelete->add(new File(destDir));
}
