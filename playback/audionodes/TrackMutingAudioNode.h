#pragma once

#include "playback/PlaybackTrack.h"
#include "playback/audionodes/AudioNode.h"

/** Silences a track's chain while the edit says the track is not audible
    (muted, or another track soloed), and tells MIDI receivers with one
    playback marker when it falls silent. Chasing is not passed on. */
class TrackMutingAudioNode : public AudioNode
{
public:
    TrackMutingAudioNode(PlaybackTrack* track, AudioNode* input);
    AudioNode* getInput() const noexcept { return input; }
    PlaybackTrack* getTrack() const noexcept { return track; }
    ~TrackMutingAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int mode, double time) override;

private:
    int trackIndex;
    PlaybackTrack* track;
    AudioNode* input;
    bool wasAudible;

    bool isAudibleNow() const;
};
