/*
 * Lets the user wire a patch bay with the mouse: tabs stand for inputs and outputs, arrows for
 * connections, and a slider sets the gain of the selected one. A drag from a tab makes a
 * connection when dropped on a tab of the other side. A drag on an arrow detaches that connection
 * and then drives the tab at its fixed end through the same handlers, so both ways end in
 * PatchBayIOComp::mouseUp() and addConnection(). refresh() deletes and rebuilds the tabs after a
 * resize or a change of the filter. The selection is an index into the filter's list, so it must
 * be checked or cleared when the list changes.
 */
#include "filters/PatchBayFilterEditorComp.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/ScrollBar.h"
#include "library/gui/ViewportContainer.h"
#include "misc/ColourScheme.h"
#include "ui/ComponentBag.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VOKA;

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

/** The window the drag arrow floats in: the main window when the tab is in it. */
Component* windowOf(Component& c)
{
    Component* top = &c;
    // The climb stops at mainWindow even if that has a parent of its own; otherwise it goes on to
    // the topmost component.
    while (top->getParentComponent() != nullptr)
    {
        if (top == mainWindow)
            return top;
        top = top->getParentComponent();
    }
    return top;
}

void drawUpwardLabel(GraphicsContext& g, const String& text, float baselineX, int height)
{
    const Font font(13.0f, Font::plain);
    g.setFont(font);
    const float tw = (float) font.getStringWidth(text);
    // Centres the text along the height: a height of 200 and a text 80 wide give bottom 140 and
    // top 60. The text is turned to read upwards from bottom, and the bracket lines run from 150
    // to 170 and from 50 to 30.
    const float bottom = (height + tw) / 2.0f, top = (height - tw) / 2.0f;
    g.drawTextAsPath(text, AffineTransform().rotated((float) (-pi / 2)).translated(baselineX, bottom));
    const float bx = baselineX - 3.0f;
    g.drawLine(bx, bottom + 10.0f, bx, bottom + 30.0f, 0.8f);
    g.drawLine(bx, bottom + 30.0f, bx + 4.0f, bottom + 30.0f, 0.8f);
    g.drawLine(bx, top - 10.0f, bx, top - 30.0f, 0.8f);
    g.drawLine(bx, top - 30.0f, bx + 4.0f, top - 30.0f, 0.8f);
}
} // namespace

//==============================================================================
void DraggingArrowComp::paint(GraphicsContext& g)
{
    // An arrow whose ends are 10 pixels apart or less is not drawn, nor is one left over with no
    // mouse button held.
    if (!isMouseButtonDownAnywhere() || std::hypot((double) (endX - startX), (double) (endY - startY)) <= 10.0)
        return;
    g.setColour(Colour(0xffffffff).withAlpha(0.5f));
    g.drawArrow((float) startX, (float) startY, (float) endX, (float) endY, 4.0f, 12.0f, 14.0f);
}

//==============================================================================
PatchBayIOComp::PatchBayIOComp(PatchBayFilter& f, const String& name, bool input, int c)
    : Component(name), filter(f), isInput(input ? 1 : 0), channel(c)
{
    setRepaintOnMouseMoves(true);
}

// Takes the highlight off a tab still marked as target, which would otherwise stay lit after this
// one is gone.
PatchBayIOComp::~PatchBayIOComp() { setDropTarget(nullptr); }

// Gives the point where arrows attach, near the tip of an input tab and at the left edge of an
// output tab. It is in screen coordinates because the tabs sit in different viewports. An input
// tab 160 wide and 25 high at (100, 50) answers (238, 60).
void PatchBayIOComp::getAnchor(int& x, int& y) const
{
    x = getScreenX() + (isInput != 0 ? getWidth() - 22 : 0);
    y = getScreenY() + (getHeight() - 4) / 2;
}

void PatchBayIOComp::resized()
{
    // The outline leaves 20 pixels free at the right and 4 below. Input tabs end in a point at the
    // right and output tabs have a notch at the left, so both show which way the signal runs.
    const float w = (float) (getWidth() - 20), h = (float) (getHeight() - 4);
    shape = Path();
    if (isInput != 0)
    {
        shape.startNewSubPath(1.0f, 0.0f);
        shape.lineTo(w - 10.0f, 1.0f);
        shape.lineTo(w - 1.0f, h / 2.0f);
        shape.lineTo(w - 10.0f, h);
        shape.lineTo(1.0f, h);
    }
    else
    {
        shape.startNewSubPath(1.0f, 1.0f);
        shape.lineTo(w - 1.0f, 1.0f);
        shape.lineTo(w - 1.0f, h);
        shape.lineTo(1.0f, h);
        shape.lineTo(10.0f, h / 2.0f);
    }
    shape.closeSubPath();
}

