/*
 * Starts a drag by building a picture of the source, fading it around the grab point, and handing
 * it to a DragImageComponent that becomes a child of the container. From then on that component
 * follows the mouse and talks to the targets. The container keeps a pointer to it, which doubles
 * as the sign that a drag is active and which the image clears when it is destroyed.
 */
#include "library/gui/DragAndDropContainer.h"

#include "library/core/RandomGenerator.h"
#include "library/graphics/Image.h"
#include "library/gui/Component.h"
#include "library/gui/DragImageComponent.h"
#include "library/gui/MouseEvent.h"

#include <cmath>

namespace VOKA
{

void DragAndDropTarget::itemDragMove(const String&, Component*, int, int) {}

DragAndDropContainer::DragAndDropContainer() = default;

// Deleting the image ends a running drag. Its destructor writes to this object's pointer, which is
// still valid inside this body.
DragAndDropContainer::~DragAndDropContainer() { delete dragImageComponent; }

void DragAndDropContainer::startDragging(const String& sourceDescription, Component* sourceComponent,
                                         std::unique_ptr<Image> dragImage)
{
    auto* thisComp = dynamic_cast<Component*>(this);

    // One drag at a time, and only if this object is also a Component, since the image must become
    // its child.
    if (dragImageComponent != nullptr || thisComp == nullptr || sourceComponent == nullptr)
        return;

    // The grab point comes from where the button went down, not from where the mouse is now.
    int mx = MouseEvent::getLastMouseDownScreenX() - sourceComponent->getScreenX();
    int my = MouseEvent::getLastMouseDownScreenY() - sourceComponent->getScreenY();

    if (dragImage == nullptr)
    {
        dragImage = sourceComponent->createImageOfComponent();
        dragImage->multiplyAllAlphas(0.6f);

        mx = jlimit(0, dragImage->getWidth(), mx);
        my = jlimit(0, dragImage->getHeight(), my);
        auto& random = RandomGenerator::getSystemRandom();

        for (int y = 0; y < dragImage->getHeight(); ++y)
        {
            for (int x = 0; x < dragImage->getWidth(); ++x)
            {
                const int dx = x - mx, dy = y - my;
                const int d = (int) std::lround(std::sqrt((double) (dx * dx + dy * dy)));

                if (d <= 150)
                    continue;

                auto c = dragImage->getPixelAt(x, y);

                if (d > 400)
                    dragImage->setPixelAt(x, y, c.withAlpha((uint8) 0));
                else
                    dragImage->setPixelAt(
                        x, y, c.withAlpha((uint8) ((c.getAlpha() * (400 - d) + random.nextInt(250)) / 250)));
            }
        }
    }
    else
    {
        // A supplied image may be smaller than the source, so the grab point is brought inside it.
        mx = jlimit(0, dragImage->getWidth(), mx);
        my = jlimit(0, dragImage->getHeight(), my);
    }

    auto* dic = new DragImageComponent(std::move(dragImage), sourceComponent, this, sourceDescription, mx, my);
    dragImageComponent = dic;
    // The image needs its parent before updateLocation(), which does nothing without one.
    thisComp->addVisibleChild(dic);
    dic->toFront(false);
    dic->updateLocation();
    currentDragDescription = sourceDescription;
}

String DragAndDropContainer::getCurrentDragDescription() const
{
    return dragImageComponent != nullptr ? currentDragDescription : String();
}

DragAndDropContainer* DragAndDropContainer::findParentDragContainerFor(Component* c)
{
    // The search begins with c itself, so a container passed in is its own answer.
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* d = dynamic_cast<DragAndDropContainer*>(c))
            return d;

    return nullptr;
}

} // namespace VOKA
