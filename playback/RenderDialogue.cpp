/*
 * Collects the options for rendering the current edit to an audio or MIDI file and hands them to
 * the renderer in one request. The constructor loads the options from the user settings and the
 * destructor writes them back; in between, buildProperties lays out the controls, getPropertyValue
 * supplies their values and setPropertyValue takes each change under the property's name. The
 * format drives much of this: for audio, the file extension and the choices of rate, bit depth and
 * channels follow from it, so a new format rebuilds the controls. "render" closes the box before
 * the work starts, and from then on property changes are ignored.
 */
#include "playback/RenderDialogue.h"

#include "library/audio/AudioFileFormat.h"
#include "library/gui/FileChooser.h"
#include "library/gui/KeyPress.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Renderer.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "wave/AudioFormatManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
// Goes by the number in the text, matching the "1" and "0" that getPropertyValue returns for a
// flag.
bool isTrue(const String& value) { return value.toInt() != 0; }

// Null without a main window as well as without an open edit, so callers need only one check.
Edit* getCurrentEdit() { return mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr; }
} // namespace

// One hook is shared by all dialogues and created on first use. It is returned by reference so
// that a test can set it and empty it again.
std::function<void(const RenderDialogue::RenderRequest&)>& RenderDialogue::renderHookForTesting()
{
    static std::function<void(const RenderRequest&)> hook;
    return hook;
}

// The order matters: the options are loaded first, then the format is settled, then the file name
// is proposed with that format's extension, and only then are the controls built from the result.
RenderDialogue::RenderDialogue(bool midi) : StandardDialogueBox("Rendering", 24, 8), isMidi(midi)
{
    // Without settings the defaults in the class stand: 44100 Hz, 16 bit, stereo. The key names
    // must match those in the destructor.
    if (auto* settings = UserSettings::getInstance())
    {
        onlySelected = settings->getBool("renderOnlySelected", false);
        onlyMarkedRegion = settings->getBool("renderOnlyMarked", false);
        normalise = settings->getBool("renderNormalise", false);
        useRMS = settings->getBool("renderRMS", false);
        rmsLevelDb = settings->getValue("renderRMSLevelDb", "-12.0").toFloat();
        if (!std::isfinite(rmsLevelDb))
            rmsLevelDb = -12.0f; // a damaged setting would scale the whole render by NaN
        trimSilence = settings->getBool("renderTrimSilence", false);
        stereo = settings->getBool("renderStereo", true);
        // The limits catch a missing or damaged number: a stored 0 becomes 44100 here and 16
        // below. buildProperties later checks both against what the format can do.
        sampleRate = std::max(44100, settings->getValue("renderSampRate", "44100").toInt());
        bitsPerSample = std::max(16, settings->getValue("renderBits", "16").toInt());
        formatName = settings->getValue("renderFormat");
    }

    for (auto* format : AudioFormatManager::getInstance()->getWritableFormats())
        formatNames.add(format->getFormatName());
    // A stored format that is no longer writable, or none at all, gives way to the first writable
    // one. With no writable formats the name stays empty and getFormat has nothing to find.
    if (!formatNames.contains(formatName))
        formatName = formatNames.size() > 0 ? formatNames[0] : String();

    updateDefaultFileName();
    buildProperties();
}

// Saving here means that the options are kept after "cancel" as well as after "render".
RenderDialogue::~RenderDialogue()
{
    if (auto* settings = UserSettings::getInstance())
    {
        settings->setBool("renderOnlySelected", onlySelected);
        settings->setBool("renderOnlyMarked", onlyMarkedRegion);
        settings->setBool("renderNormalise", normalise);
        settings->setBool("renderRMS", useRMS);
        settings->setValue("renderRMSLevelDb", String(rmsLevelDb, 0));
        settings->setBool("renderTrimSilence", trimSilence);
        settings->setBool("renderStereo", stereo);
        settings->setValue("renderSampRate", String(sampleRate));
        settings->setValue("renderBits", String(bitsPerSample));
        settings->setValue("renderFormat", formatName);
    }
}

