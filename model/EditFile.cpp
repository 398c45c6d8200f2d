// Reading and writing the edit file, its temporary copy and reloading.
#include "model/Edit.h"

#include "library/core/Logger.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace VOKA;

const char* const Edit::applicationVersion = "1.5.0";

namespace
{
const int warningIcon = 2;
const int questionIcon = 3;

/** A number from an element; non-finite values read as the default, since a
    NaN in the view or the marks would spread through every time conversion. */
double readFinite(const XmlElement& e, const char* name, double defaultValue)
{
    const double v = e.getAttributeDouble(name, defaultValue);
    return std::isfinite(v) ? v : defaultValue;
}

// Returns null both when the text does not parse and when the root is some other tag than EDIT, so
// loadFrom needs just one test before it uses the tree. The caller owns the result.
std::unique_ptr<XmlElement> parseEdit(const File& file)
{
    XmlParser parser(file);
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root != nullptr && !root->matchesTag("EDIT"))
        root.reset();
    return root;
}
} // namespace

// The copy lies in the same folder as the edit and drops its extension: "Song.abc" gives
// ".tmp_Song". Loading, saving and reloading find the copy through this rule alone, so a changed
// name would orphan copies already on disk.
File Edit::getTemporaryFileFor(const File& editFile)
{
    return editFile.getSiblingFile(".tmp_" + editFile.getFileNameWithoutExtension());
}

//==============================================================================
void Edit::loadFrom(const File& file)
{
    // Stays null until one source has been parsed. A declined or damaged temporary copy leaves it
    // null, which sends control on to the original file below.
    std::unique_ptr<XmlElement> element;
    const File temp(getTemporaryFileFor(file));

    // The copy is offered when the edit file is missing or strictly older. With equal times the
    // original is opened without a question.
    if (temp.existsAsFile()
        && (!file.existsAsFile() || temp.getLastModificationTime() > file.getLastModificationTime()))
    {
        const bool useTemporary = AlertWindow::showOkCancelBox(
            questionIcon, "Loading edit",
            "Brevalune has found a temporary copy of this edit which was saved at a later time than the original edit "
            "file.\n\n"
            "This might have happened because an error occurred before the file could be saved properly..\n\n"
            "You can either open the more recent temporary copy, or ignore this and open the edit as it was when it "
            "was last successfully saved.",
            "open temporary", "open original");

        if (useTemporary)
        {
            Logger::writeToLog("loading from temp file!");

            // The copy replaces the file only once it is known to be an edit;
            // a damaged copy leaves the original where it is.
            element = parseEdit(temp);
            if (element != nullptr)
            {
                if (!temp.moveFileTo(file))
                    Logger::writeToLog("!couldn't replace the edit file with its temporary copy: " + file.fullPath);
            }
            else
            {
                Logger::writeToLog("!the temporary copy is not a readable edit: " + temp.fullPath);
            }
        }
    }

    if (element == nullptr)
    {
        if (file.existsAsFile() && file.getSize() > 0)
        {
            // An edit that cannot be read is refused rather than opened empty,
            // since the next save would write over the user's work.
            element = parseEdit(file);
            if (element == nullptr)
            {
                Logger::writeToLog("!couldn't read edit file: " + file.fullPath);
                throw EditFileError { "The file " + file.fullPath + " could not be read as an edit" };
            }
        }
        else
        {
            // A missing or zero-length file counts as a new edit. With no children in the element,
            // restoreFromXml falls back to its defaults, including eight tracks.
            element = std::make_unique<XmlElement>("EDIT");
        }
    }

    restoreFromXml(*element);
}

