/*
 * Keeps one project item's fields, its file on disk and its owning project in step. The stored
 * path is resolved to a real file on demand and a hit is remembered under a lock, while changes to
 * the fields usually end in notifyChanged, which tells the item's listeners and then the project.
 * Categories, marks and history share the description field: they sit behind its first "|", and
 * are parsed out and written back as a whole. The project is looked up by id when needed, so much
 * of the code has to cope with its not being loaded.
 */
#include "model/MediaObject.h"

#include "library/audio/MidiFile.h"
#include "library/core/FileInputStream.h"
#include "library/core/MessageManager.h"
#include "library/core/Mutex.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/Log.h"
#include "model/Edit.h"
#include "model/Exportable.h"
#include "model/KeywordIndex.h"
#include "playback/TransportControl.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "platform/launch/Launcher.h"
#include "ui/MainWindow.h"
#include "ui/MediaPreviewComponent.h"
#include "ui/PropertySet.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>

using namespace VOKA;

MediaObject::MediaObject(const MediaId& itemId, const String& itemType, const String& itemName, const String& path,
                         const String& itemDescription)
    : type(itemType), name(itemName), description(itemDescription), filePath(path), id(itemId)
{}

MediaObject::MediaObject(const MediaId& itemId, InputStream& in) : id(itemId)
{
    // The record carries no field names, so this order must match writeToStream exactly.
    name = in.readString();
    type = in.readString();
    description = in.readString();
    filePath = in.readString();
    length = in.readDouble();
    // A NaN kept here would make the difference tests in setLength and readDetails false for good,
    // so no later length could replace it.
    if (!std::isfinite(length) || length < 0.0)
        length = 0.0;
}

MediaObject::~MediaObject() = default;

bool MediaObject::writeToStream(OutputStream& out) const
{
    // Writing stops at the first string or number that fails, which leaves a partial record in the
    // stream and answers false.
    return out.writeString(name) && out.writeString(type) && out.writeString(description) && out.writeString(filePath)
           && out.writeDouble(length);
}

void MediaObject::notifyChanged()
{
    changed();
    if (auto project = getProject())
        project->changed();
}

String MediaObject::getDescription() const
{
    return description.substring(0, description.indexOfChar('|') >= 0 ? description.indexOfChar('|')
                                                                      : description.length());
}

void MediaObject::setDescription(const String& text)
{
    // The first bar starts the metadata, so a typed "a|b" is stored as "ab". Comparing after this
    // step means that adding nothing but bars is no change.
    const String visible(text.removeChars("|"));
    if (visible == getDescription())
        return;
    const int bar = description.indexOfChar('|');
    // The kept part begins with the bar itself, so the tail needs no rebuilding.
    description = bar >= 0 ? visible + description.substring(bar) : visible;
    notifyChanged();
}

//==============================================================================
namespace
{
// The key and value pairs behind the first bar of a description, as two arrays that share their
// indexes. "Drums|cats|loop|marks|1 2" gives cats = "loop" and marks = "1 2", and tail() turns
// them back into "|cats|loop|marks|1 2". The visible text "Drums" is not kept here, so the caller
// has to put it in front again.
struct MediaMetadata
{
    StringArray keys, values;

    // A bar inside a key or value is stored as this marker, since a real one would end the field
    // early.
    static String decode(const String& s) { return s.replaceAll("[[slash]]", "|", true); }
    static String encode(const String& s) { return s.replaceAll("|", "[[slash]]", true); }

