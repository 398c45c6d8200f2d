/*
 * Provides two property rows for a tempo setting: one picks a time signature from popup menus, the
 * other works out a tempo from mouse clicks. The time signature travels as text such as "3/4"
 * through the row's value, parsed in refresh and written back after a click. The tapped tempo
 * stays in the row until the apply button writes it to the setting as an undoable change. Mouse
 * handlers change the state and ask for a repaint, and paint only reads it.
 */
#include "model/TempoPropertyComponents.h"

#include "library/core/Time.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "ui/StandardButton.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

//==============================================================================
TimeSigComp::TimeSigComp(const Array<Selectable*>& items)
    : LabeledPropertyComponent("time signature", "sets the time signature", items)
{
    refresh();
}

TimeSigComp::~TimeSigComp() = default;

// Both paint and getCellAt measure from cellsX, so the drawn cells and the clickable ones stay
// aligned.
void TimeSigComp::resized() { cellsX = getLabelWidth() + 8; }

int TimeSigComp::getCellAt(int x) const noexcept
{
    // Needed before the division, which rounds towards zero: a point just left of the cells would
    // otherwise count as cell 0.
    if (x < cellsX)
        return -1;

    // With cellsX at 100 and cells 20 wide, x = 145 gives 45 / 20 = 2, the denominator. The slash
    // in cell 1 and anything past cell 2 give -1.
    const int cell = (x - cellsX) / cellWidth;
    return cell == 0 || cell == 2 ? cell : -1;
}

void TimeSigComp::paint(GraphicsContext& g)
{
    const int h = getHeight();

    g.setColour(SchemeColours::labelledPropertyBackground);
    g.fillRect(0, 0, getWidth(), h);

    g.setColour(Colours::black);
    g.setFont(std::min(0.6f * (float) h, 15.0f), Font::plain);
    g.drawTextFitted("time sig.", 2, 0, std::max(0, cellsX - 4), h, Justification(Justification::centredLeft), 1, 0.5f);

    g.setFont(0.7f * (float) h, Font::plain);
    const String cells[] = { String(numerator), "/", String(denominator) };

    for (int i = 0; i < 3; ++i)
    {
        // The mouse handlers store only -1, 0 or 2 here, so the slash is not highlighted by them.
        if (i == cellUnderMouse)
        {
            g.setColour(SchemeColours::textHighlight);
            g.fillRect(cellsX + i * cellWidth, 0, cellWidth, h);
        }

        g.setColour(Colours::black);
        g.drawText(cells[i], cellsX + i * cellWidth, 0, cellWidth, h, Justification(Justification::centred), false);
    }
}

void TimeSigComp::mouseMove(const MouseEvent& e)
{
    const int cell = getCellAt(e.x);

    // Repaints when the mouse enters another cell, not on every move.
    if (cell != cellUnderMouse)
    {
        cellUnderMouse = cell;
        repaint();
    }
}

void TimeSigComp::mouseExit(const MouseEvent&)
{
    cellUnderMouse = -1;
    repaint();
}

void TimeSigComp::mouseDown(const MouseEvent& e)
{
    const int cell = getCellAt(e.x);
    // The menus run the message loop, whose panel rebuild may delete this row.
    const ComponentHandle<> self(this);

    if (cell == 0)
    {
        StandardPopupMenu menu;
        // Each item's id is the number it stands for, so the menu's result can be used directly;
        // ids start at 1 because 0 means nothing was chosen.
        for (int n = 1; n <= 16; ++n)
            menu.addItem(n, String(n), true, n == numerator);

        const int chosen = menu.show();
        // No member may be touched after the menu returns until this check has passed.
        if (!self.isAlive())
            return;
        if (chosen > 0)
            numerator = chosen;
    }
    else if (cell == 2)
    {
        StandardPopupMenu menu;
        for (int d : { 2, 4, 8, 16, 32 })
            menu.addItem(d, String(d), true, d == denominator);

        const int chosen = menu.show();
        if (!self.isAlive())
            return;
        if (chosen > 0)
            denominator = chosen;
    }

    // Both numbers are written together, so picking 6 over a denominator of 8 sets "6/8". A
    // dismissed menu writes the pair unchanged.
    setValue(String(numerator) + "/" + String(denominator));
}

void TimeSigComp::refresh()
{
    const String value(getValue());
    const int slash = value.indexOfChar('/');

    // "3/4" has its slash at 1, giving "3" and "4". Text without a slash leaves the previous
    // numbers in place.
    if (slash >= 0)
    {
        numerator = value.substring(0, slash).trim().toInt();
        denominator = value.substring(slash + 1).trim().toInt();
    }

    repaint();
}

