/*
 * Checks what the parser makes of good, broken and hostile documents: the tree, the exact error
 * text, and what stays allocated afterwards. Short inputs go through one helper that returns the
 * tree and the error after the parser has gone; files are written to a temporary folder and parsed
 * from there. Random trees are saved and read back, and must come out equal. The last tests take
 * parsed trees apart in any order and on several threads, count the shared names, and make
 * allocations fail one after another.
 */
#include "library/core/File.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/library/core/PeerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace VOKA;

// Live heap bytes as the AddressSanitizer allocator counts them; absent
// without it.
extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();

namespace
{
// The two are independent: a tree can come with an error, as for an unknown entity, and a missing
// tree can come with an empty one. Tests check both.
struct Parsed
{
    std::unique_ptr<XmlElement> root;
    std::string error;
};

// The text ends at its first NUL, as it is passed on as a C string. The parser goes when this
// returns, so the tree and the error must stand without it.
Parsed parse(const std::string& text, bool outerOnly = false)
{
    XmlParser parser(String(text.c_str()));
    Parsed p;
    p.root.reset(parser.getDocumentElement(outerOnly));
    p.error = parser.lastError.toCString();
    return p;
}

// A missing element gives a visible word, so a failed check prints something useful instead of
// crashing.
std::string text(const XmlElement* e) { return e == nullptr ? "<null>" : e->getNodeText().toCString(); }

// Read in binary so that "\r\n" arrives unchanged. A file that can't be opened gives an empty
// string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Random trees that the written form can carry exactly: text nodes trimmed,
// not empty and never next to each other.
class TreeMaker
{
public:
    /** XML 1.0 has no place for control characters other than tab and line
        breaks, even as references: leave them out for peers that check. */
    explicit TreeMaker(unsigned seed, bool controlCharacters = true) : rng(seed), controls(controlCharacters) {}

    // Gives 0 to 3 attributes and, down to depth 3, 0 to 4 children, so a tree has at most five
    // levels of elements. The caller owns the result, and each child is handed to its parent at
    // once.
    XmlElement* make(int depth)
    {
        auto* e = new XmlElement(name());
        const int numAttributes = (int) (rng() % 4);
        // The index at the end keeps the names of one element apart. Names are matched without
        // regard to case, so a repeated one would replace the earlier attribute instead of adding
        // one.
        for (int i = 0; i < numAttributes; ++i)
            e->setAttribute((name() + String(i)).toCString(), bytes(false));

        if (depth < 4)
        {
            bool lastWasText = false;
            const int numChildren = (int) (rng() % 5);
            for (int i = 0; i < numChildren; ++i)
            {
                // After a text node an element must follow: two texts side by side would be
                // written as one and come back as one.
                if (!lastWasText && rng() % 3 == 0)
                {
                    e->appendTextNode(bytes(true));
                    lastWasText = true;
                }
                else
                {
                    e->appendChild(make(depth + 1));
                    lastWasText = false;
                }
            }
        }
        return e;
    }

private:
    // Draws are taken in sequence, so an added or removed one changes the trees of all seeds.
    std::mt19937 rng;
    bool controls;

    // The first character comes from the letters and "_", since a digit or ":" may only follow.
    // Subtracting 1 from sizeof leaves out the terminating NUL. Names are 1 to 8 characters long.
    String name()
    {
        static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
        static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_:";
        String s(first[rng() % (sizeof(first) - 1)]);
        const int len = (int) (rng() % 8);
        for (int i = 0; i < len; ++i)
            s += rest[rng() % (sizeof(rest) - 1)];
        return s;
    }

    // Mixes markup characters and blanks, bytes from 128 to 255, control characters from 1 to 31
    // if allowed, and printable ones from 32 to 126. Without control characters, their share goes
    // to the printable ones.
    String bytes(bool forTextNode)
    {
        std::string s;
        const int len = (int) (rng() % 20) + (forTextNode ? 1 : 0);
        for (int i = 0; i < len; ++i)
        {
            const unsigned r = rng() % 6;
            if (r == 0)
                s += "\r\n\t \"'&<>"[rng() % 10];
            else if (r == 1)
                s += (char) (128 + rng() % 128);
            else if (r == 2 && controls)
                s += (char) (1 + rng() % 31);
            else
                s += (char) (32 + rng() % 95);
        }
        String result(s.c_str());
        if (forTextNode)
        {
            // The parser trims text and makes no node of what is then empty, so the tree must not
            // hold such text to begin with. "x" stands in for text that was all blanks.
            result = result.trim();
            if (result.isEmpty())
                result = "x";
        }
        return result;
    }
};
} // namespace

