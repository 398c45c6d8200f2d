/*
 * Draws one automation curve over a track and lets the mouse add, move and delete its points, with
 * a small button that picks which parameter is shown. The choice is stored in the track;
 * updateParameter reads it back and moves the listener and the cached range to the new curve.
 * Painting notes the first point in view; the hover test starts from it and leaves hoveredPoint
 * and the ghost position for the press, double-click and paint code. A drag is replayed from its
 * start at each step through the undo manager, so it ends as one undo step.
 */
#include "ui/edit/AutomationCurveEditor.h"

#include "filters/AudioFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VOKA;

namespace
{
// One flag for all buttons: after a drop reported to one of them, the menus of the others leave
// out the tip too.
bool dragHintNoLongerNeeded = false;

const Colour curvesWithPointsColour { 0xff006400 };

bool hasPoints(AutomatableParameter* p) { return p != nullptr && p->getCurve().getNumPoints() > 0; }

// Item ids are the parameter's place in the full list plus one, since a menu result of 0 means
// nothing was chosen; menuItemChosen takes the one off again. A parameter missing from the list
// gets no item, as its id would not lead back to it.
void addParameterItem(PopupMenu& menu, AutomatableParameter* p, const String& text,
                      const Array<AutomatableParameter*>& all, AutomatableParameter* shown)
{
    const int index = all.indexOf(p);
    if (index < 0)
        return;
    addColouredMenuItemWithShortcut(menu, (const char*) text, index + 1, nullptr,
                                    hasPoints(p) ? curvesWithPointsColour : Colour(0xff000000), true, nullptr,
                                    p == shown);
}
} // namespace

//==============================================================================
AutomationButton::AutomationButton(AutomationCurveEditor& owner, Track* t) : editor(owner), track(t) {}

String AutomationButton::getTipText()
{
    return "click to choose an automatable parameter, or drag this onto a filter or parameter$automationbutton";
}

void AutomationButton::paint(GraphicsContext& g)
{
    g.setColour(editor.getCurveColour().withAlpha(isMouseOverOrDragging() || isDragging ? 0.4f : 0.2f));
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(Colour(0xffffffff));
    g.setFont(11.0f, Font::italic);
    g.drawText("A", 0, 0, getWidth(), getHeight(), Justification::centred, false);
}

void AutomationButton::mouseDown(const MouseEvent&)
{
    isDragging = 0;
    repaint();
}

void AutomationButton::mouseDrag(const MouseEvent& e)
{
    if (isDragging || e.getDistanceFromDragStart() <= 4)
        return;
    auto* container = DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr && mainWindow != nullptr)
        container = mainWindow;
    if (container == nullptr || container->isDragAndDropActive())
        return;

    isDragging = 1;
    auto image = std::make_unique<Image>(40, 70, true);
    {
        // The context draws into the image, so its scope closes before the image is handed to the
        // container.
        GraphicsContext g(*image);
        g.setColour(Colour(0xff000000).withAlpha(0.3f));
        g.fillRect(0, 25, 16, 16);
        g.setColour(Colour(0xffffffff).withAlpha(0.7f));
        g.setFont(15.2f, Font::bold | Font::italic);
        g.drawText("A", 0, 25, 16, 16, Justification::centred, false);
    }
    container->startDragging("automatableParamDrag", this, std::move(image));
}

void AutomationButton::mouseUp(const MouseEvent& e)
{
    repaint();
    // A release that ends a drag must not open the menu as well.
    if (isDragging)
    {
        isDragging = 0;
        return;
    }
    if (!contains(e.x, e.y) || track == nullptr || track->getEdit() == nullptr)
        return;

    StandardPopupMenu menu;
    Array<AutomatableParameter*> parameters;
    buildMenu(menu, parameters);

    // The menu's loop runs timers and messages: the track's area may be
    // rebuilt, or a plug-in may replace its parameters, meanwhile.
    const ComponentHandle<> self(this);
    const SelectableHandle trackHandle(track);
    const std::vector<SelectableHandle> listed(parameters.begin(), parameters.end());
    const int result = menu.show();
    if (!self || !trackHandle.isValid() || track->getIndex() < 0)
        return;
    // The menu ids are positions in this list, so an entry that died is set to null instead of
    // being removed. If the second of three goes, id 3 still leads to the third.
    for (int i = 0; i < parameters.size(); ++i)
        if (!listed[(size_t) i].isValid())
            parameters.set(i, nullptr);
    menuItemChosen(result, parameters);
}

