/*
 * Paints the time ruler with its fades, grid lines, labels and numbered markers, and turns mouse
 * drags into moving the cursor, zooming or panning the view. The press chooses between working on
 * the cursor and working on the view, and the drag and release follow that choice. Sizes set in
 * resized, above all the label width and the tempo bar's height, feed the painting. Changes of the
 * edit, the view or the colours need a repaint to show, as the picture is kept as an image.
 */
#include "ui/edit/TimeBar.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/TimeCodeGridIterator.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TempoBar.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

TimeBar::TimeBar(Edit& e) : TimeWindow(e)
{
    setName("time bar");
    setOpaque(true);
    // The grid, labels, fades and markers are costly to draw, and the bar is
    // painted again whenever the cursor line or a drag passes over it: it is
    // kept as an image, which only a repaint of the bar itself throws away.
    setCachedToImage(true);
    tempoBar = std::make_unique<TempoBar>(*this, e);
    addChildComponent(tempoBar.get());
    tempoBar->setVisible(true);
}

TimeBar::~TimeBar()
{
    stopTimer();
    // The tempo bar holds a reference to this bar, so it goes while this object is still whole.
    tempoBar.reset();
}

void TimeBar::viewRangeChanged() { repaint(); }

void TimeBar::editChanged() { repaint(); }

void TimeBar::lookChanged() { repaint(); } // the scheme's colours are in the image

String TimeBar::getTipText()
{
    return "drag to move the cursor or viewport; <pc>right-button-drag</pc><mac>ctrl-drag</mac> to zoom$timebar";
}

// The repaint comes 600 ms later; timerTick stops the timer first, so it does not repeat.
void TimeBar::repaintSoon() { startTimer(600); }

void TimeBar::timerTick()
{
    stopTimer();
    repaint();
}

void TimeBar::resized()
{
    tempoBar->setBoundsRelative(0.0f, 0.0f, 1.0f, 0.33f);
    const int h = getHeight() - tempoBar->getHeight();
    // Labels take half the height below the tempo bar, at most 15: 26 pixels give 13, 40 give 15.
    // The width must be measured after the height and scale are set, since paintGrid spaces the
    // labels by it.
    labelFont.setHeight(std::min(0.5f * h, 15.0f));
    labelFont.setHorizontalScale(0.85f);
    labelWidth = labelFont.getStringWidth("00:00:00.000");
}

void TimeBar::showQuantiseLevel(bool show, int ms)
{
    // The strip window is found by climbing the parents; with none above, the call does nothing.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* sw = dynamic_cast<StripWindow*>(p))
        {
            sw->showQuantiseLevel(show, ms);
            return;
        }
}

void TimeBar::mouseEnter(const MouseEvent&) { showQuantiseLevel(true, 5000); }

void TimeBar::mouseExit(const MouseEvent&) { showQuantiseLevel(false, 0); }

//==============================================================================
bool TimeBar::isNearCursor() const
{
    const auto mods = ModifierKeys::getCurrentModifiers();
    // Shift or Alt counts as near wherever the pointer is. mouseDown applies the same rule, so the
    // pointer's shape tells beforehand what a plain press will do.
    return std::abs(getMouseX() - timeToX(getCursorTime())) <= 19 || mods.isShiftDown() || mods.isAltDown();
}

void TimeBar::mouseDown(const MouseEvent& e)
{
    // The cursor may be scrolled out of sight, so the zoom drag is given the nearest time inside
    // the view.
    const double cursor = std::clamp(getCursorTime(), edit.getViewStart(), edit.getViewEnd());
    beginZoomDrag(e.x, cursor);
    const bool near = std::abs(e.x - timeToX(getCursorTime())) <= 19 || e.mods.isShiftDown() || e.mods.isAltDown();
    // A popup press leaves the cursor alone even when right on it, which keeps that button free
    // for zooming and the menu.
    cursorMode = near && !e.mods.isPopupMenu();

    if (cursorMode)
    {
        setUnboundedMouse(true, false);
        beginCursorDrag(e.x, false);
        viewLengthAtPress = edit.getViewEnd() - edit.getViewStart();
    }
    else
    {
        setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
    }
}

