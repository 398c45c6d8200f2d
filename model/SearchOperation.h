#pragma once

#include "library/core/String.h"

#include <memory>
#include <vector>

class KeywordIndex;

/** One node of a parsed search query, evaluated against one project's
    keyword index into a list of item ids. Owns its operands. */
class SearchOperation
{
public:
    SearchOperation(SearchOperation* leftOperand = nullptr, SearchOperation* rightOperand = nullptr)
        : left(leftOperand), right(rightOperand)
    {}
    virtual ~SearchOperation() = default;

    /** May be called from a task thread. */
    virtual std::vector<int> evaluate(const KeywordIndex& index) const = 0;

    const SearchOperation* getLeft() const noexcept { return left.get(); }
    const SearchOperation* getRight() const noexcept { return right.get(); }

protected:
    std::unique_ptr<SearchOperation> left, right;
};

/** The ids of one word, in stored order. */
class WordMatchOperation : public SearchOperation
{
public:
    explicit WordMatchOperation(const VOKA::String& word);
    std::vector<int> evaluate(const KeywordIndex& index) const override;
    const VOKA::String word;
};

/** Left's ids, then right's ids not yet listed, taken from the end of right's list. */
class OrOperation : public SearchOperation
{
public:
    using SearchOperation::SearchOperation;
    std::vector<int> evaluate(const KeywordIndex& index) const override;
};

/** Left's ids that right also holds, in left's order. */
class AndOperation : public SearchOperation
{
public:
    using SearchOperation::SearchOperation;
    std::vector<int> evaluate(const KeywordIndex& index) const override;
};

/** Every item of the index's project, in project order, not in left's ids. */
class NotOperation : public SearchOperation
{
public:
    explicit NotOperation(SearchOperation* operand) : SearchOperation(operand) {}
    std::vector<int> evaluate(const KeywordIndex& index) const override;
};

class FalseOperation : public SearchOperation
{
public:
    std::vector<int> evaluate(const KeywordIndex&) const override { return {}; }
};

/** A group of the thesaurus: synonyms, and narrower groups below it. */
class ThesaurusNode
{
public:
    /** Parses a group's inside (or the whole text, for the root). */
    explicit ThesaurusNode(const VOKA::String& text);

    std::vector<VOKA::String> phrases;
    std::vector<std::unique_ptr<ThesaurusNode>> children;

    /** The group listing the phrase, or null; an outer group wins over a
        narrower one, a later group over an earlier one. */
    const ThesaurusNode* findGroupContaining(const VOKA::String& phrase) const;

    /** The built-in thesaurus, parsed on first use and never changed after:
        every query reads the same tree. */
    static const ThesaurusNode& getBuiltIn();

    /** The built-in thesaurus text. */
    static const char* getBuiltInText();

private:
    void parse(const VOKA::String& text, int depth);
};

/** The operation tree of a query text, owned by the caller; null when no
    search word remains. */
SearchOperation* createSearchOperation(const VOKA::String& queryText);
