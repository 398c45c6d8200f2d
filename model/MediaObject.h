#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/File.h"
#include "library/core/InputStream.h"
#include "library/core/OutputStream.h"
#include "library/core/StringArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "model/MediaHistory.h"
#include "model/MediaId.h"
#include "model/Selectable.h"

#include <functional>
#include <memory>
#include <mutex>

class Project;

/** One item of a project: an audio, MIDI or edit file with its name, a free
    description, the path of its file, its length and its marks. Projects and
    everyone who asked for an item hold counted references. */
class MediaObject : public Selectable, public VOKA::ReferenceCountedObject
{
public:
    /** The file path is relative to the project's folder, or absolute. */
    MediaObject(const MediaId& id, const VOKA::String& type, const VOKA::String& name, const VOKA::String& filePath,
                const VOKA::String& description);
    /** Reads one record of a project file into an item with that id. */
    MediaObject(const MediaId& id, VOKA::InputStream& in);
    ~MediaObject() override;

    /** Writes the record: name, type, whole description field and stored path,
        each with a zero byte, then the length as a little-endian double. */
    bool writeToStream(VOKA::OutputStream& out) const;

    const MediaId& getMediaId() const noexcept { return id; }
    /** "wave", "midi" or "edit". */
    VOKA::String getType() const { return type; }
    VOKA::String getName() const { return name; }
    /** Renames the item when the name differs. */
    void setName(const VOKA::String& newName);
    bool isEdit() const { return type == "edit"; }
    /** The visible description: the field up to its first "|". */
    VOKA::String getDescription() const;
    /** The whole field, with its metadata tail. */
    VOKA::String getFullDescription() const { return description; }
    /** Stores the text without any "|", keeping the metadata tail. */
    void setDescription(const VOKA::String& text);
    VOKA::String getStoredFilePath() const { return filePath; }

    /** The item's existing file, resolved against its project's folder (an
        Ogg file beside a lost WAV or AIFF counts); the empty file when none
        can be found. A file found once is remembered until setFile. */
    VOKA::File getFile() const;
    /** The project folder's child at the stored path, whether it exists or
        not: where the item's file belongs. */
    VOKA::File getStoredFile() const;
    /** The name of the stored file, without any existence test. */
    VOKA::String getFileName() const { return getStoredFile().getFileName(); }
    /** How the item's material came to be; empty when nothing was stored. */
    MediaHistory getHistory() const { return MediaHistory(getMetadataValue("history")); }
    /** Stored under the metadata key "history". */
    void setHistory(const MediaHistory& lines) { setMetadataValue("history", lines.toString()); }

    /** The value stored under the key (case-sensitive), or the empty text. */
    VOKA::String getMetadataValue(const VOKA::String& key) const;
    /** Sets, replaces or (with the empty text) removes the pair; nothing
        without a loaded project or on a read-only one. */
    void setMetadataValue(const VOKA::String& key, const VOKA::String& value);

    /** The "cats" value split at white space, quoted labels kept whole. */
    VOKA::StringArray getCategories() const;
    void setCategories(const VOKA::String& text);

    /** Appends the words of the name, of the visible description, then the categories. */
    void getKeywords(VOKA::StringArray& words) const;
    /** Calls visit (chars, length) for each word getKeywords appends, in its
        order, without making a string of each. */
    void forEachKeyword(const std::function<void(const char*, int)>& visit) const;

    /** Points the item at the file, so every user of the item follows; stored
        relative to the project's folder when it lies inside it. Nothing
        without a loaded project. The open edit re-reads its sources, unless
        the item is brand new (tellOpenEdit false): no clip plays it yet, and
        telling the edit would mark it changed when the user changed nothing. */
    void setFile(const VOKA::File& file, bool tellOpenEdit = true);
    bool refersToFile(const VOKA::File& file) const;

    /** Takes the other item's name and its whole description. */
    void copyNameAndDescriptionFrom(const MediaObject& other);

    double getLength() const noexcept { return length; }
    /** Stores the length when it differs by more than 0.001 s, and tells listeners. */
    void setLength(double seconds);

