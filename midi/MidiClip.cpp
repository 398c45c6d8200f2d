/*
 * Holds a MIDI clip's state, saves and loads it, changes it from the clip panel and menus, and
 * builds the node that plays it. Notes are kept in beats from the content origin, and the edit's
 * tempo sequence turns those beats into times. The setters for channel, volume, quantisation type
 * and groove have two paths: with an undo manager they perform a command, and that command calls
 * the same setter again without one to change the value. Menus run a message loop, so whether the
 * clip still exists is checked again before a choice is acted on.
 */
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"

#include "library/audio/MidiMessageSequence.h"
#include "library/core/UndoManager.h"
#include "midi/MidiClipCommands.h"
#include "midi/MidiListEditor.h"
#include "midi/MidiSelectableClass.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/GrooveTemplateManager.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace VOKA;

namespace
{
// Brings a level into the range a clip may hold: -60 becomes -40 and 3 becomes 0. NaN needs its
// own test, because it would pass through std::clamp unchanged; it and the infinities give 0 dB.
float clampVolumeDb(double db)
{
    if (!std::isfinite(db))
        return 0.0f;
    return (float) std::clamp(db, MidiClip::minimumVolumeDb, MidiClip::maximumVolumeDb);
}

String formatDouble(double value)
{
    return String(value, 0); // the "%.9g" text, without printf
}

/** Clips without an edit (not yet placed) time their beats at the default
    tempo of a new edit. */
const TempoSequence& defaultTempo()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const TempoSequence sequence;
    return sequence;
}

// Skips text nodes, so that white space between the tags of a GROOVE element is not taken for its
// template definition. Null when there is no element child.
const XmlElement* firstElementChild(const XmlElement& e)
{
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (!c->isTextNode())
            return c;
    return nullptr;
}

void markCurrentEditChanged()
{
    if (mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
}
} // namespace

//==============================================================================
MidiClip::MidiClip(const MediaId& id, Track* t)
    : KeptStateClip(id, SchemeColours::midiStrip), list(1), volume(new SharedMidiVolume(0.0f))
{
    setTrack(t);
    // The list points back at its clip. The destructor clears that pointer because members are
    // destroyed after its body has run, when the clip is no longer whole.
    list.setOwnerClip(this);
}

MidiClip::~MidiClip() { list.setOwnerClip(nullptr); }

SelectableClass* MidiClip::getSelectableClass() { return MidiSelectableClass::getInstance(); }

Colour MidiClip::getDefaultColour() const { return SchemeColours::midiStrip; }

// Null while the clip is in no edit. The setters take a null manager to mean that the value is
// changed directly, without an undo step.
UndoManager* MidiClip::getUndoManager() const
{
    auto* edit = getEdit();
    return edit != nullptr ? &edit->getUndoManager() : nullptr;
}

//==============================================================================
XmlElement* MidiClip::createXml()
{
    auto* e = Clip::createXml();
    e->appendChild(list.createXml());
    e->setAttribute("volDb", (double) getVolumeDb());
    e->setAttribute("sendProgramChange", sendProgramChange != 0 ? "1" : "0");
    e->appendChild(quantisation.createXml());

    // The edit carries the definition of its groove, so that it plays the
    // same on a machine that does not have it.
    auto* groove = new XmlElement("GROOVE");
    // The name is written even when the manager has no such template; the element then has no
    // definition inside it.
    groove->setAttribute("current", grooveTemplateName);
    if (auto* manager = GrooveTemplateManager::getInstance())
        if (auto* t = manager->findTemplate(grooveTemplateName))
            groove->appendChild(t->createXml());
    e->appendChild(groove);

    writeKeptState(*e);
    return e;
}

// The old "quantisation" attribute is listed although createXml does not write it. If it were kept
// as unknown it would be written back, and at the next load it would win over the newer
// QUANTISATION element.
bool MidiClip::isInterpretedAttribute(const String& name) const
{
    return name.equalsIgnoreCase("volDb") || name.equalsIgnoreCase("sendProgramChange")
           || name.equalsIgnoreCase("quantisation");
}

bool MidiClip::isInterpretedChild(const XmlElement& child) const
{
    return child.matchesTag("MIDISEQUENCE") || child.matchesTag("QUANTISATION") || child.matchesTag("GROOVE");
}

