#pragma once

#include "library/core/String.h"
#include "library/graphics/Image.h"

#include <memory>

namespace VOKA
{

class Component;
class DragImageComponent;

/** Something that accepts dragged items; mixed into a Component subclass.
    Positions are relative to the target component. */
class DragAndDropTarget
{
public:
    virtual void itemDragEnter(const String& description, Component* sourceComponent, int x, int y) = 0;
    virtual void itemDragMove(const String& description, Component* sourceComponent, int x, int y);
    virtual void itemDragExit(const String& description, Component* sourceComponent) = 0;
    virtual void itemDropped(const String& description, Component* sourceComponent, int x, int y) = 0;

protected:
    virtual ~DragAndDropTarget() = default;
};

/** Mixed into a Component subclass: runs drags of its descendants, showing a
    faded image of the source that follows the mouse. */
class DragAndDropContainer
{
public:
    DragAndDropContainer();
    virtual ~DragAndDropContainer();

    /** Without an image the drag shows a faded snapshot of the source. */
    void startDragging(const String& sourceDescription, Component* sourceComponent,
                       std::unique_ptr<Image> dragImage = nullptr);

    String getCurrentDragDescription() const;
    bool isDragAndDropActive() const noexcept { return dragImageComponent != nullptr; }

    static DragAndDropContainer* findParentDragContainerFor(Component* c);

private:
    friend class DragImageComponent;
    DragImageComponent* dragImageComponent = nullptr;
    String currentDragDescription;
};

} // namespace VOKA
