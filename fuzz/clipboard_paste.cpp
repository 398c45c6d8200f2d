// Fuzzes pasting: the bytes up to the first zero byte are read as clipboard
// items (the children of the root element, or the root itself) and pasted
// into a small edit. The bytes after it are the file of a MIDI project item
// ("51/1"), which a "midi" entry of its own on the clipboard unfolds, so
// hostile MIDI files and tempo maps meet the unfolding too. Whatever they
// hold, the paste must not crash or hang, the edit must keep at most its
// track limit and finite times, and it must then save and load again.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Clipboard.h"
#include "library/core/File.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/SelectableUpdateTimer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

constexpr int midiProjectId = 0x51;

/** The project that holds the MIDI item, made once; its file is rewritten
    for every input. */
Project& midiProject()
{
    static Project* project = [] {
        const File folder(File(String(std::getenv("HOME"))).getChildFile("project"));
        check(folder.createDirectory());
        auto* p = new Project(folder.getChildFile("fuzz.brevalune"));
        p->incReferenceCount();
        p->setProjectId(midiProjectId);
        p->addItemWithFilePath("tune.mid", "midi", "tune", String(), MediaId(1, midiProjectId));
        return p;
    }();
    return *project;
}

std::unique_ptr<XmlElement> parse(const std::string& text)
{
    XmlParser parser { String(text.c_str(), (int) text.size()) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();

    const auto* split = size > 0 ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const size_t xmlSize = split != nullptr ? (size_t) (split - data) : size;

    auto root = parse(std::string(reinterpret_cast<const char*>(data), xmlSize));
    if (root == nullptr && split == nullptr)
        return 0;

    auto* board = Clipboard::getInstance();
    board->clear();
    if (root != nullptr && root->matchesTag("CLIPBOARD"))
    {
        for (auto* item = root->getFirstChild(); item != nullptr; item = item->getNextSibling())
            board->addItem(item);
    }
    else if (root != nullptr)
    {
        board->addItem(root.get());
    }

    if (split != nullptr)
    {
        // Written in place: a safe save would wait for the disk twice per run.
        const File midiFile(midiProject().getProjectDirectory().getChildFile("tune.mid"));
        std::ofstream out(midiFile.fullPath.toCString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(split + 1), (std::streamsize)(size - xmlSize - 1));
        out.close();
        if (!out)
            return 0;
        auto entry = parse("<CLIPSET><CLIP name=\"tune\" type=\"midi\" source=\"51/1\" length=\"4\"/></CLIPSET>");
        board->addItem(entry.get());
    }

    {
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
    }
    board->clear();
    // change notices the paste posted would otherwise pile up from run to run
    MessageManager::getInstance()->dispatchPendingMessages();
    return 0;
}