//==============================================================================
void Edit::restoreFromXml(const XmlElement& e)
{
    // The timer and the change resetter are stopped before the state is replaced, and the resetter
    // starts again in the last line. While loading is set, triggerFrozenTrackUpdate ignores
    // requests.
    stopTimer();
    changeResetter.reset();
    filtersAttached = false;
    loading = true;

    // A negative time marks an unset marker. All numMarkers slots are filled first, so the loop
    // below can set them by number and createXml can skip the ones still at -1.
    markers.clear();
    for (int i = 0; i < numMarkers; ++i)
        markers.add(-1.0);

    appVersion = e.getAttribute("appVersion");
    tempoSequence.restoreFromXml(nullptr);

    if (auto* view = e.findChildWithTag("VIEWSTATE"))
    {
        viewStart = readFinite(*view, "viewleft", 0.0);
        viewEnd = readFinite(*view, "viewright", 0.0);
        trackAreaTop = readFinite(*view, "tracktop", 0.0);
        cursorPosition = std::max(0.0, readFinite(*view, "cursorpos", 0.0)); // as setCursorPosition
        markIn = readFinite(*view, "markIn", 0.0);
        markOut = readFinite(*view, "markOut", 0.0);
        scrollWhenPlaying = view->getAttributeBool("scrollWhenPlaying", true);
        scrollSmoothly = view->getAttributeBool("scrollSmoothly", false);
        loopPlayback = view->getAttributeBool("loopPlayback", false);
        recordPunchInOut = view->getAttributeBool("recordPunchInOut", false);
        snapToTimecode = view->getAttributeBool("snapToTimecode", true);
        // held to the setters' ranges before the narrowing to float
        filterAreaWidth = limitFilterAreaWidth(readFinite(*view, "filterAreaWidth", 0.75));
        rackEditorHeight = limitRackEditorHeight(readFinite(*view, "rackEditorHeight", -0.4));
        viewLength = std::max(viewEnd - viewStart, minimumViewLength);

        for (auto* m = view->getFirstChild(); m != nullptr; m = m->getNextSibling())
        {
            if (!m->matchesTag("MARKER"))
                continue;
            const int number = m->getAttributeInt("number", 0);
            const double time = readFinite(*m, "time", 0.0);
            // Numbers outside the slots are dropped, and of two markers with the same number the
            // later one wins. A time of -3 becomes 0, because a negative one would read as unset.
            if (number >= 0 && number < numMarkers)
                markers.set(number, std::max(0.0, time));
        }
    }
    else
    {
        scrollSmoothly = false;
        cursorPosition = 0.0;
        snapToTimecode = true;
        filterAreaWidth = 0.75f;
        rackEditorHeight = -0.4f;
        viewLength = 37.0;
        viewStart = -2.0;
        viewEnd = 35.0;
        trackAreaTop = 0.0;
        scrollWhenPlaying = true;
    }

    if (auto* tempo = e.findChildWithTag("TEMPOSEQUENCE"))
    {
        tempoSequence.restoreFromXml(tempo);
        timecodeFormat.setFromName(e.getAttribute("timecodeFormat", timecodeFormat.getName().toCString()));
    }
    else if (auto* older = e.findChildWithTag("TIMECODETYPE"))
    {
        // Older files keep one tempo on TIMECODETYPE or on its first SECTION child.
        timecodeFormat.setFromName(older->getAttribute("type", timecodeFormat.getName().toCString()));

        const XmlElement* source = older;
        if (auto* first = older->getFirstChild())
            if (first->matchesTag("SECTION"))
                source = first;

        const String signature(source->getAttribute("timeSignature", "4/4"));
        const char* text = signature.toCString();
        const char* slash = std::strchr(text, '/');

        XmlElement tempo("TEMPO");
        tempo.setAttribute("startBeat", 0);
        tempo.setAttribute("bpm", readFinite(*source, "bpm", 120.0));
        // atoi stops at the first character that is no digit, so "6/8" gives 6 from the start and
        // 8 from behind the slash. Text without a slash, such as "3", is read as 4/4.
        tempo.setAttribute("numerator", slash != nullptr ? std::atoi(text) : 4);
        tempo.setAttribute("denominator", slash != nullptr ? std::atoi(slash + 1) : 4);
        if (source->getAttributeBool("triplets", false))
            tempo.setAttribute("triplets", 1);

        // The older values are wrapped in the present TEMPOSEQUENCE form, a single tempo at beat
        // 0, so both file forms go through the same reader. appendChild takes over the node it is
        // given, so it gets a heap copy and not the local element.
        XmlElement sequence("TEMPOSEQUENCE");
        sequence.appendChild(new XmlElement(tempo));
        tempoSequence.restoreFromXml(&sequence);
    }

    updateSnapLevel(); // the grid of the format just read

    if (auto* click = e.findChildWithTag("CLICKTRACK"))
    {
        clickTrackActive = click->getAttributeBool("active", false);
        clickTrackOutput = click->getAttribute("outputDevice");
        clickTrackLevel = (float) std::clamp(readFinite(*click, "level", 0.0), 0.2, 1.0);
        clickEmphasiseBars = click->getAttributeBool("emphasiseBars", true);
        clickOnlyWhenRecording = click->getAttributeBool("onlyRecording", false);
    }
    else
    {
        clickTrackActive = false;
        // the setting is outside bytes too: held to the same range as the file's level
        const double level = std::atof(getAppSetting("lastClickTrackLevel", "0.6").toCString());
        // The finite test has to come first, since std::clamp lets a NaN through. A setting of
        // "1.5" becomes 1.0, and text that is no number reads as 0 and becomes 0.2.
        clickTrackLevel = (float) (std::isfinite(level) ? std::clamp(level, 0.2, 1.0) : 0.6);
        clickEmphasiseBars = true;
        clickOnlyWhenRecording = false;
    }

    restoreMasterVolume(e.findChildWithTag("MASTERVOLUME"));

    // Racks are rebuilt before the tracks, so createTrack already runs against this edit's own
    // rack list and not the one from before the load.
    rackTypes.clear();
    if (auto* racks = e.findChildWithTag("RACKFILTERS"))
        for (auto* r = racks->getFirstChild(); r != nullptr; r = r->getNextSibling())
            if (r->matchesTag("RACKFILTER"))
                rackTypes.add(new RackFilterType(r, this));

    for (int i = tracks.size(); --i >= 0;)
        tracks[i]->removeListener(this);
    tracks.clear();

    for (auto* t = e.getFirstChild(); t != nullptr; t = t->getNextSibling())
    {
        // Tracks beyond maxNumTracks are skipped. The index passed to createTrack is the count so
        // far, so tracks keep their order in the file.
        if (!t->matchesTag("TRACK") || tracks.size() >= maxNumTracks)
            continue;
        auto track = createTrack(t, tracks.size());
        tracks.add(track.get());
        track->addListener(this);
    }
    refreshTrackNumbering();

    if (tracks.size() == 0)
        ensureNumberOfTracks(8, false);

    // an output may name a track that was read after it
    for (int i = tracks.size(); --i >= 0;)
        tracks[i]->getOutput().reapplyOutput();

    // Zero-length clips go before the length is measured, and the length has to be known before
    // the view is held to it below.
    layoutTracks();
    removeZeroLengthClips(false);
    updateLength();

    // The view read above obeys the bounds of setViewRange, which need the
    // length: it starts no earlier than -5 s and ends no later than 300 s
    // past the end (a far-off view overflows every time-to-pixel step).
    if (viewStart < -5.0)
    {
        // The end moves first because it needs the old start. A view from -10 to 20 becomes -5 to
        // 25 and stays 30 s wide.
        viewEnd += -5.0 - viewStart;
        viewStart = -5.0;
    }
    if (viewEnd > length + 300.0)
    {
        // The width is taken before the end changes. With a length of 60, a view from 400 to 500
        // becomes 260 to 360; one from -5 to 1000 is cut to -5 to 360, since the start may not go
        // below -5.
        const double width = viewEnd - viewStart;
        viewEnd = length + 300.0;
        viewStart = std::max(-5.0, viewEnd - width);
    }
    viewLength = std::max(viewEnd - viewStart, minimumViewLength);

    masterFilters.clear();
    if (auto* mf = e.findChildWithTag("MASTERFILTERS"))
        masterFilters.restoreFromXml(*mf);

    storedDevices.reset();
    if (auto* devices = e.findChildWithTag("DEVICES"))
        storedDevices = std::make_unique<XmlElement>(*devices);

    layoutTracks();
    updateTrackAudibility();
    // Removing first keeps the edit registered once with itself, and likewise with the undo
    // manager below, however often it is reloaded.
    removeListener(this);
    addListener(this);
    // Needs the tracks' frozen flags and comes before the change flags are cleared, so tracks it
    // unfreezes do not by themselves make the edit count as changed.
    checkFrozenTrackFiles();

    undoManager.clearUndoHistory();
    undoManager.removeListener(this);
    undoManager.addListener(this);

    // Building the edit can report changes just as a user's work would. The flags are cleared
    // after it all, and then changes still pending on the tracks and the edit are cancelled, as a
    // late one could mark a freshly loaded edit as changed.
    loading = false;
    stateChanged = contentChanged = false;
    lastWriteTime = Time::getCurrentTime();

    for (int i = tracks.size(); --i >= 0;)
        if (Track* t = tracks[i])
            t->cancelPendingChange();
    cancelPendingChange();

    startChangeResetter();
}

