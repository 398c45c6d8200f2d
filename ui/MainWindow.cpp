/*
 * Runs the application's main window, which shows one of three screens: projects, edit or
 * settings. Each show method leaves the old screen, sets the screen flags, builds or hides panels,
 * makes the tabs and command buttons from those flags and lays everything out. Button presses and
 * error bubbles both arrive in actionCallback(). The open edit stays in currentEdit while another
 * screen shows, and ownedEdit holds it if this window opened it. One timer serves both the delayed
 * quit and the auto-save check. After construction, initialise() must run before a screen is
 * shown.
 */
#include "ui/MainWindow.h"

#include "external/ExternalControllerManager.h"
#include "filters/AudioFilter.h"
#include "filters/FilterTreeImages.h"
#include "filters/SamplerFilter.h"
#include "filters/vst/VSTWindow.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/core/Thread.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageCache.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/BubbleComponent.h"
#include "library/gui/Desktop.h"
#include "library/gui/DropShadowEffect.h"
#include "library/gui/FadeOutProxyComponent.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModalComponentStack.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"
#include "library/gui/ResizerComponent.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiPopoutToolbar.h"
#include "misc/AppSettings.h"
#include "misc/BrevaluneApp.h"
#include "misc/ColourEditor.h"
#include "misc/ColourScheme.h"
#include "misc/Log.h"
#include "misc/PluginHooks.h"
#include "misc/TempDirectory.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/MediaObject.h"
#include "model/Track.h"
#include "model/ProjectManager.h"
#include "ui/CommandListComponent.h"
#include "playback/DeviceManager.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/ClipboardContentsComponentHolder.h"
#include "ui/DetailComponentHolder.h"
#include "ui/InterrupterComponent.h"
#include "ui/MediaListComponent.h"
#include "ui/MenuComp.h"
#include "ui/PopupHelp.h"
#include "ui/ProjectListComponent.h"
#include "ui/SettingsPanel.h"
#include "ui/TabComponent.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/InputDeviceComponent.h"
#include "ui/edit/InputsPanel.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackComponentHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TransportComponent.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/WaveOverview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

using namespace VOKA;

// Set by the constructor and cleared by the destructor, so code that may run before or after the
// window's life has to test it for null.
MainWindow* mainWindow = nullptr;

namespace
{
// This is how often the timer looks whether an auto-save is due, not the interval between saves,
// which the user sets in minutes.
const int autoSaveCheckMs = 20000;
const int quitDelayMs = 10;
const int midiLossQuietMs = 10000;

/** The inputs panel wherever the edit window has placed it, or null. */
InputsPanel* findInputsPanelIn(Component& parent)
{
    for (int i = 0; i < parent.getNumChildComponents(); ++i)
        if (auto* child = parent.getChildComponent(i))
        {
            if (auto* panel = dynamic_cast<InputsPanel*>(child))
                return panel;
            if (auto* inner = findInputsPanelIn(*child))
                return inner;
        }
    return nullptr;
}
// Marks a broadcast action as an error bubble. actionCallback() cuts the message at its first
// colon, which is the one in this prefix, so the text itself may contain colons.
const char* const bubbleErrorPrefix = "bubble_error:";

// Empty by default, in which case runTask() uses the message manager's own loop.
std::function<bool()>& modalDispatch()
{
    static std::function<bool()> dispatch;
    return dispatch;
}

// Kept outside the window because quit() deletes the window before it runs this action.
std::function<void()>& quitAction()
{
    static std::function<void()> action;
    return action;
}

// One shadow serves each bubble in turn. It is static because bubbles are given its address, so it
// must outlive them.
DropShadowEffect& bubbleShadow()
{
    static DropShadowEffect shadow;
    return shadow;
}

/** A small icon drawn at start: the waveform, the keyboard and the grey dot. */
Image* makeIcon(int width, int height, int kind)
{
    auto* image = new Image(width, height, true);
    GraphicsContext g(*image);
    if (kind == 0)
    {
        g.setColour(Colour(0xff2c5f8a));
        for (int x = 2; x < width - 2; x += 2)
        {
            // Gives uneven bars between 2 and 12 pixels high, the same at each start: x 2 gives 5,
            // x 4 gives 8 and x 6 gives 11.
            const int h = 2 + (x * 7 % 11);
            g.fillRect(x, (height - h) / 2, 1, h);
        }
    }
    else if (kind == 1)
    {
        g.setColour(Colours::white);
        g.fillRect(1, 3, width - 2, height - 6);
        g.setColour(Colours::black);
        for (int x = 1; x < width - 1; x += 4)
            g.fillRect(x, 3, 1, height - 6);
        for (int x = 4; x < width - 3; x += 4)
            g.fillRect(x, 3, 2, (height - 6) / 2);
    }
    else
    {
        g.setColour(Colour::greyLevel(0.55f));
        g.fillEllipse(3.0f, 3.0f, (float) width - 6.0f, (float) height - 6.0f);
    }
    return image;
}

void fillFitted(GraphicsContext& g, const Path& path, float x, float y, float w, float h)
{
    // Scales the path evenly to fit the box and centres it. A path of 100 by 100 in a box of 200
    // by 50 is scaled by 0.5 and gets 75 pixels of space on either side. An empty path or box
    // returns early, which also keeps the divisions below away from zero.
    float px, py, pw, ph;
    path.getBounds(px, py, pw, ph);
    if (pw <= 0.0f || ph <= 0.0f || w <= 0.0f || h <= 0.0f)
        return;
    const float scale = std::min(w / pw, h / ph);
    const float dx = x + (w - pw * scale) * 0.5f - px * scale;
    const float dy = y + (h - ph * scale) * 0.5f - py * scale;
    g.fillPath(path, AffineTransform::identity.scaled(scale, scale).translated(dx, dy));
}

} // namespace

//==============================================================================
Path MainWindow::getLogoShape()
{
    // Five level bars inside a ring: the application's mark.
    Path p;
    p.setNonZeroWinding(false); // the inner ellipse cuts the ring out
    p.addEllipse(0.0f, 0.0f, 100.0f, 100.0f);
    Path inner;
    inner.addEllipse(14.0f, 14.0f, 72.0f, 72.0f);
    p.addPath(inner, AffineTransform::identity);
    for (int i = 0; i < 5; ++i)
    {
        // The bars start at 28, 38, 48, 58 and 68, with heights of 14, 26, 38, 14 and 26, each
        // centred on the middle line of the ring.
        const float x = 28.0f + i * 10.0f;
        const float h = 14.0f + (i % 3) * 12.0f;
        p.addRoundedRectangle(x, 50.0f - h * 0.5f, 6.0f, h, 3.0f);
    }
    return p;
}

MainWindow::MainWindow() : Component("Brevalune"), commandList(std::make_unique<CommandListComponent>())
{
    mainWindow = this;
    if (auto* controllers = ExternalControllerManager::getInstanceIfExists())
        controllers->mainWindowCreated(this);
    setPriority(4);
    setOpaque(true);

    // Text that is not a number reads as 0, and 0 turns auto-saving off. The limit of 60 minutes
    // also keeps the product, at most 3600000 ms, well inside an int.
    const int minutes = std::atoi(UserSettings::getInstance()->getValue("autoSaveInterval", "0").toCString());
    autoSaveIntervalMs = 60000 * std::clamp(minutes, 0, 60);

    const Rectangle display = Desktop::getInstance().getMainMonitorArea();
    // Without stored values the window takes three quarters of the main monitor: 1440 by 810 on a
    // display of 1920 by 1080.
    nonMaximisedBounds = Rectangle(getAppSettingInt("windowNonMaxX", 50), getAppSettingInt("windowNonMaxY", 50),
                                   getAppSettingInt("windowNonMaxW", display.getWidth() / 4 * 3),
                                   getAppSettingInt("windowNonMaxH", display.getHeight() / 4 * 3));

    audioIconA = makeIcon(20, 20, 0);
    // The second pointer shares the first one's image, so the destructor deletes just the first of
    // each pair.
    audioIconB = audioIconA;
    midiIconA = makeIcon(28, 20, 1);
    midiIconB = midiIconA;
    otherIcon = makeIcon(20, 20, 2);
    synthMarker = ImageCache::getFromMemory(synthMarkerPng, synthMarkerPngSize);
    logoPath = getLogoShape();

    resizer = std::make_unique<ResizerComponent>();
    const Rectangle all = allDisplaysArea();
    // The upper limits are raised to the minimum size, so a display smaller than 750 by 550 cannot
    // give a maximum below the minimum.
    resizer->setResizeLimits(750, 550, std::max(750, all.getWidth()), std::max(550, all.getHeight()));
    addChildComponent(resizer.get());

    commandList->addActionListener(this);
    // Reads the global pointer instead of capturing this, so a late call finds null rather than a
    // deleted window.
    setErrorBubbleHandler([](const String& text) {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble(text);
    });

    if (auto* table = AcceleratorTable::getInstance())
        table->registerCommands();
    MidiPopoutToolbar::registerCommands();
}

