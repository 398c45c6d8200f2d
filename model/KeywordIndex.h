#pragma once

#include "library/core/Array.h"
#include "library/core/InputStream.h"
#include "library/core/OutputStream.h"
#include "library/core/OwningArray.h"
#include "library/core/StringArray.h"
#include "model/MediaId.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MediaObject;
class SearchOperation;

/** One indexed word with the ids of the items that hold it, in the order they
    were first added. */
class IndexedWord
{
public:
    IndexedWord(const VOKA::String& word, int itemId);

    const VOKA::String word;

    int getNumIds() const noexcept { return (int) ids.size(); }
    const std::vector<int>& getIds() const noexcept { return ids; }

    /** Ignored when the id is already there (searched from the end) or the
        word already holds the most ids the stored int16 count allows. */
    void addId(int itemId);

    bool writeToStream(VOKA::OutputStream& out) const;

    /** Reads one word record; null when the record is damaged (a bad id
        count, or fewer bytes left than its ids need). */
    static std::unique_ptr<IndexedWord> readFrom(VOKA::InputStream& in);

    static constexpr int maxIds = 32767;

private:
    friend class KeywordIndex;
    std::vector<int> ids;
    // Made by the first addId and kept from then on, so that adding stays
    // cheap for words shared by many items; empty while only new ids come.
    std::unordered_set<int> idSet;

    /** addId for an id the caller knows the word cannot hold yet. */
    void appendNewId(int itemId);

    IndexedWord(const VOKA::String& text, std::vector<int>&& readIds) : word(text), ids(std::move(readIds)) {}
};

/** Orders indexed words as byte strings. */
struct IndexSorter
{
    static int compare(const IndexedWord* a, const IndexedWord* b);
};

/** The words of a project's item names, descriptions and categories, each with
    the ids of the items that hold it; stored at the end of the project file
    and read back for a search. */
class KeywordIndex
{
public:
    explicit KeywordIndex(int projectId);
    ~KeywordIndex();

    const int projectId;

    /** Adds the item's words under its item id; null adds nothing. */
    void addItem(const MediaObject* item);
    /** Adds one raw word: lower-cased, reduced to a-z and 0-9, stop words skipped. */
    void addWord(const VOKA::String& rawWord, int itemId);
    void addWord(const char* rawWord, int length, int itemId);

    int getNumWords() const noexcept { return (int) words.size(); }
    const IndexedWord* getWord(int index) const { return words[(size_t) index].get(); }

    /** The index of the word, or -1. */
    int indexOf(const VOKA::String& word) const;

    bool writeToStream(VOKA::OutputStream& out) const;
    /** Replaces the content by the stored block. A damaged block leaves the
        index empty and answers false. */
    bool readFromStream(VOKA::InputStream& in);

    /** Appends a MediaId for every item id the query yields, in its order. */
    void search(const SearchOperation& query, VOKA::Array<MediaId>& results) const;

    /** The word as it is indexed: ASCII letters lower-cased, everything but
        a-z and 0-9 dropped. */
    static VOKA::String normaliseWord(const VOKA::String& rawWord);
    static bool isStopWord(const VOKA::String& word);
    /** Calls visit (chars, length) for each maximal run of ASCII letters and
        digits among the bytes from text up to end (or the zero byte). */
    template<typename Visit>
    static void forEachWord(const char* text, const char* end, Visit&& visit)
    {
        const char* run = nullptr;
        for (const char* p = text;; ++p)
        {
            const char c = p != end ? *p : 0;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            {
                if (run == nullptr)
                    run = p;
                continue;
            }
            if (run != nullptr)
                visit(run, (int) (p - run));
            run = nullptr;
            if (c == 0)
                break;
        }
    }

private:
    std::vector<std::unique_ptr<IndexedWord>> words;

    // Building adds an item's words one after another, so a word can hold
    // the item's id only as its last id, unless that id was added before in
    // an earlier run (or read from a file): then the ids are searched.
    std::unordered_set<int> itemIdsAdded;
    int runItemId = 0;
    bool inRun = false, runIdIsNew = false, idsWereRead = false;
    bool startsNewId(int itemId);

    // While building, a word is found by its text without making a string of
    // it; the keys are the words' own characters. Rebuilt when it no longer
    // covers every word (after a read).
    std::unordered_map<std::string_view, IndexedWord*> lookup;
    bool lookupIsWhole = true;

    // a new word's sorted position is found by a binary search
    int findInsertPosition(const VOKA::String& word) const;
};