// Goes by the outline instead of the bounds, so the free strips around a tab do not react to the
// mouse.
bool PatchBayIOComp::hitTest(int x, int y) { return shape.contains((float) x, (float) y); }

void PatchBayIOComp::paint(GraphicsContext& g)
{
    const bool over = isMouseOverOrDragging();
    g.setColour(over ? SchemeColours::builtInFilterBackground.brighter(0.1f) : SchemeColours::builtInFilterBackground);
    g.fillPath(shape, AffineTransform());
    const float outline = isDropTarget != 0 ? 1.9f : (over ? 1.3f : 0.0f);
    if (outline > 0.0f)
    {
        g.setColour(Colour(0xffffffff));
        g.strokePath(shape, PathStroke(outline, PathStroke::mitered, PathStroke::butt), AffineTransform());
    }
    const int w = getWidth(), h = getHeight();
    g.setColour(SchemeColours::filterNameText);
    g.setFont((h - 4) * 0.7f, Font::plain);
    if (isInput != 0)
        g.drawText(getName(), 6, 0, w - 20, h - 4, Justification(Justification::centredLeft), true);
    else
        g.drawText(getName(), 0, 0, w - 26, h - 4, Justification(Justification::centredRight), true);
}

void PatchBayIOComp::setDropTarget(PatchBayIOComp* target)
{
    // mouseDrag() calls this for every movement; nothing is repainted until the target really
    // changes.
    if (target == dropTarget)
        return;
    // The old target loses its mark before the new one gets it, so this tab never leaves two of
    // them highlighted.
    if (dropTarget != nullptr)
    {
        dropTarget->isDropTarget = 0;
        dropTarget->repaint();
    }
    dropTarget = target;
    if (dropTarget != nullptr)
    {
        dropTarget->isDropTarget = 1;
        dropTarget->repaint();
    }
}

void PatchBayIOComp::mouseDown(const MouseEvent&)
{
    // The arrow starts hidden, and mouseDrag() shows it once it has a position.
    dragArrow = std::make_unique<DraggingArrowComp>();
    windowOf(*this)->addChildComponent(dragArrow.get());
    // A new connection starts at 0 dB. When an existing one is moved, the editor puts in the old
    // gain after this call.
    carriedGainDb = 0.0f;
}

void PatchBayIOComp::mouseDrag(const MouseEvent& e)
{
    if (dragArrow == nullptr)
        return;
    Component* window = windowOf(*this);
    const int sx = getScreenX() + e.x, sy = getScreenY() + e.y;

    // the tab under the mouse, if it is of the other side
    PatchBayIOComp* candidate = nullptr;
    Component* under = window->getComponentAt(sx - window->getScreenX(), sy - window->getScreenY());
    for (auto* c = under; c != nullptr && candidate == nullptr; c = c->getParentComponent())
    {
        candidate = dynamic_cast<PatchBayIOComp*>(c);
        // an arrow's end lies over its tab: look beneath the arrows
        if (candidate == nullptr && dynamic_cast<PatchBayEditorArrowOverlayComp*>(c) != nullptr)
            if (auto* editor = dynamic_cast<PatchBayFilterEditorComp*>(c->getParentComponent()))
                for (int ch = 0; candidate == nullptr && (editor->getInputTab(ch) || editor->getOutputTab(ch)); ++ch)
                    for (auto* tab : { editor->getInputTab(ch), editor->getOutputTab(ch) })
                        if (tab != nullptr && candidate == nullptr && tab->isShowing()
                            && tab->hitTest(sx - tab->getScreenX(), sy - tab->getScreenY()))
                            candidate = tab;
    }
    // Two tabs of the same side can't be connected. This also rules out the tab the drag started
    // from.
    if (candidate != nullptr && candidate->isInput == isInput)
        candidate = nullptr;
    setDropTarget(candidate);

    // The loose end follows the mouse until there is a target, then snaps to that tab's anchor.
    int freeX = sx, freeY = sy;
    if (dropTarget != nullptr)
        dropTarget->getAnchor(freeX, freeY);
    int fromX, fromY, toX, toY;
    // The arrow points from input to output whichever side the drag began on, so for an output tab
    // the loose end is the start.
    if (isInput != 0)
    {
        fromX = getScreenX() + getWidth() - 20;
        fromY = getScreenY() + (getHeight() - 4) / 2;
        toX = freeX;
        toY = freeY;
    }
    else
    {
        fromX = freeX;
        fromY = freeY;
        getAnchor(toX, toY);
    }
    // The bounds cover both ends plus 16 pixels all round. With the window at (100, 50), an arrow
    // from (300, 200) to (420, 150) gets the position (184, 84) and the size 152 by 82, and runs
    // inside it from (16, 66) to (136, 16).
    const int left = std::min(fromX, toX) - 16 - window->getScreenX();
    const int top = std::min(fromY, toY) - 16 - window->getScreenY();
    dragArrow->setBounds(left, top, std::abs(toX - fromX) + 32, std::abs(toY - fromY) + 32);
    const int ox = left + window->getScreenX(), oy = top + window->getScreenY();
    dragArrow->startX = fromX - ox;
    dragArrow->startY = fromY - oy;
    dragArrow->endX = toX - ox;
    dragArrow->endY = toY - oy;
    dragArrow->repaint();
    dragArrow->setVisible(true);
}

