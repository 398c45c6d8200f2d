// Fuzzes pasting: the bytes are read as clipboard items (the children of the
// root element, or the root itself) and pasted into a small edit. Whatever
// they hold, the paste must not crash or hang, the edit must keep at most its
// track limit and finite times, and it must then save and load again.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
void setUpOnce()
{
    static const bool done = [] {
        fuzzsupport::useScratchHome("clipboard-paste");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        return true;
    }();
    (void) done;
}

using fuzzsupport::check;

std::unique_ptr<XmlElement> parse(const std::string& text)
{
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();

    auto root = parse(std::string(reinterpret_cast<const char*>(data), size));
    if (root == nullptr)
        return 0;

    auto* board = Clipboard::getInstance();
    board->clear();
    if (root->matchesTag("CLIPBOARD"))
    {
        for (auto* item = root->getFirstChild(); item != nullptr; item = item->getNextSibling())
            board->addItem(item);
    }
    else
    {
        board->addItem(root.get());
    }

    Edit edit { MediaObjectPtr() };
    auto start = parse("<EDIT><TRACK><CLIP type=\"wave\" start=\"1\" length=\"4\"/></TRACK><TRACK/></EDIT>");
    edit.restoreFromXml(*start);
    edit.setPasteLocation(2.0, 1);
    edit.pasteFromClipboard(false);
    edit.pasteFromClipboard(true);

    check(edit.getNumTracks() <= Edit::maxNumTracks);
    check(std::isfinite(edit.getLength()));
    for (int i = 0; i < edit.getNumTracks(); ++i)
        if (auto* t = edit.getTrack(i))
            for (int c = 0; c < t->getNumClips(); ++c)
                check(std::isfinite(t->getClip(c)->getStart()) && std::isfinite(t->getClip(c)->getEnd()));

    std::unique_ptr<XmlElement> saved(edit.createXml());
    Edit reloaded { MediaObjectPtr() };
    reloaded.restoreFromXml(*saved);
    check(reloaded.getNumTracks() == edit.getNumTracks());

    // undoing the whole paste must be safe too
    while (edit.getUndoManager().undo())
    {}
    board->clear();
    return 0;
}
