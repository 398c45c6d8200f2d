/*
 * Gives audio and MIDI clips their shared behaviour: reading and writing the CLIP element, the
 * property rows, edits of position and speed, and the link from a source item to its file.
 * Position edits such as setStart, setLength and setOffset work out a start, length and offset and
 * pass them to setPosition. With undoable set, an edit becomes a command on the edit's undo
 * manager; without it, the fields change at once and the track and edit are told. The edit is
 * reached through the track, so a clip on no track has neither undo nor playback to rebuild.
 * KeptStateClip adds a store of attributes and children that its kind does not interpret, filled
 * on reading and written out again after the common ones.
 */
#include "model/Clip.h"

#include "filters/FilterList.h"
#include "library/graphics/GraphicsContext.h"
#include "midi/MidiClip.h"

#include "library/core/Mutex.h"
#include "library/core/OwningArray.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "library/core/UndoManager.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "model/ClipCommands.h"
#include "model/ClipEditing.h"
#include "model/Edit.h"
#include "model/ElementValues.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/Track.h"
#include "ui/PropertySet.h"
#include "ui/edit/StripComponent.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/WaveAudioClip.h"
#include "ui/FilePreviewComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

using namespace VOKA;

namespace
{
String toLowerHex(uint32 value)
{
    // Eight hex digits and the terminator are the most a 32-bit value needs, so 16 characters
    // cannot overflow.
    char text[16];
    std::snprintf(text, sizeof(text), "%x", (unsigned int) value);
    return String(text);
}

const int warningIcon = 2;
const int questionIcon = 3;

/** The existing "wave" item for the file, or a new one named after it that
    remembers where it came from; null when the project cannot take items. */
MediaObjectPtr findOrAddWaveItem(Project& project, const File& file)
{
    // Looked up before createNewItem, because afterwards an item that was already there could not
    // be told from a new one. Only a new item gets the import history, so an existing item's
    // history is not replaced.
    const auto existing = project.findItemForFile(file);
    auto item = project.createNewItem(file, "wave", file.getFileNameWithoutExtension(), String(), false);

    if (item != nullptr && item != existing)
    {
        MediaHistory history;
        history.addImportedFrom(file.fullPath);
        item->setHistory(history);
    }

    return item;
}

String toText(double value)
{
    return String(value, 0); // the "%.9g" text, without printf
}

bool sameIgnoringAsciiCase(const char* a, const char* b, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        // Setting bit 0x20 folds 'A' to 'a', but it also folds pairs that are not letters, such as
        // '[' (0x5b) and '{' (0x7b). The unsigned subtraction accepts only 'a' to 'z' after
        // folding, so those pairs still count as different. Both texts must hold at least length
        // characters, since no terminator is looked for.
        const unsigned char x = (unsigned char) a[i], y = (unsigned char) b[i];
        if (x != y && ((x | 0x20u) != (y | 0x20u) || (unsigned) ((x | 0x20u) - 'a') > (unsigned) ('z' - 'a')))
            return false;
    }
    return true;
}

/** The attributes every clip reads, found in one walk instead of a walk per
    name; the first of each name counts, matched ignoring ASCII case, as the
    element's own look-ups find them. */
struct ReadAttributes
{
    // These point into the element that was read, so they are valid only while it lives and its
    // attributes stay unchanged. A null pointer means the attribute is absent.
    const XmlAttribute *name = nullptr, *length = nullptr, *offset = nullptr, *speed = nullptr, *start = nullptr,
                       *source = nullptr, *colour = nullptr;

