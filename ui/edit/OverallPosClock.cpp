/*
 * Shows the visible part of an edit as a box on a bar and scrolls the view when the bar is
 * dragged. Changes of edit, view range or size lead to updateFractions(), which stores the view's
 * ends as fractions of the length for paint() and isPartHidden(). A drag does not move the box
 * itself: it sets the edit's view range, and the listener callback brings the new fractions back.
 */
#include "ui/edit/OverallPosClock.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "playback/TransportControl.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

OverallPosClock::OverallPosClock() : Component("overall position")
{
    setOpaque(true);
    // paint() uses stronger colours under the mouse, so entering and leaving must repaint.
    setRepaintOnMouseMoves(true);
}

OverallPosClock::~OverallPosClock()
{
    // The edit must still exist here; call setEdit(nullptr) before deleting an edit that is still
    // set.
    if (edit != nullptr)
        edit->removeEditListener(this);
}

void OverallPosClock::setEdit(Edit* newEdit)
{
    if (newEdit == edit)
        return;
    if (edit != nullptr)
        edit->removeEditListener(this);
    edit = newEdit;
    if (edit != nullptr)
    {
        edit->addEditListener(this, true);
        updateFractions();
    }
}

String OverallPosClock::getTipText()
{
    return "shows the part of the edit currently visible - drag to scroll through the edit$overallposcomponent";
}

// The minimum also keeps the divisions by this length away from zero for an empty edit.
double OverallPosClock::getLength() const { return edit != nullptr ? std::max(edit->getLength(), 10.0) : 10.0; }

void OverallPosClock::updateFractions()
{
    if (edit == nullptr)
        return;
    // With a length of 40 s and a view from 10 s to 30 s the fractions are 0.25 and 0.75. The
    // clamp matters when the view reaches past the end of the edit.
    const double L = getLength();
    startFraction = (float) std::clamp(edit->getViewStart() / L, 0.0, 1.0);
    endFraction = (float) std::clamp(edit->getViewEnd() / L, 0.0, 1.0);
    repaint();
}

void OverallPosClock::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::mainBackground);
    if (!isPartHidden())
        return;

    const int w = getWidth(), h = getHeight();
    const bool over = isMouseOverOrDragging();
    g.setColour(SchemeColours::mainBackground.blendedOver(Colour(0xffffffffu).withAlpha(over ? 0.4f : 0.15f)));
    g.fillRect(0, (int) std::lround(0.4 * h), w, (int) std::lround(0.2 * h));
    g.setColour(Colour(0xff008000u).withAlpha(over ? 0.7f : 0.25f));
    g.drawRect((int) std::lround(w * startFraction), (int) std::lround(0.2 * h),
               (int) std::lround(w * (endFraction - startFraction)), (int) std::lround(0.6 * h), 2);
}

void OverallPosClock::mouseDown(const MouseEvent& e)
{
    if (edit == nullptr)
        return;
    // Taken at every press: a zoom while the button is held can hide part
    // of the edit, and the drag then scrolls from where this press found it.
    viewStartAtMouseDown = edit->getViewStart();
    auto* transport = TransportControl::getInstance();
    cursorAtMouseDown = transport != nullptr ? transport->getCursorPosition() : edit->getCursorPosition();
    if (isPartHidden())
        mouseDrag(e);
}

// Works from the values saved at the press, not from the last move, so rounding does not add up.
// The bar's width stands for the whole length: 20 pixels on a 200 pixel bar move a 100 s edit by
// 10 s.
void OverallPosClock::mouseDrag(const MouseEvent& e)
{
    if (edit == nullptr || !isPartHidden() || getWidth() <= 0)
        return;
    const double L = getLength();
    double d = (e.x - e.getMouseDownX()) / (double) getWidth() * L;
    // Lets the view start at most 10 s past the end: at length 100 s, a press at 95 s plus a drag
    // of 30 s is cut to 15 s.
    if (viewStartAtMouseDown + d > L + 10.0)
        d = L + 10.0 - viewStartAtMouseDown;

    const double width = edit->getViewEnd() - edit->getViewStart();
    const bool follow = edit->isScrollWhenPlaying();
    edit->setViewRange(viewStartAtMouseDown + d, viewStartAtMouseDown + d + width, follow);
    if (follow)
        if (auto* transport = TransportControl::getInstance())
            transport->setCursorPosition(cursorAtMouseDown + d, UserSettings::getInstance()->getSnapCursor(), false);
}