// Builds a new tree that the caller owns; each node appended passes to its parent. Names and
// places of elements must match what restoreFromXml looks for, and the version written is the
// running program's, not the appVersion that was loaded.
XmlElement* Edit::createXml() const
{
    auto* e = new XmlElement("EDIT");
    e->setAttribute("appVersion", applicationVersion);
    e->setAttribute("modifiedBy", UserSettings::getInstance()->getValue("userName"));
    e->setAttribute("mediaId", getMediaId().toString());

    auto* view = new XmlElement("VIEWSTATE");
    view->setAttribute("viewleft", viewStart);
    view->setAttribute("viewright", viewEnd);
    view->setAttribute("tracktop", trackAreaTop);
    view->setAttribute("cursorpos", cursorPosition);
    view->setAttribute("markIn", getMarkedRegionStart());
    view->setAttribute("markOut", getMarkedRegionEnd());
    view->setAttribute("scrollWhenPlaying", scrollWhenPlaying ? 1 : 0);
    view->setAttribute("scrollSmoothly", scrollSmoothly ? 1 : 0);
    view->setAttribute("loopPlayback", loopPlayback ? 1 : 0);
    view->setAttribute("recordPunchInOut", recordPunchInOut ? 1 : 0);
    view->setAttribute("snapToTimecode", snapToTimecode ? 1 : 0);
    view->setAttribute("filterAreaWidth", (double) filterAreaWidth);
    view->setAttribute("rackEditorHeight", (double) rackEditorHeight);
    for (int i = 0; i < markers.size(); ++i)
    {
        if (markers[i] < 0.0)
            continue;
        auto* m = new XmlElement("MARKER");
        m->setAttribute("number", i);
        m->setAttribute("time", markers[i]);
        view->appendChild(m);
    }
    e->appendChild(view);

    e->appendChild(tempoSequence.createXml());
    e->setAttribute("timecodeFormat", timecodeFormat.getName());

    auto* click = new XmlElement("CLICKTRACK");
    click->setAttribute("active", clickTrackActive ? 1 : 0);
    if (clickTrackOutput.isNotEmpty() && clickTrackOutput != TrackOutput::defaultAudioOutputName)
        click->setAttribute("outputDevice", clickTrackOutput);
    click->setAttribute("level", (double) clickTrackLevel);
    click->setAttribute("emphasiseBars", clickEmphasiseBars ? 1 : 0);
    click->setAttribute("onlyRecording", clickOnlyWhenRecording ? 1 : 0);
    e->appendChild(click);

    auto* master = new XmlElement("MASTERVOLUME");
    if (masterVolumeFilter != nullptr)
        if (auto* volume = masterVolumeFilter->createXmlWithId())
            master->appendChild(volume);
    master->setAttribute("fadeIn", fadeIn);
    master->setAttribute("fadeOut", fadeOut);
    master->setAttribute("fadeInType", fadeInType);
    master->setAttribute("fadeOutType", fadeOutType);
    e->appendChild(master);

    if (masterFilters.size() > 0)
    {
        auto* mf = new XmlElement("MASTERFILTERS");
        masterFilters.addToXml(*mf);
        e->appendChild(mf);
    }

    if (rackTypes.size() > 0)
    {
        auto* racks = new XmlElement("RACKFILTERS");
        for (auto* r : rackTypes)
            if (r != nullptr)
                racks->appendChild(r->createXml());
        e->appendChild(racks);
    }

    if (storedDevices != nullptr)
        e->appendChild(new XmlElement(*storedDevices));

    // TRACK elements sit directly under the root in track order, which is the order restoreFromXml
    // numbers them by.
    for (auto* t : tracks)
        if (t != nullptr)
            e->appendChild(t->createXml());

    return e;
}

