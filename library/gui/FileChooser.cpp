#include "library/gui/FileChooser.h"

#include "library/gui/Component.h"
#include "library/gui/NativeFileChooser.h"

namespace VOKA
{

FileChooser::FileChooser(const String& dialogTitle, const File& initialFileOrDirectory, const String& patterns)
    : title(dialogTitle), filePatterns(patterns), result(initialFileOrDirectory)
{}

FileChooser::~FileChooser() = default;

bool FileChooser::browseForFileToOpen(FileBrowserInfoComponent* previewComponent)
{
    return showDialog(false, false, previewComponent);
}

bool FileChooser::browseForFileToSave() { return showDialog(false, true, nullptr); }

bool FileChooser::browseForDirectory() { return showDialog(true, false, nullptr); }

bool FileChooser::showDialog(bool selectsDirectories, bool isSave, FileBrowserInfoComponent* previewComponent)
{
    const ComponentHandle<> previouslyFocused(Component::getFocusedComponent());

    const String path(showNativeFileChooser(title, result, filePatterns, selectsDirectories, isSave, previewComponent));

    // The dialog may have deleted it (or the user closed its window meanwhile).
    if (previouslyFocused)
        previouslyFocused->takeKeyboardFocus();

    if (path.isEmpty())
        return false;

    // Dialog paths are absolute and whole: kept as they are, since File's
    // text parser would take quote marks and backslashes in a name for
    // something else.
    String whole(path);

    while (whole.length() > 1 && whole.endsWithChar('/'))
        whole = whole.withoutLastChars(1);

    if (whole.startsWithChar('/'))
        result.fullPath = whole == "/" ? String() : whole;
    else
        result = File(whole);

    return true;
}

} // namespace VOKA
