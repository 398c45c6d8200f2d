// Fuzzes the edit file: whatever the bytes hold, an EDIT that parses must
// restore without crashing, write itself, and read back to the same XML; its
// length and track positions must stay finite.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Clip.h"
#include "model/Edit.h"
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
        fuzzsupport::useScratchHome("edit-file");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

using fuzzsupport::check;

std::string textOf(const XmlElement& e) { return e.toDocumentText(String(), true, false, "UTF-8").toCString(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();

    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    if (root == nullptr || !root->matchesTag("EDIT"))
        return 0;

    Edit edit { MediaObjectPtr() };
    edit.restoreFromXml(*root);

    check(std::isfinite(edit.getLength()));
    for (int i = 0; i < edit.getNumTracks(); ++i)
        if (auto* t = edit.getTrack(i))
        {
            check(std::isfinite(t->getYPosition()) && std::isfinite(t->getHeight()));
            // what is read obeys the bounds of the setters
            for (int j = 0; j < t->getNumClips(); ++j)
                if (const Clip* c = t->getClip(j))
                    check(c->getStart() >= 0.0 && c->getLength() >= 0.0 && c->getOffset() >= 0.0
                          && c->getEnd() <= Clip::maximumEndTime);
        }
    check(edit.getLength() <= Clip::maximumEndTime);
    check(edit.getCursorPosition() >= 0.0);
    check(edit.getFilterAreaWidth() >= 0.0f && edit.getFilterAreaWidth() <= 1.0f);
    check(edit.getRackEditorHeight() >= -1.0f && edit.getRackEditorHeight() <= 1.0f);
    check(edit.getViewStart() >= -5.0 && edit.getViewEnd() <= edit.getLength() + 300.0);

    std::unique_ptr<XmlElement> first(edit.createXml());
    edit.restoreFromXml(*first);
    std::unique_ptr<XmlElement> second(edit.createXml());
    edit.restoreFromXml(*second);
    std::unique_ptr<XmlElement> third(edit.createXml());

    // the first write may mend what was read; from then on it must be stable
    check(textOf(*second) == textOf(*third));
    return 0;
}
