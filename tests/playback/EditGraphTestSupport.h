// An edit over a headless device manager (two stereo wave outputs, one MIDI
// output, wave inputs), clips that play constants, and a text form of graphs
// for reading back their shapes.
#pragma once

#include "filters/FilterAudioNode.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/BitSet.h"
#include "library/core/RandomGenerator.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "playback/InputDevice.h"
#include "playback/OutputDevice.h"
#include "playback/audionodes/ClickNode.h"
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/TrackMutingAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "tests/model/EditTestSupport.h"
#include "tests/playback/DeviceTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "wave/FloatAudioFileFormat.h"
#include "wave/WaveOutputDevice.h"

#include <cstdio>
#include <string>

namespace editgraphtest
{
/** Plays a constant on both channels while the block lies in its span. */
class ConstantNode : public AudioNode
{
public:
    ConstantNode(int id, float value) : id(id), value(value) {}

    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = 1;
        out.numChannels = 2;
    }
    void prepareToPlay(double, double, int) override {}
    // This node makes no MIDI, so the answer depends on audio alone: true when audio is to be
    // kept, false otherwise.
    bool purgeSubNodes(bool keepAudio, bool) override { return keepAudio; }
    void releaseResources() override {}
    void readAhead(int, double) override {}
    void renderBlock(double, double, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest, double,
                     bool addToDest) override
    {
        // A replacing call must leave no stale events behind, while an adding call leaves what
        // other nodes have put there. This comes before the null check on dest, so a block with
        // MIDI only is cleared too.
        if (midiDest != nullptr && !addToDest)
            midiDest->clear(true);
        if (dest == nullptr)
            return;
        for (int c = 0; c < dest->getNumChannels(); ++c)
        {
            // The pointer already starts at startSample, so i counts from 0 to n - 1. The block's
            // times are not looked at: the constant fills whatever range is asked for.
            float* d = dest->getWritePointer(c, startSample);
            for (int i = 0; i < n; ++i)
                d[i] = (addToDest ? d[i] : 0.0f) + value;
        }
    }

    int id;
    float value;
};

/** A clip that plays a ConstantNode; forRendering is noted. */
class ConstantClip : public KeptStateClip
{
public:
    // The id is only a label: it passes to the node and comes back in the graph's text, so id 3
    // reads as c3.
    ConstantClip(int projectId, int id, float value, double latency)
        : KeptStateClip(MediaId(projectId), VOKA::Colour()), id(id), value(value), latency(latency)
    {}

    VOKA::String getSelectableDescription() override { return "constant"; }
    VOKA::String getClipType() const override { return "wave"; }
    bool isMidi() const override { return false; }
    bool isAudio() const override { return true; }
    double getMaximumLength() override { return maximumEndTime; }
    VOKA::Colour getDefaultColour() const override { return VOKA::Colour(); }
    // Latency is only reported here. The node made below is not told of it and delays nothing.
    double getFilterLatencySeconds() const override { return latency; }
    // Each call makes a new node and keeps no pointer to it, so the caller has to own it. The flag
    // holds the latest call's argument; its initial false looks the same as a call with false.
    AudioNode* createAudioNode(bool forRendering) override
    {
        askedForRendering = forRendering;
        return new ConstantNode(id, value);
    }

    int id;
    float value;
    double latency;
    bool askedForRendering = false;
};

// %g gives six significant digits and drops trailing zeros, so 2.0 becomes "2", 0.5 stays "0.5"
// and a third becomes "0.333333". Expected strings in tests have to be written that way.
inline std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

/** The graph as text: mute(), play(), mix(a,b), fade(), vol() (a volume
    filter's node), filter(), comb[node@start-end], wave, c<id>. */
