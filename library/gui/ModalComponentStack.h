#pragma once

#include "library/core/Array.h"

namespace VOKA
{

class Component;

/** The components in the modal state, oldest first; the last is the current
    modal component. Message thread only. */
class ModalComponentStack
{
public:
    static void push(Component* c);
    static void remove(Component* c);
    static bool contains(const Component* c);
    /** The last entry, or null. */
    static Component* getTop();
    static int size();
    /** How many runModalLoop calls are under way, nested ones included; a
        dismissed one counts until it has returned to its caller. */
    static int getNumRunningLoops();
};

} // namespace VOKA
