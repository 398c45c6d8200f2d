#pragma once

#include "library/core/String.h"

namespace VOKA
{

/** The class library's version text, "VOKA v0.9". */
String getVersionString();

} // namespace VOKA
