#include "library/gui/NativeFileChooser.h"

#include "library/core/GuardedCall.h"
#include "library/core/MessageManager.h"
#include "library/gui/FileBrowserInfoComponent.h"
#include "library/gui/FileChooserDialog.h"
#include "platform/filechooser/FileChooserService.h"

namespace VOKA
{

namespace
{
/** Keeps the wait cursor off while a dialog runs its own loop, and puts the
    delay back on every way out. */
class WaitCursorOff
{
public:
    WaitCursorOff() : manager(MessageManager::getInstance())
    {
        if (manager != nullptr)
        {
            oldDelay = manager->getWaitCursorDelay();
            manager->setWaitCursorDelay(0);
        }
    }

    ~WaitCursorOff()
    {
        if (manager != nullptr)
            manager->setWaitCursorDelay(oldDelay);
    }

    WaitCursorOff(const WaitCursorOff&) = delete;
    WaitCursorOff& operator=(const WaitCursorOff&) = delete;

private:
    MessageManager* manager;
    int oldDelay = 0;
};

String startLocationFor(const File& initialFile)
{
    if (initialFile.exists() && initialFile.isLocalDisk())
        return initialFile.fullPath;

    if (initialFile.fullPath.isEmpty())
        return {};

    // The parent of a top-level entry is the root, whose path is empty.
    const File parent(initialFile.getParentDirectory());

    if (parent.exists() && parent.isLocalDisk())
        return parent.fullPath.isEmpty() ? String("/") : parent.fullPath;

    return {};
}
} // namespace

String showNativeFileChooser(const String& title, const File& initialFile, const String& filePatterns,
                             bool selectsDirectory, bool isSaveDialogue, FileBrowserInfoComponent* previewComponent)
{
    FileChooserDialog::registerAsPlatformDialog();

    WaitCursorOff noWaitCursor;

    // A dialog that fails to build or run counts as cancelled.
    std::string chosen;
    const bool shown = callGuarded([&] {
        chosen = filechooser::showFileChooser(title.toCString(), startLocationFor(initialFile).toCString(),
                                              filePatterns.toCString(), selectsDirectory, isSaveDialogue,
                                              static_cast<void*>(previewComponent));
    });

    if (!shown)
    {
        logGuardedFailure(__FILE__, __LINE__);
        return {};
    }

    return String(chosen.c_str());
}

} // namespace VOKA
