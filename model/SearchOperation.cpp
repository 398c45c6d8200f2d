/*
 * Turns a typed query into a tree of operations and evaluates such a tree into item ids.
 * createSearchOperation reduces the text to lower-case words, and QueryBuilder joins them into
 * nodes, widening a word to its thesaurus group or, failing that, to its spelling variants. A node
 * owns its operands, so deleting the root frees the whole tree. Evaluation runs from the word
 * leaves upwards: they read their lists from the keyword index, and the nodes above combine these
 * through IdSet without sorting. The tree copies the words it needs, so it does not depend on the
 * builder or the thesaurus once built.
 */
#include "model/SearchOperation.h"

#include "library/core/StringArray.h"
#include "model/KeywordIndex.h"
#include "model/ProjectManager.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace VOKA;

namespace
{
/** A set of item ids in one block (open addressing), sized at the start for
    every id it will take: a node per id made the set operations of a query
    cost more in allocations than in the work itself. */
class IdSet
{
public:
    // maxIds must cover every id inserted later, since the table never grows. At least half the
    // slots stay empty, and the probe loops rely on meeting an empty one to stop. For 10 ids the
    // loop needs 22 slots and settles on 32, a power of two as the index mask requires.
    explicit IdSet(size_t maxIds)
    {
        while (((size_t) 1 << bits) < maxIds * 2 + 2)
            ++bits;
        slots.assign((size_t) 1 << bits, emptySlot);
    }

    /** True when the id was not there yet. */
    bool insert(int id)
    {
        // The id that equals the empty marker cannot sit in a slot, so a flag stands for it.
        if (id == emptySlot)
            return !std::exchange(holdsEmptySlotId, true);
        // Linear probing: a taken slot sends the search to the next one, and the mask wraps it
        // from the last slot to the first.
        for (size_t i = slotOf(id);; i = (i + 1) & (slots.size() - 1))
        {
            if (slots[i] == id)
                return false;
            if (slots[i] == emptySlot)
            {
                slots[i] = id;
                return true;
            }
        }
    }

    bool contains(int id) const
    {
        if (id == emptySlot)
            return holdsEmptySlotId;
        for (size_t i = slotOf(id);; i = (i + 1) & (slots.size() - 1))
        {
            if (slots[i] == id)
                return true;
            // Ids are never removed, so an empty slot proves that the id was not placed further
            // along.
            if (slots[i] == emptySlot)
                return false;
        }
    }

private:
    static constexpr int emptySlot = std::numeric_limits<int>::min();
    std::vector<int> slots;
    int bits = 4;
    bool holdsEmptySlotId = false;

    // The top bits of the product are the slot number, so the result is below the table size as
    // long as bits matches it.
    size_t slotOf(int id) const { return (size_t) (((uint32_t) id * 0x9e3779b1u) >> (32 - bits)); }
};
} // namespace

WordMatchOperation::WordMatchOperation(const String& w) : word(w.toLowerCase().trim()) {}

std::vector<int> WordMatchOperation::evaluate(const KeywordIndex& index) const
{
    // A word the index lacks gives a negative position and so an empty list, not an error.
    const int i = index.indexOf(word);
    return i >= 0 ? index.getWord(i)->getIds() : std::vector<int>();
}

std::vector<int> OrOperation::evaluate(const KeywordIndex& index) const
{
    std::vector<int> a(left != nullptr ? left->evaluate(index) : std::vector<int>());
    std::vector<int> b(right != nullptr ? right->evaluate(index) : std::vector<int>());
    // With one side empty the other is returned as it stands: right's list is then neither
    // reversed nor stripped of repeats.
    if (a.empty())
        return b;
    if (b.empty())
        return a;

    IdSet seen(a.size() + b.size());
    for (int id : a)
        seen.insert(id);
    // Left [1, 2] with right [2, 3, 4] gives [1, 2, 4, 3]: 4 and 3 are appended from the back, and
    // 2 is already seen.
    for (auto it = b.rbegin(); it != b.rend(); ++it)
        if (seen.insert(*it))
            a.push_back(*it);
    return a;
}

