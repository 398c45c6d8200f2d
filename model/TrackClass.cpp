/*
 * Fills the property panel for selected tracks and carries out what its rows and the edit keys ask
 * for. Rows are tied together by name: getPropertyList adds a row under a string, setPropertyValue
 * branches on that string and getPropertyValue may give it a label, so a renamed row has to change
 * in each of them. Rows without a branch of their own go to SelectableClass. The menu helpers
 * return or act on what the user picks, and they rely on setPropertyValue having checked that
 * there is a track and keeping the tracks alive while a menu is up.
 */
#include "model/TrackClass.h"

#include "library/core/Mutex.h"
#include "library/core/XmlElement.h"
#include "library/graphics/Colours.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "library/gui/PopupMenu.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/DeviceListComp.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "wave/AudioFormatManager.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// Guards trackClassInstance, both where getInstance creates it and where the destructor clears it.
Mutex trackClassLock;
TrackClass* trackClassInstance = nullptr;

const int warningIcon = 2;
const int questionIcon = 3;

// Keeps the order of the items and drops whatever is not a Track, so the result may be empty.
// Callers that read tracks[0] have to check first.
Array<Track*> tracksAmong(const Array<Selectable*>& items)
{
    Array<Track*> tracks;
    for (auto* s : items)
        if (auto* t = dynamic_cast<Track*>(s))
            tracks.add(t);
    return tracks;
}

// Items that are not tracks add nothing here, yet mostlyFrozen still counts them in items.size().
int numFrozen(const Array<Selectable*>& items)
{
    int n = 0;
    for (auto* s : items)
        if (auto* t = dynamic_cast<Track*>(s))
            n += t->isFrozen() ? 1 : 0;
    return n;
}

/** More than half (rounded down) of the items are frozen tracks. */
bool mostlyFrozen(const Array<Selectable*>& items) { return numFrozen(items) > items.size() / 2; }

// Called both before and after a change: the first call separates it from earlier steps in the
// undo history, the second keeps later steps from joining it.
void beginTransaction(Edit& edit) { edit.getUndoManager().beginNewTransaction(String()); }

/** The file a render goes to, or the nonexistent file when there is none. */
File chooseRenderFile(Edit& edit, const Array<Track*>& tracks)
{
    StandardPopupMenu menu;
    menu.addItem(1, "render into the project directory");
    menu.addItem(2, "render to a specific file...");
    // Anything but 1 or 2, a dismissed menu included, falls through to the nonexistent file at the
    // end, which showRenderMenu takes as a cancel.
    const int choice = menu.show();

    if (choice == 2)
    {
        FileChooser chooser("Choose destination file for rendered tracks", getLastPath("renderTrack"),
                            "*.wav;*.aiff;*.aif");
        if (!chooser.browseForFileToSave())
            return File::nonexistent;

        const File f(chooser.getResult());
        // Stored before the extension is checked, so the next chooser starts from this path even
        // when the name is turned down below.
        setLastPath("renderTrack", f);
        if (!(f.hasFileExtension(".wav") || f.hasFileExtension(".aiff") || f.hasFileExtension(".aif")))
        {
            AlertWindow::showMessageBox(warningIcon, "Render", "Not a valid file extension!", "ok");
            return File::nonexistent;
        }
        return f;
    }

    if (choice == 1)
    {
        // Rendering into the project needs both a project and the AIFF format; without either
        // there is no file and the render is dropped with no message.
        auto project = edit.getProject();
        auto* aiff = AudioFormatManager::getInstance()->getAiffFormat();
        if (project == nullptr || aiff == nullptr)
            return File::nonexistent;

        const String extension(aiff->getFileExtensions());
        // The name comes from the first track, counted from one: for an edit called Song whose
        // first chosen track has index 2 it is Song_track_3. The list must not be empty here.
        const String name(File::makeLegalFileName(edit.getName() + "_track_" + String(tracks[0]->getIndex() + 1)));
        return project->getProjectDirectory().makeUniqueChildFile(name, extension, true);
    }

    return File::nonexistent;
}