    explicit MediaMetadata(const String& field)
    {
        const int bar = field.indexOfChar('|');
        if (bar < 0)
            return;
        const std::string rest(field.substring(bar + 1).toCString());
        size_t pos = 0;
        while (pos <= rest.size())
        {
            const size_t keyEnd = rest.find('|', pos);
            if (keyEnd == std::string::npos)
                break; // a key without its value is dropped
            // The last value has no bar after it, so the end is capped at the text's length. For
            // "cats|loop" the key ends at 4 and the value at 9, and the next position, 10, ends
            // the loop.
            const size_t valueEnd = std::min(rest.find('|', keyEnd + 1), rest.size());
            set(decode(rest.substr(pos, keyEnd - pos).c_str()),
                decode(rest.substr(keyEnd + 1, valueEnd - keyEnd - 1).c_str()));
            pos = valueEnd + 1;
        }
    }

    String get(const String& key) const
    {
        const int i = keys.indexOf(key);
        return i >= 0 ? values[i] : String();
    }

    // An empty value removes the pair, so an absent key and an empty value read the same. The
    // parser stores through here too: of two equal keys the later one wins, in the place of the
    // first.
    void set(const String& key, const String& value)
    {
        const int i = keys.indexOf(key);
        if (value.isEmpty())
        {
            if (i >= 0)
            {
                // Both arrays must lose the same index, or the later keys would be paired with the
                // wrong values.
                keys.remove(i);
                values.remove(i);
            }
        }
        else if (i >= 0)
            values.set(i, value);
        else
        {
            keys.add(key);
            values.add(value);
        }
    }

    String tail() const
    {
        String s("|");
        for (int i = 0; i < keys.size(); ++i)
        {
            if (i > 0)
                s << "|";
            s << encode(keys[i]) << "|" << encode(values[i]);
        }
        return s;
    }
};
} // namespace

// The whole tail is parsed again on each call, so code that needs a value repeatedly does better
// to keep it.
String MediaObject::getMetadataValue(const String& key) const { return MediaMetadata(description).get(key); }

void MediaObject::setMetadataValue(const String& key, const String& value)
{
    auto project = getProject();
    if (project == nullptr || project->isReadOnly())
        return;

    MediaMetadata meta(description);
    // Storing the value already there stops here, so it neither rewrites the field nor marks the
    // project as changed.
    if (meta.get(key) == value)
        return;
    meta.set(key, value);
    // getDescription gives just the text before the bar, so the new tail replaces the old one
    // entirely and the visible text stays as it was.
    description = getDescription() + meta.tail();
    notifyChanged();
}

StringArray MediaObject::getCategories() const
{
    StringArray cats;
    cats.tokenise(getMetadataValue("cats").toCString(), true);

    cats.removeBlank(false);
    return cats;
}

void MediaObject::setCategories(const String& text)
{
    setMetadataValue("cats", text);
    notifyChanged();
}

void MediaObject::getKeywords(StringArray& words) const
{
    forEachKeyword([&words](const char* word, int length) { words.add(String(word, length)); });
}

void MediaObject::forEachKeyword(const std::function<void(const char*, int)>& visit) const
{
    KeywordIndex::forEachWord(name.toCString(), nullptr, visit);
    // the visible description ends at the first bar, where the metadata begins
    const char* text = description.toCString();
    const char* bar = std::strchr(text, '|');
    KeywordIndex::forEachWord(text, bar, visit);
    if (bar == nullptr)
        return; // no metadata, so no categories

    // This parses the metadata, a cost that items without a bar are spared by the return above.
    const StringArray categories(getCategories());
    for (int i = 0; i < categories.size(); ++i)
        visit(categories[i].toCString(), (int) std::strlen(categories[i].toCString()));
    // A category holding blanks is indexed as one word with them dropped,
    // while a search splits its text into words at the blanks, so the
    // category's name as the user sees it would find nothing: the pieces
    // between its blanks go in as well.
    for (int i = 0; i < categories.size(); ++i)
    {
        StringArray parts;
        parts.tokenise(categories[i].toCString(), " \t\r\n", "");
        parts.removeBlank(false);
        // A category without blanks is a single part and was visited whole above, so it is not
        // visited twice. "drum loop" goes in here as "drum" and "loop".
        if (parts.size() > 1)
            for (int j = 0; j < parts.size(); ++j)
                visit(parts[j].toCString(), (int) std::strlen(parts[j].toCString()));
    }
}