// Bad references in the content are reported, yet the tree is kept. The same "&#q;" in an entity
// declaration gives no tree. Plain text without an element gives neither a tree nor an error, so
// callers have to check the tree, not just the message.
TEST(XmlParser, ErrorMessagesAreExact)
{
    const struct
    {
        const char* text;
        const char* error;
        bool parses;
    } cases[] = {
        { "", "not enough input", false },
        { "<?xml version='1.0' <A/>", "incorrect xml header", false },
        { "<A>< >", "tag name missing", false },
        { "<my-tag/>", "illegal characters found", false },
        { "<A b='1", "unmatched quotes", false },
        { "<A><B/>", "unmatched tags", false },
        { "<A><![CDATA[ abc", "unterminated CDATA section", false },
        { "<A>&#1234;</A>", "illegal escape sequence", true },
        { "<A>&#q;</A>", "illegal escape sequence", true },
        { "<A>&nobody;</A>", "unknown entity", true },
        { "<!DOCTYPE d [ <!ENTITY e \"x &y z\"> ]><A>&e;</A>", "entity without terminating semi-colon", false },
        { "<!DOCTYPE d [ <!ENTITY e \"&#q;\"> ]><A>&e;</A>", "illegal escape sequence", false },
        { "plain text without elements", "", false },
    };

    for (const auto& c : cases)
    {
        const auto p = parse(c.text);
        EXPECT_EQ(p.error, c.error) << c.text;
        EXPECT_EQ(p.root != nullptr, c.parses) << c.text;
    }
}

