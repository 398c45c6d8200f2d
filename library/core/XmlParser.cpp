/*
 * Parses XML text, held in memory or read from a file, into a tree of XmlElement objects that the
 * caller owns. A parse resets the state, passes the header, keeps the DOCTYPE's text, and then
 * descends recursively: an element reads its attributes, then its children, which are elements
 * again. One read position moves forward through a NUL-terminated buffer, and fatal errors and the
 * end of the text are flags that the callers test after a step. Nodes and strings come from an
 * arena set up for the parse. Tag and attribute names are shared without counting their
 * references, so the pending uses have to be counted before a node is deleted. The DTD is split
 * into tokens when the first entity that is not predefined turns up, and a byte budget limits what
 * entities may expand to.
 */
#include "library/core/XmlParser.h"

#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/Logger.h"
#include "library/core/XmlArena.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>
#include <strings.h>
#include <utility>

namespace VOKA
{

namespace
{
// Splits text at blanks, tabs and line breaks, keeping double-quoted runs
// (quotes included) together.
void tokenise(const char* text, std::vector<String>& tokens)
{
    // Null while between tokens, otherwise the first character of the token being read. For the
    // text a "b c" d the tokens are a, "b c" with its quotes, and d.
    const char* tokenStart = nullptr;
    bool inQuotes = false;

    for (const char* p = text;; ++p)
    {
        const char c = *p;
        // The terminating NUL is a break even inside quotes, so a quote left open still gives a
        // last token and the loop cannot run past the text.
        const bool isBreak = c == 0 || (!inQuotes && (c == ' ' || c == '\n' || c == '\r' || c == '\t'));

        if (isBreak)
        {
            if (tokenStart != nullptr)
            {
                tokens.emplace_back(tokenStart, (int) (p - tokenStart));
                tokenStart = nullptr;
            }
            if (c == 0)
                break;
            continue;
        }

        if (tokenStart == nullptr)
            tokenStart = p;
        if (c == '"')
            inQuotes = !inQuotes;
    }
}

// Tokens are split at white space alone, so a declaration's closing bracket stays on its last
// token: "y"> becomes "y" here. All brackets at the end go, and a string of nothing else becomes
// empty.
String withoutTrailingGreaterThan(const String& s)
{
    int len = s.length();
    while (len > 0 && s.toCString()[len - 1] == '>')
        --len;
    return s.substring(0, len);
}

// Names are short: a call to memcmp would cost more than the comparison.
bool sameBytes(const char* a, const char* b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// name is lower case; text matches it in any case.
bool startsWithLowerCase(const char* text, const char* name, size_t length) noexcept
{
    // The text may be shorter than length: its NUL matches no letter of the name, so the
    // comparison ends there and reads nothing beyond it.
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        // Setting bit 0x20 turns an ASCII capital into its small letter, 'A' (0x41) into 'a'
        // (0x61). The range test comes first because the bit would also change other characters.
        if (c != name[i] && !(c >= 'A' && c <= 'Z' && (char) (c | 0x20) == name[i]))
            return false;
    }
    return true;
}

// One string serves the attribute name of every text node the parser makes. Its uses are tallied
// in textNameUses and settled by countNameUses.
const String& textName()
{
    static const String name("text");
    return name;
}

// Gives -1 for anything that is no hex digit, the NUL included, so loops over digits stop at the
// end of the text.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

XmlParser::XmlParser(const String& textToParse) : inputText(textToParse), file(File::nonexistent) {}

// Nothing is read yet: the file is opened by the first parse, which finds no text and hasFile set.
XmlParser::XmlParser(const File& fileToParse) : file(fileToParse), hasFile(true) {}

XmlParser::~XmlParser() = default;

// A file that does not exist leaves the text empty, which parseDocument then reports as not enough
// input.
void XmlParser::loadFileText(bool onlyTheStart)
{
    if (!file.existsAsFile())
        return;

    if (!onlyTheStart)
    {
        loadWholeFile();
        return;
    }

    // The root element's opening tag is all that is wanted here, so at most 8192 bytes are read. A
    // read may give fewer bytes than asked for, hence the loop until the buffer is full or nothing
    // more comes.
    FileInputStream in(file);
    char start[8192];
    int total = 0;
    while (total < (int) sizeof(start))
    {
        const int got = in.read(start + total, (int) sizeof(start) - total);
        if (got <= 0)
            break;
        total += got;
    }
    inputText = String::fromRawBytes(start, total);
}

// Read as File::readAsString reads it, but into one buffer the parse reads in
// place: a large document is neither copied again nor counted for its NULs.
void XmlParser::loadWholeFile()
{
    FileInputStream in(file);
    const int64 size = in.getTotalLength();
    // The size must stay below INT_MAX because it is cast to int for the UTF-16 conversion; a
    // negative size counts as a failure as well.
    bool whole = !in.failedToOpen() && size >= 0 && size < INT_MAX;
    if (whole)
    {
        // The extra byte holds the NUL on which every scan of the parser stops.
        fileText.reset(new char[(size_t) size + 1]);
        int64 total = 0;
        while (total < size)
        {
            // A single read asks for at most 1 << 20 bytes, 1048576, which also keeps the request
            // within an int.
            const int got = in.read(fileText.get() + total, (int) std::min<int64>(size - total, 1 << 20));
            if (got <= 0)
                break;
            total += got;
        }
        // A read that ended early makes total smaller than size, and the buffer is then dropped
        // below. The terminator goes at total, which lies inside the buffer in either case.
        whole = total == size;
        fileText[(size_t) total] = 0;
    }

    // Part of a document is never handed on as if it were all of it.
    if (!whole)
    {
        fileText.reset();
        Logger::writeToLog("!couldn't read the whole of " + file.fullPath);
        return;
    }

    // UTF-16 text is turned into 8-bit text as any other text read from a file.
    const auto* bytes = reinterpret_cast<const unsigned char*>(fileText.get());
    // The byte order marks fe ff and ff fe tell UTF-16 in either byte order. The converted text
    // goes to inputText and fileText is released, because parseDocument prefers fileText whenever
    // it is set.
    if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
    {
        inputText = String::fromRawBytes(fileText.get(), (int) size);
        fileText.reset();
    }
}

// A fatal error stays set until the next parse, while a warning leaves just its message. A later
// message replaces an earlier one in both cases.
void XmlParser::setLastError(const char* message, bool isFatal)
{
    lastError = message;
    if (isFatal)
        errorOccurred = true;
}

//==============================================================================
XmlElement* XmlParser::getDocumentElement(bool onlyReadOuterDocumentElement)
{
    try
    {
        return parseDocument(onlyReadOuterDocumentElement);
    }
    catch (const std::bad_alloc&)
    {
        // What was built so far has been freed on the way out.
        setLastError("out of memory", true);
        return nullptr;
    }
}

XmlElement* XmlParser::parseDocument(bool onlyReadOuterDocumentElement)
{
    // The file is read only while no text is held, so a later call parses the text already in
    // memory again from its start.
    if (inputText.isEmpty() && (fileText == nullptr || fileText[0] == 0) && hasFile)
    {
        fileText.reset();
        loadFileText(onlyReadOuterDocumentElement);
    }

    const char* const text = fileText != nullptr ? fileText.get() : inputText.toCString();
    // All state of an earlier parse is reset from here on. entitiesBeingExpanded may still hold
    // names if that parse was cut short by an exception, and old cache slots must not keep their
    // links or counts.
    position = text;
    lastError = String();
    outOfData = false;
    errorOccurred = false;
    needToLoadDtd = true;
    dtdText = String();
    tokenisedDtd.clear();
    declaredEntities.clear();
    noSemicolonFrom = nullptr;
    entityBytesExpanded = 0;
    entitiesBeingExpanded.clear();
    nameCache.assign((size_t) nameCacheSize, CachedText());
    lastSlot = -1;

    // Entry 0 is false, so a scan over a name ends at the text's NUL without a test of its own.
    for (int i = 0; i < 256; ++i)
        identifierChars[i] =
            (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || (i >= '0' && i <= '9') || i == '_' || i == ':';

    if (*text == 0)
    {
        setLastError("not enough input", true);
        return nullptr;
    }

    skipHeader();
    if (errorOccurred)
        return nullptr;

    // The tree's elements and attributes go into blocks freed together.
    XmlArena blocks;
    // Declared after blocks and so destroyed before it: on every way out, exceptions included, the
    // pending name uses are counted and the arena pointer is cleared while the arena still exists.
    struct ArenaInUse
    {
        XmlParser& parser;
        ~ArenaInUse()
        {
            parser.arena = nullptr;
            parser.countNameUses();
        }
    } inUse { *this };
    arena = &blocks;

    // Null without an error is possible, for instance when the text holds no element at all.
    XmlElement* result = readNextElement(!onlyReadOuterDocumentElement, 0);
    // Deleting the tree gives back a reference for each shared name, so the uses have to be
    // counted before the delete below. The second call from inUse finds the tallies at zero.
    countNameUses();

    if (errorOccurred)
    {
        delete result;
        return nullptr;
    }

    return result;
}

namespace
{
/** Where the root element may start: the first '<' opening neither a
    declaration nor a processing instruction. A header or DOCTYPE counts only
    in front of it: the same text inside the document (in a CDATA section, say)
    is the document's own, and searching the whole of a large one for a
    DOCTYPE it lacks would cost a pass over all of it. */
const char* rootElementBound(const char* text) noexcept
{
    // In <?xml?><!-- <a> --><b> the search passes the declaration, skips the comment with the <a>
    // in it and stops at <b>. A comment that is never closed is not skipped, and the search goes
    // on at the next '<' after its start. Null means that no root element was found.
    const char* p = std::strchr(text, '<');
    while (p != nullptr && (p[1] == '?' || p[1] == '!'))
    {
        // what a comment holds is passed over whole
        if (p[2] == '-' && p[3] == '-' && p[1] == '!')
            if (const char* close = std::strstr(p + 4, "-->"))
                p = close;
        p = std::strchr(p + 1, '<');
    }
    return p;
}

/** The first occurrence of what that starts before bound; with no bound, the
    first anywhere. */
const char* findBefore(const char* text, const char* what, const char* bound) noexcept
{
    if (bound == nullptr)
        return std::strstr(text, what);
    if (bound <= text)
        return nullptr;
    const size_t length = std::strlen(what);
    // A match has to start before bound but may run past it, so up to length - 1 bytes more are
    // searched: 4 for <?xml. strnlen keeps that extra part from reaching beyond the text's NUL.
    const size_t span = (size_t) (bound - text) + strnlen(bound, length - 1);
    return static_cast<const char*>(memmem(text, span, what, length));
}
} // namespace

void XmlParser::skipHeader()
{
    // Whatever stands in front of the header is passed over, as the position jumps to just after
    // its closing mark. Text without a header keeps its position.
    if (const char* header = findBefore(position, "<?xml", rootElementBound(position)))
    {
        const char* headerEnd = std::strstr(header, "?>");
        if (headerEnd == nullptr)
        {
            setLastError("incorrect xml header", true);
            return;
        }
        position = headerEnd + 2;
    }

    skipNextWhiteSpace();

    if (const char* docType = findBefore(position, "<!DOCTYPE", rootElementBound(position)))
    {
        position = docType + 9;
        const char* dtdStart = position;
        // The DOCTYPE's own '<' is already counted. For <!DOCTYPE a [<!ENTITY x "y">]> the depth
        // runs 1, 2, 1, 0, and dtdText becomes a [<!ENTITY x "y">] without the last bracket.
        int depth = 1;

        while (depth > 0)
        {
            const char c = *position;
            if (c == 0)
            {
                // outOfData is not cleared again during a parse, so after an unclosed DOCTYPE
                // readNextElement gives null at once.
                outOfData = true;
                break;
            }
            if (c == '<')
                ++depth;
            else if (c == '>')
                --depth;
            ++position;
        }

        const char* dtdEnd = depth == 0 ? position - 1 : position;
        dtdText = String(dtdStart, (int) (dtdEnd - dtdStart)).trim();
    }
}

// Afterwards the position is at a character that is neither white space nor the start of a
// comment, or at the NUL with outOfData set. The callers rely on this and never test for comments
// themselves.
inline void XmlParser::skipNextWhiteSpace()
{
    char c = *position;
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        c = *++position;

    if (c == 0)
        outOfData = true;
    else if (c == '<' && position[1] == '!' && position[2] == '-' && position[3] == '-')
        skipComments();
}

void XmlParser::skipComments()
{
    for (;;)
    {
        // The search starts behind the four characters that open the comment, so its own dashes
        // cannot serve as the end mark.
        const char* closeComment = std::strstr(position + 4, "-->");
        if (closeComment == nullptr)
        {
            outOfData = true;
            // Moving to the NUL makes later scans see the end of the text instead of the comment's
            // contents.
            position += std::strlen(position);
            return;
        }
        position = closeComment + 3;

        char c = *position;
        // Comments may follow each other with white space between them; the loop goes on until
        // something else comes, so a long row of comments costs no recursion.
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            c = *++position;

        if (c == 0)
        {
            outOfData = true;
            return;
        }
        if (!(c == '<' && position[1] == '!' && position[2] == '-' && position[3] == '-'))
            return;
    }
}

//==============================================================================
void XmlParser::setName(String& target, const char* start, int length)
{
    if (lastSlot >= 0)
    {
        // Each slot remembers which slot came next the last time. In a document of similar records
        // the names repeat in the same order, so this guess often hits and saves the hashing.
        const int guess = nameCache[(size_t) lastSlot].next;
        if (guess >= 0)
        {
            CachedText& slot = nameCache[(size_t) guess];
            if (slot.length == length && sameBytes(slot.text.toCString(), start, length))
            {
                XmlArena::shareUncounted(target, slot.text);
                ++slot.uses;
                lastSlot = guess;
                return;
            }
        }
    }

    if (length <= 64)
    {
        // This is the 32-bit FNV-1a hash.
        uint32 hash = 2166136261u;
        for (int i = 0; i < length; ++i)
            hash = (hash ^ (uint8) start[i]) * 16777619u;

        for (int probe = 0; probe < 8; ++probe)
        {
            // Up to eight neighbouring slots are tried, wrapping round at the end of the table.
            // The mask gives a proper index only if nameCacheSize is a power of two.
            const int index = (int) ((hash + (uint32) probe) & (nameCacheSize - 1));
            CachedText& slot = nameCache[(size_t) index];
            if (slot.length == 0)
            {
                // The text is set before the length: if making the string throws, the slot still
                // counts as free.
                slot.text = String(start, length);
                slot.length = length;
            }
            else if (slot.length != length || !sameBytes(slot.text.toCString(), start, length))
            {
                continue;
            }

            XmlArena::shareUncounted(target, slot.text);
            ++slot.uses;
            // Records the order for the next guess: after the name in lastSlot came the one in
            // index. A later, different successor overwrites it.
            if (lastSlot >= 0)
                nameCache[(size_t) lastSlot].next = index;
            lastSlot = index;
            return;
        }
    }

    // A name over 64 characters, or one whose eight slots are all taken by others, gets a string
    // of its own. With lastSlot at -1, the next name neither uses nor records a successor.
    lastSlot = -1;
    target = String(start, length);
}

// Brings the reference counts up to date with the names handed out by shareUncounted. It has to
// run before any element or attribute of the parse is deleted, or the shared strings would be
// released more often than they were counted.
void XmlParser::countNameUses() noexcept
{
    for (CachedText& slot : nameCache)
    {
        XmlArena::countReferences(slot.text, slot.uses);
        // Zeroing the tally lets this be called again, from a catch block and then from
        // parseDocument, without counting a use twice.
        slot.uses = 0;
    }
    XmlArena::countReferences(textName(), textNameUses);
    textNameUses = 0;
}

// Adds a text node for start .. end (no NULs) without its surrounding white space.
void XmlParser::addTextNode(XmlElement& parent, const char* start, const char* end)
{
    // White space alone gives no node, so the indentation between elements leaves no trace in the
    // tree. Decoded text comes through here too, so white space written as a reference is trimmed
    // at the ends as well.
    while (start < end && isWhitespaceChar(*start))
        ++start;
    while (end > start && isWhitespaceChar(end[-1]))
        --end;
    if (start == end)
        return;

    linkChild(parent, newTextNode(arena->makeString(start, (int) (end - start))));
}

// Children come in order: each goes after the last one.
inline void XmlParser::linkChild(XmlElement& parent, XmlElement* child) noexcept
{
    // The child must be new, with no sibling of its own, since nextSibling is not reset here. From
    // now on the parent owns it.
    if (parent.lastChild == nullptr)
        parent.firstChild = child;
    else
        parent.lastChild->nextSibling = child;
    parent.lastChild = child;
}

// A text node holding text, its one attribute named as setNodeText names it.
XmlElement* XmlParser::newTextNode(String&& text)
{
    auto* textNode = new (*arena) XmlElement();
    try
    {
        textNode->firstAttribute = new (*arena) XmlAttribute();
    }
    catch (...)
    {
        // The node has no owner yet, so it is freed here before the exception goes on.
        delete textNode;
        throw;
    }
    XmlArena::shareUncounted(textNode->firstAttribute->name, textName());
    ++textNameUses;
    textNode->firstAttribute->value = std::move(text);
    return textNode;
}

//==============================================================================
XmlElement* XmlParser::readNextElement(bool alsoParseSubElements, int depth)
{
    skipNextWhiteSpace();
    if (outOfData)
        return nullptr;

    // Any characters before the '<' are passed over. From readChildElements the position is
    // already at one.
    const char* openBracket = std::strchr(position, '<');
    if (openBracket == nullptr)
        return nullptr;
    position = openBracket + 1;

    const char* tagStart = position;
    while (isIdentifierChar(*position))
        ++position;

    // White space is allowed between the bracket and the name, so < a> reads as <a>. With no name
    // after it either, the error is fatal.
    if (position == tagStart)
    {
        skipNextWhiteSpace();
        tagStart = position;
        while (isIdentifierChar(*position))
            ++position;

        if (position == tagStart)
        {
            setLastError("tag name missing", true);
            return nullptr;
        }
    }

    auto* node = new (*arena) XmlElement();
    try
    {
        readElementBody(*node, tagStart, alsoParseSubElements, depth);
    }
    catch (...)
    {
        // An allocation failed part of the way: the element and all it holds
        // go, with the names it shares counted first.
        countNameUses();
        delete node;
        throw;
    }
    // After an error the element may be incomplete but is still returned. readChildElements links
    // it into its parent before testing errorOccurred, so deleting the root in parseDocument frees
    // everything.
    return node;
}

void XmlParser::readElementBody(XmlElement& node, const char* tagStart, bool alsoParseSubElements, int depth)
{
    setName(node.tagName, tagStart, (int) (position - tagStart));
    // Points at the link to fill next, first the node's own and then that of the latest attribute.
    // Attributes thus keep the document's order and are appended without walking the list.
    XmlAttribute** lastAttribute = &node.firstAttribute;

    for (;;)
    {
        skipNextWhiteSpace();
        const char c = *position;

        if (c == '/' && position[1] == '>')
        {
            position += 2;
            break;
        }

        if (c == '>')
        {
            ++position;
            skipNextWhiteSpace();
            // When only the outer element is wanted, reading ends here, behind its opening tag,
            // and the rest of the document is never looked at.
            if (alsoParseSubElements)
                readChildElements(&node, depth);
            break;
        }

        if (!isIdentifierChar(c))
        {
            // Running out of text inside a tag is not fatal at this point. For a nested element
            // the parent's loop then reports unmatched tags; a root element is returned with the
            // attributes read so far.
            if (!outOfData)
                setLastError("illegal characters found", true);
            break;
        }

        const char* nameStart = position;
        while (isIdentifierChar(*position))
            ++position;
        const char* nameEnd = position;

        skipNextWhiteSpace();
        if (*position != '=')
            break;
        ++position;

        skipNextWhiteSpace();
        if (*position != '"' && *position != '\'')
            break;

        auto* attribute = new (*arena) XmlAttribute();
        bool complete = false;
        try
        {
            setName(attribute->name, nameStart, (int) (nameEnd - nameStart));
            complete = readQuotedValue(attribute->value);
        }
        catch (...)
        {
            // The attribute is not linked to the node yet, so deleting the node would miss it. Its
            // name may be shared and uncounted, hence the count before the delete.
            countNameUses();
            delete attribute;
            throw;
        }
        // readQuotedValue has already set a fatal error when it answers false, so leaving the loop
        // is enough.
        if (!complete)
        {
            countNameUses();
            delete attribute;
            break;
        }

        *lastAttribute = attribute;
        lastAttribute = &attribute->next;
    }
}

// Reads up to and including the parent's closing tag, or until an error. Children are linked as
// soon as they are complete, so whatever has been read belongs to the tree.
void XmlParser::readChildElements(XmlElement* parent, int depth)
{
    for (;;)
    {
        skipNextWhiteSpace();

        if (outOfData)
        {
            setLastError("unmatched tags", true);
            return;
        }

        if (*position == '<')
        {
            if (position[1] == '/')
            {
                const char* closeTag = std::strchr(position, '>');
                if (closeTag == nullptr)
                {
                    position += std::strlen(position);
                    return;
                }
                position = closeTag + 1;
                return;
            }

            // This test must come before the one for a child element, because a CDATA section
            // starts with '<' as well.
            if (position[1] == '!' && std::strncmp(position, "<![CDATA[", 9) == 0)
            {
                position += 9;
                const char* cdataEnd = std::strstr(position, "]]>");
                const int length = cdataEnd != nullptr ? (int) (cdataEnd - position) : (int) std::strlen(position);

                // The contents are taken as they stand: no references are decoded, no white space
                // is trimmed, and an empty section still gives a node.
                linkChild(*parent, newTextNode(arena->makeString(position, length)));

                if (cdataEnd == nullptr)
                {
                    position += length;
                    setLastError("unterminated CDATA section", true);
                    return;
                }
                position = cdataEnd + 3;
                continue;
            }

            // Each level of elements takes several nested calls, so the limit keeps a deeply
            // nested document from using up the stack. The root is at depth 0, its children at 1.
            if (depth >= maxNestingDepth)
            {
                setLastError("elements nested too deeply", true);
                return;
            }

            XmlElement* child = readNextElement(true, depth + 1);
            if (child == nullptr)
                return;

            linkChild(*parent, child);

            if (errorOccurred)
                return;
            continue;
        }

        // Text up to the next '<': most holds no references and is taken
        // straight from the input.
        const char* textEnd = position;
        while (*textEnd != 0 && *textEnd != '<' && *textEnd != '&')
            ++textEnd;
        // A reference or the end of the text leads to the loop below, which starts again from
        // position; the end is reported there.
        if (*textEnd == '<')
        {
            addTextNode(*parent, position, textEnd);
            position = textEnd;
            continue;
        }

        // The buffer is a member, so its memory is used again for later texts and values. Nothing
        // else writes to it meanwhile: expandEntity builds its result in a string of its own.
        std::string& text = decodedText;
        text.clear();
        for (;;)
        {
            const char c = *position;
            if (c == 0)
            {
                setLastError("unmatched tags", true);
                return;
            }
            if (c == '<')
                break;
            if (c == '&')
            {
                ++position;
                // The decoded characters go straight to the buffer and are not scanned again, so
                // a&lt;b gives the text a<b and the new '<' opens no element.
                readEntity(text);
                if (errorOccurred)
                    return;
                continue;
            }

            const char* run = position;
            while (*position != 0 && *position != '<' && *position != '&')
                ++position;
            text.append(run, (size_t) (position - run));
        }

        addTextNode(*parent, text.data(), text.data() + text.size());
    }
}

bool XmlParser::readQuotedValue(String& result)
{
    // The position must be at the opening quote. The same character has to close the value, so 'a
    // "b"' keeps its double quotes.
    const char quote = *position++;

    // Most values hold no references: take them straight from the text.
    const char* end = position;
    while (*end != 0 && *end != quote && *end != '&')
        ++end;
    if (*end == quote)
    {
        result = arena->makeString(position, (int) (end - position));
        position = end + 1;
        return true;
    }

    std::string& value = decodedText;
    value.clear();

    for (;;)
    {
        const char c = *position;
        if (c == 0)
        {
            setLastError("unmatched quotes", true);
            return false;
        }
        if (c == quote)
        {
            ++position;
            break;
        }
        if (c == '&')
        {
            ++position;
            readEntity(value);
            if (errorOccurred)
                return false;
            continue;
        }

        const char* run = position;
        while (*position != 0 && *position != quote && *position != '&')
            ++position;
        value.append(run, (size_t) (position - run));
    }

    // Unlike text between tags, a value keeps its white space at both ends.
    result = arena->makeString(value.data(), (int) value.size());
    return true;
}

//==============================================================================
// Reads a numeric reference after "&#"; p points at the first character after
// the '#'. Answers false (with a warning) when it is not one.
bool XmlParser::readNumericReference(const char*& p, std::string& result)
{
    int value = 0;
    bool droppedDigit = false;

    if (*p == 'x' || *p == 'X')
    {
        ++p;
        // At most three digits are read, which keeps value small: &#65; gives 65, the letter A,
        // and leaves p behind the semicolon.
        for (int count = 0; count < 3 && hexDigitValue(*p) >= 0; ++count)
            value = value * 16 + hexDigitValue(*p++);

        if (hexDigitValue(*p) >= 0)
        {
            // A fourth digit: the first three count, that one is dropped.
            setLastError("illegal escape sequence", false);
            ++p;
            droppedDigit = true;
        }
    }
    else if (*p >= '0' && *p <= '9')
    {
        for (int count = 0; count < 3 && *p >= '0' && *p <= '9'; ++count)
            value = value * 10 + (*p++ - '0');

        if (*p >= '0' && *p <= '9')
        {
            setLastError("illegal escape sequence", false);
            ++p;
            droppedDigit = true;
        }
    }
    else
    {
        setLastError("illegal escape sequence", false);
        return false;
    }

    // The semicolon may be missing. After a dropped digit it is not consumed and stays in the
    // text: &#1234; gives character 123, '{', followed by ';'.
    if (*p == ';' && !droppedDigit)
        ++p;

    // A NUL would end the text it lands in.
    if ((value & 0xff) != 0)
        result += (char) (value & 0xff);
    return true;
}

// The position must be just behind the '&'. What the reference stands for is appended to result,
// and the position moves past what was consumed.
void XmlParser::readEntity(std::string& result)
{
    const char* p = position;

    // The five predefined references, in any case: only the one the first
    // letter allows is compared.
    struct Predefined
    {
        const char* name;
        size_t length;
        char value;
    };
    static const Predefined amp { "amp;", 4, '&' }, apos { "apos;", 5, '\'' }, quot { "quot;", 5, '"' },
        lt { "lt;", 3, '<' }, gt { "gt;", 3, '>' };
    const Predefined* candidates[2] = { nullptr, nullptr };
    // Setting bit 0x20 makes the test ignore case: 'A' and 'a' lead to the same candidates.
    switch (*p | 0x20)
    {
        case 'a':
            candidates[0] = &amp;
            candidates[1] = &apos;
            break;
        case 'q': candidates[0] = &quot; break;
        case 'l': candidates[0] = &lt; break;
        case 'g': candidates[0] = &gt; break;
        default: break;
    }
    for (const Predefined* c : candidates)
        if (c != nullptr && startsWithLowerCase(p, c->name, c->length))
        {
            // The names include the semicolon, so &ampere; does not match amp; and goes on to the
            // general lookup.
            position += c->length;
            result += c->value;
            return;
        }

    if (*p == '#')
    {
        ++p;
        if (readNumericReference(p, result))
        {
            position = p;
        }
        else
        {
            result += '&';
            position = p; // reading goes on after the '#'
        }
        return;
    }

    // Once a search found no ';' from some point on, none follows any later '&'.
    const char* semicolon = nullptr;
    // Without this memory, text with many '&' and no ';' would be searched to its end for each of
    // them, at a cost that grows with the square of its size.
    if (noSemicolonFrom == nullptr || p < noSemicolonFrom)
        semicolon = std::strchr(p, ';');

    if (semicolon == nullptr)
    {
        if (noSemicolonFrom == nullptr || p < noSemicolonFrom)
            noSemicolonFrom = p;
        outOfData = true;
        result += '&';
        return;
    }

    const String name(p, (int) (semicolon - p));
    // The position is moved before the expansion, as expandEntity works on the name and the DTD
    // and never on the input.
    position = semicolon + 1;

    const String expansion = expandEntity(name);
    result.append(expansion.toCString(), (size_t) expansion.length());
}

//==============================================================================
void XmlParser::loadDtd()
{
    // Cleared first, so the DTD is worked through once per parse whatever comes of it.
    // expandEntity calls this for the first name that is not predefined.
    needToLoadDtd = false;
    tokenisedDtd.clear();

    const String dtd = withoutTrailingGreaterThan(dtdText);
    tokenise(dtd.toCString(), tokenisedDtd);

    const size_t n = tokenisedDtd.size();
    if (n >= 2 && tokenisedDtd[n - 2].equalsIgnoreCase("system") && tokenisedDtd[n - 1].isQuoted())
    {
        // An external DTD is never read: documents may not pull in other files.
        tokenisedDtd.clear();
    }
    else
    {
        const int open = dtd.indexOfChar('[');
        const int close = dtd.lastIndexOfChar(']');
        // For a [<!ENTITY x "y">] the part between the brackets is split afresh and gives
        // <!ENTITY, x and "y">. The opening bracket must have something before it, normally the
        // DOCTYPE's name.
        if (open > 0 && close > open)
        {
            tokenisedDtd.clear();
            const String inner = dtd.substring(open + 1, close);
            tokenise(inner.toCString(), tokenisedDtd);
        }
    }

    // Parameter-entity references are replaced by the tokens of their values.
    // Inserted tokens are never looked at again, and definitions are looked
    // up among the declared tokens, so this stays linear in the DTD's size.
    std::unordered_map<std::string, String> parameterEntities;
    // A parameter entity takes four tokens, as in <!ENTITY % p "v">, so three must follow the one
    // at i.
    for (size_t i = 0; i + 3 < tokenisedDtd.size(); ++i)
    {
        if (tokenisedDtd[i].equalsIgnoreCase("<!entity") && tokenisedDtd[i + 1] == "%")
        {
            const String& valueToken = tokenisedDtd[i + 3];
            // An external parameter entity is never read.
            const String value = valueToken.equalsIgnoreCase("system")
                                     ? String()
                                     : withoutTrailingGreaterThan(valueToken).trim().withoutQuotes();
            // emplace leaves an existing entry alone, so the first declaration of a name counts.
            parameterEntities.emplace(tokenisedDtd[i + 2].toCString(), value);
        }
    }

    std::vector<String> expanded;
    expanded.reserve(tokenisedDtd.size());
    for (const String& token : tokenisedDtd)
    {
        // Only a token that is wholly a reference, such as %p; is replaced; one inside a longer
        // token is left as it is.
        if (token.length() > 1 && token.startsWithChar('%') && token.endsWithChar(';'))
        {
            const String name = token.substring(1, token.length() - 1);
            const auto found = parameterEntities.find(name.toCString());
            // An undeclared parameter entity gives its own name.
            const String value = found != parameterEntities.end() ? found->second : name;

            // These bytes are charged to the same budget as general entities, so many references
            // to one long value stop with a fatal error before they fill the memory.
            entityBytesExpanded += value.length();
            if (entityBytesExpanded > maxEntityExpansionBytes)
            {
                setLastError("entity expansion too large", true);
                tokenisedDtd.clear();
                return;
            }
            tokenise(value.toCString(), expanded);
        }
        else
        {
            expanded.push_back(token);
        }
    }
    // The indices stored below refer to the expanded list, so the swap has to come first. With the
    // tokens <!ENTITY, x and "y">, the name x maps to 2, the place of its value. The list does not
    // change again during the parse, which keeps these indices valid.
    tokenisedDtd.swap(expanded);

    // The first declaration of each general entity counts.
    for (size_t i = 1; i + 1 < tokenisedDtd.size(); ++i)
        if (tokenisedDtd[i - 1].equalsIgnoreCase("<!entity"))
            declaredEntities.emplace(tokenisedDtd[i].toCString(), i + 1);
}

// Gives the full text of an entity, expanding the references in its value by calling itself. After
// a fatal error the result is empty and callers must test errorOccurred. The predefined names are
// tested here too, because references inside a value arrive without passing through readEntity.
String XmlParser::expandEntity(const String& name)
{
    if (name.equalsIgnoreCase("amp"))
        return String("&");
    if (name.equalsIgnoreCase("quot"))
        return String("\"");
    if (name.equalsIgnoreCase("apos"))
        return String("'");
    if (name.equalsIgnoreCase("lt"))
        return String("<");
    if (name.equalsIgnoreCase("gt"))
        return String(">");

    if (needToLoadDtd)
        loadDtd();
    if (errorOccurred)
        return String();

    // A cycle or a chain too deep counts as an unknown entity.
    bool refused = (int) entitiesBeingExpanded.size() >= maxEntityDepth;
    // With a declared as &b; and b as &a; the inner a is found in the list and refused, so the
    // expansion ends with the plain name a. Using an entity twice in a row is no cycle, as its
    // name leaves the list when it is done.
    for (const auto& active : entitiesBeingExpanded)
        refused = refused || active == name;

    const String* valueToken = nullptr;
    if (!refused)
    {
        const auto found = declaredEntities.find(name.toCString());
        if (found != declaredEntities.end())
            valueToken = &tokenisedDtd[found->second];
    }

    // An unknown name is only a warning and stands for itself: &foo; becomes foo.
    if (valueToken == nullptr)
    {
        setLastError("unknown entity", false);
        return name;
    }

    // The token still carries its quotes and perhaps the closing bracket: "y"> becomes y.
    const String value = withoutTrailingGreaterThan(*valueToken).trim().withoutQuotes();

    // Every break below leads to the matching pop_back, so the list holds exactly the names whose
    // expansion is still going on.
    entitiesBeingExpanded.push_back(name);
    std::string result;
    const char* p = value.toCString();

    for (;;)
    {
        const char* amp = std::strchr(p, '&');
        if (amp == nullptr)
        {
            result.append(p);
            break;
        }

        result.append(p, (size_t) (amp - p));
        const char* semicolon = std::strchr(amp + 1, ';');
        if (semicolon == nullptr)
        {
            setLastError("entity without terminating semi-colon", true);
            result.append(amp);
            break;
        }

        const String innerName(amp + 1, (int) (semicolon - amp - 1));
        if (innerName.startsWithChar('#'))
        {
            // The string innerName ends before the semicolon, so readNumericReference stops at its
            // NUL and the loop steps over the semicolon itself.
            const char* q = innerName.toCString() + 1;
            std::string inner;
            if (!readNumericReference(q, inner))
            {
                // Inside a declared entity a bad numeric reference is fatal.
                setLastError("illegal escape sequence", true);
                break;
            }
            result += inner;
        }
        else
        {
            const String inner = expandEntity(innerName);
            if (errorOccurred)
                break;
            result.append(inner.toCString(), (size_t) inner.length());
        }

        // The reference's own length is charged too, so entities that expand to nothing cannot be
        // repeated without limit: &e; costs 3 bytes.
        entityBytesExpanded += (int64) (semicolon + 1 - amp);
        // The result built so far at this level is not charged yet, so it is added for the test
        // and the limit takes effect while the text is growing.
        if (entityBytesExpanded + (int64) result.size() > maxEntityExpansionBytes)
        {
            setLastError("entity expansion too large", true);
            break;
        }
        p = semicolon + 1;
    }

    entitiesBeingExpanded.pop_back();

    if (errorOccurred)
        return String();

    // Text is charged again at each level it passes through, so the budget covers the copying as
    // well as the output. With a as xy and b as &a;&a; one use of b costs 2 + 3 + 2 + 3 + 4 = 14
    // bytes. The sum runs on through the whole document.
    entityBytesExpanded += (int64) result.size();
    if (entityBytesExpanded > maxEntityExpansionBytes)
    {
        setLastError("entity expansion too large", true);
        return String();
    }

    return String(result.data(), (int) result.size());
}

} // namespace VOKA
