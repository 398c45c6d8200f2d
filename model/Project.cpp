/*
 * Keeps a project as one binary file: a header, named data blocks, media item records, an item
 * index and a keyword index. Opening reads just the header and the blocks; the index and the
 * single items are read on demand through a shared reader, at the offsets stored in the file. Item
 * ids, record offsets and loaded items are three parallel lists under itemLock, while the blocks
 * have blockLock. Changes to items or blocks set hasChanged, and save reads in what is still on
 * disk, writes a complete new file and puts it in the place of the old one.
 */
#include "model/Project.h"
#include "model/ExportDialogue.h"
#include "ui/MainWindow.h"

#include "library/core/BufferedInputStream.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/core/TemporaryFile.h"
#include "library/core/Utf8.h"
#include "misc/ColourScheme.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/CategoryTreeManager.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/KeywordIndex.h"
#include "model/SearchOperation.h"
#include "model/ProjectManager.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace VOKA;

Project::Project(const File& file) : SelectableClass("project"), projectFile(file)
{
    if (auto* pm = ProjectManager::getInstance())
        pm->registerProject(this);
    open();
}

Project::~Project()
{
    // Saves first. If that fails with changes pending, unload keeps the lists, so the destructor
    // clears them itself below.
    unload();

    if (auto* pm = ProjectManager::getInstance())
        pm->unregisterProject(this);

    const ScopedLock sl(itemLock);
    closeReader();
    items.clear();
    itemIds.clear();
    recordOffsets.clear();
}

//==============================================================================
InputStream* Project::getReader()
{
    // Opens the file when first needed and keeps the stream. The pointer stays good only until
    // closeReader, so callers hold itemLock while they use it; the lock is taken again here, so it
    // has to be recursive. Null means the file can't be opened.
    const ScopedLock sl(itemLock);
    if (reader == nullptr)
    {
        auto file = std::make_unique<FileInputStream>(projectFile);
        if (file->failedToOpen())
            return nullptr;
        reader = std::make_unique<BufferedInputStream>(file.release(), 16384, true);
    }
    return reader.get();
}

void Project::closeReader()
{
    const ScopedLock sl(itemLock);
    reader.reset();
}

// Reads the header and stops there if that works. Otherwise the project starts empty with a new id
// and default texts, and is saved at once; for an unreadable file save refuses, so the new state
// exists in memory only. Exceptions are logged and don't reach the constructor.
void Project::open()
{
    try
    {
        const ScopedLock sl(itemLock);
        readOnly = projectFile.isDirectory() || !projectFile.hasWriteAccess();
        unreadable = false;
        // 0 means nothing is loaded: loadIndex, loadItem, writeToStream and save give up while the
        // id is 0.
        projectId = 0;
        hasChanged = false;
        closeReader();

        bool headerRead = false;
        if (auto* in = getReader())
        {
            in->setPosition(0);
            headerRead = readHeader(*in);
        }

        if (headerRead)
        {
            StringArray cats;
            // Split at semicolons, with blank parts skipped: "drums; ;bass" adds two definitions.
            cats.tokenise(getDataBlockText("categories").toCString(), ";", "");
            for (int i = 0; i < cats.size(); ++i)
                if (cats[i].trim().isNotEmpty())
                    CategoryTreeManager::getInstance()->addCategoryDefinition(cats[i]);
            return;
        }

        // A file that is there but does not read may be a newer version or a
        // damaged copy: the project comes up, but never writes over it.
        if (projectFile.existsAsFile() && projectFile.getSize() > 0)
        {
            Logger::writeToLog("!unreadable project file, opened read-only: " + projectFile.fullPath);
            readOnly = true;
            unreadable = true;
        }
        else if (!projectFile.exists() && !readOnly)
        {
            (void) projectFile.getParentDirectory().createDirectory();
            (void) projectFile.create();
        }

        {
            const ScopedLock bl(blockLock);
            blockNames.clear();
            blocks.clear();
        }
        itemIds.clear();
        recordOffsets.clear();
        items.clear();
        objectIndexOffset = keywordIndexOffset = 0;

        createNewProjectId();
        setName(projectFile.getFileName().beforeFirstOccurrence(".", false, false));
        setDescription("created on: " + Time::getCurrentTime().toString(true, false));
        setCategory("normal project");
        // No index on disk belongs to this new state, so loadIndex must not go looking for one.
        indexLoaded = true;
        hasChanged = true;
        save();
    }
    catch (...)
    {
        logException("model/Project", __LINE__);
    }
}

