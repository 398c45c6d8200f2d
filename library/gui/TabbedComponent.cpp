/*
 * Lays out a scrollable row of tabs along one side of a content area and draws one outline joining
 * the current tab to the content. Changes to tabs, scroll position or geometry end in
 * TabbedComponent::resized(), which places the child components and rebuilds the outline path from
 * the current tab's bounds, so tabs must be positioned before it runs. The path is kept in the
 * TabbedComponent's own co-ordinates, and the tab holder and edge strips paint it shifted to
 * theirs. A press on a basic tab selects it, which redoes the layout and then tells the subclass.
 */
#include "library/gui/TabbedComponent.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

TabHolderComponent::TabHolderComponent(TabbedComponent& ownerComp) : owner(ownerComp) {}

// The tabs are children of this holder and die with it; the owner's array holds plain pointers to
// the same components.
TabHolderComponent::~TabHolderComponent() { deleteAllChildren(); }

// Places the tabs one after another, starting at minus the scroll position and stepping back by
// the overlap. With three 60-pixel tabs, an overlap of 4 and a scroll position of 30, they start
// at -30, 26 and 82. A tab keeps its own length along the row, so that must be set beforehand,
// while its depth is stretched to the holder's.
void TabHolderComponent::resized()
{
    const bool horizontal = owner.orientation == TabbedComponent::top || owner.orientation == TabbedComponent::bottom;
    int p = -owner.scrollBar->getCurrentRangeStart();

    for (int i = 0; i < owner.tabs.size(); ++i)
    {
        Component* tab = owner.tabs[i];

        if (horizontal)
        {
            tab->setBounds(p, 0, tab->getWidth(), getHeight());
            p += tab->getWidth() - owner.tabOverlap;
        }
        else
        {
            tab->setBounds(0, p, getWidth(), tab->getHeight());
            p += tab->getHeight() - owner.tabOverlap;
        }
    }
}

// Runs when the scroll bar moves. The tabs must shift first, because the owner then reads the
// current tab's new position to rebuild the outline.
void TabHolderComponent::changeCallback(void*)
{
    resized();
    owner.resized();
}