void showRenderMenu(Edit& edit, const Array<Track*>& tracks)
{
    const File file(chooseRenderFile(edit, tracks));
    if (file == File::nonexistent)
        return;

    // The answer is 0 for cancel, 1 for replace and another value for adding the rendered tracks,
    // which is why the render call below passes answer == 1.
    const int answer = AlertWindow::showYesNoCancelBox(questionIcon, "Render Track",
                                                       "Do you want to replace the tracks that are being rendered?",
                                                       "replace", "add rendered tracks", "cancel");
    if (answer == 0)
        return;

    // Opened after both questions are answered, so backing out of either leaves the undo history
    // as it was.
    beginTransaction(edit);
    Track::renderTracks(tracks, file, answer == 1);
    beginTransaction(edit);
}

void showInsertMenu(Edit& edit, const Array<Track*>& tracks)
{
    auto* clipboard = Clipboard::getInstance();

    StandardPopupMenu menu;
    // The last argument enables the item, so an empty region leaves it greyed out. The length is
    // tested again after the menu closes, because the region can change meanwhile.
    menu.addItem(1, "insert space in the marked region", edit.getMarkedRegionEnd() > edit.getMarkedRegionStart());
    addMenuItemWithShortcut(menu, "insert clipboard contents at cursor position", 2, "paste inserting",
                            clipboard != nullptr && clipboard->getNumItems() > 0, nullptr, false);
    const int choice = menu.show();

    // the region as it is at the choice: a control surface may mark it anew
    // while the menu is up
    const double start = edit.getMarkedRegionStart(), end = edit.getMarkedRegionEnd();
    beginTransaction(edit);
    if (choice == 1 && end > start)
    {
        for (int i = tracks.size(); --i >= 0;)
        {
            // the caller holds the tracks; one the menu's loop took out of the edit is left alone
            if (edit.indexOfTrack(tracks[i]) < 0)
                continue;
            // The split comes first so that a clip lying across the start has an edge there before
            // the shift. With a region from 4 to 6, clips are split at 4 and the shift is 6 - 4 =
            // 2.
            tracks[i]->splitClipsAt(start);
            tracks[i]->shiftClipsAfter(start, end - start);
        }
    }
    else if (choice == 2)
        Track::pasteInserting();
    beginTransaction(edit);
}

void showDeleteRegionMenu(Edit& edit)
{
    StandardPopupMenu menu;
    // The ids do not follow the order on screen. Items 1 and 2 work on the selected tracks, 3 and
    // 4 on all of them; 2 and 4 also close the gaps.
    menu.addItem(1, "clear marked region of selected tracks");
    menu.addItem(3, "clear marked region of all tracks");
    menu.addItem(2, "delete marked region of selected tracks and close the gaps");
    menu.addItem(4, "delete marked region of all tracks and close the gaps");
    const int choice = menu.show();
    if (choice == 0)
        return;

    beginTransaction(edit);
    // The first flag limits the work to selected tracks, the second closes the gaps: 1 gives true
    // and false, 2 true and true, 3 false and false, 4 false and true. No track list is passed,
    // unlike in the other menus.
    Track::deleteMarkedRegion(choice == 1 || choice == 2, choice == 2 || choice == 4);
    beginTransaction(edit);
}
} // namespace

//==============================================================================
TrackClass* TrackClass::getInstance()
{
    // Held over both the test and the creation, so two threads calling at once cannot each make an
    // instance.
    const ScopedLock sl(trackClassLock);
    if (trackClassInstance == nullptr)
        trackClassInstance = new TrackClass();
    return trackClassInstance;
}

TrackClass::TrackClass() : SelectableClass("Track") {}

TrackClass::~TrackClass()
{
    const ScopedLock sl(trackClassLock);
    // Clears the pointer so that getInstance does not hand out a destroyed object; a call after
    // this would create a new one.
    if (trackClassInstance == this)
        trackClassInstance = nullptr;
}

