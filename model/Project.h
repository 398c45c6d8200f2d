#pragma once

#include "library/core/File.h"
#include "library/core/InputStream.h"
#include "library/core/OutputStream.h"
#include "library/core/Mutex.h"
#include "library/core/RefCountedArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/StringArray.h"
#include "model/MediaId.h"
#include "model/MediaObject.h"
#include "model/Selectable.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class SearchOperation;

/** The live object behind one project file: a named collection of media items
    that edits, clips and filters refer to by MediaId.

    The file ("BP01", the id, the offsets of the object index and the keyword
    index, named text blocks, one record per item, the object index, the
    keyword index) is read lazily: the header on opening, the object index on
    the first item query, each record when its item is first asked for, the
    keyword index for a search.
*/
class Project : public VOKA::ReferenceCountedObject, public Selectable, public SelectableClass
{
public:
    explicit Project(const VOKA::File& projectFile);
    /** Saves first. */
    ~Project() override;

    /** Reads the header, or makes a new project and writes its first file.
        An existing file whose header does not read is never written: the
        project comes up read-only with a new id and the default texts. */
    void open();
    /** Saves, then forgets the items, which the next use reads again. */
    void unload();

    /** Writes the whole project beside the file and renames it over the file;
        true when the file holds every change. The old file stays when
        anything fails, and the project stays changed. */
    bool save();
    /** Writes a complete project file; false when a write failed. */
    bool writeToStream(VOKA::OutputStream& out);
    /** Reads the magic, the fixed fields and the named blocks. */
    bool readHeader(VOKA::InputStream& in);
    void loadIndex();
    void loadItem(int index);
    void loadAllItems();
    /** Runs the query over the keyword index as last saved, appending the ids
        it yields. On the message thread the project is saved first. */
    void searchKeywords(VOKA::Array<MediaId>& results, const SearchOperation& query);

    bool hasChangedSinceSaved() const noexcept { return hasChanged.load(); }
    /** Marks the project as needing a save and tells its listeners. */
    void changed() override;

    /** A new id below 999 999; marks the project changed. */
    void createNewProjectId();

    VOKA::String getDescription() const;
    /** Keeps at most 512 characters. */
    void setDescription(const VOKA::String& text);
    VOKA::String getCategory() const;
    /** Keeps at most 64 characters. */
    void setCategory(const VOKA::String& text);
    /** Any named block, compared ignoring case; setting does not mark the project changed. */
    VOKA::String getDataBlockText(const VOKA::String& blockName) const;
    void setDataBlockText(const VOKA::String& blockName, const VOKA::String& text);
    VOKA::StringArray getDataBlockNames() const;

    /** Moves an item; a target past the end puts it last. */
    void moveItem(int fromIndex, int toIndex);
    /** Columns: 0 name, 1 description, 2 type then name, 3 length. */
    void sortItems(int column, bool forwards);
    /** A new, empty edit file in the project's folder as a new edit item
        named "new edit #n", put first; null when the project refuses it. */
    MediaObjectPtr createNewEdit();
    /** Points every edit item's clips and filters that use the old project at
        this project's items of the same ids. */
    void redirectEditReferences(int oldProjectId, int newProjectId);
    /** Shows in the media list the items that no edit of the project uses. */
    void findOrphans();

    /** Appends every item's id, in list order. */
    void getAllItemIds(VOKA::Array<MediaId>& ids);

    /** A project with id 0 is not valid. */
    bool isValid() const noexcept { return projectId != 0; }
    bool isReadOnly() const noexcept { return readOnly; }
    /** The file was there but did not read as a project: it is shown empty and
        read-only, so that nothing ever writes over it. */
    bool couldNotBeRead() const noexcept { return unreadable; }
    int getProjectId() const noexcept { return projectId; }
    void setProjectId(int newId);

    VOKA::String getName() const;
    /** Keeps at most 64 characters; the project list is refreshed. */
    void setName(const VOKA::String& newName);

    VOKA::File getProjectFile() const { return projectFile; }
    VOKA::File getProjectDirectory() const { return projectFile.getParentDirectory(); }

    int getNumItems() const;
    /** The null id outside the list. */
    MediaId getItemId(int index) const;
    MediaObjectPtr getItem(int index) const;
    /** Whether the item's record has been read yet (records are read on first use). */
    bool isItemInMemory(int index) const;
    /** -1 when the id belongs to another project or is not listed. */
    int indexOfItem(const MediaId& id) const;
    /** The item with that item id (the project half is not compared), or null. */
    MediaObjectPtr getItemForId(const MediaId& id) const;

