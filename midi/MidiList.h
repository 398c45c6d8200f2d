#pragma once

#include "library/audio/MidiMessage.h"
#include "library/audio/MidiMessageSequence.h"
#include "library/core/Array.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/File.h"
#include "library/core/InputStream.h"
#include "library/core/OwningArray.h"
#include "library/core/String.h"
#include "library/core/Types.h"
#include "library/core/XmlElement.h"

class MidiClip;
class Edit;
class GrooveTemplate;
namespace VOKA
{
class UndoManager;
class UndoableAction;
} // namespace VOKA

/** Every MIDI event made new (not copied) takes the next number; events are
    made on the message thread only. */
extern VOKA::int32 nextMidiEventId;

/** Raises the counter so that no event made from now on takes an id up to
    highestIdInUse. */
void reserveMidiEventIds(VOKA::int32 highestIdInUse);

//==============================================================================
/** One note of a MIDI list, in beats from the clip's content origin. */
class MidiNote
{
public:
    /** A new note with a new id; a negative length becomes 0. */
    MidiNote(int noteNumber, double startBeat, double lengthInBeats, int velocity);
    MidiNote(const MidiNote& other) = default;
    MidiNote& operator=(const MidiNote& other) = default;
    /** A "NOTE" element in beats ("b"), new id. */
    explicit MidiNote(const VOKA::XmlElement& element);
    /** An older "NOTE" element in seconds ("t"), scaled to beats. */
    MidiNote(const VOKA::XmlElement& element, double beatsPerSecond);

    VOKA::XmlElement* createXml() const;

    /** Plain setter for scratch notes outside a list. */
    void setStartAndLength(double newStartBeat, double newLengthInBeats);

    double getEndBeat() const noexcept { return startBeat + lengthInBeats; }

    // Edit times in seconds as the clip plays them; 0 without a clip.
    double getStartTime(const MidiClip* clip) const;
    double getEndTime(const MidiClip* clip) const;
    double getLengthInSeconds(const MidiClip* clip) const;

    double startBeat = 0.0;
    double lengthInBeats = 0.0;
    VOKA::int32 id = 0;
    VOKA::uint8 noteNumber = 0;
    VOKA::uint8 velocity = 0;
};

//==============================================================================
/** A controller, program change, aftertouch or pitch-wheel event. Seven-bit
    values are stored shifted left by seven bits. */
class MidiControllerEvent
{
public:
    enum
    {
        programChangeType = 0x1001,
        noteVelocitiesType = 0x1003,
        aftertouchType = 0x1004,
        pitchWheelType = 0x1005,
        sysexLaneType = 0x1006
    };

    MidiControllerEvent(double beat, int type, int value);
    MidiControllerEvent(const MidiControllerEvent& other) = default;
    MidiControllerEvent& operator=(const MidiControllerEvent& other) = default;
    explicit MidiControllerEvent(const VOKA::XmlElement& element);
    MidiControllerEvent(const VOKA::XmlElement& element, double beatsPerSecond);

    VOKA::XmlElement* createXml() const;
    double getTime(const MidiClip* clip) const;

    double beat = 0.0;
    VOKA::int32 id = 0;
    VOKA::int16 type = 0;
    VOKA::int16 value = 0;
};

//==============================================================================
/** A system-exclusive event; the message's time stamp is its beat. */
class MidiSysexEvent
{
public:
    explicit MidiSysexEvent(const VOKA::MidiMessage& message);
    MidiSysexEvent(const MidiSysexEvent& other) = default;
    MidiSysexEvent& operator=(const MidiSysexEvent& other) = default;
    explicit MidiSysexEvent(const VOKA::XmlElement& element);
    MidiSysexEvent(const VOKA::XmlElement& element, double beatsPerSecond);

    VOKA::XmlElement* createXml() const;
    double getTime(const MidiClip* clip) const;
    double getBeat() const noexcept { return message.getTimeStamp(); }

    /** Whether the bytes are one whole system-exclusive message (F0 .. F7),
        the only kind that may be sent; others stay in the list unplayed. */
    bool isPlayable() const noexcept;

    VOKA::int32 id = 0;
    VOKA::MidiMessage message;
};

/** True for a message that starts with F0, ends with F7 and holds no other
    status byte between them. */