void AutomationButton::buildMenu(PopupMenu& menu, Array<AutomatableParameter*>& all)
{
    all.clear();
    if (track == nullptr || track->getEdit() == nullptr)
        return;
    auto* edit = track->getEdit();
    edit->getAllAutomatableParameters(all);
    auto* shown = track->getShownAutomationParameter();

    menu.addItem(hideItemId, "hide automation curves on this track", shown != nullptr);
    menu.addItem(selectFilterItemId, "select the filter that contains this parameter", shown != nullptr);
    menu.addSeparator();

    // This track's filters: its own chain, then its clips'.
    PopupMenu trackMenu;
    Array<AudioFilter*> filters;
    track->getAllFilters(filters);
    for (auto* f : filters)
    {
        Array<AutomatableParameter*> own;
        for (auto* p : all)
            if (p->getOwnerFilter() == f)
                own.add(p);
        // Up to 7 parameters go straight into the track menu under their full names; from 8 on
        // they move into a submenu titled with the filter, where the short name is enough.
        if (own.size() > 7)
        {
            PopupMenu sub;
            for (auto* p : own)
                addParameterItem(sub, p, p->getName(), all, shown);
            trackMenu.addSubMenu(f->getName(), sub);
        }
        else
        {
            for (auto* p : own)
                addParameterItem(trackMenu, p, p->getFullName(), all, shown);
        }
        trackMenu.addSeparator();
    }
    menu.addSubMenu("automatable parameters for this track", trackMenu);
    menu.addSeparator();

    PopupMenu masterMenu;
    for (auto* p : all)
    {
        auto* owner = p->getOwnerFilter();
        if (owner == nullptr || owner->getTrack() == nullptr)
            addParameterItem(masterMenu, p, p->getFullName(), all, shown);
    }
    menu.addSubMenu("master filter parameters", masterMenu);
    menu.addSeparator();

    PopupMenu activeMenu;
    for (auto* p : all)
        if (hasPoints(p))
            addParameterItem(activeMenu, p, p->getFullNameWithTrack(), all, shown);
    menu.addSubMenu("active parameter curves", activeMenu);
    menu.addSeparator();

    if (!dragHintNoLongerNeeded)
        menu.addCustomItem(dragHintItemId, new DragHintComponent());
}

void AutomationButton::menuItemChosen(int result, const Array<AutomatableParameter*>& all)
{
    if (result <= 0 || track == nullptr)
        return;
    auto* shown = track->getShownAutomationParameter();
    // The fixed ids are tested before the result is read as a list position, so they must stay out
    // of reach of the list's own ids; otherwise choosing a parameter would hide the curves.
    if (result == hideItemId)
    {
        track->setShownAutomationParameter(nullptr);
    }
    else if (result == selectFilterItemId)
    {
        if (shown != nullptr && shown->getOwnerFilter() != nullptr && mainWindow != nullptr)
            mainWindow->select(shown->getOwnerFilter(), false);
    }
    else if (result - 1 < all.size())
    {
        auto* p = all[result - 1];
        if (p == nullptr)
            return; // gone while the menu was open
        track->setShownAutomationParameter(p);
        if (mainWindow != nullptr)
            mainWindow->select(p, false);
    }
    else
    {
        // The tip line, or an id past the list: no parameter stands behind it.
        track->setShownAutomationParameter(nullptr);
    }
    editor.updateParameter();
}

void AutomationButton::dropHappened() { dragHintNoLongerNeeded = true; }

void AutomationButton::setParameter(const AutomatableParameterPtr& p)
{
    // the target's menu may have outlasted the track's place in its edit
    if (track == nullptr || p == nullptr || track->getIndex() < 0)
        return;
    // ...and the chosen parameter its filter's place in that edit
    Array<AutomatableParameter*> inEdit;
    if (auto* e = track->getEdit())
        e->getAllAutomatableParameters(inEdit);
    if (!inEdit.contains(p.get()))
        return;
    track->setShownAutomationParameter(p.get());
    if (mainWindow != nullptr)
        mainWindow->select(p.get(), false);
    editor.updateParameter();
}

