#pragma once

#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "ui/StandardDialogueBox.h"

class AudioOpTask;

/** "Basic Audio File Operations": picks one of six destructive operations
    on an audio file (trim silence, normalise, make mono, change sample rate,
    change bit depth, reverse) and its options, and runs it as a task after
    the user confirmed. The rows edit the dialogue itself. */
class AudioFileOperationDialogue : public StandardDialogueBox
{
public:
    explicit AudioFileOperationDialogue(const VOKA::File& file);
    ~AudioFileOperationDialogue() override;

    /** Runs the box modally, or reports a file that cannot be read; the
        dialogue deletes itself in either case. */
    void show();

    /** Rebuilds the rows for the current operation. */
    void updateProperties();

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    /** Asks the user, then runs the operation; false when the user cancelled. */
    bool performOperation();

    //==============================================================================
    const VOKA::File& getFile() const noexcept { return file; }
    const VOKA::StringArray& getOperationNames() const noexcept { return operationNames; }
    VOKA::String getOperationName() const { return operationNames[operation]; }
    const VOKA::StringArray& getNewBitDepthNames() const noexcept { return newBitDepthNames; }
    const VOKA::StringArray& getNewSampleRateNames() const noexcept { return newSampleRateNames; }

    /** 0 average, 1 left, 2 right. */
    int getMonoMethod() const noexcept { return monoMethod; }
    float getThresholdDb() const noexcept { return thresholdDb; }
    bool isTrimmingStart() const noexcept { return trimStart != 0; }
    bool isTrimmingEnd() const noexcept { return trimEnd != 0; }
    int getNewBitDepth() const { return newBitDepthNames[newBitDepthIndex].toInt(); }
    int getNewSampleRate() const { return newSampleRateNames[newSampleRateIndex].toInt(); }
    float getPeakLevelDb() const noexcept { return peakLevelDb; }

    /** Whether the last performOperation ran the task (the dialogue is then done). */
    bool hasFinished() const noexcept { return finished; }

private:
    VOKA::File file;
    VOKA::StringArray operationNames;
    int operation = 0;
    VOKA::StringArray monoMethodNames;
    int monoMethod = 0;
    float thresholdDb = -90.0f;
    int trimStart = 1, trimEnd = 1;
    VOKA::StringArray newBitDepthNames;
    int newBitDepthIndex = 0;
    VOKA::StringArray newSampleRateNames;
    int newSampleRateIndex = 0;
    float peakLevelDb = 0.0f;
    bool finished = false;

    void showResult(const AudioOpTask& task);
};