bool isPlayableSysEx(const VOKA::MidiMessage& message) noexcept;

//==============================================================================
class MidiNoteComparator : public VOKA::ElementComparator<MidiNote*>
{
public:
    int compare(MidiNote* a, MidiNote* b) override;
};

class MidiControllerComparator : public VOKA::ElementComparator<MidiControllerEvent*>
{
public:
    int compare(MidiControllerEvent* a, MidiControllerEvent* b) override;
};

class MidiSysexComparator : public VOKA::ElementComparator<MidiSysexEvent*>
{
public:
    int compare(MidiSysexEvent* a, MidiSysexEvent* b) override;
};

//==============================================================================
/** The notes, controller events and system-exclusive events of a MIDI clip,
    each array kept sorted by position. Every change takes an undo manager:
    with one it becomes an undoable command (which finds the list again
    through its clip), without one it happens at once and tells nobody.
    Message thread only. */
class MidiList : public VOKA::ChangeBroadcaster
{
public:
    explicit MidiList(int channel);
    MidiList(const MidiList& other);
    MidiList& operator=(const MidiList& other);
    ~MidiList() override;

    static constexpr double minimumNoteLength = 1.0 / 960.0;
    /** The channel of the list a file import makes for a track's
        system-exclusive messages. */
    static constexpr int sysexChannel = 17;

    void setOwnerClip(MidiClip* clip) noexcept { ownerClip = clip; }
    MidiClip* getOwnerClip() const noexcept { return ownerClip; }
    int getChannel() const noexcept { return channel; }
    const VOKA::String& getName() const noexcept { return name; }
    void setName(const VOKA::String& newName) { name = newName; }
    /** Clamped to 1..16. */
    void setChannel(int newChannel);

    void clear(VOKA::UndoManager* um);
    /** Adds copies of the other list's events, each with a new id. */
    void addFrom(const MidiList& other, VOKA::UndoManager* um);
    void moveAllBeatsBy(double deltaBeats, VOKA::UndoManager* um);
    void scaleAllBeats(double factor, VOKA::UndoManager* um);
    void trimToRange(double startBeat, double endBeat, VOKA::UndoManager* um);

    /** 86400 for an empty list. */
    double getFirstBeat() const;
    /** 0 for an empty list. */
    double getLastBeat() const;
    bool isEmpty() const noexcept { return notes.isEmpty() && controllerEvents.isEmpty() && sysexEvents.isEmpty(); }

    //==============================================================================
    int getNumNotes() const noexcept { return notes.size(); }
    MidiNote* getNote(int index) const noexcept { return notes[index]; }
    /** The length in beats of the list's longest note; 0 without notes. */
    double getLongestNoteLength() const;
    int indexOfNote(const MidiNote& note) const;
    int indexOfNoteWithId(int id) const;
    MidiNote* getNoteWithId(int id) const;

    void addNote(const MidiNote& note, VOKA::UndoManager* um);
    void removeNote(MidiNote* note, VOKA::UndoManager* um);
    void moveNote(MidiNote* note, double newStartBeat, double newLengthInBeats, VOKA::UndoManager* um);
    void setNoteNumber(MidiNote* note, int newNoteNumber, VOKA::UndoManager* um);
    void setNoteVelocity(MidiNote* note, int newVelocity, VOKA::UndoManager* um);

    //==============================================================================
    int getNumControllerEvents() const noexcept { return controllerEvents.size(); }
    MidiControllerEvent* getControllerEvent(int index) const noexcept { return controllerEvents[index]; }
    MidiControllerEvent* getControllerEventWithId(int id) const;
    bool containsControllerType(int type) const;
    /** The event of the type in force at the beat; null when none. */
    MidiControllerEvent* getControllerEventAt(double beat, int type) const;
    MidiControllerEvent* getNextControllerEvent(double beat, int type) const;

    void addControllerEvent(const MidiControllerEvent& event, VOKA::UndoManager* um);
    void removeControllerEvent(MidiControllerEvent* event, VOKA::UndoManager* um);
    void setControllerEvent(MidiControllerEvent* event, double newBeat, int newValue, VOKA::UndoManager* um);
    void setControllerValueAt(int type, double beat, int value, VOKA::UndoManager* um);
    void removeControllerEventsInRange(int type, double fromBeat, double toBeat, VOKA::UndoManager* um);
    void insertControllerEvent(int type, double beat, int value, VOKA::UndoManager* um);