MainWindow::~MainWindow()
{
    // Teardown follows the dependencies: tasks and the thread stop first, then the selection, the
    // transport and the edit screen let go of the edit, then the edit itself goes, and the panels
    // follow. Moving the edit's deletion up would leave these holding pointers into it.
    closingDown = true;
    if (auto* controllers = ExternalControllerManager::getInstanceIfExists())
        controllers->mainWindowDeleted(this);
    stopTimer();
    removeAllTasks(true, 30000);
    stopThread(1000);

    if (auto* strips = StripManager::getInstanceWithoutCreating())
        (void) strips;

    deselectAll();
    // The area must leave the listener list before it is destroyed, since the selection would
    // otherwise keep a dangling pointer to it.
    if (propertiesArea != nullptr)
        removeListener(propertiesArea.get());
    TransportControl::getInstance()->setEdit(nullptr);
    stripWindow.reset();
    transportComponent.reset();
    closeUnusedPluginsNow();
    // rows of the edit's objects must not outlive the edit
    clearPropertiesArea();
    // Cleared before the edit is deleted, so code that runs during its destruction and asks for
    // the current edit gets null instead of a half-destroyed object.
    currentEdit = nullptr;
    ownedEdit.reset();
    closeUnusedPluginsNow();

    commandList->clearButtons();
    commandList->removeActionListener(this);
    actionListeners.removeActionListener(this);

    bubble.reset();
    settingsPanel.reset();
    mediaList.reset();
    projectList.reset();
    clipboardHolder.reset();
    propertiesArea.reset();
    tabBar.reset();
    resizer.reset();
    // The command list is a member and is destroyed after this body has ended, so here it is just
    // detached from the window.
    removeChildComponent(commandList.get());
    // bubbles still fading out go with the window; other children are their owners'
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* fading = dynamic_cast<FadeOutProxyComponent*>(getChildComponent(i)))
            delete fading;

    if (auto* clipboard = Clipboard::getInstance())
        clipboard->clear();

    delete audioIconA;
    delete midiIconA;
    delete otherIcon;
    ImageCache::release(synthMarker);

    // The pointer and the handler are left alone if another window has taken over the global
    // meanwhile.
    if (mainWindow == this)
    {
        mainWindow = nullptr;
        setErrorBubbleHandler(nullptr);
    }
}

void MainWindow::initialise()
{
    loadColourScheme();
    // From here on error bubbles reach actionCallback(). One raised earlier is logged and kept in
    // the list of error texts but not shown by this window.
    actionListeners.addActionListener(this);
    bubbleShadow().setShadowProperties(3, 0.6f, -1, -1);

    // Hidden behind the splash until the first screen shows them.
    addChildComponent(commandList.get());
    commandList->setVisible(false);
    tabBar = std::make_unique<TabComponent>();
    addChildComponent(tabBar.get());
    propertiesArea = std::make_unique<DetailComponentHolder>();
    addChildComponent(propertiesArea.get());

    setAcceptsKeyboardFocus(true);
    setExplicitFocusOrder(1);
    // The window gets its native peer here, and setResizeable() below needs that peer to switch
    // full-screen mode.
    addToDesktop(1);
    setVisible(true);
    toFront(true);

    // Flipped and set back, so every start begins in full-screen mode.
    const bool wasResizeable = resizeable;
    resizeable = !wasResizeable;
    setResizeable(wasResizeable);
    layOut();
}

//==============================================================================
void MainWindow::showInitialisingState()
{
    initialisingMessage = "initialising...";
    initialising = true;
    repaint();
    // The pending messages are handled here, so the text can be painted without returning to the
    // message loop first.
    MessageManager::getInstance()->dispatchPendingMessages(1000);
    MouseCursor::showWaitCursor();
    resizer->setVisible(false);
}

void MainWindow::setInitialisingMessage(const String& text)
{
    // A repeated text is skipped, which saves a repaint and another round of message handling.
    // After start-up the call does nothing.
    if (!initialising || text == initialisingMessage)
        return;

    initialisingMessage = text;
    repaint();
    MessageManager::getInstance()->dispatchPendingMessages(2000);
}

void MainWindow::handleCommandLine(const String& commandLine)
{
    // A command line that arrives during start-up is dropped, just as filesDropped() ignores files
    // at that time.
    if (initialising)
        return;

    if (getPeer() != nullptr)
    {
        getPeer()->setMinimised(false);
        toFront(true);
    }

    // Quoted arguments stay whole, so a path with spaces counts as one file. From here on the
    // files are treated as if they had been dropped on the window.
    const StringArray files = VOKAApplication::splitQuotedArguments(commandLine);
    for (int i = 0; i < files.size(); ++i)
        Logger::writeToLog("opening from the command line: " + files[i]);
    if (files.size() > 0)
        filesDropped(files, 0, 0);
}

//==============================================================================
void MainWindow::setScreenFlags(bool projects, bool edit, bool settings)
{
    projectsScreenShowing = projects;
    editScreenShowing = edit;
    settingsScreenShowing = settings;
    // The first screen shown ends the start-up state.
    initialising = false;
    borrowedEditScreen = false;

    // Carries out a quit that came during start-up. requestQuit() merely starts the timer, so the
    // caller can finish building its screen before the window may be deleted. The flag is cleared
    // first, so the quit is requested once.
    if (quitAfterStartUp)
    {
        quitAfterStartUp = false;
        requestQuit();
    }
}

void MainWindow::leaveCurrentScreen()
{
    if (tabBar != nullptr)
        tabBar->setVisible(true);
    hideBubbleMessage();
    if (auto* help = PopupHelp::getInstance())
        help->hideBubble();
    // Tasks started on the old screen are stopped, background ones included, before its components
    // go.
    stopAllTasks();
}

void MainWindow::storeOpenEditState()
{
    if (currentEdit == nullptr)
        return;
    // input assignments and the length go with the edit's item before its copy is written
    currentEdit->editHidden();
    // The changes go to a temporary file, not to the edit's own file. The edit stays open in
    // memory, and whether to save it for good is decided when it is closed.
    if (currentEdit->hasChangedSinceSaved())
        (void) currentEdit->saveToTemporaryFile();
}

void MainWindow::deleteEditScreen()
{
    // Removes just the components that show the edit. The edit itself stays open, so the user can
    // return to it.
    stripWindow.reset();
    transportComponent.reset();
}

void MainWindow::hideProjectsScreenChildren()
{
    // These panels are hidden and not deleted, so the next visit to the projects screen finds them
    // as they were. Any of them may still be null if that screen has not been shown yet.
    for (Component* c :
         { (Component*) mediaList.get(), (Component*) projectList.get(), (Component*) clipboardHolder.get() })
        if (c != nullptr)
            c->setVisible(false);
}

void MainWindow::showProjectsScreen()
{
    if (projectsScreenShowing)
        return;

    resizer->setVisible(resizeable);
    // Playback stops first, and the transport lets go of the edit further down before its state is
    // stored.
    TransportControl::getInstance()->stop(false, true);
    UserSettings::getInstance()->save();
    MouseCursor::showWaitCursor();
    leaveCurrentScreen();
    clearPropertiesArea();
    deselectAll();
    TransportControl::getInstance()->setEdit(nullptr);
    storeOpenEditState();
    if (initialising)
        repaint();

    // The flags must be set before buildCommandButtons(), which picks the buttons and the current
    // tab by them.
    setScreenFlags(true, false, false);
    Logger::writeToLog("screen: projects");
    ProjectManager::getInstance()->saveAllProjects();

    commandList->setVisible(true);
    if (propertiesArea != nullptr)
        propertiesArea->setVisible(true);
    deleteEditScreen();
    settingsPanel.reset();
    buildCommandButtons();

    // The three panels are built on the first visit and reused later.
    if (mediaList == nullptr)
    {
        mediaList = std::make_unique<MediaListComponent>();
        addChildComponent(mediaList.get());
    }
    if (projectList == nullptr)
    {
        projectList = std::make_unique<ProjectListComponent>();
        addChildComponent(projectList.get());
    }
    if (clipboardHolder == nullptr)
    {
        clipboardHolder = std::make_unique<ClipboardContentsComponentHolder>();
        addChildComponent(clipboardHolder.get());
    }
    mediaList->setVisible(true);
    projectList->setVisible(true);
    clipboardHolder->setVisible(true);
    layOut();

    if (propertiesArea != nullptr)
    {
        // Removing before adding keeps the area registered once, however often this screen is
        // shown.
        removeListener(propertiesArea.get());
        addListener(propertiesArea.get());
    }
    ProjectManager::getInstance()->restoreLastSelectedProject();
    MouseCursor::hideWaitCursor();
    if (auto* temp = TempDirectory::getInstance())
        temp->checkFreeSpace();
}

