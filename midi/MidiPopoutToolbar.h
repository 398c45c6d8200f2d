#pragma once

#include "library/core/Array.h"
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

    /** The keys a MIDI strip lights as the mouse moves over its notes; a
        call with the notes already lit changes nothing. */
    void setHighlightedNotes(const VOKA::Array<int>& notes, const VOKA::Array<int>& velocities, int labelY,
                             const VOKA::String& label);
    void clearHighlightedNotes();
    const VOKA::Array<int>& getHighlightedNotes() const noexcept { return cachedHighlightedNotes; }

    /** Registers the toolbar's seven commands with the command table: three
        tools held by key state, two editor modes, the note echo and the
        toolbar's own visibility. */
    static void registerCommands();

private:
    TrackComponent& owner;
    VOKA::Array<int> cachedHighlightedNotes;
};