void RenderDialogue::show(bool isMidi)
{
    auto box = std::make_unique<RenderDialogue>(isMidi);
    box->runModal(600, 260);
}

// The flag is set before the modal state ends, so a property change arriving during the shutdown
// already finds the box closed. The result is 1 for "render" and 0 for "cancel".
void RenderDialogue::close(int result)
{
    closed = true;
    exitModalState(result);
    setVisible(false);
}

//==============================================================================
AudioFileFormat* RenderDialogue::getFormat() const
{
    return AudioFormatManager::getInstance()->findFormatByName(formatName);
}

// MIDI ignores the audio format, which is still loaded and stored for the next audio render.
String RenderDialogue::getExtension() const
{
    if (isMidi)
        return ".mid";
    auto* format = getFormat();
    return format != nullptr ? format->getFileExtensions() : String();
}

// Only the first selected object is examined. It decides whether the "only render selected" toggle
// appears, whether that says tracks or clips, and whether the option counts when rendering.
Selectable* RenderDialogue::getFirstSelectedClipOrTrack()
{
    if (mainWindow == nullptr || mainWindow->getNumSelected() == 0)
        return nullptr;
    auto* first = mainWindow->getSelected(0);
    return dynamic_cast<Clip*>(first) != nullptr || dynamic_cast<Track*>(first) != nullptr ? first : nullptr;
}

void RenderDialogue::updateDefaultFileName()
{
    // A path picked by the user must survive later changes of the "only render selected" option,
    // which call this method again.
    if (fileChosen)
        return;

    String name;
    if (onlySelected && mainWindow != nullptr)
    {
        // Objects of other kinds are passed over until a clip or a track turns up; its name is the
        // one proposed.
        for (auto* item : mainWindow->getSelectedItems())
        {
            if (auto* clip = dynamic_cast<Clip*>(item))
            {
                name = clip->getName();
                break;
            }
            if (auto* track = dynamic_cast<Track*>(item))
            {
                name = track->getName();
                break;
            }
        }
    }

    // This covers three cases: the option is off, no clip or track is selected, or the one found
    // has a blank name.
    if (name.trim().isEmpty())
        if (auto* edit = getCurrentEdit())
            name = edit->getName();

    // With no edit, or nothing nameable, a bare extension would make a hidden file.
    String legalName = File::makeLegalFileName(name);
    if (legalName.trim().isEmpty())
        legalName = "unnamed";

    filePath = getLastPath("rendering").makeUniqueChildFile(legalName, getExtension(), true).fullPath;
}