void MainWindow::showEdit(MediaObject* editItem)
{
    // Another edit is not opened while one is showing; the call then simply returns.
    if (isEditScreenShowing() || editItem == nullptr)
        return;

    resizer->setVisible(resizeable);
    MouseCursor::showWaitCursor();
    leaveCurrentScreen();
    clearPropertiesArea();
    UserSettings::getInstance()->save();

    // Nothing reaches the window while the edit loads.
    editLoaded = false;
    Component blocker;
    addChildComponent(&blocker);
    blocker.enterModalState();
    // Lifts the modal block, the loading text and the wait cursor on each way out of this method.
    // release() can also be called early, as it is before the message box below, which would
    // otherwise open under the block; the exchange makes the second call do nothing.
    struct Unblock
    {
        MainWindow& w;
        Component& b;
        bool done = false;
        void release()
        {
            if (std::exchange(done, true))
                return;
            b.exitModalState(0);
            w.removeChildComponent(&b);
            w.editLoaded = true;
            MouseCursor::hideWaitCursor();
        }
        ~Unblock() { release(); }
    } unblock { *this, blocker };

    std::unique_ptr<Edit> newEdit;
    Edit* edit = nullptr;
    // The same item is already open, so its edit is reused with its unsaved changes instead of
    // being read again from the file.
    if (currentEdit != nullptr && currentEdit->getProjectItem() != nullptr
        && currentEdit->getProjectItem()->getMediaId() == editItem->getMediaId())
    {
        edit = currentEdit;
        if (!edit->cacheSlowFiles())
            return;
    }
    else
    {
        try
        {
            newEdit = std::make_unique<Edit>(MediaObjectPtr(editItem));
        }
        catch (const EditFileError&)
        {
            // Refused before anything was built: the screen, the open edit
            // and the file all stay as they were.
            unblock.release();
            AlertWindow::showMessageBox(2 /* warning */, "Opening edit",
                                        "The edit file:\n\n" + editItem->getFile().fullPath
                                            + "\n\ncould not be read, so the edit was not opened. The file has been "
                                              "left as it is.",
                                        "ok");
            return;
        }
        if (!newEdit->cacheSlowFiles())
            return; // refused: everything stays as it was
        edit = newEdit.get();
    }

    if (tabBar != nullptr)
        tabBar->setVisible(true);
    clearPropertiesArea();
    deselectAll();

    // The new edit is complete before the old one is closed. If the user cancels here, the new one
    // is simply destroyed on return and the old one stays current. When the same edit is shown
    // again there is nothing to close.
    if (newEdit != nullptr && currentEdit != nullptr && !closeEdit(false, true))
        return; // the old edit stays open

    // The switch is certain from here on, since no return follows. The screen flags must not
    // change any earlier, or a refused load would leave them wrong.
    setScreenFlags(false, true, false);
    Logger::writeToLog("screen: edit");
    commandList->setVisible(true);
    if (propertiesArea != nullptr)
        propertiesArea->setVisible(true);
    hideProjectsScreenChildren();
    deleteEditScreen();
    settingsPanel.reset();
    TransportControl::getInstance()->setEdit(nullptr);

    // Moving the pointer leaves the object where it is, so edit stays valid. If a different edit
    // was open, closeEdit() has already deleted it.
    if (newEdit != nullptr)
        ownedEdit = std::move(newEdit);
    currentEdit = edit;
    buildCommandButtons();

    stripWindow = std::make_unique<StripWindow>(*edit);
    addChildComponent(stripWindow.get());
    stripWindow->setVisible(true);
    transportComponent = std::make_unique<TransportComponent>(*edit);
    addChildComponent(transportComponent.get());
    transportComponent->setVisible(true);
    // An edit read from its file holds its filters unattached: plug-ins
    // make their instances and take back their saved state only now.
    if (!edit->areFiltersAttached())
        edit->attachFilters();
    // The tracks are refreshed after the filters have been attached, so that the components are
    // made from the finished edit.
    stripWindow->refreshTrackComponents();
    TransportControl::getInstance()->setEdit(edit);
    // Comes after buildCommandButtons(), which clears the list and would take the edit's own
    // buttons with it.
    edit->addCommandButtons();
    if (edit->hasFilterThatFailedToLoad())
        showErrorBubble("This edit contains references to plugin filters which are not installed on this machine");

    layOut();
    repaint();
    if (auto* controllers = ExternalControllerManager::getInstance())
        controllers->currentEditChanged(); // the surfaces mirror the new edit
}

void MainWindow::showSettingsScreen()
{
    // Unlike the projects screen, this has no early return when it is already showing:
    // lookChanged() calls it to have the page made again.
    TransportControl::getInstance()->stop(false, true);
    UserSettings::getInstance()->save();
    leaveCurrentScreen();
    deselectAll();
    clearPropertiesArea();
    storeOpenEditState();

    setScreenFlags(false, false, true);
    Logger::writeToLog("screen: settings");
    commandList->setVisible(true);
    if (propertiesArea != nullptr)
        propertiesArea->setVisible(true);
    deleteEditScreen();
    hideProjectsScreenChildren();

    // The old panel is destroyed before the new one is made, so two of them never exist at once.
    settingsPanel.reset();
    settingsPanel = std::make_unique<SettingsPanel>();
    addChildComponent(settingsPanel.get());
    settingsPanel->setVisible(true);
    buildCommandButtons();
    layOut();
    repaint();
}

void MainWindow::showEditScreen()
{
    auto item = currentEdit != nullptr ? currentEdit->getProjectItem() : MediaObjectPtr();
    // An edit whose item is no longer found in a project cannot be opened through that item, so it
    // is closed, even if the user cancels the question about saving. With no edit open,
    // closeEdit() returns at once.
    if (item == nullptr || ProjectManager::getInstance()->findMediaObject(item->getMediaId()) == nullptr)
    {
        closeEdit(true, true);
        return;
    }
    item->openForEditing();
}

void MainWindow::toggleEditAndProjectsScreens()
{
    if (!isEditScreenShowing())
        showEditScreen();
    else
        showProjectsScreen();
}

void MainWindow::tabSelected(const String& tabName)
{
    // The trailing mark belongs to the tab's name and keeps it apart from an edit called
    // "settings" or "projects".
    if (tabName == "settings^")
        showSettingsScreen();
    else if (tabName == "projects^")
        showProjectsScreen();
    else if (currentEdit != nullptr && tabName == currentEdit->getName())
        showEditScreen();
}

bool MainWindow::isEditScreenShowing() const
{
    // True also for an edit screen that was merely declared through setEditScreenShowing(). It
    // guarantees an open edit, and callers such as paste() and actionCallback() use currentEdit
    // after this test without checking it again.
    return (editScreenShowing || borrowedEditScreen) && currentEdit != nullptr;
}

void MainWindow::updateTabs()
{
    if (tabBar == nullptr)
    {
        tabBar = std::make_unique<TabComponent>();
        addChildComponent(tabBar.get());
    }

    // The tabs are made afresh each time, because an edit may have been opened, closed or renamed
    // since the last call.
    tabBar->clearTabs();
    tabBar->addTab("projects^");
    tabBar->addTab("settings^");
    if (currentEdit != nullptr)
        tabBar->addTab(currentEdit->getName());

    if (settingsScreenShowing)
        tabBar->setCurrentTab("settings^");
    else if (projectsScreenShowing)
        tabBar->setCurrentTab("projects^");
    else if (currentEdit != nullptr)
        tabBar->setCurrentTab(currentEdit->getName());
}

StringArray MainWindow::getTabNames() const { return tabBar != nullptr ? tabBar->getTabNames() : StringArray(); }

String MainWindow::getSelectedTabName() const { return tabBar != nullptr ? tabBar->getCurrentTabName() : String(); }

