/*
 * Shows a filter as a box and turns mouse actions on it into selection, drags, menu commands and
 * edits. Painting records the disabled state it drew, and later change notices compare the filter
 * with that record to decide on a repaint. A right click builds a menu from the filter's present
 * state, and the chosen id is decoded once the menu closes. Menus and the filter chooser run
 * message loops in which the box may be deleted, so the code after them checks a handle or uses a
 * counted reference. The text-only box adds a name, an icon and its own selection outline.
 */
#include "filters/FilterComponent.h"

#include "filters/FilterList.h"
#include "filters/FilterManager.h"
#include "filters/PatchBayFilter.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterType.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Justification.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/GlowEffect.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VOKA;

namespace
{
// Marks the parameters that already have curve points in the menu shown when a parameter drag is
// dropped.
const Colour curvesWithPointsColour { 0xff006400 };

// Stops at the first curve with a point. A filter with no parameters gives false, which turns off
// the menu item for clearing curves.
bool anyCurveHasPoints(const AudioFilter& f)
{
    for (int i = 0; i < f.getNumParameters(); ++i)
        if (f.getParameter(i)->getCurve().getNumPoints() > 0)
            return true;
    return false;
}

// The track's edit wins over the filter's own. The result can still be null, so callers must check
// it or pass it on knowingly.
Edit* editOf(const AudioFilter& f, Track* track)
{
    if (track != nullptr && track->getEdit() != nullptr)
        return track->getEdit();
    return f.getEdit();
}

/** The undo manager of the filter's own edit: null for a filter on no edit,
    which the editing items then leave alone. */
UndoManager* undoManagerOf(const AudioFilter& f)
{
    return f.getEdit() != nullptr ? &f.getEdit()->getUndoManager() : nullptr;
}

// Callers put one of these before and one after an edit, so that its steps undo together and apart
// from what the user does next. The manager passed in is used only when there is no main window;
// with neither, nothing happens.
void newTransaction(UndoManager* um)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    else if (um != nullptr)
        um->beginNewTransaction({});
}
} // namespace

FilterComponent::FilterComponent(AudioFilter& f, bool repaintOnChange)
    : StandardFilterDrawComponent(f.getColour()), SelectableComponent(&f), filter(&f),
      repaintOnAnyChange(repaintOnChange)
{
    // Starting from the filter's present state keeps the first change notice from forcing a
    // repaint when the enabled state has not moved.
    shownDisabled = f.isEnabled() ? 0 : 1;
}

FilterComponent::~FilterComponent() = default;

String FilterComponent::getTipText() { return filter->getTipText(); }

int FilterComponent::getDrawState() { return isSelected() ? 1 : 0; }

void FilterComponent::selectionStateChanged() { repaint(); }

// Counts each notice, but repaints only if the box was made to repaint on any change or the
// enabled state differs from the one last painted. The record is not updated here: painting does
// that, so it keeps matching what is on screen.
void FilterComponent::selectedObjectChanged()
{
    ++numChangesSeen;
    const int disabledNow = filter->isEnabled() ? 0 : 1;
    if (repaintOnAnyChange || disabledNow != shownDisabled)
        repaint();
}

//==============================================================================
bool FilterComponent::isInterestedInAutomationDrag() { return filter->getNumParameters() > 0; }

// Finds the parameter a drop refers to: none gives null, a single one is returned without asking,
// and several bring up a menu. The result is null too when the menu is dismissed or the choice no
// longer holds after it closes.
AutomatableParameterPtr FilterComponent::getDropTarget()
{
    const int n = filter->getNumParameters();
    if (n == 0)
        return {};
    if (n == 1)
        return filter->getParameter(0);

    StandardPopupMenu menu;
    for (int i = 0; i < n; ++i)
    {
        auto* p = filter->getParameter(i);
        // Ids start at 1 because a result below 1 counts as no choice. Picking the second of three
        // parameters returns 2, which is read back as listed[1].
        addColouredMenuItemWithShortcut(menu, p->getName(), i + 1, nullptr,
                                        p->getCurve().getNumPoints() > 0 ? curvesWithPointsColour : Colour(0xff000000),
                                        true, nullptr, false);
    }
    // The menu's loop runs timers and messages: the box may go, the filter
    // leave its edit, or a plug-in replace its parameters. The choice is the
    // parameter listed, while it is still one of the filter's in that edit.
    std::vector<SelectableHandle> listed;
    for (int i = 0; i < n; ++i)
        listed.emplace_back(filter->getParameter(i));
    // Taken before the menu opens, so that the choice can be checked against the edit the filter
    // was in at that time, not one it may have joined since.
    const SelectableHandle editBefore(filter->getEdit());
    const ComponentHandle<> self(this);
    const int result = menu.show();
    // The handle has to be tested first: if the box has gone, the members used below have gone
    // with it. The upper bound is the count from before the menu, which is also the size of the
    // list.
    if (!self.isAlive() || result < 1 || result > n)
        return {};
    auto* chosen = dynamic_cast<AutomatableParameter*>(listed[(size_t) (result - 1)].get());
    if (chosen == nullptr || chosen->getOwnerFilter() != filter.get())
        return {};
    // A filter that was on no edit skips this test. Otherwise an edit that has since gone leaves
    // the array empty, so the choice is refused just as if the parameter had left the edit.
    if (editBefore.getPointer() != nullptr)
    {
        auto* e = dynamic_cast<Edit*>(editBefore.get());
        Array<AutomatableParameter*> inEdit;
        if (e != nullptr)
            e->getAllAutomatableParameters(inEdit);
        if (!inEdit.contains(chosen))
            return {};
    }
    return chosen;
}

