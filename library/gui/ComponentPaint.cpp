/*
 * Repaint requests climb from a component to its native window, and painting comes back down from
 * a component through its children. On the way up the dirty rectangle is clipped and shifted at
 * each level. On the way down a component draws itself, then its children from lowest to highest,
 * then its after-children layer, through an off-screen image when an effect is set. Both
 * directions share cachedImage, which a repaint drops and the next paint refills. The remaining
 * code takes snapshots, works out which area is left uncovered, and starts fade-outs.
 */
#include "library/gui/Component.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/ComponentEffect.h"
#include "library/gui/FadeOutProxyComponent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/core/GuardedCall.h"

#include <memory>

namespace VOKA
{

void Component::setOpaque(bool shouldBeOpaque)
{
    if (isOpaque() == shouldBeOpaque)
        return;
    // The flag changes before the window is added again, so addToDesktop runs with the new opacity
    // already in place and the style flags kept as they were.
    setFlag(opaqueFlag, shouldBeOpaque);

    if (isOnDesktop())
        if (auto* peer = getPeer())
            addToDesktop(peer->getStyleFlags());
}

void Component::setCachedToImage(bool shouldBeCached)
{
    if (((flags & cachedToImageFlag) != 0) == shouldBeCached)
        return;
    // Switching either way drops the image. paintComponentItself draws any image it finds,
    // whatever the flag says, so one left behind would go on being shown after caching was turned
    // off.
    cachedImage.reset();
    setFlag(cachedToImageFlag, shouldBeCached);
}

void Component::setComponentEffect(ComponentEffect* newEffect)
{
    // Setting the same effect again does nothing, so a change made inside an effect object needs
    // its own repaint() to show.
    if (effect == newEffect)
        return;
    effect = newEffect;
    repaint();
}

void Component::repaint() { repaintArea(0, 0, width, height); }

void Component::repaintArea(int ax, int ay, int aw, int ah)
{
    // The cache holds the component as one picture, so even a small dirty area discards all of it.
    // Ancestors keep their caches, because those hold only their own paint() output and not their
    // children's.
    cachedImage.reset();
    internalRepaint(ax, ay, aw, ah);
}

void Component::internalRepaint(int ax, int ay, int aw, int ah)
{
    Rectangle area(ax, ay, aw, ah);
    for (Component* c = this;;)
    {
        // One hidden ancestor ends the request, since nothing below it is on screen.
        if (!c->isVisible())
            return;

        // Clipping at every level keeps out parts that an ancestor cuts off. For example, (5, 5,
        // 20, 20) in a child at x = 90 becomes (95, 5, 20, 20) in its parent, and a parent 100
        // wide trims that to (95, 5, 5, 20).
        area = area.getIntersection(Rectangle(0, 0, c->width, c->height));
        if (area.isEmpty())
            return;

        if (c->parent == nullptr)
        {
            // A root that is not on the desktop has no window to tell, so the request ends here.
            if (c->isOnDesktop())
                if (auto* peer = NativeDesktopWindow::getPeerFor(c))
                    peer->repaint(area.x, area.y, area.width, area.height);
            return;
        }

        area.x += c->x;
        area.y += c->y;
        c = c->parent;
    }
}

void Component::paintComponentItself(GraphicsContext& g)
{
    const bool painted = callGuarded([&] {
        if (cachedImage == nullptr && (flags & cachedToImageFlag) == 0)
        {
            paint(g);
            return;
        }

        if (cachedImage == nullptr)
        {
            auto image = std::make_unique<Image>(width, height, !isOpaque());
            {
                // The inner scope destroys this context before the image is moved into the cache.
                // The cache is assigned only once paint() has returned, so a half-drawn picture is
                // not kept.
                GraphicsContext imageContext(*image);
                paint(imageContext);
            }
            // paint() may have asked for a repaint, which drops the cache.
            cachedImage = std::move(image);
        }

        // Cancels any opacity left on the context, which would otherwise fade the cached picture.
        g.setOpacity(1.0f);
        g.drawImageAt(cachedImage.get(), 0, 0);
    });
    if (!painted)
        logGuardedFailure(__FILE__, __LINE__);
}

void Component::paintEntireComponent(GraphicsContext& originalContext)
{
    std::unique_ptr<Image> effectImage;
    std::unique_ptr<GraphicsContext> effectContext;
    if (effect != nullptr)
    {
        effectImage = std::make_unique<Image>(width, height, !isOpaque());
        effectContext = std::make_unique<GraphicsContext>(*effectImage);
    }
    GraphicsContext& g = effectContext != nullptr ? *effectContext : originalContext;

    // The clip belongs to the context really drawn into, which is the effect image's own when
    // there is an effect.
    const Rectangle clip(g.getClipLeft(), g.getClipTop(), g.getClipWidth(), g.getClipHeight());

    int startIndex = -1;
    // Looks from the top down for a visible, opaque child covering the whole clip. Everything
    // beneath it, this component's own paint() included, can then be skipped. With a clip of (10,
    // 10, 20, 20), a child at (0, 0, 100, 50) qualifies, because 30 is within both 100 and 50.
    for (int i = children.size(); --i >= 0;)
    {
        Component* child = children.getUnchecked(i);
        if (child->isVisible() && child->isOpaque() && clip.x >= child->x && clip.y >= child->y
            && clip.getRight() <= child->getRight() && clip.getBottom() <= child->getBottom())
        {
            startIndex = i;
            break;
        }
    }

    if (startIndex < 0)
    {
        paintComponentItself(g);
        startIndex = 0;
    }

    for (int i = startIndex; i < children.size(); ++i)
    {
        Component* child = children.getUnchecked(i);
        if (!child->isVisible())
            continue;
        // Each child gets its own context, so clip changes made for one do not carry over to the
        // next. A child wholly outside the clip is skipped along with its descendants.
        GraphicsContext sub(g);
        if (g.intersectClip(sub, child->x, child->y, child->width, child->height))
            child->paintEntireComponent(sub);
    }

    // This runs even when the component's own paint() was skipped, and a failure in one of the two
    // does not stop the other.
    if (!callGuarded([&] { paintAfterChildren(g); }))
        logGuardedFailure(__FILE__, __LINE__);

    if (effectContext != nullptr)
    {
        effectContext.reset(); // done drawing into the image before the effect reads it
        effect->applyEffect(*effectImage, originalContext);
    }
}

// The snapshot includes visible children and the effect. This component's own visibility is not
// tested, so a hidden one can be captured too.
std::unique_ptr<Image> Component::createImageOfComponent()
{
    auto image = std::make_unique<Image>(width, height, !isOpaque());
    GraphicsContext g(*image);
    paintEntireComponent(g);
    return image;
}

void Component::getUnobscuredArea(RectangleList& result)
{
    result.clear();
    result.add(0, 0, width, height);

    int dx = 0, dy = 0;
    // dx and dy are the ancestor's origin in this component's coordinates. At x = 30 in a parent
    // that is itself at x = 20, dx is -30 for the parent and -50 for the grandparent.
    for (const Component* c = this; c->parent != nullptr; c = c->parent)
    {
        dx -= c->x;
        dy -= c->y;
        result.clipTo(Rectangle(dx, dy, c->parent->width, c->parent->height));
    }

    if (result.getNumRectangles() > 0)
    {
        subtractCoveredAreas(this, result, 0, 0, nullptr);
        result.consolidate();
    }
}

// Takes opaque descendants out of the result, with dx and dy turning comp's coordinates into those
// of the result. An opaque child is removed whole, so its children need no visit, while a
// see-through child is searched for opaque ones inside it. The avoid component and its subtree are
// left out.
void Component::subtractCoveredAreas(Component* comp, RectangleList& result, int dx, int dy, Component* avoid)
{
    for (int i = comp->children.size(); --i >= 0;)
    {
        Component* child = comp->children.getUnchecked(i);
        if (child == avoid || !child->isVisible())
            continue;
        if (child->isOpaque())
            result.subtract(Rectangle(child->x + dx, child->y + dy, child->width, child->height));
        else
            subtractCoveredAreas(child, result, dx + child->x, dy + child->y, avoid);
    }
}

void Component::fadeOutComponent(int lengthMs, int deltaX, int deltaY, float endScale)
{
    if (isVisible() && isShowing() && lengthMs > 0 && parent != nullptr)
    {
        // The proxy carries a snapshot, so the fade can go on after the real component is hidden
        // below. With no parent, or a length of zero or less, the component just disappears at
        // once.
        auto* proxy = new FadeOutProxyComponent(createImageOfComponent(), *this, lengthMs, deltaX, deltaY, endScale);
        proxy->setBounds(getBounds());
        parent->addVisibleChild(proxy);
        proxy->placeBehind(this);
        proxy->setReceivesMouseClicks(false);
        proxy->startTimer(33);
    }
    setVisible(false);
}

} // namespace VOKA