void MainWindow::buildCommandButtons()
{
    // Must run after the screen flags are set. The text of each button is also the message that
    // actionCallback() compares, so changing it here means changing it there.
    updateTabs();
    clearCommandButtons();

    if (projectsScreenShowing)
    {
        addCommandButton("new project..", SchemeColours::actionButton, "creates a new project$createnewproject", 0, 0,
                         4);
        addCommandButton("open project..", SchemeColours::actionButton, "opens an existing project$openproject", 0, 1,
                         4);
        addCommandButton("clipboard<p>", SchemeColours::lightBlueButton, "standard cut/copy/paste operations", 4, 0, 4);
    }
    addCommandButton("help!<p>", SchemeColours::yellowButton, "show the help pages", 0, 7, 4);
}

void MainWindow::clearCommandButtons() { commandList->clearButtons(); }

MenuComp* MainWindow::addCommandButton(const char* text, const Colour& colour, const char* helpText, int column,
                                       int row, int width)
{
    return commandList->addButton(text, colour, helpText, column, row, width);
}

MenuComp* MainWindow::findCommandButton(const char* text) const { return commandList->findButton(text); }

//==============================================================================
void MainWindow::layOut()
{
    const int w = getWidth(), h = getHeight();
    // A window without a size would divide by zero below.
    if (w <= 0 || h <= 0)
        return;

    // The tab bar's strip of 26 pixels as a fraction of the height. In a window 1040 high it is
    // 0.025, so the panels under it get 0.72 of the height, about 749 pixels.
    const float t = 26.0f / (float) h;
    if (projectList != nullptr)
        projectList->setBoundsRelative(0.003125f, t, 0.196875f, 0.745f - t);
    if (mediaList != nullptr)
        mediaList->setBoundsRelative(0.203125f, t, 0.79375f, 0.745f - t);
    if (stripWindow != nullptr)
        stripWindow->setBoundsRelative(0.003125f, t, 0.996875f, 0.745f - t);
    if (transportComponent != nullptr)
        transportComponent->setBoundsRelative(0.803125f, 0.748125f, 0.19375f, 0.24875f);
    if (clipboardHolder != nullptr)
        clipboardHolder->setBoundsRelative(0.803125f, 0.748125f, 0.19375f, 0.24875f);
    commandList->setBoundsRelative(0.003125f, 0.748125f, commandListWidth, 0.24875f);
    // The command list's width cancels out in the right edge, which is at 0.796875 for any value.
    // Widening the command list therefore narrows this area and leaves the transport's place,
    // starting at 0.803125, untouched.
    if (propertiesArea != nullptr)
        propertiesArea->setBoundsRelative(commandListWidth + 0.00625f, 0.748125f, 0.8f - (commandListWidth + 0.009375f),
                                          0.24875f);
    if (settingsPanel != nullptr)
        settingsPanel->setBoundsRelative(0.0f, t, 1.0f, 0.745f - (t + 0.003125f));
    if (tabBar != nullptr)
        tabBar->setBounds(0, 0, w, TabComponent::barHeight);

    resizer->toBack();
    resizer->setBounds(w - 20, h - 20, 20, 20);
    // Comes last, when the strip window around the inputs panel already has its new bounds.
    updateInputsPanel();
}

void MainWindow::resized() { layOut(); }

void MainWindow::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::mainBackground);

    if (!editLoaded)
    {
        g.setColour(Colour::greyLevel(0.2f));
        g.setFont(14.0f, 0);
        g.drawText("loading...", 0, 0, getWidth(), getHeight() / 2, Justification::centred, true);
    }
}

void MainWindow::paintAfterChildren(GraphicsContext& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // Drawn after the children, so the splash lies over whatever they painted.
    if (initialising)
    {
        g.setColour(Colours::white.withAlpha(0.1f));
        fillFitted(g, logoPath, w * 0.02f, h * 0.05f, w * 0.12f, h * 0.9f);

        // the splash: the logo large, centred above the version
        const float size = std::min(w * 0.3f, h * 0.4f);
        g.setColour(SchemeColours::menuText.withAlpha(0.75f));
        // The bottom of the logo is 32 pixels above the line at 0.74 of the height and the name
        // starts 30 above it, which leaves 2 pixels between them at any window size.
        fillFitted(g, logoPath, (w - size) * 0.5f, h * 0.74f - 32.0f - size, size, size);
        g.setColour(SchemeColours::menuText);
        g.setFont(std::max(20.0f, h * 0.04f), Font::bold);
        g.drawText("Brevalune", 0, (int) (h * 0.74f) - 30, (int) w, (int) (h * 0.05f), Justification::centred, true);

        g.setColour(Colours::black);
        g.setFont(std::max(9.0f, h * 0.014f), Font::bold);
        g.drawText("Version " + BrevaluneApp::getVersionText(), 0, (int) (h * 0.74f) + (int) (h * 0.05f), (int) w,
                   (int) (h * 0.03f), Justification::horizontallyCentred | Justification::top, true);

        g.setFont(std::max(10.0f, h * 0.017f), 0);
        g.drawText(initialisingMessage, (int) (w * 0.2f), (int) (h * 0.86f), (int) (w * 0.6f), (int) (h * 0.04f),
                   Justification::horizontallyCentred | Justification::top, true);
    }
    else if (settingsScreenShowing && propertiesArea != nullptr)
    {
        // The settings screen has no transport or clipboard panel, so the logo goes into the free
        // space to the right of the properties area. If that space is too small, fillFitted()
        // draws nothing.
        const float inset = w * 0.016f;
        const float x = (float) propertiesArea->getRight() + inset, y = (float) propertiesArea->getY() + inset;
        g.setColour(Colours::white.withAlpha(0.2f));
        fillFitted(g, logoPath, x, y, w - x - inset, h - y - inset);
    }

    if (resizeable)
    {
        g.setColour(Colours::black.withAlpha(0.5f));
        g.drawRect(0, 0, getWidth(), getHeight(), 1);
    }
}

//==============================================================================
void MainWindow::mouseWheelMove(const MouseEvent& e, float increment)
{
    if (auto* help = PopupHelp::getInstance())
        help->hideBubble();
    Component::mouseWheelMove(e, increment);
}

void MainWindow::closeRequested() { requestQuit(); }

void MainWindow::minimisedChanged(bool isNowMinimised)
{
    minimisedState = isNowMinimised;
    // Files can be closed just because playback has been stopped first. With the setting off, or
    // during start-up, minimising leaves both alone.
    if (isNowMinimised && !initialising && UserSettings::getInstance()->getBool("stopPlayWhenMinimised", true))
    {
        TransportControl::getInstance()->stop(false, true);
        // nothing plays now: other programs may change the files meanwhile
        WaveOverview::closeAllFiles();
        AudioFile::closeAllFiles();
    }
    Component::minimisedChanged(isNowMinimised);
}

void MainWindow::fullScreenLeft()
{
    // The window manager puts the window back at the size it had before full
    // screen, a single pixel for one started full-screen: the resizeable
    // mode gives one the user can work in.
    setResizeable(true);
}

void MainWindow::lookChanged()
{
    // The buttons keep the colours they were made with, so they are made again. Before
    // initialise() has built the tab bar there is nothing to update.
    if (tabBar != nullptr)
        buildCommandButtons();
    if (settingsScreenShowing)
        showSettingsScreen();
}

void MainWindow::keyPressed(const KeyPress& key)
{
    Component::keyPressed(key);
    if (auto* table = AcceleratorTable::getInstance())
        table->keyPressed(key, this);
}

void MainWindow::keyStateChanged()
{
    Component::keyStateChanged();
    if (auto* table = AcceleratorTable::getInstance())
        table->keyStateChanged(this);
}

void MainWindow::movedToFront()
{
    Component::movedToFront();
    // plug-in editors float over the main window
    VSTWindow::bringAllToFront();
}

bool MainWindow::filesDropped(const StringArray& files, int, int)
{
    // Reports the drop as handled although nothing is opened, since no screen is ready to take the
    // files yet.
    if (initialising)
        return true;

    StringArray mediaFiles, projectFiles, archives, editFiles;
    for (int i = 0; i < files.size(); ++i)
    {
        // The first matching kind wins, and a file of no known kind is ignored.
        const String& path = files[i];
        const File f(path);
        if (isWavOrAiffFile(f) || isOggFile(f) || isMidiFile(f))
            mediaFiles.add(path);
        else if (isProjectFile(f))
            projectFiles.add(path);
        else if (isArchiveFile(f))
            archives.add(path);
        else if (isEditFile(f))
            editFiles.add(path);
    }

    // An archive or a project takes over the whole drop: media and edit files dropped with it are
    // ignored, and so are projects when there is an archive among the files.
    if (archives.size() > 0 || projectFiles.size() > 0)
    {
        showProjectsScreen();
        if (projectList != nullptr)
            projectList->openDroppedFiles(archives.size() > 0 ? archives : projectFiles);
        return true;
    }

    // Media files are handled before edit files, because the latter switch the screen. A wave file
    // and an edit file dropped together on an open edit put the wave into that edit first, and
    // then the projects screen appears and its list gets the edit file.
    if (mediaFiles.size() > 0)
    {
        if (projectsScreenShowing && mediaList != nullptr)
            mediaList->addDroppedFiles(mediaFiles);
        else if (isEditScreenShowing())
            currentEdit->importFiles(mediaFiles);
    }

    if (editFiles.size() > 0)
    {
        showProjectsScreen();
        if (mediaList != nullptr)
            mediaList->addDroppedFiles(editFiles);
    }
    return true;
}

