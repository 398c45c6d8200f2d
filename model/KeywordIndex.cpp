#include "model/KeywordIndex.h"

#include "library/core/Logger.h"
#include "model/MediaObject.h"
#include "model/SearchOperation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // ids are stored most significant byte first, whatever this machine's
    // order; a block at a time rather than a stream call per id
    unsigned char block[1024];
    const size_t perBlock = sizeof(block) / 4;
    for (size_t start = 0; ok && start < ids.size(); start += perBlock)
    {
        const size_t n = std::min(perBlock, ids.size() - start);
        for (size_t i = 0; i < n; ++i)
        {
            const uint32_t id = (uint32_t) ids[start + i];
            block[i * 4] = (unsigned char) (id >> 24);
            block[i * 4 + 1] = (unsigned char) (id >> 16);
            block[i * 4 + 2] = (unsigned char) (id >> 8);
            block[i * 4 + 3] = (unsigned char) id;
        }
        ok = out.write(block, (int) (n * 4));
    }
    return ok;
}

std::unique_ptr<IndexedWord> IndexedWord::readFrom(InputStream& in)
{
    const String w(in.readString());
    const int count = in.readShort();
    const int64 left = in.getTotalLength() - in.getPosition();
    if (w.isEmpty() || count < 1 || (int64) count * 4 > left)
        return nullptr;

    // the ids as one block, most significant byte first, read straight into
    // their array and turned round there
    std::vector<int> ids((size_t) count);
    if (in.read(ids.data(), count * 4) != count * 4)
        return nullptr;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    size_t i = 0;
#if defined(__SSE2__)
    // four ids at a time: the bytes of each 16-bit half swapped, then the halves
    for (; i + 4 <= ids.size(); i += 4)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ids[i]));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xb1), 0xb1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&ids[i]), v);
    }
#endif
    // two ids at a time: both turned round as one 64-bit value, then swapped back into place
    for (; i + 2 <= ids.size(); i += 2)
    {
        uint64_t pair;
        std::memcpy(&pair, &ids[i], 8);
        pair = __builtin_bswap64(pair);
        pair = pair >> 32 | pair << 32;
        std::memcpy(&ids[i], &pair, 8);
    }
    for (; i < ids.size(); ++i)
        ids[i] = (int) __builtin_bswap32((uint32_t) ids[i]);
#endif
    return std::unique_ptr<IndexedWord>(new IndexedWord(w, std::move(ids)));
}

int IndexSorter::compare(const IndexedWord* a, const IndexedWord* b)
{
    return std::strcmp(a->word.toCString(), b->word.toCString());
}

//==============================================================================
KeywordIndex::KeywordIndex(int id) : projectId(id) {}
KeywordIndex::~KeywordIndex() = default;

namespace
{
/** Lower-cases the ASCII letters and keeps a-z and 0-9: the text as it is
    indexed, in a buffer of its own (on the stack for the usual short word). */
class NormalisedWord
{
public:
    NormalisedWord(const char* raw, int length)
    {
        char* out = small;
        if (length >= (int) sizeof(small))
        {
            large.resize((size_t) length + 1);
            out = &large[0];
        }
        for (const char* p = raw; p != raw + length; ++p)
        {
            char c = *p;
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                out[n++] = c;
        }
        out[n] = 0;
        chars = out;
    }

    const char* chars;
    int n = 0;

private:
    char small[64];
    std::string large;
};

bool isStopWordText(const char* w, int length)
{
    // asked for every word of every item at each save: the first letter
    // rules out nearly every stop word before a comparison
    if (length == 0)
        return false;
    for (const char* stop : stopWords)
        if (stop[0] == w[0] && std::strlen(stop) == (size_t) length && std::memcmp(stop, w, (size_t) length) == 0)
            return true;
    return false;
}
} // namespace

String KeywordIndex::normaliseWord(const String& raw)
{
    const NormalisedWord w(raw.toCString(), (int) std::strlen(raw.toCString()));
    return String(w.chars, w.n);
}

bool KeywordIndex::isStopWord(const String& word)
{
    return isStopWordText(word.toCString(), (int) std::strlen(word.toCString()));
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
    addWord(raw.toCString(), (int) std::strlen(raw.toCString()), itemId);
}

void KeywordIndex::addWord(const char* raw, int length, int itemId)
{
    const NormalisedWord word(raw, length);
    if (word.n == 0 || isStopWordText(word.chars, word.n))
        return;

    const bool idIsNew = startsNewId(itemId);
    if (!lookupIsWhole)
    {
        lookup.clear();
        for (auto& w : words)
            lookup.emplace(std::string_view(w->word.toCString()), w.get());
        lookupIsWhole = true;
    }

    if (auto found = lookup.find(std::string_view(word.chars, (size_t) word.n)); found != lookup.end())
    {
        IndexedWord& w = *found->second;
        if (w.ids.back() == itemId)
            return; // the same word again in one item
        if (idIsNew)
            w.appendNewId(itemId);
        else
            w.addId(itemId);
        return;
    }

    auto added = std::make_unique<IndexedWord>(String(word.chars, word.n), itemId);
    lookup.emplace(std::string_view(added->word.toCString()), added.get());
    words.insert(words.begin() + findInsertPosition(added->word), std::move(added));
}

void KeywordIndex::addItem(const MediaObject* item)
{
    if (item == nullptr)
        return;

    // Every word of one item takes the same id, so the order they come in
    // changes nothing that is stored: they are taken as they are found.
    const int itemId = item->getMediaId().getItemId();
    item->forEachKeyword([this, itemId](const char* word, int length) { addWord(word, length, itemId); });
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
    lookup.clear();
    lookupIsWhole = false;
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
