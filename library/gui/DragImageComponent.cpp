#include "library/gui/DragImageComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/MouseEvent.h"

namespace VOKA
{

namespace
{
// Compares pointers only, so a deleted component is never touched.
bool containsComponent(Component* root, const Component* c)
{
    if (root == c)
        return true;

    for (int i = 0; i < root->getNumChildComponents(); ++i)
        if (containsComponent(root->getChildComponent(i), c))
            return true;

    return false;
}
} // namespace

DragImageComponent::DragImageComponent(std::unique_ptr<Image> im, Component* src, DragAndDropContainer* o,
                                       const String& desc, int ox, int oy)
    : Component("dragImage"), image(std::move(im)), source(src), owner(o), description(desc), offsetX(ox), offsetY(oy),
      root(dynamic_cast<Component*>(o))
{
    setSize(image->getWidth() + 10, image->getHeight() + 10);
    source->addMouseListener(this, false);
    startTimer(200);
    setReceivesMouseClicks(false);
}

DragImageComponent::~DragImageComponent()
{
    if (owner->dragImageComponent == this)
        owner->dragImageComponent = nullptr;

    if (currentTarget != nullptr && isAlive(currentTargetComponent) && isAlive(source))
        currentTarget->itemDragExit(description, source);
}

bool DragImageComponent::isAlive(const Component* c) const
{
    return c != nullptr && root != nullptr && containsComponent(root, c);
}

void DragImageComponent::paint(GraphicsContext& g) { g.drawImageAt(image.get(), 0, 0); }

DragAndDropTarget* DragImageComponent::findTarget(int screenX, int screenY, int& x, int& y,
                                                  Component*& targetComp) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return nullptr;

    auto* hit = parent->getComponentAt(screenX - parent->getScreenX(), screenY - parent->getScreenY());

    for (; hit != nullptr; hit = hit->getParentComponent())
    {
        if (auto* t = dynamic_cast<DragAndDropTarget*>(hit))
        {
            x = screenX - hit->getScreenX();
            y = screenY - hit->getScreenY();
            targetComp = hit;
            return t;
        }
    }

    return nullptr;
}

void DragImageComponent::updateLocation()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const int sx = Component::getMouseXScreen(), sy = Component::getMouseYScreen();
    const int newX = sx - parent->getScreenX() - offsetX;
    const int newY = sy - parent->getScreenY() - offsetY;

    if (newX == getX() && newY == getY())
        return;

    setTopLeftPosition(newX, newY);

    int x = 0, y = 0;
    Component* targetComp = nullptr;
    auto* target = findTarget(sx, sy, x, y, targetComp);

    if (target != currentTarget)
    {
        if (currentTarget != nullptr && isAlive(currentTargetComponent) && isAlive(source))
            currentTarget->itemDragExit(description, source);

        currentTarget = target;
        currentTargetComponent = targetComp;

        if (target != nullptr)
            target->itemDragEnter(description, source, x, y);
    }

    if (currentTarget != nullptr)
        currentTarget->itemDragMove(description, source, x, y);
}

void DragImageComponent::mouseDrag(const MouseEvent& e)
{
    if (e.eventComponent != this)
        updateLocation();
}

void DragImageComponent::mouseUp(const MouseEvent& e)
{
    if (e.eventComponent == this)
        return;

    source->removeMouseListener(this);

    int x = 0, y = 0;
    Component* targetComp = nullptr;
    auto* target =
        findTarget(e.eventComponent->getScreenX() + e.x, e.eventComponent->getScreenY() + e.y, x, y, targetComp);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);

    if (target != nullptr)
        target->itemDropped(description, source, x, y);
}

void DragImageComponent::timerTick()
{
    const bool sourceAlive = isAlive(source);

    if (sourceAlive && Component::isMouseButtonDownAnywhere())
        return;

    if (sourceAlive)
        source->removeMouseListener(this);

    stopTimer();
    delete this;
}

} // namespace VOKA
