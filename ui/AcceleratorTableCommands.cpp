// The command catalogue: every command of the table as a small function that
// works on the main window, its open edit, the selection and the transport.

#include "ui/AcceleratorTable.h"

#include "filters/AudioFilter.h"
#include "library/gui/Button.h"
#include "library/gui/Component.h"
#include "library/gui/ModifierKeys.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "model/Clip.h"
#include "model/ClipDeleting.h"
#include "model/ClipEditing.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/TempoSequence.h"
#include "model/TimeCodeFormat.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MainWindow.h"
#include "ui/MenuComp.h"
#include "ui/PopupHelp.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "wave/WaveAudioClip.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{

//==============================================================================
// What most commands need first

Edit* editOnScreen()
{
    // A non-null result also proves that the main window exists, so commands that test this
    // pointer go on to use mainWindow without a check of their own. Null covers three cases at
    // once: no window, another screen showing, or no open edit.
    return (mainWindow != nullptr && mainWindow->isEditScreenShowing()) ? mainWindow->getCurrentEdit() : nullptr;
}

// Finds the edit even while another screen is showing. The marker commands and the ones that
// switch to the edit screen rely on that; most others go through editOnScreen.
Edit* currentEdit() { return mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr; }

TransportControl& transport() { return *TransportControl::getInstance(); }

// Commands call this once before and once after a change. The first call keeps the change apart
// from what came before, the second keeps later changes from joining it, so one undo takes back
// one command.
void undoTransaction()
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

/** The selected clips, from the last selected to the first. */
Array<Clip*> selectedClips()
{
    Array<Clip*> clips;
    if (mainWindow == nullptr)
        return clips;
    // Counting down is what puts the last selected clip at index 0 and the first selected at the
    // end. nudgeClips and expandOrContractTrack depend on that order. Selected items that are not
    // clips are skipped, so the result can be shorter than the selection.
    for (int i = mainWindow->getNumSelected(); --i >= 0;)
        if (auto* clip = dynamic_cast<Clip*>(mainWindow->getSelected(i)))
            clips.add(clip);
    return clips;
}

// Returns false and leaves both arguments untouched when no clip is selected. Callers pass
// uninitialised doubles, so they must test the result before reading them.
bool selectedClipsRange(double& start, double& end)
{
    const auto clips = selectedClips();
    if (clips.size() == 0)
        return false;
    // Starting from a real clip rather than from zero keeps the minimum honest. Clips at 2 to 5
    // and 8 to 9 give 2 to 9, with the gap between them included.
    start = clips[0]->getStart();
    end = clips[0]->getEnd();
    for (auto* c : clips)
    {
        start = std::min(start, c->getStart());
        end = std::max(end, c->getEnd());
    }
    return true;
}

void showCopiedBubble()
{
    // The bubble hangs on the detail panel of the edit screen, so a copy made on another screen
    // goes through without a message.
    if (mainWindow == nullptr || !mainWindow->isEditScreenShowing())
        return;
    if (auto* area = mainWindow->getDetailComponentHolder())
        mainWindow->showBubbleMessage(area, area->getWidth() / 2, 0, "copied to clipboard", true, false);
}

// The selected items get the first offer of the clipboard; the general paste runs just when they
// decline it. The caller must already have checked mainWindow, since it is used here without a
// test.
void pasteUnlessSelectionTakesIt()
{
    if (auto* clipboard = Clipboard::getInstance())
        if (clipboard->getNumItems() > 0 && !mainWindow->pasteIntoSelected())
            mainWindow->paste();
}

// Digits from anywhere in the text are joined before conversion: "set marker 7" gives 7. A
// description must therefore carry no digits besides the marker's own number.
int markerNumber(const String& description) { return description.keepChars("0123456789").toInt(); }

//==============================================================================
// Rows 1 to 19: clipboard, selection, screens, files

void cut(const String&)
{
    if (mainWindow == nullptr)
        return;
    undoTransaction();
    mainWindow->cutSelected();
    undoTransaction();
    showCopiedBubble();
}

void copy(const String&)
{
    if (mainWindow == nullptr)
        return;
    mainWindow->copySelected();
    showCopiedBubble();
}

void paste(const String&)
{
    if (mainWindow == nullptr)
        return;
    undoTransaction();
    pasteUnlessSelectionTakesIt();
    undoTransaction();
}

void pasteInserting(const String&)
{
    if (editOnScreen() != nullptr)
    {
        undoTransaction();
        Track::pasteInserting();
        undoTransaction();
    }
}

// Declared early because copyItemsIntoEdit calls it before its definition further down.
void goToEditScreen(const String&);

