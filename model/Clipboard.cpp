/*
 * Keeps copies of XML items in order and presents them as one flat list of entries, in which the
 * clips of a CLIPSET count separately. locateEntry turns an entry index into an item and a child
 * within it; naming and removing entries rest on that. Methods that alter the contents report it
 * through sendChange. getInstance makes the shared object under a lock, and the destructor
 * withdraws the pointer under the same lock before the items are freed.
 */
#include "model/Clipboard.h"

#include "library/core/Mutex.h"
#include "model/MediaId.h"
#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "ui/ClipboardContentsComponent.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <atomic>

using namespace VOKA;

namespace
{
// Read without the lock as a shortcut, so it is atomic: a thread that sees the
// pointer also sees the finished clipboard.
std::atomic<Clipboard*> clipboardInstance { nullptr };
Mutex creationLock;
// Read and written under creationLock. It is true while the constructor runs, so a call to
// getInstance from inside it returns null instead of making a second clipboard.
bool creatingNow = false;

bool isClipSet(const XmlElement& e) { return e.getTagName().equalsIgnoreCase("CLIPSET"); }

// Must skip text nodes just as getChildElement does, or counts and indexes would disagree.
int countChildElements(const XmlElement& e)
{
    int n = 0;
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (!c->isTextNode())
            ++n;
    return n;
}

XmlElement* getChildElement(const XmlElement& e, int index)
{
    // The index drops for elements alone: among text, A, text, B, index 1 finds B. An index past
    // the last element gives null.
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (!c->isTextNode() && index-- == 0)
            return c;
    return nullptr;
}
} // namespace

Clipboard* Clipboard::getInstance()
{
    if (auto* c = clipboardInstance.load(std::memory_order_acquire))
        return c;

    const ScopedLock sl(creationLock);

    // Looked at again under the lock, since another thread may have made the clipboard after the
    // first look.
    if (clipboardInstance.load(std::memory_order_acquire) == nullptr && !creatingNow)
    {
        creatingNow = true;
        auto* c = new Clipboard();
        clipboardInstance.store(c, std::memory_order_release);
        creatingNow = false;
    }

    return clipboardInstance.load(std::memory_order_acquire);
}

Clipboard::Clipboard() : SelectableClass("Clipboard") {}

Clipboard::~Clipboard()
{
    {
        const ScopedLock sl(creationLock);
        Clipboard* self = this;
        // Clears the pointer if it still names this object; a clipboard that has since taken its
        // place stays reachable.
        clipboardInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }

    changes.removeAllListeners();
    items.clear(true);
}

void Clipboard::sendChange() { changes.broadcastChange(this); }

//==============================================================================
void Clipboard::clear()
{
    items.clear(true);
    sendChange();
}

void Clipboard::addItem(const XmlElement* element)
{
    if (items.size() >= maxItems)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("The clipboard is full!");
        return;
    }

    if (element == nullptr)
        return;

    // The list owns this copy; the caller keeps its own element.
    items.add(new XmlElement(*element));
    sendChange();
}

void Clipboard::removeAllItemsExcept(const String& tag)
{
    // Runs backwards so that a removal does not shift the items still to be looked at. Listeners
    // are told once per removed item.
    for (int i = items.size(); --i >= 0;)
    {
        if (!items[i]->getTagName().equalsIgnoreCase(tag))
        {
            items.remove(i, true);
            sendChange();
        }
    }
}

//==============================================================================
int Clipboard::getNumEntriesOf(const XmlElement& item)
{
    // An empty CLIPSET still counts as one entry, so it can be shown and removed.
    return isClipSet(item) ? std::max(1, countChildElements(item)) : 1;
}

int Clipboard::getNumEntries() const
{
    int n = 0;
    for (auto* item : items)
        n += getNumEntriesOf(*item);
    return n;
}

Clipboard::EntryLocation Clipboard::locateEntry(int entryIndex) const
{
    EntryLocation loc;
    if (entryIndex < 0)
        return loc;

    // Walks the items, adding up their entries. With MIDINOTES, a CLIPSET of three and a FILTER,
    // the entries are 0, 1 to 3, and 4: entry 2 falls in item 1, and 2 - 1 gives child 1.
    int firstEntry = 0;
    for (int i = 0; i < items.size(); ++i)
    {
        const int numEntries = getNumEntriesOf(*items[i]);

        if (entryIndex < firstEntry + numEntries)
        {
            loc.itemIndex = i;
            if (isClipSet(*items[i]) && countChildElements(*items[i]) > 0)
                loc.childIndex = entryIndex - firstEntry;
            return loc;
        }

        firstEntry += numEntries;
    }

    return loc;
}

String Clipboard::getEntryName(int entryIndex) const
{
    const EntryLocation loc = locateEntry(entryIndex);
    String name;

    if (loc.itemIndex >= 0)
    {
        const XmlElement* item = items[loc.itemIndex];
        const XmlElement* source = loc.childIndex >= 0 ? getChildElement(*item, loc.childIndex) : item;
        if (source != nullptr)
            name = source->getAttribute("name");
    }

    // Covers both an index without an entry and an item without a name.
    if (name.isEmpty())
        return "unnamed item";

    return "'" + name + "'";
}

void Clipboard::removeEntry(int entryIndex)
{
    const EntryLocation loc = locateEntry(entryIndex);
    if (loc.itemIndex < 0)
        return;

    XmlElement* item = items[loc.itemIndex];

    // The last clip of a set takes the set with it, so no empty CLIPSET is left behind.
    if (loc.childIndex >= 0 && countChildElements(*item) > 1)
        item->removeChild(getChildElement(*item, loc.childIndex), true);
    else
        items.remove(loc.itemIndex, true);

    sendChange();
}

void Clipboard::removeClipsWithMissingSources()
{
    for (int i = items.size(); --i >= 0;)
    {
        XmlElement* item = items[i];
        if (item == nullptr || !isClipSet(*item))
            continue;

        // Backwards, because removing a child renumbers those after it.
        for (int j = countChildElements(*item); --j >= 0;)
        {
            XmlElement* clip = getChildElement(*item, j);
            const MediaId source(clip->getAttribute("source"));

            if (ProjectManager::getInstance()->findMediaObject(source) == nullptr)
            {
                item->removeChild(clip, true);
                sendChange();
            }
        }

        // Also drops a set that already had no clips when it was added.
        if (countChildElements(*item) == 0)
        {
            items.remove(i, true);
            sendChange();
        }
    }
}

//==============================================================================
PropertySet Clipboard::getPropertyList(const Array<Selectable*>& selection)
{
    PropertySet set("Clipboard", selection);
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7;
    set.addProperty(new ClipboardContentsPropertyComponent(), 0, 0, 32, rows);
    return set;
}