void Project::unload()
{
    const ScopedLock sl(itemLock);
    // items that could not be saved stay in memory rather than be lost
    if (!save() && hasChanged)
        return;
    closeReader();
    // The lists are dropped only if the file holds an index to bring them back from. With
    // indexLoaded false the next access goes through loadIndex again.
    if (indexLoaded && objectIndexOffset != 0)
    {
        items.clear();
        itemIds.clear();
        recordOffsets.clear();
        indexLoaded = false;
    }
}

//==============================================================================
bool Project::readHeader(InputStream& in)
{
    try
    {
        const ScopedLock sl(itemLock);
        items.clear();
        itemIds.clear();
        recordOffsets.clear();
        indexLoaded = false;

        char magic[4] = {};
        if (in.read(magic, 4) != 4 || std::memcmp(magic, "BP01", 4) != 0)
            return false;

        const int id = in.readInt();
        const int objectIndex = in.readInt();
        const int keywordIndex = in.readInt();
        const int numBlocks = in.readInt();

        const int64 total = in.getTotalLength();
        // offsets outside the file would send the lazy readers nowhere
        if (numBlocks < 0 || objectIndex < 0 || keywordIndex < 0 || objectIndex > total || keywordIndex > total)
        {
            Logger::writeToLog("!bad project header: " + projectFile.fullPath);
            return false;
        }

        // Blocks are collected in locals and taken over at the end, so a header that breaks off
        // halfway leaves the id, the offsets and the old blocks as they were.
        StringArray names;
        std::vector<std::string> data;
        for (int i = 0; i < numBlocks; ++i)
        {
            // every block takes at least a name byte and its size
            if (total - in.getPosition() < 5)
            {
                Logger::writeToLog("!bad project header: " + projectFile.fullPath);
                return false;
            }
            const String blockName(in.readString());
            const int size = in.readInt();
            // Compared with what is left of the file before memory is set aside, so a wrong size
            // can't ask for a huge buffer.
            if (size < 0 || size > total - in.getPosition())
            {
                Logger::writeToLog("!bad block size in project: " + projectFile.fullPath);
                return false;
            }

            // An oversized block, or one whose name has already been kept, is stepped over by its
            // size, so the following blocks are still read from the right place.
            if (size > maxBlockSize || names.indexOf(blockName, true) >= 0)
            {
                in.skipNextBytes(size);
                continue;
            }

            std::string bytes((size_t) size, '\0');
            if (size > 0 && in.read(bytes.data(), size) != size)
                return false;
            names.add(blockName);
            data.push_back(std::move(bytes));
        }

        projectId = id;
        objectIndexOffset = objectIndex;
        keywordIndexOffset = keywordIndex;
        // blockLock is taken inside itemLock here and in writeToStream; taking them the other way
        // round elsewhere could deadlock.
        const ScopedLock bl(blockLock);
        blockNames = names;
        blocks = std::move(data);
        return true;
    }
    catch (...)
    {
        Logger::writeToLog("!exception loading project: " + projectFile.fullPath);
        return false;
    }
}