//==============================================================================
bool Edit::writeToFile(const File& file, bool askAboutOldVersion)
{
    if (file == File::nonexistent || file.isDirectory() || !file.hasWriteAccess())
        return false;

    const auto version = getVersionNumbers(appVersion);
    // True for versions 1.0 to 1.3 and for a bare "1": 1.3.2 asks, 1.4 does not. An edit whose
    // version is empty is written without a question, as is any call with askAboutOldVersion off.
    if (appVersion.isNotEmpty() && version.size() > 0 && version[0] == 1 && (version.size() < 2 || version[1] <= 3))
    {
        if (askAboutOldVersion
            && !AlertWindow::showOkCancelBox(
                warningIcon, "WARNING!",
                "Brevalune is about to overwrite an edit that was created by a previous version..\n\n"
                "After saving, this means that it can no longer be opened by older (pre 1.4) versions of Brevalune.. "
                "is this ok?",
                "save", "cancel"))
            return false;
    }

    // The tree lives only to be written: its nodes go into a few blocks.
    const XmlArena::BuildScope scope;
    // Declared after the scope and so destroyed before it, which keeps the blocks alive as long as
    // the nodes in them.
    std::unique_ptr<XmlElement> element(createXml());
    const bool ok = element->saveToFile(file, String(), "UTF-8");
    if (ok)
        lastWriteTime = Time::getCurrentTime();
    return ok;
}