void MainWindow::actionCallback(const String& message)
{
    // Messages the window knows itself are tested first. Anything left over goes to the open edit,
    // but only while its screen is showing.
    if (message == "back to last edit")
    {
        showEditScreen();
    }
    else if (message.startsWith(bubbleErrorPrefix))
    {
        // already logged where it was asked for
        const String text = message.afterFirstOccurrence(":", false, true);
        const bool wasLogging = logBubbles;
        logBubbles = false;
        showBubbleMessage(this, getMouseX(), getMouseY(), text, false, false);
        logBubbles = wasLogging;
    }
    else if (message == "help!<p>")
    {
        showHelpMenu();
    }
    else if (message == "clipboard<p>")
    {
        showClipboardMenu(false);
    }
    else if (message == "new project..")
    {
        if (auto* manager = ProjectManager::getInstance())
        {
            const ProjectPtr selected(manager->getSelectedProject());
            (void) manager->createNewProject(selected != nullptr ? selected->getProjectFile()
                                                                 : File::getCurrentWorkingDirectory());
        }
    }
    else if (message == "open project..")
    {
        if (auto* manager = ProjectManager::getInstance())
            manager->showLoadProjectDialog();
    }
    else if (isEditScreenShowing())
    {
        currentEdit->commandButtonClicked(message.toCString());
    }
}

//==============================================================================
void MainWindow::requestQuit()
{
    // Quitting always goes through the timer, since quit() may delete the window and must not do
    // so inside a method of the window or of a dialogue that is still running.
    quitPending = true;
    startTimer(quitDelayMs);
}

