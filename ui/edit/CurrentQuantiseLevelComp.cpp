/*
 * Draws a callout with the edit's snap description and hides itself at the first timer tick. The
 * timer is not started here, so whoever shows the callout has to start it too.
 */
#include "ui/edit/CurrentQuantiseLevelComp.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"

using namespace VOKA;

CurrentQuantiseLevelComp::CurrentQuantiseLevelComp(Edit& e) : Component("snap resolution"), edit(e)
{
    setAlwaysOnTop(true);
    setReceivesMouseClicks(false);
}

CurrentQuantiseLevelComp::~CurrentQuantiseLevelComp() { stopTimer(); }

void CurrentQuantiseLevelComp::paint(GraphicsContext& g)
{
    const String s = edit.getSnapTypeDescription();
    if (s.isEmpty())
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    const String text = "snap resolution: " + s;
    const Font font(14.0f, 0);
    const float tw = (float) (font.getStringWidth(text) + 16);

    // The box starts 12 pixels down and is the text plus 8 pixels either side wide. The pointer
    // rises from it to the top edge, with its base between 0.12 and 0.18 of the component's width,
    // which is independent of the text.
    Path p;
    p.startNewSubPath(0.15f * w, 0.0f);
    p.lineTo(0.18f * w, 12.0f);
    p.lineTo(tw, 12.0f);
    p.lineTo(tw, h - 1.0f);
    p.lineTo(0.0f, h - 1.0f);
    p.lineTo(0.0f, 12.0f);
    p.lineTo(0.12f * w, 12.0f);
    p.closeSubPath();

    g.setColour(SchemeColours::mainBackground.withMultipliedAlpha(0.9f));
    g.fillPath(p, AffineTransform());
    g.setColour(Colour(0xff000000u));
    g.setFont(font);
    g.drawText(text, 8, 12, getWidth(), getHeight() - 12, Justification::centredLeft, true);
    g.setOpacity(0.5f);
    g.strokePath(p, PathStroke(0.5f, PathStroke::mitered, PathStroke::butt), AffineTransform());
}

void CurrentQuantiseLevelComp::timerTick()
{
    setVisible(false);
    stopTimer();
}