void copyItemsIntoEdit(const String&)
{
    if (mainWindow == nullptr)
        return;
    // The edit needs to be open but not on screen, because this command switches to it before
    // pasting.
    if (currentEdit() == nullptr)
    {
        mainWindow->showErrorBubble("This function only works if there's an edit currently open");
        return;
    }

    bool anyItem = false;
    // One media object among the selected items is enough; other kinds of item beside it do not
    // stop the command.
    for (auto* s : mainWindow->getSelectedItems())
        anyItem = anyItem || dynamic_cast<MediaObject*>(s) != nullptr;
    if (!anyItem)
    {
        mainWindow->showErrorBubble("This function only works if you first select one or more items from a project");
        return;
    }

    // The copy has to come before the screen change, while the project items are still the
    // selection. After the switch the clipboard is what carries them into the edit.
    mainWindow->copySelected();
    showCopiedBubble();
    // The text just fills the parameter, which goToEditScreen ignores. If the edit screen is
    // already showing, the call returns at once and the paste follows directly.
    goToEditScreen("go to edit screen");
    undoTransaction();
    pasteUnlessSelectionTakesIt();
    undoTransaction();
}

void deleteSelected(const String&)
{
    // With a mouse button held, something may be in the middle of a drag, and deleting would take
    // the items away under it. The same test guards deleteClipsAndSources.
    if (mainWindow == nullptr || Component::isMouseButtonDownAnywhere())
        return;
    undoTransaction();
    mainWindow->deleteSelected();
    undoTransaction();
}

void deleteClipsAndSources(const String&)
{
    // Unlike the plain delete, which works on whatever screen is showing, this one needs the edit
    // on screen.
    if (editOnScreen() == nullptr || Component::isMouseButtonDownAnywhere())
        return;
    undoTransaction();
    deleteClipsAndSourceFiles(mainWindow->getSelectedItems());
    undoTransaction();
}

void selectAll(const String&)
{
    if (mainWindow == nullptr)
        return;
    // Uses the same window call as the selectAdjacent command below, which passes directions 0 to
    // 5; 6 is the value for selecting everything.
    mainWindow->selectAdjacent(6, true);
    mainWindow->makeSelectionVisible();
}

void deselectAll(const String&)
{
    if (mainWindow == nullptr)
        return;
    mainWindow->deselectAll();
    mainWindow->clearPropertiesArea();
}

void showHelp(const String&) { showHelpPages(); }

void togglePopupHelp(const String&)
{
    if (auto* help = PopupHelp::getInstance())
        help->setEnabled(!help->isEnabled());
}

void flipScreens(const String&)
{
    if (mainWindow != nullptr)
        mainWindow->toggleEditAndProjectsScreens();
}

void goToProjectScreen(const String&)
{
    if (mainWindow != nullptr && !mainWindow->isProjectsScreenShowing())
        mainWindow->showProjectsScreen();
}

void goToEditScreen(const String&)
{
    auto* edit = currentEdit();
    // The order of the tests matters: a non-null edit means there is a main window, so the second
    // test can use it.
    if (edit == nullptr || mainWindow->isEditScreenShowing())
        return;
    // The edit is shown by opening its project item, not by a direct screen switch. An edit whose
    // project item cannot be found stays where it is.
    if (auto item = edit->getProjectItem())
        item->openForEditing();
}

void goToSettingsScreen(const String&)
{
    if (mainWindow != nullptr && !mainWindow->isSettingsScreenShowing())
        mainWindow->showSettingsScreen();
}

void saveEdit(const String&)
{
    // The result is dropped on purpose, so this command itself does nothing further when a save
    // does not go through.
    if (auto* edit = editOnScreen())
        (void) edit->save(true, true, true);
}

void quitApplication(const String&)
{
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
}

// Works by clicking the on-screen button, so the key and the mouse take the same path. The text is
// the lookup key: if no button is found under it, nothing happens.
void pressButton(const char* text)
{
    if (mainWindow == nullptr)
        return;
    if (auto* button = mainWindow->findCommandButton(text))
        button->triggerClick();
}

void undo(const String&) { pressButton("undo"); }
void redo(const String&) { pressButton("redo"); }

//==============================================================================
// Rows 20 to 28: views

void zoom(const String& description)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    // The description picks the direction: whatever does not start with "zoom in" zooms out. The
    // factors are not exact inverses, since 0.86 times 1.14 is 0.9804, so as multipliers one step
    // in and one step out do not quite cancel.
    const double factor = description.startsWithIgnoreCase("zoom in") ? 0.86 : 1.14;
    edit->zoomAround(edit->getCursorPosition(), true, factor);
    if (auto* sw = mainWindow->getStripWindow())
        sw->showQuantiseLevel(true, 500);
}

// The view to return to when the key is released. It has to outlive the call, because the press
// and the release arrive as two separate calls to momentaryView; both momentary views share this
// one pair.
double savedViewStart = 0.0, savedViewEnd = 0.0;