void MainWindow::quit()
{
    // The placement and the settings are stored before anything can refuse the quit, so they are
    // kept even if the user then cancels.
    saveWindowPlacement();
    deselectAll();
    closeColourEditor();
    UserSettings::getInstance()->save();

    if (initialising || isModalTaskRunning())
    {
        // Start-up cannot stop half way, but the user's quit (the close box,
        // a kill) must not be lost: it is carried out once start-up is over.
        if (initialising)
            quitAfterStartUp = true;
        restartAutoSaveTimer();
        return;
    }

    Logger::writeToLog("closing down..");
    TransportControl::getInstance()->stop(false, true);

    if (currentEdit != nullptr && !saveChangesIfNeeded())
    {
        restartAutoSaveTimer(); // the window lives on: so does its auto-save
        return;
    }

    // A background task (a search the user may have forgotten) would refuse
    // the quit silently: it is stopped instead, once the quit is certain.
    stopAllTasks();

    TransportControl::getInstance()->setEdit(nullptr);
    ProjectManager::getInstance()->saveAllProjects();
    for (int i = 0; i < 2; ++i)
    {
        Thread::sleep(10);
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->stopAndReleasePlaybackGraphs();
    }
    Thread::sleep(10);

    Logger::writeToLog("exiting: " + Time::getCurrentTime().toString(true, true, true, false));

    // Nothing below may touch a member or call a method that needs the window; what follows uses
    // locals, statics and free functions.
    delete this; // clears mainWindow

    // Each "try again" repeats the attempt, and "quit anyway" leaves the loop with ReWire still
    // running. By now the window is gone, so the alert stands alone.
    while (!shutDownReWire())
    {
        AlertWindow alert("Brevalune",
                          "The ReWire system couldn't be shut down because a ReWire device is still in use.\n\n"
                          "Please close any other ReWire applications and press \"try again\". (Quitting without "
                          "closing down ReWire properly may leave your system in an unstable state).",
                          2);
        alert.addButton("try again", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
        alert.addButton("quit anyway", 0);
        if (alert.runModal() == 0)
            break;
    }

    if (quitAction())
        quitAction()();
    else
        VOKAApplication::quit(true);
}

void MainWindow::setQuitActionForTesting(std::function<void()> action) { quitAction() = std::move(action); }

void MainWindow::timerTick()
{
    // The one timer has two jobs. While a quit is pending it ticks for that alone, and auto-saving
    // waits until the quit has been carried out or refused.
    if (quitPending)
    {
        // Asked from outside (a kill, a logout, the close box) while a
        // dialogue waits, perhaps for nobody: it is dismissed with nothing
        // chosen, and the quit runs once every dialogue's loop has returned,
        // never inside one, whose caller would carry on over a deleted window.
        if (auto* modal = Component::getModalComponent())
            modal->exitModalState(0);
        if (ModalComponentStack::getNumRunningLoops() > 0)
            return; // the timer runs on

        // Cleared before quit(), because restartAutoSaveTimer() does nothing while the flag is
        // set. If the user cancels, the auto-save timer could not start again otherwise.
        quitPending = false;
        stopTimer();
        quit(); // may delete this window
        return;
    }

    (void) autoSaveIfDue();
}

//==============================================================================
Edit* MainWindow::getCurrentEdit() const { return currentEdit; }

bool MainWindow::isAskBeforeSaving() const { return getAppSettingBool("askBeforeSaving", true); }

void MainWindow::setAskBeforeSaving(bool shouldAsk) { setAppSettingBool("askBeforeSaving", shouldAsk); }

bool MainWindow::saveChangesIfNeeded()
{
    // The result tells the caller whether it may go on to close the edit. True means nothing
    // needed saving, the save worked, or the changes are to be discarded; false means cancelled or
    // not saved.
    TransportControl::getInstance()->stop(false, false);

    if (currentEdit == nullptr || !currentEdit->hasChangedSinceSaved())
        return true;

    // A save that fails returns 0 and so holds back the close, just as a cancel does.
    if (!isAskBeforeSaving())
        return currentEdit->save(true, true, false) != 0;

    const int answer = AlertWindow::showYesNoCancelBox(
        1, "Closing Edit", "Do you want to save your changes to \"" + currentEdit->getName() + "\" before closing it?",
        "save", "discard changes", "cancel");

    if (answer == 1)
        return currentEdit->save(true, true, false) != 0;
    // Answer 2 is "discard changes"; what is left is a cancel, which gives false.
    return answer == 2;
}

bool MainWindow::closeEdit(bool closeEvenIfCancelled, bool askToSave)
{
    if (currentEdit == nullptr)
        return true;

    bool result = true;
    // With closeEvenIfCancelled the edit goes in spite of a cancel or a failed save, and the false
    // result merely reports that. Without it a refusal leaves everything as it was.
    if (askToSave && !saveChangesIfNeeded())
    {
        if (!closeEvenIfCancelled)
            return false;
        result = false;
    }

    // What the edit screen has selected and shows in the properties area
    // belongs to the edit: none of it may outlive the edit there.
    if (isEditScreenShowing())
    {
        clearPropertiesArea();
        deselectAll();
    }
    else if (propertiesArea != nullptr && propertiesArea->isShowingObjectsOf(*currentEdit))
        clearPropertiesArea(); // a locked area kept them on another screen
    if (TransportControl::getInstance()->getEdit() == currentEdit)
        TransportControl::getInstance()->setEdit(nullptr);
    deleteEditScreen();
    // The plain pointer is cleared first, so code called while the edit is being deleted finds no
    // current edit. For an edit owned by someone else, ownedEdit is empty and the edit itself
    // lives on.
    currentEdit = nullptr;
    ownedEdit.reset();
    updateTabs();
    startPluginCloseTimer();
    return result;
}

bool MainWindow::closeEditIfInProject(const Project* project)
{
    if (currentEdit == nullptr || project == nullptr || currentEdit->getProject().get() != project)
        return true;

    // Showing the projects screen also stores the edit's state. If the user then cancels the
    // close, the edit stays open but the projects screen remains in front.
    if (isEditScreenShowing())
        showProjectsScreen();
    const bool closed = closeEdit(false, true);
    if (closed)
        updateTabs();
    return closed;
}

bool MainWindow::closeEditIfItem(const MediaId& item, bool ask)
{
    auto editItem = currentEdit != nullptr ? currentEdit->getProjectItem() : MediaObjectPtr();
    if (editItem == nullptr || editItem->getMediaId() != item)
        return true;

    if (isEditScreenShowing())
        showProjectsScreen();
    // With ask false the edit is closed without a question, and unsaved changes are not written
    // first.
    const bool closed = closeEdit(ask, ask);
    if (closed)
        updateTabs();
    return closed;
}

bool MainWindow::saveAll(bool showErrors, bool isAutoSave)
{
    ProjectManager::getInstance()->saveAllProjects();
    ++numEditSaves;

    if (currentEdit == nullptr)
    {
        UserSettings::getInstance()->save();
        return true;
    }

    // Projects have been saved above in any case; an unchanged edit needs no write of its own.
    if (!currentEdit->hasChangedSinceSaved())
        return true;

    if (isAutoSave)
    {
        showBubbleMessage(commandList.get(), commandList->getWidth() / 2, 2, "autosaving...", true, false);
        // Lets the bubble be painted before the write, during which no messages are handled here.
        MessageManager::getInstance()->dispatchPendingMessages(1000);
        (void) currentEdit->saveToTemporaryFile();
        hideBubbleMessage();
    }
    else
    {
        (void) currentEdit->save(showErrors, true, false);
    }
    return true;
}

void MainWindow::setCurrentEdit(Edit* edit)
{
    // An edit this window owns is closed without a question when another one takes its place. The
    // new edit stays the caller's property and must be taken away again before it is deleted. A
    // null leaves the owned edit alive but no longer current.
    if (edit != nullptr && ownedEdit != nullptr && edit != ownedEdit.get())
        closeEdit(true, false);
    currentEdit = edit;
    updateTabs();
}

// Lets callers use the current edit as if its screen were up, without a strip window. The next
// real change of screen clears the flag in setScreenFlags().
void MainWindow::setEditScreenShowing(bool showing) { borrowedEditScreen = showing; }

void MainWindow::setEditAreaSizes(int timeWidth, int trackWidth, int trackHeight)
{
    // These sizes stand in for the strip window's while the edit screen is merely declared as
    // showing. Negative values count as 0.
    timeAreaWidth = std::max(0, timeWidth);
    trackAreaWidth = std::max(0, trackWidth);
    trackAreaHeight = std::max(0, trackHeight);

    if (currentEdit != nullptr)
        currentEdit->updateSnapLevel();
}

int MainWindow::getTimeAreaWidth() const
{
    if (stripWindow != nullptr)
        return stripWindow->getTrackAreaWidth();
    return borrowedEditScreen ? timeAreaWidth : 0;
}

//==============================================================================
Rectangle MainWindow::allDisplaysArea()
{
    // The smallest rectangle around all monitors. With monitors of different sizes it also covers
    // places where no monitor is.
    const RectangleList areas = Desktop::getInstance().getAllMonitorDisplayAreas();
    return areas.getBounds();
}

void MainWindow::setResizeable(bool shouldBeResizeable)
{
    if (shouldBeResizeable == resizeable)
        return;

    if (!shouldBeResizeable)
    {
        // keep the resizeable bounds now in use for the next switch
        resizeable = true;
        saveWindowPlacement();
    }

    resizeable = shouldBeResizeable;
    setAppSettingBool("windowResizeable", resizeable);

    auto* peer = getPeer();
    // During start-up the corner grip stays hidden even in resizeable mode; the first screen shown
    // turns it on.
    if (peer != nullptr)
        resizer->setVisible(resizeable && !initialising);

    if (resizeable)
    {
        const Rectangle all = allDisplaysArea();
        const int W = all.getWidth(), H = all.getHeight();
        // Stored bounds may come from another set of monitors. The upper limits are raised to the
        // lower ones because std::clamp needs them in order: a stored width of 500 becomes 750
        // even on a display 640 wide.
        const int width = std::clamp(nonMaximisedBounds.getWidth(), 750, std::max(750, W));
        const int height = std::clamp(nonMaximisedBounds.getHeight(), 550, std::max(550, H));
        // Leaves at least 16 pixels of the window in reach. With a width of 800 on a display of
        // 1920, x can run from -784 to 1904. The top edge cannot go above 0, where the title bar
        // would be lost.
        const int x = std::clamp(nonMaximisedBounds.getX(), 16 - width, std::max(16 - width, W - 16));
        const int y = std::clamp(nonMaximisedBounds.getY(), 0, std::max(0, H - 16));
        nonMaximisedBounds = Rectangle(x, y, width, height);

        if (peer != nullptr)
        {
            // Full-screen mode has to end before the bounds are set, or they would apply to the
            // full-screen window.
            peer->setFullScreen(false);
            setBounds(nonMaximisedBounds);
        }
    }
    else if (peer != nullptr)
    {
        peer->setFullScreen(true);
        setBounds(Desktop::getInstance().getMainMonitorArea());
    }
    else
    {
        setBounds(Desktop::getInstance().getMainMonitorArea());
    }
    repaint();
}

void MainWindow::saveWindowPlacement()
{
    // Full-screen bounds are never stored, so the size to go back to survives a session spent in
    // full screen.
    if (!resizeable || getWidth() <= 0 || getHeight() <= 0)
        return;

    nonMaximisedBounds = getBounds();
    setAppSettingInt("windowNonMaxX", nonMaximisedBounds.getX());
    setAppSettingInt("windowNonMaxY", nonMaximisedBounds.getY());
    setAppSettingInt("windowNonMaxW", nonMaximisedBounds.getWidth());
    setAppSettingInt("windowNonMaxH", nonMaximisedBounds.getHeight());
}

bool MainWindow::isMinimised() const
{
    // With a peer the native window's state counts; the member stands in for a window that is not
    // on the desktop.
    if (auto* peer = getPeer())
        return peer->isMinimised();
    return minimisedState;
}

void MainWindow::setMinimised(bool shouldBeMinimised)
{
    if (auto* peer = getPeer())
        peer->setMinimised(shouldBeMinimised);
    else if (minimisedState != shouldBeMinimised)
        minimisedChanged(shouldBeMinimised);
}

//==============================================================================
StripWindow* MainWindow::getStripWindow() const { return isEditScreenShowing() ? stripWindow.get() : nullptr; }

int MainWindow::getTrackAreaWidth() const
{
    // getStripWindow() gives null when another screen shows, so the declared size is used only for
    // an edit screen without a strip window, and otherwise the width is 0.
    if (auto* sw = getStripWindow())
        return sw->getTrackAreaWidth();
    return borrowedEditScreen ? trackAreaWidth : 0;
}

int MainWindow::getTrackAreaHeight() const
{
    if (auto* sw = getStripWindow())
        return sw->getTrackAreaHeight();
    return borrowedEditScreen ? trackAreaHeight : 0;
}

double MainWindow::getTimeAtWindowX(int x) const
{
    auto* sw = getStripWindow();
    if (sw == nullptr)
        return 0.0;
    auto* bar = sw->getTimeBar();
    // Goes through screen positions, since the bar may be nested several components deep. With the
    // window at 100 and the bar at 140 on the screen, a window x of 50 is 10 pixels into the bar.
    return sw->getTimeAtX(x - bar->getScreenX() + getScreenX());
}

double MainWindow::getSecondsPerPixel() const
{
    if (auto* sw = getStripWindow())
        return sw->getSecondsPerPixel();
    // A declared edit screen has no strip window to ask, so the edit converts one pixel using the
    // declared width. With no width the result is 0, which callers must not divide by.
    const int width = getTrackAreaWidth();
    return (currentEdit != nullptr && width > 0) ? currentEdit->pixelsToDuration(1, width) : 0.0;
}

void MainWindow::updateInputsPanel()
{
    if (stripWindow != nullptr)
        stripWindow->relayoutInputsPanel();
}

void MainWindow::startUndoTransaction()
{
    // Recording ends before the new transaction begins, so what stopping it changes does not land
    // in the new step.
    TransportControl::getInstance()->stopRecording();
    if (auto* edit = getCurrentEdit())
        edit->getUndoManager().beginNewTransaction(String());
}

void MainWindow::markCurrentEditChanged()
{
    ++numEditChangeMarks;
    TransportControl::getInstance()->stopRecording();

    if (auto* edit = getCurrentEdit())
        edit->markAsChanged(false, true);
}

//==============================================================================
void MainWindow::showBubbleMessage(Component* target, int x, int y, const String& text, bool above, bool atEdge)
{
    if (target == nullptr)
    {
        // no component named: at the mouse
        target = this;
        x = getMouseX();
        y = getMouseY();
    }

    // The target may have been deleted since the caller got its pointer, so it is checked before
    // it is used. An empty text also takes away a bubble that is still showing.
    if (text.trim().isEmpty() || !Component::isValidComponent(target))
    {
        hideBubbleMessage();
        return;
    }

    {
        // The lock covers the recorded text and component, which the getters read, and not the
        // bubble component itself. They are recorded before the visibility test below, so the last
        // text is known even when no bubble appears.
        const std::lock_guard<std::mutex> sl(bubbleLock);
        bubbleText = text;
        bubbleComponent = target;
    }

    if (logBubbles)
        Logger::writeToLog(text);

    // The bubble needs a showing target of some size to point at.
    if (!target->isShowing() || target->getWidth() == 0 || target->getHeight() == 0)
    {
        bubble.reset();
        return;
    }

    if (bubble == nullptr)
    {
        bubble = std::make_unique<BubbleComponent>(150);
        addChildComponent(bubble.get());
        bubble->setComponentEffect(&bubbleShadow());
    }

    // Longer texts stay longer: 50 characters give 2000 + 3100, that is 5100 ms.
    lastBubbleDurationMs = 2000 + 62 * text.length();

    // Turns a point in the target into one in this window through their screen positions, which
    // works however deeply the target is nested.
    int wx = x + target->getScreenX() - getScreenX();
    int wy = y + target->getScreenY() - getScreenY();
    int flags = above ? 1 : 3;
    if (atEdge)
    {
        // The point moves to an edge of the target, so that the bubble does not cover it: the top
        // edge when the point is in the lower half of the window or above was asked for, and the
        // bottom edge otherwise.
        if (wy > getHeight() / 2 || above)
        {
            wy = target->getScreenY() - getScreenY();
            flags = 1;
        }
        else
        {
            wy = target->getScreenY() - getScreenY() + target->getHeight();
            flags = 2;
        }
        wx = x + target->getScreenX() - getScreenX();
    }

    bubble->showAt(wx, wy, text, lastBubbleDurationMs, flags, true);
    bubble->toFront(false);
}

void MainWindow::showBubbleMessageAtCentre(Component* target, const String& text, bool above)
{
    if (target == nullptr)
        return;
    showBubbleMessage(target, target->getWidth() / 2, target->getHeight() / 2, text, above, false);
}

void MainWindow::hideBubbleMessage()
{
    // Also forgets the recorded text and component, so the getters report no bubble afterwards.
    bubble.reset();
    const std::lock_guard<std::mutex> sl(bubbleLock);
    bubbleText = String();
    bubbleComponent = nullptr;
}

void MainWindow::showErrorBubble(const String& text)
{
    Logger::writeToLog(text);
    {
        // The lock ends before the broadcast. The message leads through actionCallback() to
        // showBubbleMessage(), which takes the same non-recursive mutex, and a listener called at
        // once would lock up here.
        const std::lock_guard<std::mutex> sl(bubbleLock);
        errorBubbleTexts.add(text);
    }
    actionListeners.broadcastAction(bubbleErrorPrefix + text);
}

void MainWindow::showBubbleOverComponentUnderMouse(const String& text)
{
    Component* target = getComponentAt(getMouseX(), getMouseY());
    if (target == nullptr || target == this)
        showBubbleMessage(this, getWidth() / 2, getHeight() / 2, text, true, false);
    else
        showBubbleMessageAtCentre(target, text, true);

    // Set again because showBubbleMessage() clears the text when its target is no longer valid;
    // the text asked for is recorded either way.
    const std::lock_guard<std::mutex> sl(bubbleLock);
    bubbleText = text;
}

StringArray MainWindow::getErrorBubbleTexts() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return errorBubbleTexts;
}