// Returns 1 when the caller may go on and 0 when it should stop. The 1 also covers an unchanged
// edit and a failed write that the user chose to carry on from; in that last case the change flags
// stay set, so the edit still counts as unsaved.
int Edit::save(bool showErrors, bool storeInputAssignmentsFirst, bool evenIfUnchanged)
{
    if (storeInputAssignmentsFirst)
        storeInputAssignments();

    if (!evenIfUnchanged && !stateChanged)
        return 1;

    const File file(getFile());
    if (!writeToFile(file, showErrors))
    {
        if (file != File::nonexistent)
            Logger::writeToLog("!error writing to edit file: " + file.fullPath);

        if (showErrors)
        {
            String message("Unable to save edit \"" + getName() + "\" to file:\n\n" + file.fullPath);
            if (!file.hasWriteAccess())
                message += "\n\n(file or directory is read-only)";
            return AlertWindow::showOkCancelBox(warningIcon, "Save edit", message, "carry on anyway", "cancel") ? 1 : 0;
        }
        return 0;
    }

    (void) getTemporaryFileFor(file).deleteFile();
    if (auto item = getProjectItem())
        item->setLength(length);
    contentChanged = stateChanged = false;
    return 1;
}

bool Edit::saveAs(const File& newFile)
{
    const File oldFile(getFile());
    if (newFile == oldFile)
        return save(true, true, false) != 0;

    if (newFile.exists()
        && !AlertWindow::showOkCancelBox(questionIcon, "Save edit...",
                                         "The file:\n\n" + newFile.fullPath
                                             + "\n\nalready exists. Do you want to overwrite it?",
                                         "overwrite", "cancel"))
        return false;

    auto project = getProject();
    auto item = getProjectItem();
    if (project == nullptr || item == nullptr || newFile == File::nonexistent || newFile.isDirectory()
        || !newFile.create())
        return false;

    const String newName(newFile.getFileNameWithoutExtension());
    auto newItem = project->createNewItem(newFile, item->getType(), newName, item->getDescription(), true);
    if (newItem == nullptr)
        return false;

    const File oldTemporaryCopy(getTemporaryFileFor(oldFile));
    newItem->copyNameAndDescriptionFrom(*item);
    newItem->setName(newName);
    // save writes to getFile, so the edit must point at the new item before the call. The save is
    // forced because the target does not hold this edit yet, even if nothing has changed since the
    // last save.
    projectItemId = newItem->getMediaId();

    const int result = save(true, true, true);
    // The old file's copy is dropped only now; after a failed save it is still there for the next
    // load of the old edit.
    if (result != 0 && oldFile != File::nonexistent)
        (void) oldTemporaryCopy.deleteFile();

    if (mainWindow != nullptr)
        mainWindow->updateTabs();
    return result != 0;
}