    explicit ReadAttributes(const XmlElement& e) noexcept
    {
        for (const auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
        {
            const char* n = a->name.toCString();
            const int size = a->name.length();
            const auto is = [n, size](const char* wanted) { return sameIgnoringAsciiCase(n, wanted, size); };
            const XmlAttribute** slot = nullptr;
            // Choosing by length first keeps the comparisons few and makes sure that the wanted
            // name is exactly size characters long, as sameIgnoringAsciiCase needs.
            switch (size)
            {
                case 4: slot = is("name") ? &name : nullptr; break;
                case 5: slot = is("start") ? &start : is("speed") ? &speed : nullptr; break;
                case 6:
                    slot = is("length")   ? &length
                           : is("offset") ? &offset
                           : is("source") ? &source
                           : is("colour") ? &colour
                                          : nullptr;
                    break;
                default: break;
            }
            // A slot that is already filled is left alone, which makes the first of two equal
            // names win.
            if (slot != nullptr && *slot == nullptr)
                *slot = a;
        }
    }
};

/** The attribute's number, or the default when it is absent or not finite. */
double finiteOr(const XmlAttribute* a, double defaultValue) noexcept
{
    if (a == nullptr)
        return defaultValue;
    const double value = ElementValues::parseNumber(a->value.toCString());
    // Text such as "nan" or "inf" would slip through or distort the clamps of the callers, so it
    // is replaced here.
    return std::isfinite(value) ? value : defaultValue;
}
} // namespace

//==============================================================================
Clip::Clip(const MediaId& id, const Colour& c) : AudioElement(id), colour(c) {}

Clip::~Clip() = default;

// Restores a live clip in place when one has the element's id, so that pointers to it stay good;
// its kind is then not checked against "type". Otherwise a new clip is made from "type", and an
// unknown type returns null before anything is restored.
ClipPtr Clip::createFromXml(const XmlElement& clipElement, Track* track, int projectId)
{
    const MediaId id(&clipElement, projectId);
    ClipPtr clip;

    if (auto* existing = dynamic_cast<Clip*>(AudioElement::findWithId(id)))
        clip = existing;
    else
    {
        // compared where it lies: a copy of a text read from a file takes a
        // heap block of its own, once for every clip
        const char* type = ElementValues::findText(clipElement, "type");
        // strcasecmp must not be given null, and the empty text matches neither kind, so a missing
        // type ends as an unknown one.
        if (type == nullptr)
            type = "";
        if (strcasecmp(type, "wave") == 0)
            clip = new WaveAudioClip(id);
        else if (strcasecmp(type, "midi") == 0)
            clip = new MidiClip(id, track);
        else
            return ClipPtr();
    }

    clip->restoreFromXml(&clipElement, track);
    return clip;
}

//==============================================================================
void Clip::restoreFromXml(const XmlElement* e, Track* owner)
{
    // The track is set before any value is read, because the steps below notify it. A null owner
    // leaves the clip on the track it already has.
    if (owner != nullptr)
        setTrack(owner);

    // Bad numbers are replaced or clamped and never make the restore fail: a length of -3 becomes
    // 0, a speed of 50 becomes 20 and a missing speed becomes 1. With a null element the fields
    // stay as they are.
    if (e != nullptr)
    {
        const ReadAttributes read(*e);
        if (read.name != nullptr)
            name = read.name->value;
        else
            name = String();
        // A file's numbers obey the bounds of setPosition: no clip ends after
        // the time line's limit, none starts before 0, no offset is negative.
        length = std::clamp(finiteOr(read.length, 0.0), 0.0, maximumEndTime);
        if (track != nullptr)
            track->clipLengthChanged(length);
        offset = std::max(finiteOr(read.offset, 0.0), 0.0);

        // A speed of 0 or below (or NaN) would divide the mapping by nothing;
        // any other value is kept as read so the file round-trips.
        speed = std::clamp(finiteOr(read.speed, 1.0), minimumSpeed, maximumSpeed);

        // The length must be final by now, because it sets the highest start: a clip of 600
        // seconds may start at 21000 at the latest. The track hears of a move only when the start
        // really differs.
        const double newStart = std::clamp(finiteOr(read.start, 0.0), 0.0, maximumEndTime - length);
        if (newStart != start)
        {
            start = newStart;
            if (track != nullptr)
                track->clipMoved(this);
        }

        // A missing source gives the id made from null. The file is looked up again only when the
        // id differs from the present one.
        const MediaId newSource(read.source != nullptr ? read.source->value.toCString() : nullptr);
        if (newSource != source)
        {
            source = newSource;
            sourceChanged();
        }

        const char* colourText = read.colour != nullptr ? read.colour->value.toCString() : nullptr;
        // The text is read as hex and cut to 32 bits. Missing or unreadable text gives 0, which
        // leaves the present colour alone. Otherwise only the lower 24 bits are used and the alpha
        // comes from the default colour: "80112233" with a default alpha of ff becomes ff112233.
        const uint32 rgb = colourText != nullptr ? (uint32) (std::strtoull(colourText, nullptr, 16) & 0xffffffffu) : 0u;
        if (rgb != 0)
            setColour(Colour((rgb & 0x00ffffffu) | (getDefaultColour().getARGB() & 0xff000000u)));

        // Called after the common fields are set, so an override can rely on the new length,
        // offset and speed.
        restoreTypeSpecificState(*e);

        // This step calls the base directly, because Clip::changed() would also mark the edit as
        // changed.
        Selectable::changed();
        if (track != nullptr)
            track->setFrozen(false);
    }

    cancelPendingChange();
}

