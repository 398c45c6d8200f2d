/*
 * Builds element trees by hand, by parsing or inside an arena build scope, and holds them to exact
 * text, child order or equality. Written output is turned into strings and compared byte for byte,
 * line ends included; child lists are reduced to their tags by following the sibling links.
 * Children made with new are handed to their parent, so a test that takes one back unlinks it
 * first and then frees it itself. Several tests compare with the C library's atof and printf
 * instead of fixed answers. The tree tests at the end free nodes on other threads and after the
 * scope or document they came from has gone.
 */
#include "library/core/MemoryOutputStream.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlArena.h"
#include "library/core/XmlParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
// An indent of 0 or more gives the form with line breaks, starting that many spaces in; a negative
// one gives a single line with no line end. The length comes from the stream, not from a
// terminator, so the comparison covers the whole output.
std::string written(const XmlElement& e, int indent)
{
    MemoryOutputStream out;
    e.writeToStream(out, indent);
    return std::string(out.getData(), (size_t) out.getDataSize());
}

// With lineBreaks set, "\n" comes out as "&#10;", as attributes need; without it the break stays
// as it is. The result is read up to the first NUL, so the text passed in must not produce one.
std::string escaped(const String& s, bool lineBreaks)
{
    MemoryOutputStream out;
    XmlElement::writeEscaped(out, s, lineBreaks);
    return out.getData();
}

// Follows the sibling links instead of asking for children by index, so the result shows the chain
// as it is really linked. A text node has no tag and appears as an empty string.
std::vector<std::string> childTags(const XmlElement& e)
{
    std::vector<std::string> tags;
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        tags.push_back(c->getTagName().toCString());
    return tags;
}
} // namespace

// The break falls between attributes, here after 71 characters, and "type" starts under "name":
// eight spaces, the width of "<PRESET ". With a negative indent the same attributes stay on one
// line, however long it gets.
TEST(XmlWriting, PresetBreaksItsAttributeLine)
{
    XmlElement preset("PRESET");
    preset.setAttribute("name", "Warm Vocal Chain With Long Name");
    preset.setAttribute("description", "first line");
    preset.setAttribute("type", "rack");

    EXPECT_EQ(written(preset, 0), "<PRESET name=\"Warm Vocal Chain With Long Name\" description=\"first line\"\r\n"
                                  "        type=\"rack\"/>\r\n");
    EXPECT_EQ(written(preset, -1),
              "<PRESET name=\"Warm Vocal Chain With Long Name\" description=\"first line\" type=\"rack\"/>");
}

// The multi-line form adds a line break and two spaces around the text, which the parser trims off
// again when reading. The single-line form adds nothing.
TEST(XmlWriting, NoteWithTextInBothForms)
{
    XmlElement note("NOTE");
    note.appendTextNode("a & b");
    EXPECT_EQ(written(note, 0), "<NOTE>\r\n  a &amp; b\r\n</NOTE>\r\n");
    EXPECT_EQ(written(note, -1), "<NOTE>a &amp; b</NOTE>");
}

TEST(XmlWriting, EmptyElementsTextNodesAndNesting)
{
    XmlElement tag("TAG");
    EXPECT_EQ(written(tag, 0), "<TAG/>\r\n");
    EXPECT_EQ(written(tag, -1), "<TAG/>");

    // An element made without a tag is a text node. Written alone at indent 0 it still gets the
    // two spaces of a child, and no line end.
    XmlElement text;
    text.setNodeText("hi");
    EXPECT_EQ(written(text, 0), "  hi");

    // Neighbouring text nodes run together as "t1t2", so the written form can't tell them from one
    // node; a round trip would bring back a single child.
    XmlElement root("A");
    root.appendTextNode("t1");
    root.appendTextNode("t2");
    root.appendChild(new XmlElement("B"));
    // Text nodes count as children: t1 and t2 hold indexes 0 and 1, so B is child 2.
    root.getChild(2)->appendChild(new XmlElement("C"));
    EXPECT_EQ(written(root, 0), "<A>\r\n  t1t2\r\n  <B>\r\n    <C/>\r\n  </B>\r\n</A>\r\n");
    // The starting indent is added at each level: A at 4, its text and B at 6, C at 8.
    EXPECT_EQ(written(root, 4), "    <A>\r\n      t1t2\r\n      <B>\r\n        <C/>\r\n      </B>\r\n    </A>\r\n");
}

