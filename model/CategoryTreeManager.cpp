/*
 * Builds a tree of categories from "label=path" definitions and lets the user pick one from nested
 * menus. Each part of a path is a node's element, the text shown, while the label belongs to the
 * node where the path ends. A node's id doubles as its menu item id, which is how a choice is
 * traced back to its label. The manager's lock guards the roots and everything below them; the
 * nodes do no locking themselves.
 */
#include "model/CategoryTreeManager.h"

#include "library/gui/PopupMenu.h"
#include "misc/StandardPopupMenu.h"

#include <atomic>

using namespace VOKA;

namespace
{
// Starts at 1 because a menu result of 0 means that nothing was chosen.
std::atomic<int> nextNodeId { 1 };
Mutex creationLock;
CategoryTreeManager* instance = nullptr;

// Ignores case, so "Drums/Kick" and "drums/Snare" share one node, spelt as it was first added.
CategoryNode* findChild(std::vector<std::unique_ptr<CategoryNode>>& nodes, const String& element)
{
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if ((*it)->element.equalsIgnoreCase(element))
            return it->get();
    return nullptr;
}
} // namespace

CategoryNode::CategoryNode(const String& l, const String& e) : id(nextNodeId++), label(l), element(e) {}

// Uses up one name per level; the node reached when none are left takes the label. For
// "k=Drums/Kick" the Drums node stays unlabelled until a definition ends there, and a repeated
// path replaces the earlier label.
void CategoryNode::addPath(const String& newLabel, StringArray names)
{
    if (names.size() == 0)
    {
        label = newLabel;
        return;
    }

    CategoryNode* child = findChild(children, names[0]);
    if (child == nullptr)
    {
        children.push_back(std::make_unique<CategoryNode>(names.size() == 1 ? newLabel : String(), names[0]));
        child = children.back().get();
    }
    names.remove(0);
    child->addPath(newLabel, names);
}

void CategoryNode::addToMenu(PopupMenu& menu) const
{
    // Only nodes without children become items that can be picked. These always carry a label,
    // since a node made without one is given a child straight away.
    if (children.empty())
    {
        menu.addItem(id, element, true, false);
        return;
    }
    PopupMenu sub;
    for (auto& c : children)
        c->addToMenu(sub);
    menu.addSubMenu(element, sub);
}

// An empty result means not found, and elementOut is then left as it was.
String CategoryNode::findById(int wanted, String& elementOut) const
{
    if (id == wanted)
    {
        elementOut = element;
        return label;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        const String found((*it)->findById(wanted, elementOut));
        if (found.isNotEmpty())
            return found;
    }
    return String();
}

String CategoryNode::findElementForLabel(const String& wanted) const
{
    if (label == wanted)
        return element;
    // The node itself comes before its children, and later children before earlier ones, so the
    // newest of several siblings with the same label wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        const String found((*it)->findElementForLabel(wanted));
        if (found.isNotEmpty())
            return found;
    }
    return String();
}

//==============================================================================
CategoryTreeManager* CategoryTreeManager::getInstance()
{
    const ScopedLock sl(creationLock);
    if (instance == nullptr)
        instance = new CategoryTreeManager();
    return instance;
}

CategoryTreeManager::~CategoryTreeManager()
{
    const ScopedLock sl(creationLock);
    // Lets a later getInstance make a new manager instead of returning a deleted one.
    if (instance == this)
        instance = nullptr;
}

void CategoryTreeManager::addCategoryDefinition(const String& definition)
{
    const String text(definition.trim());
    const int eq = text.indexOfChar('=');
    // Covers both a missing "=" (-1) and an empty label (0). The first "=" splits the text, so the
    // path may contain more of them.
    if (eq <= 0)
        return;
    const String label(text.substring(0, eq).trim());
    const String path(text.substring(eq + 1).trim());
    if (label.isEmpty() || path.isEmpty())
        return;

    StringArray names;
    names.tokenise(path.toCString(), "/", "");
    StringArray kept;
    // Blank parts are dropped: "Drums / /Kick" leaves Drums and Kick, and a path of "/" leaves
    // nothing.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].trim().isNotEmpty())
            kept.add(names[i].trim());
    if (kept.size() == 0)
        return;

    const ScopedLock sl(lock);
    CategoryNode* root = findChild(roots, kept[0]);
    if (root == nullptr)
    {
        roots.push_back(std::make_unique<CategoryNode>(kept.size() == 1 ? label : String(), kept[0]));
        root = roots.back().get();
    }
    kept.remove(0);
    root->addPath(label, kept);
}

int CategoryTreeManager::getNumCategories() const
{
    const ScopedLock sl(lock);
    return (int) roots.size();
}

String CategoryTreeManager::chooseCategoryFromMenu(String& displayName)
{
    StandardPopupMenu menu;
    {
        // Held only while the menu is filled, so other threads are not blocked while it is open;
        // the choice is then looked up by id under a new lock.
        const ScopedLock sl(lock);
        for (auto& r : roots)
            r->addToMenu(menu);
    }

    const int chosen = menu.show();
    if (chosen == 0)
        return String();

    const ScopedLock sl(lock);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    {
        String element;
        const String label((*it)->findById(chosen, element));
        if (label.isNotEmpty())
        {
            displayName = element;
            return label;
        }
    }
    return String();
}

String CategoryTreeManager::findElementForLabel(const String& label) const
{
    const ScopedLock sl(lock);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    {
        const String found((*it)->findElementForLabel(label));
        if (found.isNotEmpty())
            return found;
    }
    return String();
}