void PatchBayIOComp::mouseUp(const MouseEvent&)
{
    dragArrow.reset();
    if (dropTarget == nullptr)
        return;
    // Kept in a local, because taking off the highlight also clears dropTarget.
    PatchBayIOComp* target = dropTarget.get();
    setDropTarget(nullptr);
    // The side of the tabs decides, not the direction of the drag: the source is the input tab's
    // channel either way.
    const int src = isInput != 0 ? channel : target->channel;
    const int dst = isInput != 0 ? target->channel : channel;
    filter.addConnection(src, dst, carriedGainDb);
}

void PatchBayIOComp::mouseEnter(const MouseEvent&)
{
    // A fresh entry clears what a drag may have left behind, both the highlight and the arrow.
    isDropTarget = 0;
    dragArrow.reset();
}

void PatchBayIOComp::mouseExit(const MouseEvent&) { dragArrow.reset(); }

//==============================================================================
PatchbayDbSlider::PatchbayDbSlider(PatchBayFilterEditorComp& e) : Slider("gain", false), editor(e) {}

// One decimal matches the slider's step of 0.1.
String PatchbayDbSlider::getTextFromValue() { return String::format("%.1f", getValue()) + " dB"; }

//==============================================================================
PatchBayFilterEditorComp::PatchBayFilterEditorComp(PatchBayFilter& f, const Array<Selectable*>& items)
    : PropertyComponent("Patch-bay Filter", String(), items), filter(&f)
{
    inputsViewport = std::make_unique<ViewportContainer>();
    inputsBag = new ComponentBag();
    inputsViewport->setViewedComponent(inputsBag);
    outputsViewport = std::make_unique<ViewportContainer>();
    outputsBag = new ComponentBag();
    outputsViewport->setViewedComponent(outputsBag);
    for (auto* v : { inputsViewport.get(), outputsViewport.get() })
    {
        // a viewport keeps every key it is given: a click on a tab leaves the
        // focus with the editor, which passes on the keys it has no use for
        v->setAcceptsKeyboardFocus(false);
        addChildComponent(v);
        v->setVisible(true);
        if (auto* bar = v->getVerticalScrollBar())
            bar->addListener(this);
    }

    // Stays hidden until select() is given a connection to show.
    gainSlider = std::make_unique<PatchbayDbSlider>(*this);
    gainSlider->setRange(-90.0, 12.0, 0.1);
    gainSlider->setSkewFactor(2.0);
    addChildComponent(gainSlider.get());
    gainSlider->addListener(this);

    arrowOverlay = std::make_unique<PatchBayEditorArrowOverlayComp>(*this);
    arrowOverlay->setAcceptsKeyboardFocus(false);
    addChildComponent(arrowOverlay.get());
    arrowOverlay->setVisible(true);
    setAcceptsKeyboardFocus(true);
}

