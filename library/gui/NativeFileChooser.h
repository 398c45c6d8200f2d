#pragma once

#include "library/core/File.h"
#include "library/core/String.h"

namespace VOKA
{

class FileBrowserInfoComponent;

/** Runs the platform's modal file dialog: a folder chooser when
    selectsDirectory (which wins over isSaveDialogue), else a save or an open
    dialog. Returns the chosen full path; empty when the user cancels or
    anything fails.

    The dialog starts at initialFile when it exists on a local disk, else at
    its parent folder when that does, else at the platform's default place.
    Only files matching filePatterns (';', ',' or ':' separated, case-blind
    wildcards) are offered; folders always are. No wait cursor shows while
    the dialog is up. */
String showNativeFileChooser(const String& title, const File& initialFile, const String& filePatterns,
                             bool selectsDirectory, bool isSaveDialogue,
                             FileBrowserInfoComponent* previewComponent = nullptr);

} // namespace VOKA
