#include "model/Project.h"
#include "ui/MainWindow.h"

#include "model/Clipboard.h"
#include "model/ProjectManager.h"
#include "ui/PropertySet.h"

using namespace VOKA;

Project::Project(const File& file) : SelectableClass("project"), projectFile(file)
{
    readOnly = projectFile.isDirectory() || !projectFile.hasWriteAccess();
    ProjectManager::getInstance()->registerProject(this);
}

Project::~Project()
{
    if (auto* pm = ProjectManager::getInstance())
        pm->unregisterProject(this);

    const ScopedLock sl(itemLock);
    items.clear();
    itemIds.clear();
}

void Project::setProjectId(int newId) { projectId = newId; }

String Project::getName() const
{
    const ScopedLock sl(itemLock);
    return name;
}

void Project::setName(const String& newName)
{
    const String trimmed(newName.substring(0, 64));

    const ScopedLock sl(itemLock);
    if (trimmed != name)
        name = trimmed;
}

int Project::getNumItems() const
{
    const ScopedLock sl(itemLock);
    return itemIds.size();
}

MediaId Project::getItemId(int index) const
{
    const ScopedLock sl(itemLock);
    const int itemId = itemIds[index];
    return itemId != 0 ? MediaId(itemId, projectId) : MediaId(0, 0);
}

MediaObjectPtr Project::getItem(int index) const
{
    const ScopedLock sl(itemLock);
    return MediaObjectPtr(items[index]);
}

int Project::indexOfItem(const MediaId& id) const
{
    if (id.getProjectId() != projectId)
        return -1;

    const ScopedLock sl(itemLock);
    for (int i = itemIds.size(); --i >= 0;)
        if (itemIds[i] == id.getItemId())
            return i;

    return -1;
}

MediaObjectPtr Project::getItemForId(const MediaId& id) const
{
    const ScopedLock sl(itemLock);
    for (int i = itemIds.size(); --i >= 0;)
        if (itemIds[i] == id.getItemId())
            return MediaObjectPtr(items[i]);

    return MediaObjectPtr();
}

MediaObjectPtr Project::findItemForFile(const File& file) const
{
    const ScopedLock sl(itemLock);
    for (int i = items.size(); --i >= 0;)
        if (auto* item = items[i])
            if (item->refersToFile(file))
                return MediaObjectPtr(item);

    return MediaObjectPtr();
}

MediaId Project::createNewMediaId() const { return MediaId(projectId); }

bool Project::removeItem(const MediaId& id, bool deleteFile)
{
    if (projectId == 0 || readOnly)
        return false;

    const int index = indexOfItem(id);
    if (index < 0)
        return false;

    const MediaObjectPtr item(items[index]);
    if (mainWindow != nullptr)
        mainWindow->refreshPropertiesIfShowing(item.get());

    if (deleteFile && item != nullptr && !item->deleteSourceFile())
        return false;

    {
        const ScopedLock sl(itemLock);
        const int now = itemIds.indexOf(id.getItemId());
        if (now >= 0)
        {
            itemIds.remove(now);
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

    const MediaId id(createNewMediaId());
    MediaObjectPtr item(new MediaObject(id, itemType, itemName, String(), description));
    {
        const ScopedLock sl(itemLock);
        itemIds.insert(insertAtStart ? 0 : -1, id.getItemId());
        items.insert(insertAtStart ? 0 : -1, item.get());
    }

    item->setFile(file);
    item->readDetails();
    changed();
    return item;
}

MediaObjectPtr Project::addItemWithFilePath(const String& filePath, const String& type, const String& itemName,
                                            const String& description, const MediaId& id)
{
    MediaObjectPtr item(new MediaObject(id, type, itemName, filePath, description));

    const ScopedLock sl(itemLock);
    itemIds.add(id.getItemId());
    items.add(item.get());
    return item;
}

String Project::getSelectableDescription() { return readOnly ? "read-only project" : "project"; }

PropertySet Project::getPropertyList(const Array<Selectable*>& selection) { return PropertySet("project", selection); }