inline std::string describe(AudioNode* n)
{
    // Ends the recursion and makes an absent input visible, as in "play(null)".
    if (n == nullptr)
        return "null";
    // The casts are tried in turn and the first match names the node. A wrapper then describes its
    // input by recursion, so the text nests as the graph does.
    if (auto* m = dynamic_cast<TrackMutingAudioNode*>(n))
        return "mute(" + describe(m->getInput()) + ")";
    if (auto* p = dynamic_cast<PlayHeadAudioNode*>(n))
        return "play(" + describe(p->getInput()) + ")";
    if (auto* f = dynamic_cast<FadeInOutAudioNode*>(n))
        return "fade(" + describe(f->getInput()) + ")";
    if (auto* v = dynamic_cast<FilterAudioNode*>(n))
        return (dynamic_cast<VolumeAndPanFilter*>(v->getFilter()) != nullptr ? "vol(" : "filter(")
               + describe(v->getInput()) + ")";
    if (auto* x = dynamic_cast<MixerAudioNode*>(n))
    {
        // Inputs are listed in the mixer's own order, so the text changes if they are added in
        // another order.
        std::string s = "mix(";
        for (int i = 0; i < x->getNumInputs(); ++i)
            s += (i > 0 ? "," : "") + describe(x->getInput(i));
        return s + ")";
    }
    if (auto* c = dynamic_cast<CombiningAudioNode*>(n))
    {
        std::string s = "comb";
        // Offsets are written only when they are not zero, which keeps the common case short.
        if (c->getTimeOffset() != 0.0)
            s += "<" + number(c->getTimeOffset()) + ">";
        s += "[";
        for (int i = 0; i < c->getNumInputs(); ++i)
        {
            // getInput fills these three by reference. Two inputs, the second with an offset of
            // 0.5, could read "comb[c1@0-2,c2@1-3~0.5]".
            double start = 0, end = 0, offset = 0;
            auto* in = c->getInput(i, start, end, offset);
            s += (i > 0 ? "," : "") + describe(in) + "@" + number(start) + "-" + number(end);
            if (offset != 0.0)
                s += "~" + number(offset);
        }
        return s + "]";
    }
    if (dynamic_cast<WaveAudioNode*>(n) != nullptr)
        return "wave";
    if (dynamic_cast<ClickNode*>(n) != nullptr)
        return "click";
    if (auto* k = dynamic_cast<ConstantNode*>(n))
        return "c" + std::to_string(k->id);
    return "?";
}

// Takes the graph over and deletes it once the text is made, so no pointer into it may be used
// afterwards.
inline std::string describe(std::unique_ptr<AudioNode> n) { return describe(n.get()); }

// Fixture that sets up the devices and an edit of three empty tracks. Tests add clips, route the
// tracks and compare the text of the playback graph for one output.
class EditGraphTest : public devicetest::DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The destination and the backend are in place before the card is added and the manager is
        // asked for. setBackend hands back the backend it replaces, which TearDown restores.
        midi.addDestination("Synth");
        previousMidi = platform::midi::setBackend(&midi);
        deviceId = addDevice("Card", { 4 }, inputChannels);
        dm = &manager();
        edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>");
    }

    void TearDown() override
    {
        // Order matters: the edit goes while the devices still exist, and the old backend returns
        // last. Without that step the global setting would point to the midi member after the
        // fixture is gone.
        edit.reset();
        DeviceTest::TearDown();
        platform::midi::setBackend(previousMidi);
    }

    ConstantClip* addClip(int trackIndex, int id, double start, double length, float value = 0.125f,
                          double latency = 0.0)
    {
        auto* track = edit->getTrack(trackIndex);
        auto* clip = new ConstantClip(track->getMediaId().getProjectId(), id, value, latency);
        // Owns the clip while it is positioned and added. The raw pointer returned is good only as
        // long as the track keeps the clip.
        ClipPtr held(clip);
        clip->setPosition(start, length, 0.0, false);
        track->addClip(clip);
        return clip;
    }

    /** Every track to the named output. */
    void routeAll(const char* name)
    {
        for (int i = 0; i < edit->getNumTracks(); ++i)
            edit->getTrack(i)->getOutput().setOutputByName(name, false);
    }

    OutputDevice* firstWave() const { return dm->getWaveOutput(0); }
    OutputDevice* secondWave() const { return dm->getWaveOutput(1); }
    OutputDevice* synth() const { return dm->getMidiOutput(0); }

    /** What the master volume multiplies the left channel by. */
    float masterGain() const
    {
        // Both gains are filled by reference and the right one is dropped, so the result stands
        // for both channels only while the pan is centred.
        float left = 0.0f, right = 0.0f;
        auto* master = edit->getMasterVolume();
        panVolumeToGains(master->getVolumeSliderPos(), left, right, master->getPan());
        return left;
    }

    std::string playbackGraph(OutputDevice* d, bool forRecording)
    {
        // The returned graph is owned by the temporary, described and deleted within this one
        // statement.
        return describe(std::unique_ptr<AudioNode>(edit->createPlaybackGraph(d, forRecording)));
    }

    // Read in SetUp, so a derived fixture has to change it before calling this SetUp.
    std::vector<int> inputChannels { 4 };
    platform::audio::DeviceId deviceId {};
    platform::midi::VirtualBackend midi;
    platform::midi::Backend* previousMidi = nullptr;
    DeviceManager* dm = nullptr;
    std::unique_ptr<Edit> edit;
};
} // namespace editgraphtest
