/*
 * Lays out and runs the plug-in settings panel, writing edits straight through to the stores
 * behind them. The constructor fills the controls from the current settings and then registers the
 * panel with the folder list; from there, callbacks carry changes back to FilterManager,
 * VSTPluginManager or the app settings. Button presses arrive as the button's text, which picks
 * the branch in actionCallback. The rescan branch asks which kind is wanted and passes it to
 * rescan, which closes the edit, scans and reloads the ignored files. Menus and scans can outlive
 * the panel, so a ComponentHandle is tested after them.
 */
#include "ui/PluginSettingsPanel.h"

#include "filters/FilterManager.h"
#include "filters/rewire/ReWireSystem.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/TempDirectory.h"
#include "misc/Utilities.h"
#include "ui/MainWindow.h"
#include "ui/PluginFilePathEditorComponent.h"
#include "ui/StandardButton.h"

#include <cmath>

using namespace VOKA;

namespace
{
// These texts are identifiers as well as labels: actionCallback and findButton compare against
// them exactly, so the constructor and actionCallback must use the same constant.
const char* const rescanText = "rescan plugin directories<p>";
const char* const scanAtStartupText = "always check for new plugins at startup";
const char* const reWireText = "enable ReWire";
const char* const noiseText = "add low-level noise to avoid denormalisation";
constexpr int informationIcon = 3;

// Turns fractions of the parent's size into whole pixels, rounding each value by itself. In an 800
// by 600 parent, 0.3, 0.01, 0.66, 0.24 gives x 240, y 6, width 528 and height 144.
Rectangle relativeBounds(const Component& parent, float x, float y, float w, float h)
{
    const float pw = (float) parent.getWidth(), ph = (float) parent.getHeight();
    return Rectangle((int) std::lround(pw * x), (int) std::lround(ph * y), (int) std::lround(pw * w),
                     (int) std::lround(ph * h));
}
} // namespace

PluginSettingsPanel::PluginSettingsPanel() : Component("plugins")
{
    folderList = std::make_unique<PluginFilePathEditorComponent>();
    addVisibleChild(folderList.get());

    auto makeButton = [this](const char* text, const Colour& colour, const char* help) {
        auto b = std::make_unique<StandardButton>(text, colour, help);
        b->addActionListener(this);
        return b;
    };

    rescanButton = makeButton(rescanText, SchemeColours::actionButton, "");
    addVisibleChild(rescanButton.get());

    scanAtStartupButton = makeButton(scanAtStartupText, SchemeColours::yellowButton, "");
    scanAtStartupButton->setToggleState(getAppSettingBool("scanFiltersAtStartup", true));
    addVisibleChild(scanAtStartupButton.get());

    ignoredFilesEditor = std::make_unique<TextEditor>("ignored");
    ignoredFilesEditor->setMultiLine(true);
    // Return is kept out of the text and reaches textEditorReturnKeyPressed instead.
    ignoredFilesEditor->setReturnKeyStartsNewLine(false);
    ignoredFilesEditor->setColours(Colours::black, Colours::white.withAlpha(0.25f), SchemeColours::textHighlight);
    ignoredFilesEditor->setFont(Font(13.0f, Font::plain));
    ignoredFilesEditor->addListener(this);
    addVisibleChild(ignoredFilesEditor.get());

    reWireButton = makeButton(reWireText, SchemeColours::yellowButton, "");
    reWireButton->setToggleState(isReWireEnabled(false));
    addVisibleChild(reWireButton.get());

    noiseButton = makeButton(noiseText, SchemeColours::yellowButton,
                             "adds a small amount of noise to counteract problems with Pentium 4 CPUs$addnoise");
    noiseButton->setToggleState(isAntiDenormalNoiseEnabled());
    addVisibleChild(noiseButton.get());

    folderList->setPaths(FilterManager::getPluginSearchPath());
    // listened to only now, so seeding the list stores nothing
    folderList->addListener(this);

    if (auto* plugins = VSTPluginManager::getInstance())
        ignoredFilesEditor->setText(plugins->getIgnoredFilesText(), true);
}

PluginSettingsPanel::~PluginSettingsPanel()
{
    // The child components belong to the unique_ptr members, which are destroyed after this body.
    // Unregistering and detaching first means nothing refers to the panel or to a dead child while
    // they go.
    folderList->removeListener(this);
    ignoredFilesEditor->removeListener(this);
    for (auto* b : { rescanButton.get(), scanAtStartupButton.get(), reWireButton.get(), noiseButton.get() })
        b->removeActionListener(this);
    detachAllChildren();
}

StandardButton* PluginSettingsPanel::findButton(const String& text) const
{
    for (auto* b : { rescanButton.get(), scanAtStartupButton.get(), reWireButton.get(), noiseButton.get() })
        if (b->getName() == text)
            return b;
    return nullptr;
}

void PluginSettingsPanel::changeCallback(void* source)
{
    // The sender is recognised by its address, so a notice from another broadcaster changes
    // nothing.
    if (source == folderList.get())
        FilterManager::setPluginSearchPath(folderList->getPaths());
}

void PluginSettingsPanel::textEditorTextChanged(TextEditor& editor)
{
    // The whole text is handed over on each change, not just the edited part. Without a plug-in
    // manager the edit stays in the box and is not stored.
    if (auto* plugins = VSTPluginManager::getInstance())
        plugins->setIgnoredFilesText(editor.getText());
}

void PluginSettingsPanel::textEditorReturnKeyPressed(TextEditor& editor) { textEditorTextChanged(editor); }

