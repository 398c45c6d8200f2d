#pragma once

#include "dsp/Resampler.h"
#include "library/core/ReferencePtr.h"
#include "playback/audionodes/AudioNode.h"
#include "playback/audionodes/WaveClipLevels.h"
#include "wave/AudioFileCache.h"
#include "wave/TimeStretcher.h"

#include <memory>

/**
    Plays a region of one audio file (a wave clip's source, a frozen track's
    file, a preview) from the audio file cache, never from disk: it converts
    the file's rate to the device's, applies the clip's speed by resampling or
    by time-stretching, loops a region, picks a channel and applies the gain
    and pan that its clip's levels hold at each block (unity and centre when
    it has none).

    Each node has its own scratch buffers, sized in prepareToPlay for its
    largest block, so rendering allocates nothing and nodes of any speed can
    render on different threads.
*/
class WaveAudioNode : public AudioNode
{
public:
    WaveAudioNode(const AudioFile& file, double loopStart, double loopLength, double offset, double length,
                  const VOKA::ReferencePtr<WaveClipLevels>& levels, double speed, int stretchMode, bool useLeft,
                  bool useRight, bool waitForCache);
    ~WaveAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int mode, double time) override;

    /** File samples consumed per output sample. */
    double getRatio() const noexcept { return ratio; }
    /** True when the converters were prepared with the better interpolation. */
    bool isHighQuality() const noexcept { return highQuality; }
    bool usesStretcher() const noexcept { return stretch != 1.0; }

private:
    double offset, length, speed, ratio;
    double sampleRate = 44100.0;
    double fileSampleRate = 44100.0;
    double loopStart = 0.0, loopLength = 0.0;
    double stretch = 1.0;
    std::unique_ptr<AudioFile> file;
    VOKA::ReferencePtr<WaveClipLevels> levels;
    int nextFilePosition = 0;
    int lastReadAheadSecond = -1000;
    int numChannels = 2;
    int timeOutMs;
    bool useLeft, useRight;
    bool highQuality = false;
    // The clip's stream; the one past the wrap of the clip's own loop; and
    // the one that reads ahead where the transport's loop wraps to.
    VOKA::ReferencePtr<AudioFileCacheClient> cacheClient, loopCacheClient, wrapCacheClient;
    Resampler resamplers[2];
    TimeStretcher stretcher;

    SampleBuffer scratchA { 0, 0 }, scratchB { 0, 0 };
    int preparedBlockSize = 0;
    int scratchChannels = 0;

    int getChannelCount() const noexcept;
    void sizeScratch(int blockSize);
    int sourceSamplesNeeded(int numOutputs) const noexcept;
    void readSource(int position, int num, SampleBuffer& into, int intoStart);
    void renderChunk(double t0, SampleBuffer& dest, int startSample, int n, bool addToDest);
};