void TabHolderComponent::paint(GraphicsContext& g)
{
    const float t = owner.outlineThickness;

    for (int i = 0; i < owner.tabs.size(); ++i)
    {
        Component* tab = owner.tabs[i];
        // The current tab has no shape of its own here, since it is part of the outline painted
        // after the loop. Tabs scrolled out of the holder are skipped too.
        if (i == owner.currentTabIndex || !tab->getBounds().intersects(Rectangle(0, 0, getWidth(), getHeight())))
            continue;

        float x1 = (float) tab->getX(), y1 = (float) tab->getY();
        float x2 = (float) tab->getRight(), y2 = (float) tab->getBottom();

        // Sets the shape back 2 pixels on the outer side, so other tabs look lower than the
        // current one, and extends it 100 pixels towards the content, which puts the rounded
        // corners on that side beyond the holder. A 32-pixel-deep tab at the top gives a shape
        // from y = 2 to y = 132.
        switch (owner.orientation)
        {
            case TabbedComponent::top:
                y1 += 2;
                y2 += 100;
                break;
            case TabbedComponent::bottom:
                y1 -= 100;
                y2 -= 2;
                break;
            case TabbedComponent::left:
                x1 += 2;
                x2 += 100;
                break;
            default:
                x1 -= 100;
                x2 -= 2;
                break;
        }

        Path shape;
        // The inset by the line thickness keeps the stroke, which is centred on the path, inside
        // the tab's bounds.
        shape.addRoundedRectangle(x1 + t, y1 + t, x2 - x1 - 2 * t, y2 - y1 - 2 * t, owner.cornerSize);
        g.setColour(owner.tabBackgroundColour);
        g.fillPath(shape, AffineTransform::identity);
        g.setColour(owner.tabOutlineColour);
        g.strokePath(shape, PathStroke(t, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
    }

    // Painted last so that the content's body covers the inner ends of the other tabs, while the
    // current tab's part of the path stays open to the content.
    owner.paintOutline(g, *this);
}

//==============================================================================
TabEdgeDrawComponent::TabEdgeDrawComponent(TabbedComponent& ownerComp) : owner(ownerComp)
{
    setReceivesMouseClicks(false);
}

void TabEdgeDrawComponent::paint(GraphicsContext& g) { owner.paintOutline(g, *this); }

//==============================================================================
TabbedComponent::TabbedComponent(const String& name) : Component(name)
{
    tabHolder = new TabHolderComponent(*this);
    addVisibleChild(tabHolder);

    scrollBar = new ScrollBar(false);
    scrollBar->setVisible(false);
    addChildComponent(scrollBar);
    // The holder, not this component, listens to the bar, because scrolling has to move the tabs
    // before the outline is rebuilt.
    scrollBar->addListener(tabHolder);

    for (auto*& edge : edgeComponents)
    {
        edge = new TabEdgeDrawComponent(*this);
        addVisibleChild(edge);
    }
}

TabbedComponent::~TabbedComponent()
{
    // Detaches the listener while both objects still exist; deleteAllChildren() below destroys
    // them.
    scrollBar->removeListener(tabHolder);

    // The handle is null if the application has already deleted the content, so it is not deleted
    // twice.
    if (auto* content = contentComponent.get())
        delete content;
    contentComponent.reset();

    deleteAllChildren();
}

void TabbedComponent::setOrientation(int newOrientation, int newDepth, int newIndentX, int newIndentY)
{
    if (newOrientation == orientation && newDepth == tabDepth && newIndentX == edgeIndentX && newIndentY == edgeIndentY)
        return;

    orientation = newOrientation;
    tabDepth = newDepth;
    edgeIndentX = newIndentX;
    edgeIndentY = newIndentY;

    // Tabs at the left or right are stacked downwards, so the bar turns vertical with them.
    // updateTabs() and resized() ask the bar, not the orientation field, which axis to measure.
    const bool vertical = orientation == left || orientation == right;
    scrollBar->setOrientation(vertical);
    scrollBar->setSingleStepSize(vertical ? 18 : 40);
    resized();
}

void TabbedComponent::setColours(const Colour& background, const Colour& text, const Colour& outline,
                                 const Colour& tabOutline, const Colour& tabBackground)
{
    const bool changed = background != backgroundColour || text != textColour || outline != outlineColour
                         || tabOutline != tabOutlineColour || tabBackground != tabBackgroundColour;

    backgroundColour = background;
    textColour = text;
    outlineColour = outline;
    tabOutlineColour = tabOutline;
    tabBackgroundColour = tabBackground;

    // Colours are not part of the stored paths, so a repaint is enough and no layout is needed.
    if (changed)
        repaint();
}

void TabbedComponent::setIndents(int newStart, int newEnd)
{
    startIndent = newStart;
    endIndent = newEnd;
    resized();
}

void TabbedComponent::setOutlineStyle(float newCorner, float newThickness, float newSelectedThickness)
{
    if (newCorner == cornerSize && newThickness == outlineThickness && newSelectedThickness == thicknessWithSelectedTab)
        return;

    cornerSize = newCorner;
    outlineThickness = newThickness;
    thicknessWithSelectedTab = newSelectedThickness;
    // The corner size enters the child bounds and both values of thickness enter the outline path,
    // so a repaint alone would show the old shape.
    resized();
}

void TabbedComponent::addTab(int index, Component* tab)
{
    tabHolder->addVisibleChild(tab);

    // An index below zero or past the end appends; with three tabs, -1 and 7 both become 3.
    if (index < 0 || index > tabs.size())
        index = tabs.size();

    tabs.insert(index, tab);
    updateTabs();
}

void TabbedComponent::removeTab(int index)
{
    if (index < 0 || index >= tabHolder->getNumChildComponents())
        return;

    Component* tab = tabHolder->getChildComponent(index);
    tabs.removeValue(tab);
    delete tab;
    updateTabs();
}

void TabbedComponent::clearTabs()
{
    tabHolder->deleteAllChildren();
    // The array must be emptied before updateTabs(), whose layout pass would otherwise follow
    // pointers to deleted tabs.
    tabs.clear();
    updateTabs();
}

int TabbedComponent::indexOfTab(const Component* tab) const
{
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i] == tab)
            return i;
    return -1;
}