void Project::loadIndex()
{
    const ScopedLock sl(itemLock);
    if (indexLoaded || projectId == 0)
        return;

    // Set before reading, so a missing or bad index is tried once and the project then shows no
    // items, instead of being read on each access.
    indexLoaded = true;
    auto* in = objectIndexOffset != 0 && keywordIndexOffset != 0 ? getReader() : nullptr;
    if (in == nullptr || !in->setPosition(objectIndexOffset))
        return;

    const int count = in->readInt();
    // An entry takes 8 bytes, id and offset, so 100 entries need 800 bytes after the count. The
    // 64-bit product can't overflow for a nonsense count.
    if (count < 0 || count > maxIndexEntries || (int64) count * 8 > in->getTotalLength() - in->getPosition())
    {
        if (count != 0)
            Logger::writeToLog("!project index ignored (" + String(count) + " entries): " + projectFile.fullPath);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const int itemId = in->readInt();
        const int offset = in->readInt();
        if (itemId != 0 && offset > 0)
        {
            itemIds.add(itemId);
            recordOffsets.add(offset);
        }
    }
}

// Reads one item from its record. Items already in memory are left alone, so pointers held
// elsewhere still mean the same object, and an offset of 0 marks an item that has no record in the
// file yet.
void Project::loadItem(int index)
{
    const ScopedLock sl(itemLock);
    loadIndex();
    if (index < 0 || index >= itemIds.size() || items[index] != nullptr || recordOffsets[index] <= 0 || projectId == 0)
        return;

    auto* in = getReader();
    if (in == nullptr || !in->setPosition(recordOffsets[index]))
        return;

    // items may be shorter than itemIds, so it is filled with nulls up to this index. Then the
    // null in the slot is exchanged for the item, which keeps the three lists in step.
    while (items.size() <= index)
        items.add(nullptr);
    MediaObjectPtr item(new MediaObject(MediaId(itemIds[index], projectId), *in));
    items.remove(index);
    items.insert(index, item.get());
}

// Afterwards items is at least as long as itemIds, with null where a record couldn't be read. Code
// that inserts, moves or sorts entries depends on that to change the three lists alike.
void Project::loadAllItems()
{
    const ScopedLock sl(itemLock);
    loadIndex();
    while (items.size() < itemIds.size())
        items.add(nullptr);

    for (int i = 0; i < itemIds.size(); ++i)
    {
        if (items[i] == nullptr && recordOffsets[i] > 0)
        {
            if (getReader() == nullptr)
                break;
            loadItem(i);
        }
    }
}

//==============================================================================
bool Project::writeToStream(OutputStream& out)
{
    if (projectId == 0)
        return false;

    const ScopedLock sl(itemLock);
    // The two zeros hold the places of the index offsets at bytes 8 and 12, after 4 bytes of tag
    // and 4 of id. They are filled in last, when both positions are known.
    bool ok = out.write("BP01", 4) && out.writeInt(projectId) && out.writeInt(0) && out.writeInt(0);

    {
        const ScopedLock bl(blockLock);
        ok = ok && out.writeInt(blockNames.size());
        for (int i = 0; i < blockNames.size(); ++i)
            ok = ok && out.writeString(blockNames[i]) && out.writeInt((int) blocks[(size_t) i].size())
                 && out.write(blocks[(size_t) i].data(), (int) blocks[(size_t) i].size());
    }

    Array<int> newOffsets;
    for (int i = 0; i < itemIds.size(); ++i)
    {
        // An entry whose item is not in memory keeps offset 0, and loadIndex skips such entries,
        // so save has to call loadAllItems first.
        newOffsets.add(0);
        if (auto* item = items[i])
        {
            newOffsets.set(i, (int) out.getPosition());
            ok = ok && item->writeToStream(out);
        }
    }

    const int newObjectIndex = (int) out.getPosition();
    ok = ok && out.writeInt(itemIds.size());
    for (int i = 0; i < itemIds.size(); ++i)
        ok = ok && out.writeInt(itemIds[i]) && out.writeInt(newOffsets[i]);

    const int newKeywordIndex = (int) out.getPosition();
    KeywordIndex index(projectId);
    for (int i = items.size(); --i >= 0;)
        index.addItem(items[i]);
    ok = ok && index.writeToStream(out);

    ok = ok && out.setPosition(8) && out.writeInt(newObjectIndex) && out.writeInt(newKeywordIndex);
    if (ok)
    {
        // These offsets belong to the new stream, while the reader may still have the old file
        // open. save closes the reader afterwards, or puts the old offsets back if the file can't
        // be replaced.
        recordOffsets = newOffsets;
        objectIndexOffset = newObjectIndex;
        keywordIndexOffset = newKeywordIndex;
    }
    return ok;
}

