// Help files ship beside the program but are plain text anyone can edit:
// the lookup, the platform sections and the tag parser must end and keep
// font heights sane whatever the bytes are.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "library/core/String.h"
#include "library/graphics/TextLayout.h"
#include "misc/Utilities.h"
#include "ui/PopupHelp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzzsupport::useScratchHome("popup_help");

    static const VOKA::File docs = [] {
        const VOKA::File folder(VOKA::File(std::getenv("HOME")).getChildFile("docs"));
        fuzzsupport::check(folder.createDirectory());
        setHelpFolderForTesting(folder);
        return folder;
    }();

    {
        std::FILE* f = std::fopen(docs.getChildFile("popuphelp.dat").fullPath.toCString(), "wb");
        fuzzsupport::check(f != nullptr);
        if (size > 0)
            fuzzsupport::check(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }

    auto* help = PopupHelp::getInstance();
    const VOKA::String bytes(VOKA::String::fromRawBytes(data, static_cast<int>(size)));

    // ids: the file's first dollar-delimited names, and a slice of its bytes
    VOKA::StringArray ids;
    for (int pos = bytes.indexOfChar('$'); pos >= 0 && ids.size() < 8;)
    {
        const int next = bytes.indexOfChar(pos + 1, '$');
        if (next < 0)
            break;
        ids.add(bytes.substring(pos + 1, next));
        pos = bytes.indexOfChar(next + 1, '$');
    }
    ids.add(bytes.substring(0, 16));

    for (int n = 0; n < ids.size(); ++n)
    {
        const VOKA::String text(help->getHelpText(ids[n]));
        VOKA::TextLayout layout;
        appendMarkedUpText(layout, applyPlatformSections(text), VOKA::Font(14.0f, VOKA::Font::plain));
        // and the raw bytes as a help text of their own
        appendMarkedUpText(layout, applyPlatformSections(bytes), VOKA::Font(14.0f, VOKA::Font::plain));
        layout.layout(512, VOKA::Justification::centredLeft);
        for (int i = 0; i < layout.getNumTokens(); ++i)
        {
            const float h = layout.getToken(i).font.getHeight();
            fuzzsupport::check(h >= 6.0f && h <= 72.0f);
        }
    }
    return 0;
}
