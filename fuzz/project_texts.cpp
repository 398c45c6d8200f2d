// Fuzzes the texts a project carries: the bytes, split at zero bytes, are an
// item's description field with its metadata tail, a history, category
// definitions and a query. Whatever they hold, reading and rewriting the
// tail must keep every other key, history lines must read back, and a query
// must build and evaluate on a small index without crashing or recursing
// without bound.
#include "fuzz/FuzzHome.h"
#include "library/core/MessageManager.h"
#include "model/CategoryTreeManager.h"
#include "model/KeywordIndex.h"
#include "model/MediaHistory.h"
#include "model/Project.h"
#include "model/SearchOperation.h"
#include "model/SelectableUpdateTimer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using fuzzsupport::check;

namespace
{
Project& project()
{
    static ProjectPtr p = [] {
        fuzzsupport::useScratchHome("project-texts");
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();
        ProjectPtr made(new Project(File((std::string(std::getenv("HOME")) + "/texts.brevalune").c_str())));
        for (int i = 1; i <= 6; ++i)
            made->addItemWithFilePath("f.wav", "wave", i % 2 ? "kick drum" : "snare wet", "car fire",
                                      MediaId(i, made->getProjectId()));
        return made;
    }();
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Project& p = project();

    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += (char) data[i];
    }
    parts.resize(4);

    // the metadata tail
    auto item = p.addItemWithFilePath("x.wav", "wave", "fuzz", parts[0].c_str(), p.createNewItemId());
    const String before(item->getMetadataValue("history"));
    item->setMetadataValue("cats", "a|b");
    check(item->getMetadataValue("cats") == String("a|b"));
    check(item->getMetadataValue("history") == before);
    item->setMetadataValue("cats", "");
    check(item->getMetadataValue("cats").isEmpty());
    StringArray words;
    item->getKeywords(words);
    (void) item->getMarks();
    p.removeItem(item->getMediaId(), false);

    // history lines and their readable form
    const MediaHistory history(parts[1].c_str());
    for (int i = 0; i < history.getNumLines(); ++i)
    {
        check(history.getLine(i, false).isNotEmpty());
        (void) history.getLine(i, true);
        int track = 0, index = 0;
        double start = 0, end = 0;
        MediaHistory::parseFromCD(history.getLine(i, false), track, start, end, index);
    }
    check(MediaHistory(history.toString()).toString() == history.toString());

    // category definitions
    auto* tree = CategoryTreeManager::getInstance();
    StringArray defs;
    defs.tokenise(parts[2].c_str(), ";", "");
    for (int i = 0; i < defs.size() && i < 16; ++i)
        tree->addCategoryDefinition(defs[i]);
    (void) tree->findElementForLabel(parts[2].c_str());

    // a query on a small index
    KeywordIndex index(p.getProjectId());
    for (int i = 0; i < p.getNumItems(); ++i)
        index.addItem(p.getItem(i).get());
    std::unique_ptr<SearchOperation> op(createSearchOperation(parts[3].c_str()));
    if (op != nullptr)
    {
        Array<MediaId> found;
        index.search(*op, found);
        for (int i = 0; i < found.size(); ++i)
            check(p.indexOfItem(found[i]) >= 0);
    }
    return 0;
}
