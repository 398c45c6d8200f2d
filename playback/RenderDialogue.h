#pragma once

#include "library/core/File.h"
#include "ui/StandardDialogueBox.h"

#include <functional>

class Edit;
namespace VOKA
{
class AudioFileFormat;
}

/** The "Rendering" box: where and how the current edit is rendered into an
    audio or a MIDI file. Its options (all but the file and real-time
    rendering) are kept in the user's settings between uses; "render" hands
    them to the renderer. */
class RenderDialogue : public StandardDialogueBox
{
public:
    explicit RenderDialogue(bool isMidi);
    /** Stores the options. */
    ~RenderDialogue() override;

    /** Runs a new dialogue modally and deletes it once "render" or "cancel" ended it. */
    static void show(bool isMidi);

    /** Proposes a file named after the selected clip or track, or the edit,
        unless the user has chosen one. */
    void updateDefaultFileName();
    void buildProperties();

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    const VOKA::String& getFilePath() const noexcept { return filePath; }
    bool isClosed() const noexcept { return closed; }

    /** What "render" hands to the renderer. */
    struct RenderRequest
    {
        Edit* edit = nullptr;
        VOKA::File file;
        bool onlySelected = false, onlyMarkedRegion = false, normalise = false, useRMS = false;
        float rmsLevelDb = 0.0f;
        bool isMidi = false, trimSilence = false;
        VOKA::AudioFileFormat* format = nullptr;
        int bitsPerSample = 0, sampleRate = 0;
        bool stereo = false, realtime = false;
    };
    /** Test hook: when set, "render" gives its request to this instead of the renderer. */
    static std::function<void(const RenderRequest&)>& renderHookForTesting();

private:
    VOKA::StringArray formatNames;
    VOKA::String filePath, formatName;
    int sampleRate = 44100, bitsPerSample = 16;
    bool onlySelected = false, onlyMarkedRegion = false, normalise = false, useRMS = false, stereo = true,
         isMidi = false, trimSilence = false, realtime = false;
    float rmsLevelDb = -12.0f;
    bool fileChosen = false;
    bool closed = false;

    VOKA::AudioFileFormat* getFormat() const;
    VOKA::String getExtension() const;
    /** The first selected object when it is a clip or a track, else null. */
    static class Selectable* getFirstSelectedClipOrTrack();
    void render();
    void close(int result);
};