//==============================================================================
TapTempoComp::TapTempoComp(TempoSetting* s, const Array<Selectable*>& items)
    : PropertyComponent("tap tempo", "allows a tempo to be set by 'tapping'", items), setting(s)
{
    applyButton =
        new StandardButton("apply", SchemeColours::actionButton, "click to use the tempo you've just tapped out");
    addChildComponent(applyButton);
    // Stays hidden until tap() has a tempo to offer.
    applyButton->setVisible(false);
    applyButton->addActionListener(this);
}

TapTempoComp::~TapTempoComp()
{
    // The listener must be removed first, as deleteAllChildren deletes the button.
    applyButton->removeActionListener(this);
    deleteAllChildren();
}

void TapTempoComp::resized()
{
    const double w = getWidth(), h = getHeight();
    // A row of 200 by 20 puts the button at x 160, y 1, with size 38 by 18.
    applyButton->setBounds((int) std::lround(0.8 * w), (int) std::lround(0.05 * h), (int) std::lround(0.19 * w),
                           (int) std::lround(0.9 * h));
}

String TapTempoComp::getText() const
{
    // Nine significant digits hide the binary remainder of the rounding in tap(), so 98.35 prints
    // as such and 120 without decimals.
    if (tappedBpm > 0.0)
        return "tapped tempo = " + String::format("%.9g", tappedBpm) + " bpm";

    if (taps.size() > 0)
        return "keep tapping!";

    return "click here to tap out a tempo!";
}

void TapTempoComp::paint(GraphicsContext& g)
{
    // The highlight is a translucent fill colour; as text it is drawn solid.
    g.setColour(isMouseOver() ? SchemeColours::textHighlight.withAlpha(1.0f) : SchemeColours::propertyPanelText);
    g.setFont(std::min(15.0f, 0.6f * (float) getHeight()), Font::plain);

    const int width = applyButton->isVisible() ? (int) (getWidth() * 0.9) : getWidth();
    g.drawTextFitted(getText(), 0, 0, width, getHeight(), Justification(Justification::centred), 1, 0.5f);
}

void TapTempoComp::tap()
{
    const int64 now = Time::currentTimeMillis();
    // With no earlier tap, last is 0 and the interval is the clock's low 32 bits, nearly always
    // far above 3 seconds, so a first tap normally takes the slow branch below.
    const int64 last = taps.size() > 0 ? taps.getLast() : 0;

    // The counter's low 32 bits, as the interval is measured on them.
    const uint32 interval = (uint32) now - (uint32) last;
    const double instant = 60.0 / (interval * 0.001);

    // 260 bpm is about 231 ms between taps. A faster tap is not stored, so the next interval still
    // counts from the last accepted one. Two taps in the same millisecond divide by zero, giving
    // infinity, and end here too.
    if (instant >= 260.0)
    {
        repaint(); // too fast to be meant
        return;
    }

    // A gap of 3 seconds or more starts a new series, with this tap as its first.
    if (instant <= 20.0)
    {
        tappedBpm = 0.0;
        applyButton->setVisible(false);
        taps.clear();
    }
    else
    {
        // The new tap is not stored yet, so taps.size() equals the number of intervals since the
        // first one. Taps at 0, 500 and 1000 ms and now at 1500 give 1500 / 3 = 500 ms, or 120
        // bpm. The empty case avoids dividing by zero.
        if (taps.size() == 0)
            tappedBpm = instant;
        else
            tappedBpm = 60000.0 / (double) ((now - taps.getFirst()) / taps.size());

        tappedBpm = std::round(tappedBpm * 100.0) * 0.01;
        applyButton->setVisible(true);
    }

    taps.add(now);

    // At most ten taps are kept, so the average follows a tapper whose speed drifts.
    if (taps.size() > 10)
        taps.remove(0);

    repaint();
}

void TapTempoComp::mouseDown(const MouseEvent&) { tap(); }

void TapTempoComp::mouseUp(const MouseEvent&) { repaint(); }

void TapTempoComp::actionCallback(const String&)
{
    if (!(tappedBpm > 20.0 && tappedBpm < 300.0) || setting == nullptr)
        return;

    if (auto* edit = setting->getLiveEdit())
    {
        auto& um = edit->getUndoManager();
        // Opening a transaction before and after the change keeps it apart from its neighbours, so
        // one undo takes back just this tempo.
        um.beginNewTransaction(String());
        setting->setBpm(tappedBpm, &um);
        um.beginNewTransaction(String());
    }
}