// The two columns differ in line breaks alone: an attribute must carry them as references, a text
// node keeps them raw. Bytes above 127 are written one by one by their number, so "\xE9" becomes
// "&#233;" and the output stays plain ASCII. "$", "^", "`", "|" and the backslash are also written
// as references, although XML would take them as they are.
TEST(XmlWriting, EscapeTable)
{
    const struct
    {
        const char* text;
        const char* attribute;
        const char* textNode;
    } cases[] = {
        { "\n", "&#10;", "\n" },
        { "\r", "&#13;", "\r" },
        { "\t", "&#9;", "&#9;" },
        { "\"", "&quot;", "&quot;" },
        { "&", "&amp;", "&amp;" },
        { "<", "&lt;", "&lt;" },
        { ">", "&gt;", "&gt;" },
        { "$", "&#36;", "&#36;" },
        { "\xE9", "&#233;", "&#233;" },
        { "\xFF\x01", "&#255;&#1;", "&#255;&#1;" },
        { "^`|\\", "&#94;&#96;&#124;&#92;", "&#94;&#96;&#124;&#92;" },
        { "aZ09 .,;:-()_+=?!'#@[]/*%~{}", "aZ09 .,;:-()_+=?!'#@[]/*%~{}", "aZ09 .,;:-()_+=?!'#@[]/*%~{}" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(escaped(c.text, true), c.attribute) << c.text;
        EXPECT_EQ(escaped(c.text, false), c.textNode) << c.text;
    }
}

// The first flag asks for the single-line form, the second for the XML header. On one line a space
// follows the header and no line end closes the text. Otherwise two bare "\n" follow the header,
// while the element's own line ends are "\r\n". A document type is put on a line of its own in
// front of the element, with or without a header.
TEST(XmlWriting, DocumentText)
{
    XmlElement e("SETTINGS");
    e.setAttribute("a", 1);
    EXPECT_STREQ(e.toDocumentText(String(), true, true, "UTF-8").toCString(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SETTINGS a=\"1\"/>");
    EXPECT_STREQ(e.toDocumentText(String(), false, true, "UTF-8").toCString(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<SETTINGS a=\"1\"/>\r\n");
    EXPECT_STREQ(e.toDocumentText("<!DOCTYPE x>", false, false, "UTF-8").toCString(),
                 "<!DOCTYPE x>\r\n<SETTINGS a=\"1\"/>\r\n");
}

TEST(XmlAttributes, TypedValues)
{
    XmlElement e("E");
    e.setAttribute("d1", 0.1);
    e.setAttribute("d2", 1e10);
    e.setAttribute("i", -42);
    e.setAttribute("s", "text");
    EXPECT_STREQ(e.getAttribute("d1").toCString(), "0.1");
    EXPECT_STREQ(e.getAttribute("d2").toCString(), "1e+10");
    // Names are matched without regard to case, so "I" finds the attribute set as "i".
    EXPECT_EQ(e.getAttributeInt("I", 0), -42);
    EXPECT_EQ(e.getAttributeInt("missing", 7), 7);
    EXPECT_DOUBLE_EQ(e.getAttributeDouble("D1", 0), 0.1);
    EXPECT_STREQ(e.getAttribute("missing", "dflt").toCString(), "dflt");
    EXPECT_TRUE(e.attributeEquals("S", "TEXT", true));
    // The flag concerns the value alone: "S" still finds "s", but "TEXT" is no longer taken as
    // equal to "text".
    EXPECT_FALSE(e.attributeEquals("S", "TEXT", false));
    // A missing attribute is not the same as an empty one, even when compared with an empty
    // string.
    EXPECT_FALSE(e.attributeEquals("none", "", true));

    const struct
    {
        const char* value;
        bool expected;
    } bools[] = {
        { " yes", true }, { "1", true },  { "True", true }, { "t", true },
        { "no", false },  { "0", false }, { "", false },    { "on", false },
    };
    for (const auto& b : bools)
    {
        e.setAttribute("b", b.value);
        // The default passed is the opposite of the expected answer, so a value that fell back to
        // the default would fail. An empty value therefore has to read as false by itself.
        EXPECT_EQ(e.getAttributeBool("b", !b.expected), b.expected) << b.value;
    }
    EXPECT_TRUE(e.getAttributeBool("absent", true));
}

TEST(XmlAttributes, DoublesReadAsAtofReadsThem)
{
    // Whatever the fast reader would take differently (or not at all) must
    // still read as atof reads it.
    XmlElement e("E");
    for (const char* text : { "0.1", "-2.5e3", "1e999", "-1e999", "1e-320", "4.9e-324", " 1.5", "+2", "0x10", "1.5abc",
                              "", ".5", "5.", "-0", "inf", "-Infinity", "nan", "1e", "00012.50" })
    {
        e.setAttribute("d", text);
        // The default of 99 must not show up here: an attribute that is present but holds no
        // number, such as "", reads as 0, as atof gives it.
        const double expected = std::atof(text), got = e.getAttributeDouble("d", 99.0);
        // NaN has no single bit pattern to compare, so it is checked by kind. The others are
        // compared bit by bit, which tells -0 from 0 where == would not.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << text;
        else
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0) << text << ": " << got << " vs " << expected;
    }
    EXPECT_EQ(e.getAttributeDouble("absent", 99.0), 99.0);
}

// Blanks and a sign are taken, then digits up to the first other character: "3.9" gives 3, "1e3"
// gives 1 and "0x10" gives 0. Text without leading digits reads as 0, not as the default of 99.
// Values out of range stop at the nearest limit instead of wrapping; 4294967297 is 2^32 + 1 and
// would wrap to 1.
TEST(XmlAttributes, WholeNumbersReadAsBeforeAndSaturateOutOfRange)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "0", 0 },
        { "42", 42 },
        { "-7", -7 },
        { "+5", 5 },
        { " \t\n12", 12 },
        { "007", 7 },
        { "12abc", 12 },
        { "3.9", 3 },
        { "1e3", 1 },
        { "0x10", 0 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "2147483647", INT_MAX },
        { "-2147483648", INT_MIN },
        { "2147483648", INT_MAX },
        { "-2147483649", INT_MIN },
        { "4294967297", INT_MAX },
        { "99999999999999999999999999", INT_MAX },
        { "-99999999999999999999999999", INT_MIN },
    };
    XmlElement e("E");
    for (const auto& c : cases)
    {
        e.setAttribute("n", c.text);
        EXPECT_EQ(e.getAttributeInt("n", 99), c.expected) << '"' << c.text << '"';
    }
}

