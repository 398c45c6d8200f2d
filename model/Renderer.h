#pragma once

#include "library/core/BitSet.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "misc/Task.h"
#include "model/MediaObject.h"

#include <atomic>

namespace VOKA
{
class AudioFileFormat;
template<typename T>
class Array;
} // namespace VOKA

class AudioNode;
class Clip;
class Edit;

/**
    Off-line rendering of an edit into an audio or MIDI file, driven block by
    block on the main window's task thread, faster than real time; also
    measures an edit's level without writing anything.

    The file is written beside the target and only replaces it once the
    render, its finishing and its trimming have all succeeded, so that a
    cancel, a failure or a crash leaves the old file as it was.

    While a render runs, isRendering() is true: wave nodes and the other
    real-time parts switch to their off-line behaviour (waiting for the disk
    cache, the better interpolation). It is read on other threads without a
    lock.
*/
class Renderer : public Task
{
public:
    /** Takes ownership of the graph. An empty output file (no path) measures
        only: the levels found go to peakLevelResult and rmsLevelResult. */
    Renderer(Edit* edit, const VOKA::String& taskName, const VOKA::File& outputFile, bool isMidiRender,
             AudioNode* graph, int sampleRate, double startTime, double endTime, double tailSeconds, bool normalise,
             bool useRMS, float rmsLevelDb, bool trimSilence, VOKA::AudioFileFormat* format, int bitsPerSample,
             float* peakLevelResult, float* rmsLevelResult, bool monoWhenSourceIsMono, bool forceMono, bool realtime);
    ~Renderer() override;

    void run() override;
    float getProgress() override;

    static bool isRendering() noexcept;

    /** How a run ended. */
    enum class Result
    {
        notRun,
        written,     // the target now holds the new file
        measured,    // levels measured, nothing written
        nothingToDo, // the graph has no audio, or a MIDI render found no events
        noMidi,      // a MIDI render whose graph has no MIDI
        silent,      // every block was silent: no file
        cancelled,   // stopped part-way: the target is as it was
        failed       // the file could not be written (reported): the target is as it was
    };
    Result getResult() const noexcept { return result.load(); }

    //==============================================================================
    /** The render dialogue's entry: works out the region, the tracks or clips
        and checks the file, asking before replacing one; then renderTracks.
        Message thread. */
    static MediaObjectPtr renderToFile(Edit& edit, const VOKA::File& file, bool onlySelected, bool onlyMarkedRegion,
                                       bool normalise, bool useRMS, float rmsLevelDb, bool isMidi, bool trimSilence,
                                       VOKA::AudioFileFormat* format, int bitsPerSample, int sampleRate, bool stereo,
                                       bool realtime);

    /** Renders the tracks (indices) of the region, or only the listed clips
        of them, into the file, modally on the main window's task thread, and
        gives the file's new item in the edit's project when asked to add one
        (null otherwise, or when nothing was written). Message thread. */
    static MediaObjectPtr renderTracks(const VOKA::String& taskName, Edit& edit, double start, double end,
                                       double tailSeconds, const VOKA::BitSet* tracks, const VOKA::Array<Clip*>* clips,
                                       bool normalise, bool useRMS, float rmsLevelDb, bool isMidi, bool trimSilence,
                                       int sampleRate, int bitsPerSample, VOKA::AudioFileFormat* format,
                                       const VOKA::File& file, bool applyMasterFilters, bool monoWhenSourceIsMono,
                                       bool forceMono, bool addToProject, bool realtime);

    /** The average RMS (useRMS) or the peak of the tracks over the region, as
        a linear value; 0 when nothing was rendered or it was cancelled. */
    static float measureLevel(const VOKA::String& taskName, Edit& edit, double start, double end,
                              const VOKA::BitSet* tracks, bool useRMS);

    //==============================================================================
    /** Benchmarks only: without the pauses that keep the rest of the system
        running, a render shows how fast the graph itself goes. */
    static void setPausesEnabled(bool enabled) noexcept;

    /** What was last asked of renderTracks, for tests. */
    struct Request
    {
        VOKA::String taskName;
        Edit* edit = nullptr;
        double start = 0.0, end = 0.0, tailSeconds = 0.0;
        VOKA::BitSet tracks;
        bool allClips = true, normalise = false, useRMS = false;
        float rmsLevelDb = 0.0f;
        bool isMidi = false, trimSilence = false;
        int sampleRate = 44100, bitsPerSample = 16;
        VOKA::AudioFileFormat* format = nullptr;
        VOKA::File file { VOKA::File::nonexistent };
        bool applyMasterFilters = false, monoWhenSourceIsMono = false, forceMono = false, addToProject = true,
             realtime = false;
    };
    static const Request& getLastRequest() noexcept;

    /** Test hook: sets the flag that isRendering() reads. */
    static void setRenderingForTesting(bool rendering) noexcept;

private:
    Edit* edit;
    VOKA::File outputFile;
    bool isMidiRender;
    VOKA::AudioFileFormat* format;
    int bitsPerSample;
    int sampleRate;
    AudioNode* graph;
    double startTime, endTime, tailSeconds;
    bool normalise, trimSilence, useRMS;
    float rmsLevelDb;
    std::atomic<float> progress { 0.0f };
    float* peakLevelResult;
    float* rmsLevelResult;
    bool monoWhenSourceIsMono, forceMono, realtime;
    std::atomic<Result> result { Result::notRun };

    struct Pass;
    void renderAudio();
    void renderMidi();
    void fail(const VOKA::String& what);

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
};