// Walks up from the parent, so the box never finds itself. The shift uses screen positions and so
// works across several levels: with the box at screen x 300 and the target at 100, an x of 5
// becomes 205. When no target is found, x and y stay as they were.
DragAndDropTarget* FilterComponent::getEnclosingTarget(int& x, int& y)
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* t = dynamic_cast<DragAndDropTarget*>(p))
        {
            x += getScreenX() - p->getScreenX();
            y += getScreenY() - p->getScreenY();
            return t;
        }
    return nullptr;
}

void FilterComponent::itemDragEnter(const String& description, Component* source, int x, int y)
{
    if (description == "automatableParamDrag")
        AutomationDragDropTarget::itemDragEnter(description, source, x, y);
    else if (auto* t = getEnclosingTarget(x, y))
        t->itemDragEnter(description, source, x, y);
}

void FilterComponent::itemDragMove(const String& description, Component* source, int x, int y)
{
    // A parameter drag needs nothing on a move: it is neither handled here nor passed to the
    // enclosing target.
    if (description != "automatableParamDrag")
        if (auto* t = getEnclosingTarget(x, y))
            t->itemDragMove(description, source, x, y);
}

void FilterComponent::itemDragExit(const String& description, Component* source)
{
    // Placeholders only: an exit carries no position, but the search for the target needs two
    // variables to adjust.
    int x = 0, y = 0;
    if (description == "automatableParamDrag")
        AutomationDragDropTarget::itemDragExit(description, source);
    else if (auto* t = getEnclosingTarget(x, y))
        t->itemDragExit(description, source);
}

void FilterComponent::itemDropped(const String& description, Component* source, int x, int y)
{
    if (description == "automatableParamDrag")
        AutomationDragDropTarget::itemDropped(description, source, x, y);
    else if (auto* t = getEnclosingTarget(x, y))
        t->itemDropped(description, source, x, y);
}

//==============================================================================
void FilterComponent::addMenuItems(PopupMenu& menu)
{
    const bool enabled = filter->isEnabled();
    addMenuItemWithShortcut(menu, enabled ? "disable" : "enable", enableItem, "enable/disable selected filters", true,
                            nullptr, false);
    if (track != nullptr)
        menu.addItem(enableAllInTrackItem,
                     enabled ? "disable all filters in this track" : "enable all filters in this track");
    menu.addSeparator();
    if (track != nullptr)
        menu.addItem(selectAllInTrackItem, "select all filters in this track");
    menu.addItem(selectSameTypeItem, "select all other filters of the same type");
    menu.addSeparator();

    menu.addItem(clearCurvesItem, "clear all automation curves for this filter", anyCurveHasPoints(*filter));
    PopupMenu curves;
    // The id carries the parameter's index, so parameter 3 gets 0x123003 and menuItemChosen
    // subtracts the base to get 3 back. Counting down lists the last parameter first.
    for (int i = filter->getNumParameters(); --i >= 0;)
    {
        auto* p = filter->getParameter(i);
        if (p->getCurve().getNumPoints() > 0)
            curves.addItem(showCurveItemBase + i, p->getName());
    }
    menu.addSubMenu("display an active automation curve", curves);
    menu.addSeparator();

    // Both commands put another filter in this one's place in its list, so they are offered only
    // when there is a list. Rack and patch bay filters are not offered the wrapping.
    if (filter->getOwningList() != nullptr)
    {
        menu.addItem(replaceItem, "replace this filter");
        if (dynamic_cast<RackFilter*>(filter.get()) == nullptr
            && dynamic_cast<PatchBayFilter*>(filter.get()) == nullptr)
            menu.addItem(wrapInRackItem, "wrap this filter in a new rack filter");
    }
    addMenuItemWithShortcut(menu, "delete this filter", deleteItem, "delete", true, nullptr, false);
}