TEST(XmlParser, SmallDocuments)
{
    auto p = parse("<A b='1'/>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->getAttributeInt("b", 0), 1);
    EXPECT_EQ(p.error, "");

    // The name in a closing tag is not compared: "</C>" closes B, and A still gets its single
    // child.
    p = parse("<A><B></C></A>");
    ASSERT_NE(p.root, nullptr);
    ASSERT_EQ(p.root->countChildren(), 1);
    EXPECT_TRUE(p.root->getChild(0)->matchesTag("B"));

    // The comment splits the text into two nodes, and each is trimmed on its own.
    p = parse("<A>  x <!-- c --> y  </A>");
    ASSERT_EQ(p.root->countChildren(), 2);
    EXPECT_EQ(text(p.root->getChild(0)), "x");
    EXPECT_EQ(text(p.root->getChild(1)), "y");

    // CDATA keeps its blanks and markup as they are, unlike ordinary text.
    p = parse("<A><![CDATA[ <b> & ]]></A>");
    ASSERT_EQ(p.root->countChildren(), 1);
    EXPECT_EQ(text(p.root->getChild(0)), " <b> & ");

    // The standard names work in any case, and 65 and hexadecimal 41 are both "A". An unknown name
    // stays in the text without its "&" and ";".
    p = parse("<A>&AMP;&#65;&#x41;&unknown;</A>");
    EXPECT_EQ(text(p.root->getChild(0)), "&AAunknown");
    EXPECT_EQ(p.error, "unknown entity");

    // Character 123 is "{": three digits are used, the fourth is dropped and the ";" stays as
    // text. The parse goes on to the end.
    p = parse("<A>&#1234;</A>");
    EXPECT_EQ(text(p.root->getChild(0)), "{;");

    p = parse("< A/>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_TRUE(p.root->matchesTag("A"));

    // Input that stops inside a start tag still gives the element with the attributes read so far.
    // Stopping inside the quotes, as in the table above, gives no tree.
    p = parse("<A b='1'");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->getAttributeInt("b", 0), 1);

    p = parse("<?xml version=\"1.0\"?>\n<!-- lead -->\n<A x=\"a&quot;b\" y='it\"s'>t&lt;&gt;&apos;</A>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_STREQ(p.root->getAttribute("x").toCString(), "a\"b");
    EXPECT_STREQ(p.root->getAttribute("y").toCString(), "it\"s");
    EXPECT_EQ(text(p.root->getChild(0)), "t<>'");
}

TEST(XmlParser, HeaderAndDoctypeCountOnlyBeforeTheRoot)
{
    // The same text inside the document is the document's own: it must not
    // send the parse past everything in front of it.
    const struct
    {
        const char* text;
        const char* childText;
    } insideTheDocument[] = {
        { "<A><![CDATA[<?xml version=\"1.0\"?>]]></A>", "<?xml version=\"1.0\"?>" },
        { "<A><![CDATA[<!DOCTYPE d>]]></A>", "<!DOCTYPE d>" },
        { "<?xml version=\"1.0\"?><A><![CDATA[<!DOCTYPE d [ <!ENTITY e \"x\"> ]>]]></A>",
          "<!DOCTYPE d [ <!ENTITY e \"x\"> ]>" },
    };
    for (const auto& c : insideTheDocument)
    {
        const auto p = parse(c.text);
        ASSERT_NE(p.root, nullptr) << c.text;
        EXPECT_TRUE(p.root->matchesTag("A")) << c.text;
        ASSERT_EQ(p.root->countChildren(), 1) << c.text;
        EXPECT_EQ(text(p.root->getChild(0)), c.childText) << c.text;
        EXPECT_EQ(p.error, "") << c.text;
    }

    // In front of the root, after comments (even ones holding tags) and
    // instructions, they still count.
    auto p = parse("<!-- <B> --><?xml version=\"1.0\"?><?pi x?><!-- c -->\n"
                   "<!DOCTYPE d [ <!ENTITY e \"<b>ok</b>\"> ]><A v=\"&e;\"/>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_TRUE(p.root->matchesTag("A"));
    // The tags in the entity are ordinary characters in an attribute value; they neither end the
    // value nor make elements.
    EXPECT_STREQ(p.root->getAttribute("v").toCString(), "<b>ok</b>");
    EXPECT_EQ(p.error, "");
}

// The outer element comes with its attributes, but its children are left out of the tree.
TEST(XmlParser, OnlyTheOuterElement)
{
    const auto p = parse("<A x='1'><B/><C/></A>", true);
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->getAttributeInt("x", 0), 1);
    EXPECT_EQ(p.root->countChildren(), 0);
}

TEST(XmlParser, DeclaredEntities)
{
    auto p = parse("<!DOCTYPE doc [ <!ENTITY who \"world\"> ]><A>hello &who;</A>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(text(p.root->getChild(0)), "hello world");
    EXPECT_EQ(p.error, "");

    // Entity a refers to b, which is declared after it, so references have to be resolved on use.
    // 66 is "B" and "&amp;" gives "&", which makes "[B&]".
    p = parse("<!DOCTYPE doc [ <!ENTITY a \"[&b;]\"> <!ENTITY b \"&#66;&amp;\"> ]><A v=\"&a;\"/>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_STREQ(p.root->getAttribute("v").toCString(), "[B&]");

    // Parameter entities are replaced inside the declarations.
    p = parse("<!DOCTYPE doc [ <!ENTITY % decl \"<!ENTITY pe 'ok'>\"> %decl; ]><A>&pe;</A>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(text(p.root->getChild(0)), "ok");
    EXPECT_EQ(p.error, "");
}

// a gives "1" and goes on to b, b gives "2" and refers back to a. As a is already being expanded,
// its bare name is kept, "12a", and the error is that of an unknown entity. Without this check the
// expansion would never end.
TEST(XmlParser, EntityCyclesCountAsUnknownEntities)
{
    auto p = parse("<!DOCTYPE d [ <!ENTITY a \"1&b;\"> <!ENTITY b \"2&a;\"> ]><A>&a;</A>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(text(p.root->getChild(0)), "12a");
    EXPECT_EQ(p.error, "unknown entity");

    p = parse("<!DOCTYPE d [ <!ENTITY self \"x&self;\"> ]><A>&self;</A>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(text(p.root->getChild(0)), "xself");
}

TEST(XmlParser, EntityExpansionIsCapped)
{
    // Each level multiplies by ten: fully expanded this would be 10^9 bytes.
    std::string dtd = "<!DOCTYPE d [ <!ENTITY l0 \"haha\">";
    for (int i = 1; i <= 9; ++i)
    {
        dtd += " <!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    dtd += " ]>";

    // Unlike an unknown entity, hitting the size cap gives up the whole document.
    auto p = parse(dtd + "<A>&l9;</A>");
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.error, "entity expansion too large");

    // Within the caps the same kind of document still works.
    p = parse(dtd + "<A>&l3;</A>");
    ASSERT_NE(p.root, nullptr);
    // l0 holds 4 characters and each level repeats the one before ten times: 4 * 10 * 10 * 10 =
    // 4000.
    EXPECT_EQ(text(p.root->getChild(0)).size(), 4000u);

    // Many references to one large parameter entity hit the size cap quickly.
    std::string wide = "<!DOCTYPE d [ <!ENTITY % big \"" + std::string(100000, 'w') + "\">";
    // 20000 references to 100000 characters would make two billion, from a document of only a few
    // hundred kilobytes.
    for (int i = 0; i < 20000; ++i)
        wide += " %big;";
    p = parse(wide + " ]><A>&x;</A>");
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.error, "entity expansion too large");

    // A deep chain of distinct entities stops at the depth cap.
    std::string chain = "<!DOCTYPE d [ <!ENTITY e0 \"end\">";
    // e40 leads down to e0 through forty references with no repeat, so the cycle check doesn't
    // stop it; the depth cap has to. The tree is kept, as with other unknown entities.
    for (int i = 1; i <= 40; ++i)
        chain += " <!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
    p = parse(chain + " ]><A>&e40;</A>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.error, "unknown entity");
}

TEST(XmlParser, NestingIsCapped)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };

    // The root doesn't count towards the limit: with maxNestingDepth + 1 elements the innermost is
    // maxNestingDepth levels below it. One more is refused, with no tree returned.
    auto p = parse(nested(XmlParser::maxNestingDepth + 1));
    ASSERT_NE(p.root, nullptr);

    p = parse(nested(XmlParser::maxNestingDepth + 2));
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.error, "elements nested too deeply");

    // None of these starts a valid tag, and the parse must give up without going one call deeper
    // for each "<".
    p = parse(std::string(200000, '<'));
    EXPECT_EQ(p.root, nullptr);
}

TEST(XmlParser, ExternalEntitiesAreNeverRead)
{
    testsupport::TempHome home;
    // If this file were read, "&leaked;" would turn into "SECRET". The two documents refer to it
    // in different ways, one as the external document type and one through a parameter entity. The
    // streams are temporaries, so each file is closed and complete before the parse.
    std::ofstream(home.file("secret.txt")) << "<!ENTITY leaked \"SECRET\">";
    std::ofstream(home.file("doc.xml")) << "<!DOCTYPE doc SYSTEM \"secret.txt\"><A>&leaked;</A>";
    std::ofstream(home.file("doc2.xml"))
        << "<!DOCTYPE doc [ <!ENTITY % ext SYSTEM \"secret.txt\"> %ext; ]><A>&leaked;</A>";

    for (const char* name : { "doc.xml", "doc2.xml" })
    {
        XmlParser parser(File(home.file(name).c_str()));
        std::unique_ptr<XmlElement> root(parser.getDocumentElement());
        ASSERT_NE(root, nullptr) << name;
        // The bare name in the text shows that the entity stayed undeclared; the document still
        // parses.
        EXPECT_EQ(text(root->getChild(0)), "leaked") << name;
        EXPECT_STREQ(parser.lastError.toCString(), "unknown entity");
    }
}

TEST(XmlRoundTrip, RandomTreesSurviveSaveAndParse)
{
    testsupport::TempHome home;
    const File file(home.file("tree.xml").c_str());

    for (unsigned seed = 1; seed <= 60; ++seed)
    {
        TreeMaker maker(seed);
        std::unique_ptr<XmlElement> tree(maker.make(0));

        ASSERT_TRUE(tree->saveToFile(file, String(), "UTF-8"));
        XmlParser parser(file);
        std::unique_ptr<XmlElement> back(parser.getDocumentElement());
        ASSERT_NE(back, nullptr) << "seed " << seed << ": " << parser.lastError.toCString();
        // Compared with false, so the order of the attributes must survive as well as their
        // values.
        EXPECT_TRUE(tree->isSameAs(back.get(), false)) << "seed " << seed;
        EXPECT_STREQ(parser.lastError.toCString(), "");

        // The single-line document form carries the same tree.
        std::unique_ptr<XmlElement> fromText(
            XmlParser(tree->toDocumentText(String(), true, true, "UTF-8")).getDocumentElement());
        EXPECT_TRUE(tree->isSameAs(fromText.get(), false)) << "seed " << seed;
    }
}

TEST(XmlRoundTrip, SavedFileLayoutAndOuterElementOnly)
{
    testsupport::TempHome home;
    const File file(home.file("s.xml").c_str());
    XmlElement e("ROOT");
    e.setAttribute("v", 2);
    e.appendChild(new XmlElement("CHILD"));
    ASSERT_TRUE(e.saveToFile(file, String(), "UTF-8"));
    // Pins the layout byte by byte, so a changed line end or blank line after the header shows
    // here even if the parser would still read the file.
    EXPECT_EQ(readFile(home.file("s.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n\r\n<ROOT v=\"2\">\r\n  <CHILD/>\r\n</ROOT>\r\n");

    XmlParser parser(file);
    std::unique_ptr<XmlElement> outer(parser.getDocumentElement(true));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->getAttributeInt("v", 0), 2);
    EXPECT_EQ(outer->countChildren(), 0);

    // A file that doesn't exist is reported like an empty document, so the message doesn't tell
    // the two apart.
    XmlParser missing(File(home.file("none.xml").c_str()));
    EXPECT_EQ(missing.getDocumentElement(), nullptr);
    EXPECT_STREQ(missing.lastError.toCString(), "not enough input");
}

// A file parses as its text does once read as a string: UTF-16 turned into
// 8-bit text, the text ended at its first NUL; a parser asked twice answers
// the same.
TEST(XmlParser, FilesParseAsTheirTextDoes)
{
    // The arrays hold NUL bytes, so their length has to come from sizeof, less one for the
    // terminator the compiler adds. In the first, the last "\0" written out belongs to the ">" and
    // must be kept.
    static const char utf16le[] = "\xff\xfe<\0R\0 \0a\0=\0\"\0\xe9\0\"\0/\0>\0";
    static const char utf16be[] = "\xfe\xff\0<\0R\0>\0x\0<\0/\0R\0>";
    // Cut at the NUL this is "<R><A/>", which never closes R and so gives no tree. The next one is
    // whole before its NUL and parses; the last begins with one and counts as empty.
    static const char nulInside[] = "<R><A/>\0<B/></R>";
    static const char nulAfter[] = "<R/>\0<junk";
    static const char nulFirst[] = "\0<R/>";
    const std::string cases[] = {
        "<?xml version=\"1.0\"?>\r\n<R a=\"1\"><C>t &amp; u</C></R>",
        std::string(utf16le, sizeof(utf16le) - 1),
        std::string(utf16be, sizeof(utf16be) - 1),
        std::string(nulInside, sizeof(nulInside) - 1),
        std::string(nulAfter, sizeof(nulAfter) - 1),
        std::string(nulFirst, sizeof(nulFirst) - 1),
        "",
        "<",
        "\xff",
        "<R><A></R>",
    };

    testsupport::TempHome home;
    int index = 0;
    for (const std::string& bytes : cases)
    {
        const std::string path = home.file("f" + std::to_string(index++) + ".xml");
        std::ofstream(path, std::ios::binary) << bytes;

        // The string form serves as the reference: the test doesn't say what each document should
        // give, just that the file gives the same.
        XmlParser fromText(String::fromRawBytes(bytes.data(), (int) bytes.size()));
        std::unique_ptr<XmlElement> expected(fromText.getDocumentElement());

        XmlParser fromFile(File(path.c_str()));
        // The second round checks that a parser keeps what it needs to start over, and that
        // nothing of the first parse changes the answer.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            std::unique_ptr<XmlElement> parsed(fromFile.getDocumentElement());
            EXPECT_EQ(parsed == nullptr, expected == nullptr) << path;
            if (parsed != nullptr && expected != nullptr)
            {
                EXPECT_TRUE(parsed->isSameAs(expected.get(), false)) << path;
            }
            EXPECT_STREQ(fromFile.lastError.toCString(), fromText.lastError.toCString()) << path;
        }
    }
}

TEST(XmlRoundTrip, XmllintAcceptsOurFiles)
{
    testsupport::TempHome home;
    for (unsigned seed = 100; seed < 110; ++seed)
    {
        TreeMaker maker(seed, false);
        std::unique_ptr<XmlElement> tree(maker.make(0));
        // xmllint insists on name rules our tags need not follow (a ':' only
        // once, between names); keep to plain names for the peer check.
        const std::string path = home.file("peer" + std::to_string(seed) + ".xml");
        std::string doc = tree->toDocumentText(String(), false, true, "UTF-8").toCString();
        // Replaces each ":" in values and text too, which doesn't matter as xmllint checks here
        // that the document is well formed, not what it says. Attribute names stay distinct
        // through the index at their end.
        for (auto& c : doc)
            if (c == ':')
                c = '_';
        std::ofstream(path, std::ios::binary) << doc;

        const int status = streamtests::runProgram({ "xmllint", "--noout", path });
        // A status of -1 means the program couldn't be run, which skips the test; any other status
        // but 0 means the document was refused.
        SKIP_UNLESS_PEER_TOOL(status != -1, "xmllint is not available");
        EXPECT_EQ(status, 0) << doc;
    }
}

TEST(XmlSaving, AFullDiskLeavesTheOldFileWhole)
{
    testsupport::TempHome home;
    const std::string path = home.file("keep.xml");
    const File file(path.c_str());

    XmlElement small("OLD");
    ASSERT_TRUE(small.saveToFile(file, String(), "UTF-8"));
    const std::string before = readFile(path);

    XmlElement big("NEW");
    // Each item takes 11 bytes with its indent and line end, about 22000 in all, so the save is
    // bound to run into the limit of 4096.
    for (int i = 0; i < 2000; ++i)
        big.appendChild(new XmlElement("ITEM"));

    // Declared outside the block so that the result can be checked after the limit is lifted, when
    // files can be written normally again.
    bool saved;
    {
        testsupport::FileSizeLimit fullDisk(4096);
        // Without a working limit the save would succeed and the test would prove nothing.
        ASSERT_TRUE(fullDisk.isActive());
        saved = big.saveToFile(file, String(), "UTF-8");
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), before);

    // Nothing is left behind beside the file.
    OwningArray<File> files;
    File(home.path().c_str()).findChildFiles(files, false, false, "*");
    // The one file is keep.xml itself; a half-written temporary file would make it two.
    EXPECT_EQ(files.size(), 1);
    files.clear(true);
}

// A parse places its elements and attributes in shared blocks: the tree must
// still come apart piece by piece, in any order, on any thread, mixed with
// elements made alone, long after the parser has gone.
TEST(XmlParser, ParsedPiecesLiveAndDieOneByOne)
{
    std::string doc = "<ROOT>";
    for (int i = 0; i < 6000; ++i)
        doc += "<ITEM n='" + std::to_string(i) + "' a='x' b='y'>t" + std::to_string(i) + "</ITEM>";
    doc += "</ROOT>";

    std::unique_ptr<XmlElement> root(XmlParser(String(doc.c_str())).getDocumentElement());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countChildren(), 6000);

    // Every third item moves to a tree made alone; every fifth gets a child made alone.
    auto other = std::make_unique<XmlElement>("OTHER");
    std::vector<std::unique_ptr<XmlElement>> detached;
    int index = 0;
    for (XmlElement* c = root->getFirstChild(); c != nullptr; ++index)
    {
        // Taken before c moves, because appending it elsewhere changes its sibling link and the
        // walk would go on in the wrong list.
        XmlElement* next = c->getNextSibling();
        if (index % 5 == 0)
            c->appendChild(new XmlElement("EXTRA"));
        // Takes items 0, 3, 6 and so on up to 5997: 2000 of the 6000.
        if (index % 3 == 0)
        {
            root->removeChild(c, false);
            other->appendChild(c);
        }
        else if (index % 7 == 0)
        {
            root->removeChild(c, false);
            detached.emplace_back(c);
        }
        c = next;
    }

    // Attributes go one by one too, and new ones join parsed elements.
    XmlElement* first = root->getFirstChild();
    first->removeAttribute("a");
    first->setAttribute("c", "z");
    EXPECT_EQ(first->countAttributes(), 3);

    // Values taken from the tree outlive it: copies, moves and changed copies.
    XmlElement* second = root->getChild(1);
    String copied = second->getAttribute("n");
    String moved = std::move(second->getFirstAttribute()->value);
    String changed = second->getAttribute("a");
    changed += "-more";
    String wide = second->getAttribute("b");
    // The copy has its text to itself: a share in the tree's text would give a higher count and
    // tie the string to the parsed tree.
    EXPECT_EQ(copied.getReferenceCount(), 1);
    EXPECT_STREQ(moved.toCString(), copied.toCString());
    // Moving a value out leaves the attribute in place with an empty value.
    EXPECT_STREQ(second->getFirstAttribute()->value.toCString(), "");

    // The detached items are freed while this thread frees the rest of the same tree, so both may
    // let go of the same block at once.
    std::thread elsewhere([&detached] { detached.clear(); });
    root.reset();
    elsewhere.join();

    EXPECT_STREQ(copied.toCString(), "2");
    EXPECT_STREQ(moved.toCString(), "2");
    EXPECT_STREQ(changed.toCString(), "x-more");
    EXPECT_EQ(wide.toWideChars()[0], L'y');

    ASSERT_EQ(other->countChildren(), 2000);
    // The last of the moved items: 1999 * 3 = 5997. It isn't a multiple of 5, so its text is its
    // only child.
    XmlElement* item = other->getChild(1999);
    EXPECT_EQ(item->getAttributeInt("n"), 5997);
    EXPECT_STREQ(item->getChild(0)->getNodeText().toCString(), "t5997");
    EXPECT_NE(other->getChild(0)->findChildWithTag("EXTRA"), nullptr);
    other.reset();
}