// The caller owns the element. Overrides build on this one and add their own attributes to it.
XmlElement* Clip::createXml()
{
    auto* e = new XmlElement("CLIP");
    e->setAttribute("name", name);
    e->setAttribute("type", getClipType());
    if (source.isValid())
    {
        MediaId::TextBuffer text;
        e->setAttribute("source", source.toText(text));
    }
    e->setAttribute("start", start);
    e->setAttribute("length", length);
    e->setAttribute("offset", offset);
    // Left out at 1.0, which is what restoreFromXml assumes when the attribute is missing.
    if (speed != 1.0)
        e->setAttribute("speed", speed);
    if (colour != getDefaultColour())
        e->setAttribute("colour", toLowerHex(colour.getARGB()));
    return e;
}

//==============================================================================
void Clip::undoPreviousPropertyEdit()
{
    // Puts the value back to what it was before the last typed one. If a start of 5 is typed as 6
    // and then as 7, the step to 6 is undone first, so a single undo afterwards leads back to 5.
    if (auto* edit = getEdit())
        edit->getUndoManager().undoLastTransactionOnly();
}

void Clip::setPropertyValue(const String& propertyName, const String& value)
{
    // the undo below may take this clip off its track, and the track's list
    // may hold the last reference
    const ClipPtr hold(this);

    const bool isNumber =
        propertyName == "start" || propertyName == "end" || propertyName == "offset" || propertyName == "speed";
    // Checked before any branch runs, so a rejected value does not undo the previous edit either.
    if (isNumber && !std::isfinite(value.toDouble()))
        return; // typed "nan" or "inf": it would break the time mapping

    if (propertyName == "name")
    {
        if (auto* edit = getEdit())
            edit->getUndoManager().perform(new ChangeClipNameCommand(getMediaId(), value));
    }
    else if (propertyName == "start")
    {
        undoPreviousPropertyEdit();
        // The length is kept, so a typed start moves the whole clip. It is worked out after the
        // undo, from the values the undo has restored.
        setStart(std::max(value.toDouble(), 0.0), false, true, true);
    }
    else if (propertyName == "end")
    {
        undoPreviousPropertyEdit();
        // Only the end moves; the start and the offset stay.
        setEnd(value.toDouble(), true, true);
    }
    else if (propertyName == "offset")
    {
        undoPreviousPropertyEdit();
        setOffset(value.toDouble(), true);
    }
    else if (propertyName == "speed")
    {
        const double newSpeed = std::clamp(value.toDouble(), 0.01, 10.0);
        if (newSpeed != speed)
        {
            undoPreviousPropertyEdit();
            // the same stretch of source stays under the clip
            const double r = speed / newSpeed;
            // Going from speed 1 to 2 gives r = 0.5, so a length of 10 and an offset of 4 become 5
            // and 2. Both are times on the time line, which is why they shrink as the speed grows.
            // The ratio is taken after the undo and before setSpeed replaces the old speed.
            setPosition(start, length * r, offset * r, true);
            setSpeed(newSpeed, true);
        }
    }
    else if (propertyName == "colour")
    {
        // Unlike in restoreFromXml, the alpha digits count as typed and 0 is accepted, so the text
        // needs all eight digits for an opaque colour, as in "ff336699".
        const uint32 argb = (uint32) (std::strtoull(value.toCString(), nullptr, 16) & 0xffffffffu);
        setColour(Colour(argb));
    }
    else if (propertyName == "delete")
    {
        if (track != nullptr)
            track->removeClip(this, true);
    }
    else if (propertyName == "auto tempo<p>")
    {
        ClipEditing::showAutoTempoMenu(*this);
    }
}

