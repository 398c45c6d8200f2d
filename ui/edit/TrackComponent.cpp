/*
 * Draws and runs one track's row: the name and warning sign, the clip area, the filter boxes with
 * their connectors, and a strip at the bottom that resizes it. resized() places them and leaves
 * the filter row's position for paint(). Changes arrive through update() and
 * selectedObjectChanged(), which pass them to the clip area; rebuildFilterComponents() makes new
 * boxes when the filters or the track's index changed. The MIDI toolbar is owned here but is a
 * child of the holder's parent, so it is placed again whenever the row moves, and its removal
 * waits in timerTick() while a menu loop runs.
 */
#include "ui/edit/TrackComponent.h"

#include "filters/FilterComponent.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModalComponentStack.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "midi/MidiPopoutToolbar.h"
#include "midi/MidiStrip.h"
#include "library/gui/NativeWindowLayer.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/edit/FrozenTrackCover.h"
#include "ui/edit/MuteSoloComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponentHolder.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

//==============================================================================
TrackResizerComp::TrackResizerComp() : Component("resizer") { setRepaintOnMouseMoves(true); }

String TrackResizerComp::getTipText()
{
    return "drag <pc>with the left button</pc> to resize a track; <pc>drag with the "
           "right-button</pc><mac>ctrl-drag</mac> "
           "to rescale all the tracks above this one$trackresizer";
}

MouseCursor TrackResizerComp::getMouseCursor() { return MouseCursor(MouseCursor::verticalResizeCursor); }

void TrackResizerComp::paint(GraphicsContext& g)
{
    // Away from the mouse nothing is drawn, and the background that the row painted there shows.
    if (isMouseOverOrDragging())
        g.fillAll(SchemeColours::splitterComponentOver);
}

Edit* TrackResizerComp::getEdit() const
{
    auto* row = dynamic_cast<TrackComponent*>(getParentComponent());
    return row != nullptr ? row->getTrack()->getEdit() : nullptr;
}

void TrackResizerComp::mouseDown(const MouseEvent& e)
{
    auto* row = dynamic_cast<TrackComponent*>(getParentComponent());
    auto* edit = getEdit();
    // Cleared first, so that a press which finds no row, edit or track leaves the following drag
    // without effect.
    draggedTrack = {};
    if (row == nullptr || edit == nullptr)
        return;
    const int index = edit->indexOfTrack(row->getTrack());
    if (index < 0)
        return;
    draggedTrack = row->getTrack();
    // Taken in screen coordinates because the resizer moves along with the row's edge during the
    // drag, and a y relative to itself would shift under the mouse.
    pressY = e.getEventScreenY();
    // The top of the next position is this track's bottom edge.
    startBottom = edit->trackPositionToY(index + 1);
    startHeight = edit->getTrackHeight(index);
}

void TrackResizerComp::mouseDrag(const MouseEvent& e)
{
    auto* edit = getEdit();
    auto* track = dynamic_cast<Track*>(draggedTrack.get());
    // The index is looked up at each step, since the track may have moved in the list or left it
    // since the press.
    const int index = edit != nullptr && track != nullptr ? edit->indexOfTrack(track) : -1;
    if (index < 0)
    {
        // a key took the track away: the drag ends here
        draggedTrack = {};
        return;
    }
    // The distance counts from the press and not from the last step, so returning there restores
    // the height: pressed at 400 on a row of 60, the mouse at 430 gives 90 and at 400 gives 60
    // again.
    const int dy = e.getEventScreenY() - pressY;
    const int anyModifier = ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier | ModifierKeys::altModifier
                            | ModifierKeys::commandModifier | ModifierKeys::rightButtonModifier;

    // A plain drag changes this track's height. With a modifier or the right button the top of the
    // next track is moved instead, which rescales the tracks above it.
    if ((e.mods.getRawFlags() & anyModifier) == 0)
        edit->setTrackHeight(index, startHeight + dy);
    else
        edit->setTrackViewTop(index + 1, startBottom + dy, true);
    yieldForAudioThread();
}

void TrackResizerComp::mouseUp(const MouseEvent&) { draggedTrack = {}; }

//==============================================================================
void WarningComponent::paint(GraphicsContext& g)
{
    g.setColour(Colour(0xffffff00u).withMultipliedAlpha(0.7f));
    drawWarningMark(g, 0, 0, getWidth(), getHeight());
}

