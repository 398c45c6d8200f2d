#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"
#include "library/gui/TextEditor.h"

#include <memory>

class PluginFilePathEditorComponent;
class StandardButton;

/** The "plugins" settings: the folders searched for VST plug-ins, the plug-in
    files skipped by a scan, a rescan, and the switches for scanning at
    start, ReWire and the anti-denormal noise. Every change is stored the
    moment it is made. */
class PluginSettingsPanel : public VOKA::Component,
                            public VOKA::ChangeListener,
                            public VOKA::ActionListener,
                            public VOKA::TextEditorListener
{
public:
    PluginSettingsPanel();
    ~PluginSettingsPanel() override;

    /** The rescan menu's choices. */
    enum RescanChoice
    {
        completeRescan = 1,
        quickRescan = 2
    };

    /** Closes the open edit (asking to save it) and scans the plug-in folders;
        a complete rescan first forgets the ignored files and the plug-in
        cache. When the user keeps the edit open nothing is scanned. */
    void rescan(RescanChoice choice);

    PluginFilePathEditorComponent& getFolderList() const noexcept { return *folderList; }
    VOKA::TextEditor& getIgnoredFilesEditor() const noexcept { return *ignoredFilesEditor; }
    /** By its text; null for a text that names none. */
    StandardButton* findButton(const VOKA::String& text) const;

    void changeCallback(void* source) override;
    void actionCallback(const VOKA::String& buttonText) override;
    void textEditorTextChanged(VOKA::TextEditor& editor) override;
    void textEditorReturnKeyPressed(VOKA::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(VOKA::TextEditor&) override {}

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    std::unique_ptr<PluginFilePathEditorComponent> folderList;
    std::unique_ptr<StandardButton> rescanButton, scanAtStartupButton, reWireButton, noiseButton;
    std::unique_ptr<VOKA::TextEditor> ignoredFilesEditor;

    void showIgnoredFiles();
};
