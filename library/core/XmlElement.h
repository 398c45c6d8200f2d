#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "library/core/XmlArena.h"

namespace VOKA
{

class File;
class OutputStream;

/** One attribute of an XmlElement; attributes form a singly linked list. */
class XmlAttribute
{
public:
    XmlAttribute(const String& name, const String& value);
    XmlAttribute(const XmlAttribute& other);

    // Made alone on the heap, or by a parser in its arena (see XmlArena);
    // delete works the same for both.
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, XmlArena& arena);
    static void operator delete(void* object) noexcept;
    static void operator delete(void* object, XmlArena& arena) noexcept;

    String name;
    String value;
    XmlAttribute* next = nullptr;

private:
    friend class XmlParser;
    /** Empty name and value: a parser fills them in place. */
    XmlAttribute() noexcept = default;
    XmlAttribute& operator=(const XmlAttribute&) = delete;
};

/**
    The in-memory form of an XML document: a tag, an ordered list of
    attributes and an ordered list of children. Text is held by children with
    an empty tag (text nodes) in their "text" attribute.

    Tag and attribute names are looked up ignoring case. An element owns its
    children and attributes.
*/
class XmlElement
{
public:
    explicit XmlElement(const String& tag);
    /** Tags are nearly always literals: each thread shares one string per
        recent name, so building a tree makes no string per element. */
    explicit XmlElement(const char* tag);
    XmlElement();
    XmlElement(const char* tag, int numChars);
    XmlElement(const XmlElement& other);
    ~XmlElement();

    // Made alone on the heap, or by a parser in its arena (see XmlArena);
    // delete works the same for both.
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, XmlArena& arena);
    static void operator delete(void* object) noexcept;
    static void operator delete(void* object, XmlArena& arena) noexcept;

    //==============================================================================
    const String& getTagName() const noexcept { return tagName; }
    bool matchesTag(const char* name) const;

    //==============================================================================
    bool hasAttribute(const char* name) const;
    String getAttribute(const char* name, const char* defaultValue = nullptr) const;
    /** The attribute's text where it lies, or null when the element has none:
        for readers that look at many values and copy none. */
    const char* getAttributeText(const char* name) const;
    int getAttributeInt(const char* name, int defaultValue = 0) const;
    double getAttributeDouble(const char* name, double defaultValue = 0.0) const;
    bool getAttributeBool(const char* name, bool defaultValue = false) const;
    bool attributeEquals(const char* name, const char* value, bool ignoreCase) const;

    void setAttribute(const char* name, const String& value);
    void setAttribute(const char* name, const char* value);
    void setAttribute(const char* name, int value);
    void setAttribute(const char* name, double value);

    void removeAttribute(const char* name);
    void clearAttributes();

    XmlAttribute* getFirstAttribute() const noexcept { return firstAttribute; }
    int countAttributes() const;

    //==============================================================================
    int countChildren() const;
    /** 0 or a negative index gives the first child; null past the end. */
    XmlElement* getChild(int index) const;
    XmlElement* getFirstChild() const noexcept { return firstChild; }
    XmlElement* getNextSibling() const noexcept { return nextSibling; }
    XmlElement* findChildWithTag(const char* tag) const;

    /** Takes ownership; the child must belong to no list. */
    void appendChild(XmlElement* child);
    /** Takes ownership and puts the child first, without walking the list:
        a long list built from its end stays linear. */
    void prependChild(XmlElement* child);
    /** Index 0 puts it first; a negative index or one at or past the end puts it last. */
    void insertChild(XmlElement* child, int index);
    bool replaceChild(XmlElement* current, XmlElement* replacement);
    /** Unlinks the child and deletes it when deleteIt; without deleteIt the caller owns it. */
    void removeChild(XmlElement* child, bool deleteIt);
    void deleteChildren();
    void deleteChildrenWithTag(const char* tag);
    void sortChildren(ElementComparator<XmlElement*>& comparator);

    bool isSameAs(const XmlElement* other, bool ignoreAttributeOrder) const;

    //==============================================================================
    bool isTextNode() const noexcept { return tagName.isEmpty(); }
    String getNodeText() const;
    void setNodeText(const String& text);
    String collectChildText() const;
    void appendTextNode(const String& text);
    void deleteTextNodes();

    //==============================================================================
    /** Indent 0 or more gives the indented form, a negative indent one line;
        answers whether the stream accepted every byte. */
    bool writeToStream(OutputStream& out, int indent) const;
    String toDocumentText(const String& dtd, bool singleLine, bool withHeader, const char* encoding) const;
    /** Writes the document to a new file beside the target and renames it into
        place, so the old file survives any failure; false on failure. */
    bool saveToFile(const File& file, const String& dtd, const char* encoding) const;
    /** Writes text with XML escapes, so that the output is pure ASCII. */
    static void writeEscaped(OutputStream& out, const String& text, bool escapeLineBreaks);

private:
    friend class XmlParser;

    String tagName;
    XmlElement* firstChild = nullptr;
    // Kept by every change to the child list, so that appending costs the
    // same however long the list is.
    XmlElement* lastChild = nullptr;
    XmlElement* nextSibling = nullptr;
    XmlAttribute* firstAttribute = nullptr;

    XmlAttribute* findAttribute(const char* name) const;
    /** Frees the attributes and, depth first, the children. */
    void releaseContents(XmlArena::Releases& releases) noexcept;
    XmlElement& operator=(const XmlElement&) = delete;
};

} // namespace VOKA
