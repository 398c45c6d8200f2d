// Fuzzes the XML parser with outside text, and checks that whatever tree it
// gives back survives being written and parsed again unchanged.
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
// The written form runs neighbouring texts together and the parser trims
// texts, so the tree is first brought into the form that can round-trip.
void normalise(XmlElement* e)
{
    XmlElement* child = e->getFirstChild();
    while (child != nullptr)
    {
        XmlElement* next = child->getNextSibling();

        if (child->isTextNode())
        {
            String text = child->getNodeText();
            while (next != nullptr && next->isTextNode())
            {
                text += next->getNodeText();
                XmlElement* after = next->getNextSibling();
                e->removeChild(next, true);
                next = after;
            }

            text = text.trim();
            if (text.isEmpty())
                e->removeChild(child, true);
            else
                child->setNodeText(text);
        }
        else
        {
            normalise(child);
        }

        child = next;
    }
}

void checkRoundTrip(const XmlElement& tree, bool singleLine)
{
    const String text = tree.toDocumentText(String(), singleLine, true, "UTF-8");
    XmlParser parser(text);
    std::unique_ptr<XmlElement> back(parser.getDocumentElement());
    if (back == nullptr || !tree.isSameAs(back.get(), false) || parser.lastError.isNotEmpty())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    {
        XmlParser outer(String(bytes.c_str()));
        std::unique_ptr<XmlElement> root(outer.getDocumentElement(true));
        if (root != nullptr && root->getFirstChild() != nullptr)
            std::abort();
    }

    XmlParser parser(String(bytes.c_str()));
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root == nullptr)
        return 0;

    normalise(root.get());
    checkRoundTrip(*root, false);
    checkRoundTrip(*root, true);
    return 0;
}