void MediaObject::setName(const String& newName)
{
    if (newName != name)
    {
        name = newName;
        // an open edit's tab shows its item's name
        if (mainWindow != nullptr)
            mainWindow->updateTabs();
        notifyChanged();
    }
}

File MediaObject::getStoredFile() const
{
    if (filePath.isEmpty())
        return File::nonexistent;
    const auto project = getProject();
    // Without a loaded project there is no folder to resolve against, so the path is taken as it
    // stands, which suits an absolute one.
    return project != nullptr ? project->getProjectDirectory().getChildFile(filePath) : File(filePath);
}

File MediaObject::getFile() const
{
    {
        const std::lock_guard<std::mutex> sl(fileCacheLock);
        // A remembered file is answered without another disk test, so it may have gone since.
        // Callers that depend on it, such as openForEditing, test for it themselves.
        if (resolvedFile != nullptr)
            return *resolvedFile;
    }

    File file(getStoredFile());
    if (file != File::nonexistent && !file.existsAsFile() && isWavOrAiffFile(file))
    {
        // a library may have been compressed after its items were made
        const File ogg(file.withFileExtension("ogg"));
        // Only the answer changes to the Ogg file: a lost "take.wav" resolves to "take.ogg" while
        // the stored path still names the WAV.
        if (ogg.existsAsFile())
            file = ogg;
    }

    // A file not found is looked for again next time, so one that comes
    // back (a disk plugged in) is found without a restart.
    if (file == File::nonexistent || !file.existsAsFile())
        return File::nonexistent;

    // The lock is taken again just for storing, so no thread waits on another's disk access. Two
    // threads may both resolve the file, and the later result is kept.
    const std::lock_guard<std::mutex> sl(fileCacheLock);
    resolvedFile = std::make_unique<File>(file);
    return file;
}

void MediaObject::setFile(const File& file, bool tellOpenEdit)
{
    auto project = getProject();
    if (project == nullptr)
        return;

    String path(file.fullPath);
    const File folder(project->getProjectDirectory());
    // A relative path lets the project's folder be moved together with its files. A file outside
    // it keeps its full path.
    if (file.isAChildOf(folder))
        path = file.getRelativePathFrom(folder);

    {
        // Without this getFile would go on answering the old file. The lock ends with the block
        // because notifyChanged may reach a listener that calls getFile, and one thread cannot
        // lock a std::mutex twice.
        const std::lock_guard<std::mutex> sl(fileCacheLock);
        resolvedFile.reset();
    }
    filePath = path;
    notifyChanged();

    // The open edit plays from the old file until it is told; items made by
    // a task thread (an import) are new, and no clip uses them yet.
    auto* messages = MessageManager::getInstanceIfExists();
    if (tellOpenEdit && mainWindow != nullptr && !mainWindow->isModalTaskRunning() && messages != nullptr
        && messages->onMessageThread())
        if (auto* edit = mainWindow->getCurrentEdit())
        {
            edit->sourceMediaChanged();
            edit->markAsChanged(true, true);
        }
}

bool MediaObject::refersToFile(const File& file) const
{
    if (file == File::nonexistent)
        return false; // what every lost file resolves to
    {
        // The lock must be released before the last line, where getFile takes it itself.
        const std::lock_guard<std::mutex> sl(fileCacheLock);
        if (resolvedFile != nullptr)
            return *resolvedFile == file;
    }
    // resolving touches the disk: only for a name that could match
    return filePath.isNotEmpty() && filePath.endsWithIgnoreCase(file.getFileName()) && getFile() == file;
}

void MediaObject::copyNameAndDescriptionFrom(const MediaObject& other)
{
    name = other.name;
    description = other.description;
    // This sends the item's own notification without the project's, unlike notifyChanged.
    changed();
}

