#include "model/MediaId.h"

#include "library/core/XmlElement.h"
#include "misc/Utilities.h"

using namespace VOKA;

const MediaId MediaId::null;

MediaId::MediaId(int project) : itemId(getNextUID()), projectId(project) {}

MediaId::MediaId(const String& text) : MediaId(text.toCString()) {}

MediaId::MediaId(const char* text)
{
    uint32 fields[2] = { 0, 0 }; // project, item
    int field = 0;

    for (const char* c = text != nullptr ? text : ""; *c != 0; ++c)
    {
        int digit = -1;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'a' && *c <= 'z')
            digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'Z')
            digit = *c - 'A' + 10;
        else if (*c == '/')
        {
            if (++field > 1)
                break;
            continue;
        }

        // Or, not add: letters past 'f' are taken in as the id has always
        // been read, and excess high digits shift out of the 32 bits.
        if (digit >= 0)
            fields[field] = (fields[field] << 4) | (uint32) digit;
    }

    projectId = (int) fields[0];
    itemId = (int) fields[1];
}

MediaId::MediaId(const XmlElement* element, int project)
{
    if (element != nullptr && element->hasAttribute("mediaId"))
        *this = MediaId(element->getAttribute("mediaId"));

    if (itemId == 0 && projectId == 0)
        *this = MediaId(project);
}

namespace
{
char* writeHex(char* end, uint32 value) noexcept
{
    do
    {
        *--end = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    return end;
}
} // namespace

const char* MediaId::toText(TextBuffer& buffer) const noexcept
{
    // written backwards from the end: the item id, the slash, the project id
    char* end = buffer.text + sizeof(buffer.text) - 1;
    *end = 0;
    char* p = writeHex(end, (uint32) itemId);
    *--p = '/';
    return writeHex(p, (uint32) projectId);
}

String MediaId::toString() const
{
    TextBuffer buffer;
    return String(toText(buffer));
}

void MediaId::writeToXml(XmlElement& element) const
{
    TextBuffer buffer;
    element.setAttribute("mediaId", toText(buffer));
}