void WarningComponent::mouseEnter(const MouseEvent&)
{
    if (text.isNotEmpty() && mainWindow != nullptr)
        mainWindow->showBubbleMessageAtCentre(this, text);
}

void WarningComponent::mouseExit(const MouseEvent&)
{
    if (mainWindow != nullptr)
        mainWindow->hideBubbleMessage();
}

void WarningComponent::mouseDown(const MouseEvent&)
{
    // The sign lies over the row's header, so it selects the track itself where the row would have
    // done so.
    if (auto* row = dynamic_cast<TrackComponent*>(getParentComponent()))
        if (mainWindow != nullptr)
            mainWindow->select(row->getTrack(), false);
}

//==============================================================================
TrackComponent::TrackComponent(Track& t) : Component("track"), SelectableComponent(&t), track(&t)
{
    // Matches no real index, so the first rebuildFilterComponents() cannot take the row for up to
    // date.
    shownTrackIndex = -1;
    warning = new WarningComponent();
    addChildComponent(warning);

    clipHolder = new TrackClipHolder(*t.getEdit(), t);
    addChildComponent(clipHolder);
    clipHolder->setVisible(true);

    frozenCover = new FrozenTrackCover();
    addChildComponent(frozenCover);

    // Ends in refreshWarning() and resized(), so the warning, the clip area and the cover must
    // exist by now. resized() returns at once because the resizer is still null.
    rebuildFilterComponents();
    // paint() has to cover the whole area for this to hold; its four fills do so with the bottom
    // strip, the two sides and the clip area.
    setOpaque(true);

    resizer = new TrackResizerComp();
    addChildComponent(resizer);
    resizer->setVisible(true);

    refreshWarning();
}

TrackComponent::~TrackComponent()
{
    // The toolbar is not a child of this row, so deleteAllChildren() would not reach it. The
    // filter components are children, and their list is just emptied here before they are deleted.
    midiToolbar.reset();
    filterAreaComponents.clear();
    deleteAllChildren();
}

TrackComponentHolder* TrackComponent::getHolder() const
{
    return dynamic_cast<TrackComponentHolder*>(getParentComponent());
}

void TrackComponent::refreshWarning()
{
    warning->setText(track->getWarningText());
    const bool show = warning->getText().isNotEmpty();
    // A new text under a sign that is already visible needs no redraw, because the text shows only
    // in the bubble.
    if (show == warning->isVisible())
        return;

    warning->setVisible(show);
    // the name's width depends on the sign: the whole header is drawn again,
    // or the old name stays beside the sign and under it
    repaintArea(0, 0, clipHolder->getX(), getHeight());
}

void TrackComponent::update(bool full)
{
    clipHolder->updateStrips(full);
    if (full)
    {
        // Called here although rebuildFilterComponents() also does it, since that returns early
        // when the filters are unchanged.
        refreshWarning();
        rebuildFilterComponents();
    }
    positionMidiToolbar();
}

void TrackComponent::updateRecordingStrip() { clipHolder->updateRecordingStrip(); }

void TrackComponent::updateAutomationEditor() { clipHolder->updateAutomationEditor(); }

void TrackComponent::purgeUnusedStrips()
{
    if (auto* m = StripManager::getInstanceWithoutCreating())
        m->timerTick();
}

void TrackComponent::rebuildFilterComponents()
{
    auto& filters = track->getFilterList();
    const int index = track->getIndex();

    // The boxes are compared with the filters one by one and in order, so two swapped filters
    // count as a change. The connectors and the mute/solo box were built with the track's index,
    // so a new index forces a rebuild even with the same filters.
    if (index == shownTrackIndex && filterAreaComponents.size() > 0)
    {
        int n = 0;
        bool same = true;
        for (auto* c : filterAreaComponents)
            if (auto* fc = dynamic_cast<FilterComponent*>(c))
            {
                if (n >= filters.size() || &fc->getFilter() != filters.getFilter(n))
                    same = false;
                ++n;
            }
        if (same && n == filters.size())
            return;
    }

    shownTrackIndex = index;
    // The list holds plain pointers to children of the row, so deleting and clearing belong
    // together: resized() goes through this list and would meet deleted components.
    for (auto* c : filterAreaComponents)
        delete c;
    filterAreaComponents.clear();

    auto* edit = track->getEdit();
    auto addShown = [this](Component* c) {
        filterAreaComponents.add(c);
        addChildComponent(c);
        c->setVisible(true);
    };

    // The list is built in pairs of connector and box, closed by a last connector with the
    // mute/solo box: two filters give six entries. resized() relies on connectors at even indexes
    // and boxes at odd ones.
    for (int i = 0; i < filters.size(); ++i)
    {
        addShown(new OutputConnectorComponent(edit, index, i));
        // A filter without a component of its own gets an empty one, which keeps the pairs
        // complete.
        Component* box = filters.getFilter(i)->createFilterComponent();
        if (box == nullptr)
            box = new Component("filter");
        if (auto* fc = dynamic_cast<FilterComponent*>(box))
            fc->setTrack(track.get());
        addShown(box);
    }
    addShown(new OutputConnectorComponent(edit, index, filters.size()));
    addShown(new MuteSoloComponent(edit, index));

    refreshWarning();
    resized();
}