// The numbers come back in the units that setPropertyValue takes, and the colour as hex with its
// alpha. Button rows have no value, so they return the text of the button; an unknown name gives
// the empty text.
String Clip::getPropertyValue(const String& propertyName)
{
    if (propertyName == "name")
        return getName();
    if (propertyName == "start")
        return toText(start);
    if (propertyName == "end")
        return toText(start + length);
    if (propertyName == "offset")
        return toText(offset);
    if (propertyName == "speed")
        return toText(speed);
    if (propertyName == "colour")
        return toLowerHex(colour.getARGB());

    static const char* const buttonTexts[][2] = {
        { "delete", "delete clip" },
        { "delete<p>", "delete<p>" },
        { "selectOtherClips", "select clips<p>" },
        { "split clips<p>", "split clips<p>" },
        { "delete region<p>", "delete region<p>" },
        { "copyWithinMarks", "copy marked section" },
        { "neighbours", "move clip<p>" },
        { "auto tempo<p>", "auto tempo<p>" },
    };
    for (auto& entry : buttonTexts)
        if (propertyName == entry[0])
            return entry[1];

    return String();
}

Component* Clip::createStripComponent() { return new StripComponent(*this); }

void Clip::paintBackground(GraphicsContext& g, int x, int y, int w, int h)
{
    g.setColour(getColour());
    g.fillRect(x, y, w, h);
}

//==============================================================================
void Clip::changed()
{
    // The base is told even for a clip on no track; the rest needs a track to unfreeze and an edit
    // to mark.
    Selectable::changed();
    if (track != nullptr)
    {
        track->setFrozen(false);
        if (auto* edit = getEdit())
            edit->setChanged(true);
    }
}

int Clip::getTrackIndex() const { return track != nullptr ? track->getIndex() : -1; }

Edit* Clip::getEdit() const { return track != nullptr ? track->getEdit() : nullptr; }

void Clip::moveToTrack(int trackIndex, bool undoable)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;

    // An index out of range lands on the nearest track: with 8 tracks, 12 becomes 7 and -1 becomes
    // 0.
    trackIndex = std::clamp(trackIndex, 0, edit->getNumTracks() - 1);
    Track* target = edit->getTrack(trackIndex);

    if (target == nullptr || target == track || target->isFrozen())
        return;

    // The command gets both indexes, the old one for the way back, and the id instead of a
    // pointer.
    if (undoable)
    {
        edit->getUndoManager().perform(new ChangeClipTrack(getMediaId(), getTrackIndex(), trackIndex));
        return;
    }

    // Once removed, the clip may have no other reference until the target track has added it.
    const ClipPtr hold(this);
    track->removeClip(this, false);
    target->addClip(this);
}