// Handles both key states. The press stores the current view and zooms; the release either leaves
// the new view in place after a short tap or brings the stored one back after a longer hold.
void momentaryView(const String& description, bool isKeyDown, int millisecondsHeld)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;

    // Two commands share this function, and these words in the description tell them apart.
    // Without them the view becomes the ten seconds around the cursor.
    const bool wholeEdit = description.containsIgnoreCase("entire edit");
    if (isKeyDown)
    {
        // The old range must be stored before setViewRange replaces it, or the release would
        // restore the zoomed view.
        savedViewStart = edit->getViewStart();
        savedViewEnd = edit->getViewEnd();
        // Leaves two seconds free on either side: with the first clip at 10 and a length of 60,
        // the view runs from 8 to 62.
        if (wholeEdit)
            edit->setViewRange(edit->getStartOfFirstClip() - 2.0, edit->getLength() + 2.0, true);
        else
            edit->setViewRange(edit->getCursorPosition() - 5.0, edit->getCursorPosition() + 5.0, true);
        return;
    }

    // The limit itself still counts as a tap: 600 ms keeps the new view, 601 ms goes on to restore
    // the old one.
    if (millisecondsHeld <= 600)
        return; // a tap switches the view

    double start = savedViewStart, end = savedViewEnd;
    const double width = end - start;
    const double cursor = edit->getCursorPosition();
    // The cursor may have been moved while the whole edit was visible. If it now lies in the outer
    // quarters of the stored view, or outside it, the view keeps its width but is centred on the
    // cursor. With 20 to 60 stored, a cursor at 40 brings back 20 to 60, while one at 55 gives 35
    // to 75.
    if (wholeEdit && (cursor < start + width * 0.25 || cursor > end - width * 0.25))
    {
        start = cursor - width * 0.5;
        end = cursor + width * 0.5;
    }
    edit->setViewRange(start, end, true);
}

void zoomToMarkedRegion(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    const double in = edit->getMarkedRegionStart(), out = edit->getMarkedRegionEnd();
    // A region up to 8 long is shown in a view 10 wide; a longer one gets 1 on each side. A region
    // from 20 to 23 has a margin of 7 and shows 16.5 to 26.5.
    const double margin = std::max(2.0, 10.0 - (out - in));
    edit->setViewRange(in - margin / 2.0, out + margin / 2.0, true);
}

void zoomToSelectedClips(const String&)
{
    auto* edit = editOnScreen();
    double start, end;
    // The range is read further down just because this test passed; when it fails, start and end
    // hold no value.
    if (edit == nullptr || !selectedClipsRange(start, end))
        return;
    // Same scheme as for the marked region, but tighter: clips spanning up to 2 get a view 4 wide.
    // A clip from 10 to 11 has a margin of 3 and shows 8.5 to 12.5.
    const double margin = std::max(2.0, 4.0 - (end - start));
    // Comes before setViewRange so that the exact range computed here has the last word on the
    // horizontal view.
    mainWindow->makeSelectionVisible();
    edit->setViewRange(start - margin / 2.0, end + margin / 2.0, true);
}

void expandOrContractTrack(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    const auto clips = selectedClips();
    Track* track = nullptr;
    if (clips.size() > 0)
    {
        // The list runs from last to first, so its final entry is the clip that was selected
        // first, and its track is the one to toggle.
        const int index = clips[clips.size() - 1]->getTrackIndex();
        // A negative index counts as no track and leads to the paste target below.
        track = index >= 0 ? edit->getTrack(index) : nullptr;
    }
    if (track == nullptr)
    {
        int index = 0;
        double time = 0.0;
        // Without a usable clip, the track a paste would go to stands in as the current one. The
        // call fills in both index and time; the time is not needed here.
        edit->getPasteTarget(index, time, false);
        track = edit->getTrack(index);
    }
    if (track != nullptr)
        track->toggleExpanded();
}

void rescaleTracks(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    // The cast keeps the fraction, so the heights add up to the full area: 500 over 8 tracks gives
    // 62.5 each. With no tracks the loop does not run and the quotient is never used.
    const double height = (double) mainWindow->getTrackAreaHeight() / edit->getNumTracks();
    for (int i = 0; i < edit->getNumTracks(); ++i)
        edit->setTrackHeight(i, height);
    // Scrolled back to the first track, since the new heights fill the area exactly when the view
    // starts at the top.
    edit->setTrackViewTop(0, 0.0, false);
}

void defaultTrackHeights(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    for (int i = 0; i < edit->getNumTracks(); ++i)
        edit->setTrackHeight(i, 50.0);
    edit->setTrackViewTop(0, 0.0, false);
}

//==============================================================================
// Rows 29 to 40: modes and the transport

void toggleLooping(const String&)
{
    if (auto* edit = editOnScreen())
        edit->setLoopPlayback(!edit->isLoopPlayback());
}

