#include "library/core/XmlElement.h"

#include "library/core/File.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/core/TemporaryFile.h"
#include "library/core/XmlArena.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VOKA
{

void* XmlAttribute::operator new(size_t bytes)
{
    if (auto* arena = XmlArena::forThisThread())
        return arena->allocate(bytes);
    return XmlArena::allocateAlone(bytes);
}
void* XmlAttribute::operator new(size_t bytes, XmlArena& arena) { return arena.allocate(bytes); }
void XmlAttribute::operator delete(void* object) noexcept { XmlArena::release(object); }
void XmlAttribute::operator delete(void* object, XmlArena&) noexcept { XmlArena::release(object); }

// Kept values copied into a tree being built go into its blocks with it.
XmlAttribute::XmlAttribute(const String& n, const String& v) : name(n), value(XmlArena::copyForBuild(v)) {}
XmlAttribute::XmlAttribute(const XmlAttribute& other) : name(other.name), value(XmlArena::copyForBuild(other.value)) {}

//==============================================================================
void* XmlElement::operator new(size_t bytes)
{
    if (auto* arena = XmlArena::forThisThread())
        return arena->allocate(bytes);
    return XmlArena::allocateAlone(bytes);
}
void* XmlElement::operator new(size_t bytes, XmlArena& arena) { return arena.allocate(bytes); }
void XmlElement::operator delete(void* object) noexcept { XmlArena::release(object); }
void XmlElement::operator delete(void* object, XmlArena&) noexcept { XmlArena::release(object); }

XmlElement::XmlElement(const String& tag) : tagName(tag) {}
XmlElement::XmlElement() = default;
namespace
{
const String& sharedName(const char* name);
}
XmlElement::XmlElement(const char* tag) : tagName(sharedName(tag)) {}
XmlElement::XmlElement(const char* tag, int numChars) : tagName(tag, numChars) {}

XmlElement::XmlElement(const XmlElement& other) : tagName(other.tagName)
{
    XmlAttribute** lastAttribute = &firstAttribute;
    for (auto* a = other.firstAttribute; a != nullptr; a = a->next)
    {
        *lastAttribute = new XmlAttribute(*a);
        lastAttribute = &(*lastAttribute)->next;
    }

    XmlElement** link = &firstChild;
    for (auto* c = other.firstChild; c != nullptr; c = c->nextSibling)
    {
        lastChild = new XmlElement(*c);
        *link = lastChild;
        link = &lastChild->nextSibling;
    }
}

XmlElement::~XmlElement()
{
    if (firstChild != nullptr || firstAttribute != nullptr)
    {
        XmlArena::Releases releases;
        releaseContents(releases);
    }
}

void XmlElement::releaseContents(XmlArena::Releases& releases) noexcept
{
    // What a whole tree frees is counted in runs (see XmlArena::Releases);
    // each object goes exactly as delete would free it.
    while (firstAttribute != nullptr)
    {
        XmlAttribute* gone = firstAttribute;
        firstAttribute = gone->next;
        releases.string(gone->name);
        releases.string(gone->value);
        gone->~XmlAttribute();
        releases.object(gone);
    }

    // Siblings are freed in a loop, so long child lists never deepen the stack.
    while (firstChild != nullptr)
    {
        XmlElement* gone = firstChild;
        firstChild = gone->nextSibling;
        gone->nextSibling = nullptr;
        gone->releaseContents(releases);
        releases.string(gone->tagName);
        gone->~XmlElement();
        releases.object(gone);
    }
    lastChild = nullptr;
}

namespace
{
// Every attribute read walks the names: they are short, so comparing in line,
// ignoring ASCII case as strcasecmp does, beats a call per name.
inline bool sameNameIgnoringCase(const String& text, const char* name) noexcept
{
    const char* a = text.toCString();
    for (;; ++a, ++name)
    {
        const unsigned char x = (unsigned char) *a, y = (unsigned char) *name;
        if (x == y)
        {
            if (x == 0)
                return true;
            continue;
        }
        const unsigned lower = x | 0x20u;
        if (lower != (y | 0x20u) || lower - 'a' > 'z' - 'a')
            return false;
    }
}
// Tag and attribute names are nearly always literals, set again and again as
// trees are built: each thread keeps the string of the name last seen at each
// of a few slots, so that a name is made once instead of once per element or
// attribute.
const String& sharedName(const char* name)
{
    static const String empty;
    if (name == nullptr)
        return empty;

    struct Entry
    {
        const char* pointer = nullptr;
        String text;
    };
    thread_local Entry cache[128];
    Entry& e = cache[(reinterpret_cast<uintptr_t>(name) >> 3) & 127];
    // The same address may hold other text by now (a buffer reused). Names
    // are a few letters: compared in line, that costs less than a call.
    bool same = e.pointer == name;
    if (same)
    {
        const char* a = e.text.toCString();
        const char* b = name;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        same = *a == *b;
    }
    if (!same)
    {
        e.pointer = nullptr;
        e.text = String(name);
        e.pointer = name;
    }
    return e.text;
}
} // namespace

bool XmlElement::matchesTag(const char* name) const
{
    return sameNameIgnoringCase(tagName, name != nullptr ? name : "");
}

//==============================================================================
XmlAttribute* XmlElement::findAttribute(const char* name) const
{
    if (name == nullptr)
        name = "";
    for (auto* a = firstAttribute; a != nullptr; a = a->next)
        if (sameNameIgnoringCase(a->name, name))
            return a;
    return nullptr;
}

bool XmlElement::hasAttribute(const char* name) const { return findAttribute(name) != nullptr; }

const char* XmlElement::getAttributeText(const char* name) const
{
    auto* a = findAttribute(name);
    return a != nullptr ? a->value.toCString() : nullptr;
}

String XmlElement::getAttribute(const char* name, const char* defaultValue) const
{
    if (auto* a = findAttribute(name))
        return a->value;
    return String(defaultValue);
}

int XmlElement::getAttributeInt(const char* name, int defaultValue) const
{
    if (auto* a = findAttribute(name))
    {
        // Read as atoi reads (white space, a sign, the digits up to the first
        // other character), but a number past the range of an int saturates
        // instead of being undefined.
        const long long v = std::strtoll(a->value.toCString(), nullptr, 10);
        return static_cast<int>(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
    }
    return defaultValue;
}

double XmlElement::getAttributeDouble(const char* name, double defaultValue) const
{
    if (auto* a = findAttribute(name))
    {
        // Both readers round correctly, so a text that is a number from its
        // first character to its last reads the same in either; anything
        // else (spaces, a '+', hex, trailing words, out of range) is left to atof.
        const char* text = a->value.toCString();
        const char* end = text + a->value.length();
        double value = 0.0;
        const auto result = std::from_chars(text, end, value);
        if (result.ec == std::errc() && result.ptr == end)
            return value;
        return std::atof(text);
    }
    return defaultValue;
}

bool XmlElement::getAttributeBool(const char* name, bool defaultValue) const
{
    if (auto* a = findAttribute(name))
    {
        const char* p = a->value.toCString();
        while (isWhitespaceChar(*p))
            ++p;
        const char c = *p;
        return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    return defaultValue;
}

bool XmlElement::attributeEquals(const char* name, const char* value, bool ignoreCase) const
{
    if (auto* a = findAttribute(name))
        return ignoreCase ? a->value.equalsIgnoreCase(value) : a->value == value;
    return false;
}

namespace
{
// A value written while a build scope is open goes into its arena.
String newValue(const char* text, size_t length)
{
    if (auto* arena = XmlArena::forThisThread(); arena != nullptr && length > 0 && length < (size_t) INT_MAX)
        return arena->makeString(text, (int) length);
    return String(text, (int) std::min(length, (size_t) INT_MAX));
}

// Sets or adds the attribute, the value moved in: a copy of an arena string
// would take a heap block of its own.
// One walk finds the attribute or the end of the list.
void putAttribute(XmlAttribute*& first, const char* name, String&& value)
{
    const char* const lookedFor = name != nullptr ? name : "";
    XmlAttribute** last = &first;
    for (; *last != nullptr; last = &(*last)->next)
    {
        if (sameNameIgnoringCase((*last)->name, lookedFor))
        {
            (*last)->value = std::move(value);
            return;
        }
    }

    auto* added = new XmlAttribute(sharedName(name), String());
    added->value = std::move(value);
    *last = added;
}
} // namespace

void XmlElement::setAttribute(const char* name, const String& value)
{
    const char* const lookedFor = name != nullptr ? name : "";
    XmlAttribute** last = &firstAttribute;
    for (; *last != nullptr; last = &(*last)->next)
    {
        if (sameNameIgnoringCase((*last)->name, lookedFor))
        {
            (*last)->value = XmlArena::copyForBuild(value);
            return;
        }
    }
    *last = new XmlAttribute(sharedName(name), value);
}

void XmlElement::setAttribute(const char* name, const char* value)
{
    const size_t length = value != nullptr ? std::strlen(value) : 0;
    putAttribute(firstAttribute, name, newValue(value, length));
}

void XmlElement::setAttribute(const char* name, int value)
{
    char text[16];
    const auto written = std::to_chars(text, text + sizeof(text), value);
    putAttribute(firstAttribute, name, newValue(text, (size_t) (written.ptr - text)));
}

void XmlElement::setAttribute(const char* name, double value)
{
    // Whole numbers are common (counts, ids, bar positions): written as an
    // int they read the same as "%.9g" gives them, for a fraction of its cost.
    if (value > -1.0e9 && value < 1.0e9 && value == (double) (int) value && !(value == 0.0 && std::signbit(value)))
    {
        setAttribute(name, (int) value);
        return;
    }
    char text[String::numberTextRoom];
    const int length = String::writeNumberText(text, value);
    putAttribute(firstAttribute, name, newValue(text, (size_t) length));
}

void XmlElement::removeAttribute(const char* name)
{
    for (XmlAttribute** link = &firstAttribute; *link != nullptr; link = &(*link)->next)
    {
        if ((*link)->name.equalsIgnoreCase(name))
        {
            XmlAttribute* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

void XmlElement::clearAttributes()
{
    while (firstAttribute != nullptr)
    {
        XmlAttribute* gone = firstAttribute;
        firstAttribute = gone->next;
        delete gone;
    }
}

int XmlElement::countAttributes() const
{
    int n = 0;
    for (auto* a = firstAttribute; a != nullptr; a = a->next)
        ++n;
    return n;
}

//==============================================================================
int XmlElement::countChildren() const
{
    int n = 0;
    for (auto* c = firstChild; c != nullptr; c = c->nextSibling)
        ++n;
    return n;
}

XmlElement* XmlElement::getChild(int index) const
{
    XmlElement* c = firstChild;
    while (index > 0 && c != nullptr)
    {
        c = c->nextSibling;
        --index;
    }
    return c;
}

XmlElement* XmlElement::findChildWithTag(const char* tag) const
{
    for (auto* c = firstChild; c != nullptr; c = c->nextSibling)
        if (c->tagName.equalsIgnoreCase(tag))
            return c;
    return nullptr;
}

void XmlElement::appendChild(XmlElement* child)
{
    if (child == nullptr)
        return;

    if (lastChild == nullptr)
        firstChild = child;
    else
        lastChild->nextSibling = child;

    // A child handed over with siblings still linked brings them along.
    while (child->nextSibling != nullptr)
        child = child->nextSibling;
    lastChild = child;
}

void XmlElement::prependChild(XmlElement* child)
{
    if (child == nullptr)
        return;

    child->nextSibling = firstChild;
    firstChild = child;
    if (lastChild == nullptr)
        lastChild = child;
}

void XmlElement::insertChild(XmlElement* child, int index)
{
    if (child == nullptr)
        return;

    removeChild(child, false);

    if (index < 0)
    {
        appendChild(child);
        return;
    }

    XmlElement** link = &firstChild;
    while (index > 0 && *link != nullptr)
    {
        link = &(*link)->nextSibling;
        --index;
    }

    child->nextSibling = *link;
    *link = child;
    if (child->nextSibling == nullptr)
        lastChild = child;
}

bool XmlElement::replaceChild(XmlElement* current, XmlElement* replacement)
{
    if (replacement == nullptr)
        return false;

    for (XmlElement** link = &firstChild; *link != nullptr; link = &(*link)->nextSibling)
    {
        if (*link == current)
        {
            if (current == replacement)
                return true;

            replacement->nextSibling = current->nextSibling;
            *link = replacement;
            if (lastChild == current)
                lastChild = replacement;
            current->nextSibling = nullptr;
            delete current;
            return true;
        }
    }
    return false;
}

void XmlElement::removeChild(XmlElement* child, bool deleteIt)
{
    if (child == nullptr)
        return;

    XmlElement* previous = nullptr;
    for (XmlElement** link = &firstChild; *link != nullptr; link = &(*link)->nextSibling)
    {
        if (*link == child)
        {
            *link = child->nextSibling;
            if (lastChild == child)
                lastChild = previous;
            child->nextSibling = nullptr;
            if (deleteIt)
                delete child;
            return;
        }
        previous = *link;
    }
}

void XmlElement::deleteChildren()
{
    while (firstChild != nullptr)
    {
        XmlElement* gone = firstChild;
        firstChild = gone->nextSibling;
        gone->nextSibling = nullptr;
        delete gone;
    }
    lastChild = nullptr;
}

void XmlElement::deleteChildrenWithTag(const char* tag)
{
    XmlElement* kept = nullptr;
    XmlElement** link = &firstChild;
    while (*link != nullptr)
    {
        XmlElement* c = *link;
        if (c->tagName.equalsIgnoreCase(tag))
        {
            *link = c->nextSibling;
            c->nextSibling = nullptr;
            delete c;
        }
        else
        {
            kept = c;
            link = &c->nextSibling;
        }
    }
    lastChild = kept;
}

void XmlElement::sortChildren(ElementComparator<XmlElement*>& comparator)
{
    const int count = countChildren();
    if (count < 2)
        return;

    std::vector<XmlElement*> elements;
    elements.reserve((size_t) count);
    for (auto* c = firstChild; c != nullptr; c = c->nextSibling)
        elements.push_back(c);

    sortElements(comparator, elements.data(), 0, count - 1);

    firstChild = elements[0];
    for (int i = 0; i < count; ++i)
        elements[(size_t) i]->nextSibling = i + 1 < count ? elements[(size_t) i + 1] : nullptr;
    lastChild = elements[(size_t) count - 1];
}

bool XmlElement::isSameAs(const XmlElement* other, bool ignoreAttributeOrder) const
{
    if (this == other)
        return true;
    if (other == nullptr || tagName != other->tagName)
        return false;

    if (ignoreAttributeOrder)
    {
        int count = 0;
        for (auto* a = firstAttribute; a != nullptr; a = a->next, ++count)
            if (!other->attributeEquals(a->name.toCString(), a->value.toCString(), false))
                return false;
        if (count != other->countAttributes())
            return false;
    }
    else
    {
        const XmlAttribute* a = firstAttribute;
        const XmlAttribute* b = other->firstAttribute;
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
            if (a->name != b->name || a->value != b->value)
                return false;
        if (a != nullptr || b != nullptr)
            return false;
    }

    const XmlElement* c = firstChild;
    const XmlElement* d = other->firstChild;
    for (; c != nullptr && d != nullptr; c = c->nextSibling, d = d->nextSibling)
        if (!c->isSameAs(d, ignoreAttributeOrder))
            return false;
    return c == nullptr && d == nullptr;
}

//==============================================================================
String XmlElement::getNodeText() const { return getAttribute("text", nullptr); }

void XmlElement::setNodeText(const String& text)
{
    if (auto* a = findAttribute("text"))
    {
        a->value = text;
        return;
    }

    // Text nodes are many: they all share one name string.
    static const String textName("text");
    XmlAttribute** last = &firstAttribute;
    while (*last != nullptr)
        last = &(*last)->next;
    *last = new XmlAttribute(textName, text);
}

String XmlElement::collectChildText() const
{
    String result;
    for (auto* c = firstChild; c != nullptr; c = c->nextSibling)
        if (c->isTextNode())
            result += c->getNodeText();
    return result;
}

void XmlElement::appendTextNode(const String& text)
{
    auto* node = new XmlElement();
    node->setNodeText(text);
    appendChild(node);
}

void XmlElement::deleteTextNodes()
{
    XmlElement* kept = nullptr;
    XmlElement** link = &firstChild;
    while (*link != nullptr)
    {
        XmlElement* c = *link;
        if (c->isTextNode())
        {
            *link = c->nextSibling;
            c->nextSibling = nullptr;
            delete c;
        }
        else
        {
            kept = c;
            link = &c->nextSibling;
        }
    }
    lastChild = kept;
}

//==============================================================================
namespace
{
// 0: written as it is; 1: a numeric reference; 2: a named reference;
// 3: a line break, escaped only in attribute values.
struct EscapeTable
{
    unsigned char kind[256];

    EscapeTable()
    {
        for (int i = 0; i < 256; ++i)
        {
            const bool plain = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || (i >= '0' && i <= '9');
            kind[i] = plain ? 0 : 1;
        }
        for (const char* p = " .,;:-()_+=?!'#@[]/*%~{}"; *p != 0; ++p)
            kind[(unsigned char) *p] = 0;
        kind[(unsigned char) '"'] = 2;
        kind[(unsigned char) '&'] = 2;
        kind[(unsigned char) '<'] = 2;
        kind[(unsigned char) '>'] = 2;
        kind[10] = 3;
        kind[13] = 3;
    }
};

const EscapeTable escapeTable;

/** Collects the many small pieces of the written text and hands them to
        the stream in large blocks: the bytes are the same as writing each
        piece on its own. */
class PieceWriter
{
public:
    explicit PieceWriter(OutputStream& s) noexcept : out(s) {}
    ~PieceWriter() { flush(); }

    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    void add(const char* text, int n)
    {
        if (n > (int) sizeof(buffer) - used)
        {
            flush();
            if (n >= (int) sizeof(buffer))
            {
                written = out.write(text, n) && written;
                return;
            }
        }
        copySmall(buffer + used, text, n);
        used += n;
    }

    /** Adds the text; answers its length. */
    int add(const String& text)
    {
        const int n = text.length();
        add(text.toCString(), n);
        return n;
    }
    void add(char c) { add(&c, 1); }

    void addSpaces(int count)
    {
        static const char spaces[] = "                                                                ";
        while (count > 0)
        {
            const int n = count < 64 ? count : 64;
            add(spaces, n);
            count -= n;
        }
    }

    /** Adds the text with its escapes; answers the length of the text itself. */
    int addEscaped(const String& text, bool escapeLineBreaks)
    {
        const char* p = text.toCString();
        const char* runStart = p;

        for (;; ++p)
        {
            const unsigned char c = (unsigned char) *p;
            if (c == 0)
                break;

            const unsigned char kind = escapeTable.kind[c];
            if (kind == 0 || (kind == 3 && !escapeLineBreaks))
                continue;

            if (p > runStart)
                add(runStart, (int) (p - runStart));
            runStart = p + 1;

            switch (c)
            {
                case '"': add("&quot;", 6); break;
                case '&': add("&amp;", 5); break;
                case '<': add("&lt;", 4); break;
                case '>': add("&gt;", 4); break;
                default:
                {
                    char ref[8];
                    const int n = std::snprintf(ref, sizeof(ref), "&#%d;", (int) c);
                    add(ref, n);
                    break;
                }
            }
        }

        if (p > runStart)
            add(runStart, (int) (p - runStart));
        return (int) (p - text.toCString());
    }

    void flush()
    {
        if (used > 0)
            written = out.write(buffer, used) && written;
        used = 0;
    }

    /** Hands over what is left; true when the stream accepted every byte. */
    bool finish()
    {
        flush();
        return written;
    }

private:
    OutputStream& out;
    int used = 0;
    bool written = true;
    char buffer[8192];

    /** memcpy for the short pieces most writes are, without a library call:
            two overlapping fixed-size copies cover any length up to twice
            their size. */
    static void copySmall(char* d, const char* s, int n) noexcept
    {
        if (n >= 8 && n <= 16)
        {
            std::memcpy(d, s, 8);
            std::memcpy(d + n - 8, s + n - 8, 8);
        }
        else if (n >= 4 && n < 8)
        {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        }
        else if (n < 4)
        {
            for (int i = 0; i < n; ++i)
                d[i] = s[i];
        }
        else
            std::memcpy(d, s, (size_t) n);
    }
};

/** A text node's text, without copying it: its first attribute named "text"
        in any case (as getNodeText finds it), or null. */
const String* nodeTextOf(const XmlElement& e) noexcept
{
    for (auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
    {
        const char* n = a->name.toCString();
        if ((n[0] | 0x20) == 't' && (n[1] | 0x20) == 'e' && (n[2] | 0x20) == 'x' && (n[3] | 0x20) == 't' && n[4] == 0)
            return &a->value;
    }
    return nullptr;
}

void addNodeText(PieceWriter& out, const XmlElement& e)
{
    if (const String* text = nodeTextOf(e))
        out.addEscaped(*text, false);
}

void writeElement(PieceWriter& out, const XmlElement& e, int indent)
{
    const bool indented = indent >= 0;

    if (indent > 0)
        out.addSpaces(indent);

    if (e.isTextNode())
    {
        if (indented)
            out.addSpaces(indent + 2);
        addNodeText(out, e);
        return;
    }

    const String& tagName = e.getTagName();
    out.add('<');
    const int tagLength = out.add(tagName);
    int lineLength = 0;

    for (auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
    {
        if (lineLength > 60 && indented)
        {
            out.add("\r\n", 2);
            out.addSpaces(indent + tagLength + 1);
            lineLength = 0;
        }

        out.add(' ');
        const int nameLength = out.add(a->name);
        out.add("=\"", 2);
        const int valueLength = out.addEscaped(a->value, true);
        out.add('"');

        lineLength += nameLength + valueLength + 4;
    }

    if (e.getFirstChild() == nullptr)
    {
        if (indented)
            out.add("/>\r\n", 4);
        else
            out.add("/>", 2);
        return;
    }

    if (indented)
        out.add(">\r\n", 3);
    else
        out.add('>');

    bool lastWasText = false;
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        if (c->isTextNode())
        {
            if (indented && !lastWasText)
                out.addSpaces(indent + 2);
            addNodeText(out, *c);
            lastWasText = true;
        }
        else
        {
            if (indented)
            {
                if (lastWasText)
                    out.add("\r\n", 2);
                writeElement(out, *c, indent + 2);
            }
            else
            {
                writeElement(out, *c, -1);
            }
            lastWasText = false;
        }
    }

    if (indented)
    {
        if (lastWasText)
            out.add("\r\n", 2);
        out.addSpaces(indent);
    }

    out.add("</", 2);
    out.add(tagName);
    if (indented)
        out.add(">\r\n", 3);
    else
        out.add('>');
}
} // namespace

void XmlElement::writeEscaped(OutputStream& out, const String& text, bool escapeLineBreaks)
{
    PieceWriter writer(out);
    writer.addEscaped(text, escapeLineBreaks);
}

bool XmlElement::writeToStream(OutputStream& out, int indent) const
{
    PieceWriter writer(out);
    writeElement(writer, *this, indent);
    return writer.finish();
}

String XmlElement::toDocumentText(const String& dtd, bool singleLine, bool withHeader, const char* encoding) const
{
    String result;
    result.reserve(1024);

    if (withHeader)
    {
        result << "<?xml version=\"1.0\" encoding=\"" << encoding;
        result << (singleLine ? "\"?> " : "\"?>\n\n");
    }

    if (dtd.isNotEmpty())
        result << dtd << (singleLine ? " " : "\r\n");

    MemoryOutputStream out(2048, 2048);
    writeToStream(out, singleLine ? -1 : 0);
    result.append(out.getData(), out.getDataSize());
    return result;
}

bool XmlElement::saveToFile(const File& file, const String& dtd, const char* encoding) const
{
    if (!file.hasWriteAccess())
        return false;

    // The text goes to a new file beside the target, which replaces it by a
    // rename only once every byte is known to be written: a failure at any
    // point leaves the old file as it was.
    TemporaryFile temp(file);
    if (temp.failedToCreate())
        return false;

    {
        FileOutputStream out(temp.getFile(), 32768);
        if (out.failedToOpen())
            return false;

        out << "<?xml version=\"1.0\" encoding=\"" << encoding << "\"?>\r\n\r\n" << dtd << "\r\n";
        writeToStream(out, 0);

        // The stream remembers any write that failed.
        if (!out.close())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

} // namespace VOKA