// Carries out a command from addMenuItems. An id that matches nothing, such as 0, falls to the
// default case and changes nothing. Commands that need an undo manager do nothing for a filter on
// no edit.
void FilterComponent::menuItemChosen(int itemId)
{
    AudioFilterPtr keepAlive(filter); // the box may go while its filter is edited
    UndoManager* um = undoManagerOf(*filter);

    // Copies the pointers into a separate array, so the loops below do not walk the track's own
    // list while they act on its filters. Without a track the array is empty.
    auto trackFilters = [this] {
        Array<AudioFilter*> list;
        if (track != nullptr)
            for (int i = 0; i < track->getFilterList().size(); ++i)
                list.add(track->getFilterList().getFilter(i));
        return list;
    };

    switch (itemId)
    {
        case enableItem: filter->setEnabled(!filter->isEnabled()); break;
        case enableAllInTrackItem:
        {
            // Read once before the loop, because this filter is normally in the list as well:
            // reading it again after its own turn would give the opposite value for the filters
            // still to come.
            const bool newState = !filter->isEnabled();
            auto list = trackFilters();
            for (int i = list.size(); --i >= 0;)
                list[i]->setEnabled(newState);
            break;
        }
        case selectAllInTrackItem:
        {
            auto list = trackFilters();
            if (mainWindow != nullptr)
                for (int i = list.size(); --i >= 0;)
                    mainWindow->select(list[i], true);
            break;
        }
        case selectSameTypeItem:
        {
            Edit* edit = editOf(*filter, track);
            // A filter with no edit of its own, and no track to supply one, is compared with the
            // filters of the edit open in the main window.
            if (edit == nullptr && mainWindow != nullptr)
                edit = mainWindow->getCurrentEdit();
            if (edit == nullptr || mainWindow == nullptr)
                break;
            RefCountedArray<AudioFilter> all;
            edit->getAllFilters(all, true);
            // "Same type" is decided by equal names, not by class. The search covers this filter
            // too, so it is selected along with the others if the edit holds it.
            for (auto* f : all)
                if (f->getName() == filter->getName())
                    mainWindow->select(f, true);
            break;
        }
        case deleteItem:
            if (um != nullptr)
            {
                newTransaction(um);
                filter->removeFromEdit();
                newTransaction(um);
            }
            break;
        case clearCurvesItem:
            TransportControl::getInstance()->stop(false, false);
            if (um != nullptr)
            {
                newTransaction(um);
                for (int i = filter->getNumParameters(); --i >= 0;)
                {
                    auto& curve = filter->getParameter(i)->getCurve();
                    // Points go from the last to the first, so that a removal does not shift the
                    // indexes still to be visited: three points are removed as 2, 1, 0.
                    for (int p = curve.getNumPoints(); --p >= 0;)
                        curve.removePoint(p, um);
                }
                newTransaction(um);
            }
            break;
        case replaceItem:
            if (um != nullptr)
            {
                newTransaction(um);
                // the box (this) may go during the chooser's loop: from here on
                // only the filter, kept alive above, and what is found again
                auto replacement = FilterManager::getInstance()->chooseFilterType(editOf(*filter, track));
                // Fetched again because the filter may have left its edit while the chooser was
                // open. The manager may now be null, which newTransaction accepts.
                um = undoManagerOf(*keepAlive);
                if (replacement != nullptr)
                    keepAlive->replaceInList(replacement.get());
                newTransaction(um);
            }
            break;
        case wrapInRackItem:
            if (um != nullptr && filter->getEdit() != nullptr)
            {
                newTransaction(um);
                // The rack type is made before the list is touched, so if none comes back the
                // filter stays where it was.
                if (auto rackType = RackFilterType::createWrapperRack(filter, filter->getEdit()))
                {
                    AudioFilterPtr rack(new RackFilter(rackType));
                    filter->replaceInList(rack.get());
                    rack->showEditor();
                }
                newTransaction(um);
            }
            break;
        default:
            if (itemId >= showCurveItemBase && itemId < showCurveItemBase + 0x200)
            {
                const int k = itemId - showCurveItemBase;
                // The filter may have fewer parameters now than when the menu was built, so the
                // index is checked against the current count.
                if (k >= filter->getNumParameters())
                    break;
                // Looks for a track to show the curve on: the box's track, then the filter's, then
                // the first track of the edit. The last serves filters that sit on no track, such
                // as master filters.
                Track* t = track != nullptr ? track : filter->getTrack();
                if (t == nullptr && filter->getEdit() != nullptr && filter->getEdit()->getNumTracks() > 0)
                    t = filter->getEdit()->getTrack(0);
                if (t != nullptr)
                    t->setShownAutomationParameter(filter->getParameter(k));
            }
            break;
    }
}

