#include "model/MediaObject.h"

#include "library/audio/MidiFile.h"
#include "library/core/FileInputStream.h"
#include "library/core/Mutex.h"
#include "misc/AppSettings.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "platform/launch/Launcher.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"

#include <cmath>
#include <memory>

using namespace VOKA;

MediaObject::MediaObject(const MediaId& itemId, const String& itemType, const String& itemName, const String& path,
                         const String& itemDescription)
    : type(itemType), name(itemName), description(itemDescription), filePath(path), id(itemId)
{}

MediaObject::~MediaObject() = default;

void MediaObject::setName(const String& newName)
{
    if (newName != name)
    {
        name = newName;
        changed();
    }
}

File MediaObject::getFile() const
{
    if (filePath.isEmpty())
        return File::nonexistent;

    if (auto project = getProject())
        return project->getProjectDirectory().getChildFile(filePath);

    return File(filePath);
}

void MediaObject::setFile(const File& file)
{
    String path(file.fullPath);
    if (auto project = getProject())
    {
        const File folder(project->getProjectDirectory());
        if (file.isAChildOf(folder))
            path = file.getRelativePathFrom(folder);
    }

    if (path != filePath)
    {
        filePath = path;
        changed();
    }
}

bool MediaObject::refersToFile(const File& file) const { return filePath.isNotEmpty() && getFile() == file; }

void MediaObject::copyNameAndDescriptionFrom(const MediaObject& other)
{
    name = other.name;
    description = other.description;
    changed();
}

void MediaObject::setLength(double seconds)
{
    if (std::abs(seconds - length) > 0.001)
    {
        length = seconds;
        changed();
    }
}

void MediaObject::readDetails()
{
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
            midi.convertTicksToSeconds();
            newLength = midi.getLastTimestamp();
        }
    }

    // a file that could not be read must not wipe a length known before
    if (std::isfinite(newLength) && newLength > 0.001 && std::abs(newLength - length) > 0.001)
    {
        length = newLength;
        changed();
    }
}

bool MediaObject::deleteSourceFile()
{
    const File file(getFile());
    if (!file.exists())
        return true;

    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(AudioFile(file, 0));
    return file.deleteFile();
}

void MediaObject::setMarkers(const Array<double>& sourceSeconds)
{
    if (auto project = getProject(); project != nullptr && project->isReadOnly())
        return;
    markers = sourceSeconds;
}

void MediaObject::openForEditing()
{
    if (type == "edit" && mainWindow != nullptr)
        mainWindow->showEdit(this);
}

void MediaObject::openInExternalEditor()
{
    const File file(getFile());
    if (type != "wave" || !file.existsAsFile())
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("couldn't find the wave file this clip refers to");
        return;
    }

    // The path goes as one argument of its own: no shell, and no splitting
    // of a path with blanks in it.
    const String editorPath(getAppSetting("audioEditor"));
    const File editor(editorPath);
    if (editorPath.isEmpty() || !editor.existsAsFile()
        || !platform::launch::startProgram(editor.fullPath.toCString(), { file.fullPath.toCString() }))
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("no valid wave editor applicaton has been selected");
    }
}

ReferencePtr<Project> MediaObject::getProject() const
{
    return ProjectManager::getInstance()->findProjectById(id.getProjectId());
}

SelectableClass* MediaObject::getSelectableClass() { return MediaSelectableClass::getInstance(); }

String MediaObject::getSelectableDescription() { return "media clip of type '" + type + "'"; }

void MediaObject::setPropertyValue(const String& propertyName, const String& value)
{
    if (propertyName == "name")
        setName(value);
}

String MediaObject::getPropertyValue(const String& propertyName)
{
    if (propertyName == "name")
        return name;

    return String();
}

//==============================================================================
namespace
{
Mutex mediaClassLock;
MediaSelectableClass* mediaClassInstance = nullptr;
} // namespace

MediaSelectableClass* MediaSelectableClass::getInstance()
{
    const ScopedLock sl(mediaClassLock);
    if (mediaClassInstance == nullptr)
        mediaClassInstance = new MediaSelectableClass();
    return mediaClassInstance;
}

MediaSelectableClass::MediaSelectableClass() : SelectableClass("Media Clip") {}

MediaSelectableClass::~MediaSelectableClass()
{
    const ScopedLock sl(mediaClassLock);
    if (mediaClassInstance == this)
        mediaClassInstance = nullptr;
}

PropertySet MediaSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet("Media Clip", items);
}

void MediaSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    auto clipSet = std::make_unique<XmlElement>("CLIPSET");
    for (auto* s : items)
    {
        auto* item = dynamic_cast<MediaObject*>(s);
        if (item == nullptr)
            continue;
        const String type(item->getType());
        if (!type.equalsIgnoreCase("wave") && !type.equalsIgnoreCase("midi"))
            continue;

        auto* clip = new XmlElement("CLIP");
        clip->setAttribute("name", item->getName());
        clip->setAttribute("type", type);
        clip->setAttribute("source", item->getMediaId().toString());
        clip->setAttribute("length", String::format("%.9g", item->getLength()));
        clipSet->appendChild(clip);
    }

    if (clipSet->getFirstChild() != nullptr)
        out.add(clipSet.release());
}
