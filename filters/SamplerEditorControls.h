#pragma once

#include "filters/SamplerKeyRangeDrag.h"
#include "library/core/ActionBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "ui/CircularKnob.h"
#include "ui/KeyboardComponent.h"
#include "ui/StandardButton.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

class SamplerFilter;
class WaveOverview;

/** The sampler editor's piano: clicked keys audition the sampler's sounds. */
class SamplerKeyboardComp : public KeyboardComponent, public TopicalTipComponent
{
public:
    explicit SamplerKeyboardComp(SamplerFilter& sampler);

    void notePressed(int note, VOKA::BitSet& keysToShow) override;
    void noteReleased(int note, VOKA::BitSet& keysToShow) override;
    VOKA::String getTipText() override { return "click the keys to try out the sampled sounds"; }

    /** The centre of a key in the parent's co-ordinates. */
    int getKeyCentreX(int note) const;

private:
    SamplerFilter& sampler;
    VOKA::BitSet held;
};

/** The bracket over the keyboard showing the selected sound's key range;
    dragging either half moves that end. */
class RangeSelectionComp : public VOKA::Component, public TopicalTipComponent
{
public:
    RangeSelectionComp(SamplerFilter& sampler, SamplerKeyboardComp& keyboard);

    /** Places the marker over the sound's range; an invalid sound hides it. */
    void showSound(int soundIndex);
    int getLowKeyX() const noexcept { return lowKeyX; }
    int getHighKeyX() const noexcept { return highKeyX; }

    VOKA::String getTipText() override
    {
        return "Click and drag here to move the range of notes over which this sample is active$samplerrange";
    }
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    SamplerFilter& sampler;
    SamplerKeyboardComp& keyboard;
    int lowKeyX = -1, highKeyX = -1;
    int soundIndex = -1;
    std::unique_ptr<SamplerKeyRangeDrag> drag;
};

/** The marker pointing down at the selected sound's root note. */
class RootNoteComp : public VOKA::Component, public TopicalTipComponent
{
public:
    RootNoteComp(SamplerFilter& sampler, SamplerKeyboardComp& keyboard);

    void showSound(int soundIndex, int width, int height);
    int getRootKeyX() const noexcept { return rootKeyX; }

    VOKA::String getTipText() override
    {
        return "click and drag this to move the root note for this sample$samplerrootnote";
    }
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    SamplerFilter& sampler;
    SamplerKeyboardComp& keyboard;
    int rootKeyX = -1;
    int soundIndex = -1;
    int draggedSoundId = -1; // found again on each move: sounds before it may go
};

class VolKnob : public CircularKnob
{
public:
    VolKnob();
    VOKA::String getTextFromValue(float v) override;
};

class PanKnob : public CircularKnob
{
public:
    PanKnob();
    VOKA::String getTextFromValue(float v) override;
};

/** The selected sound's waveform: its two ends are dragged to choose the
    section of the file that plays. */
class SamplerWaveformComp : public VOKA::Component,
                            public TopicalTipComponent,
                            public VOKA::Timer,
                            public VOKA::ActionListener
{
public:
    explicit SamplerWaveformComp(SamplerFilter& sampler);
    ~SamplerWaveformComp() override;

    /** Shows the sound (-1 for none); the overview is null for a missing file. */
    void setSound(int soundIndex, const VOKA::ReferencePtr<WaveOverview>& overview, bool offerFindMissing);
    WaveOverview* getOverview() const noexcept { return overview.get(); }
    StandardButton& getFindMissingButton() noexcept { return findMissing; }

    VOKA::String getTipText() override { return "drag the ends to change the extent of the sample$samplerwaveform"; }
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void timerTick() override;
    void actionCallback(const VOKA::String& message) override;

private:
    SamplerFilter& sampler;
    VOKA::ReferencePtr<WaveOverview> overview;
    int soundIndex = -1;
    bool dragsStart = false, dragsEnd = false;
    double startAtMouseDown = 0.0, lengthAtMouseDown = 0.0;
    int mouseDownX = 0;
    int draggedSoundId = -1; // found again on each move: sounds before it may go
    StandardButton findMissing;

    void findMissingFile();
};