bool AutomationButton::isDragHintNoLongerNeeded() noexcept { return dragHintNoLongerNeeded; }

void AutomationButton::resetDragHintForTesting() noexcept { dragHintNoLongerNeeded = false; }

void DragHintComponent::paint(GraphicsContext& g)
{
    g.setColour(Colour::greyLevel(0.3f));
    g.setFont(12.0f, Font::italic);
    g.drawTextFitted("Tip: remember that this 'A' button can also be dragged-and-dropped onto filters and "
                     "parameters...",
                     0, 0, getWidth(), getHeight(), Justification::centred, 2, 0.7f);
}

//==============================================================================
AutomationCurveEditor::AutomationCurveEditor(Track* t) : track(t)
{
    // Made first, since resized, hitTest and paint use the button without a null test.
    automationButton = std::make_unique<AutomationButton>(*this, t);
    addVisibleChild(automationButton.get());
    if (auto* edit = getEdit())
        undoManager = &edit->getUndoManager();
    if (mainWindow != nullptr)
    {
        mainWindow->addListener(this);
        listeningToSelection = true;
    }
    setAlwaysOnTop(true);
}

AutomationCurveEditor::~AutomationCurveEditor()
{
    // a drag cut short by the editor going ends its undo step as a release would
    if (dragStarted && undoManager != nullptr)
        undoManager->beginNewTransaction({});
    if (hasLiveParameter())
        parameter->getCurve().removeListener(this);
    if (listeningToSelection && mainWindow != nullptr)
        mainWindow->removeListener(this);
    parameter = nullptr;
}

Edit* AutomationCurveEditor::getEdit() const { return track != nullptr ? track->getEdit() : nullptr; }

// A non-null pointer is not proof enough: the handle turns invalid when the parameter goes, and
// the methods here stop using the curve from then on.
bool AutomationCurveEditor::hasLiveParameter() const { return parameter != nullptr && parameterHandle.isValid(); }

void AutomationCurveEditor::updateParameter()
{
    AutomatableParameter* p = track != nullptr ? track->getShownAutomationParameter() : nullptr;
    if (p == parameter.get() && (p == nullptr || hasLiveParameter()))
        return;
    if (p != nullptr && !Selectable::isValid(p))
        return;

    // Must come before parameter is replaced, as the old curve is reached through it.
    if (hasLiveParameter())
        parameter->getCurve().removeListener(this);
    parameter = p;
    parameterHandle = SelectableHandle(p);
    hoveredPoint = -1;
    // the drag belonged to the curve it started on
    if (draggingPoint || dragStarted)
        dropDrag();
    if (p != nullptr)
    {
        // The range is cached here for the value mappings. A parameter whose range is zero fails
        // canMap, so its curve is not drawn and takes no points.
        valueMinimum = p->getMinimum();
        valueRange = p->getMaximum() - p->getMinimum();
        p->getCurve().addListener(this);
        parameterSelected = mainWindow != nullptr && mainWindow->isSelected(p) ? 1 : 0;
    }
    repaint();
}

void AutomationCurveEditor::setTimeRange(double start, double end)
{
    viewStart = start;
    viewEnd = end;
    repaint();
}

Colour AutomationCurveEditor::getCurveColour() const
{
    if (!hasLiveParameter())
        return Colour(0xff000000);
    if (parameterSelected)
        return SchemeColours::selectedFilterOutline;
    return parameter->getCurveColour();
}

String AutomationCurveEditor::getTipText()
{
    if (hoveredPoint >= 0)
        return "click to select this point; drag to move it; double-click to delete$automationcurve";
    return "click and drag (or double-click) to create a new point$automationcurve";
}

//==============================================================================
// Each mapping divides by the view's length, the width, the value range or the
// height less its margins: an editor where any is zero maps nothing.
bool AutomationCurveEditor::canMap() const
{
    return viewEnd > viewStart && getWidth() > 0 && getHeight() > 2 && valueRange > 0.0f && std::isfinite(valueRange);
}

