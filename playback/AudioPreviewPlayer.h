#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "model/Edit.h"

class StripComponent;
class WaveAudioClip;

/** The marker drawn over a previewed strip's track at the time being heard:
    a triangle pointing down from the top and one pointing up from the bottom. */
class ArrowComponent : public VOKA::Component
{
public:
    ArrowComponent();
    ~ArrowComponent() override;

    /** The marker never takes a mouse click. */
    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;

    int overhang = 12;
    int halfWidth = 8;
    float tipOffset = 0.0f;
    float lastX = 0.0f;
};

//==============================================================================
/** Auditions a wave clip's source under the mouse, like scrubbing a tape.

    While a strip is previewed the edit's playback is suspended and the default
    wave output plays the clip's whole source file; the play head then runs in
    the file's own time (0 is the file's start). A press and drag moves the
    heard point; after the release the audio plays on, the arrow following it
    every 41 ms, until it passes the strip's right edge. Message thread only. */
class AudioPreviewPlayer : public VOKA::DeletedAtShutdown, public VOKA::Timer, public EditListener
{
public:
    static constexpr int followPeriodMs = 41;
    /** How far past the clip's end a dragged point is still heard. */
    static constexpr double endTolerance = 0.01;

    static AudioPreviewPlayer* getInstance();
    /** Null unless something has asked for the player before. */
    static AudioPreviewPlayer* getInstanceIfExists();

    ~AudioPreviewPlayer() override;

    /** Ends the current preview (when another strip, or null, is given) and
        begins the new one. */
    void setPreviewStrip(StripComponent* newStrip);
    /** Ends the preview when that strip is the one previewed. */
    void stopPreview(StripComponent* s);
    StripComponent* getPreviewStrip() const noexcept { return strip; }

    /** Moves the audition to an edit time while the mouse is held. */
    void previewAtTime(double editTime);
    /** The edit time last asked for, whether or not it could be heard. */
    double getLastRequestedTime() const noexcept { return lastRequestedTime; }
    /** The mouse was released: the preview plays on and the arrow follows it. */
    void endPreviewDrag();

    /** The arrow follows the play position; the preview ends past the strip's end. */
    void timerTick() override;

    bool isPlaying() const noexcept { return playing; }
    ArrowComponent* getArrow() const noexcept { return arrow; }

    //==============================================================================
    void viewRangeChanged() override;
    void cursorPositionChanged(double cursorPosition) override;
    void editChanged() override;
    void trackLayoutChanged() override;
    void muteOrSoloChanged() override;

private:
    AudioPreviewPlayer();
    void stopSequence(StripComponent* next);
    void startSequence(StripComponent* s);
    void endIfFollowing();
    double clipTimeOffset() const;

    StripComponent* strip = nullptr;
    WaveAudioClip* clip = nullptr;
    Edit* listenedEdit = nullptr;
    bool playing = false;
    bool transportWasPlaying = false;
    double lastRequestedTime = -1.0;
    // Owned, but a window that goes may take it along: only the very arrow
    // made here is ever deleted.
    VOKA::ComponentHandle<ArrowComponent> arrow;
};