// Leaves stateChanged set, because the edit file itself is still out of date. No question about
// old versions is asked here, since the original is not touched. Once newer than the edit file,
// the copy is what loadFrom offers.
bool Edit::saveToTemporaryFile()
{
    if (!stateChanged)
        return true;
    return writeToFile(getTemporaryFileFor(getFile()), false);
}

// The temporary copy is deleted before loadFrom looks for it, so a reload goes back to the edit
// file without asking. attachFilters has to follow, because restoreFromXml clears filtersAttached
// and builds new filters.
void Edit::reload()
{
    if (mainWindow != nullptr)
        mainWindow->deselectAll();
    (void) getTemporaryFileFor(getFile()).deleteFile();
    loadFrom(getFile());
    markAsChanged(true, true);
    viewChangePending = trackLayoutChangePending = cursorMovePending = true;
    attachFilters();
    startNotificationTimer();
}

// Handles three forms: no element, the older left and right faders, and a FILTER child. A new
// filter is made and the fades are reset first, so nothing from a previously loaded edit shows
// through.
void Edit::restoreMasterVolume(const XmlElement* master)
{
    masterVolumeFilter = new VolumeAndPanFilter(true);
    masterVolumeFilter->setOwner(this, nullptr, nullptr);
    fadeIn = fadeOut = 0.0;
    fadeInType = fadeOutType = 3;

    if (master == nullptr)
    {
        masterVolumeFilter->restoreParameters(nullptr, false);
        masterVolumeFilter->getVolumeParameter()->setValue(dbToVolumeFaderPosition(-3.0f), false);
    }
    else if (master->hasAttribute("left"))
    {
        // the older form: one fader position per side
        const double zeroDb = dbToVolumeFaderPosition(0.0f);
        // A side that is missing or not finite counts as 0 dB. The faders are turned into gains
        // because the pan and the common position are worked out from gains, not from fader
        // positions.
        const float left = volumeFaderPositionToGain((float) readFinite(*master, "left", zeroDb));
        const float right = volumeFaderPositionToGain((float) readFinite(*master, "right", zeroDb));
        float position = 0.0f, pan = 0.0f;
        // two silent sides have no mean gain to divide by: centre the pan
        gainsToPanVolume(position, pan, left, right);
        auto* volumeParameter = masterVolumeFilter->getVolumeParameter();
        auto* panParameter = masterVolumeFilter->getPanParameter();
        volumeParameter->getCurve().clear(nullptr);
        volumeParameter->setValue(std::clamp(position, 0.0f, 1.0f), false);
        panParameter->getCurve().clear(nullptr);
        panParameter->setValue(std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f, false);
    }
    else
    {
        masterVolumeFilter->restoreParameters(master->findChildWithTag("FILTER"), true);
    }
    masterVolumeFilter->cancelDeferredUpdate();

    if (master != nullptr)
    {
        // Read for both stored forms, since the fades lie on MASTERVOLUME itself and not on the
        // filter.
        fadeIn = readFinite(*master, "fadeIn", 0.0);
        fadeOut = readFinite(*master, "fadeOut", 0.0);
        fadeInType = master->getAttributeInt("fadeInType", 3);
        fadeOutType = master->getAttributeInt("fadeOutType", 3);
    }
}