int AutomationCurveEditor::timeToX(double t) const
{
    if (!canMap())
        return 0;
    // A view from 10 to 20 seconds over 500 pixels puts 12 seconds at x 100. Times outside the
    // view give an x below 0 or past the width; nothing is clamped.
    return (int) std::lround(getWidth() * (t - viewStart) / (viewEnd - viewStart));
}

double AutomationCurveEditor::xToTime(int x) const
{
    if (!canMap())
        return 0.0;
    // The inverse of timeToX, held at 0 so that positions left of the start give time 0.
    return std::max(0.0, viewStart + x * (viewEnd - viewStart) / getWidth());
}

float AutomationCurveEditor::valueToY(float v) const
{
    if (!canMap())
        return 0.0f;
    // One pixel stays free at the top and bottom: at a height of 102 the maximum lies at y 1, the
    // middle at 51 and the minimum at 101.
    return 1.0f + (1.0f - (v - valueMinimum) / valueRange) * (float) (getHeight() - 2);
}

float AutomationCurveEditor::yToValue(int y) const
{
    if (!canMap())
        return valueMinimum;
    // Not clamped: for a range of 0 to 1 at a height of 102, y 0 gives 1.01.
    return valueMinimum + valueRange * (1.0f - (float) (y - 1) / (float) (getHeight() - 2));
}

//==============================================================================
void AutomationCurveEditor::updateHover(int x, int y)
{
    // During a drag hoveredPoint belongs to mouseDrag and is left alone; without a curve or a
    // mapping it is cleared.
    if (!hasLiveParameter() || draggingPoint || !canMap())
    {
        if (!hasLiveParameter() || !canMap())
            hoveredPoint = -1;
        return;
    }
    const auto& curve = parameter->getCurve();
    // Left of time 0 the mouse counts as being on it, so a point at the very start can still be
    // grabbed from there.
    const int clampedX = std::max(x, timeToX(0.0));
    hoveredPoint = -1;
    for (int i = std::max(0, firstVisiblePoint); i < curve.getNumPoints(); ++i)
    {
        const auto pt = curve.getPoint(i);
        const int px = timeToX(pt.time);
        const float py = valueToY(pt.value);
        // Within 2 pixels across and under 5 up or down; where points overlap, the lowest index
        // wins.
        if (clampedX - px >= -2 && clampedX - px <= 2 && std::abs((float) y - py) < 5.0f)
        {
            hoveredPoint = i;
            break;
        }
        if (pt.time >= viewEnd)
            break;
    }

    double t = xToTime(x);
    float v = yToValue(y);
    // The ghost is where a double-click would add a point. The last argument is the drawable
    // height times the seconds per pixel: 100 x 10 / 500 = 2 for ten seconds over 500 pixels at a
    // height of 102.
    if (curve.getNumPoints() > 0)
        curve.findNearestPosition(t, v, (getHeight() - 2) * (viewEnd - viewStart) / getWidth());
    else
        v = curve.getValueAt(t); // on the line the paint draws
    ghostX = timeToX(t);
    ghostY = (int) std::lround(valueToY(v));
}

bool AutomationCurveEditor::isNearVisiblePoint(int x, int y, int maxDx) const
{
    const auto& curve = parameter->getCurve();
    for (int i = std::max(0, firstVisiblePoint); i < curve.getNumPoints(); ++i)
    {
        const auto pt = curve.getPoint(i);
        if (std::abs(x - timeToX(pt.time)) <= maxDx && std::abs((float) y - valueToY(pt.value)) < 5.0f)
            return true;
        if (pt.time >= viewEnd)
            break;
    }
    return false;
}

void AutomationCurveEditor::mouseMove(const MouseEvent& e)
{
    updateHover(e.x, e.y);
    repaint();
}

void AutomationCurveEditor::mouseEnter(const MouseEvent& e) { mouseMove(e); }

void AutomationCurveEditor::mouseExit(const MouseEvent& e) { mouseMove(e); }

