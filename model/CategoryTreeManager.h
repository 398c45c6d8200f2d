#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "library/core/StringArray.h"

#include <memory>
#include <vector>

namespace VOKA
{
class PopupMenu;
}

/** One category: a step of a display path, with the search label of the
    definition that ends here (empty for a step only on others' paths). */
class CategoryNode
{
public:
    CategoryNode(const VOKA::String& label, const VOKA::String& element);

    const int id; // unique in the run; the node's menu item id
    VOKA::String label;
    const VOKA::String element;
    std::vector<std::unique_ptr<CategoryNode>> children;

    /** Merges the rest of a definition's path below this node. */
    void addPath(const VOKA::String& label, VOKA::StringArray names);
    /** A leaf as an item, a node with children as a sub-menu. */
    void addToMenu(VOKA::PopupMenu& menu) const;
    VOKA::String findById(int id, VOKA::String& elementOut) const;
    VOKA::String findElementForLabel(const VOKA::String& label) const;
};

/** The categories of every project opened in this run, merged into one tree
    of display names; offered as a menu to the category search. */
class CategoryTreeManager : public VOKA::DeletedAtShutdown
{
public:
    static CategoryTreeManager* getInstance();
    ~CategoryTreeManager() override;

    /** Merges one "label=Path/To/Name" definition; malformed ones are ignored. */
    void addCategoryDefinition(const VOKA::String& definition);
    void addCategory(const VOKA::String& definition) { addCategoryDefinition(definition); }
    int getNumCategories() const;

    /** Shows the menu at the mouse; the chosen category's label (its display
        name in displayName), or the empty text. */
    VOKA::String chooseCategoryFromMenu(VOKA::String& displayName);
    /** The display name of the category with exactly that label, or the empty text. */
    VOKA::String findElementForLabel(const VOKA::String& label) const;

private:
    CategoryTreeManager() = default;
    VOKA::Mutex lock;
    std::vector<std::unique_ptr<CategoryNode>> roots;
};