// Builds one of three layouts: the freeze button alone when a track is frozen, a short set of rows
// for several items, or the full set for a single one. The last two share the rows added at the
// end.
PropertySet TrackClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getDescriptionOfSelectedItems(items), items);
    const char* freezeHelp = "freezes/unfreezes all the selected tracks (freezing some tracks improves performance "
                             "when there are lots of tracks in use)$freezetracks";

    // One frozen track is enough to hide the other rows, so a mixed selection has to be frozen or
    // unfrozen as a whole before its tracks can be renamed, rendered or deleted from here.
    if (numFrozen(items) > 0)
    {
        addButtonProperty(set, "freeze track", freezeHelp, SchemeColours::deleteButton, 0, 0, 8, 1, 0, 0);
        return set;
    }

    const Colour black(Colours::black);
    if (items.size() > 1)
    {
        addStringProperty(set, "name", "rename all the selected tracks", 0, 0, 8, 1, 0, 0, 0.054);
        // The four numbers after the colour place the row: mute starts at column 0 and solo at
        // column 4, each four wide, so they share row 1.
        addToggleButtonProperty(set, "mute", "mute all the selected tracks", SchemeColours::deleteButton, 0, 1, 4, 1, 0,
                                nullptr, black, 0.4);
        addToggleButtonProperty(set, "solo", "solo all the selected tracks", SchemeColours::deleteButton, 4, 1, 4, 1, 0,
                                nullptr, black, 0.4);
        addButtonProperty(set, "deleteProp", "delete all the selected tracks", SchemeColours::deleteButton, 0, 2, 8, 1,
                          0, 0);
        addButtonProperty(set, "freeze track", freezeHelp, SchemeColours::deleteButton, 0, 3, 8, 1, 0, 0);
        addButtonProperty(set, "render track<p>",
                          "renders all the audio clips in the selected tracks, and replaces them with the rendered "
                          "version$rendertrackbutton",
                          SchemeColours::deleteButton, 0, 4, 8, 1, 0, 0);
    }
    else
    {
        addStringProperty(set, "name", "name of the track", 0, 0, 8, 1, 0, 0, 0.054);
        addToggleButtonProperty(set, "mute", "mute all the selected tracks", SchemeColours::deleteButton, 0, 1, 4, 1, 0,
                                nullptr, black, 0.4);
        addToggleButtonProperty(set, "solo", "solo all the selected tracks", SchemeColours::deleteButton, 4, 1, 4, 1, 0,
                                nullptr, black, 0.4);
        addButtonProperty(set, "deleteProp", "delete this track", SchemeColours::deleteButton, 0, 2, 8, 1, 0, 0);
        addButtonProperty(set, "freeze track",
                          "freeze/unfreeze this track (freezing a group of tracks will improve playback "
                          "performance)$freezetracks",
                          SchemeColours::deleteButton, 0, 3, 4, 1, 0, 0);
        addButtonProperty(set, "render track<p>",
                          "renders the selected tracks, and replaces them with the rendered version$rendertrackbutton",
                          SchemeColours::deleteButton, 4, 3, 4, 1, 0, 0);
        // This row and the clip, move and advance rows below are offered for a single item.
        // setPropertyValue has no branch for them, so SelectableClass handles them.
        addButtonProperty(set, "insert a new track", "inserts a new track before this one", SchemeColours::actionButton,
                          0, 4, 8, 1, 0, 0);
        addButtonProperty(set, "insert a new clip<p>",
                          "inserts a new clip into this track$insertnewclipintotrackbutton",
                          SchemeColours::actionButton, 0, 5, 8, 1, 0, 0);
        addButtonProperty(set, "move up", "moves the track up", SchemeColours::actionButton, 0, 6, 4, 1, 0, 0);
        addButtonProperty(set, "move down", "moves the track down", SchemeColours::actionButton, 4, 6, 4, 1, 0, 0);
        addToggleButtonProperty(set, "auto-advance",
                                "whether to advance this track based on the latency of its filters$trackadvance",
                                SchemeColours::yellowButton, 8, 3, 8, 1, 0, nullptr, black, 0.4);
        addStringProperty(set, "advance", "the time (in ms) by which this track should be advanced$trackadvance", 8, 4,
                          8, 1, 0, 0, 0.054);
    }

    addButtonProperty(set, "insert into tracks<p>", "inserts a gap or the clipboard contents into the selected tracks",
                      SchemeColours::deleteButton, 8, 5, 8, 1, 0, 0);
    addButtonProperty(set, "delete marked region<p>", "options for deleting the marked region of the selected tracks",
                      SchemeColours::deleteButton, 8, 6, 8, 1, 0, 0);
    // Without a main window the device list is 7 rows high, which matches rows 0 to 6 used by the
    // buttons beside it.
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7;
    set.addProperty(PropertyComponentPtr(new DeviceListComp(items)), 22, 0, 10, rows);
    addButtonProperty(set, "selectClipsProp", "select all clips in the track", SchemeColours::actionButton, 8, 0, 8, 1,
                      0, 0);
    addButtonProperty(set, "shrink", "shrinks the height of the selected tracks$shrinkgrowtracks",
                      SchemeColours::actionButton, 8, 1, 4, 1, 0, 0);
    addButtonProperty(set, "grow", "expands the height of the selected tracks$shrinkgrowtracks",
                      SchemeColours::actionButton, 12, 1, 4, 1, 0, 0);
    addButtonProperty(set, "mute/unmute all filters", "mutes or un-mutes all the filters in this track",
                      SchemeColours::actionButton, 8, 2, 8, 1, 0, 0);
    return set;
}

