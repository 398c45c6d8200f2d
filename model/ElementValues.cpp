#include "model/ElementValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace VOKA;

namespace ElementValues
{
const char* findText(const XmlElement& e, const char* name) noexcept { return e.getAttributeText(name); }

double parseNumber(const char* text) noexcept
{
    const char* end = text + std::strlen(text);
    double value = 0.0;
    const auto result = std::from_chars(text, end, value);

    // Both readers round correctly, so a text that is a number from its
    // first character to its last reads the same in either. Anything else
    // (spaces, a '+', hex, trailing words, out of range) is left to atof.
    if (result.ec == std::errc() && result.ptr == end)
        return value;
    return std::atof(text);
}

double readFinite(const XmlElement& e, const char* name, double defaultValue) noexcept
{
    const char* text = findText(e, name);
    if (text == nullptr)
        return defaultValue;
    const double value = parseNumber(text);
    return std::isfinite(value) ? value : defaultValue;
}
} // namespace ElementValues
