/*
 * Paints the tempo sections across the visible time range and turns mouse input into a selection,
 * a drag of a section boundary or a menu command. The mouse handlers first settle which change,
 * then which section, lies under the pointer; the order matters because the second depends on the
 * first. Painting, the pointer's shape and the press all read that shared state. During a drag the
 * sequence is left alone: a preview time stands in for the real boundary until the release writes
 * the move through the undo manager.
 */
#include "ui/edit/TempoBar.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/TimeCodeFormat.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/edit/TimeBar.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

TempoBar::TempoBar(TimeBar& bar, Edit& e)
    : Component("tempo bar"), timeBar(bar), edit(e),
      colour(SchemeColours::mainBackground.blendedOver(Colour(0xffadd8e6u).withAlpha(0.1f)))
{
    if (mainWindow != nullptr)
        mainWindow->ChangeBroadcaster::addListener(this);
}

TempoBar::~TempoBar()
{
    if (mainWindow != nullptr)
        mainWindow->ChangeBroadcaster::removeListener(this);
}

String TempoBar::getTipText()
{
    return "shows the tempo at this point - click to change the tempo/time signature$tempobar";
}

// The repaint comes when a tempo setting was selected before or is selected now, so going from one
// section to another redraws both outlines, while selections of other objects cost nothing. The
// first selected object alone decides.
void TempoBar::selectionChanged(void*)
{
    const bool was = tempoSelected;
    tempoSelected = mainWindow != nullptr && mainWindow->getNumSelected() > 0
                    && dynamic_cast<TempoSetting*>(mainWindow->getSelected(0)) != nullptr;
    if (was || tempoSelected)
        repaint();
}

//==============================================================================
void TempoBar::findHoveredChange(int x)
{
    // The reach of 3 pixels is turned into a duration, so it stays the same on screen whatever the
    // zoom. Index 0 can be found as well; the callers test for an index above 0 because the first
    // change cannot be dragged.
    hoveredChange = -1;
    const double t = timeBar.xToTime(x);
    const double near = timeBar.pixelsToDuration(3);
    const auto& seq = edit.getTempoSequence();
    for (int i = 0; i < seq.getNumTempos(); ++i)
        if (std::abs(seq.getTempo(i)->startTime - t) <= near)
        {
            hoveredChange = i;
            break;
        }
}

void TempoBar::updateHover(int x)
{
    const double t = timeBar.xToTime(x);
    TempoSetting* now = nullptr;
    // A section counts as hovered only where no draggable change is near, which makes a press
    // either a grab or a selection. Times before zero belong to no section.
    if (hoveredChange <= 0 && t >= 0.0)
        now = edit.getTempoSequence().getTempoAt(t);
    if (now != hoveredTempo.get())
    {
        hoveredTempo = now;
        repaint();
    }
}

void TempoBar::mouseMove(const MouseEvent& e)
{
    if (contains(e.x, e.y))
    {
        findHoveredChange(e.x);
        updateHover(e.x);
    }
}

void TempoBar::mouseEnter(const MouseEvent& e) { mouseMove(e); }

void TempoBar::mouseExit(const MouseEvent& e)
{
    hoveredChange = -1;
    hoveredTempo = nullptr;
    updateHover(e.x);
    repaint();
}

void TempoBar::mouseDown(const MouseEvent& e)
{
    dragged = false;
    // A popup press grabs no change, even right on top of one, so updateHover finds the section
    // there and the press selects it before the menu opens on release.
    if (e.mods.isPopupMenu())
        hoveredChange = -1;
    else
        findHoveredChange(e.x);
    updateHover(e.x);

    draggedChange = hoveredChange > 0 ? edit.getTempoSequence().getTempo(hoveredChange) : nullptr;
    // Starting the preview at the change's own time makes a release without movement come out as a
    // shift of 0 beats.
    if (draggedChange != nullptr)
        dragTime = draggedChange->startTime;

    if (hoveredChange <= 0 && hoveredTempo != nullptr && mainWindow != nullptr)
        mainWindow->selectWithModifiers(hoveredTempo.get(), e.mods.getRawFlags());
}

void TempoBar::mouseDrag(const MouseEvent& e)
{
    const int i = findDraggedChange();
    if (i <= 0)
        return;
    dragTime = placeDraggedChange(i, timeBar.xToTime(e.x));
    dragged = true;
    repaint();
}

int TempoBar::findDraggedChange()
{
    if (draggedChange == nullptr)
        return -1;
    const int i = edit.getTempoSequence().indexOf(draggedChange.get());
    if (i > 0)
        return i;
    // a key took the change away: the drag ends here, whatever comes back
    draggedChange = nullptr;
    repaint();
    return -1;
}

double TempoBar::placeDraggedChange(int i, double wanted) const
{
    const auto& seq = edit.getTempoSequence();
    const TimeCodeSnapType grid(TimeCodeFormat::barsBeats, 9);
    auto* change = seq.getTempo(i);
    // The 0.0001 seconds push the search off the neighbours, so their own grid points are no
    // landing places. With grid points every 0.5, a previous change at 2.0 and an end at 6.0, the
    // limits are 2.5 and 5.5, and a wanted 7.2 lands at 5.5.
    const double lower = grid.roundTimeUp(seq.getTempo(i - 1)->startTime + 0.0001, seq);
    const double upper = grid.roundTimeDown(change->getEndTime() - 0.0001, seq);
    return limitDragTime(grid.roundTimeNearest(wanted, seq), lower, upper, change->startTime);
}