    //==============================================================================
    int getNumSysexEvents() const noexcept { return sysexEvents.size(); }
    MidiSysexEvent* getSysexEvent(int index) const noexcept { return sysexEvents[index]; }
    MidiSysexEvent* getSysexEventWithId(int id) const;

    /** The new event, or with a manager the command's record of it. */
    MidiSysexEvent* addSysexEvent(const VOKA::MidiMessage& message, VOKA::UndoManager* um);
    /** Puts back an event that an undo or redo took out, with the id it had,
        as notes and controller events come back: later steps in the history
        name it by that id. Never through an undo manager. */
    MidiSysexEvent* putBackSysexEvent(const MidiSysexEvent& event);
    void removeSysexEvent(MidiSysexEvent* event, VOKA::UndoManager* um);
    void setSysexMessage(MidiSysexEvent* event, const VOKA::MidiMessage& newMessage, VOKA::UndoManager* um);
    void moveSysexEvent(MidiSysexEvent* event, double newTime, VOKA::UndoManager* um);

    //==============================================================================
    /** A new "MIDISEQUENCE" element; the caller owns it. */
    VOKA::XmlElement* createXml() const;
    /** Replaces the whole content with the element's (null: an empty list). */
    void restoreFromXml(const VOKA::XmlElement* sequence);

    //==============================================================================
    /** Adds recorded or imported events (see the command for the undoable form). */
    void addSequence(const VOKA::MidiMessageSequence& events, Edit* edit, double originSeconds, VOKA::UndoManager* um,
                     bool sendChange);

    /** Reads a standard MIDI file into one list per track and channel (appended
        to lists) and its tempo map (the four arrays, replaced); false when
        the file cannot be read, leaving the arrays as they were. */
    static bool loadMidiFile(const VOKA::File& file, VOKA::OwningArray<MidiList>& lists,
                             VOKA::Array<double>& tempoBeats, VOKA::Array<double>& tempoBpm,
                             VOKA::Array<int>& numerators, VOKA::Array<int>& denominators);
    /** The same from a stream. */
    static bool loadMidiFile(VOKA::InputStream& stream, VOKA::OwningArray<MidiList>& lists,
                             VOKA::Array<double>& tempoBeats, VOKA::Array<double>& tempoBpm,
                             VOKA::Array<int>& numerators, VOKA::Array<int>& denominators);

    //==============================================================================
    // The clip's playback sequence: only whole system-exclusive messages
    // (isPlayableSysEx) belong in it.
    void addToPlaybackSequence(VOKA::MidiMessageSequence& dest, const MidiClip& clip) const;
    static void addNoteToSequence(const MidiNote& note, VOKA::MidiMessageSequence& dest, int channel,
                                  const MidiClip* clip, bool addNoteOff, const GrooveTemplate* groove);
    static void addControllerToSequence(const MidiControllerEvent& event, VOKA::MidiMessageSequence& dest, int channel,
                                        const MidiClip* clip);
    static void addSysexToSequence(const MidiSysexEvent& event, VOKA::MidiMessageSequence& dest, const MidiClip* clip);

    //==============================================================================
    static VOKA::String getControllerTypeName(int type);
    static VOKA::String getControllerEventDescription(const MidiControllerEvent& event, const MidiClip* clip);

private:
    int channel;
    MidiClip* ownerClip = nullptr;
    VOKA::OwningArray<MidiNote> notes { 8 };
    // the longest note, measured again after the notes change
    mutable double longestNoteLength = 0.0;
    mutable bool longestNoteLengthStale = true;
    VOKA::OwningArray<MidiControllerEvent> controllerEvents { 8 };
    VOKA::OwningArray<MidiSysexEvent> sysexEvents { 8 };
    VOKA::String name;

    void notesChanged() noexcept { longestNoteLengthStale = true; }
    void copyEventsFrom(const MidiList& other);
    void deleteAllEvents();
    void resortNote(int index);
    void resortControllerEvent(int index);
    void sortSysexEvents();
    /** Stable, so that events at one position keep the order they came in. */
    void sortAllStably();
    bool perform(VOKA::UndoableAction* command, VOKA::UndoManager& um);
};