void TimeBar::mouseDrag(const MouseEvent& e)
{
    if (cursorMode)
    {
        dragCursorTo(e.x, e.mods.isCommandDown() || e.mods.isCtrlDown());

        // Only the distance outside the bar counts, negative above and positive below, so small
        // vertical movements within the bar do not zoom.
        const int d = e.y < 0 ? e.y : (e.y >= getHeight() ? e.y - getHeight() : 0);
        if (d != 0 && viewLengthAtPress > 0.0)
        {
            // The width comes from the length at the press, not the current one, so repeated drag
            // events do not compound. 100 pixels above the bar doubles the view, 100 below halves
            // it.
            const double width = viewLengthAtPress * std::pow(2.0, -0.01 * d);
            const double cursor = getCursorTime();
            const double left = edit.getViewStart(), right = edit.getViewEnd();
            // The cursor keeps its share of the view's width: in a view from 0 to 10 with the
            // cursor at 4, f is 0.4, and a width of 20 gives -4 to 16. An empty view would divide
            // by zero, so it takes the middle.
            const double f = right > left ? (cursor - left) / (right - left) : 0.5;
            edit.setViewRange(cursor - width * f, cursor + width * (1.0 - f), true);
        }
    }
    else if (e.mods.isPopupMenu() || e.mods.isAltDown())
    {
        zoomDrag(e.x);
    }
    else
    {
        panDrag(e.x);
    }
}

void TimeBar::mouseUp(const MouseEvent& e)
{
    if (cursorMode)
    {
        endCursorDrag(e.x, e.mods.isCommandDown() || e.mods.isCtrlDown());
        setUnboundedMouse(false, false);
    }
    cursorMode = false;
    setMouseCursor(MouseCursor(MouseCursor::horizontalResizeCursor));

    // A popup drag zooms, so the menu is kept for a press and release that count as a click.
    if (e.mods.isPopupMenu() && e.mouseWasClicked())
        edit.showTimecodeMenu(true);
}

MouseCursor TimeBar::getMouseCursor()
{
    // Nearness is frozen while a button is down, so the shape does not flip during a drag.
    if (!Component::isMouseButtonDownAnywhere())
        nearCursor = isNearCursor();
    return MouseCursor(nearCursor ? MouseCursor::moveCursor : MouseCursor::grabbingHandCursor);
}

//==============================================================================
void TimeBar::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::mainBackground);
    paintFades(g);
    paintGrid(g);

    const int w = getWidth(), h = getHeight();
    // Counting down draws marker 0 last, so lower numbers lie on top where markers overlap.
    for (int m = 10; --m >= 0;)
    {
        bool isSet = false;
        const double t = edit.getMarker(m, isSet);
        if (!isSet)
            continue;
        const float x = (float) timeToXExact(t);
        // The margin of 10 pixels keeps markers just past an edge partly drawn, and the negated
        // test also skips a NaN position.
        if (!(x > -10.0f && x < w + 10.0f))
            continue;
        Path triangle;
        triangle.addTriangle(x - 0.2f * h, 0.35f * h, x + 0.2f * h, 0.35f * h, x, 0.9f * h);
        g.setColour(SchemeColours::mainBackground.blendedOver(Colour(0xffffff00u).withAlpha(0.55f)));
        g.fillPath(triangle, AffineTransform());
        g.setColour(Colour(0xff000000u));
        g.setFont(0.35f * h, 0);
        const int box = (int) std::lround(0.35 * h);
        g.drawText(String(m), (int) std::lround(x) - 5, box, 10, box, Justification::centred, false);
    }
}