    /** The last item whose file is that file, or null. */
    MediaObjectPtr findItemForFile(const VOKA::File& file) const;

    /** The item for the file: an existing one of the same type, or a new one
        with a new id, put first or last. Null while the project is invalid
        or read-only. */
    MediaObjectPtr createNewItem(const VOKA::File& file, const VOKA::String& type, const VOKA::String& name,
                                 const VOKA::String& description, bool insertAtStart);

    /** A new unique item id in this project. */
    MediaId createNewItemId() const;
    /** Takes the item out, deleting its file when asked; false, keeping the
        item, when the project is invalid or read-only, has no such item, or
        the file could not be deleted. */
    bool removeItem(const MediaId& id, bool deleteFile);

    /** Appends an item that keeps the given id and the path text as passed. */
    MediaObjectPtr addItemWithFilePath(const VOKA::String& filePath, const VOKA::String& type, const VOKA::String& name,
                                       const VOKA::String& description, const MediaId& id);

    //==============================================================================
    // Importing outside files as items

    /** The menu of import choices: a file, and when offered every file of a
        folder; with skipMenu the file choice is taken at once. New items are
        appended to results. A read-only project refuses with a bubble. */
    void showImportMenu(VOKA::RefCountedArray<MediaObject>& results, bool offerFolderAndArchive, bool skipMenu);
    /** Asks for one audio or MIDI file and imports it. */
    void importFileWithChooser(VOKA::RefCountedArray<MediaObject>& results);
    /** Every path that names an existing file (dropped files), as one batch. */
    void importFiles(const VOKA::StringArray& paths, VOKA::RefCountedArray<MediaObject>& results);
    /** One file as a "wave", "midi" or "edit" item at the top of the list, or
        null for any other file. A file on a removable or network disk may
        first be copied into the project's folder, which replaces file; once a
        copy was tried, copyWithoutAsking is set for the rest of the batch.
        An audio file that does not read is refused, its copy removed, and
        with reportUnreadable the user is told. */
    MediaObjectPtr importFile(VOKA::File& file, bool offerLocalCopy, bool& copyWithoutAsking,
                              bool reportUnreadable = true);

    /** Asks for an archive and unpacks it into this project. */
    void importArchive();
    /** Extracts the archive into the project's folder and merges the project
        files it wrote; a project file already there is never replaced.
        False when nothing was merged because of an error or a stop. */
    bool unpackArchive(const VOKA::File& archive);
    /** Copies the items of another project file into this one: an item id
        already taken gets a new one (its edits follow), and a stored path
        that leads out of this project's folder becomes the file's name. */
    void mergeProjectFile(const VOKA::File& otherProjectFile);
    /** As above; an item whose file is named renamedFrom[i] uses the file
        renamedTo[i] of this project's folder instead. */
    void mergeProjectFile(const VOKA::File& otherProjectFile, const VOKA::StringArray& renamedFrom,
                          const VOKA::StringArray& renamedTo);

    //==============================================================================
    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override;
    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    /** Limits of the format that a reader enforces. */
    static constexpr int maxBlockSize = 65535;
    static constexpr int maxIndexEntries = 19999;

private:
    int projectId = 0;
    VOKA::StringArray blockNames;
    std::vector<std::string> blocks; // parallel to blockNames
    VOKA::Mutex itemLock, blockLock;
    bool indexLoaded = true;
    std::unique_ptr<VOKA::InputStream> reader;
    VOKA::Array<int> itemIds;
    VOKA::Array<int> recordOffsets;
    VOKA::RefCountedArray<MediaObject> items;
    int objectIndexOffset = 0, keywordIndexOffset = 0;
    VOKA::File projectFile;
    bool readOnly = false;
    bool unreadable = false;
    std::atomic<bool> hasChanged { false };

    VOKA::InputStream* getReader();
    void closeReader();
    void setBlockText(const VOKA::String& blockName, const VOKA::String& text, int maxChars);
};

using ProjectPtr = VOKA::ReferencePtr<Project>;

/** Orders items for Project::sortItems: by name, description, type then name,
    or length; empty entries first. */
struct ProjectSorter
{
    int direction = 1;
    int column = 0;
    int compare(const MediaObject* a, const MediaObject* b) const;
};
