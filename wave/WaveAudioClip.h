#pragma once

#include "filters/AudioFilter.h"
#include "library/core/ReferencePtr.h"
#include "model/Clip.h"
#include "playback/audionodes/WaveClipLevels.h"

class AudioNode;
namespace VOKA
{
class UndoManager;
}

/** An audio clip (type "wave"): a stretch of an audio file, with a gain, a
    pan position, a fade at each end (each with a shape), an optional loop
    region, a choice of the file's channels, a time-stretch mode and a chain
    of up to five filters of its own.

    Attributes and children of the CLIP element that it does not interpret
    are kept as read and written back after its own. The nodes it builds share
    the clip's levels block and read the gain and pan from it, so changing
    those needs no rebuild of the playback graph (every other change does),
    and a node still playing after the clip is deleted reads valid memory. */
class WaveAudioClip : public KeptStateClip
{
public:
    explicit WaveAudioClip(const MediaId& id);
    ~WaveAudioClip() override;

    VOKA::String getSelectableDescription() override { return "audio clip - \"" + getName() + "\""; }
    SelectableClass* getSelectableClass() override;
    void selectionStatusChanged(bool isNowSelected) override;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;

    VOKA::String getClipType() const override
    {
        // shared, not made for each clip written
        static const VOKA::String type("wave");
        return type;
    }
    bool isMidi() const override { return false; }
    bool isAudio() const override { return true; }
    /** A day when it loops; else as long as its source plays at its speed,
        or a long time while the source cannot be read. */
    double getMaximumLength() override;
    VOKA::Colour getDefaultColour() const override;
    /** A WaveAudioStrip; the caller owns it. */
    VOKA::Component* createStripComponent() override;

    void restoreTypeSpecificState(const VOKA::XmlElement& clipElement) override;
    VOKA::XmlElement* createXml() override;
    void sourceChanged() override;

    void addSourceSections(VOKA::Array<MediaId>& ids, VOKA::Array<double>& starts,
                           VOKA::Array<double>& lengths) override;
    void moveContentBy(int sectionIndex, const MediaId& newSource, double newStartInOldSource) override;

    /** Also makes the new track and its edit the owners of the clip's chain. */
    void setTrack(Track* newTrack) override;
    FilterList* getFilterList() noexcept override { return &filters; }
    void getFilters(VOKA::Array<AudioFilter*>& result) const override;
    void removeFilter(AudioFilter* filter) override;
    double getFilterLatencySeconds() const override;

    /** Empty when the filter may go at the end of the chain, else why not. */
    VOKA::String canAddFilter(AudioFilter* filter) const;
    /** Appends the filter undoably and selects it; false (and nothing added)
        when canAddFilter refuses it. */
    bool insertFilter(const AudioFilterPtr& filter);

    /** The source's wave node, wrapped by the clip's filters and, when a fade
        is in use, a fade node; times on the clip's own time line. */
    AudioNode* createAudioNode(bool waitForCache) override;
    /** The source alone for an audition: the clip's region, or the whole file
        when asked, after a short fade-in. */
    AudioNode* createPreviewNode(bool wholeSource);

    /** Opens the source item's file in the external audio editor. */
    void editInExternalEditor();

    //==============================================================================
    /** Seconds; 0 while the source file is missing or unreadable. */
    double getSourceLength();

    /** Fade shapes: 1 linear, 2 convex, 3 concave, 4 S-curve. */
    enum FadeType
    {
        linearFade = 1,
        convexFade = 2,
        concaveFade = 3,
        sCurveFade = 4
    };

    /** The lengths used: stored fades that together exceed the clip are
        scaled down to fit it. */
    double getFadeIn() const;
    double getFadeOut() const;
    double getStoredFadeIn() const noexcept { return fadeIn; }
    double getStoredFadeOut() const noexcept { return fadeOut; }
    int getFadeInType() const noexcept { return fadeInType; }
    int getFadeOutType() const noexcept { return fadeOutType; }

    /** Undoable, clamped to the clip's length; the other fade is shortened to
        fit. False (and nothing recorded) when the value is the current one. */
    bool setFadeIn(double seconds);
    bool setFadeOut(double seconds);
    /** The current type files nothing, but listeners still hear of it. */
    void setFadeInType(int type);
    void setFadeOutType(int type);

    /** Scales both stored fades down when together they exceed the clip. */
    void fitFadesToLength();

    double getLoopStart() const noexcept { return loopStart; }
    /** 0 when the clip does not loop. */
    double getLoopLength() const noexcept { return loopLength; }
    /** Clamped to the source (the start within it, the length within twice
        it); direct without an undo manager, else a command through it. */
    void setLoopRange(double start, double length, VOKA::UndoManager* um);

    /** Keeps the loop region over the same stretch of the source. */
    void setSpeed(double ratio, bool undoable) override;

    float getGainDb() const noexcept { return gainDb; }
    /** The linear factor the playing node reads. */
    const float* getGainPointer() const noexcept { return &gain; }
    /** Clamped to -100..24 dB. */
    void setGainDb(float db, bool undoable);

    float getPan() const noexcept { return pan; }
    const float* getPanPointer() const noexcept { return &pan; }
    /** Within 0.01 of the centre is the centre; clamped to -1..1. */
    void setPan(float newPan, bool undoable);

    /** -1 none, 0 quick, 1 normal, 2 best. */
    int getStretchMode() const noexcept { return stretchMode; }
    void setStretchMode(int mode, bool undoable);

    bool isUsingLeftChannel() const noexcept { return useLeftChannel != 0; }
    bool isUsingRightChannel() const noexcept { return useRightChannel != 0; }
    /** Not undoable; turning one channel off turns the other on. */
    void setUseLeftChannel(bool on);
    void setUseRightChannel(bool on);

    /** Fades this clip against the clips that overlap its ends, as one undo
        step (asking which end when both overlap). */
    void autoCrossfade();

    /** The largest gain a file may set: enough for any real use, and far
        from making the mix infinite. */
    static constexpr float maximumReadGainDb = 100.0f;

private:
    friend class SetFadeInOutCommand;

    double cachedSourceLength = 0.0;
    double fadeIn = 0.0, fadeOut = 0.0;
    double loopStart = 0.0, loopLength = 0.0;
    float gain = 1.0f, gainDb = 0.0f, pan = 0.0f;
    // what the playing nodes read; written after every change of gain or pan
    VOKA::ReferencePtr<WaveClipLevels> levels { new WaveClipLevels() };
    int fadeInType = linearFade, fadeOutType = linearFade;
    int useLeftChannel = 1, useRightChannel = 1;
    int stretchMode = 1;
    FilterList filters;

    bool isInterpretedAttribute(const VOKA::String& attributeName) const override;
    bool isInterpretedChild(const VOKA::XmlElement& child) const override { return child.matchesTag("FILTER"); }
    void setFilterListOwner();
    void publishLevels() noexcept;
    void performFadeChange(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType);
    void setFadesDirectly(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType);
    void rebuildPlayback();

    void showLoopMenu();
    void showMarkersMenu();
    void viewSourceInfo();
};