std::vector<int> AndOperation::evaluate(const KeywordIndex& index) const
{
    std::vector<int> a(left != nullptr ? left->evaluate(index) : std::vector<int>());
    // An empty left side settles the result, so the right operand is not evaluated at all.
    if (a.empty())
        return a;
    const std::vector<int> b(right != nullptr ? right->evaluate(index) : std::vector<int>());
    if (b.empty())
        return b;

    IdSet inRight(b.size());
    for (int id : b)
        inRight.insert(id);
    std::vector<int> result;
    for (int id : a)
        if (inRight.contains(id))
            result.push_back(id);
    return result;
}

std::vector<int> NotOperation::evaluate(const KeywordIndex& index) const
{
    // The index knows only the ids of its words, so the full list of items has to come from the
    // project. If that project is no longer found, the result is empty.
    auto project = ProjectManager::getInstance()->findProjectById(index.projectId);
    if (project == nullptr)
        return {};

    // A missing operand excludes nothing, which makes the result every item with a nonzero id.
    const std::vector<int> excluded(left != nullptr ? left->evaluate(index) : std::vector<int>());
    IdSet skip(excluded.size());
    for (int id : excluded)
        skip.insert(id);
    std::vector<int> result;
    const int n = project->getNumItems();
    for (int i = 0; i < n; ++i)
    {
        const int id = project->getItemId(i).getItemId();
        if (id != 0 && !skip.contains(id))
            result.push_back(id);
    }
    return result;
}

//==============================================================================
namespace
{
constexpr int maxThesaurusDepth = 32;

// Whatever fails this test between items is skipped, which is how commas, white space and stray
// closing brackets are passed over.
bool canStartItem(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '(' || c == '#';
}
} // namespace

ThesaurusNode::ThesaurusNode(const String& text) { parse(text, 0); }

// Splits the text into phrases of this group and bracketed child groups. From "car, auto (van,
// lorry)" come the phrases "car" and "auto" and one child holding "van" and "lorry".
void ThesaurusNode::parse(const String& whole, int depth)
{
    const std::string text(whole.trim().toCString());
    size_t i = 0;
    const size_t n = text.size();

    while (i < n)
    {
        while (i < n && !canStartItem(text[i]))
            ++i;
        if (i >= n)
            break;

        // A comment is recognised only where an item could start; a # further inside a phrase
        // stays part of it.
        if (text[i] == '#')
        {
            const size_t eol = text.find('\n', i);
            if (eol == std::string::npos)
                break;
            i = eol + 1;
        }
        else if (text[i] == '(')
        {
            // Counting brackets finds the one that closes this group, past those of the groups
            // nested in it.
            int nesting = 0;
            size_t j = i;
            for (; j < n; ++j)
            {
                if (text[j] == '(')
                    ++nesting;
                else if (text[j] == ')' && --nesting == 0)
                    break;
            }
            auto child = std::make_unique<ThesaurusNode>(String());
            // a bracket without its end takes the rest of the text; nesting is capped
            // so that a hostile text cannot exhaust the stack
            if (depth < maxThesaurusDepth)
                child->parse(String(text.substr(i + 1, (j < n ? j : n) - i - 1).c_str()), depth + 1);
            // Beyond the depth cap the child is still added, but empty, and its text is skipped.
            children.push_back(std::move(child));
            i = j < n ? j + 1 : n;
        }
        else
        {
            // A line break does not end a phrase; only a comma, a bracket or the end of the text
            // does. The first character is a letter or digit, so j moves on at least once and the
            // outer loop cannot stall.
            size_t j = i;
            while (j < n && text[j] != ',' && text[j] != '(' && text[j] != ')')
                ++j;
            const String phrase(String(text.substr(i, j - i).c_str()).trim());
            if (phrase.isNotEmpty())
                phrases.push_back(phrase);
            i = j;
        }
    }
}