PatchBayFilterEditorComp::~PatchBayFilterEditorComp()
{
    // The tabs are deleted while their bags still exist. Then the listeners are withdrawn and the
    // children detached, so that no component is still in the tree when the members are destroyed.
    dragAnchor = nullptr;
    inputsBag->deleteAllChildren();
    outputsBag->deleteAllChildren();
    for (auto* v : { inputsViewport.get(), outputsViewport.get() })
        if (auto* bar = v->getVerticalScrollBar())
            bar->removeListener(this);
    gainSlider->removeListener(this);
    while (getNumChildComponents() > 0)
        removeChildComponent(getChildComponent(0));
}

PatchBayIOComp* PatchBayFilterEditorComp::getInputTab(int channel) const
{
    // The child index serves as the channel, which holds because refresh() adds the tabs in
    // channel order. Null means a channel without a tab, which a connection read from a file may
    // well name.
    return channel >= 0 && channel < inputsBag->getNumChildComponents()
               ? dynamic_cast<PatchBayIOComp*>(inputsBag->getChildComponent(channel))
               : nullptr;
}

PatchBayIOComp* PatchBayFilterEditorComp::getOutputTab(int channel) const
{
    return channel >= 0 && channel < outputsBag->getNumChildComponents()
               ? dynamic_cast<PatchBayIOComp*>(outputsBag->getChildComponent(channel))
               : nullptr;
}

void PatchBayFilterEditorComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // At a width of 400 the columns are 105 wide and start at 15 and 245, which leaves the slider
    // 121 pixels from 122 on.
    const int columnWidth = (int) std::lround(0.2625 * w);
    inputsViewport->setBounds(15, 0, columnWidth, h);
    outputsViewport->setBounds((int) std::lround(0.6125 * w), 0, columnWidth, h);
    const int ri = inputsViewport->getRight(), ox = outputsViewport->getX();
    gainSlider->setBounds(ri + 2, h - 24, ox - ri - 4, 20);
    arrowOverlay->setBounds(0, 0, w, h);
    // The overlay has to lie on top, so that an arrow crossing a tab gets the click before the tab
    // does.
    arrowOverlay->toFront(false);
    // Tab widths and row heights derive from the editor's size, so the tabs are built anew.
    refresh();
}

void PatchBayFilterEditorComp::refresh()
{
    // Cleared before the tabs are deleted, as it points to one of them.
    dragAnchor = nullptr;
    inputsBag->deleteAllChildren();
    outputsBag->deleteAllChildren();

    StringArray ins, outs;
    filter->getChannelNames(&ins, &outs);
    const int h = getHeight(), columnWidth = (int) std::lround(0.2625 * getWidth());
    // Rows share the height but stay between 20 and 25 pixels: at a height of 200, 4 channels get
    // 25 each, 9 get 22, and 16 get 20, which is more than fits and needs scrolling. max() avoids
    // a division by zero when there are no channels.
    auto rowHeight = [h](int n) { return std::clamp(h / std::max(1, n), 20, 25); };

    const int inRow = rowHeight(ins.size());
    for (int i = 0; i < ins.size(); ++i)
    {
        auto* tab = new PatchBayIOComp(*filter, String(i + 1) + ". " + ins[i], true, i);
        tab->setSize(columnWidth, inRow);
        inputsBag->addChildComponent(tab);
        tab->setVisible(true);
    }
    const int outRow = rowHeight(outs.size());
    for (int i = 0; i < outs.size(); ++i)
    {
        auto* tab = new PatchBayIOComp(*filter, outs[i], false, i);
        tab->setSize(columnWidth, outRow);
        outputsBag->addChildComponent(tab);
        tab->setVisible(true);
    }
    // The bags are laid out before the scroll bars are updated, since the bars depend on how tall
    // the contents are.
    inputsBag->layOut(inputsViewport->getWidth());
    outputsBag->layOut(outputsViewport->getWidth());
    inputsViewport->updateScrollBars();
    outputsViewport->updateScrollBars();

    dropStaleSelection();
    repaint();
}

void PatchBayFilterEditorComp::selectableObjectChanged(Selectable*) { refresh(); }

void PatchBayFilterEditorComp::dropStaleSelection()
{
    // The list may have become shorter: with 3 connections left, a selected index of 3 is dropped
    // and the slider hidden. An index of -1, no selection, passes untouched.
    if (selectedConnection >= filter->getNumConnections())
    {
        selectedConnection = -1;
        gainSlider->setVisible(false);
        repaint();
    }
}