void MidiClip::restoreTypeSpecificState(const XmlElement& e)
{
    KeptStateClip::restoreTypeSpecificState(e);
    list.restoreFromXml(e.findChildWithTag("MIDISEQUENCE"));

    // A missing attribute means off, unlike in a newly made clip, where the field starts at 1.
    sendProgramChange = e.getAttributeBool("sendProgramChange", false) ? 1 : 0;

    // Older files name the type only, in an attribute that wins over the element.
    if (e.hasAttribute("quantisation"))
    {
        // Starts from a default object, because the old attribute gives only a type and nothing
        // else should survive from the state before the load.
        quantisation = QuantisationType();
        quantisation.setTypeFromName(e.getAttribute("quantisation"));
    }
    else
    {
        quantisation.restoreFromXml(e.findChildWithTag("QUANTISATION"));
    }

    if (auto* groove = e.findChildWithTag("GROOVE"))
    {
        grooveTemplateName = groove->getAttribute("current");
        auto* manager = GrooveTemplateManager::getInstance();
        const auto* definition = firstElementChild(*groove);

        // A template already known under this name wins over the one in the file, so loading an
        // edit does not replace it. An empty definition is not added either.
        if (grooveTemplateName.isNotEmpty() && manager != nullptr && definition != nullptr
            && manager->findTemplate(grooveTemplateName) == nullptr)
        {
            const GrooveTemplate t(definition);
            if (!t.isEmpty())
                manager->setTemplate(-1, t);
        }
    }

    // Set straight in the holder rather than through setVolumeDb: loading is not an edit and makes
    // no undo step.
    volume->setDb(clampVolumeDb(e.getAttributeDouble("volDb", 0.0)));

    // A MIDI clip plays its beats through the tempo sequence; speed means nothing to it.
    setSpeed(1.0, false);
}

//==============================================================================
void MidiClip::setPropertyValue(const String& name, const String& value)
{
    auto* um = getUndoManager();

    // A run of typed channels or volumes is one undo step holding the last;
    // it never takes back another change that shares the open transaction.
    if (name == "channel")
    {
        channelSetting.apply(um, [&] { setMidiChannel(std::atoi(value.toCString()), true); });
    }
    else if (name == "volume")
    {
        volumeSetting.apply(um, [&] { setVolumeDb((float) std::atof(value.toCString()), um); });
    }
    else if (name == "quantise")
    {
        if (um != nullptr)
            um->beginNewTransaction(String());
        // A copy of the current quantisation, not a new one, so that whatever the type name does
        // not decide is carried over.
        QuantisationType q(quantisation);
        q.setTypeFromName(value);
        setQuantisation(q, um);
        if (um != nullptr)
            um->beginNewTransaction(String());
    }
    else if (name == "amount")
    {
        // The text is a whole percentage, so "75" becomes 0.75. The amount is set directly,
        // without an undo command.
        const double a = std::atoi(value.toCString()) * 0.01;
        if (std::abs(a - quantisation.getAmount()) > 0.01)
        {
            quantisation.setAmount(a);
            changed();
            markCurrentEditChanged();
        }
    }
    else if (name == "groove")
    {
        setGrooveTemplate(value, um);
    }
    else if (name == "show editor")
    {
        if (auto* t = getTrack())
            t->toggleExpanded();
        changed();
    }
    else if (name == "insert program change<p>")
    {
        showProgramChangeMenu();
    }
    else if (name == "delete content<p>")
    {
        showDeleteContentMenu();
    }
    else if (name == "show midi list editor...")
    {
        MidiListEditorBox::show(this);
    }
    else
    {
        Clip::setPropertyValue(name, value);
    }
}

// Some rows return two parts: the raw value, then the text to show in quotes. A volume of -6 gives
// -6"-6.0 dB", and an amount of 0.5 gives 50"50 %".
String MidiClip::getPropertyValue(const String& name)
{
    if (name == "channel")
        return String(std::clamp(list.getChannel(), 1, 16));
    if (name == "show editor")
        return "show/hide midi editor";
    if (name == "quantise")
        return quantisation.getTypeName();
    if (name == "amount")
    {
        const double percent = quantisation.getAmount() * 100.0;
        return formatDouble(percent) + "\"" + String((int) percent) + " %\"";
    }
    if (name == "volume")
        return formatDouble(getVolumeDb()) + "\"" + String(getVolumeDb(), 1) + " dB\"";
    if (name == "groove")
        return grooveTemplateName;
    // These rows start an action and have no value of their own, so they answer with their name.
    if (name == "merge midi clips" || name == "show midi list editor..." || name == "delete content<p>"
        || name == "insert program change<p>")
        return name;
    return Clip::getPropertyValue(name);
}

