/*
 * Lets the user pick one operation for an audio file, set its options and run it. The constructor
 * reads the file's channel count, bit depth and sample rate to build the lists of choices. The
 * property rows then reach the members through getPropertyValue and setPropertyValue, which find
 * an option by its row name. Choosing another operation rebuilds the rows, and "do it!" leads to
 * performOperation, which hands this object to an AudioOpTask as the source of its settings. The
 * dialogue therefore has to outlive the task.
 */
#include "wave/AudioFileOperationDialogue.h"

#include "library/gui/AlertWindow.h"
#include "misc/Utilities.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/AudioOpTask.h"
#include "wave/WaveOverview.h"

#include <memory>

using namespace VOKA;

namespace
{
const int warningIcon = 2;
const Colour buttonColour(0xff8899aa);
} // namespace

AudioFileOperationDialogue::AudioFileOperationDialogue(const File& f)
    : StandardDialogueBox("Basic Audio File Operations", 24, 8), file(f)
{
    const AudioFile audio(file, 0);

    operationNames.add("trim silence");
    operationNames.add("normalise");
    // Optional entries shift the later ones: "reverse" has index 5 for a stereo WAV but 4 for a
    // mono WAV or a stereo Ogg file. Code outside this class should therefore go by the
    // operation's name, not its index.
    if (audio.getNumChannels() > 1)
        operationNames.add("make mono");
    operationNames.add("change sample rate");
    if (!isOggFile(file))
        operationNames.add("change bit depth");
    operationNames.add("reverse");

    monoMethodNames.add("use average of all channels");
    monoMethodNames.add("use left channel only");
    monoMethodNames.add("use right channel only");

    // The current depth is left out, so a 24-bit file is offered only "16", while a 32-bit one is
    // offered both. Index 0 is valid in each case.
    if (audio.getBitsPerSample() != 16)
        newBitDepthNames.add("16");
    if (audio.getBitsPerSample() != 24)
        newBitDepthNames.add("24");

    // The file's own rate is skipped: a 44100 Hz file gets 22050, 48000, 88200 and 96000, and
    // starts with 22050 selected.
    for (int rate : { 22050, 44100, 48000, 88200, 96000 })
        if ((double) rate != audio.getSampleRate())
            newSampleRateNames.add(String(rate));

    // Has to come after the lists are filled, because it looks up the current operation's name in
    // operationNames.
    updateProperties();
}

AudioFileOperationDialogue::~AudioFileOperationDialogue() = default;

// The row names given here are the keys that setPropertyValue and getPropertyValue compare
// against, so a renamed row must be changed in all three places. The operation names must likewise
// match the constructor and AudioOpTask::runOperation.
void AudioFileOperationDialogue::updateProperties()
{
    clearProperties();
    addChoiceProperty("operation type", operationNames, "The type of operation to perform", 0, 0, 24, 1, 0.054);

    const String op = getOperationName();
    if (op == "trim silence")
    {
        addNumberProperty("threshold", "", 0, 2, 24, 1, -100.0, -5.0, 0.1, 1, 0, 0.054, 0, AutomatableParameterPtr(),
                          0.3f, 1.0);
        addToggleButtonProperty("trim start", "", buttonColour, 0, 3, 12, 1);
        addToggleButtonProperty("trim end", "", buttonColour, 12, 3, 12, 1);
    }
    else if (op == "normalise")
    {
        addNumberProperty("peak level", "the maximum level for the new file", 0, 2, 24, 1, -60.0, 0.0, 0.1, 1, 0, 0.054,
                          0, AutomatableParameterPtr(), 0.3f, 1.0);
    }
    else if (op == "make mono")
    {
        addChoiceProperty("method", monoMethodNames, "", 0, 2, 24, 1, 0.054);
    }
    else if (op == "change sample rate")
    {
        addChoiceProperty("new sample rate", newSampleRateNames, "", 0, 2, 24, 1, 0.054);
    }
    else if (op == "change bit depth")
    {
        addChoiceProperty("new bit depth", newBitDepthNames, "", 0, 2, 24, 1, 0.054);
    }

    addButtonProperty("do it!", "Performs the selected operation", buttonColour, 18, 7, 6, 1, 0, 0);
    createPropertyPanel();
}

