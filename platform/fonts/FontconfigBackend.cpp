/*
 * Reads the installed families from a fontconfig configuration loaded afresh for each call, and
 * releases what it created before returning.
 */
#include "platform/fonts/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <set>

namespace platform::fonts
{

// An empty pattern matches each font, and the object set limits the answer to the family property.
// Several styles of one family give several patterns, so seen lets only the first through.
bool FontconfigBackend::listFamilies(std::vector<std::string>& names)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return false;

    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern != nullptr && objects != nullptr) ? FcFontList(config, pattern, objects) : nullptr;

    const bool ok = fonts != nullptr;

    if (ok)
    {
        std::set<std::string> seen;

        for (int i = 0; i < fonts->nfont; ++i)
        {
            FcChar8* family = nullptr;

            // the first family of a pattern is its own name; the rest are localised aliases
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
            {
                // Copied here because the string belongs to the font set, which is destroyed
                // below.
                std::string name(reinterpret_cast<const char*>(family));
                if (!name.empty() && seen.insert(name).second)
                    names.push_back(name);
            }
        }

        FcFontSetDestroy(fonts);
    }

    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return ok;
}

} // namespace platform::fonts