// Returns false for a project without an id or a read-only one, even if nothing changed, and true
// when there was nothing to write. After a failure hasChanged stays set, so a later call tries
// again.
bool Project::save()
{
    if (projectId == 0 || readOnly)
        return false;
    if (!hasChanged)
        return true;

    const ScopedLock sl(itemLock);
    // The new file is written from memory alone, so items still on disk have to be read in first,
    // through the old offsets.
    loadAllItems();
    const Array<int> oldOffsets(recordOffsets);
    const int oldObjectIndex = objectIndexOffset, oldKeywordIndex = keywordIndexOffset;

    // A fresh file beside the old one, renamed over it once complete: the
    // old file stays whole until the new one is, and two saves never share
    // a temporary file.
    TemporaryFile temp(projectFile);
    bool ok = !temp.failedToCreate();
    if (ok)
    {
        FileOutputStream out(temp.getFile(), 32768);
        ok = !out.failedToOpen() && writeToStream(out);
        // close comes first in the expression, so the stream is closed even when writing failed,
        // and an error on closing counts as a failure too.
        ok = out.close() && ok;
    }

    if (ok)
    {
        // The reader has the old file open and would go on reading it with offsets that fit the
        // new one. getReader opens the new file at the next need.
        closeReader();
        ok = temp.overwriteTargetFileWithTemporary();
    }

    if (!ok)
    {
        Logger::writeToLog("!couldn't save project: " + projectFile.fullPath);
        // the lazy readers go on reading the old file, which is still there
        recordOffsets = oldOffsets;
        objectIndexOffset = oldObjectIndex;
        keywordIndexOffset = oldKeywordIndex;
        return false;
    }

    hasChanged = false;
    return true;
}

// Searches the index stored in the file, not the items in memory, so save runs first to bring it
// up to date. On other threads the search sees the state of the last save.
void Project::searchKeywords(Array<MediaId>& results, const SearchOperation& query)
{
    // Items are edited on the message thread: only there may a save read them.
    if (auto* mm = MessageManager::getInstanceIfExists(); mm == nullptr || mm->onMessageThread())
        save();

    KeywordIndex index(projectId);
    {
        const ScopedLock sl(itemLock);
        if (keywordIndexOffset <= 0)
            return;
        auto* in = getReader();
        if (in != nullptr && in->setPosition(keywordIndexOffset))
            index.readFromStream(*in);
    }
    index.search(query, results);
}

//==============================================================================
void Project::changed()
{
    hasChanged = true;
    Selectable::changed();
}

void Project::setProjectId(int newId)
{
    const int oldId = projectId;
    projectId = newId;
    hasChanged = true;
    // a listed project keeps its entry under the new id
    if (oldId != newId)
        if (auto* pm = ProjectManager::getInstance())
            pm->projectIdChanged(*this, oldId);
}

void Project::createNewProjectId()
{
    projectId = getNextUIDBelow(999999);
    hasChanged = true;
}

// Text ends at the first zero byte: a block of "abc" plus its zero has 4 bytes and gives 3
// characters. A block without a zero is used up to its end, and a missing block gives an empty
// string.
String Project::getDataBlockText(const String& blockName) const
{
    const ScopedLock bl(blockLock);
    const int i = blockNames.indexOf(blockName, true);
    if (i < 0)
        return String();
    const std::string& bytes = blocks[(size_t) i];
    return String(bytes.c_str(), (int) std::min(bytes.size(), std::strlen(bytes.c_str())));
}

// Stores the text with a closing zero byte, adding the block if the name is new. hasChanged isn't
// touched, so callers that want the text saved go through setBlockText.
void Project::setDataBlockText(const String& blockName, const String& text)
{
    std::string bytes(text.toCString());
    bytes.push_back('\0');

    const ScopedLock bl(blockLock);
    const int i = blockNames.indexOf(blockName, true);
    if (i >= 0)
        blocks[(size_t) i] = std::move(bytes);
    else
    {
        blockNames.add(blockName);
        blocks.push_back(std::move(bytes));
    }
}

