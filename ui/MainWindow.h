#pragma once

#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "model/SelectionManager.h"
#include "ui/CommandListComponent.h"

#include <memory>
#include <mutex>

class Edit;
class StripWindow;
class Task;
class TaskThread;

/** The application's main window. It is the selection manager that every model
    operation selects through, and the place model code reports to.

    So far it is headless: it holds the selection, keeps what the error bubble
    was asked to show, and answers the few questions the model asks of it.
*/
class MainWindow : public VOKA::Component, public SelectionManager, private VOKA::Timer, private VOKA::ActionListener
{
public:
    MainWindow();
    ~MainWindow() override;

    /** The edit shown in the current edit tab, or null. */
    Edit* getCurrentEdit() const;

    //==============================================================================
    // The edit screen. Until the screens are built, the shell (and tests)
    // name the open edit and say whether its screen shows; the window does
    // not own the edit here.
    void setCurrentEdit(Edit* edit);
    void setEditScreenShowing(bool showing);
    /** True when the edit screen shows and an edit is open. */
    bool isEditScreenShowing() const;

    /** The edit window, or null off the edit screen; there is none yet. */
    StripWindow* getStripWindow() const { return nullptr; }

    /** Sizes in pixels of the edit window's time and track areas, as it lays
        itself out (the current edit then chooses its grid for the new
        width); all 0 without an edit window. */
    void setEditAreaSizes(int timeAreaWidth, int trackAreaWidth, int trackAreaHeight);
    int getTimeAreaWidth() const;
    int getTrackAreaWidth() const;
    int getTrackAreaHeight() const;

    /** Rebuilds the tab names: "projects^", "settings^" and, with an open
        edit, the edit's name. */
    void updateTabs();
    VOKA::StringArray getTabNames() const { return tabNames; }

    //==============================================================================
    // Autosave: every 20 s the window checks whether the current edit is due
    // for its temporary copy.
    int getAutoSaveIntervalMinutes() const noexcept { return autoSaveIntervalMs / 60000; }
    /** Limited to 0..60 minutes and stored as the user setting "autoSaveInterval". */
    void setAutoSaveIntervalMinutes(int minutes);
    /** Puts the next check a full 20 s away; stops the checks while the
        interval is 0. */
    void restartAutoSaveTimer();
    bool isAutoSaveTimerRunning() const noexcept { return isTimerRunning(); }
    /** The check the timer makes; true when it wrote a temporary copy. */
    bool autoSaveIfDue();

    /** Makes the selection manager broadcast a change. */
    void sendSelectionChangeMessage();

    /** Rebuilds the properties area when its rows edit that object. */
    void refreshPropertiesIfShowing(Selectable* object);

    /** Stops a recording in progress, then begins a new transaction in the
        current edit's undo manager; nothing without an edit. */
    void startUndoTransaction();

    /** The rows of the properties area. */
    int getNumPropertyRows() const { return 7; }

    /** Whether the window is minimised: its desktop window's state when it
        is on the desktop, else the state last set. */
    bool isMinimised() const;
    void setMinimised(bool shouldBeMinimised);
    void minimisedChanged(bool nowMinimised) override;

    /** Saves the current edit (an automatic save shows a short notice
        first). False when nothing could be saved. */
    bool saveEdit(bool showErrors, bool autosave);
    int getNumEditSaves() const noexcept { return numEditSaves; }

    /** Shows the text as a transient error bubble. Callable from any thread;
        the text is also written to the log. */
    void showErrorBubble(const VOKA::String& text);

    /** Every text the error bubble was asked to show, oldest first. */
    VOKA::StringArray getErrorBubbleTexts() const;
    VOKA::String getLastErrorBubbleText() const;
    void clearErrorBubbleTexts();

    /** Stops a recording in progress (keeping it), then marks the current
        edit as changed so its graphs are built again. */
    void markCurrentEditChanged();
    int getNumEditChangeMarks() const noexcept { return numEditChangeMarks; }

    /** Refreshes the settings screen when it exists. */
    void refreshSettingsPanel();
    int getNumSettingsPanelRefreshes() const noexcept { return numSettingsRefreshes; }

    /** A message shown in the properties area in place of its rows. */
    void showPropertyAreaMessage(const VOKA::String& text);
    VOKA::String getLastPropertyAreaMessage() const;

    /** A message bubble at a point of a component (at the mouse when near is
        null). The text is logged and kept, so it can be read back. */
    void showBubbleMessage(VOKA::Component* near, int x, int y, const VOKA::String& text, bool placeAbove,
                           bool placeLeft);

    /** A message bubble at the centre of the component. */
    void showBubbleMessageAtCentre(VOKA::Component* near, const VOKA::String& text, bool placeAbove = true);
    /** The component the last bubble was shown over (null at the mouse);
        for comparison only. */
    VOKA::Component* getLastBubbleComponent() const;

    /** Makes everything that holds the audio file let go of it before it is
        rewritten: deselects all, tells every clip strip, drops the file from
        the audio file cache and deletes its copy in the temporary folder. */
    void releaseAudioFile(const VOKA::File& file);

    /** The edit window's horizontal zoom: seconds per pixel of its track
        area; 0 without an edit window. */
    double getSecondsPerPixel() const;

    /** A bubble over the component under the mouse. */
    void showBubbleOverComponentUnderMouse(const VOKA::String& text);
    VOKA::String getLastBubbleText() const;
    void hideBubbleMessage();

    /** Tells the user that MIDI sent to the track reaches no instrument. */
    void showMidiLossWarning(int trackIndex);
    int getMidiLossWarningCount() const noexcept { return midiLossWarnings; }

    //==============================================================================
    /** The panel of command buttons; while the edit screen shows, its clicks
        go to the current edit. */
    CommandListComponent& getCommandList() noexcept { return commandList; }

    /** Runs the task on the window's task thread. Not modal, the thread owns
        the task; modal, the caller keeps it, and this keeps dispatching
        messages until the task has ended. */
    void runTask(Task* task, bool modal);

    /** Dialogues whose windows do not exist yet are noted by name when opened. */
    void noteDialogueOpened(const VOKA::String& name);
    VOKA::StringArray getOpenedDialogues() const { return openedDialogues; }

private:
    CommandListComponent commandList;
    std::unique_ptr<TaskThread> taskThread;
    VOKA::StringArray openedDialogues;
    void actionCallback(const VOKA::String& message) override;

    Edit* currentEdit = nullptr;
    bool editScreenShowing = false;
    int timeAreaWidth = 0, trackAreaWidth = 0, trackAreaHeight = 0;
    VOKA::StringArray tabNames;
    int autoSaveIntervalMs = 0;

    void timerTick() override;

    int numEditChangeMarks = 0, numSettingsRefreshes = 0;
    mutable std::mutex bubbleLock;
    VOKA::StringArray errorBubbleTexts;
    VOKA::String propertyAreaMessage, bubbleText;
    VOKA::Component* bubbleComponent = nullptr;
    int midiLossWarnings = 0;
    bool minimised = false;
    int numEditSaves = 0;
};

/** The one main window, null before it exists and after it is deleted. */
extern MainWindow* mainWindow;
