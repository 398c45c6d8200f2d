#pragma once

#include "library/core/File.h"
#include "library/core/String.h"
#include "model/MediaId.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFile.h"

#include <memory>

/** One sound of a sampler: a section of the file a project item names, the
    keys that start it and the key at which it plays at its own pitch.

    The first samples of the section stay in memory so that a voice starts
    without waiting for the disk; the rest is read through the audio file
    cache while a voice plays.

    A sound is loaded where nobody plays it: the sampler builds a loaded
    sound and swaps it into its list under its lock. */
class SamplerSound
{
public:
    /** Loads the section at once; key note 72, range 48 to 96. */
    SamplerSound(const MediaId& source, const VOKA::String& name, double startTime, double length, float gainDb);
    ~SamplerSound();

    /** The item's file, opened on first use (an empty file when the item is
        not found). Called on the message thread only. */
    AudioFile getAudioFile();
    /** The open file or null; its details were read when it was opened. */
    const AudioFile* getOpenFile() const noexcept { return file.get(); }

    /** Selects the section (clamped to the file) and preloads its start. A
        file that cannot be read changes nothing. */
    void loadSection(double startTime, double length);

    /** Lets go of the file when it is f; the next use opens it again. The
        file object is handed to the caller, to be deleted where it suits. */
    std::unique_ptr<AudioFile> releaseFile(const VOKA::File& f);
    /** False when the file is open and holds at least one sample. */
    bool isMissing() const;
    void reloadIfMissing();

    /** A new sound of the same settings, loaded from that source and section. */
    std::unique_ptr<SamplerSound> createReloaded(const MediaId& newSource, double newStart, double newLength) const;

    static constexpr int maxPreloadSamples = 32768;
    static constexpr int minSectionSamples = 32;
    static constexpr int fadeInSamples = 30;

    /** A number no other sound of this run has had; a reload keeps it, so
        an editor's drag finds its sound again after the list changed. */
    int id;
    VOKA::String name;
    MediaId source;
    int keyNote = 72, minNote = 48, maxNote = 96;
    SampleBuffer preload { 2, 64 };
    int startSample = 0, numSamples = 0;
    bool openEnded = false;
    float gainDb = 0.0f, pan = 0.0f;
    double startTime = 0.0, length = 0.0;

private:
    std::unique_ptr<AudioFile> file;

    /** Opens the file without loading anything. */
    void openFile();

    SamplerSound(const SamplerSound&) = delete;
    SamplerSound& operator=(const SamplerSound&) = delete;
};
