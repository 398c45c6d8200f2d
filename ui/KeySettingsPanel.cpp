/*
 * Runs the key-mapping page: a list of rows above two buttons, whose presses come back as messages
 * compared with the button texts. A reset changes the command table first and then replaces the
 * whole list. The changed flag, set here or from outside, decides whether the destructor stores
 * the table.
 */
#include "ui/KeySettingsPanel.h"

#include "library/core/URL.h"
#include "library/gui/AlertWindow.h"
#include "misc/ColourScheme.h"
#include "ui/AcceleratorTable.h"
#include "ui/StandardButton.h"

using namespace VOKA;

namespace
{
const int warningIcon = 2;
}

KeySettingsPanel::KeySettingsPanel() : Component("key-mappings")
{
    buildEditor();

    resetButton =
        new StandardButton(resetButtonText, SchemeColours::actionButton, "restores all the default key-mappings");
    htmlButton = new StandardButton(htmlButtonText, SchemeColours::actionButton,
                                    "shows a HTML version of this list (for printing)");
    for (auto* b : { resetButton, htmlButton })
    {
        addVisibleChild(b);
        b->addActionListener(this);
    }
}

KeySettingsPanel::~KeySettingsPanel()
{
    // The reference pointer owns the editor, so it must leave the child list before
    // deleteAllChildren(), which would otherwise delete it a second time.
    if (editor != nullptr)
        removeChildComponent(editor.get());
    editor = nullptr;
    resetButton = htmlButton = nullptr;
    deleteAllChildren();

    if (mappingsChanged)
        if (auto* table = AcceleratorTable::getInstance())
            table->saveKeyMappings();
}

void KeySettingsPanel::buildEditor()
{
    if (editor != nullptr)
        removeChildComponent(editor.get());
    editor = new KeyMappingsEditor(*this);
    addVisibleChild(editor.get());
    // A new editor has no bounds yet. The constructor gets here before the buttons exist, hence
    // the null checks in resized().
    resized();
}

void KeySettingsPanel::actionCallback(const String& message)
{
    if (message == resetButtonText)
        resetToDefaults();
    else if (message == htmlButtonText)
        showAsHtml();
}

void KeySettingsPanel::resetToDefaults()
{
    // a change of the colour scheme during the question rebuilds the settings screen
    const ComponentHandle<> self(this);
    // Cancel is tested first; after an accepted question the handle tells whether this page still
    // exists before a member is touched.
    if (!AlertWindow::showOkCancelBox(warningIcon, "Reset Key Mappings",
                                      "Are you sure you want to reset all key-mappings to their default state?",
                                      "reset", "cancel")
        || !self)
        return;

    if (auto* table = AcceleratorTable::getInstance())
        table->resetToDefaultKeyMappings();
    // the reset must reach the user settings too, or the old bindings come
    // back at the next start although the rows showed the defaults
    mappingsChanged = true;
    // The rows are rebuilt after the table has changed, so that they are made from the default
    // bindings.
    buildEditor();
}

void KeySettingsPanel::showAsHtml()
{
    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        return;
    const File page(table->writeShortcutKeysPage());
    if (page.existsAsFile())
        URL(page.fullPath).launchInDefaultBrowser();
}

void KeySettingsPanel::resized()
{
    // In a page 400 high the editor is 364 high and ends at 366; the buttons run from 374 to 396,
    // leaving 4 pixels below them.
    if (editor != nullptr)
        editor->setBounds(16, 2, getWidth() - 22, getHeight() - 36);
    const int buttonsY = (editor != nullptr ? editor->getBottom() : 0) + 8;
    if (resetButton != nullptr)
        resetButton->setBounds(16, buttonsY, 120, 22);
    if (htmlButton != nullptr)
        htmlButton->setBounds(146, buttonsY, 120, 22);
}
