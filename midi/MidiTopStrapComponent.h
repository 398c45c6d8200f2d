#pragma once

#include "library/graphics/Colour.h"
#include "library/gui/Component.h"

class MidiClip;
class MidiStrip;

/** The 12-pixel band along the top of a MIDI strip in editing mode: names
    the lane the strip edits, and is where a click selects the clip, since
    everything below it belongs to the editing tools. */
class MidiTopStrapComponent : public VOKA::Component
{
public:
    explicit MidiTopStrapComponent(MidiClip& clip);
    ~MidiTopStrapComponent() override;

    /** "edit mode: " and the lane's name. */
    static VOKA::String getLaneText(int laneType);
    /** A pale tint of the clip's colour as it was when the strap was made. */
    VOKA::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    MidiClip& clip;
    VOKA::Colour backgroundColour;
};
