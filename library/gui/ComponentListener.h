#pragma once

namespace VOKA
{

class Component;

/** Told about changes of a component it is registered with. A listener stays
    registered until the component is deleted. */
class ComponentListener
{
public:
    virtual void componentMovedOrResized(Component& component, bool wasMoved, bool wasResized);
    virtual void componentBroughtToFront(Component& component);
    virtual void componentVisibilityChanged(Component& component);
    virtual void componentChildrenChanged(Component& component);
    virtual void componentParentHierarchyChanged(Component& component);

protected:
    virtual ~ComponentListener() = default;
};

} // namespace VOKA