//==============================================================================
void Clip::setName(const String& newName)
{
    if (newName == name)
        return;

    name = newName;

    // A value whose first character is not '0' turns this on; a setting that was never stored
    // falls back to "0", which is off. The item's new name is then shared by every clip that uses
    // it.
    if (UserSettings::getInstance()->getValue("renameClipRenamesSource", "0").toCString()[0] != '0')
        if (auto item = ProjectManager::getInstance()->findMediaObject(source))
            item->setName(newName);

    changed();
}

void Clip::setColour(const Colour& newColour)
{
    colour = newColour;
    changed();
}

void Clip::setSourceId(const MediaId& newSource)
{
    if (newSource == source)
        return;

    // The id must be stored first, because sourceChanged looks the file up through it.
    source = newSource;
    sourceChanged();
    if (auto* edit = getEdit())
        edit->triggerPlaybackRebuild();
}

// Brings sourceFile back in line with the source id. An id with no item gives File::nonexistent.
// Calling it again with nothing new does no harm, because only a different file is stored and
// reported.
void Clip::sourceChanged()
{
    File file(File::nonexistent);
    if (auto item = ProjectManager::getInstance()->findMediaObject(source))
        file = item->getFile();

    if (file != sourceFile)
    {
        sourceFile = file;
        if (track != nullptr)
            changed();
    }
}

// Does nothing for the file already in use. When an item has to be found or made and the clip has
// no edit with a project, the source stays as it was.
void Clip::setSourceFile(const File& file)
{
    if (file == sourceFile)
        return;

    auto* edit = getEdit();
    const ProjectPtr project = edit != nullptr ? edit->getProject() : ProjectPtr();
    auto item = ProjectManager::getInstance()->findMediaObject(source);

    if (item == nullptr || item->getFile().existsAsFile())
    {
        // the current item still has its own file (or there is none): other
        // clips may use it, so this clip gets an item of its own
        if (project != nullptr)
            if (auto newItem = findOrAddWaveItem(*project, file))
                setSourceId(newItem->getMediaId());
    }
    else
    {
        // a lost file: every clip on the item follows it to the new place
        item->setFile(file);
    }

    // Needed when the item was pointed at a new file: the id is then the same, setSourceId was not
    // called, and sourceFile would still name the lost file. After setSourceId it finds nothing
    // new.
    sourceChanged();
    if (edit != nullptr)
        edit->triggerPlaybackRebuild();
    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(AudioFile(file, 0));
}

void Clip::searchForMissingSource()
{
    auto item = ProjectManager::getInstance()->findMediaObject(source);

    // From here on an empty name means browsing for any file, and a name means searching a folder.
    // It stays empty when the source is not missing or has no item, so the question below is then
    // skipped.
    String fileName;
    if (item != nullptr && !sourceFile.existsAsFile())
        fileName = item->getFileName();

    if (fileName.isNotEmpty())
    {
        AlertWindow alert("Search for file",
                          "Do you want to search through a directory for a file called \"" + fileName
                              + "\", or browse for a new file to use?",
                          questionIcon);
        alert.addButton("search directory", 2);
        alert.addButton("browse", 1);
        alert.addButton("cancel", 0);

        const int choice = alert.runModal();
        if (choice == 0)
            return;
        // Emptying the name sends this choice to the browse branch below; choice 2 keeps it and
        // goes on to the folder.
        if (choice == 1)
            fileName = String();
    }

    File startFile(File::nonexistent);
    // The item's own project comes first as the place to start looking, then that of the edit.
    ProjectPtr project = item != nullptr ? item->getProject() : ProjectPtr();
    if (project == nullptr)
        if (auto* edit = getEdit())
            project = edit->getProject();
    if (project != nullptr)
        startFile = project->getProjectFile();

    if (fileName.isEmpty())
    {
        FileChooser chooser("Select the new file that this clip should refer to", startFile, "*");
        FilePreviewComponent preview;
        if (chooser.browseForFileToOpen(&preview) && chooser.getResult().existsAsFile())
            setSourceFile(chooser.getResult());
        return;
    }

    FileChooser chooser("Directory to search", startFile, "*");
    if (!chooser.browseForDirectory() || !chooser.getResult().isDirectory())
        return;

    const File folder(chooser.getResult());
    std::vector<File> found;
    {
        // The name is matched as it is: a "*" or "?" in it names itself, not
        // other files.
        OwningArray<File> files;
        folder.findChildFiles(files, false, true, "*");
        for (auto* f : files)
            if (f->getFileName() == fileName)
                found.push_back(*f);
        // The matches were copied into found, so they outlast the list they came from.
        files.clear(true);
    }

    if (found.empty())
    {
        AlertWindow::showMessageBox(warningIcon, "Search for lost material",
                                    "No matching files were found in " + folder.fullPath, "ok");
        return;
    }

    // Several folders may hold a file of that name, so each match is offered in turn until one is
    // accepted. If all are declined, the source stays as it is.
    for (auto& f : found)
    {
        if (AlertWindow::showOkCancelBox(
                questionIcon, "Found file",
                "Do you want to use the file \"" + f.fullPath + "\" as the source for this clip?", "ok", "cancel"))
        {
            setSourceFile(f);
            return;
        }
    }
}