// Builds the outline in the editor's coordinates from the tabs' screen positions, so it follows
// the scrolling of either column. Returns false and leaves outline alone when a channel has no
// tab; such a connection stays in the filter but is neither drawn nor clickable.
bool PatchBayFilterEditorComp::makeArrow(int index, Path& outline, float thickness)
{
    const auto c = filter->getConnection(index);
    auto* in = getInputTab(c.srcChan);
    auto* out = getOutputTab(c.dstChan);
    if (in == nullptr || out == nullptr)
        return false;
    int x1, y1, x2, y2;
    in->getAnchor(x1, y1);
    out->getAnchor(x2, y2);
    const int sx = getScreenX(), sy = getScreenY();
    outline = Path();
    outline.addArrow((float) (x1 - sx), (float) (y1 - sy), (float) (x2 - sx), (float) (y2 - sy), thickness, 12.0f,
                     14.0f);
    return true;
}

int PatchBayFilterEditorComp::findConnectionAt(int x, int y)
{
    for (int i = 0; i < filter->getNumConnections(); ++i)
    {
        Path outline;
        // Tested with a thickness of 12 while paintAfterChildren() draws with 4, so a press just
        // beside the line still hits. Where arrows cross, the lowest index wins.
        if (makeArrow(i, outline, 12.0f) && outline.contains((float) x, (float) y))
            return i;
    }
    return -1;
}

void PatchBayFilterEditorComp::paint(GraphicsContext& g)
{
    const int h = getHeight();
    g.setColour(Colour::greyLevel(0.3f));
    drawUpwardLabel(g, "input channels", 10.0f, h);
    drawUpwardLabel(g, "output channels", (float) (outputsViewport->getX() - 6), h);

    if (gainSlider->isVisible())
    {
        g.setColour(Colour::greyLevel(0.4f));
        g.setFont(11.5f, Font::plain);
        g.drawText("attenuation of selected connector:", gainSlider->getX(), gainSlider->getY() - 18,
                   gainSlider->getWidth(), 14, Justification(Justification::centredLeft), true);
    }
}

// Painting after the children puts the arrows over the tabs they join.
void PatchBayFilterEditorComp::paintAfterChildren(GraphicsContext& g)
{
    // The selected outline is kept aside and stroked in red after the loop, since arrows with a
    // higher index would otherwise cover it.
    Path selected;
    bool haveSelected = false;
    const PathStroke thin(0.45f, PathStroke::mitered, PathStroke::butt);
    for (int i = 0; i < filter->getNumConnections(); ++i)
    {
        Path outline;
        if (!makeArrow(i, outline, 4.0f))
            continue;
        g.setColour(Colour(0xffffffff).withAlpha(0.6f));
        g.fillPath(outline, AffineTransform());
        g.setColour(Colour(0xff000000).withAlpha(0.5f));
        g.strokePath(outline, thin, AffineTransform());
        if (i == selectedConnection)
        {
            selected = outline;
            haveSelected = true;
        }
    }
    if (haveSelected)
    {
        g.setColour(Colour(0xffff0000).withAlpha(0.9f));
        g.strokePath(selected, PathStroke(1.6f, PathStroke::mitered, PathStroke::butt), AffineTransform());
    }
}

// An index of -1 clears the selection and hides the slider.
void PatchBayFilterEditorComp::select(int index)
{
    selectedConnection = index;
    if (index >= 0 && index < filter->getNumConnections())
    {
        gainSlider->setVisible(true);
        gainSlider->setValue(filter->getConnection(index).gainDb, false, false);
    }
    else
        gainSlider->setVisible(false);
    repaint();
}

void PatchBayFilterEditorComp::mouseDown(const MouseEvent& e)
{
    // mouseDrag() measures its distance from this point and also tells by it which end was
    // grabbed.
    pressX = e.x;
    pressY = e.y;
    const int i = findConnectionAt(e.x, e.y);
    if (i != selectedConnection)
        select(i);
    dragAnchor = nullptr;
}