// Acts on the edit of the first track. Each branch looks after its own undo transactions: the menu
// helpers open theirs once the user has chosen, and the final branch wraps the base class call.
void TrackClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    const Array<Track*> tracks(tracksAmong(items));
    // The empty test has to come first, as tracks[0] is read right after it and again below.
    if (tracks.isEmpty() || tracks[0]->getEdit() == nullptr)
        return;

    Edit& edit = *tracks[0]->getEdit();

    // the tracks stay alive whatever an operation deletes
    RefCountedArray<Track> held;
    for (auto* t : tracks)
        held.add(t);

    if (name == "freeze track")
    {
        // Decided once for the whole selection, so a mixed one ends up uniform. With 2 of 3
        // frozen, 2 > 1 holds and all are unfrozen; with 1 of 2 frozen, 1 > 1 fails and both are
        // frozen.
        const bool freeze = !mostlyFrozen(items);
        for (auto* t : tracks)
            t->setFrozen(freeze);
    }
    else if (name == "render track<p>")
        showRenderMenu(edit, tracks);
    else if (name == "insert into tracks<p>")
        showInsertMenu(edit, tracks);
    else if (name == "delete marked region<p>")
        showDeleteRegionMenu(edit);
    else if (name == "deleteProp")
    {
        // The edit is compared again for each track, since deleting one may already have taken
        // another out, and a track of a different edit must not be passed to this one.
        for (int i = tracks.size(); --i >= 0;)
            if (tracks[i]->getEdit() == &edit)
                edit.deleteTrack(tracks[i], true);
    }
    else
    {
        beginTransaction(edit);
        SelectableClass::setPropertyValue(items, name, value);
        beginTransaction(edit);
    }
}

String TrackClass::getPropertyValue(const Array<Selectable*>& items, const String& name)
{
    // Uses the same test as the freeze branch of setPropertyValue, so the label names what a click
    // will do. A single track gets its text from the base class.
    if (name == "freeze track" && items.size() > 1)
        return mostlyFrozen(items) ? "unfreeze tracks" : "freeze tracks";
    // Changes the label alone; the row is still named "render track<p>", which is what
    // setPropertyValue compares.
    if (name == "render track<p>")
        return items.size() > 1 ? "render tracks<p>" : "render track<p>";
    return SelectableClass::getPropertyValue(items, name);
}

