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
    Component* source;
    DragAndDropContainer* owner;
    DragAndDropTarget* currentTarget = nullptr;
    Component* currentTargetComponent = nullptr;
    String description;
    int offsetX, offsetY;
    Component* root;

    bool isAlive(const Component* c) const;
    DragAndDropTarget* findTarget(int screenX, int screenY, int& x, int& y, Component*& targetComp) const;
};

} // namespace VOKA
