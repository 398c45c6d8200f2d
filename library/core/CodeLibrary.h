#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

namespace VOKA
{

/** Loads code libraries (shared objects) by path and finds their symbols.

    Connections are small integer handles; 0 is never a connection.
*/
class CodeLibrary
{
public:
    /** Loads the library file at path (never searched for on the library
        path); 0 when it cannot be loaded. */
    static int32 open(const String& path);

    /** The address of a symbol; null for handle 0, an unknown handle or a
        name that is not there. */
    static void* findSymbol(int32 handle, const String& name);

    /** Closes a connection; 0 and unknown handles are ignored. */
    static void close(int32 handle);
};

} // namespace VOKA
