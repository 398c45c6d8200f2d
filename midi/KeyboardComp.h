#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class TrackComponent;

/** The vertical piano keyboard of the MIDI pop-out toolbar. Its keys line
    up with the note rows of the track beside it, so it always shows the
    pitch range the track's MIDI editor shows. It highlights (and, while the
    left button is held, sounds) the notes under the mouse or those the strip
    reports, command-click picks or drops every note of a pitch, a drag
    scrolls the pitch view and a ctrl/command or right drag zooms it, and a
    click with ctrl or the right button offers octave ranges. */
class KeyboardComp : public VOKA::Component, public TopicalTipComponent
{
public:
    explicit KeyboardComp(TrackComponent& owner);
    ~KeyboardComp() override;

    /** Stores new notes and sounds them while the left button is down; the
        label line is taken whenever its y changes. */
    void setHighlightedNotes(const VOKA::Array<int>& notes, const VOKA::Array<int>& velocities, int labelY,
                             const VOKA::String& label);
    const VOKA::Array<int>& getHighlightedNotes() const noexcept { return highlightedNotes; }

    /** The y in this keyboard of the lower edge of a note's row, and back. */
    int noteToY(int note) const;
    int yToNote(int y) const;

    /** A drag of the view starting at this point (keyboard coordinates):
        the resizers above and below start theirs through it too. */
    void beginViewDrag(int y);
    /** Scrolls, or with zoom set, zooms keeping the far edge in place. */
    void continueViewDrag(int y, bool zoom);
    /** The octave-range menu; a choice sets the track's pitch view. */
    void showRangeMenu();

    VOKA::String getTipText() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseWheelMove(const VOKA::MouseEvent& e, float increment) override;

    TrackComponent& getOwner() const noexcept { return owner; }

private:
    TrackComponent& owner;
    int mouseDownX = 0, mouseDownY = 0;
    int scrollAtMouseDown = 0;
    int anchorY = 0;
    VOKA::Array<int> highlightedNotes;
    double proportionAtMouseDown = 1.0;
    double anchoredOffset = 0.0;
    VOKA::Colour highlightColour { 0xffffffffu }, keyColour { 0xff000000u };
    VOKA::String label;
    int labelY = -1;

    int ownerOffsetY() const;
    int getGuideChannel() const;
    void highlightNoteAt(int y);
    void toggleNotesOfPitch(int note);
};