// Setting "Name" finds the existing "name": the value changes, while the first spelling and the
// place in the list stay. Code that relies on the order of written attributes needs this.
TEST(XmlAttributes, ReplaceKeepsNameAndPositionRemoveAndClear)
{
    XmlElement e("E");
    e.setAttribute("name", "1");
    e.setAttribute("other", "2");
    e.setAttribute("Name", "3");
    EXPECT_EQ(written(e, -1), "<E name=\"3\" other=\"2\"/>");
    EXPECT_EQ(e.countAttributes(), 2);

    // Each kind of value replaces the one of that name wherever it stands.
    e.setAttribute("last", "x");
    e.setAttribute("OTHER", String("s"));
    e.setAttribute("nAme", 4);
    e.setAttribute("LAST", 0.5);
    EXPECT_EQ(written(e, -1), "<E name=\"4\" other=\"s\" last=\"0.5\"/>");
    e.setAttribute("last", String("y"));
    // A whole double is written without a decimal point, so 1.0 reads "1" below.
    e.setAttribute("other", 1.0);
    e.setAttribute("name", "3");
    e.removeAttribute("last");
    EXPECT_EQ(written(e, -1), "<E name=\"3\" other=\"1\"/>");

    e.removeAttribute("NAME");
    EXPECT_EQ(written(e, -1), "<E other=\"1\"/>");
    // Removing a name that isn't there must be harmless and leave "other" for the next call.
    e.removeAttribute("absent");
    e.clearAttributes();
    EXPECT_FALSE(e.hasAttribute("other"));
}

