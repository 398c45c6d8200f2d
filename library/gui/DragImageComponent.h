#pragma once

#include "library/core/Timer.h"
#include "library/gui/Component.h"

namespace VOKA
{

class DragAndDropContainer;
class DragAndDropTarget;

/** The image that follows the mouse during a drag; it hears the source's
    drags and release and tells the targets under the mouse. */
class DragImageComponent : public Component, public Timer
{
public:
    DragImageComponent(std::unique_ptr<Image> image, Component* source, DragAndDropContainer* owner,
                       const String& description, int offsetX, int offsetY);
    ~DragImageComponent() override;

    void paint(GraphicsContext& g) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void timerTick() override;

    void updateLocation();

private:
    std::unique_ptr<Image> image;
    // The source and the target are rebuilt by what the drag itself does (a
    // drop that inserts something rebuilds its row and the properties area),
    // and their successors often take the same addresses: handles tell.
    ComponentHandle<> source;
    DragAndDropContainer* owner;
    DragAndDropTarget* currentTarget = nullptr;
    ComponentHandle<> currentTargetComponent;
    String description;
    int offsetX, offsetY;
    // A drop may run a loop (a menu, a chooser, a dialogue): the image stays
    // until the target has returned, so what it was handed stays valid.
    bool delivering = false;

    /** The current target while both it and the source live, else null. */
    DragAndDropTarget* liveTarget() const;
    DragAndDropTarget* findTarget(int screenX, int screenY, int& x, int& y, Component*& targetComp) const;
};

} // namespace VOKA
