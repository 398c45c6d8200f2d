/*
 * Compares the executable's path and modification minute with those kept in the settings and, when
 * either differs, copies plug-ins and unpacks example archives from the program's folder into the
 * user's home. Both file lists are gathered and sorted first; a window is then shown while the two
 * installers walk them. Neither installer replaces a target that already exists, so a repeated run
 * only adds what is absent. Exceptions end in the log and don't reach the caller.
 */
#include "misc/Setup.h"

#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/core/OwningArray.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/FilenameSorter.h"
#include "model/SimpleFileArchive.h"
#include "ui/SetupWindow.h"
#include "wave/AudioFormatManager.h"

#include <sys/stat.h>

#include <memory>

using namespace VOKA;

namespace
{
// Plug-ins go to the user's own VST folder, never a system-wide one, and
// only as plain files: a link in the install could point anywhere.
bool isPlainFile(const File& f)
{
    // lstat describes a link itself where stat would follow it, so a symbolic link fails the
    // S_ISREG test even when it points to a regular file.
    struct stat st;
    return lstat(f.fullPath.toCString(), &st) == 0 && S_ISREG(st.st_mode);
}

void installPlugins(const OwningArray<File>& plugins)
{
    const File folder(getInstalledPluginFolderPath());
    if (!folder.createDirectory())
        return;

    for (int i = plugins.size(); --i >= 0;)
    {
        // The file name alone decides: a plug-in already in the folder under that name is kept,
        // whatever its contents.
        const File target(folder.getChildFile(plugins[i]->getFileName()));
        if (!target.exists() && isPlainFile(*plugins[i]))
            (void) plugins[i]->copyFileTo(target);
    }
}

void installExamples(const OwningArray<File>& archives)
{
    const File examples(File::getUserHomeDirectoryPath() + "/Library/Brevalune/examples");
    (void) examples.createDirectory();

    for (int i = archives.size(); --i >= 0;)
    {
        const File& archiveFile = *archives[i];
        const File target(examples.getChildFile(archiveFile.getFileNameWithoutExtension()));

        // The user may have changed the examples since they were unpacked:
        // an update or a move never unpacks them over those changes.
        if (target.exists())
            continue;

        // The try sits inside the loop, so an archive that throws is logged and the remaining ones
        // still get their turn.
        try
        {
            SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
            if (!archive.isValid() || !archive.extractAll(target))
            {
                Logger::writeToLog("!couldn't unpack the example archive " + archiveFile.fullPath);
                // a later install tries again rather than finding half a folder
                (void) target.deleteRecursively();
            }
        }
        catch (...)
        {
            logException("misc/Setup", __LINE__);
        }
    }
}
} // namespace

String getInstalledPluginFolderPath() { return File::getUserHomeDirectoryPath() + "/.vst/MDA plugins"; }

void performFirstRunSetup()
{
    try
    {
        const File exe(File::getExecutableFile());
        // Whole minutes fit an int where milliseconds would not: 1700000000000 ms becomes
        // 28333333. Times within the same minute compare as equal.
        const int minutes = (int) (uint32) (exe.getLastModificationTime().toMilliseconds() / 60000);

        if (getAppSetting("appModTime", "0").toInt() == minutes && getAppSetting("appPath") == exe.fullPath)
            return;

        // Looked up before the settings calls below, so that they can't influence the answer,
        // which decides at the end whether the help pages open.
        const bool hadProperties =
            File(File::getUserHomeDirectoryPath() + "/Library/Preferences/BrevaluneSettings").existsAsFile();

        setAppSetting("appModTime", String(minutes));
        setAppSetting("appPath", exe.fullPath);
        setAppSetting("findExamples", "1");

        const File installFolder(getApplicationFolder());
        OwningArray<File> plugins, archives;
        installFolder.getChildFile("plugins").findChildFiles(plugins, false, false, "*");
        // Walking down from the end keeps the indexes still to be visited valid after a removal.
        for (int i = plugins.size(); --i >= 0;)
            if (plugins[i]->getFileName().startsWithChar('.'))
                plugins.remove(i, true);
        installFolder.getChildFile("examples").findChildFiles(archives, false, false, "*.bvxarch");

        // in name order, as a folder lists on the system these come from,
        // rather than the order the disk happens to keep
        FilenameSorter sorter;
        // The last argument is an inclusive index, so an empty list would pass -1; a list of one
        // needs no sorting.
        if (plugins.size() > 1)
            sortElements<File*>(sorter, plugins.getRawDataPointer(), 0, plugins.size() - 1);
        if (archives.size() > 1)
            sortElements<File*>(sorter, archives.getRawDataPointer(), 0, archives.size() - 1);

        auto window = std::make_unique<SetupWindow>();
        window->setOpaque(true);
        window->addToDesktop(0);
        window->centreAtSize(550, 280);
        window->setVisible(true);
        window->toFront(true);

        Logger::writeToLog("install step 1");
        // Gives the new window a chance to handle its pending messages before the copying and
        // unpacking below occupy this thread.
        MessageManager::getInstance()->dispatchPendingMessages(1000);

        AudioFormatManager::getInstance();

        installPlugins(plugins);
        Logger::writeToLog("install step 2");
        installExamples(archives);

        if (!hadProperties)
            showHelpPages();

        Logger::writeToLog("install done");
        window.reset();
        plugins.clear(true);
        archives.clear(true);
    }
    catch (...)
    {
        logException("misc/Setup", __LINE__);
    }
}
