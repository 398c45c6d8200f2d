#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/File.h"
#include <memory>
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/graphics/Colour.h"
#include "model/AudioElement.h"
#include "model/Exportable.h"

class Track;
class Edit;
namespace VOKA
{
class GraphicsContext;
class MidiMessageSequence;
} // namespace VOKA
class ClipSelectableClass;
class AudioFilter;
class AudioNode;
class FilterList;
namespace VOKA
{
class Component;
}

/** One stretch of audio or MIDI on a track's time line. The base keeps what
    every kind has (name, track, position, speed, source item, colour) and the
    common half of the CLIP element; changes the user makes go through the
    edit's undo manager as clip commands, which find the clip again by id. */
class Clip : public AudioElement, public Exportable
{
public:
    /** No clip may end after this (six hours). */
    static constexpr double maximumEndTime = 21600.0;
    static constexpr double minimumSpeed = 0.02;
    static constexpr double maximumSpeed = 20.0;

    Clip(const MediaId& id, const VOKA::Colour& colour);
    ~Clip() override;

    /** A clip of the element's "type" ("wave" or "midi", any case), or the
        live clip that already has its "mediaId"; null for any other type. */
    static VOKA::ReferencePtr<Clip> createFromXml(const VOKA::XmlElement& clipElement, Track* track, int projectId);

    //==============================================================================
    VOKA::String getName() override { return name; }
    void changed() override;

    /** The clip's own properties as the property rows set them: "name",
        "start", "end", "offset", "speed", "colour", "delete". */
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;

    virtual void restoreFromXml(const VOKA::XmlElement* clipElement, Track* owner);
    virtual VOKA::XmlElement* createXml();
    virtual void restoreTypeSpecificState(const VOKA::XmlElement& clipElement) = 0;

    virtual void sourceChanged();
    virtual VOKA::String getClipType() const = 0;
    virtual bool isMidi() const = 0;
    virtual bool isAudio() const = 0;
    virtual double getMaximumLength() = 0;
    virtual void addSnapTimes(VOKA::Array<double>& times);
    virtual void setSpeed(double ratio, bool undoable);
    virtual void scaleSpeedAround(double anchorTime, double factor, bool undoable);
    virtual void setTrack(Track* newTrack) { track = newTrack; }
    virtual VOKA::Colour getDefaultColour() const = 0;
    /** The clip's strip in the edit window; the caller owns it. */
    virtual VOKA::Component* createStripComponent();
    /** The clip as a plain block, where the edit window has no room for its strip. */
    virtual void paintBackground(VOKA::GraphicsContext& g, int x, int y, int w, int h);

    // Clips that take filters (audio clips) have a chain of their own; the
    // base has none.
    virtual FilterList* getFilterList() noexcept { return nullptr; }
    /** Whether every filter of the clip may come back into the edit
        (AudioFilter::canRejoinEdit). */
    bool canRejoinEdit();
    /** Appends the clip's filters in chain order. */
    virtual void getFilters(VOKA::Array<AudioFilter*>&) const {}
    /** Removes the filter from the clip's chain, undoably, when it is there. */
    virtual void removeFilter(AudioFilter*) {}
    virtual double getFilterLatencySeconds() const { return 0.0; }

    /** The node that plays the clip, owned by the caller; null when the clip
        has nothing to play. forRendering asks for the off-line form. */
    virtual AudioNode* createAudioNode(bool /*forRendering*/) { return nullptr; }

    void addSourceSections(VOKA::Array<MediaId>&, VOKA::Array<double>&, VOKA::Array<double>&) override {}
    void moveContentBy(int, const MediaId&, double) override {}

    //==============================================================================
    Track* getTrack() const noexcept { return track; }
    int getTrackIndex() const;
    Edit* getEdit() const;
    void moveToTrack(int trackIndex, bool undoable);

    void setName(const VOKA::String& newName);
    VOKA::Colour getColour() const { return colour; }
    void setColour(const VOKA::Colour& newColour);

