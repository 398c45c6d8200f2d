/*
 * Supplies the fixed text that names the class library's version.
 */
#include "library/core/VersionString.h"

namespace VOKA
{

String getVersionString() { return String("VOKA v0.9"); }

} // namespace VOKA