TEST(XmlChildren, InsertGetReplaceRemove)
{
    XmlElement root("R");
    root.appendChild(new XmlElement("A"));
    root.appendChild(new XmlElement("B"));
    root.appendChild(new XmlElement("C"));
    // A null child is ignored; the tag lists below would show an extra entry otherwise.
    root.appendChild(nullptr);

    root.insertChild(new XmlElement("X"), 1);
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "A", "X", "B", "C" }));
    // The list holds four children here, so 5 lies past the end and Y goes last. An index of -1
    // also means the end, and 0 the front.
    root.insertChild(new XmlElement("Y"), 5);
    root.insertChild(new XmlElement("Z"), -1);
    root.insertChild(new XmlElement("F"), 0);
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "F", "A", "X", "B", "C", "Y", "Z" }));

    XmlElement built("R");
    built.appendChild(new XmlElement("T"));
    built.prependChild(new XmlElement("Q"));
    built.prependChild(new XmlElement("P"));
    built.prependChild(nullptr);
    EXPECT_EQ(childTags(built), (std::vector<std::string> { "P", "Q", "T" }));

    // Moving an existing child unlinks it first.
    XmlElement* c = root.findChildWithTag("c");
    root.insertChild(c, 0);
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "C", "F", "A", "X", "B", "Y", "Z" }));

    // A negative index gives the first child, unlike insertChild, where it means the end. Past the
    // last child, index 6 of 7 here, the answer is null.
    EXPECT_EQ(root.getChild(-3)->getTagName(), "C");
    EXPECT_EQ(root.getChild(7), nullptr);
    EXPECT_EQ(root.countChildren(), 7);

    XmlElement* x = root.findChildWithTag("X");
    // A null replacement is refused and x stays in the list, as the next two calls need it alive.
    EXPECT_FALSE(root.replaceChild(x, nullptr));
    // Replacing a child by itself counts as done and must not free it: x is used again below.
    EXPECT_TRUE(root.replaceChild(x, x));
    // Both of these live on the stack, so the refused call must neither link nor free either of
    // them.
    XmlElement stranger("S");
    XmlElement unused("U");
    EXPECT_FALSE(root.replaceChild(&stranger, &unused));
    // From here on x must not be used: the test leaves the replaced element to the tree and never
    // frees it.
    EXPECT_TRUE(root.replaceChild(x, new XmlElement("W")));
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "C", "F", "A", "W", "B", "Y", "Z" }));

    // For a moment both the pointer and the tree hold B. Removing it with false unlinks it without
    // freeing it, which must happen before either owner goes, or B would be freed twice.
    std::unique_ptr<XmlElement> b(root.findChildWithTag("B"));
    root.removeChild(b.get(), false);
    // The old link to Y must be cleared, since B no longer has siblings and Y is freed next.
    EXPECT_EQ(b->getNextSibling(), nullptr);
    root.removeChild(root.findChildWithTag("y"), true);
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "C", "F", "A", "W", "Z" }));

    // A second A at the very end makes the deletion handle more than one match, the last child
    // among them.
    root.appendChild(new XmlElement("A"));
    root.appendTextNode("txt");
    root.deleteChildrenWithTag("a");
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "C", "F", "W", "Z", "" }));
    EXPECT_STREQ(root.collectChildText().toCString(), "txt");
    root.deleteTextNodes();
    EXPECT_EQ(root.countChildren(), 4);
    root.deleteChildren();
    EXPECT_EQ(root.getFirstChild(), nullptr);
}