void toggleSnapping(const String&)
{
    if (auto* edit = editOnScreen())
        edit->setSnapToTimecode(!edit->isSnapToTimecode());
}

void toggleClickTrack(const String&)
{
    if (auto* edit = editOnScreen())
        edit->setClickTrackActive(!edit->isClickTrackActive());
}

void togglePunchIn(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    // A running recording is ended before the punch setting changes, so that it does not carry on
    // under a different mode than it began with.
    if (transport().isRecording())
        transport().stop(false, false);
    edit->setRecordPunchInOut(!edit->isRecordPunchInOut());
}

void toggleTimecode(const String&)
{
    // The edit takes its format by name, so the alternative of the present format is looked up
    // first and its name handed back.
    if (auto* edit = editOnScreen())
        edit->setTimecodeFormat(edit->getTimecodeFormat().getAlternativeFormat().getName());
}

// The three automation commands go straight to the manager without asking for an edit on screen.
// The flag here separates a plain punch-out from the one that also clears the curve data after it.
void punchOut(const String&) { AutomationRecordManager::getInstance()->punchOut(false); }
void punchOutToEnd(const String&) { AutomationRecordManager::getInstance()->punchOut(true); }
void toggleAutomationWrite(const String&) { AutomationRecordManager::getInstance()->toggleWriteEnabled(); }

void startStopPlaying(const String&)
{
    if (editOnScreen() == nullptr)
        return;
    if (transport().isPlaying())
        transport().stop(false, false);
    else
        transport().play();
}

void record(const String&)
{
    if (editOnScreen() == nullptr)
        return;
    // Must be read before the stop, which ends the recording. Read afterwards, it could no longer
    // tell the two cases apart, and a press meant to end a recording would start a new one.
    const bool wasRecording = transport().isRecording();
    // Stops plain playback as well, so pressing record while playing stops first and then starts
    // recording.
    transport().stop(false, false);
    if (!wasRecording)
        transport().record();
}

void abortRecording(const String&)
{
    // The first argument is what sets an abort apart from an ordinary stop: true here discards the
    // recording, false in record and startStopPlaying does not.
    if (editOnScreen() != nullptr)
        transport().stop(true, false);
}

void abortAndRestartRecording(const String&)
{
    // Does nothing unless a recording is running, so this key cannot start one from a standstill
    // as record does.
    if (editOnScreen() == nullptr || !transport().isRecording())
        return;
    transport().stop(true, false);
    transport().record();
}

//==============================================================================
// Rows 41 to 57: cursor, scrolling, marks

void cursorToStart(const String&)
{
    if (editOnScreen() != nullptr)
        transport().goToStart();
}

void cursorToEnd(const String&)
{
    if (editOnScreen() != nullptr)
        transport().goToEnd();
}

void scrollToTop(const String&)
{
    if (auto* edit = editOnScreen())
        edit->setTrackViewTop(0, 0.0, false);
}

void scrollToBottom(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    // Both positions shift equally with the scroll, so their difference is the total height of the
    // tracks, wherever the view stands now.
    const double bottomOfLast = edit->trackPositionToY(edit->getNumTracks()) - edit->trackPositionToY(0);
    // The top is negative when the tracks are taller than the area: 1000 of tracks in an area of
    // 400 gives -600. Tracks that fit would give a positive value, and the minimum pins them to 0,
    // so they do not slide down.
    const double top = std::min(0.0, mainWindow->getTrackAreaHeight() - bottomOfLast);
    edit->setTrackViewTop(0, top, false);
}

void scrollTracksVertically(const String& description)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    // Adding to the first track's position moves the tracks down the screen and brings earlier
    // ones into view, which is scrolling up. From -600 one step up leads to -570.
    const double step = description.endsWith("up") ? 30.0 : -30.0;
    edit->setTrackViewTop(0, edit->trackPositionToY(0) + step, false);
}

void scrollTracksSideways(const String& description)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    // A tenth of the visible length, so the step follows the zoom: 5 in a view 50 long, 1 in a
    // view 10 long.
    const double amount = 0.1 * edit->getViewLength();
    edit->scrollViewBy(description.endsWith("left") ? -amount : amount);
}

void markIn(const String&)
{
    if (editOnScreen() != nullptr)
        transport().setMarkInAtCursor();
}

void markOut(const String&)
{
    if (editOnScreen() != nullptr)
        transport().setMarkOutAtCursor();
}

void markAroundSelectedClips(const String&)
{
    auto* edit = editOnScreen();
    double start, end;
    if (edit == nullptr || !selectedClipsRange(start, end))
        return;
    edit->setMarkIn(start);
    edit->setMarkOut(end);
}

void previousCutPoint(const String&)
{
    if (editOnScreen() != nullptr)
        transport().goToPreviousCutPoint();
}

