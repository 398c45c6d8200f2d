// The recording side of WaveInputDevice: preparing a take's file, the
// per-block path on the audio thread, the disk watch, and turning a finished
// take into a project item and a clip.
#include "library/audio/AudioFileFormat.h"
#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/MediaHistory.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "model/Track.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "platform/posix/FileCalls.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/AudioFormatManager.h"
#include "wave/WaveInputDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace VOKA;

namespace
{
// Four hours, added to the start time when no punch-out applies: a take that starts at 10 s
// accepts blocks up to 14410 s.
constexpr double defaultPunchOutSeconds = 14400.0;

/** A pattern such as "take_%track%.wav": it ends in the extension of an
    audio file the program reads, or of the FLAC files its archives hold. */
bool endsInAudioFileExtension(const String& pattern)
{
    // The pattern is wrapped in a File only to read its ending; its tokens are still unexpanded.
    const File named(pattern);
    if (named.hasFileExtension(".flac"))
        return true;
    auto* formats = AudioFormatManager::getInstance();
    return formats != nullptr && formats->findFormatForFile(named) != nullptr;
}
// Seconds. applyRecordingToEdit deletes a take of this length or shorter instead of making a clip
// of it.
constexpr double minimumTakeSeconds = 0.01;
constexpr double backlogSeconds = 4.0;

// Null without a main window, so callers test the result before using it.
Edit* currentEdit() { return mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr; }

void showError(const String& text) { DeviceManager::showErrorBubble(text); }

String numberText(double v) { return String() << v; }
} // namespace

//==============================================================================
String WaveInputDevice::prepareToRecord(double startTime, double rate, int blockSize)
{
    try
    {
        // Waits for the previous take's writer to finish its queue first.
        auto* writer = WaveInputRecordingThread::getInstance();
        if (writer != nullptr)
            writer->restartThread();

        // The rate divides sample counts in queueRecordedBlock and applyRecordingToEdit, so a zero
        // or negative one must not get through.
        sampleRate = rate > 0.0 ? rate : 44100.0;
        inputBuffer.setSize(2, std::max(1, blockSize));

        // Both are cleared before anything can return early. A null recordingFile means "no take"
        // to applyRecordingToEdit, and a null recordingTarget makes queueRecordedBlock do nothing.
        recordingFile.reset();
        recordingTarget.reset();

        // With recording switched off or a sync test running, preparation succeeds without a file.
        // The times are still set, but nothing will be queued for the writer.
        if (!canRecord() || syncTestBuffer.load() != nullptr)
        {
            setTakeTimes(startTime);
            return {};
        }

        const String error = prepareFile(startTime);
        if (error.isNotEmpty())
            return error;

        // the last take's share goes back first, or every take would add its
        // backlog to the pool again
        releasePoolReservation();
        if (writer != nullptr)
            poolBlocksReserved = writer->reservePool(blockSize, sampleRate, backlogSeconds);
    }
    catch (...)
    {
        logException("wave/WaveInputDevice", __LINE__);
    }

    return {};
}