void MediaObject::setLength(double seconds)
{
    // Tiny differences, such as 10.0004 against 10, are dropped so that they do not mark the
    // project as changed.
    if (std::abs(seconds - length) > 0.001)
    {
        length = seconds;
        notifyChanged();
    }
}

void MediaObject::readDetails()
{
    // Zero stands for "nothing read". An edit item takes neither branch below, so it ends with
    // zero and keeps its stored length.
    double newLength = 0.0;
    const File file(getFile());
    if (type.equalsIgnoreCase("wave"))
    {
        newLength = AudioFile(file, 0).getLength();
    }
    else if (type.equalsIgnoreCase("midi"))
    {
        MidiFile midi;
        auto in = file.createInputStream();
        if (in != nullptr && midi.readFrom(*in))
        {
            // Timestamps are in ticks until this call, so it has to come before the last one is
            // read as a length.
            midi.convertTicksToSeconds();
            newLength = midi.getLastTimestamp();
        }
    }

    // a file that could not be read must not wipe a length known before
    if (std::isfinite(newLength) && newLength > 0.001 && std::abs(newLength - length) > 0.001)
    {
        length = newLength;
        notifyChanged();
    }
}

bool MediaObject::copySourceSection(File& destination, File& written, double start, double sectionLength)
{
    // Set first so that the caller has a name whatever happens. Only the audio branch passes it on
    // to be changed.
    written = destination;
    if (type == "wave")
        return AudioFile(getFile(), 0).copySection(destination, written, start, sectionLength);
    // An edit is copied as a whole file, so the start and length are ignored.
    if (isEdit())
        return getFile().copyFileTo(destination);
    return false;
}

bool MediaObject::isCachedCopyOutOfDate() const
{
    const File file(getFile());
    // A file that cannot be found answers false, as there is nothing to refresh the copy from.
    return file.existsAsFile() && AudioFile(file, 0).isLocalCopyOutOfDate();
}

void MediaObject::updateCachedCopy() { AudioFile(getFile(), 0).updateLocalCopy(); }

bool MediaObject::deleteSourceFile()
{
    // whatever sits at the stored place (a folder, say) is no file that is gone
    File file(getFile());
    // getFile gives the same empty answer for a missing file and for a folder in its place. The
    // stored path tells them apart: nothing there counts as success, while anything that exists
    // goes on to be deleted.
    if (file == File::nonexistent)
        file = getStoredFile();
    if (!file.exists())
        return true;

    // nothing may be playing or holding the file while it goes
    TransportControl::getInstance()->stop(false, true);
    if (mainWindow != nullptr)
        mainWindow->releaseAudioFile(file);

    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(AudioFile(file, 0));
    // The item stays in its project and keeps its stored path, whether or not the deletion works.
    return file.deleteFile();
}

Array<double> MediaObject::getMarks() const
{
    Array<double> marks;
    StringArray words;
    words.tokenise(getMetadataValue("marks").toCString(), true);
    // A blank word would otherwise be read as a mark at 0 seconds.
    for (int i = 0; i < words.size(); ++i)
        if (words[i].trim().isNotEmpty())
            marks.add(words[i].toDouble());
    return marks;
}

void MediaObject::setMarks(const Array<double>& sourceSeconds)
{
    auto project = getProject();
    // setMetadataValue makes the same test, but the project is used directly below and must not be
    // null.
    if (project == nullptr || project->isReadOnly())
        return;

    String text;
    // Nine significant digits are kept, so 123.4567891 is stored as 123.456789.
    for (auto t : sourceSeconds)
        text << String::format("%.9g", t) << " ";

    // Moving marks is saved with the project but is no edit anyone needs to
    // see. A change already waiting to go out is someone else's: it stays.
    const bool otherChangePending = project->isChangePending();
    // The pending state has to be read before this call, which raises a change of its own through
    // notifyChanged. An empty list gives an empty text, which removes the "marks" pair altogether.
    setMetadataValue("marks", text.trimEnd());
    if (!otherChangePending)
        project->cancelPendingChange();
}