// An index outside the array is accepted and means that no tab is current, which leaves a plain
// rectangular outline. The subclass is told even when the tab was already current, with a flag to
// tell the cases apart.
void TabbedComponent::setCurrentTabIndex(int index)
{
    const bool wasCurrent = index == currentTabIndex;

    if (!wasCurrent)
    {
        currentTabIndex = index;

        if (index >= 0 && index < tabs.size())
            tabs[index]->toFront(false);

        updateTabs();
    }

    // Called last, once the new index is stored and laid out, so the subclass can query or change
    // the tabs; no member is read afterwards.
    currentTabChanged(index, wasCurrent, ModifierKeys::getCurrentModifiers());
}

Component* TabbedComponent::setContentComponent(Component* content)
{
    // Returning null for unchanged content lets a caller delete the result without destroying the
    // component still on show.
    if (content == contentComponent)
        return nullptr;

    Component* old = contentComponent.get();
    if (old != nullptr)
        removeChildComponent(old);

    contentComponent = content;

    if (content != nullptr)
        addVisibleChild(content);

    resized();
    return old;
}

// Must follow any change to the set of tabs: it positions them, gives the scroll bar their total
// length, then redoes the outline.
void TabbedComponent::updateTabs()
{
    tabHolder->resized();

    const bool vertical = scrollBar->isVerticalBar();
    int e = 0, s = 0;

    for (int i = 0; i < tabHolder->getNumChildComponents(); ++i)
    {
        Component* c = tabHolder->getChildComponent(i);
        e = std::max(e, vertical ? c->getBottom() : c->getRight());
        s = std::min(s, vertical ? c->getY() : c->getX());
    }

    // Subtracting the lowest start cancels the scroll offset. Tabs at -30, 26 and 82, each 60
    // long, give 142 - (-30) = 172, the same as when unscrolled.
    scrollBar->setRangeLimits(0, e - s);
    resized();
    repaint();
}