//==============================================================================
double TrackComponent::midiRangeHeight() const
{
    // Gives the height in pixels of all 128 notes when the given share of them fills the row less
    // 16 pixels: a row of 116 with a share of 0.25 gives 100 / 0.25 = 400. The lower limit of 0.01
    // keeps the division away from zero.
    const double p = std::max(0.01, track->getMidiVProp());
    return (getHeight() - 16) / p;
}

int TrackComponent::noteToY(int note) const
{
    const double r = midiRangeHeight();
    // Higher notes lie further up, and the offset is the share of the range scrolled off above.
    // With a range of 400 pixels and an offset of 0.5, note 60 lands at 400 * (68 / 128 - 0.5) =
    // 12.5, cut to 12, plus 12 = 24.
    return (int) (r * ((128 - note) / 128.0 - track->getMidiVOffset())) + 12;
}

int TrackComponent::yToNote(int y) const
{
    // a row of 16 pixels or less has no room for notes: every y is the lowest one
    const double r = midiRangeHeight();
    if (!(r > 0.0))
        return 0;
    // The way back from noteToY(): with the same range and offset, y 24 gives (12 / 400 + 0.5) *
    // 128 = 67.84, cut to 67, and so note 60. Positions outside the range give the nearest end
    // note.
    return std::clamp(127 - (int) (((y - 12) / r + track->getMidiVOffset()) * 128.0), 0, 127);
}

// The fraction is dropped: 400 pixels give 3, while the tops from noteToY() lie 3 or 4 apart.
// Adding up this height would drift away from them.
int TrackComponent::getNoteHeight() const { return (int) (midiRangeHeight() / 128.0); }

int TrackComponent::getMidiScrollPixels() const
{
    return (int) std::lround(midiRangeHeight() * track->getMidiVOffset());
}

void TrackComponent::setMidiScrollPixels(int pixels)
{
    // The reverse of getMidiScrollPixels(): 200 pixels of a 400 pixel range become an offset of
    // 0.5. In a row with no room for notes the stored view stays as it is.
    const double r = midiRangeHeight();
    if (r > 0.0)
        track->setMidiView(track->getMidiVProp(), pixels / r);
    clipHolder->repaint();
    refreshMidiToolbar();
}

void TrackComponent::setMidiZoom(double a, double b, double p)
{
    // Picks the offset that puts point a of the range at the share b of the view, counted from the
    // bottom. For a 0.5, b 0.25 and p 0.4 it is 0.5 - 0.75 * 0.4 = 0.2, so a lies (0.5 - 0.2) /
    // 0.4 = 0.75 of the way down.
    track->setMidiView(p, a - (1.0 - b) * p);
    clipHolder->repaint();
    refreshMidiToolbar();
}

int TrackComponent::yToControllerValue(int y) const
{
    // a row of 18 pixels or less has no lane: the value is 0
    const int span = getHeight() - 18;
    if (span <= 0)
        return 0;
    // The lane starts at y 15 with the highest value and falls to 0 at its foot. In a row of 118
    // the span is 100, so y 65 gives 16384 - 8192 = 8192; y 15 would give 16384 and is held at
    // 16383.
    return std::clamp(16384 - ((y - 15) * 16384) / span, 0, 16383);
}

// The reverse mapping, kept in fractions of a pixel: in the same row of 118, 8192 comes back as y
// 65.
float TrackComponent::controllerValueToY(int v) const { return 15.0f + (getHeight() - 18) * (16384 - v) / 16384.0f; }

