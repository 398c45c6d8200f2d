#include "model/ElementValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace VOKA;

namespace ElementValues
{
const char* findText(const XmlElement& e, const char* name) noexcept
{
    for (auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
    {
        for (const char *x = a->name.toCString(), *y = name;; ++x, ++y)
        {
            const unsigned char cx = (unsigned char) *x, cy = (unsigned char) *y;
            if (cx == cy)
            {
                if (cx == 0)
                    return a->value.toCString();
                continue;
            }
            const unsigned lower = cx | 0x20u;
            if (lower != (cy | 0x20u) || lower - 'a' > 'z' - 'a')
                break;
        }
    }
    return nullptr;
}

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
