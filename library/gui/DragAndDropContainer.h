#pragma once

#include "library/core/String.h"

namespace VOKA
{

class Component;
class DragImageComponent;
class Image;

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

    /** The image, if given, is owned by the drag from now on. */
    void startDragging(const String& sourceDescription, Component* sourceComponent, Image* dragImage = nullptr);

    String getCurrentDragDescription() const;
    bool isDragAndDropActive() const noexcept { return dragImageComponent != nullptr; }

    static DragAndDropContainer* findParentDragContainerFor(Component* c);

private:
    friend class DragImageComponent;
    DragImageComponent* dragImageComponent = nullptr;
    String currentDragDescription;
};

} // namespace VOKA