bool AutomationCurveEditor::hitTest(int x, int y)
{
    if (hoveredPoint >= 0 || automationButton->getBounds().contains(x, y))
        return true;
    if (!hasLiveParameter() || !canMap())
        return false;
    const auto& curve = parameter->getCurve();
    // Sampling 3 pixels to either side stretches the band on steep parts: with the line at y 20
    // and 60, a y from 17 to 63 hits, while a flat line takes 3 pixels above and below.
    const float y1 = valueToY(curve.getValueAt(xToTime(x - 3)));
    const float y2 = valueToY(curve.getValueAt(xToTime(x + 3)));
    if ((float) y > std::min(y1, y2) - 4.0f && (float) y < std::max(y1, y2) + 4.0f)
        return true;
    return isNearVisiblePoint(x, y, 2);
}

void AutomationCurveEditor::mouseDown(const MouseEvent& e)
{
    draggingPoint = dragDropped = false;
    dragged = {};
    dragStarted = 0;
    creatingNewPoint = 0;
    if (!hasLiveParameter() || !canMap())
        return;
    // the curve may have changed since the last move told what is under the mouse
    updateHover(e.x, e.y);
    if (hoveredPoint >= 0)
    {
        draggingPoint = true;
        // The point is remembered by id, because its index can change when it is moved past a
        // neighbour or the curve is edited.
        dragged.id = parameter->getCurve().getPoint(hoveredPoint).id;
        dragged.lastIndex = hoveredPoint;
    }
    if (mainWindow != nullptr)
        mainWindow->select(parameter.get(), false);
}

int AutomationCurveEditor::findDraggedPoint() const
{
    return parameter->getCurve().indexOfPointWithId(dragged.id, dragged.lastIndex);
}

// Guards the undo in mouseDrag: the last step may be taken back only while its transaction is
// still open and the history count is what it was right after the step. Otherwise the undo would
// remove a change made elsewhere.
bool AutomationCurveEditor::isOwnStepLast() const
{
    return dragged.stepped && undoManager != nullptr && undoManager->isTransactionOpen()
           && undoManager->getNumChanges() == dragged.changesAfterStep;
}

bool AutomationCurveEditor::isHistoryChangedUnderTheDrag() const
{
    return dragged.stepped && undoManager != nullptr && undoManager->getNumChanges() != dragged.changesAfterStep;
}

// dragStarted stays set, so mouseUp or the destructor still closes the undo step. dragDropped
// makes mouseDrag ignore the moves that follow until the button is released.
void AutomationCurveEditor::dropDrag()
{
    // what the last step did stays, as one undo step
    dragDropped = true;
    draggingPoint = false;
    creatingNewPoint = 0;
    hoveredPoint = -1;
    if (mainWindow != nullptr)
        mainWindow->hideBubbleMessage();
    repaint();
}

void AutomationCurveEditor::mouseDrag(const MouseEvent& e)
{
    if (dragDropped || !hasLiveParameter() || !canMap())
        return;
    auto& curve = parameter->getCurve();
    if (!dragStarted)
    {
        // Less than 2 pixels still counts as a click, so no undo step is opened and no point is
        // made.
        if (e.getDistanceFromDragStart() < 2)
            return;
        dragStarted = 1;
        creatingNewPoint = draggingPoint ? 0 : 1;
        // A fresh transaction keeps earlier edits out of reach of the undo that later steps begin
        // with.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction({});
        // The press position is kept because a new point is undone and then added there again at
        // later steps.
        newPointTime = xToTime(e.getMouseDownX());
        newPointValue = yToValue(e.getMouseDownY());
    }

    // Each step takes the last one back and moves the point again. When
    // anything else changed the history in between, the drag stops and what
    // it did stays as its one step; a point no longer there ends it too.
    if (isHistoryChangedUnderTheDrag())
    {
        dropDrag();
        return;
    }
    // If the first step moves a point from 1.0 s to 1.2 s, the second undoes that and moves it
    // from 1.0 s to 1.5 s, so a single undo afterwards returns it to 1.0 s.
    if (isOwnStepLast())
        undoManager->undoLastTransactionOnly();

    int index = -1;
    if (creatingNewPoint)
    {
        const int before = curve.getNumPoints();
        index = curve.addPoint(newPointTime, newPointValue, undoManager);
        // The count shows whether a point was really added. If not, the returned index may be that
        // of another point, so its id is not taken and 0 is stored instead.
        dragged.id = curve.getNumPoints() > before ? curve.getPoint(index).id : 0;
        dragged.lastIndex = index;
    }
    if (draggingPoint || dragged.stepped || creatingNewPoint)
        index = findDraggedPoint();
    if (index < 0 || index >= curve.getNumPoints())
    {
        // A new point that could not be made yet just waits for the next move; a point that was
        // held and is now lost ends the drag.
        if (draggingPoint || dragged.stepped)
            dropDrag();
        return;
    }
    draggingPoint = true;

    double t = xToTime(e.x);
    if (auto* edit = getEdit())
        t = edit->snapTime(t);
    const auto mods = e.mods;
    curve.movePoint(index, t, yToValue(e.y), mods.isCtrlDown() || mods.isCommandDown(), undoManager);
    dragged.lastIndex = index;
    // The move may have changed the order, so the point is looked up again by its id.
    index = findDraggedPoint();
    if (index >= 0)
    {
        dragged.lastIndex = index;
        dragged.stepped = true;
        // Taken after the move, so that a different count at the next event means something else
        // has touched the history.
        dragged.changesAfterStep = undoManager != nullptr ? undoManager->getNumChanges() : 0;
        hoveredPoint = index;
        showPointBubble(index);
    }
    else
    {
        dropDrag();
    }
    repaint();
}

