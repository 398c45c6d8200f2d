#pragma once

#include "library/core/File.h"
#include "misc/Task.h"
#include "wave/AudioFile.h"

#include <functional>

class AudioFileOperationDialogue;
namespace VOKA
{
class OutputStream;
}

/** One of the destructive operations of the audio file operations dialogue,
    run on the main window's task thread: the source is read in blocks, the
    result written to a temporary file in the same folder, and only a complete
    result takes the source's place. An Ogg-Vorbis source is processed as an
    AIFF file and encoded again into a temporary file of its own, which
    replaces the source only when encoding succeeded, so a failure anywhere
    leaves the source as it was.

    Messages are for the message thread: the task keeps the error text and the
    dialogue shows it when the task has ended. */
class AudioOpTask : public Task
{
public:
    explicit AudioOpTask(AudioFileOperationDialogue& dialogue);
    ~AudioOpTask() override;

    void run() override;
    float getProgress() override { return progress; }

    /** Empty on success, "aborted" when stopped, else the text to show. */
    const VOKA::String& getErrorMessage() const noexcept { return errorMessage; }
    /** The temporary file the result was (or was to be) written to. */
    VOKA::File getTemporaryFile() const { return destination.getFile(); }

    VOKA::String makeMono();
    VOKA::String trimSilence();
    VOKA::String changeSampleRate();
    VOKA::String changeBitDepth();
    VOKA::String normalise();
    VOKA::String reverse();

    /** Samples per channel in each block read. */
    static constexpr int blockSize = 65536;

    //==============================================================================
    // Test hooks. The phase hook hears "block" before each block read,
    // "replacing" before the result takes the source's place and "encoding"
    // before an Ogg-Vorbis result is encoded; the encoder hook stands in for
    // the Ogg-Vorbis encoder. Null restores the normal behaviour.
    static void setPhaseHookForTesting(std::function<void(AudioOpTask&, const char* phase)> hook);
    static void setEncoderForTesting(std::function<bool(AudioFile&, VOKA::OutputStream&, float)> encoder);

private:
    AudioFileOperationDialogue& dialogue;
    AudioFile source, destination;
    VOKA::AudioFileFormat* format = nullptr;
    float progress = 0.0f;
    bool isFloat = false;
    VOKA::String errorMessage;

    VOKA::String runOperation(const VOKA::String& name);
    VOKA::String replaceSource();
    VOKA::String encodeOverSource();
    bool stopRequested();
    static void phase(AudioOpTask& task, const char* name);
};