// Returns an empty string on success, otherwise the message for the user. recordingFile and
// recordingTarget are set only once the file is open, so a failed attempt leaves no take behind.
String WaveInputDevice::prepareFile(double startTime)
{
    Edit* edit = currentEdit();

    if (mainWindow != nullptr && mainWindow->isEditScreenShowing())
    {
        // A missing project counts as read-only. The test applies only while the edit screen is
        // showing.
        auto project = edit != nullptr ? edit->getProject() : nullptr;
        if (project == nullptr || project->isReadOnly())
            return "The current project is read-only, so new clips can't be recorded into it!";
    }

    AudioFileFormat* format = getFormat();
    const int trackIndex = edit != nullptr ? (int) getTargetTrackPosition(edit) : 0;
    const File named(expandFilenamePattern(filenamePattern, trackIndex));

    // A dot in a track or edit name ("Gtr. 2") is part of the name, not the
    // start of an extension: only an audio file's extension that the pattern
    // itself ends in gives way to the format's.
    const File base = endsInAudioFileExtension(filenamePattern) ? named.withFileExtension(String()) : named;
    const String stem = base.getFileName();
    const char last = stem.isNotEmpty() ? stem.lastChar() : 0;
    // True only if the name ends in an ASCII letter or digit: "take7" gives true, "take_" and an
    // empty name give false. The cast matters because isalnum is undefined for negative char
    // values.
    const bool brackets = std::isalnum((unsigned char) last) != 0 && (unsigned char) last < 128;
    String extension = format->getFileExtensions();
    if (extension.isNotEmpty() && !extension.startsWithChar('.'))
        extension = "." + extension;
    // The extension is appended as text, because withFileExtension would take the " 2" of "Gtr. 2"
    // for an extension and replace it.
    const File file(File(base.fullPath + extension).makeUniqueSibling(brackets));

    // The folder has to exist already; it is not created here.
    const File parent = file.getParentDirectory();
    if (!parent.isDirectory() || !parent.hasWriteAccess())
        return "The directory\n" + parent.fullPath + "\ndoesn't exist or doesn't have write-access";

    if (!file.deleteFile() || !file.hasWriteAccess())
        return "Can't create the file\n" + file.fullPath;

    recordingFile = std::make_unique<AudioFile>(file, 0);
    if (!recordingFile->openForWriting(format, isStereo() ? 2 : 1, sampleRate, bitsPerSample))
    {
        recordingFile.reset();
        return "Couldn't record!\n\nCouldn't create the file:\n\n" + file.fullPath;
    }

    recordingTarget = std::make_unique<RecordingTarget>();
    // A borrowed pointer: the AudioFile must outlive every block queued for this target. That is
    // why the queue is written out before recordingFile is reset when a take ends.
    recordingTarget->file = recordingFile.get();

    // This must come before the punch settings below, since it resets both ends of the recording
    // window.
    setTakeTimes(startTime);

    if (edit != nullptr)
    {
        if (edit->isRecordPunchInOut())
        {
            // The window is wider than the marked region, leaving material to trim to the markers
            // later. Starting at 10 with a region of 12 to 20, it runs from 11.5 to 20.8. A start
            // at 19.5 or later keeps the default punch-out.
            punchInTime = std::max(startTime, edit->getMarkedRegionStart() - 0.5);
            if (startTime < edit->getMarkedRegionEnd() - 0.5)
                punchOutTime = edit->getMarkedRegionEnd() + 0.8;
        }
        else if (edit->getNumCountInBeats() > 0)
        {
            // Blocks before the play range are not kept, but the take's clock counts them.
            punchInTime = PlayHead::getInstance()->getPlayRangeStart();
        }
    }

    triggered = triggerDb.load() <= -50.0f;
    return {};
}

void WaveInputDevice::setTakeTimes(double startTime)
{
    punchInTime = recordStartTime = firstBlockTime = startTime;
    punchOutTime = startTime + defaultPunchOutSeconds;
    firstBlockPending = true;
    samplesSinceStart = 0;
    // A threshold of -50 dB or lower means no waiting: the take counts as triggered from its first
    // block.
    triggered = triggerDb.load() <= -50.0f;
}

// Returns true even when the record mode forbids recording; in that case nothing is started.
bool WaveInputDevice::startRecording()
{
    if (canRecord())
    {
        {
            // The flag and the sample count change under one lock, so a thread holding it can't
            // see a started take with the previous count.
            const ScopedLock sl(liveNodeLock);
            recording = true;
            samplesSinceStart = 0;
        }

        // The disk is watched whenever a take runs, monitored or not.
        if (recordingFile != nullptr)
            startTimer(30);
    }
    return true;
}

void WaveInputDevice::stopRecording()
{
    stopTimer();

    if (recording.load())
    {
        const ScopedLock sl(liveNodeLock);
        recording = false;
    }

    // This empties the queue but leaves the file open; applyRecordingToEdit or discardRecording
    // finishes with it.
    if (auto* writer = WaveInputRecordingThread::getInstance())
        writer->stopAndWriteQueue();
}

void WaveInputDevice::releasePoolReservation()
{
    if (poolBlocksReserved > 0)
        if (auto* writer = WaveInputRecordingThread::getInstance())
            writer->releasePool(poolBlocksReserved);
    // Cleared after the release, so a second call can't give the same blocks back twice.
    poolBlocksReserved = 0;
}

void WaveInputDevice::discardRecording()
{
    // Queued blocks point at the AudioFile through recordingTarget, so they must be dealt with
    // before either is destroyed.
    if (auto* writer = WaveInputRecordingThread::getInstance())
        writer->stopAndWriteQueue();
    releasePoolReservation();

    if (recordingFile != nullptr)
    {
        // The path is copied first because the AudioFile is destroyed before its file is deleted.
        const File file = recordingFile->getFile();
        recordingFile.reset();
        (void) file.deleteFile();
    }
    recordingTarget.reset();
}

File WaveInputDevice::getRecordingFile() const
{
    return recordingFile != nullptr ? recordingFile->getFile() : File::nonexistent;
}