//==============================================================================
void TrackComponent::showMidiToolbar()
{
    toolbarHideWaiting = false; // shown again before a held-back hide came due
    if (midiToolbar != nullptr)
    {
        positionMidiToolbar();
        refreshMidiToolbar();
        // Tested again because positionMidiToolbar() may have removed the toolbar, for instance
        // with no MIDI strip under the mouse.
        if (midiToolbar != nullptr)
            midiToolbar->show();
        return;
    }
    auto* edit = track->getEdit();
    if (edit == nullptr || !edit->isMidiPopupToolbarShown())
        return;

    // The toolbar reaches past the row's top and bottom, so it is hosted two levels up. A row
    // without that ancestor shows none.
    auto* grandParent = getParentComponent() != nullptr ? getParentComponent()->getParentComponent() : nullptr;
    if (grandParent == nullptr)
        return;
    midiToolbar = std::make_unique<MidiPopoutToolbar>(*this);
    grandParent->addChildComponent(midiToolbar.get());
    midiToolbar->setVisible(true);
    positionMidiToolbar();

    // One row at a time shows a toolbar, so the sibling rows are told to hide theirs.
    if (auto* p = getParentComponent())
        for (int i = 0; i < p->getNumChildComponents(); ++i)
            if (auto* other = dynamic_cast<TrackComponent*>(p->getChildComponent(i)); other != nullptr && other != this)
                other->hideMidiToolbar();
}

void TrackComponent::hideMidiToolbar()
{
    // The toolbar's lane menu and its keyboard's range menu run their loops
    // from inside the toolbar: deleting it now would pull it from under them,
    // and their choice would be lost.
    if (midiToolbar != nullptr && ModalComponentStack::getNumRunningLoops() > 0)
    {
        toolbarHideWaiting = true;
        // A timer already running is left alone, as the waiting flag is all its next tick needs.
        if (!isTimerRunning())
            startTimer(toolbarRecheckMs);
        return;
    }
    deleteMidiToolbar();
}

void TrackComponent::deleteMidiToolbar()
{
    // The timer and the flag go together with the toolbar, so a late tick cannot remove one that
    // is created afterwards.
    stopTimer();
    toolbarHideWaiting = false;
    midiToolbar.reset();
}

void TrackComponent::timerTick()
{
    // The timer keeps running while a menu is open, so the question is asked again at the next
    // tick. After that the toolbar goes if the hide still waits; if showMidiToolbar() has cleared
    // the flag meanwhile, it is only positioned.
    if (ModalComponentStack::getNumRunningLoops() > 0)
        return;
    stopTimer();
    if (toolbarHideWaiting)
        deleteMidiToolbar();
    else
        positionMidiToolbar();
}

void TrackComponent::refreshMidiToolbar()
{
    if (midiToolbar != nullptr)
        midiToolbar->refresh();
    // The row is drawn again as well, because paint() leaves out the track's name while the
    // toolbar covers it.
    repaint();
}

void TrackComponent::positionMidiToolbar()
{
    if (midiToolbar == nullptr)
        return;
    auto* edit = track->getEdit();
    auto* toolbarParent = midiToolbar->getParentComponent();
    // Switching the toolbar off in the edit takes effect here, at the next layout or update of the
    // row.
    if (edit == nullptr || !edit->isMidiPopupToolbarShown() || toolbarParent == nullptr)
    {
        hideMidiToolbar();
        return;
    }

    // on the left it stands before the clip area; otherwise at the left edge of
    // the MIDI strip under the mouse, and without one it goes
    int screenX = clipHolder->getScreenX() - 1;
    if (!MidiPopoutToolbar::isMidiPopupOnLeft())
    {
        int mx = 0, my = 0;
        NativeWindowLayer::getMousePosition(mx, my);
        MidiStrip* strip = nullptr;
        // Starts at the innermost component under the mouse and climbs until a MIDI strip is found
        // or the row is reached, since the mouse may be over something inside the strip.
        for (auto* c = clipHolder->getComponentAt(mx - clipHolder->getScreenX(), my - clipHolder->getScreenY());
             c != nullptr && c != this && strip == nullptr; c = c->getParentComponent())
            strip = dynamic_cast<MidiStrip*>(c);
        if (strip == nullptr)
        {
            hideMidiToolbar();
            return;
        }
        screenX = strip->getScreenX();
    }

    // Row and toolbar have different parents, so positions are converted by way of the screen.
    const int x = screenX - toolbarParent->getScreenX();
    const int top = getScreenY() - toolbarParent->getScreenY();
    // On the left the toolbar ends exactly at the clip area: with that at 200, x is 199 and the
    // toolbar runs from 124 to 200. It stands out 8 pixels above the row and 17 below.
    midiToolbar->setBounds(x - 75, top - 8, 76, getHeight() + 25);
}