void AutomationCurveEditor::showPointBubble(int index)
{
    if (mainWindow == nullptr)
        return;
    const auto pt = parameter->getCurve().getPoint(index);
    String timeText;
    if (auto* edit = getEdit())
        timeText = edit->getTimecodeFormat().getFullTimeText(pt.time, edit->getTempoSequence(), false);
    else
        timeText = String(pt.time, 3);
    mainWindow->showBubbleMessage(this, timeToX(pt.time), getHeight() / 2,
                                  "time = " + timeText + "\nvalue = " + parameter->getTextForValue(pt.value), true,
                                  false);
}

void AutomationCurveEditor::mouseUp(const MouseEvent& e)
{
    if (!hasLiveParameter())
        return;
    if (dragStarted && !dragDropped && dragged.stepped && !isHistoryChangedUnderTheDrag())
    {
        auto& curve = parameter->getCurve();
        const int here = findDraggedPoint();
        if (here >= 0 && canMap())
        {
            const auto pt = curve.getPoint(here);
            const float x = (float) timeToX(pt.time), y = valueToY(pt.value);
            // A point let go within 7 pixels of the one before or after it is removed, which
            // merges the two. Offsets of 4 and 5 give about 6.4 and remove it; 5 and 5 give about
            // 7.1 and keep it.
            for (int n : { here - 1, here + 1 })
            {
                if (n < 0 || n >= curve.getNumPoints())
                    continue;
                const auto there = curve.getPoint(n);
                if (std::hypot((float) timeToX(there.time) - x, valueToY(there.value) - y) < 7.0f)
                {
                    curve.removePoint(here, undoManager); // part of the drag's step
                    break;
                }
            }
        }
    }
    // Closes the step after the possible removal, so one undo takes back both the move and the
    // removal.
    if (dragStarted && undoManager != nullptr)
        undoManager->beginNewTransaction({});
    creatingNewPoint = 0;
    // Reset before updateHover, which leaves the hover as it is while draggingPoint is set.
    draggingPoint = dragDropped = false;
    dragged = {};
    dragStarted = 0;
    updateHover(e.x, e.y);
    repaint();
    if (mainWindow != nullptr)
        mainWindow->hideBubbleMessage();
}

void AutomationCurveEditor::mouseDoubleClick(const MouseEvent& e)
{
    if (!hasLiveParameter() || !canMap())
        return;
    auto& curve = parameter->getCurve();
    updateHover(e.x, e.y); // a key may have changed the curve since the last event
    if (hoveredPoint >= 0 && hoveredPoint < curve.getNumPoints() && !dragStarted)
    {
        // The transactions before and after make the removal an undo step of its own.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction({});
        curve.removePoint(hoveredPoint, undoManager);
        if (undoManager != nullptr)
            undoManager->beginNewTransaction({});
        // Indices shift after the removal, so the old one is dropped before the hover is worked
        // out again.
        hoveredPoint = -1;
        updateHover(e.x, e.y);
    }
    else if (hoveredPoint < 0 && std::hypot((float) (e.x - ghostX), (float) (e.y - ghostY)) < 8.0f)
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction({});
        // Added at the ghost's position, not the mouse's, which may be nearly 8 pixels away.
        curve.addPoint(xToTime(ghostX), yToValue(ghostY), undoManager);
        if (undoManager != nullptr)
            undoManager->beginNewTransaction({});
        updateHover(e.x, e.y);
    }
    repaint();
}