//==============================================================================
void WaveInputDevice::queueRecordedBlock(int numSamples)
{
    if (!recording.load(std::memory_order_relaxed) || recordingTarget == nullptr)
        return;

    // The time of the block's first sample. With a start of 10 s and 44100 samples counted at
    // 44100 Hz, t is 11.0. Deriving it from the count avoids adding up rounding errors block by
    // block.
    const double t = recordStartTime + (double) samplesSinceStart / sampleRate;

    // A block is kept whole or not at all, judged by its start: with a punch-in of 11.5, one
    // starting at 11.495 is skipped even if it runs past 11.5.
    if (punchInTime <= t && t <= punchOutTime)
    {
        if (!triggered)
        {
            // The block's peak must exceed the threshold, not just equal it. Once fired, the
            // trigger stays set for the take, so later quiet passages are kept.
            const float level = gainToDb(inputBuffer.getMaxMagnitude(0, numSamples));
            triggered = level > triggerDb.load(std::memory_order_relaxed);

            // While waiting the take's clock stands still, so the block that
            // fires is placed where the waiting began.
            if (!triggered)
                return;

            punchInTime = t;
        }

        if (firstBlockPending)
        {
            // Set once per take: the time that belongs to the first sample in the file.
            // applyRecordingToEdit uses it to place the clip.
            firstBlockTime = t;
            firstBlockPending = false;
        }

        // If the writer is missing or shutting down the block is lost, but the clock below still
        // advances, so later times stay right.
        auto* writer = WaveInputRecordingThread::getInstance();
        if (writer != nullptr && !writer->threadShouldExit())
            writer->addBlock(*recordingTarget, inputBuffer, numSamples);
    }

    // Blocks outside the window count too; otherwise t would never reach a later punch-in time.
    samplesSinceStart += numSamples;
}

//==============================================================================
void WaveInputDevice::checkDiskSpace()
{
    if (!recording.load() || recordingFile == nullptr)
        return;

    int64_t freeBytes = 0;
    const String folder = recordingFile->getFile().getParentDirectory().fullPath;

    // A failed query says nothing about the disk; a successful 0 means full.
    if (!platform::posix::queryFreeSpace(folder.toCString(), freeBytes))
        return;

    // The limit is 3 MiB (3 x 1024 x 1024 bytes); exactly that much free space still lets the take
    // go on.
    if (freeBytes < lowDiskSpaceBytes)
    {
        // The timer stops first, so later ticks don't repeat the stop and the message.
        stopTimer();
        TransportControl::getInstance()->stop(false, false);
        showError("Recording error - disk space is getting dangerously low!");
    }
}

