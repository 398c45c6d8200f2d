#pragma once

#include "filters/AudioFilter.h"
#include "filters/FilterSelectableClass.h"
#include "filters/SampledNote.h"
#include "filters/SamplerSound.h"
#include "library/core/BitSet.h"
#include "library/core/Mutex.h"
#include "model/Exportable.h"
#include "playback/SampleBuffer.h"

#include <atomic>
#include <bitset>
#include <memory>
#include <thread>
#include <vector>

namespace VOKA
{
class StringArray;
}

/** The built-in instrument: up to 32 sounds, each a section of a project
    item mapped to a range of keys around a key note, played by up to 32
    voices started by the notes reaching the filter (or the editor's
    keyboard) and added on top of the audio that enters it.

    Sounds are loaded away from the lock the audio thread holds for each
    block; under it the loaded sound is swapped in after every voice is
    dropped, since voices read their sound's preloaded samples. Voices come
    from a pool made when playback starts, so a note allocates nothing. */
class SamplerFilter : public AudioFilter, public Exportable
{
public:
    SamplerFilter();
    ~SamplerFilter() override;

    static constexpr int maxSounds = 32;
    static constexpr int maxVoices = 32;
    /** More than maxVoices: the cache may still hold a finished voice. */
    static constexpr int voicePoolSize = 64;

    //==============================================================================
    // Sounds, by index; a bad index makes a getter answer its default and a setter do nothing.
    int getNumSounds() const;
    /** An empty string, or "Can't load any more samples" when full. */
    VOKA::String addSound(const MediaId& source, const VOKA::String& name, double startTime, double length,
                          double gainDb);
    void removeSound(int index);
    /** The sound's id (see SamplerSound::id), -1 for a bad index. */
    int getSoundId(int index) const;
    /** Where the sound with that id sits now; -1 when it has gone. */
    int indexOfSoundWithId(int id) const;
    VOKA::String getSoundName(int index) const;
    void setSoundName(int index, const VOKA::String& name);
    /** The sound's file (an empty one for a bad index). */
    AudioFile getSoundAudioFile(int index);
    MediaId getSoundSource(int index) const;
    int getSoundKeyNote(int index) const;
    int getSoundMinNote(int index) const;
    int getSoundMaxNote(int index) const;
    /** Orders the ends and clamps all three to 0..127; always tells listeners. */
    void setSoundKeyRange(int index, int keyNote, int noteA, int noteB);
    float getSoundGainDb(int index) const;
    float getSoundPan(int index) const;
    void setSoundGainAndPan(int index, double gainDb, double pan);
    double getSoundStartTime(int index) const;
    double getSoundLength(int index) const;
    void setSoundSection(int index, double startTime, double length);
    bool isSoundOpenEnded(int index) const;
    void setSoundOpenEnded(int index, bool openEnded);
    /** A new source is loaded at once. */
    void setSoundSource(int index, const MediaId& source);

    /** The editor keyboard's keys: new keys start voices, released ones fade. */
    void setHeldKeys(const VOKA::BitSet& keys);
    VOKA::BitSet getHeldKeys() const;
    /** Drops every voice at once. */
    void stopAllNotes();
    int getNumPlayingVoices() const;
    /** Whether the calling thread holds the sampler's lock (loading must not). */
    bool isLockHeldByCallingThread() const noexcept;

    /** Before a file is renamed, deleted or rewritten: sounds let go of it
        (their voices stop); reloadFiles opens it again. */
    void releaseFile(const VOKA::File& file);
    /** Loads each sound whose audio is missing. */
    void reloadFiles();
    /** Loads again each sound whose item now names another file than the
        one it has open, and each that is missing. */
    void sourceMediaChanged() override;

    //==============================================================================
    VOKA::String getName() const override { return "Sampler"; }
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "Brevalune Sampler"; }
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    void deinitialise() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }
    bool needsProcessingWithoutInput() override { return true; }
    bool takesAudioInput() override { return true; }
    bool wantsMidiInput() override { return true; }
    bool getNameForMidiNote(int note, int channel, VOKA::String& nameOut) override;

    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    void addSourceSections(VOKA::Array<MediaId>& ids, VOKA::Array<double>& starts,
                           VOKA::Array<double>& lengths) override;
    void moveContentBy(int index, const MediaId& newSource, double seconds) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

private:
    struct Voice
    {
        SampledNote* note;
        const SamplerSound* sound;
    };

    VOKA::Mutex lock;
    mutable int lockDepth = 0; // under the lock
    mutable std::atomic<std::thread::id> lockOwner {};
    class Hold;
    std::vector<std::unique_ptr<SamplerSound>> sounds;
    std::vector<VOKA::ReferencePtr<SampledNote>> pool;
    std::vector<Voice> voices;
    SampleBuffer scratch { 2, 32 };
    std::bitset<128> heldKeys;

    SamplerSound* getSound(int index) const noexcept;
    /** Under the lock. */
    void dropAllVoices() noexcept;
    void releaseVoicesOf(int note, int offset) noexcept;
    void startVoices(int note, float velocity, int offset) noexcept;
    /** Under the lock, every voice dropped: puts the sound in place of the one at index. */
    void swapSound(int index, std::unique_ptr<SamplerSound>& replacement);
};

/** Samplers in a selection: the common filter rows. */
class SamplerClass : public AudioFilterBaseSelectableClass
{
public:
    static SamplerClass* getInstance();
    ~SamplerClass() override;

    /** One sampler gets its whole editor; several, the common rows. */
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    /** Copied clips become sounds: one per clip, with its section, name and gain. */
    bool pasteInto(const VOKA::Array<Selectable*>& items) override;

private:
    SamplerClass() : AudioFilterBaseSelectableClass("Brevalune Sampler") {}
};