// Parsed names are shared across elements and counted once per parse; a
// parse that fails half way must leave every count right, and strings made
// from parsed values must behave like any other.
TEST(XmlParser, SharedNamesAndParsedValuesKeepTheirCounts)
{
    // The first document parses. The second stops inside a quoted value and the third never closes
    // A, after names were already shared between elements; they run for the cleanup alone and
    // return no tree.
    const char* cases[] = {
        "<A x='1' y='2'><A x='3'/><B y='4'>text &amp; more</B></A>",
        "<A x='1' y='2'><A x='3'/><B y='4' z=\"unterminated",
        "<A x='1'><B x='2'>&#65;<C x='3'/></B>",
    };
    for (const char* text : cases)
    {
        std::unique_ptr<XmlElement> root;
        String tag, attributeName;
        {
            // The braces are needed: with round brackets this line would declare a function taking
            // a String named text.
            XmlParser parser { String(text) };
            root.reset(parser.getDocumentElement());
            if (root != nullptr)
            {
                tag = root->getTagName();
                attributeName = root->getFirstAttribute()->name;
            }
        }
        if (root == nullptr)
            continue;

        // The parser is gone: the tree and the copies taken hold the names.
        XmlElement* child = root->getFirstChild();
        // Root and child are both called A and share one string, so the count is the same
        // whichever of them is asked.
        EXPECT_EQ(child->getTagName().getReferenceCount(), tag.getReferenceCount());
        // Held at least by the root, by the child and by the copy in tag.
        EXPECT_GE(tag.getReferenceCount(), 3);
        root.reset();
        // With the tree gone the copy is the sole holder; a count missed anywhere would leave it
        // above 1 or free the text too early.
        EXPECT_EQ(tag.getReferenceCount(), 1);
        EXPECT_EQ(attributeName.getReferenceCount(), 1);
        EXPECT_STREQ(tag.toCString(), "A");
    }

    // A value is changed in place, grown, and its characters written.
    std::unique_ptr<XmlElement> root(XmlParser(String("<A v='abc' w='defghi'/>")).getDocumentElement());
    ASSERT_NE(root, nullptr);
    XmlAttribute* v = root->getFirstAttribute();
    v->value += "def";
    v->value.charAt(0) = 'X';
    EXPECT_STREQ(v->value.toCString(), "Xbcdef");
    XmlAttribute* w = v->next;
    // The room must be there before the next line writes at index 6, which is where the terminator
    // of "defghi" stands. The text ends properly afterwards only if a NUL follows in the reserved
    // space.
    w->value.reserve(100);
    w->value.charAt(6) = '!';
    EXPECT_STREQ(w->value.toCString(), "defghi!");
    root->setAttribute("v", String("plain"));
    EXPECT_STREQ(root->getAttribute("v").toCString(), "plain");
}

