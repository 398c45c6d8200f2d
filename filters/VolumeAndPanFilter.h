#pragma once

#include "filters/AudioFilter.h"
#include "playback/SampleBuffer.h"

/** The volume and pan parameters share the master flag: the master filter's
    are named "master volume" and "master pan" and show without a filter name. */
class VolPanParamBase : public AutomatableParameter
{
public:
    VolPanParamBase(const VOKA::String& name, AudioFilter* owner, float minimum, float maximum, bool master)
        : AutomatableParameter(name, owner, minimum, maximum), isMaster(master)
    {}
    VOKA::String getFullName() override;
    VOKA::String getFullNameWithTrack() override;
    /** A master parameter belongs to the master volume of the edit the
        transport bar shows; off the message thread, its stored owner. */
    AudioFilter* getOwnerFilter() const override;
    /** A master parameter's change also refreshes the transport bar's display. */
    void setValue(float newValue, bool isUserChange) override;

    const bool isMaster;
};

class VolAutomatableParameter : public VolPanParamBase
{
public:
    VolAutomatableParameter(AudioFilter* owner, bool master);
    VOKA::String getTextForValue(float value) override;
};

class PanAutomatableParameter : public VolPanParamBase
{
public:
    PanAutomatableParameter(AudioFilter* owner, bool master);
    VOKA::String getTextForValue(float value) override;
};

//==============================================================================
/** Sets the level and stereo position of a signal ("volume"): every track has
    one, and the edit has one more as its master volume and pan. Its volume is
    stored as a fader position (0..1, 1 is +6 dB); the pan law is linear. */
class VolumeAndPanFilter : public AudioFilter
{
public:
    explicit VolumeAndPanFilter(bool isMaster);
    ~VolumeAndPanFilter() override;

    VOKA::String getName() const override { return "volume & pan filter"; }
    /** It cannot be bypassed. */
    void setEnabled(bool) override {}

    /** Kept in range whatever a curve from a file holds. */
    float getVolumeSliderPos() const noexcept { return inRange(volume->getCurrentValue(), 0.0f, 1.0f); }
    float getVolumeDb() const noexcept;
    float getPan() const noexcept { return inRange(pan->getCurrentValue(), -1.0f, 1.0f); }
    void setVolumeSliderPos(float position);
    void setVolumeDb(float db);
    void setPan(float newPan);
    bool isApplyingToMidi() const noexcept { return applyToMidi.load(std::memory_order_relaxed); }
    void setApplyToMidi(bool b);

    void selectionStatusChanged(bool isNowSelected) override;
    void parameterValuesChanged() override;
    /** A master parameter changed off the message thread: the next deferred
        update refreshes the transport bar, since posting from a render
        thread would lock and allocate. */
    void markMasterDisplayStale() noexcept { masterDisplayStale.store(true, std::memory_order_relaxed); }

    AutomatableParameter* getVolumeParameter() const noexcept { return volume.get(); }
    AutomatableParameter* getPanParameter() const noexcept { return pan.get(); }

    SelectableClass* getSelectableClass() override;
    VOKA::Component* createFilterComponent() override;
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    int getNumOutputChannelsGivenInputs(int) override { return 2; }
    bool shareParametersWith(AudioFilter* source) override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    const bool isMaster;

private:
    static float inRange(float v, float lo, float hi) noexcept { return v >= lo ? (v <= hi ? v : hi) : lo; }

    VOKA::ReferencePtr<VolAutomatableParameter> volume;
    VOKA::ReferencePtr<PanAutomatableParameter> pan;
    std::atomic<bool> applyToMidi { false };
    std::atomic<bool> masterDisplayStale { false };
    float lastLeftGain = 1.0f, lastRightGain = 1.0f;
    // A stereo block, sized when prepared, that a mono buffer too small to
    // grow in place trades its block for.
    SampleBuffer stereoScratch { 0, 0 };

    void makeStereo(SampleBuffer& buffer, int startSample, int numSamples) noexcept;
};