void TabbedComponent::resized()
{
    const bool verticalBar = scrollBar->isVerticalBar();
    scrollBar->setCurrentRange(scrollBar->getCurrentRangeStart(),
                               verticalBar ? tabHolder->getHeight() : tabHolder->getWidth());

    const int w = getWidth(), h = getHeight();
    const int sb = scrollBar->isVisible() ? 18 : 0;
    const int c = (int) std::lround(cornerSize);
    // The edge strips beside the tab row are the corner size plus 2 deep, enough to reach just
    // past the content's border line. With depth 25 and corner 7, a top strip covers y = 23 to 32
    // and the line lies near 25.
    const int e = c + 2;
    const int D = tabDepth, S = startIndent, E = endIndent;

    Rectangle area, outlineArea;

    switch (orientation)
    {
        case top:
        {
            const int L = w - (2 * sb + S + E);
            // The holder reaches one corner size into the content's body, so it can paint the
            // rounded join between tab and body. outlineArea starts where the holder ends, leaving
            // the rest to the edge strips.
            tabHolder->setBounds(S, 0, L, D + c);
            scrollBar->setBounds(S + L, 0, 2 * sb, D);
            area = Rectangle(0, D, w, h - D);
            outlineArea = Rectangle(0, D + c, w, h - D - c);
            edgeComponents[4]->setBounds(0, tabHolder->getHeight() - e, tabHolder->getX(), e);
            edgeComponents[5]->setBounds(tabHolder->getRight(), tabHolder->getHeight() - e, w - tabHolder->getRight(),
                                         e);
            break;
        }
        case bottom:
        {
            const int L = w - (2 * sb + S + E);
            tabHolder->setBounds(S, h - D - c, L, D + c);
            scrollBar->setBounds(S + L, h - D, 2 * sb, D);
            area = Rectangle(0, 0, w, h - D);
            outlineArea = Rectangle(0, 0, w, h - D - c);
            edgeComponents[4]->setBounds(0, tabHolder->getY(), tabHolder->getX(), e);
            edgeComponents[5]->setBounds(tabHolder->getRight(), tabHolder->getY(), w - tabHolder->getRight(), e);
            break;
        }
        case left:
        {
            tabHolder->setBounds(sb, S, D + c, h - S - E);
            scrollBar->setBounds(0, S, sb, h - S - E);
            area = Rectangle(D + sb, 0, w - D - sb, h);
            outlineArea = Rectangle(D + sb + c, 0, w - D - sb - c, h);
            edgeComponents[4]->setBounds(tabHolder->getRight() - e, 0, e, tabHolder->getY());
            edgeComponents[5]->setBounds(tabHolder->getRight() - e, tabHolder->getBottom(), e,
                                         h - tabHolder->getBottom());
            break;
        }
        default:
        {
            tabHolder->setBounds(w - D - sb - c, S, D + c, h - S - E);
            scrollBar->setBounds(tabHolder->getRight(), S, sb, h - S - E);
            area = Rectangle(0, 0, w - D - sb, h);
            outlineArea = Rectangle(0, 0, w - D - sb - c, h);
            edgeComponents[4]->setBounds(tabHolder->getX(), 0, e, tabHolder->getY());
            edgeComponents[5]->setBounds(tabHolder->getX(), tabHolder->getBottom(), e, h - tabHolder->getBottom());
            break;
        }
    }

    // The inset is twice the indent on each side, hence four times off the size. An indent of 4 in
    // an area 300 wide gives x = 8 and width 284; a small area stops at zero.
    contentArea =
        Rectangle(area.getX() + 2 * edgeIndentX, area.getY() + 2 * edgeIndentY,
                  std::max(0, area.getWidth() - 4 * edgeIndentX), std::max(0, area.getHeight() - 4 * edgeIndentY));

    if (contentComponent != nullptr)
        contentComponent->setBounds(contentArea);

    const int ox = outlineArea.getX(), oy = outlineArea.getY();
    const int ow = outlineArea.getWidth(), oh = outlineArea.getHeight();
    const int cx = contentArea.getX(), cy = contentArea.getY();
    const int cw = contentArea.getWidth(), ch = contentArea.getHeight();
    // These four strips fill the gap between outlineArea and the content: above, below, left and
    // right. Clamping to zero covers indents too small to leave a gap.
    edgeComponents[0]->setBounds(ox, oy, ow, std::max(0, cy - oy));
    edgeComponents[1]->setBounds(ox, cy + ch, ow, std::max(0, oy + oh - (cy + ch)));
    edgeComponents[2]->setBounds(ox, cy, std::max(0, cx - ox), ch);
    edgeComponents[3]->setBounds(cx + cw, cy, std::max(0, ox + ow - (cx + cw)), ch);

    const float t = std::min(outlineThickness, thicknessWithSelectedTab);
    const float x1 = area.getX() + t, y1 = area.getY() + t;
    const float x2 = (float) area.getRight() - t, y2 = (float) area.getBottom() - t;

    Path p;
    const bool hasTab = currentTabIndex >= 0 && currentTabIndex < tabs.size();

    if (!hasTab)
    {
        p.startNewSubPath(x1, y1);
        p.lineTo(x2, y1);
        p.lineTo(x2, y2);
        p.lineTo(x1, y2);
        p.closeSubPath();
    }
    else
    {
        Component* tab = tabs[currentTabIndex];
        // Tab bounds are relative to the holder, so its position is added to bring them into this
        // component's co-ordinates.
        const float tx1 = tab->getX() + tabHolder->getX() + t, ty1 = tab->getY() + tabHolder->getY() + t;
        const float tx2 = (float) (tab->getRight() + tabHolder->getX()) - t;
        const float ty2 = (float) (tab->getBottom() + tabHolder->getY()) - t;

        // One row per orientation, in the order of the enum's values, each holding eight x, y
        // pairs. Each row runs round the tab and the body as one closed shape and draws no line
        // between them; reordering the enum would pick the wrong row.
        const float pts[4][16] = {
            { tx1, y1, tx1, ty1, tx2, ty1, tx2, y1, x2, y1, x2, y2, x1, y2, x1, y1 },
            { x1, y1, x2, y1, x2, y2, tx2, y2, tx2, ty2, tx1, ty2, tx1, y2, x1, y2 },
            { tx1, ty2, tx1, ty1, x1, ty1, x1, y1, x2, y1, x2, y2, x1, y2, x1, ty2 },
            { tx2, ty1, tx2, ty2, x2, ty2, x2, y2, x1, y2, x1, y1, x2, y1, x2, ty1 },
        };
        const float* q = pts[jlimit(0, 3, orientation)];
        p.startNewSubPath(q[0], q[1]);
        for (int i = 2; i < 16; i += 2)
            p.lineTo(q[i], q[i + 1]);
        p.closeSubPath();
    }

    outlinePath = p.createPathWithRoundedCorners(cornerSize);
    strokedOutlinePath.clear();
    PathStroke(hasTab ? thicknessWithSelectedTab : outlineThickness, PathStroke::mitered, PathStroke::butt)
        .createStrokedPath(strokedOutlinePath, outlinePath, AffineTransform::identity);
    repaint();
}