void AudioFileOperationDialogue::setPropertyValue(const String& name, const String& value)
{
    if (name == "operation type")
    {
        const int index = operationNames.indexOf(value);
        // Text that isn't in the list gives -1 and is ignored. Choosing the current operation
        // again doesn't rebuild the rows.
        if (index >= 0 && index != operation)
        {
            operation = index;
            changed();
            updateProperties();
        }
    }
    else if (name == "do it!")
    {
        performOperation();
    }
    else if (name == "method")
    {
        // An unknown text keeps the previous choice, so the stored index stays within the list.
        if (const int index = monoMethodNames.indexOf(value); index >= 0)
            monoMethod = index;
        changed();
    }
    else if (name == "trim start" || name == "trim end")
    {
        (name == "trim start" ? trimStart : trimEnd) = value.toInt() != 0 ? 1 : 0;
        changed();
    }
    else if (name == "threshold")
    {
        thresholdDb = value.toFloat();
        changed();
    }
    else if (name == "new bit depth")
    {
        if (const int index = newBitDepthNames.indexOf(value); index >= 0)
            newBitDepthIndex = index;
        changed();
    }
    else if (name == "new sample rate")
    {
        if (const int index = newSampleRateNames.indexOf(value); index >= 0)
            newSampleRateIndex = index;
        changed();
    }
    else if (name == "peak level")
    {
        peakLevelDb = value.toFloat();
    }
}

String AudioFileOperationDialogue::getPropertyValue(const String& name)
{
    if (name == "operation type")
        return getOperationName();
    if (name == "method")
        return monoMethodNames[monoMethod];
    if (name == "new bit depth")
        return newBitDepthNames[newBitDepthIndex];
    if (name == "new sample rate")
        return newSampleRateNames[newSampleRateIndex];
    if (name == "trim start")
        return trimStart != 0 ? "1" : "0";
    if (name == "trim end")
        return trimEnd != 0 ? "1" : "0";
    if (name == "threshold" || name == "peak level")
    {
        // Both levels share one form: the number, then a quoted text with one decimal. A threshold
        // of -90 ends in "-90.0 dB" inside the quotes.
        const float v = name == "threshold" ? thresholdDb : peakLevelDb;
        return String(v, 0) + "\"" + String(v, 1) + " dB\"";
    }
    // A row without a stored value, such as "do it!", gets its own name back.
    return name;
}

//==============================================================================
void AudioFileOperationDialogue::show()
{
    // Takes ownership of this object, so it must have been made with new, and the caller mustn't
    // touch it once show() returns.
    std::unique_ptr<AudioFileOperationDialogue> self(this);

    AudioFile audio(file, 0);
    if (!audio.isValid())
    {
        AlertWindow::showMessageBox(warningIcon, "Error", "Couldn't parse this file correctly", "ok");
        return;
    }
    // This object lives until the modal loop has ended, so its streams are closed here; otherwise
    // they would stay open while the operation replaces the file.
    audio.closeStreams();

    if (mainWindow != nullptr)
    {
        // Paired with popSelection below, which has to run after the modal loop to bring the
        // selection back.
        mainWindow->pushSelection();
        mainWindow->deselectAll();
    }

    runModal(400, 268);

    if (mainWindow != nullptr)
        mainWindow->popSelection();
}

bool AudioFileOperationDialogue::performOperation()
{
    // Nothing has been touched yet at this point, so cancelling leaves the box open with its
    // settings.
    if (!AlertWindow::showOkCancelBox(warningIcon, getOperationName(),
                                      "This will permanently change the source file and can't be undone.\n\n"
                                      "Any edits using the file will be affected - are you sure you want to go ahead?",
                                      "ok", "cancel"))
        return false;

    // The method can also be called without show(), in which case there is no modal state to
    // leave.
    if (isCurrentlyModal())
        exitModalState(1);
    setVisible(false);

    auto* transport = TransportControl::getInstance();
    transport->stop(false, true);
    // Held until resumePlayback near the end. There is no return in between, so a failed or
    // aborted task resumes playback too.
    transport->suspendPlayback();

    // Has to happen before the task starts, since the task replaces this file on disk.
    if (mainWindow != nullptr)
        mainWindow->releaseAudioFile(file);

    // Ownership stays here, because the error message is read from the task after it has run.
    auto task = std::make_unique<AudioOpTask>(*this);
    if (mainWindow != nullptr)
        mainWindow->runTask(task.get(), true);
    else
        task->run();

    // The source has changed under every user of it: the cache lets go, the
    // strips fetch their overviews again and the overviews are rebuilt.
    const AudioFile audio(file, 0);
    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(audio);
    // Doesn't create a strip manager just to notify it; without one there are no strips to
    // refresh.
    if (auto* strips = StripManager::getInstanceWithoutCreating())
    {
        const auto all = strips->getStrips();
        for (auto* strip : all)
            strip->sourceFileChanged(file);
    }
    WaveOverview::fileChanged(audio);

    showResult(*task);
    transport->resumePlayback();
    // Records that the task ran, not that it succeeded; the return value means the same.
    finished = true;
    return true;
}

void AudioFileOperationDialogue::showResult(const AudioOpTask& task)
{
    const String& error = task.getErrorMessage();
    // "aborted" is the exact text AudioOpTask returns when it is stopped. The user asked for that,
    // so no box appears.
    if (error.isNotEmpty() && error != "aborted")
        AlertWindow::showMessageBox(warningIcon, "Error", error, "ok");
}