//==============================================================================
void WaveInputDevice::applyRecordingToEdit(Track* track, double startTime, double endTime, bool, double, double markOut,
                                           bool discard)
{
    if (recordingFile == nullptr)
        return;

    // The length and the counters read below are final only after the queue has been written.
    if (auto* writer = WaveInputRecordingThread::getInstance())
        writer->stopAndWriteQueue();
    releasePoolReservation();

    // The file is finished only now that its last block is written.
    recordingFile->finishWriting();
    double length = recordingFile->getLength();
    const File file = recordingFile->getFile();
    recordingFile.reset();

    if (recordingTarget != nullptr)
    {
        // What reached the disk: a failed append leaves the rest unwritten.
        length = std::min(length, (double) recordingTarget->samplesWritten.load() / sampleRate);
        // Read before the target that holds the counter is destroyed.
        const int dropped = recordingTarget->blocksDropped.load();
        recordingTarget.reset();

        if (dropped > 0 && !discard)
        {
            Logger::writeToLog("!! Audio recording dropped " + String(dropped) + " blocks");
            showError("The device \"" + getName() + "\" couldn't keep up while recording: " + String(dropped)
                      + " blocks of audio were lost");
        }
    }

    if (discard)
    {
        (void) file.deleteFile();
        return;
    }

    if (track == nullptr)
    {
        // The take's track has gone: keep the recording rather than lose it.
        Edit* edit = currentEdit();
        // Adding the file to the project is tried first; if that fails the message gives the full
        // path so the user can find it.
        auto project = edit != nullptr ? edit->getProject() : nullptr;
        MediaObjectPtr item;
        if (project != nullptr)
            item = project->createNewItem(file, "wave", file.getFileName(), String(), true);

        if (item != nullptr)
            showError("The device \"" + getName()
                      + "\" had no track to record onto, so its recording was kept in the "
                        "project as \""
                      + file.getFileName() + "\"");
        else
            showError("The device \"" + getName()
                      + "\" had no track to record onto; its recording was kept in the "
                        "file\n"
                      + file.fullPath);
        return;
    }

    Edit* edit = track->getEdit();
    // Audio beyond the transport's stop is left out: a 4.2 s file from a run of 10 to 14 counts as
    // 4.0 s.
    const double recorded = std::min(length, endTime - startTime);

    if (recorded <= minimumTakeSeconds)
    {
        String message = "The device \"" + getName() + "\"\n";
        // The causes are tested in order, the trigger first. The punch-in case is a stop before
        // the window opened, such as stopping at 11 when punchInTime is 11.5.
        if (!triggered)
            message += "never reached the trigger threshold set for recording ("
                       + gainToDbString(dbToGain(triggerDb.load()), -96.0f, 2) + ").";
        else if (edit != nullptr && edit->isRecordPunchInOut() && punchInTime >= endTime)
            message += "never got as far as the punch-in marker, so didn't start recording!";
        else
            message += "recorded a zero-length file which won't be added to the edit";

        showError(message);
        (void) file.deleteFile();
        return;
    }

    auto project = edit != nullptr ? edit->getProject() : nullptr;
    MediaObjectPtr item;
    if (project != nullptr)
        item = project->createNewItem(file, "wave", file.getFileName(), String(), true);

    if (item == nullptr)
    {
        // The audio file stays on disk here, unlike in the zero-length case above.
        showError(String("Couldn't add the new recording to the project")
                  + ((project != nullptr && project->isReadOnly()) ? " because the project is read-only" : ""));
        return;
    }

    MediaHistory history;
    history.addLiveRecording(Time::getCurrentTime());
    item->setHistory(history);

    // From here edit can't be null, since an item exists only if the edit supplied a project.
    edit->getUndoManager().beginNewTransaction(String());

    // The first block kept usually starts slightly after the window opens. If that was 11.503 for
    // a punch-in of 11.5, the clip starts at 11.503.
    punchInTime = std::max(firstBlockTime, punchInTime);

    double offset = adjustMs;
    if (auto* dm = DeviceManager::getInstanceIfExists())
        offset += dm->getRoundTripLatencyMs();
    // Milliseconds become seconds, limited to 3 s either way: an adjustment of 20 ms plus 10 ms of
    // latency gives 0.03.
    offset = jlimit(-3.0, 3.0, offset * 0.001);

    // The clip is shortened by the offset: 2.5 s recorded from 11.5 with an offset of 0.03 ends at
    // 13.97. A negative offset lengthens it.
    double end = punchInTime + recorded - offset;
    if (edit->isRecordPunchInOut())
    {
        // The half-second minimum is tested first and wins over markOut, so a very short punch may
        // end past the marker at this point.
        if (end < punchInTime + 0.5)
            end = punchInTime + 0.5;
        else if (end > markOut)
            end = markOut;
    }

    String clipName;
    for (int n = 1;; ++n)
    {
        // The first free number is used, ignoring case: with "Bass recording 1" and "bass
        // recording 2" on the track, the new clip gets 3.
        clipName = track->getName() + " recording " + String(n);
        bool taken = false;
        for (int i = 0; i < track->getNumClips() && !taken; ++i)
            taken = track->getClip(i)->getName().equalsIgnoreCase(clipName);
        if (!taken)
            break;
    }

    Clip* clip = track->insertNewClip(clipName, "wave", punchInTime, end - punchInTime, offset, item->getMediaId(),
                                      recordMode.load() == 1, false, nullptr);

    // Separates the insertion from the marker trims below, which fall into a new undo transaction.
    edit->getUndoManager().beginNewTransaction(String());

    if (clip != nullptr)
    {
        if (edit->isRecordPunchInOut())
        {
            // Cuts off the lead-in recorded before the region, for example from 11.5 to 12. It
            // comes before the end trim, whose test reads the clip's start.
            if (clip->getStart() < edit->getMarkedRegionStart())
                clip->setStart(edit->getMarkedRegionStart(), true, false, true);
            // A clip starting in the region's last 0.1 s, or after it, keeps its end, so the trim
            // can't leave a sliver or a negative length.
            if (clip->getEnd() > edit->getMarkedRegionEnd() && clip->getStart() < edit->getMarkedRegionEnd() - 0.1)
                clip->setEnd(edit->getMarkedRegionEnd(), true, false);
        }

        if (mainWindow != nullptr)
        {
            mainWindow->select(clip, false);
            mainWindow->makeSelectionVisible();
        }
    }
    else
    {
        // The file and its project item are left in place, so the audio is kept even though no
        // clip was made.
        Logger::writeToLog("! couldn't insert new clip after recording: " + numberText(firstBlockTime) + " "
                           + numberText(punchInTime) + " " + numberText(end) + " " + numberText(offset) + " "
                           + numberText(length));
        showError("Couldn't add the new recording to the project!");
    }
}
