// Fuzzes the automation curve: an AUTOMATIONCURVE restored from arbitrary
// bytes, then a CURVESECTION pasted from the same bytes onto a parameter with
// a range of its own. Whatever the points hold (non-finite, huge, unordered,
// equal bounds), the curve must stay in time order with finite values.
#include "fuzz/FuzzHome.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/SelectableUpdateTimer.h"

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("automation-curve");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

using fuzzsupport::check;

// Neighbours may share a time, since the comparison is "at most": times 1, 1, 2 pass, while 2, 1
// abort. A curve without points passes.
void checkCurve(const AutomationCurve& c)
{
    for (int i = 0; i < c.getNumPoints(); ++i)
    {
        check(std::isfinite(c.getPointTime(i)));
        check(std::isfinite(c.getPointValue(i)));
        if (i > 0)
            check(c.getPointTime(i - 1) <= c.getPointTime(i));
    }
}

// Searches depth first, starting with the element itself, and returns the first match in document
// order. The result still belongs to the tree, so it is valid only as long as the root is.
const XmlElement* findTag(const XmlElement& e, const char* tag, int depth = 0)
{
    if (e.matchesTag(tag))
        return &e;
    // The tag is compared before the depth, so elements nine levels below the root are still
    // matched but their children are not visited. This bounds the recursion on deeply nested
    // input.
    if (depth > 8)
        return nullptr;
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (auto* found = findTag(*c, tag, depth + 1))
            return found;
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size > 200000)
        return 0;

    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root == nullptr)
        return 0;

    VolumeAndPanFilter filter(false);
    auto* pan = filter.getPanParameter();
    // A reference into the filter's own parameter, so each step below works on the points the
    // earlier ones left.
    auto& curve = pan->getCurve();

    if (auto* curveElement = findTag(*root, "AUTOMATIONCURVE"))
    {
        curve.restoreFromXml(*curveElement, nullptr);
        checkCurve(curve);
        check(std::isfinite(curve.getValueAt(curve.getLength() * 0.5)));
    }

    if (auto* section = findTag(*root, "CURVESECTION"))
    {
        curve.pasteSection(section, 1.0, 0.0, 0.0, nullptr);
        checkCurve(curve);
        // The second paste uses other arguments and meets the points of the first.
        curve.pasteSection(section, 0.0, 2.0, 5.0, nullptr);
        checkCurve(curve);

        std::unique_ptr<XmlElement> copied(curve.createSectionXml(0.5, 4.0));
        AutomationCurve again;
        // A section without a child leaves the new curve as constructed, and it is checked all the
        // same.
        if (auto* c = copied->getFirstChild())
            again.restoreFromXml(*c, nullptr);
        checkCurve(again);
    }

    // Runs even if neither element was found, so the untouched curve of a new filter is simplified
    // too.
    curve.simplify(0.0, 1e10, 0.05, 0.03f, nullptr);
    checkCurve(curve);
    return 0;
}