StringArray Project::getDataBlockNames() const
{
    const ScopedLock bl(blockLock);
    return blockNames;
}

void Project::setBlockText(const String& blockName, const String& text, int maxChars)
{
    // maxChars counts bytes of UTF-8. The cut text is compared, so setting the same long text
    // again doesn't mark the project as changed.
    const String trimmed(utf8::cutToBytes(text, maxChars));
    if (trimmed == getDataBlockText(blockName))
        return;
    setDataBlockText(blockName, trimmed);
    changed();
}

String Project::getName() const { return getDataBlockText("name"); }

void Project::setName(const String& newName)
{
    // Cut and compared here as well, since setBlockText doesn't report whether it changed anything
    // and the project list is refreshed just for a new name.
    const String trimmed(utf8::cutToBytes(newName, 64));
    if (trimmed == getName())
        return;
    setBlockText("name", trimmed, 64);
    if (mainWindow != nullptr)
        mainWindow->refreshProjectList();
}

String Project::getDescription() const { return getDataBlockText("description"); }
void Project::setDescription(const String& text) { setBlockText("description", text, 512); }
String Project::getCategory() const { return getDataBlockText("category"); }
void Project::setCategory(const String& text) { setBlockText("category", text, 64); }

int Project::getNumItems() const
{
    auto* self = const_cast<Project*>(this);
    const ScopedLock sl(itemLock);
    self->loadIndex();
    return itemIds.size();
}

MediaId Project::getItemId(int index) const
{
    auto* self = const_cast<Project*>(this);
    const ScopedLock sl(itemLock);
    self->loadIndex();
    const int itemId = itemIds[index];
    return itemId != 0 ? MediaId(itemId, projectId) : MediaId(0, 0);
}

void Project::getAllItemIds(Array<MediaId>& ids)
{
    const ScopedLock sl(itemLock);
    loadIndex();
    for (int i = 0; i < itemIds.size(); ++i)
        ids.add(MediaId(itemIds[i], projectId));
}

MediaObjectPtr Project::getItem(int index) const
{
    auto* self = const_cast<Project*>(this);
    const ScopedLock sl(itemLock);
    // Loads the item if needed; a failed load leaves no item at this index, so callers have to
    // test the result for null.
    self->loadItem(index);
    return MediaObjectPtr(items[index]);
}

bool Project::isItemInMemory(int index) const
{
    const ScopedLock sl(itemLock);
    return index >= 0 && index < items.size() && items[index] != nullptr;
}

int Project::indexOfItem(const MediaId& id) const
{
    // Ids of other projects never match here, unlike in getItemForId, which compares the item part
    // alone.
    if (id.getProjectId() != projectId)
        return -1;

    auto* self = const_cast<Project*>(this);
    const ScopedLock sl(itemLock);
    self->loadIndex();
    for (int i = itemIds.size(); --i >= 0;)
        if (itemIds[i] == id.getItemId())
            return i;

    return -1;
}

MediaObjectPtr Project::getItemForId(const MediaId& id) const
{
    auto* self = const_cast<Project*>(this);
    const ScopedLock sl(itemLock);
    self->loadIndex();
    for (int i = itemIds.size(); --i >= 0;)
        if (itemIds[i] == id.getItemId())
            return getItem(i);

    return MediaObjectPtr();
}

MediaObjectPtr Project::findItemForFile(const File& file) const
{
    // The items are asked outside our lock: each looks its project up in the
    // project manager, whose lock is taken before ours when it unloads us.
    std::vector<MediaObjectPtr> candidates;
    {
        const ScopedLock sl(itemLock);
        const_cast<Project*>(this)->loadAllItems();
        candidates.reserve((size_t) items.size());
        for (int i = items.size(); --i >= 0;)
            if (auto* item = items[i])
                candidates.push_back(MediaObjectPtr(item));
    }
    // The counted pointers keep the items alive now that the lock is released. They were gathered
    // from the end, so of several matches the last in the list is returned.
    for (auto& item : candidates)
        if (item->refersToFile(file))
            return item;

    return MediaObjectPtr();
}