void PatchBayFilterEditorComp::mouseDrag(const MouseEvent& e)
{
    if (dragAnchor == nullptr)
    {
        // Less than 11 pixels of movement counts as a click, which selects the connection but
        // leaves it in place.
        if (selectedConnection < 0 || selectedConnection >= filter->getNumConnections()
            || std::hypot((double) (e.x - pressX), (double) (e.y - pressY)) < 11.0)
            return;
        // Copied before the detach, after which the index names another connection or none.
        const auto c = filter->getConnection(selectedConnection);
        // taken out quietly: the change is told when the end is dropped
        filter->detachConnection(selectedConnection);
        repaint();
        // The side of the press picks the end to move, and the tab at the other end becomes the
        // anchor. At a width of 400 the border is 175: a press at 130 moves the input end and
        // anchors at the output tab.
        dragAnchor = pressX < (int) std::lround(0.4375 * getWidth()) ? getOutputTab(c.dstChan) : getInputTab(c.srcChan);
        if (dragAnchor != nullptr)
        {
            // Starts a drag on the anchor as if it had been pressed, with the point converted by
            // way of screen coordinates. The gain is put in afterwards because mouseDown() sets it
            // to 0.
            dragAnchor->mouseDown(MouseEvent(pressX + getScreenX() - dragAnchor->getScreenX(),
                                             pressY + getScreenY() - dragAnchor->getScreenY(), e.mods, dragAnchor));
            dragAnchor->carriedGainDb = c.gainDb;
        }
        // The old index must not select whichever connection has moved into its place.
        selectedConnection = -1;
        gainSlider->setVisible(false);
    }
    if (dragAnchor != nullptr)
        dragAnchor->mouseDrag(MouseEvent(e.x + getScreenX() - dragAnchor->getScreenX(),
                                         e.y + getScreenY() - dragAnchor->getScreenY(), e.mods, dragAnchor));
}

void PatchBayFilterEditorComp::mouseUp(const MouseEvent& e)
{
    if (dragAnchor == nullptr)
        return;
    // The tab adds the connection again if it has a target; dropped anywhere else, the connection
    // stays removed.
    dragAnchor->mouseUp(MouseEvent(e.x + getScreenX() - dragAnchor->getScreenX(),
                                   e.y + getScreenY() - dragAnchor->getScreenY(), e.mods, dragAnchor));
    dragAnchor = nullptr;
    // The detach was silent, and addConnection() tells nobody when the pair already exists, so the
    // change is told here wherever the end was dropped.
    filter->changed();
}

void PatchBayFilterEditorComp::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();
    // with a button held a drag may be under way: the key removes nothing here
    if ((code == KeyPress::deleteKey || code == KeyPress::backspaceKey) && !isMouseButtonDownAnywhere()
        && selectedConnection >= 0 && selectedConnection < filter->getNumConnections())
    {
        // removeConnection() goes by channels, so the pair is read from the list first.
        const auto c = filter->getConnection(selectedConnection);
        filter->removeConnection(c.srcChan, c.dstChan);
        // the index would otherwise name whichever connection moves into its place
        selectedConnection = -1;
        gainSlider->setVisible(false);
        repaint();
        return;
    }
    PropertyComponent::keyPressed(key);
}

void PatchBayFilterEditorComp::changeCallback(void* source)
{
    // The scroll bars report here as well as the slider. Scrolling moves the tabs, so the arrows
    // are repainted even when no gain has changed.
    if (source == gainSlider.get() && selectedConnection >= 0 && selectedConnection < filter->getNumConnections())
        filter->setConnectionGain(selectedConnection, (float) std::clamp(gainSlider->getValue(), -90.0, 12.0));
    repaint();
}

String PatchBayFilterEditorComp::getTipText()
{
    // There is no mouse event to read, so the current screen position is turned into editor
    // coordinates.
    const int x = getMouseXScreen() - getScreenX(), y = getMouseYScreen() - getScreenY();
    return findConnectionAt(x, y) >= 0 ? String("click and drag the ends of this connector to move/disconnect it")
                                       : String();
}

//==============================================================================
void PatchBayFilterComponent::paint(GraphicsContext& g)
{
    FilterComponent::paint(g);
    int x = 0, y = 0, w = 0, h = 0;
    getContentArea(x, y, w, h);
    if (h <= 6)
        return;
    // The two arrows cross in the middle half of the content area: with y at 10 and h at 40 their
    // ends lie at 20 and 40.
    const float top = (float) (y + h / 4), span = (float) (h / 2);
    g.setColour(Colour(0xffffffff).withAlpha(0.2f));
    g.drawArrow((float) x, top, (float) (x + w), top + span, 2.3f, 8.0f, 7.0f);
    g.drawArrow((float) x, top + span, (float) (x + w), top, 2.3f, 8.0f, 7.0f);
}