void MediaObject::openForEditing()
{
    if (!isEdit())
    {
        MediaPreviewComponent::playFirstPreview();
        return;
    }

    // Set before the file is looked for, so an attempt that fails below counts as well.
    setAppSettingBool("hasEverOpenedAnEdit", true);
    if (!getFile().existsAsFile())
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("Can't find the source file for this edit");
        return;
    }

    ProjectManager::getInstance()->saveAllProjects();
    if (mainWindow != nullptr)
        mainWindow->showEdit(this);
}

ReferencePtr<Project> MediaObject::getProject() const
{
    // Looking the project up each time, instead of keeping a pointer, means an item can outlive
    // its project. The counted reference holds the project for as long as the caller uses it.
    return ProjectManager::getInstance()->findProjectById(id.getProjectId());
}

String MediaObject::getProjectName() const
{
    const auto project = getProject();
    return project != nullptr ? project->getName() : String();
}

bool MediaObject::isDeleted() const
{
    const auto project = getProject();
    return project == nullptr || project->getItemForId(id) == nullptr;
}

SelectableClass* MediaObject::getSelectableClass() { return MediaSelectableClass::getInstance(); }

String MediaObject::getSelectableDescription() { return "media clip of type '" + type + "'"; }

//==============================================================================
namespace
{
// Re-pointing rewrites the item's file whatever it names: only a file that is
// already an edit document may be written, so an unpacked project cannot aim
// the save at any other file.
bool isEditDocument(const File& file)
{
    if (!file.existsAsFile())
        return false;
    // The whole document is parsed to see its root tag, so this costs as much as reading the
    // edit's XML. A file that does not parse gives no root and is refused.
    XmlParser parser(file);
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    return root != nullptr && root->matchesTag("EDIT");
}
} // namespace

void MediaObject::changeProjectId(int oldProjectId, int newProjectId)
{
    // An item of another project keeps its id, yet its sources are still redirected below. For the
    // item's own project the id changes first: "7f/1a2b" becomes "80/1a2b" when 7f turns into 80.
    // From then on getProject looks for the new id, so the project must be findable under it for a
    // relative path to resolve, unless the file is already remembered.
    if (id.getProjectId() == oldProjectId)
        id = MediaId(id.getItemId(), newProjectId);
    redirectEditSources(oldProjectId, newProjectId);
}

void MediaObject::redirectEditSources(int oldProjectId, int newProjectId)
{
    if (!isEdit() || !isEditDocument(getFile()))
        return;

    try
    {
        // This makes a counted reference to the item, so the caller must already hold one:
        // otherwise the count could fall back to zero and delete the item during this call.
        Edit edit(MediaObjectPtr(this));
        Array<Exportable*> parts;
        edit.getAllExportables(parts);
        for (auto* part : parts)
        {
            Array<MediaId> ids;
            Array<double> starts, lengths;
            part->addSourceSections(ids, starts, lengths);
            // The index i is the source's position in the list the part has just given. With 7f
            // turning into 80, a part using 7f/3 and 12/4 has only the first re-pointed, to 80/3,
            // and the shift of 0.0 leaves its timing alone.
            for (int i = 0; i < ids.size(); ++i)
                if (ids[i].getProjectId() == oldProjectId)
                    part->moveContentBy(i, MediaId(ids[i].getItemId(), newProjectId), 0.0);
        }
        // Saved once, after all parts are re-pointed, so an exception before this point skips the
        // save.
        edit.save(false, false, true);
    }
    catch (...)
    {
        // The failure is logged and goes no further, so the caller gets no sign of it, and an id
        // already changed by changeProjectId stays changed.
        logException("model/MediaObject", __LINE__);
    }
}