    const MediaId& getSourceId() const noexcept { return source; }
    const VOKA::File& getSourceFile() const noexcept { return sourceFile; }
    void setSourceId(const MediaId& newSource);
    /** Makes the clip play another file: through an item of the edit's
        project for it, or by pointing a missing source item at it. */
    void setSourceFile(const VOKA::File& file);
    /** Asks the user for a moved or missing source file: by searching a
        folder for the item's file name, or by browsing for any file. */
    void searchForMissingSource();

    //==============================================================================
    double getStart() const noexcept { return start; }
    double getLength() const noexcept { return length; }
    double getOffset() const noexcept { return offset; }
    double getEnd() const noexcept { return start + length; }
    double getSpeed() const noexcept { return speed; }

    void setPosition(double newStart, double newLength, double newOffset, bool undoable);
    void setStart(double newStart, bool keepContentInPlace, bool keepLength, bool undoable);
    void setLength(double newLength, bool keepOffset, bool undoable);
    void setEnd(double newEnd, bool keepOffset, bool undoable);
    void setOffset(double newOffset, bool undoable);
    void trimAwayRegion(double regionStart, double regionEnd);

    bool overlaps(double rangeStart, double rangeEnd) const noexcept
    {
        return rangeEnd > start && rangeStart < getEnd();
    }
    bool containsTime(double t) const noexcept { return t >= start && t < getEnd(); }
    bool liesWithin(double rangeStart, double rangeEnd) const noexcept
    {
        return rangeStart <= start && rangeEnd >= getEnd();
    }

    /** The source item's marks, as times from the clip's start. */
    VOKA::Array<double> getMarkTimes() const;
    double getSyncPointOffset() const;

private:
    VOKA::String name;
    Track* track = nullptr;
    double start = 0.0, length = 0.0, offset = 0.0, speed = 1.0;
    MediaId source;
    VOKA::File sourceFile { VOKA::File::nonexistent };
    VOKA::Colour colour;

    void afterPositionChange();
    /** A run of edits of one value in the property rows, with no new
        transaction begun in between, keeps only the latest as its undo step. */
    void undoPreviousPropertyEdit();
};

using ClipPtr = VOKA::ReferencePtr<Clip>;

//==============================================================================
/** The class of clips in a selection, named "clip"; its rows and clip
    editing come later. */
class ClipSelectableClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    static ClipSelectableClass* getInstance();
    ~ClipSelectableClass() override;

    /** One clip's own description, else "<n> clips selected". */
    VOKA::String getDescriptionOfSelectedItems(const VOKA::Array<Selectable*>& items) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    /** A typed start, end or offset moves every clip by the same amount, as
        one undo step; the buttons open their menus. */
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    /** Whole clips, as one CLIPSET; the next paste then goes after them. */
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    /** 0 up, 1 down, 2 previous, 3 next, 4 first (or all before), 5 last (or
        all after), 6 the clips' tracks and then the whole edit. */
    void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection) override;
    void scrollToShow(const VOKA::Array<Selectable*>& items) override;

protected:
    ClipSelectableClass();
};

//==============================================================================
/** The base of the kinds of clip that do not yet interpret all of their
    attributes and children: those they leave are kept as read and written
    back after the common ones, so no edit loses them. */
class KeptStateClip : public Clip
{
public:
    using Clip::Clip;
    SelectableClass* getSelectableClass() override;
    void restoreTypeSpecificState(const VOKA::XmlElement& clipElement) override;
    VOKA::XmlElement* createXml() override;

protected:
    std::unique_ptr<VOKA::XmlElement> keptState;

    /** Neither one of every clip's attributes nor one the kind interprets. */
    bool isKeptAttribute(const VOKA::String& name) const;
    /** Attributes a kind reads into fields of its own are not kept. */
    virtual bool isInterpretedAttribute(const VOKA::String&) const { return false; }
    /** Nor are children it reads into objects of its own. */
    virtual bool isInterpretedChild(const VOKA::XmlElement&) const { return false; }
    /** The kept attribute of that name, when there is one, onto the element. */
    void writeKeptAttribute(VOKA::XmlElement& e, const char* attributeName) const;
    /** Every kept attribute (those already on the element keep their place)
        and then every kept child. */
    void writeKeptState(VOKA::XmlElement& e) const;
};
