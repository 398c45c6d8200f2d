#pragma once

#include "library/core/BitSet.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "model/MediaObject.h"

#include <atomic>

namespace VOKA
{
class AudioFileFormat;
template<typename T>
class Array;
} // namespace VOKA

class Clip;
class Edit;

/**
    Off-line rendering of an edit to a file, driven block by block on the main
    window's task thread.

    While a render runs, isRendering is true: wave nodes and the other
    real-time parts switch to their off-line behaviour (waiting for the disk
    cache, the better interpolation). It is read on audio and render threads
    without a lock.
*/
class Renderer
{
public:
    static std::atomic<bool> isRendering;

    /** What was last asked of renderTracks. */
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

    /** Renders the tracks (indices; all when null) of the region into the
        file and gives the file's new item in the edit's project, or null.
        So far it records the request and makes the item; the audio itself is
        written by the off-line render that completes it. */
    static MediaObjectPtr renderTracks(const VOKA::String& taskName, Edit& edit, double start, double end,
                                       double tailSeconds, const VOKA::BitSet* tracks, const VOKA::Array<Clip*>* clips,
                                       bool normalise, bool useRMS, float rmsLevelDb, bool isMidi, bool trimSilence,
                                       int sampleRate, int bitsPerSample, VOKA::AudioFileFormat* format,
                                       const VOKA::File& file, bool applyMasterFilters, bool monoWhenSourceIsMono,
                                       bool forceMono, bool addToProject, bool realtime);

    static const Request& getLastRequest() noexcept;
};