void AutomationCurveEditor::changeCallback(void* source)
{
    // One callback serves two sources. A curve change can shift indices under a still mouse, so
    // the hover is worked out again; anything else is taken as a selection change in the main
    // window.
    if (hasLiveParameter() && source == &parameter->getCurve())
    {
        updateHover(getMouseX(), getMouseY());
        repaint();
        return;
    }
    const int selected = hasLiveParameter() && mainWindow != nullptr && mainWindow->isSelected(parameter.get());
    if (selected != parameterSelected)
    {
        parameterSelected = selected;
        repaint();
    }
}

//==============================================================================
void AutomationCurveEditor::resized() { automationButton->setBounds(getWidth() - 13, 2, 12, 12); }

void AutomationCurveEditor::paint(GraphicsContext& g)
{
    if (!hasLiveParameter() || !canMap())
        return;
    const bool hot = isMouseOverOrDragging();
    const auto& curve = parameter->getCurve();
    const int w = getWidth();

    if (hot || parameterSelected)
    {
        const String name = parameter->getFullNameWithTrack();
        Font font(13.0f, 0);
        const int tw = font.getStringWidth(name);
        const int bx = automationButton->getX();
        g.setColour(SchemeColours::stripWindowBackground.withAlpha(0.9f));
        g.fillRect(bx - tw - 8, 0, tw + 6, 16);
        g.setColour(Colour(0xff000000));
        g.setFont(font);
        g.drawText(name, bx - tw - 8, 0, tw + 6, 16, Justification::centred, false);
    }

    // Noted here for updateHover and isNearVisiblePoint as well. With no point from the view's
    // start on, the count is used instead, so the loops here and there find nothing.
    firstVisiblePoint = curve.indexOfFirstPointAtOrAfter(viewStart);
    if (firstVisiblePoint < 0)
        firstVisiblePoint = curve.getNumPoints();
    Path line;
    // The line starts and ends on the curve's own value at the view's edges, so a segment that
    // crosses an edge is not cut off.
    line.startNewSubPath(0.0f, valueToY(curve.getValueAt(viewStart)));
    int lastDrawn = firstVisiblePoint;
    for (int i = firstVisiblePoint; i < curve.getNumPoints(); ++i)
    {
        const auto pt = curve.getPoint(i);
        if (pt.time >= viewEnd)
            break;
        line.lineTo((float) timeToX(pt.time), valueToY(pt.value));
        // One past the last point drawn: with points 3 and 4 in view it ends at 5, and the handle
        // loop below runs 4, 3.
        lastDrawn = i + 1;
    }
    line.lineTo((float) w, valueToY(curve.getValueAt(viewEnd)));
    g.setColour(getCurveColour());
    g.strokePath(line, PathStroke(hot || parameterSelected ? 2.0f : 1.0f, PathStroke::mitered, PathStroke::butt),
                 AffineTransform::identity);

    if (hot)
    {
        for (int i = lastDrawn; --i >= firstVisiblePoint;)
        {
            const auto pt = curve.getPoint(i);
            const float x = (float) timeToX(pt.time), y = valueToY(pt.value);
            g.setColour(Colour(0xffffffff).withAlpha(0.75f));
            g.fillRect(x - 3.0f, y - 3.0f, 6.0f, 6.0f);
            if (i == hoveredPoint)
            {
                g.setColour(Colour(0xffffffff));
                g.drawRect((int) x - 6, (int) y - 6, 12, 12, 2);
            }
        }
    }

    // No ghost over a point, since a double-click there deletes, nor while a button is down.
    if (hoveredPoint < 0 && isMouseOver() && !isMouseButtonDown())
    {
        g.setColour(Colour(0xffffffff).withAlpha(0.3f));
        g.fillRect(ghostX - 3, ghostY - 3, 6, 6);
    }
}