// Rebuilds the whole list of controls, since which ones exist depends on the format, the RMS
// option, the edit and the selection. The position numbers are column, row, width and height on
// the grid of 24 by 8 given to the base class. It also corrects options the format cannot meet, so
// it must run after each change of format.
void RenderDialogue::buildProperties()
{
    clearProperties();
    const Colour toggleColour(SchemeColours::yellowButton), buttonColour(SchemeColours::actionButton);

    addFileProperty("file", "", 0, 0, 24, 1, 1);
    int row = 1;

    if (!isMidi)
    {
        auto* format = getFormat();
        const bool monoOrStereo = format != nullptr && format->canDoMono() && format->canDoStereo();
        // The row is filled to 24 columns either way: 8 for the format plus 4 for the stereo
        // toggle, or 12 for the format alone, then 6 each for rate and size.
        addChoiceProperty("format", formatNames, "", 0, 1, monoOrStereo ? 8 : 12, 1, 0.054);
        if (monoOrStereo)
            addToggleButtonProperty("stereo", "", toggleColour, 8, 1, 4, 1);
        else
            stereo = format != nullptr && format->canDoStereo();

        // A rate the new format lacks is replaced by 44100 if offered, else by the first in the
        // list, else by 0. For example, 96000 with a format offering 44100 and 48000 becomes
        // 44100. The bit depth below is treated the same way, with 16 preferred.
        const Array<int> rates = format != nullptr ? format->getPossibleSampleRates() : Array<int>();
        if (!rates.contains(sampleRate))
            sampleRate = rates.contains(44100) ? 44100 : (rates.size() > 0 ? rates[0] : 0);
        StringArray rateNames;
        for (int rate : rates)
            rateNames.add(String(rate));
        addChoiceProperty("sample rate", rateNames, "", 12, 1, 6, 1, 0.054);

        const Array<int> depths = format != nullptr ? format->getPossibleBitDepths() : Array<int>();
        if (!depths.contains(bitsPerSample))
            bitsPerSample = depths.contains(16) ? 16 : (depths.size() > 0 ? depths[0] : 0);
        StringArray depthNames;
        for (int depth : depths)
            depthNames.add(String(depth) + " bit");
        addChoiceProperty("sample size", depthNames, "", 18, 1, 6, 1, 0.054);

        addToggleButtonProperty("remove silence at start/end", "", toggleColour, 0, 2, 12, 1);
        addToggleButtonProperty("normalise", "allows the output level to be scaled based on its peak level",
                                toggleColour, 12, 2, 12, 1);
        addToggleButtonProperty("adjust level based on RMS",
                                "allows the output level to be scaled based on its average level", toggleColour, 12, 3,
                                12, 1);
        if (useRMS)
            addNumberProperty("RMS level", "sets the desired level for the RMS of the output file", 12, 4, 12, 1, -30.0,
                              0.0, 0.1, 1, 0, 0.3, 0, AutomatableParameterPtr(), 0.3f, 1.0);
        // The toggles that follow go in the left half from row 3, beside the RMS controls on the
        // right. With both optional toggles shown they take rows 3 and 4 and the play-speed toggle
        // row 5; for MIDI they start at row 1.
        row = 3;
    }

    if (getCurrentEdit() != nullptr)
        addToggleButtonProperty("only render marked region", "", toggleColour, 0, row++, 12, 1);

    if (auto* first = getFirstSelectedClipOrTrack())
        addToggleButtonProperty(dynamic_cast<Track*>(first) != nullptr ? "only render selected tracks"
                                                                       : "only render selected clips",
                                "", toggleColour, 0, row++, 12, 1);

    addToggleButtonProperty("render at 1x play-speed",
                            "slows down rendering (in case some plugins have problems with rendering quickly)",
                            toggleColour, 0, row, 12, 1);
    addButtonProperty("render", "", buttonColour, 12, 7, 6, 1, KeyPress::returnKey, 0);
    addButtonProperty("cancel", "", buttonColour, 18, 7, 6, 1, 0, 0);

    createPropertyPanel();
}