void nextCutPoint(const String&)
{
    if (editOnScreen() != nullptr)
        transport().goToNextCutPoint();
}

void jumpToMarkIn(const String&)
{
    if (auto* edit = editOnScreen())
        transport().setCursorPosition(edit->getMarkedRegionStart(), false, false);
}

void jumpToMarkOut(const String&)
{
    if (auto* edit = editOnScreen())
        transport().setCursorPosition(edit->getMarkedRegionEnd(), false, false);
}

void setMarker(const String& description)
{
    auto* edit = currentEdit();
    if (edit == nullptr)
        return;
    const int n = markerNumber(description);
    bool isSet = false;
    const double time = edit->getMarker(n, isSet);
    // Setting a marker where the cursor already stands on it removes it, so the command works as a
    // toggle. The tolerance absorbs tiny differences between the times: with the marker at 12, a
    // cursor at 12.0005 removes it, while one at 12.01 moves it there.
    if (isSet && std::abs(time - edit->getCursorPosition()) <= 0.001)
        edit->removeMarker(n);
    else
        edit->setMarker(n, edit->getCursorPosition());
}

void jumpToMarker(const String& description)
{
    auto* edit = currentEdit();
    if (edit == nullptr)
        return;
    const int n = markerNumber(description);
    bool isSet = false;
    double time = edit->getMarker(n, isSet);
    // A marker that is not set still leads somewhere: numbers 1 to 9 and then 0, counted as 10,
    // are spread evenly over the edit. In an edit 90 long, 1 goes to 0, 5 to 40 and 0 to the end.
    // Dividing by 9.0 keeps this from being integer division.
    if (!isSet)
        time = ((n == 0 ? 10 : n) - 1) / 9.0 * edit->getLength();
    transport().setCursorPosition(time, false, false);
}

void selectAdjacent(const String& description)
{
    if (mainWindow == nullptr)
        return;
    // 0 is the item above, and also what a description with none of the words below ends up with.
    int direction = 0;
    if (description.contains("below"))
        direction = 1;
    else if (description.contains("to the left"))
        direction = 2;
    else if (description.contains("to the right"))
        direction = 3;
    else if (description.contains("at the top"))
        direction = 4;
    else if (description.contains("at the bottom"))
        direction = 5;
    // Shift is read as the command runs, because a command receives just its description and not
    // the keys that were pressed.
    mainWindow->selectAdjacent(direction, ModifierKeys::getCurrentModifiers().isShiftDown());
    mainWindow->makeSelectionVisible();
}

//==============================================================================
// Rows 64 to 83: clips, filters, panels

void nudgeClips(const String& description)
{
    if (editOnScreen() == nullptr)
        return;
    const auto clips = selectedClips();
    if (clips.size() == 0)
        return;

    mainWindow->makeSelectionVisible();
    // The edit comes from the clip itself, and the undo transactions below are opened directly on
    // that edit's undo manager.
    Edit* edit = clips[0]->getEdit();
    if (edit == nullptr)
        return;
    edit->getUndoManager().beginNewTransaction(String());

    if (description.contains("right") || description.contains("left"))
    {
        const bool right = description.contains("right");
        // The tiny offset gets a clip off the snap line it already sits on; without it, rounding
        // would return the same line and the clip would not move. With lines one apart, a clip at
        // 4 is rounded up from 4.00001 to 5.
        const double from = clips[0]->getStart() + (right ? 0.00001 : -0.00001);
        const auto& snap = edit->getSnapType();
        const double target = right ? snap.roundTimeUp(from, edit->getTempoSequence())
                                    : snap.roundTimeDown(from, edit->getTempoSequence());
        // Just the last selected clip is snapped; the others move by the same distance, so the
        // spacing stays. If it goes from 4 to 5, a clip at 6.3 lands on 7.3 and not on a line.
        const double delta = target - clips[0]->getStart();
        for (auto* c : clips)
            c->setStart(c->getStart() + delta, false, true, true);
    }
    else
    {
        const bool up = description.contains("up");
        int lowest = clips[0]->getTrackIndex(), highest = lowest;
        for (auto* c : clips)
        {
            lowest = std::min(lowest, c->getTrackIndex());
            highest = std::max(highest, c->getTrackIndex());
        }
        // All clips move or none does. One clip on the first track stops the whole group from
        // going up, one on the last track from going down; otherwise the group would lose its
        // shape.
        if ((up && lowest <= 0) || (!up && highest >= edit->getNumTracks() - 1))
            return;
        for (auto* c : clips)
            c->moveToTrack(c->getTrackIndex() + (up ? -1 : 1), true);
    }

    edit->getUndoManager().beginNewTransaction(String());
}

void splitAtCursor(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    undoTransaction();
    ClipEditing::splitClipsAt(edit->getCursorPosition(), mainWindow->getSelectedItems());
    undoTransaction();
}