TEST(XmlParser, RunningOutOfMemoryPartWayFreesWhatWasBuilt)
{
    // Text with references is decoded in a heap buffer after the elements
    // before it are built; the DOCTYPE's entities live on the heap too.
    std::string doc = "<!DOCTYPE r [ <!ENTITY e \"entity text\"> ]><ROOT a=\"1\"><CHILD b=\"2\">hello</CHILD><CHILD/>";
    // The texts grow from 40 to 320 characters before the reference, so the decoding needs buffers
    // of different sizes.
    for (int i = 0; i < 8; ++i)
        doc += "<T n=\"" + std::to_string(i) + "\">" + std::string(40 * (i + 1), 'x') + " &amp; &e; "
               + std::string(40, 'y') + "</T>";
    doc += "</ROOT>";
    const String text(doc.c_str());
    std::unique_ptr<XmlElement> expected(XmlParser(text).getDocumentElement());
    ASSERT_NE(expected, nullptr);

    // The symbol is null when the program isn't built with the AddressSanitizer; the count is then
    // 0 and the check at the end is left out.
    auto liveBytes = [] {
        return __sanitizer_get_current_allocated_bytes != nullptr ? __sanitizer_get_current_allocated_bytes() : 0;
    };
    const size_t before = liveBytes();
    int failures = 0;
    // Each round lets one more allocation through than the last, so the failure moves step by step
    // through the whole parse until one finishes.
    for (std::uint64_t allowed = 0;; ++allowed)
    {
        ASSERT_LT(allowed, 10000u) << "the parse never finished";
        // Made before allocations start to fail, so the rounds test the parse and not the setting
        // up of the parser.
        XmlParser parser(text);
        XmlElement* root = nullptr;
        bool threw = false;
        {
            // Ends before the checks below, which may need memory themselves.
            testsupport::AllocationFailure failure(allowed);
            try
            {
                root = parser.getDocumentElement();
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
        }
        EXPECT_FALSE(threw) << "allocation " << allowed << " failed out of the parser";
        // The first parse that gets through must give the full tree, not one with a part quietly
        // missing; it also ends the loop.
        if (root != nullptr)
        {
            EXPECT_TRUE(root->isSameAs(expected.get(), false));
            delete root;
            break;
        }
        if (!threw)
        {
            // The parser must turn the failure into an error text of its own instead of letting
            // the exception out.
            EXPECT_STREQ(parser.lastError.toCString(), "out of memory") << allowed;
        }
        ++failures;
    }
    EXPECT_GT(failures, 3) << "too few allocations could fail to show anything";

    // Each partial tree kept a 64 KB block of elements alive.
    if (__sanitizer_get_current_allocated_bytes != nullptr)
    {
        // Half a block is the limit, so a single leaked tree goes over it, while small allocations
        // made elsewhere in the meantime still fit.
        EXPECT_LT(liveBytes(), before + 32 * 1024) << "partial trees were leaked";
    }
}