//==============================================================================
void MidiClip::setMidiChannel(int channel, bool undoable)
{
    if (undoable)
    {
        // The command calls back with undoable false and so reaches the direct path below. A clip
        // without an edit has no manager and falls through to that path at once.
        if (auto* um = getUndoManager())
        {
            um->perform(new ChangeChannelCommand(getMediaId(), channel));
            return;
        }
    }

    list.setChannel(channel);
    changed();
    // The node was given the channel as a plain number when it was made, so a new channel is heard
    // only once the nodes are built again. The volume needs no rebuild because it is shared.
    if (auto* edit = getEdit())
        edit->triggerPlaybackRebuild();
}

void MidiClip::setVolumeDb(float newDb, UndoManager* um)
{
    newDb = clampVolumeDb(newDb);
    // Compared after clamping, so asking for 3 dB when the clip is at 0 dB does nothing and leaves
    // no empty undo step.
    if (newDb == getVolumeDb())
        return;

    if (um != nullptr)
    {
        um->perform(new SetMidiClipVolumeCommand(getMediaId(), newDb));
        return;
    }

    // playing nodes read the shared value at their next block: no rebuild
    volume->setDb(newDb);
    changed();
}

void MidiClip::setQuantisation(const QuantisationType& newType, UndoManager* um)
{
    // Names alone are compared: a type that differs only in its amount is ignored here, and the
    // amount has its own row in setPropertyValue.
    if (newType.getTypeName() == quantisation.getTypeName())
        return;

    if (um != nullptr)
    {
        // A transaction is begun before and after the command, so the change neither joins earlier
        // edits nor takes in later ones.
        um->beginNewTransaction(String());
        um->perform(new SetQuantisationTypeCommand(getMediaId(), newType));
        um->beginNewTransaction(String());
        return;
    }

    quantisation = newType;
    changed();
    markCurrentEditChanged();
}

void MidiClip::setGrooveTemplate(const String& name, UndoManager* um)
{
    if (name == grooveTemplateName)
        return;

    if (um != nullptr)
    {
        um->beginNewTransaction(String());
        um->perform(new SetGrooveTemplateCommand(getMediaId(), name));
        um->beginNewTransaction(String());
        return;
    }

    grooveTemplateName = name;
    changed();
    markCurrentEditChanged();
}

//==============================================================================
static const TempoSequence& tempoOf(const MidiClip& clip)
{
    auto* edit = clip.getEdit();
    return edit != nullptr ? edit->getTempoSequence() : defaultTempo();
}

// The content origin is where content beat 0 falls. With a start of 10 s, an offset of 2 s and a
// steady 2 beats a second, it lies at 8 s, beat 16; timeToContentBeat(10) is then 20 - 16 = 4, and
// contentBeatToTime(4) gives 10 s again.
double MidiClip::getContentStartBeat() const { return tempoOf(*this).timeToBeats(getStart() - getOffset()); }

double MidiClip::timeToContentBeat(double seconds) const
{
    return tempoOf(*this).timeToBeats(seconds) - getContentStartBeat();
}

double MidiClip::contentBeatToTime(double beat) const
{
    return tempoOf(*this).beatsToTime(beat + getContentStartBeat());
}

//==============================================================================
void MidiClip::scaleSpeedAround(double anchorTime, double factor, bool undoable)
{
    // The same limit and ignore rule as the clip's own, worked out first so
    // the notes move by exactly what the clip does.
    const double d = getStart() - anchorTime;
    // The start moves to anchor + factor * d. With the anchor at 4, the start at 2 and a factor of
    // 3 that would be -2, so the factor becomes -4 / -2 = 2 and the start lands on 0.
    if (anchorTime + factor * d < 0.0)
        factor = -anchorTime / d;

    // Written as a negated comparison so that NaN is turned away too. Nothing has been changed
    // yet, so notes and clip stay in step.
    if (!(factor > 0.01) || factor == 1.0 || !std::isfinite(factor))
        return;

    list.scaleAllBeats(factor, undoable ? getUndoManager() : nullptr);
    Clip::scaleSpeedAround(anchorTime, factor, undoable);
}

void MidiClip::setStartKeepingNotes(double newStart)
{
    newStart = std::clamp(newStart, 0.0, maximumEndTime);
    const auto& tempo = tempoOf(*this);
    // Taken before setStart, while getStart still gives the old place; it is positive when the
    // clip moves earlier. With no offset, a clip going from beat 8 to beat 4 gives 4, and a note
    // at content beat 1 goes to 5, which is still beat 9 of the edit.
    const double delta = tempo.timeToBeats(getStart()) - tempo.timeToBeats(newStart);

    setStart(newStart, false, false, true);

    if (delta > 0)
        list.moveAllBeatsBy(delta, getUndoManager());
}