// Whatever changed the list before, the next appended child goes last.
TEST(XmlChildren, AppendingAfterEachChangeGoesLast)
{
    // Orders siblings by their tags, for the "sorted" row below. It is declared outside the
    // lambda, which can use the type without capturing anything.
    struct ByTag : ElementComparator<XmlElement*>
    {
        int compare(XmlElement* a, XmlElement* b) override { return a->getTagName().compare(b->getTagName()); }
    };
    // Each row starts from C, A, B, applies its change and then gets N appended, so the expected
    // tags include N. A change that left a stale note of the last child would put N in the wrong
    // place, lose it or write to a freed element.
    const struct
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture; they work on the
        // root they are given.
        void (*change)(XmlElement& root);
        std::vector<std::string> expected;
    } cases[] = {
        { "nothing", [](XmlElement&) {}, { "C", "A", "B", "N" } },
        { "last removed", [](XmlElement& r) { r.removeChild(r.findChildWithTag("B"), true); }, { "C", "A", "N" } },
        { "first removed", [](XmlElement& r) { r.removeChild(r.getFirstChild(), true); }, { "A", "B", "N" } },
        { "last detached",
          [](XmlElement& r) {
              // B is looked up before it is unlinked, as it can't be found through the tree
              // afterwards. Removing it with false keeps it alive to be put in front.
              XmlElement* b = r.findChildWithTag("B");
              r.removeChild(b, false);
              r.prependChild(b);
          },
          { "B", "C", "A", "N" } },
        { "all removed one by one",
          [](XmlElement& r) {
              // Takes the last child each time, B, then A, then C, so the end of the list moves
              // back at every step until nothing is left.
              while (r.getFirstChild() != nullptr)
                  r.removeChild(r.getChild(r.countChildren() - 1), true);
          },
          { "N" } },
        { "inserted at the end",
          [](XmlElement& r) { r.insertChild(new XmlElement("X"), 3); },
          { "C", "A", "B", "X", "N" } },
        { "inserted past the end",
          [](XmlElement& r) { r.insertChild(new XmlElement("X"), 9); },
          { "C", "A", "B", "X", "N" } },
        { "last moved first",
          [](XmlElement& r) { r.insertChild(r.findChildWithTag("B"), 0); },
          { "B", "C", "A", "N" } },
        { "first moved last", [](XmlElement& r) { r.insertChild(r.getFirstChild(), -1); }, { "A", "B", "C", "N" } },
        { "last replaced",
          [](XmlElement& r) { r.replaceChild(r.findChildWithTag("B"), new XmlElement("W")); },
          { "C", "A", "W", "N" } },
        { "last tag deleted", [](XmlElement& r) { r.deleteChildrenWithTag("b"); }, { "C", "A", "N" } },
        { "every tag deleted",
          [](XmlElement& r) {
              // The order matters: from C, A, B it deletes the middle child, then the last one,
              // then the only one left.
              for (const char* t : { "A", "B", "C" })
                  r.deleteChildrenWithTag(t);
          },
          { "N" } },
        { "trailing text deleted",
          [](XmlElement& r) {
              r.appendTextNode("t");
              r.deleteTextNodes();
          },
          { "C", "A", "B", "N" } },
        { "sorted",
          [](XmlElement& r) {
              ByTag byTag;
              r.sortChildren(byTag);
          },
          { "A", "B", "C", "N" } },
        { "all deleted", [](XmlElement& r) { r.deleteChildren(); }, { "N" } },
        { "all deleted, then one put in front",
          [](XmlElement& r) {
              // Putting a child in front of an empty list makes it the last one too, so N must
              // follow P.
              r.deleteChildren();
              r.prependChild(new XmlElement("P"));
          },
          { "P", "N" } },
    };

    for (const auto& c : cases)
    {
        XmlElement root("R");
        for (const char* t : { "C", "A", "B" })
            root.appendChild(new XmlElement(t));
        c.change(root);
        root.appendChild(new XmlElement("N"));
        EXPECT_EQ(childTags(root), c.expected) << c.what;
        // The last child must end the chain; a leftover link would point to a sibling that was
        // moved or freed.
        EXPECT_EQ(root.getChild(root.countChildren() - 1)->getNextSibling(), nullptr) << c.what;

        // A copy and a parsed tree end where the original does.
        XmlElement copy(root);
        // The copy has to find its own last child. If it took over the original's, M would end up
        // in the wrong tree.
        copy.appendChild(new XmlElement("M"));
        auto expected = c.expected;
        expected.push_back("M");
        EXPECT_EQ(childTags(copy), expected) << c.what;
    }
}

