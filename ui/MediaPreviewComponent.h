#pragma once

#include "library/audio/MidiMessageSequence.h"
#include "library/core/Timer.h"
#include "model/MediaObject.h"
#include "ui/PropertyComponent.h"

class MarkerComponent;
class MediaPreviewButt;
class MediaPreviewOverlayComponent;
class MediaPreviewVol;
class WaveOverview;

/** The preview row of one wave or MIDI item on the projects screen: the
    waveform or the notes under an overlay that plays them, a line of file
    details, a play button, a volume fader and the item's markers, which are
    dragged from a marker maker, moved, and dragged away to remove them.

    Every live preview is listed in order of creation; the oldest one is the
    one the static calls below look at. Message thread only. */
class MediaPreviewComponent : public PropertyComponent, public VOKA::Timer
{
public:
    /** An item can hold no more markers than this. */
    static constexpr int maxMarkers = 16;

    /** Shows the first item of the selection. */
    explicit MediaPreviewComponent(const VOKA::Array<Selectable*>& items);
    MediaPreviewComponent(const VOKA::Array<Selectable*>& items, const MediaObjectPtr& item);
    ~MediaPreviewComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void timerTick() override;

    /** Places one marker component per marker of the item, and the maker. */
    void updateMarkers();
    /** x in this component's pixels; each stores the item's markers. */
    void moveMarker(int index, int x);
    void removeMarker(int index);
    void addMarker(int x);

    /** Plays from the overlay's start; with stopIfPlaying a playing play head
        is stopped instead. Nothing without an overlay. */
    void play(bool stopIfPlaying);

    /** Starts the first preview playing from its start; nothing while no
        preview (or none with an overlay) exists. */
    static void playFirstPreview();

    /** The range marked on the item in the first preview, when it shows that
        item and has an overlay: true when the range is not empty. */
    static bool getPreviewSelection(const MediaObject* item, double& start, double& end);

    static MediaPreviewComponent* getFirstPreview();

    //==============================================================================
    double getLength() const noexcept { return length; }
    const VOKA::String& getInfoText() const noexcept { return infoText; }
    const MediaObjectPtr& getItem() const noexcept { return item; }
    const VOKA::MidiMessageSequence& getNotes() const noexcept { return notes; }
    WaveOverview* getOverview() const noexcept { return overview.get(); }
    MediaPreviewOverlayComponent* getOverlay() const noexcept { return overlay; }
    MediaPreviewButt* getPlayButton() const noexcept { return playButton; }
    MediaPreviewVol* getVolume() const noexcept { return volume; }
    MarkerComponent* getMaker() const noexcept { return maker; }
    /** The marker components other than the maker, in child order. */
    VOKA::Array<MarkerComponent*> getMarkerComponents() const;
    /** Markers may be changed: the item's project is loaded and writable. */
    bool canChangeMarkers() const;

private:
    double length = 0.0;
    VOKA::ReferencePtr<WaveOverview> overview;
    VOKA::MidiMessageSequence notes;
    MediaObjectPtr item;
    VOKA::String infoText;
    bool firstTick = true;
    MediaPreviewVol* volume = nullptr;
    MediaPreviewButt* playButton = nullptr;
    MediaPreviewOverlayComponent* overlay = nullptr;
    MarkerComponent* maker = nullptr;

    void readWave();
    void readMidi();
    int clampToOverlay(int x) const;
    double markerTimeAt(int x) const;
    void storeMarks(const VOKA::Array<double>& marks);
    void paintNotes(VOKA::GraphicsContext& g, int x, int y, int w, int h);
};