void MidiClip::deleteContentOutside(bool beforeStart, bool afterEnd, UndoManager* um)
{
    if (beforeStart)
    {
        // The start as a content beat, which is the offset in beats. It must be read before the
        // offset is cleared.
        const double b = timeToContentBeat(getStart());
        list.trimToRange(b, 86400.0, um);
        // Trimming comes first, so what is left begins at b or later and does not go below 0 here.
        // With b at 4, a note at beat 5 goes to beat 1; clearing the offset moves the origin to
        // the clip's start, so the note still plays at the same time.
        list.moveAllBeatsBy(-b, um);
        setOffset(0.0, true);
    }

    // Runs after the start has been handled, so the end is measured from the new origin when both
    // sides are cut.
    if (afterEnd)
        list.trimToRange(0.0, timeToContentBeat(getEnd()), um);
}

void MidiClip::addRecordedSequence(MidiMessageSequence& events)
{
    // Changes the caller's events in place, giving them the clip's channel held to 1..16.
    for (int i = 0; i < events.getNumEvents(); ++i)
        events.getEvent(i)->message.setChannel(std::clamp(list.getChannel(), 1, 16));

    // The origin in seconds is passed along so that the list can place events timed in edit
    // seconds. No transaction is begun here, so the notes join the step that is already open.
    list.addSequence(events, getEdit(), getStart() - getOffset(), getUndoManager(), false);
    changed();
}

AudioNode* MidiClip::createAudioNode(bool)
{
    MidiMessageSequence sequence;
    list.addToPlaybackSequence(sequence, *this);
    return new MidiAudioNode(sequence, list.getChannel(), getLength(), volume);
}

//==============================================================================
void MidiClip::mergeSelectedMidiClips()
{
    if (mainWindow == nullptr)
        return;

    Array<MidiClip*> clips;
    for (int i = 0; i < mainWindow->getNumSelected(); ++i)
        if (auto* c = dynamic_cast<MidiClip*>(mainWindow->getSelected(i)))
            clips.add(c);

    if (clips.size() < 2)
        return;

    // The first in selection order, which need not be the earliest in time. It is the clip that
    // remains and receives the notes of the others.
    auto* first = clips[0];
    auto* um = first->getUndoManager();
    if (um == nullptr)
        return;

    // Keeps every clip alive while the commands swap them in and out.
    std::vector<ClipPtr> held(clips.begin(), clips.end());

    um->beginNewTransaction(String());

    // Starting values that any real clip replaces. Clips at 2 to 6 s and 8 to 10 s give a start of
    // 2 and an end of 10, so the merged clip is 8 s long.
    double start = 1.0e10, end = 0.0;
    for (auto* c : clips)
    {
        start = std::min(start, c->getStart());
        end = std::max(end, c->getEnd());
    }

    // Content outside the clip is cut first, or hidden notes would become audible once the clip is
    // widened. Moving the start then gives the clip the common origin, with its notes at their old
    // times.
    first->deleteContentOutside(true, true, um);
    first->setStartKeepingNotes(start);

    // Stops at index 1, since index 0 is the receiving clip.
    for (int i = clips.size(); --i >= 1;)
    {
        auto* c = clips[i];
        c->deleteContentOutside(true, true, um);
        c->setStartKeepingNotes(start);

        // Works on a private copy, so moving it needs no undo; only adding the notes to the first
        // clip is recorded.
        MidiList copy(c->getMidiList());
        copy.moveAllBeatsBy(c->timeToContentBeat(c->getStart()) - first->timeToContentBeat(start), nullptr);
        first->getMidiList().addFrom(copy, um);
    }

    first->setPosition(start, end - start, 0.0, true);
    first->setSpeed(1.0, true);

    // The other clips leave their tracks last, after their notes have been copied and while the
    // held pointers still keep them alive.
    for (int i = clips.size(); --i >= 1;)
        if (auto* track = clips[i]->getTrack())
            track->removeClip(clips[i], true);

    um->beginNewTransaction(String());
}

VOKA::Component* MidiClip::createStripComponent() { return new MidiStrip(*this); }

