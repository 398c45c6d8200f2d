/*
 * Draws a vertical fader for the shared preview level and sets that level while it is dragged. The
 * level is read from the setting on construction and again after each drag step, so a change made
 * elsewhere in between does not show.
 */
#include "ui/MediaPreviewVol.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"

#include <algorithm>

using namespace VOKA;

MediaPreviewVol::MediaPreviewVol() : Component("preview volume"), volumeDb(getPreviewVolumeDb())
{
    setRepaintOnMouseMoves(true);
}

MediaPreviewVol::~MediaPreviewVol() = default;

String MediaPreviewVol::getTipText() { return "preview volume$previewvolumecontrol"; }

void MediaPreviewVol::paint(GraphicsContext& g)
{
    const int W = getWidth(), H = getHeight();
    g.setColour(SchemeColours::filterBackground.withAlpha(0.6f));
    g.fillAll();

    const float p = dbToVolumeFaderPosition(volumeDb);
    // Position 1 is at the top: with a height of 103, a position of 0.25 puts the level line at y
    // 75 and fills the 25 pixels under it.
    const float y = (float) (H - 3) * (1.0f - p);

    g.setColour(isMouseOverOrDragging() ? Colour(0xffffffffu).withAlpha(0.3f) : Colour(0xff000000u).withAlpha(0.1f));
    g.fillRect(1.0f, y + 1.0f, (float) (W - 2), (float) (H - 3) - y);
    g.setColour(Colour(0xff000000u));
    g.fillRect(1.0f, y + 1.0f, (float) (W - 2), 2.0f);
    g.setColour(Colour::greyLevel(0.4f));
    g.drawRect(0, 0, W, H, 1);
}

void MediaPreviewVol::mouseDrag(const MouseEvent& e)
{
    // a fader of 5 pixels or less has no travel to divide by
    const int travel = getHeight() - 5;
    if (travel <= 0)
        return;

    // With a height of 105 the travel is 100: y 20 gives 0.8, while y 95 gives 0.05 and is raised
    // to 0.2.
    const float p = std::clamp((float) (travel - e.y) / (float) travel, lowestPosition, highestPosition);
    setPreviewVolumeDb(volumeFaderPositionToDb(p), true);
    // the setting keeps -50 .. +3 dB: the fader shows what is heard
    volumeDb = getPreviewVolumeDb();
    repaint();
}
