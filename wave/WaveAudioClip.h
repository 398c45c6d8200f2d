#pragma once

#include "filters/AudioFilter.h"
#include "model/Clip.h"

/** An audio clip (type "wave"): a stretch of an audio file. It has a fade at
    each end, each with a shape, and an optional loop region; the attributes
    and children it does not interpret yet (gain, pan, channels, stretching)
    are kept as read and written back in their places. Its own chain of
    filters is saved as FILTER children after the kept ones. */
class WaveAudioClip : public KeptStateClip
{
public:
    explicit WaveAudioClip(const MediaId& id);
    ~WaveAudioClip() override;

    VOKA::String getSelectableDescription() override { return "audio clip - \"" + getName() + "\""; }
    SelectableClass* getSelectableClass() override;
    VOKA::String getClipType() const override { return "wave"; }
    bool isMidi() const override { return false; }
    bool isAudio() const override { return true; }
    double getMaximumLength() override { return maximumEndTime; }
    VOKA::Colour getDefaultColour() const override;

    void restoreTypeSpecificState(const VOKA::XmlElement& clipElement) override;
    VOKA::XmlElement* createXml() override;

    void addSourceSections(VOKA::Array<MediaId>& ids, VOKA::Array<double>& starts,
                           VOKA::Array<double>& lengths) override;
    void moveContentBy(int sectionIndex, const MediaId& newSource, double newStartInOldSource) override;

    /** Also makes the new track and its edit the owners of the clip's chain. */
    void setTrack(Track* newTrack) override;
    FilterList* getFilterList() noexcept override { return &filters; }
    void getFilters(VOKA::Array<AudioFilter*>& result) const override;
    void removeFilter(AudioFilter* filter) override;
    double getFilterLatencySeconds() const override { return filters.getTotalLatencySeconds(); }

    //==============================================================================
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
    void setFadeInType(int type);
    void setFadeOutType(int type);

    /** Scales both stored fades down when together they exceed the clip. */
    void fitFadesToLength();

    double getLoopStart() const noexcept { return loopStart; }
    /** 0 when the clip does not loop. */
    double getLoopLength() const noexcept { return loopLength; }

private:
    friend class SetFadeInOutCommand;

    double fadeIn = 0.0, fadeOut = 0.0;
    double loopStart = 0.0, loopLength = 0.0;
    int fadeInType = linearFade, fadeOutType = linearFade;
    FilterList filters;

    bool isInterpretedAttribute(const VOKA::String& attributeName) const override;
    bool isInterpretedChild(const VOKA::XmlElement& child) const override { return child.matchesTag("FILTER"); }
    void setFilterListOwner();
    void performFadeChange(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType);
    void setFadesDirectly(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType);
};
