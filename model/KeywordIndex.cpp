#include "model/KeywordIndex.h"

#include "library/core/Logger.h"
#include "model/MediaObject.h"
#include "model/SearchOperation.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace VOKA;

namespace
{
const char* const stopWords[] = { "a",     "the",    "of",   "to",   "for",     "with",  "from", "and",     "in",
                                  "on",    "at",     "by",   "or",   "through", "some",  "into", "onto",    "they",
                                  "as",    "it",     "is",   "few",  "are",     "while", "if",   "like",    "then",
                                  "after", "before", "that", "this", "around",  "along", "not",  "without", "but" };
} // namespace

//==============================================================================
IndexedWord::IndexedWord(const String& w, int itemId) : word(w) { ids.push_back(itemId); }

void IndexedWord::addId(int itemId)
{
    if (idSet.size() != ids.size())
        idSet.insert(ids.begin(), ids.end());
    if ((int) ids.size() >= maxIds || idSet.count(itemId) != 0)
        return;
    ids.push_back(itemId);
    idSet.insert(itemId);
}

void IndexedWord::appendNewId(int itemId)
{
    if ((int) ids.size() >= maxIds)
        return;
    if (!idSet.empty() && idSet.size() == ids.size())
        idSet.insert(itemId);
    ids.push_back(itemId);
}

bool IndexedWord::writeToStream(OutputStream& out) const
{
    bool ok = out.writeString(word) && out.writeShort((short) ids.size());
    // ids are stored most significant byte first, whatever this machine's order
    for (int id : ids)
        ok = ok && out.writeIntBigEndian(id);
    return ok;
}

std::unique_ptr<IndexedWord> IndexedWord::readFrom(InputStream& in)
{
    const String w(in.readString());
    const int count = in.readShort();
    const int64 left = in.getTotalLength() - in.getPosition();
    if (w.isEmpty() || count < 1 || (int64) count * 4 > left)
        return nullptr;

    // the ids as one block, most significant byte first
    std::vector<unsigned char> bytes((size_t) count * 4);
    if (in.read(bytes.data(), count * 4) != count * 4)
        return nullptr;

    auto record = std::make_unique<IndexedWord>(w, 0);
    record->ids.resize((size_t) count);
    for (size_t i = 0; i < (size_t) count; ++i)
        record->ids[i] = (int) ((uint32_t) bytes[i * 4] << 24 | (uint32_t) bytes[i * 4 + 1] << 16
                                | (uint32_t) bytes[i * 4 + 2] << 8 | (uint32_t) bytes[i * 4 + 3]);
    return record;
}

int IndexSorter::compare(const IndexedWord* a, const IndexedWord* b)
{
    return std::strcmp(a->word.toCString(), b->word.toCString());
}

//==============================================================================
KeywordIndex::KeywordIndex(int id) : projectId(id) {}
KeywordIndex::~KeywordIndex() = default;

String KeywordIndex::normaliseWord(const String& raw)
{
    // words are short: built on the stack, with one string made at the end
    char small[64];
    std::string large;
    char* out = small;
    const int length = raw.length();
    if (length >= (int) sizeof(small))
    {
        large.resize((size_t) length + 1);
        out = &large[0];
    }
    int n = 0;
    for (const char* p = raw.toCString(); *p != 0; ++p)
    {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out[n++] = c;
    }
    return String(out, n);
}

bool KeywordIndex::isStopWord(const String& word)
{
    // asked for every word of every item at each save: the first letter
    // rules out nearly every stop word before a comparison
    const char* w = word.toCString();
    if (w[0] == 0)
        return false;
    for (const char* stop : stopWords)
        if (stop[0] == w[0] && std::strcmp(stop, w) == 0)
            return true;
    return false;
}

void KeywordIndex::addWords(const String& text, StringArray& out)
{
    std::string run;
    for (const char* p = text.toCString();; ++p)
    {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        {
            run += c;
            continue;
        }
        if (!run.empty())
            out.add(String(run.c_str()));
        run.clear();
        if (c == 0)
            break;
    }
}

int KeywordIndex::findInsertPosition(const String& word) const
{
    size_t low = 0, high = words.size();
    while (low < high)
    {
        const size_t mid = (low + high) / 2;
        if (std::strcmp(words[mid]->word.toCString(), word.toCString()) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return (int) low;
}

bool KeywordIndex::startsNewId(int itemId)
{
    if (!inRun || itemId != runItemId)
    {
        inRun = true;
        runItemId = itemId;
        runIdIsNew = !idsWereRead && itemIdsAdded.insert(itemId).second;
    }
    return runIdIsNew;
}

void KeywordIndex::addWord(const String& raw, int itemId)
{
    const String word(normaliseWord(raw));
    if (word.isEmpty() || isStopWord(word))
        return;

    const bool idIsNew = startsNewId(itemId);
    const int pos = findInsertPosition(word);
    if (pos < (int) words.size() && words[(size_t) pos]->word == word)
    {
        IndexedWord& w = *words[(size_t) pos];
        if (w.ids.back() == itemId)
            return; // the same word again in one item
        if (idIsNew)
            w.appendNewId(itemId);
        else
            w.addId(itemId);
    }
    else
    {
        words.insert(words.begin() + pos, std::make_unique<IndexedWord>(word, itemId));
    }
}

void KeywordIndex::addItem(const MediaObject* item)
{
    if (item == nullptr)
        return;

    StringArray raw;
    item->getKeywords(raw);
    const int itemId = item->getMediaId().getItemId();
    for (int i = raw.size(); --i >= 0;)
        addWord(raw[i], itemId);
}

int KeywordIndex::indexOf(const String& word) const
{
    int low = 0, high = (int) words.size();
    while (low < high)
    {
        if (words[(size_t) low]->word == word)
            return low;
        const int mid = (low + high) / 2;
        if (mid == low)
            break;
        if (std::strcmp(word.toCString(), words[(size_t) mid]->word.toCString()) < 0)
            high = mid;
        else
            low = mid;
    }
    return -1;
}

bool KeywordIndex::writeToStream(OutputStream& out) const
{
    bool ok = out.writeInt((int) words.size());
    for (auto& w : words)
        ok = ok && w->writeToStream(out);
    return ok;
}

bool KeywordIndex::readFromStream(InputStream& in)
{
    words.clear();
    // the ids read are not in itemIdsAdded: later additions search each word
    idsWereRead = true;
    inRun = false;
    const int count = in.readInt();
    // each record takes at least 2 bytes of word, 2 of count and 4 of id
    const int64 left = in.getTotalLength() - in.getPosition();
    if (count < 0 || (int64) count * 8 > left)
    {
        Logger::writeToLog("!damaged keyword index: " + String(count) + " words");
        return false;
    }

    words.reserve((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto w = IndexedWord::readFrom(in);
        if (w == nullptr)
        {
            words.clear();
            Logger::writeToLog("!damaged keyword index: word " + String(i));
            return false;
        }
        words.push_back(std::move(w));
    }
    return true;
}

void KeywordIndex::search(const SearchOperation& query, Array<MediaId>& results) const
{
    for (int id : query.evaluate(*this))
        results.add(MediaId(id, projectId));
}
