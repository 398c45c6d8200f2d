/*
 * Lays a pale veil with an italic "(frozen)" label over its own bounds and passes a press on to
 * the track row that holds it.
 */
#include "ui/edit/FrozenTrackCover.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "ui/edit/TrackComponent.h"

#include <algorithm>

using namespace VOKA;

FrozenTrackCover::FrozenTrackCover() : Component("frozen cover") { setAlwaysOnTop(true); }

void FrozenTrackCover::paint(GraphicsContext& g)
{
    g.fillAll(Colour(0xffffffffu).withAlpha(0.25f));
    g.setColour(Colour(0xff000000u));
    g.setFont(std::min(0.9f * getHeight(), 11.0f), Font::italic);
    g.drawText("(frozen)", 0, 0, getWidth(), getHeight(), Justification::centred, true);
}

void FrozenTrackCover::mouseDown(const MouseEvent& e)
{
    // Under a parent that is not a TrackComponent the cast gives null and the press does nothing.
    if (auto* row = dynamic_cast<TrackComponent*>(getParentComponent()))
        row->selectFromClick(e.mods);
}
