#pragma once

#include "library/core/StringArray.h"
#include "library/gui/Component.h"
#include "model/SelectionManager.h"

#include <mutex>

class Edit;

/** The application's main window. It is the selection manager that every model
    operation selects through, and the place model code reports to.

    So far it is headless: it holds the selection, keeps what the error bubble
    was asked to show, and answers the few questions the model asks of it.
*/
class MainWindow : public VOKA::Component, public SelectionManager
{
public:
    MainWindow();
    ~MainWindow() override;

    /** The edit shown in the current edit tab, or null. */
    Edit* getCurrentEdit() const;

    /** Makes the selection manager broadcast a change. */
    void sendSelectionChangeMessage();

    /** Rebuilds the properties area when its rows edit that object. */
    void refreshPropertiesIfShowing(Selectable* object);

    /** Stops a recording in progress, then begins a new transaction in the
        current edit's undo manager; nothing without an edit. */
    void startUndoTransaction();

    /** The rows of the properties area. */
    int getNumPropertyRows() const { return 7; }

    /** Shows the text as a transient error bubble. Callable from any thread;
        the text is also written to the log. */
    void showErrorBubble(const VOKA::String& text);

    /** Every text the error bubble was asked to show, oldest first. */
    VOKA::StringArray getErrorBubbleTexts() const;
    VOKA::String getLastErrorBubbleText() const;
    void clearErrorBubbleTexts();

    /** A message shown in the properties area in place of its rows. */
    void showPropertyAreaMessage(const VOKA::String& text);
    VOKA::String getLastPropertyAreaMessage() const;

    /** A bubble over the component under the mouse. */
    void showBubbleOverComponentUnderMouse(const VOKA::String& text);
    VOKA::String getLastBubbleText() const;

    /** Tells the user that MIDI sent to the track reaches no instrument. */
    void showMidiLossWarning(int trackIndex);
    int getMidiLossWarningCount() const noexcept { return midiLossWarnings; }

private:
    mutable std::mutex bubbleLock;
    VOKA::StringArray errorBubbleTexts;
    VOKA::String propertyAreaMessage, bubbleText;
    int midiLossWarnings = 0;
};

/** The one main window, null before it exists and after it is deleted. */
extern MainWindow* mainWindow;