//==============================================================================
void MidiClip::showDeleteContentMenu()
{
    StandardPopupMenu m;
    m.addItem(1, "delete notes beyond the start of the clip");
    m.addItem(2, "delete notes beyond the end of the clip");
    m.addItem(3, "delete notes beyond the start and end of clip");
    m.addItem(4, "delete all notes from the clip");
    m.addItem(5, "delete all controllers from the clip");
    m.addItem(6, "delete all sysex messages from the clip");
    const SelectableHandle self(this);
    const int choice = m.show();
    if (!self.isValid())
        return; // deleted while the menu ran

    auto* um = getUndoManager();
    if (um != nullptr)
        um->beginNewTransaction(String());

    // The choice is read as two bits: 1 cuts before the start, 2 cuts after the end, and 3 does
    // both.
    if (choice >= 1 && choice <= 3)
    {
        deleteContentOutside((choice & 1) != 0, (choice & 2) != 0, um);
    }
    else if (choice == 4)
    {
        // Counts down because each removal shifts the items after it; counting up would skip some.
        for (int i = list.getNumNotes(); --i >= 0;)
            list.removeNote(list.getNote(i), um);
    }
    else if (choice == 5)
    {
        for (int i = list.getNumControllerEvents(); --i >= 0;)
            list.removeControllerEvent(list.getControllerEvent(i), um);
    }
    else if (choice == 6)
    {
        for (int i = list.getNumSysexEvents(); --i >= 0;)
            list.removeSysexEvent(list.getSysexEvent(i), um);
    }

    if (um != nullptr)
        um->beginNewTransaction(String());
    if (choice > 0)
        changed();
}

void MidiClip::showProgramChangeMenu()
{
    auto* edit = getEdit();
    auto* track = getTrack();

    PopupMenu atCursor, wholeClip;
    for (int program = 0; program < 128; ++program)
    {
        // Programs are 0 to 127 inside and shown as 1 to 128.
        const String text(String(program + 1) + ".  " + (track != nullptr ? track->getProgramName(program) : String()));
        atCursor.addItem(program + 1, text);
        // The same program has a different id in each submenu, so the choice alone tells them
        // apart: program 5 is 6 at the cursor and 100006 for the whole clip.
        wholeClip.addItem(100000 + program + 1, text);
    }

    // Read again at the choice: playback may move the cursor while the menu
    // is up, out of the clip too.
    auto cursorInClip = [this](double& cursor) {
        auto* e = getEdit();
        cursor = e != nullptr ? e->getCursorPosition() : 0.0;
        // The start counts as inside and the end does not.
        return cursor - getStart() >= 0.0 && cursor - getStart() < getLength();
    };
    double cursor = 0.0;
    const bool cursorInside = cursorInClip(cursor);

    StandardPopupMenu m;
    m.addSubMenu("set the program for this entire clip", wholeClip);
    if (cursorInside)
        m.addSubMenu("insert a program change at the cursor position", atCursor);
    else
        m.addItem(99999, "insert a program change at the cursor position", false);
    m.addSeparator();
    m.addItem(2147483647, "remove all program-change messages from this clip");

    const SelectableHandle self(this);
    const int choice = m.show();
    if (!self.isValid() || choice <= 0)
        return;
    edit = getEdit(); // the clip may have left its edit while the menu ran
    const bool removeAll = choice == 2147483647;
    const bool forWholeClip = choice > 100000 && choice <= 100128;
    const bool forCursor = choice >= 1 && choice <= 128;
    // The cursor is read again here, and the fresh position is the one used for the insertion
    // below. Nothing has been changed if this returns.
    if (!(removeAll || forWholeClip || forCursor) || (forCursor && !cursorInClip(cursor)))
        return; // a dimmed item, or one the cursor has left meanwhile

    auto* um = getUndoManager();
    if (um != nullptr)
        um->beginNewTransaction(String());

    constexpr int programChangeType = 0x1001;
    if (removeAll)
    {
        list.removeControllerEventsInRange(programChangeType, 0.0, 86400.0, um);
    }
    else if (forWholeClip)
    {
        // Old messages go first; the other way round, the new one at beat 0 would be removed with
        // them.
        list.removeControllerEventsInRange(programChangeType, 0.0, 86400.0, um);
        // The program is stored shifted up by seven bits: choice 100006 is program 5, held as 640.
        list.insertControllerEvent(programChangeType, 0.0, (choice - 100001) << 7, um);
    }
    else
    {
        list.insertControllerEvent(programChangeType, timeToContentBeat(cursor), (choice - 1) << 7, um);
    }

    if (um != nullptr)
        um->beginNewTransaction(String());
    changed();
    if (edit != nullptr)
        edit->markAsChanged(false, true);
}