void TimeBar::paintFades(GraphicsContext& g)
{
    const int h = getHeight();
    const float top = (float) tempoBar->getBottom() + 1.0f;
    // A gain of 0 lies at top + a, 2 pixels above the bottom, and a gain of 1 at top. With a
    // height of 38 and the tempo bar ending at 13, the curve runs between 36 and 14.
    const float a = h - 2 - top;
    g.setColour(SchemeColours::mainBackground.brighter(0.4f));

    auto strokeCurve = [&](float x0, float x1, int type, bool fadeIn) {
        if (type == 1)
        {
            if (fadeIn)
                g.drawLine(x0, top + a, x1, top, 1.5f);
            else
                g.drawLine(x0, top, x1, top + a, 1.5f);
            return;
        }
        Path p;
        // Steps are 4% of the width but at least 3 pixels: 8 for a fade 200 wide, 3 for one 50
        // wide. The steps can miss the far end, so a last lineTo after each loop reaches it
        // exactly.
        const float s = std::max(3.0f, 0.04f * (x1 - x0));
        if (fadeIn)
        {
            p.startNewSubPath(x0, (float) h);
            for (float x = x0; x < x1; x += s)
                p.lineTo(x, top + a - a * getFadeCurveGain((x - x0) / (x1 - x0), type));
            p.lineTo(x1, top);
        }
        else
        {
            p.startNewSubPath(x1, (float) h);
            // The fade-out is walked from its right end, with the gain measured from there, which
            // mirrors the fade-in.
            for (float x = x1; x > x0; x -= s)
                p.lineTo(x, top + a - a * getFadeCurveGain((x1 - x) / (x1 - x0), type));
            p.lineTo(x0, top);
        }
        g.strokePath(p, PathStroke(1.5f, PathStroke::mitered, PathStroke::butt), AffineTransform());
    };

    if (edit.getMasterFadeIn() > 0.0)
    {
        const float x0 = (float) timeToXExact(0.0), x1 = (float) timeToXExact(edit.getMasterFadeIn());
        if (x1 > g.getClipLeft() - 4 && x1 > x0)
            strokeCurve(x0, x1, edit.getMasterFadeInType(), true);
    }
    if (edit.getMasterFadeOut() > 0.0)
    {
        const double len = edit.getLength();
        const float x1 = (float) timeToXExact(len), x0 = (float) timeToXExact(len - edit.getMasterFadeOut());
        if (x0 < g.getClipRight() + 4 && x1 > x0)
            strokeCurve(x0, x1, edit.getMasterFadeOutType(), false);
    }
}

void TimeBar::paintGrid(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    const int rulerHeight = h - tempoBar->getHeight();
    const Colour ground = SchemeColours::mainBackground;
    // a guard against a degenerate grid: no more lines than a few per pixel
    const int maxLines = 4 * std::max(1, w) + 64;

    // The huge start value lets a level with no measured gap pass as wide enough for labels.
    int smallest[8];
    std::fill(std::begin(smallest), std::end(smallest), 1 << 30);
    float previousX[8];
    std::fill(std::begin(previousX), std::end(previousX), -1.0e9f);

    {
        TimeCodeGridIterator it(edit, xToTime(-labelWidth - 1));
        for (int n = 0; n < maxLines; ++n)
        {
            const double t = it.next();
            const float x = (float) timeToXExact(t);
            if (x >= w)
                break;
            // A line of level L counts for each level up to L, so smallest[l] is the least gap
            // between lines of level l or higher. This pass covers the whole width and not just
            // the clip, so a partial paint chooses the same label level.
            const int L = std::max(0, it.getLineLevel());
            if (L < 8)
                for (int l = 0; l <= L; ++l)
                {
                    if (previousX[l] > 0.0f)
                        smallest[l] = std::min(smallest[l], (int) (x - previousX[l]));
                    previousX[l] = x;
                }
            const int len = std::min(2 * L + 5, rulerHeight / 2);
            g.setColour(ground.blendedOver(Colour(0xff000000u).withAlpha(std::min(1.0f, 0.15f * L + 0.2f))));
            g.fillRect((int) x, h - len, 1, len);
        }
    }

    // The lowest level whose lines leave room for a label wins. With a label width of 70 and least
    // gaps of 20 at level 0 and 80 at level 1, labels start at level 1; if levels 0 to 3 are all
    // too tight, they start at 4.
    int labelLevel = 4;
    for (int l = 0; l < 4; ++l)
        if (smallest[l] > labelWidth)
        {
            labelLevel = l;
            break;
        }

    // Text runs to the right of its line, so the pass starts one label width before the clip to
    // catch labels that reach into it.
    TimeCodeGridIterator it(edit, xToTime(g.getClipLeft() - labelWidth - 1));
    for (int n = 0; n < maxLines; ++n)
    {
        const double t = it.next();
        const float x = (float) timeToXExact(t);
        if (x >= g.getClipRight())
            break;
        const int L = std::max(0, it.getLineLevel());
        if (L < labelLevel)
            continue;
        const int len = std::min(2 * L + 5, rulerHeight / 2);
        g.setColour(ground.blendedOver(Colour(0xff000000u).withAlpha(std::min(1.0f, 0.25f * (L - labelLevel) + 0.5f))));
        g.fillRect((int) x, h - len, 1, len);

        Font f(labelFont);
        // Labels shrink by 8% for each level below 5: level 3 is drawn at 0.84 of the full height,
        // level 5 and above at full height.
        const float scale = std::min(1.0f, 1.0f - 0.08f * (5 - L));
        f.setHeight(labelFont.getHeight() * std::max(0.3f, scale));
        g.setFont(f);
        g.drawSingleLineText(it.getLabel(), (int) x, h - len - 3);
    }
}
