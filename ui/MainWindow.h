#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ReferencePtr.h"
#include "library/core/StringArray.h"
#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "library/graphics/Path.h"
#include "library/graphics/Rectangle.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "misc/Task.h"
#include "model/SelectionManager.h"

#include <functional>
#include <memory>
#include <mutex>

namespace VOKA
{
class BubbleComponent;
class Image;
class ResizerComponent;
} // namespace VOKA

class ClipboardContentsComponentHolder;
class CommandListComponent;
class DetailComponentHolder;
class InterrupterComponent;
class Edit;
class MediaId;
class MediaListComponent;
class MediaObject;
class MenuComp;
class MidiInputDevice;
class Project;
class ProjectListComponent;
class SettingsPanel;
class StripWindow;
class TabComponent;
class TrackComponentHolder;
class Track;
class TransportComponent;

using ProjectPtr = VOKA::ReferencePtr<Project>;

/** The application's one top-level window and the hub of the user
    interface: it shows one of three screens (projects, edit, settings) under
    a tab bar, with a row of command buttons and a properties area below, and
    owns the one edit that is open. It holds the selection, runs tasks on its
    own thread, auto-saves, takes dropped files and carries out the quit.

    Everything runs on the message thread except showErrorBubble(). */
class MainWindow : public VOKA::Component,
                   public SelectionManager,
                   public VOKA::ActionListener,
                   public TaskThread,
                   public VOKA::DragAndDropContainer,
                   private VOKA::Timer
{
public:
    MainWindow();
    ~MainWindow() override;

    /** Start-up step 2: the window goes on the desktop, in full-screen mode. */
    void initialise();

    //==============================================================================
    // Start-up splash and command line

    /** The window shows "initialising..." over the splash. */
    void showInitialisingState();
    void setInitialisingMessage(const VOKA::String& text);
    VOKA::String getInitialisingMessage() const { return initialisingMessage; }
    bool isInitialising() const noexcept { return initialising; }
    /** Each file named (blanks separate them, double quotes keep one whole)
        is opened as if dropped; ignored while initialising. */
    void handleCommandLine(const VOKA::String& commandLine);

    //==============================================================================
    // Screens

    void showProjectsScreen();
    /** Opens the edit item on the edit screen (the open edit when it is that
        item's); nothing while the edit screen shows. */
    void showEdit(MediaObject* editItem);
    void showSettingsScreen();
    /** "back to last edit": the open edit's item again, or the edit closed
        when it has none. */
    void showEditScreen();
    void toggleEditAndProjectsScreens();
    /** From the tab bar: "projects^", "settings^" or the open edit's name. */
    void tabSelected(const VOKA::String& tabName);

    bool isProjectsScreenShowing() const noexcept { return projectsScreenShowing; }
    bool isSettingsScreenShowing() const noexcept { return settingsScreenShowing; }
    /** True when the edit screen shows and an edit is open. */
    bool isEditScreenShowing() const;

    /** Rebuilds the tabs: "projects^", "settings^" and the open edit's name. */
    void updateTabs();
    VOKA::StringArray getTabNames() const;
    VOKA::String getSelectedTabName() const;

    void buildCommandButtons();
    void clearCommandButtons();

    /** The "help!<p>" button's menu: the help pages and the pop-up help's switches. */
    void showHelpMenu();
    /** Cut, copy, paste and delete for the selection, and the clip items when
        clips are selected; forClip when opened from a clip, which adds the
        external editor. The chosen action is one undo step. */
    void showClipboardMenu(bool forClip);

    //==============================================================================
    // Quitting

    /** Marks a quit as pending; the window's timer carries it out 10 ms later. */
    void requestQuit();
    /** Saves, asks about the open edit and ends the application; refused
        while initialising or while a modal task runs; a background task is
        stopped once the edit's question is answered. A cancelled quit
        changes nothing. */
    void quit();
    bool isQuitPending() const noexcept { return quitPending; }
    /** A quit asked for while initialising, carried out as soon as start-up
        has shown the first screen. */
    bool isQuitWaitingForStartUp() const noexcept { return quitAfterStartUp; }
    /** True from the start of the window's destruction: the application is closing down. */
    bool isClosingDown() const noexcept { return closingDown; }
    /** What the last step of quit() does instead of ending the application. */
    static void setQuitActionForTesting(std::function<void()> action);

    //==============================================================================
    // The open edit

    Edit* getCurrentEdit() const;
    /** Asks about unsaved changes ("Closing Edit"); false when cancelled. */
    bool saveChangesIfNeeded();
    bool closeEdit(bool closeEvenIfCancelled, bool askToSave);
    bool closeEditAsking() { return closeEdit(false, true); }
    bool closeEditIfInProject(const Project* project);
    bool closeEditIfItem(const MediaId& item, bool ask);
    /** Saves the projects and the open edit (its temporary copy for an
        auto-save); the user settings without an edit. */
    bool saveAll(bool showErrors, bool isAutoSave);
    int getNumEditSaves() const noexcept { return numEditSaves; }

    bool isAskBeforeSaving() const;
    void setAskBeforeSaving(bool shouldAsk);

    // An edit the caller owns, shown as if opened: for code and tests that
    // build edits without a project item. The window never deletes it.
    void setCurrentEdit(Edit* edit);
    void setEditScreenShowing(bool showing);
    void setEditAreaSizes(int timeAreaWidth, int trackAreaWidth, int trackAreaHeight);
    int getTimeAreaWidth() const;

    //==============================================================================
    // Window modes

    void setResizeable(bool shouldBeResizeable);
    bool isResizeable() const noexcept { return resizeable; }
    void saveWindowPlacement();
    VOKA::Rectangle getNonMaximisedBounds() const { return nonMaximisedBounds; }

    bool isMinimised() const;
    void setMinimised(bool shouldBeMinimised);

    //==============================================================================
    // Services for the rest of the program

    StripWindow* getStripWindow() const;
    int getTrackAreaWidth() const;
    int getTrackAreaHeight() const;
    double getTimeAtWindowX(int x) const;
    double getSecondsPerPixel() const;
    void updateInputsPanel();

    void startUndoTransaction();
    void markCurrentEditChanged();
    int getNumEditChangeMarks() const noexcept { return numEditChangeMarks; }

    /** One bubble at a time, for 2000 ms plus 62 ms per character. */
    void showBubbleMessage(VOKA::Component* target, int x, int y, const VOKA::String& text, bool above, bool atEdge);
    void showBubbleMessageAtCentre(VOKA::Component* target, const VOKA::String& text, bool above = true);
    void hideBubbleMessage();
    /** Safe from any thread: the bubble shows later on the message thread.
        The text is logged and kept (see getErrorBubbleTexts). */
    void showErrorBubble(const VOKA::String& text);
    /** A bubble over the component under the mouse (at the window's centre
        when the mouse is elsewhere). */
    void showBubbleOverComponentUnderMouse(const VOKA::String& text);

    // What the bubbles were asked to show, for tests and for code that
    // checks what the user was told.
    VOKA::StringArray getErrorBubbleTexts() const;
    VOKA::String getLastErrorBubbleText() const;
    void clearErrorBubbleTexts();
    VOKA::String getLastBubbleText() const;
    VOKA::Component* getLastBubbleComponent() const;
    VOKA::BubbleComponent* getBubble() const noexcept { return bubble.get(); }
    int getLastBubbleDurationMs() const noexcept { return lastBubbleDurationMs; }

    DetailComponentHolder* getDetailComponentHolder() const noexcept { return propertiesArea.get(); }
    int getNumPropertyRows() const;
    void refreshPropertiesIfShowing(Selectable* object);
    /** After a change of the edit: the area empties and unlocks, soon after,
        once an object of that edit it shows has left it. */
    void checkPropertiesStillInEdit(Edit& edit);
    void sendSelectionChangeMessage();
    void clearPropertiesArea();
    /** A message shown in the properties area in place of its rows. */
    void showPropertyAreaMessage(const VOKA::String& text);
    VOKA::String getLastPropertyAreaMessage() const;

    void stopAllTasks();
    bool isModalTaskRunning() const;
    bool isLastTaskInBackground() const noexcept { return lastTaskInBackground; }
    /** Stops every earlier task and runs this one on the window's task
        thread. Not modal, the thread owns the task and this returns at once;
        modal, the caller keeps it, the transport stops, and an overlay with
        the task's progress and a cancel button covers the window while this
        keeps dispatching messages until the task has ended. */
    void runTask(Task* task, bool modal);
    /** The overlay of the modal task running now, or null. */
    InterrupterComponent* getInterrupter() const noexcept { return interrupter; }
    /** What the modal loop calls instead of waiting for the next message
        (false ends the loop); null goes back to the message manager. */
    static void setModalDispatchForTesting(std::function<bool()> dispatch);

    int getAutoSaveIntervalMinutes() const noexcept { return autoSaveIntervalMs / 60000; }
    void setAutoSaveIntervalMinutes(int minutes);
    void restartAutoSaveTimer();
    bool isAutoSaveTimerRunning() const noexcept { return isTimerRunning() && !quitPending; }
    /** The auto-save check the timer makes; true when it saved. */
    bool autoSaveIfDue();

    void refreshMediaList(bool scrollToTop);
    /** The selected project's items shown again, the picked rows kept picked. */
    void reloadMediaListKeepingPicks();
    void showSearchResults(const VOKA::Array<MediaId>& ids, bool selectFirst, const VOKA::String& title,
                           const ProjectPtr& project);
    void selectMediaItem(const MediaId& id);
    void focusMediaList();
    void updateMediaList();
    bool isMediaListShowingProject(const Project* project) const;
    void refreshProjectList();
    /** The project manager selected another project or none: on the projects
        screen the selection, and with it the properties area, and the
        project tree's marked row follow, so that nothing shows a project
        other than the one whose items the media list shows. */
    void selectedProjectChanged();
    void refreshEditView();
    void paste();

    MediaListComponent* getMediaList() const noexcept { return mediaList.get(); }
    ProjectListComponent* getProjectList() const noexcept { return projectList.get(); }
    ClipboardContentsComponentHolder* getClipboardHolder() const noexcept { return clipboardHolder.get(); }
    SettingsPanel* getSettingsPanel() const noexcept { return settingsPanel.get(); }
    /** The category showing when the settings screen last closed (empty
        until then); the next settings screen opens on it. In memory only. */
    VOKA::String lastSettingsCategory;
    TabComponent* getTabBar() const noexcept { return tabBar.get(); }
    TransportComponent* getTransportComponent() const noexcept { return transportComponent.get(); }

    MenuComp* addCommandButton(const char* text, const VOKA::Colour& colour, const char* helpText, int column, int row,
                               int width);
    MenuComp* findCommandButton(const char* text) const;
    CommandListComponent& getCommandList() noexcept { return *commandList; }

    /** Refreshes the settings page when the settings screen shows. */
    void refreshSettingsPageIfShowing();

    /** Tells the user why MIDI arriving from a device or sent to a track is
        not heard: end-to-end playback is off, or the track plays MIDI
        nowhere. A bubble points at the track's row on the edit screen. Once
        per 10 s of quiet unless always is set; the "showMidiLossWarning"
        setting turns it off. Either argument may be null. */
    void showMidiLossWarning(MidiInputDevice* device, Track* track, bool always = false);
    int getMidiLossWarningCount() const noexcept { return midiLossWarnings; }
    /** What the last warning said; empty when it had nothing to explain. */
    VOKA::String getLastMidiLossWarningText() const { return lastMidiLossText; }

    /** Makes everything that holds the audio file let go of it before it is
        rewritten. */
    void releaseAudioFile(const VOKA::File& file);

    /** Dialogues whose windows do not exist yet are noted by name when opened. */
    void noteDialogueOpened(const VOKA::String& name);
    VOKA::StringArray getOpenedDialogues() const { return openedDialogues; }

    //==============================================================================
    // Icons and the logo other components draw from here

    VOKA::Image* audioIconA = nullptr;
    VOKA::Image* audioIconB = nullptr;
    VOKA::Image* midiIconA = nullptr;
    VOKA::Image* midiIconB = nullptr;
    VOKA::Image* otherIcon = nullptr;
    /** Drawn after a synth's name in the filter chooser. */
    VOKA::Image* synthMarker = nullptr;
    /** The application's logo outline. */
    static VOKA::Path getLogoShape();

    //==============================================================================
    void mouseWheelMove(const VOKA::MouseEvent& e, float increment) override;
    void closeRequested() override;
    void minimisedChanged(bool isMinimised) override;
    void fullScreenLeft() override;
    void lookChanged() override;
    void paint(VOKA::GraphicsContext& g) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void keyStateChanged() override;
    void resized() override;
    void movedToFront() override;
    bool filesDropped(const VOKA::StringArray& files, int x, int y) override;
    void actionCallback(const VOKA::String& message) override;

    /** Proportion of the width given to the command buttons. */
    static constexpr float commandListWidth = 0.17f;

private:
    VOKA::Path logoPath;

    bool initialising = true, projectsScreenShowing = false, settingsScreenShowing = false, editScreenShowing = false;
    bool editLoaded = true;
    bool lastTaskInBackground = false;
    InterrupterComponent* interrupter = nullptr;
    bool quitPending = false;
    bool quitAfterStartUp = false;
    bool closingDown = false;
    bool resizeable = false;
    VOKA::Rectangle nonMaximisedBounds;
    VOKA::String initialisingMessage;
    VOKA::ActionListenerList actionListeners;

    std::unique_ptr<Edit> ownedEdit;
    Edit* currentEdit = nullptr;

    std::unique_ptr<CommandListComponent> commandList;
    std::unique_ptr<DetailComponentHolder> propertiesArea;
    std::unique_ptr<TabComponent> tabBar;
    VOKA::RectangleList visibleArea;
    std::unique_ptr<StripWindow> stripWindow;
    std::unique_ptr<TransportComponent> transportComponent;
    std::unique_ptr<MediaListComponent> mediaList;
    std::unique_ptr<ProjectListComponent> projectList;
    std::unique_ptr<ClipboardContentsComponentHolder> clipboardHolder;
    std::unique_ptr<VOKA::BubbleComponent> bubble;
    int autoSaveIntervalMs = 0;
    std::unique_ptr<SettingsPanel> settingsPanel;
    std::unique_ptr<VOKA::ResizerComponent> resizer;

    // stand-in sizes for a borrowed edit without an edit window
    int timeAreaWidth = 0, trackAreaWidth = 0, trackAreaHeight = 0;
    bool borrowedEditScreen = false;

    VOKA::StringArray openedDialogues;
    int numEditChangeMarks = 0, numEditSaves = 0, midiLossWarnings = 0;
    int lastBubbleDurationMs = 0;
    bool logBubbles = true;
    bool minimisedState = false;
    VOKA::uint32 lastMidiLossWarning = 0;
    VOKA::String lastMidiLossText;
    bool hasWarnedMidiLoss = false;

    mutable std::mutex bubbleLock;
    VOKA::StringArray errorBubbleTexts;
    VOKA::String propertyAreaMessage, bubbleText;
    VOKA::Component* bubbleComponent = nullptr;

    void timerTick() override;
    void layOut();
    void deleteEditScreen();
    void hideProjectsScreenChildren();
    void leaveCurrentScreen();
    void storeOpenEditState();
    void setScreenFlags(bool projects, bool edit, bool settings);
    static VOKA::Rectangle allDisplaysArea();
};

/** The one main window, null before it exists and after it is deleted. */
extern MainWindow* mainWindow;
