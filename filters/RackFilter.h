#pragma once

#include "filters/AudioFilter.h"
#include "filters/FilterComponent.h"
#include "filters/FilterSelectableClass.h"
#include "filters/RackFilterType.h"
#include "library/core/Mutex.h"
#include "library/graphics/Colour.h"
#include "model/AutomatableParameter.h"

#include <atomic>
#include <memory>

class SampleBuffer;

/** The "dry level" and "wet level" of a rack filter: linear gains 0..1, shown in decibels. */
class RackWetDryAutomatableParameter : public AutomatableParameter
{
public:
    RackWetDryAutomatableParameter(const VOKA::String& name, AudioFilter* owner)
        : AutomatableParameter(name, owner, 0.0f, 1.0f)
    {}

    VOKA::String getTextForValue(float value) override;
};

/** Puts a rack into a filter chain ("rack"): routes the chain's left and
    right channels into two rack inputs, runs the rack, takes two rack outputs
    back and mixes them with the incoming (dry) signal, which is delayed by
    the rack's latency. Without its rack it passes audio and MIDI unchanged. */
class RackFilter : public AudioFilter, public SelectableListener
{
public:
    /** From a state element (its "rackType" names one of the edit's racks);
        the creator restores the rest through restoreParameters. */
    RackFilter(const VOKA::XmlElement* state, Edit* edit);
    /** A new rack filter on that rack. */
    explicit RackFilter(const RackFilterTypePtr& rackType);
    ~RackFilter() override;

    RackFilterTypePtr getRackType() const { return rackType; }
    /** Only with its rack among its edit's racks. */
    bool canRejoinEdit() const override { return rackType != nullptr && rackType->isInEdit(); }

    //==============================================================================
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "Rack Filter"; }
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    VOKA::String getName() const override;
    VOKA::String getTipText() const override { return getName() + " (double-click to edit the rack)"; }
    VOKA::Colour getColour() const override;
    VOKA::Component* createFilterComponent() override;
    /** Shows the rack in the edit window's rack editor area, when the window has one. */
    void showEditor() override;

    void initialise(double sampleRate, int blockSize) override;
    void reinitialise() override;
    void deinitialise() override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;
    int getNumOutputChannelsGivenInputs(int) override { return 2; }
    bool needsProcessingWithoutInput() override { return true; }
    bool takesAudioInput() override { return true; }
    bool wantsMidiInput() override { return true; }
    bool isSynth() override { return true; }
    double getLatencySeconds() const override;
    void updateParametersFromAutomation(double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    void selectableObjectChanged(Selectable*) override { changed(); }
    void selectableObjectAboutToBeDeleted(Selectable*) override {}

    //==============================================================================
    AutomatableParameter* getDryParameter() const noexcept { return dryLevel.get(); }
    AutomatableParameter* getWetParameter() const noexcept { return wetLevel.get(); }
    int getLeftTo() const noexcept { return leftTo.load(std::memory_order_relaxed); }
    int getRightTo() const noexcept { return rightTo.load(std::memory_order_relaxed); }
    int getLeftFrom() const noexcept { return leftFrom.load(std::memory_order_relaxed); }
    int getRightFrom() const noexcept { return rightFrom.load(std::memory_order_relaxed); }
    float getLeftInDb() const noexcept { return leftInDb.load(std::memory_order_relaxed); }
    float getRightInDb() const noexcept { return rightInDb.load(std::memory_order_relaxed); }
    float getLeftOutDb() const noexcept { return leftOutDb.load(std::memory_order_relaxed); }
    float getRightOutDb() const noexcept { return rightOutDb.load(std::memory_order_relaxed); }
    /** The dry delay's length in samples; 0 without one. */
    int getDelaySamples() const noexcept { return delaySamples; }
    int getDryDelayChannels() const;
    int getDryDelayLength() const;

    /** The range of the level rows, which file values are held to as well. */
    static constexpr float minLevelDb = -100.0f, maxLevelDb = 12.0f;

private:
    RackFilterTypePtr rackType;
    // the "rackType" read from the file, written back while no rack answers to it
    bool hasStoredRackId = false;
    int storedRackId = 0;
    std::atomic<int> leftTo { 1 }, rightTo { 2 }, leftFrom { 1 }, rightFrom { 2 };
    std::atomic<float> leftInDb { 0.0f }, rightInDb { 0.0f }, leftOutDb { 0.0f }, rightOutDb { 0.0f };
    VOKA::ReferencePtr<RackWetDryAutomatableParameter> dryLevel, wetLevel;
    std::atomic<bool> linkInputs { true }, linkOutputs { true };
    std::unique_ptr<SampleBuffer> dryDelay;
    int delaySamples = 0, delayPosition = 0;
    VOKA::Mutex lock;

    void makeParameters();
    VOKA::String routingText(int pin, bool inputs) const;
    void setRouting(std::atomic<int>& pin, const VOKA::String& value);
    void setLevel(std::atomic<float>& level, std::atomic<float>& other, bool linked, const VOKA::String& value);
};

/** The box of a rack filter in a chain: its name over the rack icon; its menu
    also opens the rack and selects the rack's filters. */
class RackFilterComponent : public TextOnlyFilterComponent
{
public:
    explicit RackFilterComponent(RackFilter& filter);
    ~RackFilterComponent() override;

    void addMenuItems(VOKA::PopupMenu& menu) override;
    void menuItemChosen(int itemId) override;

    enum RackMenuIds
    {
        firstFilterItem = 1193984,
        editRackItem = 1194084,
        // the sub-menu's ids stay below editRackItem
        maxListedFilters = editRackItem - firstFilterItem
    };
};

/** Rack filters: the common filter rows; the routing rows come with the rack panels. */
class RackFilterClass : public AudioFilterBaseSelectableClass
{
public:
    static RackFilterClass* getInstance();
    ~RackFilterClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    RackFilterClass() : AudioFilterBaseSelectableClass("Brevalune Rack Filter") {}
};