void TabbedComponent::paintOutline(GraphicsContext& g, Component& onto)
{
    // Our paths are in our own co-ordinates; onto is a child or grandchild.
    int dx = 0, dy = 0;
    // Adds up the offsets from the target to this component. A holder at (20, 0) gives dx = -20,
    // so a path point at x = 20 lands on the holder's left edge.
    for (Component* c = &onto; c != nullptr && c != this; c = c->getParentComponent())
    {
        dx -= c->getX();
        dy -= c->getY();
    }

    const AffineTransform moved = AffineTransform::identity.translated((float) dx, (float) dy);
    g.setColour(backgroundColour);
    g.fillPath(outlinePath, moved);
    g.setColour(outlineColour);
    g.fillPath(strokedOutlinePath, moved);
}

void TabbedComponent::paint(GraphicsContext& g)
{
    // Opaque content is given exactly contentArea as its bounds, so a background fill would be
    // hidden behind it.
    if (contentComponent != nullptr && contentComponent->isOpaque())
        return;

    g.setColour(backgroundColour);
    g.fillRect(contentArea.getX(), contentArea.getY(), contentArea.getWidth(), contentArea.getHeight());
}

//==============================================================================
TabbedComponentBasicTab::TabbedComponentBasicTab(const String& name) : Component(name) { setRepaintOnMouseMoves(true); }

// Expects the tab to sit in a holder inside a TabbedComponent. Anywhere else this gives null, and
// the handlers below do nothing.
TabbedComponent* TabbedComponentBasicTab::getOwner() const
{
    Component* holder = getParentComponent();
    return holder != nullptr ? dynamic_cast<TabbedComponent*>(holder->getParentComponent()) : nullptr;
}

void TabbedComponentBasicTab::mouseDown(const MouseEvent&)
{
    if (TabbedComponent* owner = getOwner())
        owner->setCurrentTabIndex(owner->indexOfTab(this));
}

void TabbedComponentBasicTab::mouseWheelMove(const MouseEvent& e, float increment)
{
    // Passing the wheel on lets the row scroll while the pointer is over a tab.
    if (TabbedComponent* owner = getOwner())
        owner->getScrollBar()->mouseWheelMove(e, increment);
}

void TabbedComponentBasicTab::paint(GraphicsContext& g)
{
    if (TabbedComponent* owner = getOwner())
        paintTab(g, owner->indexOfTab(this) == owner->getCurrentTabIndex(), *owner);
}

// The flag for the current tab is ignored here, so a subclass must override this to draw that
// tab's name differently.
void TabbedComponentBasicTab::paintTab(GraphicsContext& g, bool, TabbedComponent& owner)
{
    g.setColour(isMouseOver() ? owner.getTextColour().blackOrWhiteContrast() : owner.getTextColour());
    // The text takes 80% of the tab's height up to 20: a height of 20 gives 16, while 32 would
    // give 25.6 and is capped.
    g.setFont(Font(std::min(0.8f * getHeight(), 20.0f), 0));
    g.drawText(getName(), 4, 2, getWidth() - 8, getHeight() - 4, Justification(Justification::centred), true);
}

} // namespace VOKA