//==============================================================================
void Clip::setPosition(double newStart, double newLength, double newOffset, bool undoable)
{
    if (undoable)
    {
        // The values go to the command as they were given; the limits below apply to the direct
        // path.
        if (auto* edit = getEdit())
            edit->getUndoManager().perform(new ChangeClipPositionCommand(getMediaId(), newStart, newLength, newOffset));
        return;
    }

    // The length is limited first because the start's limit depends on it: a start of 21500 with a
    // length of 200 is pulled back to 21400, so that the clip ends at 21600.
    length = std::min(newLength, maximumEndTime);
    start = std::clamp(newStart, 0.0, std::max(0.0, maximumEndTime - length));
    offset = std::max(newOffset, 0.0);
    afterPositionChange();
}

void Clip::afterPositionChange()
{
    if (track == nullptr)
        return;

    track->clipMoved(this);
    changed();
    if (auto* edit = getEdit())
        edit->triggerPlaybackRebuild();
}

// Both flags work from the old position, which is not touched before setPosition. Take start 10,
// length 8, offset 2 and a new start of 13. With the content kept in place the offset grows to 5;
// without it, it stays 2. With the length kept the clip ends at 21; without it, the end stays at
// 18 and the length becomes 5.
void Clip::setStart(double newStart, bool keepContentInPlace, bool keepLength, bool undoable)
{
    newStart = std::clamp(newStart, 0.0, maximumEndTime);
    const double newOffset = keepContentInPlace ? std::max(0.0, offset + (newStart - start)) : offset;
    const double newLength = keepLength ? length : std::max(0.0, getEnd() - newStart);
    setPosition(newStart, newLength, newOffset, undoable);
}

void Clip::setLength(double newLength, bool keepOffset, bool undoable)
{
    // The start does not move, so the room left before the time limit bounds the length: a clip
    // starting at 21590 can be at most 10 long.
    newLength = std::clamp(newLength, 0.0, std::max(0.0, maximumEndTime - start));
    // Without keepOffset the source stays lined up with the clip's end: cutting a length of 10 to
    // 7 raises an offset of 2 to 5. Lengthening lowers it, and setPosition stops it at 0.
    const double newOffset = keepOffset ? offset : offset + (length - newLength);
    setPosition(start, newLength, newOffset, undoable);
}

// An end before the start gives a negative length, which setLength turns into 0.
void Clip::setEnd(double newEnd, bool keepOffset, bool undoable) { setLength(newEnd - start, keepOffset, undoable); }