String MainWindow::getLastErrorBubbleText() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    // The newest text is at the end of the list; an empty list gives an empty string.
    return errorBubbleTexts.size() > 0 ? errorBubbleTexts[errorBubbleTexts.size() - 1] : String();
}

void MainWindow::clearErrorBubbleTexts()
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    errorBubbleTexts.clear();
}

String MainWindow::getLastBubbleText() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return bubbleText;
}

Component* MainWindow::getLastBubbleComponent() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return bubbleComponent;
}

//==============================================================================
int MainWindow::getNumPropertyRows() const { return propertiesArea != nullptr ? propertiesArea->getNumRows() : 7; }

void MainWindow::refreshPropertiesIfShowing(Selectable* object)
{
    if (propertiesArea != nullptr)
        propertiesArea->clearIfShowing(object);
}

void MainWindow::checkPropertiesStillInEdit(Edit& edit)
{
    if (propertiesArea != nullptr)
        propertiesArea->checkStillInEdit(edit);
}

// Passes the address of the selection part of this object. With several base classes it can differ
// from the window's own address, and a listener that compares the source with a selection manager
// needs this one.
void MainWindow::sendSelectionChangeMessage() { broadcastChange(static_cast<SelectionManager*>(this)); }

void MainWindow::clearPropertiesArea()
{
    if (propertiesArea != nullptr)
        propertiesArea->clear();
}

void MainWindow::showPropertyAreaMessage(const String& text)
{
    // Just records the text for getLastPropertyAreaMessage(); nothing is drawn here.
    const std::lock_guard<std::mutex> sl(bubbleLock);
    propertyAreaMessage = text;
}

String MainWindow::getLastPropertyAreaMessage() const
{
    const std::lock_guard<std::mutex> sl(bubbleLock);
    return propertyAreaMessage;
}

//==============================================================================
void MainWindow::stopAllTasks() { removeAllTasks(true, 30000); }

// The flag describes the task started last by runTask(), so a background task does not count as
// modal and does not hold up a quit.
bool MainWindow::isModalTaskRunning() const { return getCurrentTask() != nullptr && !lastTaskInBackground; }

void MainWindow::runTask(Task* task, bool modal)
{
    if (task == nullptr)
        return;

    lastTaskInBackground = !modal;

    // Playback stops for a modal task, while a background task leaves it running.
    if (modal)
        if (auto* transport = TransportControl::getInstance())
            transport->stop(false, true);

    // A new task always replaces whatever ran before, background or modal.
    stopAllTasks();
    // A background task returns to the caller at once and runs on. A modal one is waited for
    // below, since the caller may free it as soon as this method returns.
    addTask(task, !modal);
    if (!modal)
        return;

    // A message handled in the loop below can start another modal task. The outer overlay is
    // remembered here and put back at the end.
    InterrupterComponent* const outerInterrupter = interrupter;
    auto overlay = std::make_unique<InterrupterComponent>(true);
    addVisibleChild(overlay.get());
    overlay->setBounds(0, 0, getWidth(), getHeight());
    overlay->toFront(false);
    interrupter = overlay.get();

    // The task may post to the message thread and wait for it, so the loop
    // keeps turning under the overlay; the task thread posts a message when
    // a task ends, so the wait for the next message cannot outlast it.
    try
    {
        while (isBusy())
        {
            const bool loopRunning =
                modalDispatch() ? modalDispatch()() : MessageManager::getInstance()->dispatchNextMessage();
            if (!loopRunning)
                break;

            // Starts the 20 seconds afresh after each message, so the check keeps moving ahead
            // while the task runs. A pending quit keeps its own timer.
            restartAutoSaveTimer(); // no auto-save comes due under a task
        }
    }
    catch (...)
    {
        // An exception from a handled message must not leave this method, or the overlay would
        // stay and the task would run on after the caller had freed it.
        logException("ui/MainWindow", 1812);
    }

    // The loop may have stopped (quitting) with the task still running: the
    // caller frees it once this returns, so it is stopped and waited for.
    if (!isTaskFinished(task))
    {
        removeTask(task);
        waitForTask(task, -1);
    }

    removeChildComponent(overlay.get());
    overlay.reset();
    interrupter = outerInterrupter;

    // what the task posted just before it ended
    if (auto* mm = MessageManager::getInstanceIfExists())
        mm->dispatchPendingMessages();
}

void MainWindow::setModalDispatchForTesting(std::function<bool()> dispatch) { modalDispatch() = std::move(dispatch); }

//==============================================================================
void MainWindow::setAutoSaveIntervalMinutes(int minutes)
{
    // The interval is stored in minutes but kept in milliseconds: 5 is written as 5 and held as
    // 300000. Zero stops the timer.
    minutes = std::clamp(minutes, 0, 60);
    autoSaveIntervalMs = 60000 * minutes;
    UserSettings::getInstance()->setValue("autoSaveInterval", String(minutes));
    restartAutoSaveTimer();
}

void MainWindow::restartAutoSaveTimer()
{
    if (quitPending)
        return; // the pending quit owns the timer
    if (autoSaveIntervalMs < 1)
        stopTimer();
    else
        startTimer(autoSaveCheckMs);
}

