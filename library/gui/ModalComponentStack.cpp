/*
 * Keeps the modal components in one array, created on first use, where push appends at the end and
 * getTop reads that same end, so the newest entry is the current one.
 */
#include "library/gui/ModalComponentStack.h"

namespace VOKA
{

namespace
{
Array<Component*>& stack()
{
    static Array<Component*> modalStack(8);
    return modalStack;
}
} // namespace

void ModalComponentStack::push(Component* c) { stack().add(c); }

void ModalComponentStack::remove(Component* c) { stack().removeValue(c); }

bool ModalComponentStack::contains(const Component* c) { return stack().contains(const_cast<Component*>(c)); }

Component* ModalComponentStack::getTop() { return stack().getLast(); }

int ModalComponentStack::size() { return stack().size(); }

} // namespace VOKA