void Clip::setOffset(double newOffset, bool undoable)
{
    setPosition(start, length, std::max(newOffset, 0.0), undoable);
}

// For a clip from 10 to 20, a region from 8 to 12 leaves 12 to 20 with the content in place, and
// one from 15 to 25 leaves 10 to 15. A region over the whole clip changes nothing here. Both trims
// are undoable.
void Clip::trimAwayRegion(double regionStart, double regionEnd)
{
    if (regionEnd <= start)
        return;

    if (regionEnd < getEnd())
        setStart(regionEnd, true, false, true);
    else if (start < regionStart)
        setEnd(regionStart, true, true);
}

void Clip::setSpeed(double ratio, bool undoable)
{
    // Clamped before the comparison, so asking for 30 at a speed of 20 counts as no change and
    // leaves no undo step.
    ratio = std::clamp(ratio, minimumSpeed, maximumSpeed);
    if (ratio == speed)
        return;

    if (undoable)
    {
        if (auto* edit = getEdit())
            edit->getUndoManager().perform(new SpeedChangeCommand(getMediaId(), ratio));
        return;
    }

    // Length and offset are not adapted. A caller that wants the same stretch of source under the
    // clip also calls setPosition, as scaleSpeedAround does.
    speed = ratio;
    if (track != nullptr)
    {
        changed();
        if (auto* edit = getEdit())
            edit->triggerPlaybackRebuild();
    }
}

void Clip::scaleSpeedAround(double anchorTime, double factor, bool undoable)
{
    // A start that would fall before 0 reduces the factor until it lands on 0. With the anchor at
    // 10, a start of 4 and a factor of 2, the start would be -2; the factor becomes 10 / 6, about
    // 1.67, and the start 0.
    const double d = start - anchorTime;
    if (anchorTime + factor * d < 0.0)
        factor = -anchorTime / d;

    if (factor <= 0.01 || factor == 1.0)
        return;

    // Times grow by the factor while the speed falls by it, so the same source is heard. With the
    // anchor at 0 and a factor of 1.5, start 4, length 6 and offset 2 become 6, 9 and 3, and speed
    // 1 becomes about 0.67.
    setPosition(anchorTime + factor * d, length * factor, offset * factor, undoable);
    setSpeed(speed / factor, undoable);
}

//==============================================================================
Array<double> Clip::getMarkTimes() const
{
    Array<double> times;
    // Marks are source times, so they are divided by the speed before the offset, a time-line
    // value, is taken off: a mark at 6 with speed 2 and offset 1 lies 2 after the clip's start.
    // Marks outside the clip are included and can be negative. Without an item the list is empty.
    if (auto item = ProjectManager::getInstance()->findMediaObject(source))
        for (auto mark : item->getMarks())
            times.add(mark / speed - offset);
    return times;
}

void Clip::addSnapTimes(Array<double>& times)
{
    times.add(start);
    const auto marks = getMarkTimes();
    // Adding the start turns the marks into time-line positions. They are appended from last to
    // first, so the list is not in time order.
    for (int i = marks.size(); --i >= 0;)
        times.add(start + marks[i]);
    times.add(getEnd());
}

double Clip::getSyncPointOffset() const
{
    // the mark times already count from the clip's start, its offset taken off
    const auto marks = getMarkTimes();
    // Only a single mark can serve as the sync point; with none or several, the clip's start does.
    // A mark past the end is pulled back to it, so 12 in a clip of length 8 gives 8.
    if (marks.size() != 1)
        return 0.0;
    return std::clamp(marks[0], 0.0, std::max(0.0, length));
}

//==============================================================================
namespace
{
// Guards the pointer below, both while the instance is made on first use and while its destructor
// clears it.
Mutex clipClassLock;
ClipSelectableClass* clipClassInstance = nullptr;
} // namespace