//==============================================================================
void FilterComponent::mouseEnter(const MouseEvent&) { setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor)); }

void FilterComponent::mouseDown(const MouseEvent& e)
{
    dragging = false;
    if (mouseDragListener != nullptr)
        mouseDragListener->mouseDown(this, e.x, e.y);
}

// A listener takes over the whole drag. Without one, drag and drop starts once the mouse is more
// than 6 pixels from the press: 6 does nothing, 7 starts it.
void FilterComponent::mouseDrag(const MouseEvent& e)
{
    if (mouseDragListener != nullptr)
    {
        mouseDragListener->mouseDrag(this, e.x, e.y);
        return;
    }
    if (dragging || e.getDistanceFromDragStart() <= 6 || e.mods.isRightButtonDown())
        return;
    auto* container = DragAndDropContainer::findParentDragContainerFor(getParentComponent());
    if (container == nullptr)
        container = mainWindow;
    // Leaves the flag unset, so a later move within the same press can try again.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // Stays set until the button is released, so one press starts at most one drag. Whether it
    // copies or moves is settled here, from the keys held at this moment.
    dragging = true;
    const bool copy = e.mods.isCtrlDown() || e.mods.isCommandDown();
    if (copy)
        setMouseCursor(MouseCursor(MouseCursor::copyCursor));
    container->startDragging(copy ? "copy filter" : "move filter", this);
}

void FilterComponent::mouseUp(const MouseEvent& e)
{
    // Must be worked out before the flag is cleared. The distance is needed as well, since a drag
    // handled by a listener never sets the flag.
    const bool wasDrag = dragging || e.getDistanceFromDragStart() > 6;
    dragging = false;
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
    if (e.mods.isPopupMenu())
    {
        if (!wasDrag)
        {
            StandardPopupMenu menu;
            addMenuItems(menu);
            // The menu's loop can delete the box, so the choice is acted on only if the box is
            // still there.
            const ComponentHandle<> self(this);
            const int chosen = menu.show();
            if (self.isAlive())
                menuItemChosen(chosen);
        }
        return;
    }
    if (mouseDragListener != nullptr)
        mouseDragListener->mouseUp(this, e.x, e.y);
    if (!wasDrag)
        selectFromClick(e.mods);
}

void FilterComponent::mouseDoubleClick(const MouseEvent&) { filter->showEditor(); }

// Prepares the cross for a disabled filter as a ready outline, so painting only has to fill it.
// Call it again when the size changes, as the cross is not rebuilt elsewhere.
void FilterComponent::resized()
{
    colour = filter->getColour();
    StandardFilterDrawComponent::resized();

    int x = 0, y = 0, w = 0, h = 0;
    getContentArea(x, y, w, h);
    const int i = getArrowIndent();
    const int m = (int) std::lround(0.05 * getHeight());
    // The right edge works out as width minus indent minus 6: a width of 60 and an indent of 5
    // give left 7 and right 49.
    const float left = (float) (i + 2), right = (float) (i + 2 + (getWidth() - 2 * i - 8));
    const float top = (float) (m + 4), bottom = (float) (y + h - 2);
    Path diagonals;
    diagonals.startNewSubPath(left, top);
    diagonals.lineTo(right, bottom);
    diagonals.startNewSubPath(left, bottom);
    diagonals.lineTo(right, top);
    disabledCross.clear();
    PathStroke(3.0f, PathStroke::mitered, PathStroke::butt)
        .createStrokedPath(disabledCross, diagonals, AffineTransform::identity);
}