//==============================================================================
void TrackComponent::resized()
{
    if (resizer == nullptr)
        return; // still being built
    const int w = getWidth(), h = getHeight();
    auto* holder = getHolder();
    // A row outside a holder uses fixed shares of its width; inside one the edges come from the
    // holder, so that its rows line up.
    const int clipLeft = holder != nullptr ? holder->getClipLeft() : (int) std::lround(w * 0.09);
    const int clipRight = holder != nullptr ? holder->getClipRight() : (int) std::lround(w * 0.8);

    // Reset at each layout, because a low or frozen row sets no filter row and paint() reads both
    // values.
    filterRowY = 0;
    filterRowHeight = 0;

    clipHolder->setBounds(clipLeft, 0, clipRight - clipLeft, h - 3);

    // The sign is a fifth of the header's width, held between 10 and 16 pixels, with a gap of a
    // third of its size. In a row of 40 with the clip area at 60 it is 12 pixels wide and stands
    // at x 60 - 16 = 44.
    const int s = std::clamp(std::min(h - 1, clipHolder->getX() / 5), 10, 16);
    warning->setBounds(clipHolder->getX() - (s + s / 3), (h - s) / 2, s, s);

    frozenCover->setVisible(track->isFrozen());
    // Covers the clips and the filter area up to the right edge but leaves the header with the
    // name free.
    frozenCover->setBounds(clipHolder->getX(), 0, w - clipHolder->getX(), clipHolder->getHeight());
    if (track->isFrozen())
        frozenCover->toFront(false);

    resizer->setBounds(0, h - 3, w, 3);

    const int a0 = clipRight + 3;
    const int A = w - a0;
    if (h <= 18 || track->isFrozen())
    {
        for (auto* c : filterAreaComponents)
            c->setVisible(false);
    }
    else
    {
        const int mainHeight = mainWindow != nullptr ? mainWindow->getHeight() : 800;
        // The boxes take 7% of the main window's height, so taller rows do not stretch them; a low
        // row limits them to its own height less 4. With a window of 1000 and a row of 120 they
        // are 70 high and start at (120 - 70 - 1) / 3 = 16.
        filterRowHeight = std::min((int) std::lround(mainHeight * 0.07), h - 4);
        filterRowY = (h - filterRowHeight - 1) / 3;

        const int n = filterAreaComponents.size() / 2;
        // The last box, mute/solo, gets a fifth of the area but at most 40 pixels, and the others
        // share what lies before it evenly. With 200 pixels and two filters, p is 160 and d is 80,
        // so the boxes start at 0, 80 and 160.
        const int p = std::max((int) std::lround(0.8 * A), A - 40);
        const int d = p / std::max(1, n - 1);
        int q = p, e = A;

        // Goes from right to left because a box ends 4 pixels past the start of its right
        // neighbour, which must be known first. The connectors are centred on the starts of the
        // boxes and brought to the front, or the boxes would cover them.
        for (int pair = n; --pair >= 0;)
        {
            auto* connector = filterAreaComponents[pair * 2];
            auto* box = filterAreaComponents[pair * 2 + 1];
            connector->setBounds(a0 + q - d / 2, filterRowY, std::min(d, A - (q - d / 2)), filterRowHeight);
            box->setBounds(a0 + q, filterRowY, e - q, filterRowHeight);
            connector->setVisible(true);
            box->setVisible(true);
            connector->toFront(false);
            e = q + 4;
            q -= d;
        }
    }

    positionMidiToolbar();
    repaint();
}

// The toolbar belongs to another parent and does not travel with the row by itself.
void TrackComponent::moved() { positionMidiToolbar(); }

void TrackComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    const int hx = clipHolder->getX(), hr = clipHolder->getRight();
    const bool selected = isSelected();

    g.setColour(SchemeColours::mainBackground);
    g.fillRect(0, h - 3, w, 3);

    const Colour side = selected ? SchemeColours::mainBackground.blendedOver(Colour(0xffff0000u).withAlpha(0.3f))
                                 : SchemeColours::mainBackground;
    g.setColour(side);
    g.fillRect(0, 0, hx, h - 3);
    g.fillRect(hr, 0, 8192, h - 3);

    g.setColour(selected ? SchemeColours::stripWindowBackground.blendedOver(Colour(0xffff0000u).withAlpha(0.1f))
                         : SchemeColours::stripWindowBackground);
    g.fillRect(hx, 0, hr - hx, h - 3);

    // a toolbar that has hidden itself (the mouse left the track) covers nothing
    const bool toolbarCoversName =
        midiToolbar != nullptr && midiToolbar->isVisible() && MidiPopoutToolbar::isMidiPopupOnLeft();
    if (!toolbarCoversName)
    {
        g.setColour(Colour(0xff000000u));
        g.setFont(std::min(16.0f, 0.8f * h), 0);
        // The name ends at 95% of the room before the sign, or before the clip area without one: a
        // sign at 44 gives 42 pixels, a clip area at 60 gives 57. This is why refreshWarning()
        // repaints the header.
        const int W = (int) std::lround(0.95 * (warning->isVisible() ? warning->getX() : hx));
        g.drawTextFitted(track->getName(), 0, 0, W, h, Justification::centredRight, 3, 0.7f);
    }

    const int below = h - (bottomGap + filterRowY + filterRowHeight);
    // The output's description is drawn only if more than 16 pixels remain between the filter row
    // and the gap at the bottom.
    if (below > 16)
    {
        g.setColour(Colour(0xff000000u));
        g.setFont(12.0f, 0);
        const int top = filterRowY + filterRowHeight;
        g.drawText(track->getOutput().getDescription(), hr, top, w - hr, below,
                   Justification(Justification::horizontallyCentred | Justification::top), true);
    }
}

//==============================================================================
void TrackComponent::selectionStateChanged()
{
    // Selecting a track moves the paste point to it, at the cursor's time; losing the selection
    // leaves the paste point alone.
    if (isSelected())
        if (auto* edit = track->getEdit())
            edit->setPasteLocation(edit->getCursorPosition(), track->getIndex());
    repaint();
}

void TrackComponent::selectedObjectChanged()
{
    update(false);
    // Passing the track as the source makes the clip area read its automation curve again.
    clipHolder->selectionChanged(track.get());
    frozenCover->setVisible(track->isFrozen());
    if (auto* holder = getHolder())
        if (auto* bar = holder->getTimeBar())
            bar->repaintSoon();
    repaint();
}

String TrackComponent::getTipText() { return "click to select this track; double-click to expand or shrink it$track"; }

void TrackComponent::mouseDown(const MouseEvent& e)
{
    // A popup press leaves the selection alone if this row is in it or if it begins with a clip,
    // so the menu can act on what was chosen before.
    const bool keep =
        e.mods.isPopupMenu() && mainWindow != nullptr
        && (isSelected()
            || (mainWindow->getNumSelected() > 0 && dynamic_cast<Clip*>(mainWindow->getSelected(0)) != nullptr));
    if (!keep)
        selectFromClick(e.mods);
    // Starts a fresh undo step at the press, so that the undo in mouseDrag() takes back moves of
    // this drag and not an earlier edit.
    if (auto* edit = track->getEdit())
        edit->getUndoManager().beginNewTransaction(String());
}

void TrackComponent::mouseDrag(const MouseEvent& e)
{
    if (e.y >= 0 && e.y < getHeight())
        return;
    auto* edit = track->getEdit();
    auto* parent = getParentComponent();
    if (edit == nullptr || parent == nullptr)
        return;

    const int numTracks = edit->getNumTracks();
    const int parentY = e.getEventRelativeTo(parent).y;
    // below the last track the position runs past the list: the last slot stands in
    const int t = std::clamp((int) edit->yToTrackPosition(parentY), 0, numTracks - 1);
    const int own = track->getIndex();
    if (own < 0)
        return;

    // Lists the heights as they would be with this row already in slot t. The move waits until the
    // mouse is inside that future slot, or rows of unequal height would swap back and forth. A row
    // of 20 dragged down over one of 100 would then lie at 100 to 120, so at y 50 it stays and at
    // y 100 it moves.
    std::vector<double> heights;
    for (int i = 0; i < numTracks; ++i)
        if (i != own)
            heights.push_back(edit->getTrackHeight(i));
    heights.insert(heights.begin() + t, track->getHeight());

    double y0 = edit->trackPositionToY(0);
    for (int i = 0; i < t; ++i)
        y0 += heights[(size_t) i];

    // below the last slot counts as the last slot, so a drag past the end lands there
    const bool inSlot = parentY >= y0 && (parentY < y0 + heights[(size_t) t] || t == numTracks - 1);
    if (inSlot && t != own)
    {
        // Takes back the previous move of this drag first, so that the whole drag leaves one move
        // to undo. That alone may put the track into slot t, hence the fresh look at its index.
        edit->getUndoManager().undoLastTransactionOnly();
        if (track->getIndex() != t)
            track->moveToIndex(t);
    }
}