    /** Reads the length of an audio or MIDI file; a file that gives none
        leaves the stored length. Edit items keep theirs. */
    void readDetails();
    /** Copies [start, start + length) seconds of an audio item, or a whole edit
        file, to destination; written names the file made (which an audio
        format may change). MIDI items copy nothing and answer false. */
    bool copySourceSection(VOKA::File& destination, VOKA::File& written, double start, double length);
    /** Whether the local copy kept of a file on a slow volume is out of date. */
    bool isCachedCopyOutOfDate() const;
    void updateCachedCopy();

    /** Deletes the item's file after letting go of every reader of it; true
        when it is gone or there was none. */
    bool deleteSourceFile();

    /** Times in seconds kept with the item, under the metadata key "marks". */
    VOKA::Array<double> getMarks() const;
    /** Nothing without a loaded project or on a read-only one; the project is
        marked changed without telling its listeners. */
    void setMarks(const VOKA::Array<double>& sourceSeconds);

    /** Starts the external audio editor (the setting "audioEditor") on the
        item's file, which it gets as one argument, minimising the main window
        first when "minimiseOnExtEditor" is on; an error bubble when the item
        is not an existing audio file or no editor can be started. */
    void launchExternalEditor();

    /** A new item in the same project for a copy of the file beside it,
        named "copy of ..." free among the project's names; null when the
        project is read-only or the file could not be copied. */
    VOKA::ReferencePtr<MediaObject> createCopy();
    /** Asks for a new name and renames the file on disk (its extension kept). */
    void renameFile();
    /** Lets the user browse for a file, or search a folder tree for one of
        the stored name, and points the item at it. */
    void findMissingFile();
    /** The audio item's menu: copy, basic operations, opening, and the
        minimise-on-external-editor setting. */
    void showAudioFileMenu();
    /** Lists every item an edit item's clips and filters use in the main
        window's media list. */
    void findReferencedMaterial();

    /** Opens the item where it is edited: an edit item on the main window's
        edit screen. Other items have no editor of their own yet. */
    void openForEditing();

    /** Moves the id's project half from the old project to the new one; an
        edit item's clips and filters that use the old project follow. Only
        a file that reads as an edit document is rewritten; none is created. */
    void changeProjectId(int oldProjectId, int newProjectId);
    /** For an edit item: its clips and filters that use the old project use
        the new one; the file is saved only when it is an edit document. */
    void redirectEditSources(int oldProjectId, int newProjectId);

    /** The owning project, while it is loaded. */
    VOKA::ReferencePtr<Project> getProject() const;
    /** The owning project's name, or the empty text. */
    VOKA::String getProjectName() const;
    /** True when the project is not loaded or no longer holds this item. */
    bool isDeleted() const;

    //==============================================================================
    SelectableClass* getSelectableClass() override;
    /** "media clip of type 'wave'" */
    VOKA::String getSelectableDescription() override;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;

private:
    void importExternalFiles(const VOKA::String& title);

    VOKA::String type, name, description, filePath;
    // getFile is asked from task threads as well as the message thread
    mutable std::mutex fileCacheLock;
    mutable std::unique_ptr<VOKA::File> resolvedFile;
    double length = 0.0;
    MediaId id;

public:
    /** The item's change notification, then the owning project's. */
    void notifyChanged();
};

using MediaObjectPtr = VOKA::ReferencePtr<MediaObject>;

/** The class of project items in a selection, named "Media Clip". */
class MediaSelectableClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    static MediaSelectableClass* getInstance();
    ~MediaSelectableClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    /** "delete" deletes the selection, "delete source file" the items' files;
        anything else goes to each item. */
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    /** Asks, then removes the items from their projects, with their files
        when the user says so; nothing as part of a cut. */
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    /** One CLIPSET with a CLIP entry per wave or MIDI item; edit items are never copied. */
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;

    /** The paths one a line, the first twenty and how many more. */
    static VOKA::String describeFiles(const VOKA::StringArray& paths);

private:
    MediaSelectableClass();
    void deleteSourceFiles(const VOKA::Array<Selectable*>& items);
};