// Draws the state marks over the finished box. The highlight for a parameter drag takes the place
// of the selection outline while it lasts, and boxes that draw their own outline are left out of
// the second case.
void FilterComponent::paintAfterChildren(GraphicsContext& g)
{
    // Records what is being drawn now, for selectedObjectChanged to compare with.
    shownDisabled = filter->isEnabled() ? 0 : 1;
    if (shownDisabled)
    {
        g.setColour(Colour(0xffff0000).withAlpha(0.6f));
        g.fillPath(disabledCross, AffineTransform::identity);
    }
    if (isAutomationDragOver())
    {
        g.setColour(SchemeColours::selectedFilterOutline.withAlpha(0.3f));
        g.fillPath(shape, AffineTransform::identity);
    }
    else if (!drawsOwnSelectionOutline && isSelected())
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.strokePath(shape, PathStroke(2.0f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
    }
}

//==============================================================================
TextOnlyFilterComponent::TextOnlyFilterComponent(AudioFilter* f, Path* iconShape, float darkening, bool repaintOnChange)
    : FilterComponent(*f, repaintOnChange), icon(iconShape), iconDarkening(darkening)
{
    // drawShape strokes the outline itself, beneath the name; without this flag the base class
    // would draw a second one on top.
    drawsOwnSelectionOutline = 1;
    setName(f->getName());
}

TextOnlyFilterComponent::~TextOnlyFilterComponent() = default;

void TextOnlyFilterComponent::selectedObjectChanged()
{
    // The component's own name serves as the record of the name last drawn. After a rename the
    // cached image still holds the old text, so it has to be dropped before the repaint. The base
    // class is called in either case, to follow the enabled state.
    if (getName() != filter->getName())
    {
        setName(filter->getName());
        clearCachedImage();
        repaint();
    }
    FilterComponent::selectedObjectChanged();
}

void TextOnlyFilterComponent::drawShape(GraphicsContext& g, int selected)
{
    const int w = getWidth(), h = getHeight();
    g.setColour(colour);
    g.fillPath(shape, AffineTransform::identity);
    g.setColour(Colour(0xff000000).withAlpha(0.25f));
    g.strokePath(shape, PathStroke(0.7f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);

    if (icon != nullptr)
    {
        int cx = 0, cy = 0, cw = 0, ch = 0;
        getContentArea(cx, cy, cw, ch);
        const int i = getArrowIndent();
        const int m = (int) std::lround(0.05 * h);
        // Works on a copy, so the stored icon keeps its own size and each drawing scales from the
        // original.
        Path fitted(*icon);
        const float fw = (float) (w - 2 * i - 5), fh = (float) (int) (0.62 * ch);
        // In a box too narrow or too low no room is left, and the icon is skipped.
        if (fw > 0 && fh > 0)
        {
            fitted.scaleToFit((float) (i + 2), (float) (m + 2) + ch / 3.0f, fw, fh, true);
            // bottom aligned: move the fitted shape down to the box's bottom
            float bx = 0, by = 0, bw = 0, bh = 0;
            fitted.getBounds(bx, by, bw, bh);
            // Scaling keeps the proportions, so the shape may not fill its slot. With a margin of
            // 1 and a content height of 24, the slot runs from 11 to 25 (14 high); a shape ending
            // at 20 moves down by 5.
            fitted.applyTransform(
                AffineTransform::identity.translated(0.0f, (float) (m + 2) + ch / 3.0f + fh - (by + bh)));
            g.setColour(colour.darker(iconDarkening));
            g.fillPath(fitted, AffineTransform::identity);
        }
    }

    if (selected)
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.strokePath(shape, PathStroke(2.0f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
    }

    // An image needs a positive size, so an empty box gets no text.
    if (w <= 0 || h <= 0)
        return;
    // The name goes onto a transparent image of its own, so that the glow follows the letters
    // rather than the box behind them.
    Image text(w, h, true);
    {
        // The inner scope ends this context before the effect reads the image.
        GraphicsContext tg(text);
        tg.setColour(Colour(0xff000000));
        tg.setFont(12.0f, Font::plain);
        // Centres the name in the top 70 percent of the box: for a height of 40, in the upper 28
        // pixels.
        tg.drawTextFitted(filter->getName(), 0, 0, w, (int) std::lround(0.7 * h), Justification(Justification::centred),
                          256, 0.7f);
    }
    GlowEffect glow;
    glow.setGlowProperties(2.5f, 0.9f, colour.brighter(0.12f));
    glow.applyEffect(text, g);
}

void TextOnlyFilterComponent::paint(GraphicsContext& g)
{
    // The base class paints first, so the warning sign lies on top of the box.
    FilterComponent::paint(g);
    if (filter->hasFailedToLoad())
    {
        // A plug-in whose code did not load.
        g.setColour(Colour(0xffffff00).withAlpha(0.7f));
        g.fillEllipse(1.5f, 1.5f, 15.0f, 15.0f);
        g.setColour(Colour(0xff000000));
        g.setFont(13.0f, Font::bold);
        g.drawText("!", 0, 0, 18, 18, Justification(Justification::centred), false);
    }
}
