#pragma once

#include "library/core/File.h"
#include "library/gui/Component.h"

namespace VOKA
{

/** The base of a panel that a file-open dialog shows beside its list to
    preview the selected file. The dialog does not own it. */
class FileBrowserInfoComponent : public Component
{
public:
    FileBrowserInfoComponent() = default;
    explicit FileBrowserInfoComponent(const String& componentName) : Component(componentName) {}
    ~FileBrowserInfoComponent() override = default;

    /** The dialog's selection changed; an empty File when no file is selected. */
    virtual void selectedFileChanged(const File& newSelectedFile) = 0;
};

} // namespace VOKA