bool MainWindow::autoSaveIfDue()
{
    // Not while a task runs or a mouse button is down, since a drag may be half way through
    // changing the edit.
    if (isBusy() || Component::isMouseButtonDownAnywhere())
        return false;

    auto* transport = TransportControl::getInstance();
    // Also not while playing or recording. A save put off by one of these conditions is tried
    // again at the next tick.
    if (transport->isRecording() || transport->isPlaying())
        return false;

    if (!isEditScreenShowing() || autoSaveIntervalMs <= 0)
        return false;

    // Measured from the edit's last write, not from the last tick. With an interval of 5 minutes,
    // a tick after 290 seconds does nothing and the one after 310 saves, so a save can come up to
    // 20 seconds late even when nothing holds it up.
    const int64 sinceWrite = Time::getCurrentTime().toMilliseconds() - currentEdit->getLastWriteTime().toMilliseconds();
    if (sinceWrite <= autoSaveIntervalMs || !currentEdit->hasChangedSinceSaved())
        return false;

    return saveAll(false, true);
}

//==============================================================================
void MainWindow::refreshMediaList(bool scrollToTop)
{
    if (mediaList == nullptr)
        return;
    mediaList->clear(scrollToTop);
    layOut();
    repaint();
}

void MainWindow::reloadMediaListKeepingPicks()
{
    if (mediaList != nullptr)
        mediaList->reloadKeepingPicks();
}

void MainWindow::showSearchResults(const Array<MediaId>& ids, bool selectFirst, const String& title,
                                   const ProjectPtr& project)
{
    if (mediaList != nullptr)
        mediaList->setItems(project, ids, selectFirst, title);
}

void MainWindow::selectMediaItem(const MediaId& id)
{
    if (mediaList != nullptr)
        mediaList->selectItem(id);
}

void MainWindow::focusMediaList()
{
    if (mediaList != nullptr)
        mediaList->takeKeyboardFocus();
}

void MainWindow::updateMediaList()
{
    if (mediaList != nullptr)
        mediaList->repaint();
}

bool MainWindow::isMediaListShowingProject(const Project* project) const
{
    return mediaList != nullptr && mediaList->isShowingProject(project);
}

void MainWindow::refreshProjectList()
{
    if (projectList != nullptr)
        projectList->rebuild();
}

void MainWindow::selectedProjectChanged()
{
    // Other screens keep their own selection, as a change of project must not replace what is
    // selected in an edit.
    if (!projectsScreenShowing)
        return;

    const ProjectPtr project(ProjectManager::getInstance()->getSelectedProject());
    if (project != nullptr)
    {
        // Selecting an object already in a larger selection would keep the rest.
        if (!(getNumSelected() == 1 && isSelected(project.get())))
        {
            deselectAll();
            select(project.get(), false);
        }
    }
    else
    {
        // With no project left, just the projects are deselected and other objects stay selected.
        // The loop runs backwards because each deselect shortens the list.
        for (int i = getNumSelected(); --i >= 0;)
            if (auto* shown = dynamic_cast<Project*>(getSelected(i)))
                deselect(shown);
    }

    if (projectList != nullptr)
        projectList->showSelectedProject();
}

void MainWindow::refreshEditView()
{
    if (stripWindow != nullptr)
        stripWindow->refreshTrackComponents();
}

void MainWindow::paste()
{
    // The screen decides where the clipboard goes: into the media list or into the open edit. On
    // the settings screen nothing happens.
    if (projectsScreenShowing && mediaList != nullptr)
        mediaList->pasteFromClipboard();
    else if (isEditScreenShowing())
        currentEdit->pasteFromClipboard(false);
}

void MainWindow::refreshSettingsPageIfShowing()
{
    if (settingsScreenShowing && settingsPanel != nullptr)
        settingsPanel->refreshCurrentPanel();
}

void MainWindow::showMidiLossWarning(MidiInputDevice* device, Track* track, bool always)
{
    if (!UserSettings::getInstance()->getBool("showMidiLossWarning", true))
        return;

    // a steady stream of events keeps the warning away until 10 s pass without one
    const uint32 now = Time::getMillisecondCounter();
    // The unsigned difference stays right when the millisecond counter wraps round. Suppose a
    // warning comes at 0 s: events at 4 and 12 s are held back, each less than 10 s after the one
    // before, and an event at 23 s is 11 s later and warns again.
    const bool tooSoon = hasWarnedMidiLoss && now - lastMidiLossWarning < (uint32) midiLossQuietMs;
    lastMidiLossWarning = now;
    hasWarnedMidiLoss = true;
    if (tooSoon && !always)
        return;

    ++midiLossWarnings;
    lastMidiLossText = String();

    String subject("Midi events");
    auto* strips = getStripWindow();
    if (device != nullptr && strips != nullptr)
    {
        subject = "Midi events from this device";
        // The position can be fractional, and rounding down gives the track it lies in: 2.7 means
        // track 2.
        if (track == nullptr && currentEdit != nullptr)
            track = currentEdit->getTrack((int) std::floor(device->getTargetTrackPosition(currentEdit)));
    }
    else if (track != nullptr && strips != nullptr)
    {
        subject = "Midi events in this track";
    }

    String message;
    auto* transport = TransportControl::getInstance();
    // The stopped playback is looked at first, because it silences any track. The track's own
    // output is blamed only when playback is not the reason.
    if (!transport->isPlaying() && !transport->isPlayInStop())
        message = subject
                  + " aren't being played because end-to-end playback is disabled.\n\nTo enable this, click the "
                    "'e-to-e' button on the transport controls (bottom-right)";
    else if (track != nullptr && !track->canPlayMidi())
        message = subject
                  + " aren't being played because the track doesn't output to a midi device or contain any "
                    "soft-synthesisers.\n\nTo make the track output to a midi device, select the track and use "
                    "its destination device list.";

    // Neither reason applies, so there is nothing to tell the user. The quiet period has started
    // all the same.
    if (message.isEmpty())
        return;

    lastMidiLossText = message;
    // Only the first line goes to the log; the advice after it is meant for the bubble.
    Logger::writeToLog(message.substring(0, message.indexOfChar('\n')));

    // a device's box in the inputs panel; without one, the row of the track it feeds
    if (device != nullptr && strips != nullptr)
        if (auto* panel = findInputsPanelIn(*strips))
            if (auto* box = panel->findComponentFor(device); box != nullptr && box->isShowing())
            {
                showBubbleMessage(box, box->getWidth() / 2, box->getHeight() / 2, message, false, false);
                return;
            }

    auto* area = strips != nullptr ? strips->getTrackComponentHolder() : nullptr;
    if (area == nullptr || track == nullptr || subject == "Midi events")
        return;
    // A row that is scrolled out of view cannot carry a bubble, so the track area carries it
    // instead, at the height of the track's top edge.
    if (auto* row = area->getTrackComponent(track); row != nullptr && row->isShowing())
        showBubbleMessage(row, row->getWidth() / 2, row->getHeight() / 2, message, false, false);
    else
        showBubbleMessage(area, area->getWidth() / 2, area->getTrackTop(track->getIndex()), message, false, false);
}

void MainWindow::releaseAudioFile(const File& file)
{
    // Makes the program let go of a file so that it can be changed or removed. The selection and
    // the properties rows go first, as they may show objects that use the file.
    deselectAll();
    clearPropertiesArea();

    if (auto* strips = StripManager::getInstanceWithoutCreating())
    {
        // newest first; a strip told may drop what it holds, never other strips
        const auto all = strips->getStrips();
        for (int i = all.size(); --i >= 0;)
            all[i]->sourceFileChanged(file);
    }

    const AudioFile audioFile(file, 0);
    // The cache lets go before the samplers do, and the local copy is deleted last, because some
    // platforms refuse to delete a file that is still open.
    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(audioFile);

    if (currentEdit != nullptr)
    {
        // only the sampler holds files of its own; the last filter goes first
        RefCountedArray<AudioFilter> filters;
        currentEdit->getAllFilters(filters, false);
        for (int i = filters.size(); --i >= 0;)
            if (auto* sampler = dynamic_cast<SamplerFilter*>(filters[i]))
                sampler->releaseFile(file);
    }

    const File localCopy = audioFile.getLocalCopyFile();
    // For a file without a separate copy the two can be the same, and then the user's own file
    // must not be deleted.
    if (localCopy != File::nonexistent && localCopy != file)
        (void) localCopy.deleteFile(); // a copy left behind is only refreshed later
}

void MainWindow::noteDialogueOpened(const String& name) { openedDialogues.add(name); }