void PluginSettingsPanel::showIgnoredFiles()
{
    if (auto* plugins = VSTPluginManager::getInstance())
        ignoredFilesEditor->setText(plugins->getIgnoredFilesText(), false);
}

void PluginSettingsPanel::actionCallback(const String& buttonText)
{
    if (buttonText == rescanText)
    {
        StandardPopupMenu menu;
        menu.addItem(completeRescan, "clear the ignored plugins list and do a complete rescan");
        menu.addItem(quickRescan, "just look for plugins that are new or have changed");
        // a change of the colour scheme while the menu is open rebuilds the settings screen
        const ComponentHandle<> self(this);
        // Any result other than the two choices, such as a dismissed menu, is ignored. The handle
        // is tested first because rescan is a member call, and the cast to RescanChoice follows
        // the check that the number is one of its values.
        const int choice = menu.show();
        if (self && (choice == completeRescan || choice == quickRescan))
            rescan((RescanChoice) choice);
    }
    else if (buttonText == scanAtStartupText)
    {
        setAppSettingBool("scanFiltersAtStartup", scanAtStartupButton->getToggleState());
    }
    else if (buttonText == reWireText)
    {
        // The switch is stored before the message box opens, and no member is used after it, so
        // the panel need not survive the box.
        setReWireEnabled(reWireButton->getToggleState());
        AlertWindow::showMessageBox(informationIcon, "Enable/disable ReWire",
                                    "For these changes to take effect, it's necessary to quit and restart Brevalune",
                                    "ok");
    }
    else if (buttonText == noiseText)
    {
        setAntiDenormalNoiseEnabled(noiseButton->getToggleState());
    }
}

void PluginSettingsPanel::rescan(RescanChoice choice)
{
    // Plug-ins are re-examined only with no edit using them. The question
    // about saving and the scan's own window both run loops.
    const ComponentHandle<> self(this);
    // With no main window there is no edit to close, and the scan may go ahead. The answer is kept
    // in a local because it is needed again after the scan.
    const bool editClosed = mainWindow == nullptr || mainWindow->closeEdit(false, true);
    if (!self)
        return;

    if (editClosed)
    {
        // Forgetting comes before the scan, so the scan starts without the old ignore list and
        // cache. A quick rescan skips this block and keeps both.
        if (choice == completeRescan)
        {
            if (auto* plugins = VSTPluginManager::getInstance())
                plugins->setIgnoredFilesText(String());
            showIgnoredFiles();
            if (auto* temp = TempDirectory::getInstance())
            {
                const File cache = temp->getChildFile("VSTCache");
                // Testing for existence first keeps a cache that was never written from being
                // logged as a failure. A failed deletion is logged and the scan still runs.
                if (cache.exists() && !cache.deleteFile())
                    Logger::writeToLog("! could not delete " + cache.fullPath);
            }
        }

        // a scan at start examines changed files; the scan here must too
        const bool scanAtStartup = scanAtStartupButton->getToggleState();
        // The setting is switched on just for the scan and then put back to what the button shows:
        // with the button off it goes true, then false again. The button's state was copied
        // beforehand because the scan may destroy the panel, and the restoring line runs before
        // the handle is tested.
        setAppSettingBool("scanFiltersAtStartup", true);
        if (auto* filters = FilterManager::getInstance())
            filters->scanForPlugins();
        setAppSettingBool("scanFiltersAtStartup", scanAtStartup);
    }
    if (!self)
        return;

    // the scan may have added files that failed to load
    showIgnoredFiles();

    // The message appears only when the edit was closed; if the user kept it open, the ignored
    // files are refreshed and nothing is announced. The window is looked up afresh after the scan.
    if (editClosed && mainWindow != nullptr)
        mainWindow->showErrorBubble("finished plug-in scan");
}

void PluginSettingsPanel::paint(GraphicsContext& g)
{
    const int w = getWidth();
    g.setColour(Colours::black);
    g.setFont(Font(14.0f, Font::plain));
    // Both labels are right-aligned in a column from 0.1 to 0.29 of the width, just short of the
    // boxes at 0.3. They take their y from those boxes, so moving a box in resized moves its label
    // too.
    g.drawTextFitted("directories to search for VST plugins:", (int) (0.1f * (float) w), folderList->getY(),
                     (int) (0.19f * (float) w), 32, Justification::centredRight, 2, 0.7f);
    g.drawTextFitted("files to ignore when searching:\n(this list can be edited)", (int) (0.1f * (float) w),
                     ignoredFilesEditor->getY(), (int) (0.19f * (float) w), 32, Justification::centredRight, 2, 0.7f);
}

void PluginSettingsPanel::resized()
{
    // Rows are fractions of the panel, so they scale with it. At a height of 1000 the buttons
    // start at 530, 580, 630 and 680 and are 35 high, which leaves 15 between them.
    folderList->setBounds(relativeBounds(*this, 0.3f, 0.01f, 0.66f, 0.24f));
    ignoredFilesEditor->setBounds(relativeBounds(*this, 0.3f, 0.27f, 0.66f, 0.24f));
    rescanButton->setBounds(relativeBounds(*this, 0.3f, 0.53f, 0.28f, 0.035f));
    scanAtStartupButton->setBounds(relativeBounds(*this, 0.3f, 0.58f, 0.45f, 0.035f));
    reWireButton->setBounds(relativeBounds(*this, 0.3f, 0.63f, 0.45f, 0.035f));
    noiseButton->setBounds(relativeBounds(*this, 0.3f, 0.68f, 0.45f, 0.035f));
}
