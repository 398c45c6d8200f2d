/*
 * Draws the play or stop shape of a media preview and hands clicks to the preview that contains
 * it. The shape follows the shared play head, not the button's own clicks, so playback started or
 * stopped elsewhere shows here too. A timer polls the play head and repaints only when its state
 * differs from the one last drawn.
 */
#include "ui/MediaPreviewButt.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "playback/PlayHead.h"
#include "ui/MediaPreviewComponent.h"

#include <algorithm>

using namespace VOKA;

namespace
{
/** Fits a 100 x 100 shape into the area, centred, proportions kept. */
AffineTransform fitInto(float x, float y, float w, float h)
{
    // The shorter side sets the scale: an area of 60 x 40 gives 0.4, a 40 pixel shape, and 10
    // pixels of margin left and right.
    const float scale = std::min(w, h) / 100.0f;
    return AffineTransform()
        .scaled(scale, scale)
        .translated(x + (w - 100.0f * scale) * 0.5f, y + (h - 100.0f * scale) * 0.5f);
}
} // namespace

MediaPreviewButt::MediaPreviewButt() : StandardButton("play", Colour(0xffffffffu), "start/stop playing this preview")
{
    addShortcut(32, 0);
    startTimer(refreshMs);
}

MediaPreviewButt::~MediaPreviewButt() { stopTimer(); }

void MediaPreviewButt::clicked()
{
    // The button has to be a direct child of the preview; under another parent a click starts
    // nothing.
    if (auto* preview = dynamic_cast<MediaPreviewComponent*>(getParentComponent()))
        preview->play(true);
    // Polls at once, so that the shape need not wait for the next tick.
    timerTick();
}

void MediaPreviewButt::timerTick()
{
    const bool playing = PlayHead::getInstance()->isPlaying();
    if (playing != showsPlaying)
    {
        showsPlaying = playing;
        repaint();
    }
}

void MediaPreviewButt::paintButton(GraphicsContext& g, bool isMouseOver, bool isButtonDown)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour(Colour(0xff008000u).withAlpha(0.2f));
    g.fillRect(0.0f, 0.1f * h, w, 0.75f * h);
    g.setColour(Colour::greyLevel(0.4f));
    g.drawRect(0, (int) (0.1f * h), getWidth(), (int) (0.75f * h), 1);

    Path p;
    Colour c;
    if (showsPlaying)
    {
        p.addRectangle(0.0f, 0.0f, 100.0f, 100.0f);
        c = Colour(0xff8b0000u);
    }
    else
    {
        p.addTriangle(0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
        c = Colour(0xff008000u);
    }

    if (isMouseOver)
        c = c.brighter(0.4f);

    const float shift = isButtonDown ? 1.0f : 0.0f;
    g.setColour(c);
    g.fillPath(p, fitInto(0.2f * w + shift, 0.1f * h + shift, 0.6f * w, 0.8f * h));
}
