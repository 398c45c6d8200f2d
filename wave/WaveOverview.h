#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/MemoryBlock.h"
#include "library/core/Mutex.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "misc/Task.h"
#include "wave/AudioFile.h"

#include <atomic>

namespace VOKA
{
class GraphicsContext;
}

/**
    A reduced picture of one audio file (minimum and maximum per group of
    samples and channel) from which waveforms are drawn at any zoom without
    reading the whole file. Built in the background on the overview thread and
    kept as a ".thumb" file beside the audio file or in the temporary folder.

    There is at most one overview per audio file; users share it by counted
    reference.

    A thumb read from disk is outside input: its header is checked before any
    of it is used.
*/
class WaveOverview : public Task, public VOKA::ReferenceCountedObject
{
public:
    static VOKA::ReferencePtr<WaveOverview> getOrCreateOverviewFor(const AudioFile& file);

    explicit WaveOverview(const AudioFile& file);
    ~WaveOverview() override;

    bool isFinished() const;
    VOKA::File getFile() const { return file.getFile(); }
    double getLength() const { return length; }
    VOKA::File getThumbnailFile() const { return thumbnailFile; }
    int getNumPoints() const;
    int getSamplesPerPoint() const;

    void drawChannels(VOKA::GraphicsContext& g, int x, int y, int width, int height, double startTime,
                      double secondsPerPixel, float gainLeft, float gainRight, bool useLeft, bool useRight);

    void rebuild();
    void refreshIfSourceChanged();
    void closeFile();

    /** After an audio file was rewritten: releases it from the cache, drops
        its thumb and rebuilds its overviews. */
    static void fileChanged(const AudioFile& file);
    static void refreshAllIfSourcesChanged();
    static void closeAllFiles();

    void run() override;

    /** Magic, channels, samples per point, points: the bytes before the points. */
    static constexpr int headerSize = 16;
    static constexpr int maxChannels = 16;

    /** Whether bytes form a thumb that may be drawn: the magic, 1 to 16
        channels, at least one sample per point and room for every point. */
    static bool isValidThumb(const void* data, VOKA::int64 size, int& numChannels, int& samplesPerPoint,
                             int& numPoints);

    /** Takes a thumb's bytes as the overview's data when they pass
        isValidThumb; false (and nothing changed) otherwise. */
    bool loadThumbData(const void* bytes, VOKA::int64 size);

    /** Tests only: level reads of audio made by builders since the start. */
    static int getNumAudioReadsForTesting();

private:
    AudioFile file;
    VOKA::MemoryBlock data;
    VOKA::File thumbnailFile { VOKA::File::nonexistent }; // none without a temporary folder
    VOKA::Mutex lock;
    std::atomic<bool> finished { false };
    bool isValid = false;
    int numChannels = 1;
    int samplesPerPoint = 1024;
    int numPoints = 0;
    double length = 0.0;

    bool loadThumb();
    void drawFromFile(VOKA::GraphicsContext& g, int x, int width, double startTime, double secondsPerPixel,
                      int channelsDrawn, int firstChannel, const float* centres, const float* scales);
    void queue();

    WaveOverview(const WaveOverview&) = delete;
    WaveOverview& operator=(const WaveOverview&) = delete;
};

/** The one low-priority thread that builds overviews. */
class OverviewThread : public TaskThread, public VOKA::DeletedAtShutdown
{
public:
    static OverviewThread* getInstance();
    /** Null when it was never made or has been deleted. */
    static OverviewThread* getInstanceWithoutCreating();

    ~OverviewThread() override;

    /** Tests only: deletes the instance and allows a new one. */
    static void deleteInstanceForTesting();

private:
    OverviewThread();
};
