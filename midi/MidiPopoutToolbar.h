#pragma once

#include "library/gui/Component.h"

class TrackComponent;

/** The MIDI editor's pop-up toolbar, shown beside one track's row at a
    time. So far it is the empty panel with its commands registered, so that
    the default key map binds them; its tools come with the MIDI editor. */
class MidiPopoutToolbar : public VOKA::Component
{
public:
    explicit MidiPopoutToolbar(TrackComponent& owner);
    ~MidiPopoutToolbar() override;

    TrackComponent& getOwner() const noexcept { return owner; }
    /** Reads the track's MIDI view again. */
    void refresh();
    void paint(VOKA::GraphicsContext& g) override;

    /** Registers the toolbar's seven commands with the command table: three
        tools held by key state, two editor modes, the note echo and the
        toolbar's own visibility. */
    static void registerCommands();

    /** Whether the toolbar sits at the left of the track rather than of the
        clip: the user setting "midiPopupOnLeft", on unless set. */
    static bool isMidiPopupOnLeft();
    static void setMidiPopupOnLeft(bool onLeft);

private:
    TrackComponent& owner;
};