MediaId Project::createNewItemId() const { return MediaId(projectId); }

bool Project::removeItem(const MediaId& id, bool deleteFile)
{
    if (projectId == 0 || readOnly)
        return false;

    const int index = indexOfItem(id);
    if (index < 0)
        return false;

    const MediaObjectPtr item(getItem(index));
    if (mainWindow != nullptr)
        mainWindow->refreshPropertiesIfShowing(item.get());

    // If the source file can't be deleted the item stays in the list.
    if (deleteFile && item != nullptr && !item->deleteSourceFile())
        return false;

    {
        const ScopedLock sl(itemLock);
        // Looked up again, since the lock wasn't held during the file deletion and the earlier
        // index may be out of date.
        const int now = itemIds.indexOf(id.getItemId());
        if (now >= 0)
        {
            itemIds.remove(now);
            recordOffsets.remove(now);
            items.remove(now);
        }
    }

    changed();
    // copied clips of the item would paste clips without a source
    Clipboard::getInstance()->removeClipsWithMissingSources();
    return true;
}

MediaObjectPtr Project::createNewItem(const File& file, const String& itemType, const String& itemName,
                                      const String& description, bool insertAtStart)
{
    if (projectId == 0 || readOnly)
        return MediaObjectPtr();

    // a file enters a project at most once for each type
    if (auto existing = findItemForFile(file))
        if (existing->getMediaId().isValid() && existing->getType() == itemType)
            return existing;

    const MediaId id(createNewItemId());
    MediaObjectPtr item(new MediaObject(id, itemType, itemName, String(), description));
    {
        const ScopedLock sl(itemLock);
        // Brings items to the length of itemIds, so that appending with -1 puts all three entries
        // at the same index. Offset 0 says that the item has no record yet.
        loadAllItems();
        itemIds.insert(insertAtStart ? 0 : -1, id.getItemId());
        recordOffsets.insert(insertAtStart ? 0 : -1, 0);
        items.insert(insertAtStart ? 0 : -1, item.get());
    }

    // a new item: no clip of the open edit plays it yet (a render, a new
    // edit or an import must not leave the open edit asking to be saved)
    item->setFile(file, false);
    item->readDetails();
    changed();
    return item;
}

MediaObjectPtr Project::addItemWithFilePath(const String& filePath, const String& type, const String& itemName,
                                            const String& description, const MediaId& id)
{
    MediaObjectPtr item(new MediaObject(id, type, itemName, filePath, description));

    const ScopedLock sl(itemLock);
    loadAllItems();
    itemIds.add(id.getItemId());
    recordOffsets.add(0);
    items.add(item.get());
    changed();
    return item;
}

String Project::getSelectableDescription() { return readOnly ? "read-only project" : "project"; }

PropertySet Project::getPropertyList(const Array<Selectable*>& selection)
{
    PropertySet set("project", selection);
    // The first selected project alone decides; if it is read-only, the buttons that add to or
    // search the project are left out and export stays.
    auto* first = selection.size() > 0 ? dynamic_cast<Project*>(selection[0]) : nullptr;
    const int ro = first != nullptr && first->isReadOnly() ? 1 : 0;

    addStringProperty(set, "name", "name of this project", 0, 0, 20, 1, 0, ro, 0.054);
    addStringProperty(set, "description", "description of this project", 0, 1, 20, 3, 1, ro, 0.054);
    addStringProperty(set, "file", "this project's source file$projectsourcefile", 0, 4, 20, 1, 0, 1, 0.054);
    addTextProperty(set, "purpose", "the purpose for which this project was created", 0, 5, 20, 1, 1,
                    SchemeColours::valueEntryBoxBackground, SchemeColours::valueEntryBoxText);
    addButtonProperty(set, "export project..",
                      "exports a copy of this project, optionally as a Brevalune archive file$exportprojectbutton",
                      SchemeColours::actionButton, 24, 0, 8, 1, 0, 0);
    if (ro == 0)
    {
        addButtonProperty(set, "newed", "creates a new edit inside this project", SchemeColours::actionButton, 24, 1, 8,
                          1, 0, 0);
        addButtonProperty(set, "import",
                          "imports a set of media files into this project for use in edits$importmediatoproject",
                          SchemeColours::actionButton, 24, 2, 8, 1, 0, 0);
        addButtonProperty(set, "orphan", "searches for clips which aren't used by any edits in the project$findorphans",
                          SchemeColours::actionButton, 24, 3, 8, 1, 0, 0);
    }
    return set;
}