//==============================================================================
void RenderDialogue::setPropertyValue(const String& name, const String& value)
{
    // A "render" that arrives after the box has closed must not start a second render.
    if (closed)
        return;

    if (name == "only render selected tracks" || name == "only render selected clips")
    {
        onlySelected = isTrue(value);
        updateDefaultFileName();
        createPropertyPanel();
    }
    else if (name == "only render marked region")
    {
        onlyMarkedRegion = isTrue(value);
    }
    else if (name == "normalise")
    {
        // Peak and RMS scaling exclude each other: switching one on switches the other off, though
        // both may be off. The rebuild adds or removes the "RMS level" row.
        normalise = isTrue(value);
        if (normalise)
            useRMS = false;
        buildProperties();
    }
    else if (name == "adjust level based on RMS")
    {
        useRMS = isTrue(value);
        if (useRMS)
            normalise = false;
        buildProperties();
    }
    else if (name == "RMS level")
    {
        rmsLevelDb = value.toFloat();
        changed();
    }
    else if (name == "remove silence at start/end")
    {
        trimSilence = isTrue(value);
    }
    else if (name == "file")
    {
        const String extension(getExtension());
        // A value starting with '$' asks for the file chooser; other text is taken as a typed
        // path. Both ways end with the extension of the current format, whatever the user entered.
        if (value.startsWithChar('$'))
        {
            FileChooser chooser("Select file to render", File(filePath), "*." + extension.substring(1));
            if (chooser.browseForFileToSave())
            {
                filePath = chooser.getResult().withFileExtension(extension).fullPath;
                fileChosen = true;
            }
        }
        else
        {
            const String newPath(File(File::makeLegalPathName(value)).withFileExtension(extension).fullPath);
            fileChosen = newPath != filePath;
            filePath = newPath;
        }
        changed();
    }
    else if (name == "format")
    {
        // only a format that can be written: the renderer is handed the one named
        if (value != formatName && formatNames.contains(value))
        {
            // The new format name must be stored before getExtension is called, as the extension
            // is looked up from it. The folder and the name of the file stay as they are.
            formatName = value;
            if (filePath.isNotEmpty())
                filePath = File(filePath).withFileExtension(getExtension()).fullPath;
            buildProperties();
        }
    }
    else if (name == "sample rate")
    {
        sampleRate = value.toInt();
    }
    else if (name == "sample size")
    {
        // The choices read like "24 bit", so everything but the digits is dropped before
        // converting.
        bitsPerSample = value.keepChars("0123456789").toInt();
    }
    else if (name == "stereo")
    {
        stereo = isTrue(value);
    }
    else if (name == "render at 1x play-speed")
    {
        realtime = isTrue(value);
    }
    else if (name == "render")
    {
        render();
    }
    else if (name == "cancel")
    {
        close(0);
    }
}

void RenderDialogue::render()
{
    setLastPath("rendering", File(filePath).getParentDirectory());
    close(1);

    RenderRequest request;
    request.edit = getCurrentEdit();
    request.file = File(filePath);
    // A stored option may be on while its toggle is not shown because nothing suitable is
    // selected. It then counts as off, and the render is not limited to an empty selection.
    request.onlySelected = onlySelected && getFirstSelectedClipOrTrack() != nullptr;
    request.onlyMarkedRegion = onlyMarkedRegion && request.edit != nullptr;
    request.normalise = normalise;
    request.useRMS = useRMS;
    request.rmsLevelDb = rmsLevelDb;
    request.isMidi = isMidi;
    request.trimSilence = trimSilence;
    request.format = getFormat();
    request.bitsPerSample = bitsPerSample;
    request.sampleRate = sampleRate;
    request.stereo = stereo;
    request.realtime = realtime;

    if (auto& hook = renderHookForTesting())
    {
        hook(request);
        return;
    }

    // the box is opened from an edit's menu; without one there is nothing to render
    if (request.edit != nullptr)
        Renderer::renderToFile(*request.edit, request.file, request.onlySelected, request.onlyMarkedRegion,
                               request.normalise, request.useRMS, request.rmsLevelDb, request.isMidi,
                               request.trimSilence, request.format, request.bitsPerSample, request.sampleRate,
                               request.stereo, request.realtime);
}

String RenderDialogue::getPropertyValue(const String& name)
{
    auto flag = [](bool b) { return String(b ? "1" : "0"); };

    if (name == "only render selected tracks" || name == "only render selected clips")
        return flag(onlySelected);
    if (name == "only render marked region")
        return flag(onlyMarkedRegion);
    if (name == "normalise")
        return flag(normalise);
    if (name == "adjust level based on RMS")
        return flag(useRMS);
    if (name == "remove silence at start/end")
        return flag(trimSilence);
    if (name == "stereo")
        return flag(stereo);
    if (name == "render at 1x play-speed")
        return flag(realtime);
    // The plain number comes first, followed by a quoted text with one decimal and the unit, such
    // as "-12.0 dB".
    if (name == "RMS level")
        return String(rmsLevelDb, 0) + "\"" + String(rmsLevelDb, 1) + " dB\"";
    if (name == "file")
        return filePath;
    if (name == "format")
        return formatName;
    if (name == "sample rate")
        return String(sampleRate);
    if (name == "sample size")
        return String(bitsPerSample) + " bit";
    // Names with no value behind them, such as "render" and "cancel", are returned unchanged.
    return name;
}