void moveClipsToCursor(const String& description)
{
    if (editOnScreen() == nullptr)
        return;
    // The two rows differ in a single word: "start" in the description lines up the clip starts
    // with the cursor, its absence the ends.
    ClipEditing::moveSelectedClips(mainWindow->getSelectedItems(), description.contains("start") ? 3 : 4);
}

void autoCrossfade(const String&)
{
    if (mainWindow == nullptr || mainWindow->getNumSelected() != 1)
        return;
    if (auto* clip = dynamic_cast<WaveAudioClip*>(mainWindow->getSelected(0)))
        clip->autoCrossfade();
}

void moveToBackOfZOrder(const String&)
{
    if (editOnScreen() == nullptr)
        return;
    // If no manager exists yet there are no strips to reorder, so none is created for this.
    auto* strips = StripManager::getInstanceWithoutCreating();
    if (strips == nullptr)
        return;

    // The manager keeps a strip for a while after its clip left the edit;
    // only strips a track shows take part, or a deleted clip gets selected.
    Array<StripComponent*> shown;
    for (auto* strip : strips->getStrips())
        if (strip->getParentComponent() != nullptr)
            shown.add(strip);

    // The strips sent back are gathered first and the selection is changed in a second pass.
    // Changing it inside this loop would alter the answers of isSelected for the strips still to
    // come.
    Array<StripComponent*> moved;
    for (auto* strip : shown)
        if (mainWindow->isSelected(&strip->getClip()))
        {
            strip->toBack();
            moved.add(strip);
        }

    // the selection passes to the clip now in front
    for (auto* strip : shown)
    {
        // A clip that was itself sent back cannot take over the selection from another one.
        if (moved.contains(strip))
            continue;
        Clip& front = strip->getClip();
        for (auto* m : moved)
        {
            Clip& back = m->getClip();
            // Strict comparisons on one track: 2 to 6 and 5 to 9 overlap, while 2 to 5 and 5 to 9
            // merely touch and do not count. A moved clip that overlaps nothing stays selected.
            if (back.getTrackIndex() == front.getTrackIndex() && back.getStart() < front.getEnd()
                && front.getStart() < back.getEnd())
            {
                mainWindow->deselect(&back);
                mainWindow->select(&front, true);
            }
        }
    }
}

/** With a track first in the selection the region goes from the selected
    tracks, leaving the gap; otherwise from the selected clips. */
void removeMarkedRegion(bool closeGap, bool allOnTrack)
{
    if (editOnScreen() == nullptr)
        return;
    undoTransaction();
    if (dynamic_cast<Track*>(mainWindow->getSelected(0)) != nullptr)
        removeMarkedRegionFromTracks(true, false);
    else
        removeMarkedRegionFromClips(closeGap, allOnTrack);
    undoTransaction();
}

void clearMarkedRegion(const String&) { removeMarkedRegion(false, false); }
void deleteMarkedRegionMovingSelected(const String&) { removeMarkedRegion(true, false); }
void deleteMarkedRegionMovingAllOnTrack(const String&) { removeMarkedRegion(true, true); }

void toggleSelectedFilters(const String&)
{
    if (mainWindow == nullptr)
        return;
    // Each filter is flipped by its own state, so a mixed selection swaps over instead of becoming
    // uniform: one on and one off turn into one off and one on.
    for (int i = mainWindow->getNumSelected(); --i >= 0;)
        if (auto* filter = dynamic_cast<AudioFilter*>(mainWindow->getSelected(i)))
            filter->setEnabled(!filter->isEnabled());
}

void togglePropertiesLock(const String&)
{
    if (mainWindow == nullptr)
        return;
    if (auto* area = mainWindow->getDetailComponentHolder())
        area->setLocked(!area->isLocked());
}

void insertMidiClip(const String&)
{
    if (mainWindow == nullptr)
        return;
    Track* track = nullptr;
    // Counts down and stops at the first hit, so with several tracks selected the last selected
    // one receives the clip.
    for (int i = mainWindow->getNumSelected(); --i >= 0 && track == nullptr;)
        track = dynamic_cast<Track*>(mainWindow->getSelected(i));
    if (track == nullptr)
    {
        mainWindow->showErrorBubble("to add a midi clip, first select the track it should go into.");
        return;
    }
    undoTransaction();
    track->insertNewEmptyClip(true);
    undoTransaction();
}

void insertTrack(const String&)
{
    auto* edit = editOnScreen();
    if (edit == nullptr)
        return;
    Track* last = nullptr;
    // Runs through the whole selection and keeps overwriting, so the last selected track wins, as
    // in insertMidiClip.
    for (int i = 0; i < mainWindow->getNumSelected(); ++i)
        if (auto* t = dynamic_cast<Track*>(mainWindow->getSelected(i)))
            last = t;
    // With no track selected, the new one goes after the bottom track of the edit.
    if (last == nullptr)
        last = edit->getTrack(edit->getNumTracks() - 1);
    undoTransaction();
    if (last != nullptr)
        last->insertNewTrackAfter();
    undoTransaction();
}

