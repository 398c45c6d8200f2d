#pragma once

#include "library/core/File.h"
#include "library/core/Mutex.h"
#include "library/core/RefCountedArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/StringArray.h"
#include "model/MediaId.h"
#include "model/MediaObject.h"
#include "model/Selectable.h"

/** The live object behind one project file: a named collection of media items
    that edits, clips and filters refer to by MediaId.

    So far it holds its id, name and items in memory; reading and writing the
    project file come with the projects subsystem.
*/
class Project : public VOKA::ReferenceCountedObject, public Selectable, public SelectableClass
{
public:
    explicit Project(const VOKA::File& projectFile);
    ~Project() override;

    /** A project with id 0 is not valid. */
    bool isValid() const noexcept { return projectId != 0; }
    bool isReadOnly() const noexcept { return readOnly; }
    int getProjectId() const noexcept { return projectId; }
    void setProjectId(int newId);

    VOKA::String getName() const;
    /** Keeps at most 64 characters. */
    void setName(const VOKA::String& newName);

    VOKA::File getProjectFile() const { return projectFile; }
    VOKA::File getProjectDirectory() const { return projectFile.getParentDirectory(); }

    int getNumItems() const;
    /** The null id outside the list. */
    MediaId getItemId(int index) const;
    MediaObjectPtr getItem(int index) const;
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
    MediaId createNewMediaId() const;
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
        copy was tried, copyWithoutAsking is set for the rest of the batch. */
    MediaObjectPtr importFile(VOKA::File& file, bool offerLocalCopy, bool& copyWithoutAsking);

    //==============================================================================
    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override;
    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String&) override { return VOKA::String(); }
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    int projectId = 0;
    VOKA::String name;
    VOKA::File projectFile;
    bool readOnly = false;
    VOKA::Mutex itemLock;
    VOKA::Array<int> itemIds;
    VOKA::RefCountedArray<MediaObject> items;
};

using ProjectPtr = VOKA::ReferencePtr<Project>;
