#pragma once

#include "midi/MidiList.h"
#include "model/Clip.h"
#include "model/QuantisationType.h"
#include "model/RestatedSetting.h"
#include "playback/audionodes/MidiAudioNode.h"

class AudioNode;

/** A clip that plays MIDI: one MIDI list positioned in beats from the clip's
    content origin (start minus offset), with the channel it plays on, a
    velocity scaling in dB, a non-destructive quantisation and the name of a
    groove template. Stored as a CLIP element of type "midi"; attributes and
    children it does not know are kept and written back. */
class MidiClip : public KeptStateClip
{
public:
    static constexpr double minimumVolumeDb = -40.0;
    static constexpr double maximumVolumeDb = 0.0;

    MidiClip(const MediaId& id, Track* track);
    ~MidiClip() override;

    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "midi clip - \"" + getName() + "\""; }

    /** The MIDI rows and buttons of the clip panel; the rest are the base's. */
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    VOKA::XmlElement* createXml() override;
    void restoreTypeSpecificState(const VOKA::XmlElement& clipElement) override;

    VOKA::String getClipType() const override
    {
        // shared, not made for each clip written
        static const VOKA::String type("midi");
        return type;
    }
    bool isMidi() const override { return true; }
    bool isAudio() const override { return false; }
    double getMaximumLength() override { return 86400.0; }
    VOKA::Colour getDefaultColour() const override;

    /** Scales the notes with the clip, by exactly the factor the clip's
        position takes (limited so the start stays at 0 or later), or not at
        all when the clip ignores the request. */
    void scaleSpeedAround(double anchorTime, double factor, bool undoable) override;

    /** The node that plays the clip: its playback sequence as built now, and
        the clip's volume, which it keeps alive and reads every block. The
        caller owns the node. Playing and rendering take the same node. */
    AudioNode* createAudioNode(bool forRendering) override;

    /** The MIDI strip, which edits the notes when tall enough. */
    VOKA::Component* createStripComponent() override;

    //==============================================================================
    MidiList& getMidiList() noexcept { return list; }
    const MidiList& getMidiList() const noexcept { return list; }
    int getMidiChannel() const noexcept { return list.getChannel(); }
    /** Clamped to 1..16. */
    void setMidiChannel(int channel, bool undoable);

    float getVolumeDb() const noexcept { return volume->getDb(); }
    /** Clamped to -40..0; with a manager, as an undoable command. */
    void setVolumeDb(float newDb, VOKA::UndoManager* um);
    /** The holder the playing nodes share. */
    const SharedMidiVolume::Ptr& getSharedVolume() const noexcept { return volume; }

    const QuantisationType& getQuantisation() const noexcept { return quantisation; }
    /** Only a change of type name counts; with a manager, undoable. */
    void setQuantisation(const QuantisationType& newType, VOKA::UndoManager* um);

    const VOKA::String& getGrooveTemplateName() const noexcept { return grooveTemplateName; }
    /** Only a change of name counts; with a manager, undoable. */
    void setGrooveTemplate(const VOKA::String& name, VOKA::UndoManager* um);

    bool isSendingProgramChange() const noexcept { return sendProgramChange != 0; }

    //==============================================================================
    /** Beats of the edit at the content origin (start minus offset). */
    double getContentStartBeat() const;
    double timeToContentBeat(double seconds) const;
    double contentBeatToTime(double beat) const;

    /** Moves the start, undoably; when it moves earlier the notes are moved
        later by as many beats, so they keep their edit times. */
    void setStartKeepingNotes(double newStart);
    /** Removes (and cuts) what lies before the start or after the end; before
        the start also makes the clip start content beat 0. */
    void deleteContentOutside(bool beforeStart, bool afterEnd, VOKA::UndoManager* um);
    /** Adds recorded events (times in edit seconds) on the clip's channel, as
        part of the edit's current undo step. */
    void addRecordedSequence(VOKA::MidiMessageSequence& events);

    /** The "delete content<p>" menu: what lies outside the clip, or every
        note, controller or sysex event, as one undo step. */
    void showDeleteContentMenu();
    /** The "insert program change<p>" menu: one program for the whole clip,
        one at the cursor (only when it lies inside the clip), or none. */
    void showProgramChangeMenu();

    /** Merges the MIDI clips of the main window's selection into the first
        of them, as one undo step. */
    static void mergeSelectedMidiClips();

    /** The menu that quantises these notes (all of this clip) destructively:
        starts, lengths, starts keeping ends, or ends keeping starts, to a
        grid chosen from the quantisation types. One undo step per choice. */
    void showQuantiseNotesMenu(const VOKA::Array<MidiNote*>& notes);
    /** The menu that moves these notes by a groove template, as they play
        now (the clip's quantisation included). One undo step per choice. */
    void showGrooveNotesMenu(const VOKA::Array<MidiNote*>& notes);

protected:
    bool isInterpretedAttribute(const VOKA::String& name) const override;
    bool isInterpretedChild(const VOKA::XmlElement& child) const override;

private:
    MidiList list;
    int sendProgramChange = 1;
    QuantisationType quantisation;
    VOKA::String grooveTemplateName;
    SharedMidiVolume::Ptr volume;
    RestatedSetting channelSetting, volumeSetting;

    VOKA::UndoManager* getUndoManager() const;
};