// The documents end their child lists in different ways: no children in either spelling, an
// element, plain text, CDATA, and text with a reference. Appending after the parse must find the
// right end in each.
TEST(XmlChildren, ParsedChildListsTakeAppendsAtTheirEnd)
{
    for (const char* doc :
         { "<R/>", "<R></R>", "<R><A/><B/></R>", "<R><A/>text</R>", "<R><![CDATA[x]]></R>", "<R>a &amp; b</R>" })
    {
        std::unique_ptr<XmlElement> root(XmlParser(String(doc)).getDocumentElement());
        ASSERT_NE(root, nullptr) << doc;
        const int before = root->countChildren();
        root->appendChild(new XmlElement("N"));
        EXPECT_EQ(root->countChildren(), before + 1) << doc;
        // The old count is the index of the new child, so N found there means it was added behind
        // whatever was parsed.
        EXPECT_EQ(root->getChild(before)->getTagName(), "N") << doc;
    }
}

TEST(XmlChildren, SortAndDeepCopy)
{
    struct ByTag : ElementComparator<XmlElement*>
    {
        int compare(XmlElement* a, XmlElement* b) override { return a->getTagName().compare(b->getTagName()); }
    } byTag;

    XmlElement root("R");
    for (const char* t : { "d", "b", "a", "c" })
    {
        auto* child = new XmlElement(t);
        // The attribute repeats the tag, so the comparison of the two sorted trees also shows that
        // a child's attributes moved with it.
        child->setAttribute("v", t);
        root.appendChild(child);
    }
    // Copied before the sort, so it must keep d, b, a, c: sorting one tree may not touch the
    // children of the other.
    XmlElement copy(root);
    root.sortChildren(byTag);
    EXPECT_EQ(childTags(root), (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(childTags(copy), (std::vector<std::string> { "d", "b", "a", "c" }));
    EXPECT_EQ(copy.getNextSibling(), nullptr);
    // Same children, different order: child order counts in a comparison. Once the copy is sorted
    // too, the trees are equal.
    EXPECT_FALSE(root.isSameAs(&copy, false));
    copy.sortChildren(byTag);
    EXPECT_TRUE(root.isSameAs(&copy, false));
}

// The flag set to true lets attributes stand in any order; with false the same pairs in another
// order make the elements differ. A null element is never the same.
TEST(XmlCompare, AttributeOrderAndCase)
{
    XmlElement a("E"), b("E");
    a.setAttribute("x", "1");
    a.setAttribute("y", "2");
    b.setAttribute("y", "2");
    b.setAttribute("x", "1");
    EXPECT_TRUE(a.isSameAs(&b, true));
    EXPECT_FALSE(a.isSameAs(&b, false));
    EXPECT_FALSE(a.isSameAs(nullptr, true));

    XmlElement c("e");
    EXPECT_FALSE(a.isSameAs(&c, true));

    // Everything in a is also in b with the same value, so looking up a's attributes in b isn't
    // enough: the extra z has to be noticed too.
    b.setAttribute("z", "3");
    EXPECT_FALSE(a.isSameAs(&b, true));
}

// Parsing, copying, comparing and freeing must go along siblings in a loop. One level of recursion
// per sibling would need 100000 stack frames here.
TEST(XmlTree, LongSiblingListsAreCopiedComparedAndDestroyed)
{
    std::string doc = "<R>";
    for (int i = 0; i < 100000; ++i)
        doc += "<c/>";
    doc += "</R>";

    std::unique_ptr<XmlElement> root(XmlParser(String(doc.c_str())).getDocumentElement());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->countChildren(), 100000);
    XmlElement copy(*root);
    EXPECT_TRUE(copy.isSameAs(root.get(), false));
}

// Numbers are written as "%.9g" writes them, whichever way they are formatted.
TEST(XmlAttributes, NumbersAreWrittenAsPrintfWritesThem)
{
    XmlElement e("E");
    // These lie around the limit of nine digits: 999999999 is written in full, 1e9 as "1e+09".
    // Negative zero must keep its sign and read "-0".
    for (const double v : { 0.0, -0.0, 1.0, -5.0, 120.0, 999999999.0, -999999999.0, 1e9, -1e9, 2147483648.0, 0.5, -2.25,
                            1.0 / 3.0, 1e-7, 123456789.5 })
    {
        char expected[40];
        std::snprintf(expected, sizeof(expected), "%.9g", v);
        e.setAttribute("v", v);
        EXPECT_STREQ(e.getAttribute("v").toCString(), expected) << v;
    }

    // Every magnitude, the rounding of the ninth digit, the switch to an
    // exponent and the values without a finite form; String's number text
    // is the same.
    std::mt19937_64 rng(7);
    // 999999999.5 rounds up to ten digits and so turns into "1e+09", while 9.9999999949e-5 rounds
    // down and stays below 1e-4, in exponent form. 1e-4 itself is written as "0.0001".
    std::vector<double> values { 1e-5,
                                 9.9999999949e-5,
                                 1e-4,
                                 999999999.5,
                                 9999999995.0,
                                 1e300,
                                 -1e-300,
                                 5e-324,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::quiet_NaN() };
    for (int i = 0; i < 20000; ++i)
    {
        const double mantissa = std::uniform_real_distribution<double>(-10.0, 10.0)(rng);
        // The exponent runs from -100 to 99, so the values cover very small and very large
        // magnitudes, with either sign.
        values.push_back(std::ldexp(mantissa, (int) (rng() % 200) - 100));
    }
    for (const double v : values)
    {
        char expected[40];
        std::snprintf(expected, sizeof(expected), "%.9g", v);
        e.setAttribute("v", v);
        ASSERT_STREQ(e.getAttribute("v").toCString(), expected) << v;
        ASSERT_STREQ(String(v, 0).toCString(), expected) << v;
    }
    // INT_MIN has no positive counterpart in an int, so negating it before writing the digits
    // would overflow. 9 and 10, and 99 and 100, sit where the number of digits changes.
    for (const int v : { INT_MIN, INT_MIN + 1, -10, -1, 0, 9, 10, 99, 100, INT_MAX })
    {
        e.setAttribute("v", v);
        EXPECT_STREQ(e.getAttribute("v").toCString(), std::to_string(v).c_str());
    }
}

// A tree built in a build scope holds the same as one built outside it, and
// its nodes may outlive the scope, be copied, changed and freed on another
// thread (the sanitisers watch the blocks).
TEST(XmlTree, TreesBuiltInABuildScopeOutliveItAndGoAnywhere)
{
    // The same steps run inside and outside a scope, so any difference between the two trees comes
    // from where their nodes were placed.
    auto build = [] {
        auto* root = new XmlElement("EDIT");
        for (int i = 0; i < 3000; ++i)
        {
            auto* clip = new XmlElement("CLIP");
            clip->setAttribute("name", "take");
            clip->setAttribute("index", i);
            clip->setAttribute("start", i * 0.25);
            clip->setAttribute("index", i + 1); // replaced in place
            root->appendChild(clip);
        }
        return root;
    };

    std::unique_ptr<XmlElement> plain(build());
    std::unique_ptr<XmlElement> scoped, copied;
    XmlElement* detached = nullptr;
    {
        // The scope ends at the closing brace; the checks after it use nodes made while it was
        // open.
        const XmlArena::BuildScope scope;
        scoped.reset(build());
        detached = scoped->getChild(7);
        scoped->removeChild(detached, false);
        // A copy takes the place of the detached clip, so the tree can still be compared with the
        // plain one as a whole.
        scoped->insertChild(new XmlElement(*detached), 7);
        copied = std::make_unique<XmlElement>(*scoped);
    }

    EXPECT_TRUE(scoped->isSameAs(plain.get(), false));
    EXPECT_TRUE(copied->isSameAs(plain.get(), false));
    EXPECT_EQ(written(*scoped, 0), written(*plain, 0));
    // Clip 7 was given 7 * 0.25 = 1.75, and must still hold it after leaving its tree and the
    // scope.
    EXPECT_STREQ(detached->getAttribute("start").toCString(), "1.75");

    scoped->getFirstChild()->setAttribute("start", "changed");
    // The tree is freed on another thread, and the join makes sure that is over before the
    // detached clip and the copy are used.
    std::thread([&] { scoped.reset(); }).join();
    delete detached;
    EXPECT_EQ(copied->getChild(2999)->getAttributeInt("index"), 3000);
}

// Tags given as text share strings by the text's address: a buffer written
// over between elements, more names than are kept at once, and tags made on a
// thread that has since ended must all keep their own text.
// Parsed values copied into a tree built in a scope (a kept part of a
// document written again) outlive both the document and the scope.
TEST(XmlTree, ParsedValuesCopiedIntoABuiltTreeOutliveTheDocument)
{
    // The parser is a temporary and is gone when this statement ends; the tree must not depend on
    // it.
    std::unique_ptr<XmlElement> parsed(
        XmlParser(String("<KEPT a=\"first value\" b=\"2\"><NOTE p=\"60\" l=\"1.5\"/>text</KEPT>"))
            .getDocumentElement());
    ASSERT_NE(parsed, nullptr);
    const std::string expected = written(*parsed, -1);

    std::unique_ptr<XmlElement> built;
    {
        const XmlArena::BuildScope scope;
        built = std::make_unique<XmlElement>("KEPT");
        for (auto* a = parsed->getFirstAttribute(); a != nullptr; a = a->next)
        {
            // Sets a value first so that the next line replaces an existing one: the parsed value
            // must come through the replacement as well.
            built->setAttribute(a->name.toCString(), String("placeholder"));
            built->setAttribute(a->name.toCString(), a->value);
        }
        for (auto* c = parsed->getFirstChild(); c != nullptr; c = c->getNextSibling())
            built->appendChild(new XmlElement(*c));
    }
    // Taken from the built tree while the document still exists, then read at the end, when both
    // trees are gone.
    String keptValue = built->getAttribute("a");
    parsed.reset();

    EXPECT_EQ(written(*built, -1), expected);
    std::thread([&] { built.reset(); }).join();
    EXPECT_STREQ(keptValue.toCString(), "first value");
}

TEST(XmlTree, TagsFromReusedBuffersAndEndedThreadsKeepTheirText)
{
    // The address stays the same while the text goes from T0 to T299. A lookup that trusted the
    // address alone would give later elements an earlier tag.
    char buffer[16];
    std::vector<std::unique_ptr<XmlElement>> made;
    for (int i = 0; i < 300; ++i)
    {
        std::snprintf(buffer, sizeof(buffer), "T%d", i);
        made.emplace_back(new XmlElement(static_cast<const char*>(buffer)));
    }
    std::unique_ptr<XmlElement> fromThread;
    std::thread([&] {
        char name[] = "GONE";
        fromThread.reset(new XmlElement(static_cast<const char*>(name)));
        // Overwrites the name after the element was made, and the array itself goes with the
        // thread, so the element needs its own text.
        name[0] = 'X';
    }).join();

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(made[(size_t) i]->getTagName(), "T" + String(i)) << i;
    EXPECT_EQ(fromThread->getTagName(), "GONE");
    // A null tag is accepted and gives a text node, like the constructor without arguments.
    EXPECT_TRUE(XmlElement(static_cast<const char*>(nullptr)).isTextNode());
}