ClipSelectableClass* ClipSelectableClass::getInstance()
{
    const ScopedLock sl(clipClassLock);
    if (clipClassInstance == nullptr)
        clipClassInstance = new ClipSelectableClass();
    return clipClassInstance;
}

ClipSelectableClass::ClipSelectableClass() : SelectableClass("clip") {}

ClipSelectableClass::~ClipSelectableClass()
{
    const ScopedLock sl(clipClassLock);
    // Clears the pointer only if it names this object, so getInstance does not hand out a deleted
    // one.
    if (clipClassInstance == this)
        clipClassInstance = nullptr;
}

//==============================================================================
SelectableClass* KeptStateClip::getSelectableClass() { return ClipSelectableClass::getInstance(); }

namespace
{
/** Whether the attribute is one every clip reads (name, type, source, start,
    length, offset, speed, colour, mediaId), ignoring ASCII case as the
    element's look-ups do. Each attribute of each clip is sorted so: its
    length leaves at most four names to compare. */
bool isCommonClipAttribute(const String& name) noexcept
{
    const char* n = name.toCString();
    const int size = name.length();
    const auto is = [n, size](const char* wanted) { return sameIgnoringAsciiCase(n, wanted, size); };
    // These names must cover those in ReadAttributes, along with "type" and "mediaId", which are
    // read elsewhere. A name left out would be kept as read, and the old text written back over
    // the clip's present value.
    switch (size)
    {
        case 4: return is("name") || is("type");
        case 5: return is("start") || is("speed");
        case 6: return is("source") || is("length") || is("offset") || is("colour");
        case 7: return is("mediaId");
        default: return false;
    }
}
} // namespace

bool KeptStateClip::isKeptAttribute(const String& name) const
{
    // A kind that reads an attribute into a field has to report it through isInterpretedAttribute,
    // or the kept text would compete with that field when the clip is saved.
    return !isCommonClipAttribute(name) && !isInterpretedAttribute(name);
}

void KeptStateClip::restoreTypeSpecificState(const XmlElement& e)
{
    // Most clips keep nothing: they get no element for it, which would be
    // made and freed again for each of them.
    keptState.reset();
    // Makes the store when the first thing to keep turns up. It was emptied just before, so
    // restoring a live clip again does not mix in what an earlier element left.
    auto kept = [this]() -> XmlElement& {
        if (keptState == nullptr)
            keptState = std::make_unique<XmlElement>("CLIP");
        return *keptState;
    };

    for (auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
        if (isKeptAttribute(a->name))
            kept().setAttribute(a->name.toCString(), a->value);
    for (auto* child = e.getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (!isInterpretedChild(*child))
            kept().appendChild(new XmlElement(*child));
}

XmlElement* KeptStateClip::createXml()
{
    // The common attributes are written first, which fixes their order in the element, and the
    // kept ones follow.
    auto* e = Clip::createXml();
    writeKeptState(*e);
    return e;
}

void KeptStateClip::writeKeptAttribute(XmlElement& e, const char* attributeName) const
{
    // Lets a kind place one kept attribute among its own; writeKeptState later sets the same value
    // again.
    if (keptState != nullptr && keptState->hasAttribute(attributeName))
        e.setAttribute(attributeName, keptState->getAttribute(attributeName));
}

void KeptStateClip::writeKeptState(XmlElement& e) const
{
    if (keptState == nullptr)
        return;

    for (auto* a = keptState->getFirstAttribute(); a != nullptr; a = a->next)
        e.setAttribute(a->name.toCString(), a->value);
    // Copies are handed over, so the store stays whole for the next save.
    for (auto* child = keptState->getFirstChild(); child != nullptr; child = child->getNextSibling())
        e.appendChild(new XmlElement(*child));
}

bool Clip::canRejoinEdit()
{
    auto* list = getFilterList();
    // A clip without a filter chain has nothing that could prevent its return.
    return list == nullptr || list->canRejoinEdit();
}