void TempoBar::mouseUp(const MouseEvent& e)
{
    auto& seq = edit.getTempoSequence();
    // The index has to be taken before the grabbed change is let go, since findDraggedChange
    // returns -1 without one.
    const int i = findDraggedChange();
    draggedChange = nullptr;

    // A drag under way ends in its move, whatever keys were pressed on the
    // way: only a popup-menu click that moved nothing opens the menu.
    if (i > 0 && (dragged || !e.mods.isPopupMenu()))
    {
        // the neighbours may have moved since the last step
        if (dragged)
            dragTime = placeDraggedChange(i, dragTime);
        auto& um = edit.getUndoManager();
        // A transaction begun before and another after the move keep it apart from earlier and
        // later edits, so one undo takes back just this move.
        um.beginNewTransaction(String());
        // Each time is rounded to a whole beat before the subtraction: a change at beat 8 dropped
        // at beat 10.6 moves by 11 - 8 = 3. Both conversions must come before the move, which
        // alters the sequence they read.
        const int beats = (int) std::lround(seq.timeToBeats(dragTime))
                          - (int) std::lround(seq.timeToBeats(seq.getTempo(i)->startTime));
        seq.moveTempoStart(i, beats, &um);
        um.beginNewTransaction(String());
        dragged = false;
        repaint();
    }
    else if (e.mods.isPopupMenu() && !dragged)
    {
        StandardPopupMenu m;
        addMenuItemWithShortcut(m, "insert a tempo change at the cursor position", 2,
                                "insert a tempo change at the current cursor position", true, nullptr, false);
        m.addSeparator();
        addMenuItemWithShortcut(m, "delete this tempo change", 1, "delete", true, nullptr, false);
        const int r = m.show();
        if (auto* table = AcceleratorTable::getInstance())
        {
            if (r == 1)
                table->invokeCommand("delete");
            else if (r == 2)
                table->invokeCommand("insert a tempo change at the current cursor position");
        }
    }

    dragged = false;
    // The move or a menu command may have shifted the sections under a resting pointer, so the
    // hover state is worked out afresh.
    findHoveredChange(e.x);
    updateHover(e.x);
    repaint();
}

// std::clamp is undefined when the lower limit exceeds the upper, so crossed limits are settled
// first; the negated test also catches NaN. Limits of 5.0 and 4.5 return changeStart.
double TempoBar::limitDragTime(double wanted, double lower, double upper, double changeStart) noexcept
{
    // neighbours closer than one grid step leave no place to go: the change stays
    if (!(lower <= upper))
        return changeStart;
    return std::clamp(wanted, lower, upper);
}

MouseCursor TempoBar::getMouseCursor()
{
    return MouseCursor(hoveredChange > 0 ? MouseCursor::horizontalResizeCursor : MouseCursor::normalCursor);
}

//==============================================================================
void TempoBar::paint(GraphicsContext& g)
{
    const int h = getHeight();
    const double tStart = timeBar.xToTime(0), tEnd = timeBar.xToTime(getWidth());
    const auto& seq = edit.getTempoSequence();
    const int draggedIndex = isMouseButtonDown() && draggedChange != nullptr ? seq.indexOf(draggedChange.get()) : -1;
    const bool draggingChange = draggedIndex > 0;
    Font font(0.9f * h, 0);

    double start = 0.0;
    for (int i = 0; i < seq.getNumTempos(); ++i)
    {
        auto* tempo = seq.getTempo(i);
        double end = i + 1 < seq.getNumTempos() ? seq.getTempo(i + 1)->startTime : tEnd;
        // The boundary is shared by two sections: the one before ends at dragTime and the dragged
        // one starts there. Sections starting at 0, 4 and 8, with the second dragged to 6, are
        // painted as 0 to 6 and 6 to 8.
        if (draggingChange && i + 1 == draggedIndex)
            end = dragTime;
        if (draggingChange && i == draggedIndex)
            start = dragTime;

        // A section wholly left of the view is not drawn, but its end must still be handed on as
        // the start of the next.
        if (end < tStart)
        {
            start = end;
            continue;
        }

        const int x0 = timeBar.timeToX(std::max(start, tStart));
        const int x1 = timeBar.timeToX(std::min(end, tEnd));
        g.setColour(tempo == hoveredTempo.get() ? colour.darker(0.2f) : colour);
        g.fillRect(x0, 0, x1 - x0, h);

        if (tempo->ramped != 0)
        {
            g.setColour(Colour::greyLevel(0.7f));
            g.drawLine((float) x0 + 1, (float) h - 1, (float) x1, 0.0f);
            g.drawLine((float) x0 + 1, 0.0f, (float) x1, (float) h - 1);
        }

        if (mainWindow != nullptr && mainWindow->isSelected(tempo))
        {
            g.setColour(SchemeColours::selectedFilterOutline);
            g.drawRect(x0, 0, x1 - x0, h, 2);
        }

        // When the section began before the view, x0 is the view's left edge and not a tempo
        // change, so no line is drawn.
        if (start >= tStart)
        {
            g.setColour(draggingChange && i == draggedIndex ? Colour(0xffffffffu) : Colour(0xff000000u));
            g.fillRect(x0, 0, 1, h);
        }

        if (x1 - x0 > 60)
        {
            String text =
                String(tempo->bpm, 2) + " bpm, " + String(tempo->numerator) + "/" + String(tempo->denominator);
            if (tempo->triplets != 0)
                text += " (triplets)";
            g.setColour(Colour(0xff000000u));
            g.setFont(font);
            g.drawTextFitted(text, x0 + 3, 0, x1 - x0 - 6, h, Justification::centredLeft, 1, 0.7f);
        }

        if (end >= tEnd)
            break;
        start = end;
    }
}
