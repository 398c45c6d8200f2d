#pragma once

#include "library/core/File.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace VOKA
{

/**
    Turns XML text, given as a string or read from a file, into an XmlElement
    tree. Accepts what XmlElement writes and a useful part of general XML:
    comments, CDATA sections, the predefined and numeric character references
    and a DOCTYPE with internal entity declarations.

    The first fatal problem makes getDocumentElement answer null with its
    message in lastError; warnings leave their message there and the parse goes on.
    Running out of memory is such a problem ("out of memory"): nothing of the
    partial tree is kept.

    Outside text is hostile: nesting is capped, entity expansion is capped in
    depth and size (a cycle counts as an unknown entity), and nothing outside
    the text is ever read: an external DTD or entity gives no text.
*/
class XmlParser
{
public:
    explicit XmlParser(const String& textToParse);
    explicit XmlParser(const File& fileToParse);
    ~XmlParser();

    /** The root element, owned by the caller, or null. With
        onlyReadOuterDocumentElement the root comes without its children (and
        only the first 8192 bytes of a file are read). */
    XmlElement* getDocumentElement(bool onlyReadOuterDocumentElement = false);

    /** The message of the last error or warning; empty when none. */
    String lastError;

    /** Elements nested deeper than this make the parse fail. */
    static constexpr int maxNestingDepth = 2000;
    /** Entity references nested deeper than this count as unknown entities. */
    static constexpr int maxEntityDepth = 16;
    /** More expanded entity text than this in one parse makes it fail. */
    static constexpr int maxEntityExpansionBytes = 1 << 20;

private:
    String inputText;
    // A whole file's text, when it needed no conversion (else in inputText).
    std::unique_ptr<char[]> fileText;
    File file;
    bool hasFile = false;
    const char* position = nullptr;
    bool outOfData = false;
    bool errorOccurred = false;
    bool identifierChars[256];
    String dtdText;
    std::vector<String> tokenisedDtd;
    std::unordered_map<std::string, size_t> declaredEntities;
    bool needToLoadDtd = true;

    // Tag and attribute names repeat throughout a document: each distinct one
    // is made once per parse and shared by every element that uses it. The
    // references handed out are counted once, when the parse ends.
    struct CachedText
    {
        String text;
        int length = 0;
        int uses = 0;
        int next = -1; // the slot of the name that followed this one last time
    };
    static constexpr int nameCacheSize = 512;
    std::vector<CachedText> nameCache;
    int textNameUses = 0;
    // Names tend to come in the same order again and again: the slot of the
    // last one gives a guess at the next before any hashing.
    int lastSlot = -1;
    // Elements and attributes of the parse under way (see XmlArena).
    XmlArena* arena = nullptr;
    // Text with references is decoded here, so that one buffer serves the whole parse.
    std::string decodedText;

    const char* noSemicolonFrom = nullptr;
    int64 entityBytesExpanded = 0;
    std::vector<String> entitiesBeingExpanded;

    XmlElement* parseDocument(bool onlyReadOuterDocumentElement);
    void loadFileText(bool onlyTheStart);
    void loadWholeFile();
    void setLastError(const char* message, bool isFatal);
    void skipHeader();
    void skipNextWhiteSpace();
    void skipComments();
    bool isIdentifierChar(char c) const noexcept { return identifierChars[(unsigned char) c]; }
    /** Sets target (empty) to the name, shared when it is cached. */
    void setName(String& target, const char* start, int length);
    /** Counts the names handed out so far; before anything parsed is freed. */
    void countNameUses() noexcept;
    void addTextNode(XmlElement& parent, const char* start, const char* end);
    static void linkChild(XmlElement& parent, XmlElement* child) noexcept;
    XmlElement* newTextNode(String&& text);

    /** Throws only std::bad_alloc, having freed what it built. */
    XmlElement* readNextElement(bool alsoParseSubElements, int depth);
    void readElementBody(XmlElement& node, const char* tagStart, bool alsoParseSubElements, int depth);
    void readChildElements(XmlElement* parent, int depth);
    bool readQuotedValue(String& result);
    void readEntity(std::string& result);
    bool readNumericReference(const char*& p, std::string& result);
    String expandEntity(const String& name);
    void loadDtd();

    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;
};

} // namespace VOKA