const ThesaurusNode* ThesaurusNode::findGroupContaining(const String& phrase) const
{
    // Own phrases are tried before the children, which lets the outer group win, and both lists
    // are walked from the back so that the later entry wins.
    for (auto it = phrases.rbegin(); it != phrases.rend(); ++it)
        if (*it == phrase)
            return this;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* found = (*it)->findGroupContaining(phrase))
            return found;
    return nullptr;
}

const ThesaurusNode& ThesaurusNode::getBuiltIn()
{
    // Parsing it took longer than most searches; the text never changes.
    static const ThesaurusNode builtIn(getBuiltInText());
    return builtIn;
}

//==============================================================================
namespace
{
// All words of the phrase must match. They are joined from the last one back: "fast red car"
// becomes ((car and red) and fast), so the ids come in the order stored for "car". A blank phrase
// gives a node that matches nothing, never null.
SearchOperation* phraseOperation(const String& phrase)
{
    StringArray words;
    words.tokenise(phrase.toCString(), " \t\r\n", "");
    words.removeBlank(false);
    SearchOperation* op = nullptr;
    for (int i = words.size(); --i >= 0;)
        op = op == nullptr ? (SearchOperation*) new WordMatchOperation(words[i])
                           : new AndOperation(op, new WordMatchOperation(words[i]));
    return op != nullptr ? op : new FalseOperation();
}

// Takes ownership of op and returns the new root that wraps it; the narrower groups are included
// at every depth.
SearchOperation* addGroup(SearchOperation* op, const ThesaurusNode& group)
{
    for (auto it = group.phrases.rbegin(); it != group.phrases.rend(); ++it)
        op = new OrOperation(op, phraseOperation(*it));
    for (auto it = group.children.rbegin(); it != group.children.rend(); ++it)
        op = addGroup(op, **it);
    return op;
}

SearchOperation* groupOperation(const ThesaurusNode& group) { return addGroup(new FalseOperation(), group); }

bool endsWith(const std::string& s, const char* tail)
{
    const size_t t = std::strlen(tail);
    return s.size() >= t && s.compare(s.size() - t, t, tail) == 0;
}

std::string dropLast(const std::string& s, size_t n) { return s.substr(0, s.size() >= n ? s.size() - n : 0); }

// Adds likely spellings by their endings alone, with no dictionary, so some may be no real words.
// w is a copy because the "ing" step shortens it for the steps after.
SearchOperation* inflections(std::string w)
{
    SearchOperation* op = new WordMatchOperation(String(w.c_str()));
    const auto add = [&op](const std::string& x) {
        op = new OrOperation(op, new WordMatchOperation(String(x.c_str())));
    };

    // The ending decides what gives way to "ing": "dance" gives "dancing", "miss" gives "missing"
    // and "walks" gives "walking".
    if (w.size() > 2 && !endsWith(w, "a") && !endsWith(w, "i") && !endsWith(w, "u"))
    {
        if (endsWith(w, "e") && !endsWith(w, "ee") && !endsWith(w, "ie"))
            add(dropLast(w, 1) + "ing");
        else if (endsWith(w, "ss") || !endsWith(w, "s"))
            add(w + "ing");
        else if (endsWith(w, "es"))
            add(dropLast(w, 2) + "ing");
        else
            add(dropLast(w, 1) + "ing");
    }

    // "making" adds "mak" and "make", and the plural step below then works on "mak". The length
    // test leaves short words such as "king" whole.
    if (endsWith(w, "ing") && w.size() > 4)
    {
        w = dropLast(w, 3);
        add(w);
        add(w + "e");
    }

    if (endsWith(w, "s"))
    {
        // The longer endings are tested before the plain "s": "dishes" gives "dish", "berries"
        // gives "berry" and "wolves" gives "wolf". A word in "ss" such as "glass" is left alone,
        // as its last letter is no plural.
        if (endsWith(w, "shes") || endsWith(w, "ches") || endsWith(w, "ses"))
            add(dropLast(w, 2));
        else if (endsWith(w, "ss"))
        {}
        else if (endsWith(w, "ies"))
            add(dropLast(w, 3) + "y");
        else if (endsWith(w, "ves"))
            add(dropLast(w, 3) + "f");
        else
        {
            add(dropLast(w, 1));
            add(w + "es");
        }
    }
    else
    {
        // The reverse direction, from singular to plural: "wolf" gives "wolves", "city" gives
        // "cities" and "church" gives "churches".
        if (endsWith(w, "f"))
            add(dropLast(w, 1) + "ves");
        else if (endsWith(w, "y"))
            add(dropLast(w, 1) + "ies");
        else if (endsWith(w, "sh") || endsWith(w, "ch"))
            add(w + "es");
        else
            add(w + "s");
    }
    return op;
}
} // namespace