//==============================================================================
void Project::moveItem(int fromIndex, int toIndex)
{
    {
        const ScopedLock sl(itemLock);
        loadAllItems();
        if (fromIndex == toIndex || fromIndex < 0 || fromIndex >= itemIds.size())
            return;

        const int id = itemIds.remove(fromIndex);
        const int offset = recordOffsets.remove(fromIndex);
        // Holds a reference, so that taking the item out of the array doesn't delete it.
        const MediaObjectPtr item(items[fromIndex]);
        items.remove(fromIndex);

        // toIndex counts places before the removal. Moving entry 1 to 4 in a list of five inserts
        // it at 3, right before the entry that was at 4; 5 puts it at the end.
        if (toIndex > fromIndex)
            --toIndex;
        toIndex = std::clamp(toIndex, 0, itemIds.size());
        itemIds.insert(toIndex, id);
        recordOffsets.insert(toIndex, offset);
        items.insert(toIndex, item.get());
    }
    changed();
}

int ProjectSorter::compare(const MediaObject* a, const MediaObject* b) const
{
    // Null entries, for items that couldn't be read, come first in both directions, as the result
    // isn't multiplied by direction.
    if (a == nullptr)
        return b == nullptr ? 0 : -1;
    if (b == nullptr)
        return 1;

    switch (column)
    {
        case 0: return direction * a->getName().compareAlphanumeric(b->getName());
        case 1: return direction * a->getDescription().compareAlphanumeric(b->getDescription());
        case 2:
        {
            const int byType = a->getType().compareIgnoreCase(b->getType());
            return direction * (byType != 0 ? byType : a->getName().compareAlphanumeric(b->getName()));
        }
        case 3: return a->getLength() > b->getLength() ? direction : -direction;
        default: return 0;
    }
}

void Project::sortItems(int column, bool forwards)
{
    if (projectId == 0 || readOnly)
        return;

    {
        const ScopedLock sl(itemLock);
        loadAllItems();

        // Sorts positions instead of items, because ids, offsets and items must all be rearranged
        // the same way: order 2, 0, 1 puts the old entry 2 first.
        std::vector<int> order((size_t) itemIds.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;
        const ProjectSorter sorter { forwards ? 1 : -1, column };
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return sorter.compare(items[a], items[b]) < 0; });

        bool same = true;
        for (size_t i = 0; i < order.size(); ++i)
            same = same && order[i] == (int) i;
        if (same)
            return;

        Array<int> newIds, newOffsets;
        RefCountedArray<MediaObject> newItems;
        for (int i : order)
        {
            newIds.add(itemIds[i]);
            newOffsets.add(recordOffsets[i]);
            newItems.add(items[i]);
        }
        itemIds = newIds;
        recordOffsets = newOffsets;
        items = newItems;
    }
    changed();
}

