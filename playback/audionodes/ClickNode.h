#pragma once

#include "library/core/Array.h"
#include "library/core/BitSet.h"
#include "library/core/String.h"
#include "playback/audionodes/AudioNode.h"

#include <memory>

class Edit;

/** The metronome for one output device: on a wave output it mixes short
    click sounds into the audio, on a MIDI output it sends a note-on per
    click. Every beat of the edit's tempo sequence clicks, from 8 bars before
    the edit's start; the first beat of each bar is loud (when the edit
    emphasises bars), the others quiet.

    The click times are worked out once when the node is made, so a tempo
    change reaches it when the graph is rebuilt. The sounds and notes are
    read in prepareToPlay; rendering only mixes what is ready. */
class ClickNode : public AudioNode
{
public:
    /** endTime caps the clicks: the graph builder passes a day for a running
        click track, or where a recording starts when only its count-in clicks.
        A null edit clicks at 120 bpm in 4/4, loud on every bar, at full level. */
    ClickNode(bool isMidi, Edit* edit, double endTime);
    ~ClickNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int mode, double time) override;

    //==============================================================================
    // The machine-wide click settings. Changing one marks the current edit
    // changed, which rebuilds its graph and so its click nodes.

    /** The MIDI note of the loud or quiet click, as stored (37 and 76 by default). */
    static int getClickNote(bool loud);
    /** The audio file of the loud or quiet click; empty means the built-in sound. */
    static VOKA::String getClickSamplePath(bool loud);
    static void setClickNote(bool loud, int note);
    static void setClickSamplePath(bool loud, const VOKA::String& path);
    /** Lets the user pick the sound file of the loud or quiet click: a WAV or
        AIFF file that reads as audio is stored, one that does not is refused
        with a warning, and any other kind of file is ignored. */
    static void chooseClickSample(bool loud);

    //==============================================================================
    /** Edit times of the clicks, ascending, ending with a far-off sentinel. */
    const VOKA::Array<float>& getClickTimes() const noexcept { return clickTimes; }
    bool isLoudClick(int index) const noexcept { return loudClicks[index]; }
    /** The sounds decoded by prepareToPlay (null before it and for a MIDI output). */
    const SampleBuffer* getLoudSound() const noexcept { return loudSound.get(); }
    const SampleBuffer* getQuietSound() const noexcept { return quietSound.get(); }

    /** The time after the last click: no real click reaches it. */
    static constexpr float sentinelTime = 1000000.0f;

private:
    int isMidi;
    VOKA::Array<float> clickTimes { 8 };
    VOKA::BitSet loudClicks;
    int nextClick = 0;
    double sampleRate = 44100.0;
    std::unique_ptr<SampleBuffer> loudSound, quietSound;
    int loudNote = 37, quietNote = 76;
    Edit* edit;

    void seek(double startTime) noexcept;
    static SampleBuffer* loadSound(bool loud);
};
