#pragma once

#include "library/core/Timer.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"
#include "model/Edit.h"
#include "model/MediaObject.h"
#include "ui/TopicalTipComponent.h"

class WaveAudioClip;

namespace VOKA
{
class MidiMessageSequence;
}

/** Adds every track of a MIDI file to dest, times in seconds, events up to
    lastTime, note-offs paired; false when the file cannot be read. */
bool readMidiFileIntoSequence(const VOKA::File& file, VOKA::MidiMessageSequence& dest, double lastTime);

/** A see-through layer over the picture of a wave or MIDI item that plays
    the item from the time under a pressed mouse, draws a line at the time
    being heard and, with shift held, marks a range that copies read back.

    While it lives the edit's transport is suspended; the item plays through
    a graph of its own on the default output. A pop-up overlay closes itself
    when it loses the focus, on any key, when its edit changes or when the
    play position leaves its range. Message thread only. */
class MediaPreviewOverlayComponent : public VOKA::Component,
                                     public VOKA::Timer,
                                     public TopicalTipComponent,
                                     public EditListener
{
public:
    static constexpr int tickMs = 40;
    /** However late the preview starts, it may run for an hour. */
    static constexpr double playRangeEnd = 3600.0;

    MediaPreviewOverlayComponent(const MediaObjectPtr& item, WaveAudioClip* clip, double startTime, double endTime,
                                 bool popUp, bool allowSelection, bool followEditCursor, const VOKA::Colour& colour,
                                 double speed);
    ~MediaPreviewOverlayComponent() override;

    float timeToX(double t) const;
    double xToTime(int x) const;

    double getStartTime() const noexcept { return startTime; }
    double getEndTime() const noexcept { return endTime; }
    /** The earlier end of the marked range. */
    double getSelectionStart() const noexcept;
    double getSelectionEnd() const noexcept;
    /** Kept only when ranges may be marked; the next drag repaints. */
    void setSelection(double start, double end);

    /** Builds the playback graph the first time; later calls do nothing. */
    void preparePlayback();
    void startPlayingFrom(double t);
    void stopPlaying();

    bool isPlaybackPrepared() const noexcept { return playbackPrepared; }
    bool isPopUp() const noexcept { return popUp; }
    double getPositionTime() const noexcept { return positionTime; }
    const MediaObjectPtr& getItem() const noexcept { return item; }

    //==============================================================================
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void paint(VOKA::GraphicsContext& g) override;
    void focusGained() override;
    void focusLost() override;
    void resized() override;
    void handleCommand(int commandId) override;

    VOKA::String getTipText() override;
    void timerTick() override;

    void viewRangeChanged() override;
    void cursorPositionChanged(double cursorPosition) override;
    void editChanged() override;
    void trackLayoutChanged() override;
    void muteOrSoloChanged() override;

private:
    MediaObjectPtr item;
    WaveAudioClip* clip;
    double startTime, endTime;
    double positionTime = -1.0, mouseTime = -1.0;
    double selectionStart = 0.0, selectionEnd = 0.0;
    bool playbackPrepared = false;
    bool popUp, allowSelection;
    bool needsEditListener = true;
    bool followEditCursor;
    bool closing = false;
    double speed;
    VOKA::Colour colour;
    float midiVolumeDb = 0.0f;
    Edit* listenedEdit = nullptr;

    void dragStep(const VOKA::MouseEvent& e);
    void repaintLineAt(double t);
    /** A pop-up overlay deletes itself once the current event is done. */
    void closeLater();
};