// Reads the main window's selection instead of the items passed in. The caller takes over the
// element added to out; with no window or no selected track, nothing is added.
void TrackClass::copyToClipboard(const Array<Selectable*>&, Array<XmlElement*>& out)
{
    if (mainWindow == nullptr)
        return;

    // The first selected track that has an edit decides which edit is copied from.
    Edit* edit = nullptr;
    for (int i = 0; i < mainWindow->getNumSelected() && edit == nullptr; ++i)
        if (auto* t = dynamic_cast<Track*>(mainWindow->getSelected(i)))
            edit = t->getEdit();
    if (edit == nullptr)
        return;

    auto set = std::make_unique<XmlElement>("TRACKSET");
    int count = 0;
    // Walks the edit rather than the selection, so the tracks are stored in edit order whatever
    // order they were selected in, and selected tracks of another edit are left out.
    for (int i = 0; i < edit->getNumTracks(); ++i)
        if (auto* t = edit->getTrack(i))
            if (mainWindow->isSelected(t))
            {
                set->appendChild(t->createXml());
                ++count;
            }

    set->setAttribute("name", String(count) + (count == 1 ? " track" : " tracks"));
    // Ownership passes to out here. An empty set stays with the unique_ptr and is freed on return.
    if (count > 0)
        out.add(set.release());
}

// Shares the deletion branch of setPropertyValue, which does not look at the value.
void TrackClass::deleteItems(const Array<Selectable*>& items, bool)
{
    setPropertyValue(items, "deleteProp", "deleteProp");
}

void TrackClass::selectAdjacent(const Array<Selectable*>& items, int direction, bool addToSelection)
{
    if (mainWindow == nullptr || items.isEmpty())
        return;

    // The first item must be a track in an edit; later items that are not tracks are merely
    // skipped.
    auto* first = dynamic_cast<Track*>(items[0]);
    if (first == nullptr || first->getEdit() == nullptr)
        return;
    Edit& edit = *first->getEdit();

    if (direction == 6)
    {
        for (int i = 0; i < edit.getNumTracks(); ++i)
            if (auto* t = edit.getTrack(i))
                mainWindow->select(t, true);
        return;
    }

    // Both start outside the valid range so that the first index found replaces them. With tracks
    // 2 and 5 selected they become 2 and 5, so up goes to 1 and down to 6. Tracks with a negative
    // index are passed over.
    int lowest = edit.getNumTracks(), highest = -1;
    for (auto* t : tracksAmong(items))
    {
        const int index = t->getIndex();
        if (index >= 0)
        {
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
    }
    if (highest < 0)
        return;

    const int last = edit.getNumTracks() - 1;
    // Looks the track up before clearing the selection, so a missing track leaves the selection as
    // it was.
    auto selectOne = [&](int index) {
        if (auto* t = edit.getTrack(index))
        {
            if (!addToSelection)
                mainWindow->deselectAll();
            mainWindow->select(t, addToSelection);
        }
    };

    switch (direction)
    {
        case 0:
            if (lowest > 0)
                selectOne(lowest - 1);
            break;
        case 1:
            if (highest < last)
                selectOne(highest + 1);
            break;
        case 4:
            if (addToSelection)
            {
                // Extends outwards from the topmost selected track: with 2 and 5 selected it adds
                // 1 and then 0, and leaves 3 and 4 alone.
                for (int i = lowest - 1; i >= 0; --i)
                    mainWindow->select(edit.getTrack(i), true);
            }
            else
                selectOne(0);
            break;
        case 5:
            if (addToSelection)
            {
                // The mirror image below the lowest selected track: with 2 and 5 selected out of 8
                // tracks it adds 6 and 7.
                for (int i = highest + 1; i <= last; ++i)
                    mainWindow->select(edit.getTrack(i), true);
            }
            else
                selectOne(last);
            break;
        default: break;
    }
}

// Asks the edit to show the span from the topmost to the bottommost track given, provided that
// edit is the one in the main window.
void TrackClass::scrollToShow(const Array<Selectable*>& items)
{
    // Start values that the first valid index replaces; 1000 stands for nothing found yet.
    int lowest = 1000, highest = -1;
    Edit* edit = nullptr;
    for (auto* t : tracksAmong(items))
    {
        const int index = t->getIndex();
        if (index < 0)
            continue;
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
        edit = t->getEdit();
    }

    if (edit == nullptr || lowest > 999 || mainWindow == nullptr || mainWindow->getCurrentEdit() != edit)
        return;

    // keep the horizontal view: a range already in view does not scroll
    edit->showTimeRange(edit->getViewStart(), edit->getViewEnd(), lowest, highest);
}
