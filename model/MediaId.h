#pragma once

#include "library/core/String.h"

namespace VOKA
{
class XmlElement;
}

/**
    Names a project item, or an edit object that must be found again: the
    item's id and the id of the project that holds it. Written as the project
    id, "/", the item id, each in lower-case hex ("7f/1a2b"); the null id is
    "0/0". Valid when both halves are non-zero.
*/
class MediaId
{
public:
    MediaId() noexcept = default;
    MediaId(int itemId, int projectId) noexcept : itemId(itemId), projectId(projectId) {}

    /** A new id in the project, its item id from the unique-id counter. */
    explicit MediaId(int projectId);

    /** Parses the text form. Never fails: each '0'-'9', 'a'-'z' or 'A'-'Z'
        shifts in a digit (letters count 10 to 35), the first '/' moves on to
        the item id, a second one ends it, anything else is skipped. */
    explicit MediaId(const VOKA::String& text);
    explicit MediaId(const char* text);

    /** The element's "mediaId"; a missing element or attribute, or "0/0",
        gives a new id in the given project. */
    MediaId(const VOKA::XmlElement* element, int projectId);

    MediaId(const MediaId&) noexcept = default;
    MediaId& operator=(const MediaId&) noexcept = default;

    int getItemId() const noexcept { return itemId; }
    int getProjectId() const noexcept { return projectId; }

    bool isValid() const noexcept { return itemId != 0 && projectId != 0; }

    bool operator==(const MediaId& other) const noexcept
    {
        return itemId == other.itemId && projectId == other.projectId;
    }
    bool operator!=(const MediaId& other) const noexcept { return !operator==(other); }

    VOKA::String toString() const;
    /** Room for the text form of any id. */
    struct TextBuffer
    {
        char text[20];
    };
    /** The text form, written into the buffer; no allocation, for writing
        the ids of many objects. */
    const char* toText(TextBuffer& buffer) const noexcept;

    /** Sets the attribute "mediaId" to the text form. */
    void writeToXml(VOKA::XmlElement& element) const;

    /** The one shared null id, for callers asked about an absent object. */
    static const MediaId null;

private:
    int itemId = 0;
    int projectId = 0;
};