void insertTempo(const String&)
{
    if (auto* edit = editOnScreen())
    {
        undoTransaction();
        edit->insertTempoChangeAtCursor();
        undoTransaction();
    }
}

void importFile(const String&)
{
    // The screen decides where the file goes: into the edit when that is showing, otherwise into
    // the selected project when the projects screen is showing. On other screens nothing happens.
    if (auto* edit = editOnScreen())
    {
        edit->showImportMenu(true);
        return;
    }

    if (mainWindow == nullptr || !mainWindow->isProjectsScreenShowing())
        return;
    if (auto project = ProjectManager::getInstance()->getSelectedProject())
    {
        // the menu is skipped: a read-only project still says why it refuses
        RefCountedArray<MediaObject> imported;
        // The call needs a list for the imported items; this command has no further use for it,
        // and its references are released on return.
        project->showImportMenu(imported, false, true);
    }
}

void launchExternalEditor(const String&)
{
    // An empty selection ends quietly, whereas several items, or one that is not an audio clip,
    // get a message.
    if (mainWindow == nullptr || mainWindow->getNumSelected() == 0)
        return;
    if (mainWindow->getNumSelected() > 1)
    {
        mainWindow->showErrorBubble("this function won't work if more than one item is selected");
        return;
    }
    if (auto* clip = dynamic_cast<WaveAudioClip*>(mainWindow->getSelected(0)))
        clip->editInExternalEditor();
    else
        mainWindow->showErrorBubble("no audio clips were selected");
}

void toggleRackFilters(const String&)
{
    if (editOnScreen() == nullptr)
        return;
    if (auto* sw = mainWindow->getStripWindow())
        sw->showRacks(!sw->areRacksShowing());
}

// A short name for the tables below, where it fills the last column.
constexpr auto viewOnly = AcceleratorTable::Reach::viewOnly;

// Rows are written as brace lists, so the order of these fields is the column order of both
// tables. A new field belongs at the end with a default value, as reach has.
struct Row
{
    // More than a label: commands shared by several rows pick their direction or variant from its
    // words, such as "up", "left" or "start". Rewording a row can change what it does, so check
    // its function first.
    const char* description;
    AcceleratorTable::CommandFunction function;
    int hidden;
    // a row that says nothing reaches the edit, and its key waits out a drag
    AcceleratorTable::Reach reach = AcceleratorTable::Reach::edit;
};

// The catalogue is in two arrays because the two momentary views between them take a key state and
// need a different registering call. This part holds rows 1 to 21 in the numbering of the section
// headings.
const Row rowsBeforeViews[] = {
    { "cut", cut, 0 },
    { "copy", copy, 0 },
    { "paste", paste, 0 },
    { "paste inserting", pasteInserting, 0 },
    { "copy and paste selected clips directly into current edit", copyItemsIntoEdit, 0 },
    { "delete", deleteSelected, 0 },
    { "delete the selected clips and their source audio files", deleteClipsAndSources, 0 },
    { "select all", selectAll, 0, viewOnly },
    { "deselect all", deselectAll, 0, viewOnly },
    { "show the Brevalune help documentation", showHelp, 0, viewOnly },
    { "enable/disable the popup help", togglePopupHelp, 0, viewOnly },
    { "flip between edit/project screens", flipScreens, 0, viewOnly },
    { "go to project screen", goToProjectScreen, 0, viewOnly },
    { "go to edit screen", goToEditScreen, 0, viewOnly },
    { "go to settings screen", goToSettingsScreen, 0, viewOnly },
    { "save the current edit", saveEdit, 0 },
    { "quit the application", quitApplication, 0 },
    { "undo", undo, 0 },
    { "redo", redo, 0 },
    { "zoom in", zoom, 0, viewOnly },
    { "zoom out", zoom, 0, viewOnly },
};

