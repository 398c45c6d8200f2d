#pragma once

#include "library/core/File.h"
#include "library/core/String.h"

namespace VOKA
{

class FileBrowserInfoComponent;

/** Asks the user for a file to open, a file to save or a folder, through the
    platform's modal file dialog, and keeps the choice.

    The result starts as the starting file or folder and changes only when a
    dialog succeeds, so browsing again starts from the last choice. Message
    thread only.

    @code
        FileChooser chooser ("Import an audio file", lastFolder, "*.wav;*.aif, *.aiff");
        if (chooser.browseForFileToOpen())
            importFile (chooser.getResult());
    @endcode
*/
class FileChooser
{
public:
    /** filePatterns: wildcards separated by ';', ',' or ':'. */
    FileChooser(const String& dialogTitle, const File& initialFileOrDirectory, const String& filePatterns);
    ~FileChooser();

    /** The preview panel (not owned) is shown beside the list and told of the selection. */
    bool browseForFileToOpen(FileBrowserInfoComponent* previewComponent = nullptr);
    bool browseForFileToSave();
    bool browseForDirectory();

    File getResult() const { return result; }

private:
    String title;
    String filePatterns;
    File result;

    bool showDialog(bool selectsDirectories, bool isSave, FileBrowserInfoComponent* previewComponent);
};

} // namespace VOKA