void TrackComponent::mouseUp(const MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showTrackMenu();
}

void TrackComponent::mouseDoubleClick(const MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        track->toggleExpanded();
}

MouseCursor TrackComponent::getMouseCursor()
{
    // The hand shows while the button is down; otherwise the parent decides, as it does for the
    // clip area through this method.
    if (isMouseButtonDown())
        return MouseCursor(MouseCursor::grabbingHandCursor);
    if (auto* p = getParentComponent())
        return p->getMouseCursor();
    return MouseCursor(MouseCursor::normalCursor);
}

void TrackComponent::showTrackMenu()
{
    auto* edit = track->getEdit();
    if (edit == nullptr || mainWindow == nullptr)
        return;

    // The first selected object stands for the whole selection here, and the entry for deselecting
    // clips is greyed out unless it is a clip.
    const bool clipsSelected =
        mainWindow->getNumSelected() > 0 && dynamic_cast<Clip*>(mainWindow->getSelected(0)) != nullptr;

    StandardPopupMenu m;
    addMenuItemWithShortcut(m, "copy selected tracks to clipboard", 1, "copy", true, nullptr, false);
    addMenuItemWithShortcut(m, "delete selected tracks", 2, "delete", true, nullptr, false);
    addMenuItemWithShortcut(m, "insert clipboard at cursor position", 5, "paste inserting", true, nullptr, false);
    m.addSeparator();
    m.addItem(11, "create a new track");
    m.addSeparator();
    m.addItem(10, "select all tracks");
    m.addItem(7, "select all clips in this track");
    m.addItem(6, "deselect all clips in this track", clipsSelected);
    m.addSeparator();
    addMenuItemWithShortcut(m, "expand track", 3, "expand or contract the current track height", true, nullptr, false);
    m.addItem(4, "shrink track");
    addMenuItemWithShortcut(m, "fit all tracks on screen", 8, "rescale all tracks to fit on-screen", true, nullptr,
                            false);

    // The menu's loop runs timers and messages, which may rebuild the rows:
    // this row, its edit and the command table are found again after it.
    const ComponentHandle<TrackComponent> self(this);
    const int choice = m.show();
    if (!self || mainWindow == nullptr)
        return;
    edit = track->getEdit();
    if (edit == nullptr)
        return;
    auto* table = AcceleratorTable::getInstance();
    // The numbers are the item ids given above and do not follow the menu's order, so an entry and
    // its case must change together. A result that matches none of them does nothing.
    switch (choice)
    {
        case 1:
            if (table != nullptr)
                table->invokeCommand("copy");
            break;
        case 2:
            if (table != nullptr)
                table->invokeCommand("delete");
            break;
        case 5: Track::pasteInserting(); break;
        case 11: track->insertNewTrackAfter(); break;
        case 10:
            // Emptied first, so that selected clips do not stay in a selection meant to hold the
            // tracks.
            mainWindow->deselectAll();
            for (int i = 0; i < edit->getNumTracks(); ++i)
                if (auto* t = edit->getTrack(i))
                    mainWindow->select(t, true);
            break;
        case 7:
            // The clips are added to what is already selected, without clearing it as the entry
            // for all tracks does.
            for (int i = 0; i < track->getNumClips(); ++i)
                mainWindow->select(track->getClip(i), true);
            break;
        case 6:
            for (int i = 0; i < track->getNumClips(); ++i)
                mainWindow->deselect(track->getClip(i));
            break;
        case 3: track->expand(); break;
        case 4: track->collapse(); break;
        case 8:
            if (table != nullptr)
                table->invokeCommand("rescale all tracks to fit on-screen");
            break;
        default: break;
    }
}