namespace
{
struct QueryBuilder
{
    std::vector<String> t;
    const ThesaurusNode& thesaurus;

    SearchOperation* term(int i)
    {
        // Excluding nothing yields every item of the project.
        if (t[(size_t) i] == "all")
            return new NotOperation(new FalseOperation());
        if (auto* group = thesaurus.findGroupContaining(t[(size_t) i]))
            return groupOperation(*group);
        return inflections(t[(size_t) i].toCString());
    }

    // Builds the tree for the c words from s on. An operator takes everything after it as its
    // right side, with no precedence: "a and b or c" becomes a and (b or c).
    SearchOperation* build(int s, int c)
    {
        if (c <= 0)
            return nullptr;
        if (c == 1)
            return term(s);

        // A pair of words listed in the thesaurus counts as one term, and is looked up before
        // either word is read as an operator.
        if (auto* group = thesaurus.findGroupContaining(t[(size_t) s] + " " + t[(size_t) s + 1]))
        {
            SearchOperation* g = groupOperation(*group);
            if (c == 2)
                return g;
            // A single word after the pair is always a search term, even if it reads "or".
            if (c == 3)
                return new AndOperation(g, term(s + 2));
            const String& op = t[(size_t) s + 2];
            if (op == "or")
                return new OrOperation(g, build(s + 3, c - 3));
            if (op == "and")
                return new AndOperation(g, build(s + 3, c - 3));
            if (op == "not")
                return new AndOperation(g, new NotOperation(build(s + 3, c - 3)));
            return new AndOperation(g, build(s + 2, c - 2));
        }

        if (t[(size_t) s] == "not")
            return new NotOperation(build(s + 1, c - 1));
        if (c == 2)
            return new AndOperation(term(s), term(s + 1));

        SearchOperation* f = term(s);
        const String& op = t[(size_t) s + 1];
        if (op == "or")
            return new OrOperation(f, build(s + 2, c - 2));
        if (op == "and")
            return new AndOperation(f, build(s + 2, c - 2));
        if (op == "not")
            return new AndOperation(f, new NotOperation(build(s + 2, c - 2)));
        // Two words without an operator between them must both match, so the second one starts the
        // rest.
        return new AndOperation(f, build(s + 1, c - 1));
    }
};
} // namespace

SearchOperation* createSearchOperation(const String& queryText)
{
    std::string text;
    for (const char* p = queryText.toCString(); *p != 0; ++p)
    {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
        // A dash excludes what follows, even inside a word: "drum-loop" is read as "drum not
        // loop". Characters not handled here vanish without leaving a gap, so "don't" becomes
        // "dont".
        if (c == '-')
            text += " not ";
        else if (c == '+')
            text += " and ";
        else if (c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            text += c;
    }

    StringArray tokens;
    tokens.tokenise(text.c_str(), " ", "");
    std::vector<String> kept;
    for (int i = 0; i < tokens.size(); ++i)
    {
        const String w(tokens[i].trim());
        if (w.isEmpty())
            continue;
        // The three operators must survive the stop word filter, as the builder looks for them.
        if (KeywordIndex::isStopWord(w) && w != "not" && w != "or" && w != "and")
            continue;
        kept.push_back(w);
    }
    // the grammar recurses once per word: a pasted essay must not exhaust the stack
    if (kept.size() > 256)
        kept.resize(256);
    if (kept.empty())
        return nullptr;

    QueryBuilder builder { kept, ThesaurusNode::getBuiltIn() };
    return builder.build(0, (int) kept.size());
}
