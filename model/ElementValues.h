#pragma once

#include "library/core/XmlElement.h"

/** Values read straight from an element as it came from a file. Every clip
    of an edit is read through these, so the text is looked at in place
    rather than copied out, and numbers skip the C library's locale-aware
    reader where a plain one gives the same value. Names match ignoring
    ASCII case and numbers read as atof reads them, as the element's own
    calls do.
*/
namespace ElementValues
{
/** The attribute's text, or null when the element has none. */
const char* findText(const VOKA::XmlElement& e, const char* name) noexcept;

/** The number as atof reads it. */
double parseNumber(const char* text) noexcept;

/** The attribute as a number; a missing one, or one that is not finite
    (a NaN or infinity would break time mappings and clip order), reads as
    the default. */
double readFinite(const VOKA::XmlElement& e, const char* name, double defaultValue) noexcept;
} // namespace ElementValues