// Continues at row 24. The last column follows what a command touches: "jump to marker" moves just
// the cursor and is viewOnly, while "set marker" changes the edit and keeps the default.
const Row rowsAfterViews[] = {
    { "zoom in to show the marked region", zoomToMarkedRegion, 0, viewOnly },
    { "zoom to show the selected clips", zoomToSelectedClips, 0, viewOnly },
    { "expand or contract the current track height", expandOrContractTrack, 0, viewOnly },
    { "rescale all tracks to fit on-screen", rescaleTracks, 0, viewOnly },
    { "set all tracks to the default track height", defaultTrackHeights, 0, viewOnly },
    { "turn looping on/off", toggleLooping, 0, viewOnly },
    { "turn snapping on/off", toggleSnapping, 0, viewOnly },
    { "turn click track on/off", toggleClickTrack, 0, viewOnly },
    { "turn punch-in on/off", togglePunchIn, 0, viewOnly },
    { "toggle timecode between bars/seconds", toggleTimecode, 0, viewOnly },
    { "punch out of automation record mode", punchOut, 0 },
    { "punch out of automation record mode, clearing any subsequent curve data", punchOutToEnd, 0 },
    { "toggle automation write mode", toggleAutomationWrite, 0 },
    { "start/stop playing", startStopPlaying, 0, viewOnly },
    { "record", record, 0, viewOnly },
    { "abort current recording and discard anything recorded", abortRecording, 0, viewOnly },
    { "abort current recording, discard anything recorded, and restart", abortAndRestartRecording, 0, viewOnly },
    { "move cursor to start of marked clips or edit", cursorToStart, 0, viewOnly },
    { "move cursor to end of marked clips or edit", cursorToEnd, 0, viewOnly },
    { "scroll up to top of tracks", scrollToTop, 0, viewOnly },
    { "scroll down to bottom of tracks", scrollToBottom, 0, viewOnly },
    { "scroll tracks up", scrollTracksVertically, 0, viewOnly },
    { "scroll tracks down", scrollTracksVertically, 0, viewOnly },
    { "scroll tracks left", scrollTracksSideways, 0, viewOnly },
    { "scroll tracks right", scrollTracksSideways, 0, viewOnly },
    { "mark in", markIn, 0, viewOnly },
    { "mark out", markOut, 0, viewOnly },
    { "put the markers around the currently selected clips", markAroundSelectedClips, 0, viewOnly },
    { "jump backwards to next cut point", previousCutPoint, 0, viewOnly },
    { "jump forwards to next cut point", nextCutPoint, 0, viewOnly },
    { "jump to the mark in point", jumpToMarkIn, 0, viewOnly },
    { "jump to the mark out point", jumpToMarkOut, 0, viewOnly },
    { "set marker", setMarker, 1 },
    { "jump to marker", jumpToMarker, 1, viewOnly },
    { "select the item above the current selection", selectAdjacent, 1, viewOnly },
    { "select the item below the current selection", selectAdjacent, 1, viewOnly },
    { "select the item to the left of the current selection", selectAdjacent, 1, viewOnly },
    { "select the item to the right of the current selection", selectAdjacent, 1, viewOnly },
    { "select the item at the top of the current selection", selectAdjacent, 1, viewOnly },
    { "select the item at the bottom of the current selection", selectAdjacent, 1, viewOnly },
    { "nudge selected clips left", nudgeClips, 0 },
    { "nudge selected clips right", nudgeClips, 0 },
    { "nudge selected clips up", nudgeClips, 0 },
    { "nudge selected clips down", nudgeClips, 0 },
    { "split selected clips at cursor", splitAtCursor, 0 },
    { "move start of selected clips to the cursor position", moveClipsToCursor, 0 },
    { "move end of selected clips to the cursor position", moveClipsToCursor, 0 },
    { "auto-crossfade selected clips", autoCrossfade, 0 },
    { "move selected clips to back of z-order", moveToBackOfZOrder, 0, viewOnly },
    { "clear marked region of selected clips", clearMarkedRegion, 0 },
    { "delete marked region of selected clips and move up selected", deleteMarkedRegionMovingSelected, 0 },
    { "delete marked region of selected clips and move up all on track", deleteMarkedRegionMovingAllOnTrack, 0 },
    { "enable/disable selected filters", toggleSelectedFilters, 0 },
    { "lock/unlock the properties panel", togglePropertiesLock, 0, viewOnly },
    { "insert a new midi clip into the selected track", insertMidiClip, 0 },
    { "insert a new track into the edit", insertTrack, 0 },
    { "insert a tempo change at the current cursor position", insertTempo, 0 },
    { "import an audio or midi file", importFile, 0 },
    { "launch an external wave editor for the selected clip", launchExternalEditor, 0 },
    { "show or hide the rack filters", toggleRackFilters, 0, viewOnly },
};

} // namespace

// The three steps run in the order of the row numbers: 1 to 21, the momentary views as 22 and 23,
// then the rest from 24.
void AcceleratorTable::registerCommands()
{
    for (const auto& row : rowsBeforeViews)
        addCommand(row.description, row.function, row.hidden, row.reach);

    // momentaryView looks for "entire edit" in this text. Without those words, this command would
    // zoom to the cursor like the next one.
    addKeyStateCommand("zoom out to fit the entire edit on-screen", momentaryView, 0, viewOnly);
    addKeyStateCommand("zoom in to show a few seconds around the cursor", momentaryView, 0, viewOnly);

    for (const auto& row : rowsAfterViews)
        addCommand(row.description, row.function, row.hidden, row.reach);
}