MediaObjectPtr Project::createNewEdit()
{
    if (projectId == 0 || readOnly)
        return MediaObjectPtr();

    const File file(getProjectDirectory().makeUniqueChildFile(makeTimestampedName("edit"), ".bvxedit", true));
    if (!file.create())
        return MediaObjectPtr();

    int highest = 0;
    loadAllItems();
    for (int i = 0; i < getNumItems(); ++i)
    {
        auto item = getItem(i);
        if (item == nullptr || !item->isEdit() || !item->getName().startsWithIgnoreCase("new edit #"))
            continue;
        String digits;
        // All digits of the name are joined, so "new edit #12" counts as 12 and "new edit #3 b2"
        // as 32. Stopping at 9 digits keeps the number within an int. The new edit gets the
        // highest plus one.
        for (const char* c = item->getName().toCString(); *c != 0; ++c)
            if (*c >= '0' && *c <= '9' && digits.length() < 9)
                digits += *c;
        highest = std::max(highest, digits.toInt());
    }

    auto item = createNewItem(file, "edit", "new edit #" + String(highest + 1), String(), true);
    ProjectManager::getInstance()->showAllItems(false);
    return item;
}

void Project::redirectEditReferences(int oldProjectId, int newProjectId)
{
    loadAllItems();
    for (int i = 0; i < getNumItems(); ++i)
        if (auto item = getItem(i); item != nullptr && item->isEdit())
            item->redirectEditSources(oldProjectId, newProjectId);
    changed();
}

void Project::findOrphans()
{
    Array<MediaId> orphans;
    {
        const ScopedLock sl(itemLock);
        loadAllItems();
        // The edits are loaded once and kept, so each media item can be checked against them
        // without opening them again.
        std::vector<std::unique_ptr<Edit>> edits;
        for (int i = 0; i < itemIds.size(); ++i)
            if (auto* item = items[i]; item != nullptr && item->isEdit() && item->getFile().existsAsFile())
            {
                // An edit that throws while loading is logged and left out, and the rest are still
                // searched.
                try
                {
                    edits.push_back(std::make_unique<Edit>(MediaObjectPtr(item)));
                }
                catch (...)
                {
                    logException("model/Project", __LINE__);
                }
            }

        for (int i = 0; i < itemIds.size(); ++i)
        {
            auto* item = items[i];
            // Edits themselves are never reported as orphans.
            if (item == nullptr || item->isEdit())
                continue;
            bool used = false;
            for (auto it = edits.rbegin(); it != edits.rend() && !used; ++it)
                used = (*it)->usesMediaObject(item->getMediaId());
            if (!used)
                orphans.add(item->getMediaId());
        }
    }

    // The finds are only shown, outside the lock; nothing is removed from the project.
    if (mainWindow != nullptr)
    {
        mainWindow->refreshMediaList(true);
        mainWindow->showSearchResults(orphans, false, "orphaned material in project: '" + getName() + "'",
                                      ProjectPtr(this));
    }
}

String Project::getPropertyValue(const String& propertyName)
{
    // The note about read-only is added for display and isn't part of the stored name.
    if (propertyName == "name")
        return readOnly ? getName() + "  (This project is read-only)" : getName();
    if (propertyName == "description")
        return getDescription();
    if (propertyName == "purpose")
        return getCategory();
    if (propertyName == "file")
        return projectFile.fullPath;
    if (propertyName == "export project..")
        return "export project..";
    if (propertyName == "newed")
        return "create a new edit";
    if (propertyName == "import")
        return "import material<p>";
    if (propertyName == "orphan")
        return "find orphan clips";
    return String();
}

// Buttons arrive here by name as well; for them value is ignored.
void Project::setPropertyValue(const String& propertyName, const String& value)
{
    if (propertyName == "name")
        setName(value);
    else if (propertyName == "description")
        setDescription(value);
    else if (propertyName == "newed")
    {
        ProjectManager::getInstance()->setSelectedProject(ProjectPtr(this));
        if (auto item = createNewEdit(); item != nullptr && mainWindow != nullptr)
            mainWindow->selectMediaItem(item->getMediaId());
    }
    else if (propertyName == "import")
    {
        // held over the menu and the chooser, whose loops may close the project
        const ProjectPtr keep(this);
        RefCountedArray<MediaObject> results;
        showImportMenu(results, true, false);
    }
    else if (propertyName == "orphan")
        findOrphans();
    else if (propertyName == "export project..")
        showExportDialogueForProject(ProjectPtr(this));
}
