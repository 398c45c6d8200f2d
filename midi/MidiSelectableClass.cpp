/*
 * Supplies the property rows for selected MIDI clips, and turns the merge button and a paste into
 * actions. The rows of the base clip class come first; MIDI rows follow only when no selected item
 * is of another kind, as one button for several clips or the full set for a single clip. A change
 * comes back to setPropertyValue under the name of its row, so a name used to build a row must
 * match the one compared there. One shared instance serves all callers and is created on first
 * use.
 */
#include "midi/MidiSelectableClass.h"

#include "library/core/Mutex.h"
#include "midi/MidiClip.h"
#include "midi/MidiClipPropertyComponents.h"
#include "midi/MidiStrip.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "ui/edit/StripManager.h"

using namespace VOKA;

namespace
{
// Held both while the instance is created and while its pointer is cleared, so two threads asking
// at once get the same object.
Mutex midiClassLock;
MidiSelectableClass* midiClassInstance = nullptr;
} // namespace

MidiSelectableClass* MidiSelectableClass::getInstance()
{
    const ScopedLock sl(midiClassLock);
    if (midiClassInstance == nullptr)
        midiClassInstance = new MidiSelectableClass();
    return midiClassInstance;
}

MidiSelectableClass::~MidiSelectableClass()
{
    const ScopedLock sl(midiClassLock);
    // Once the pointer is cleared, the next getInstance() builds a new object instead of returning
    // a deleted one.
    if (midiClassInstance == this)
        midiClassInstance = nullptr;
}

PropertySet MidiSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(ClipSelectableClass::getPropertyList(items));

    // One item of another kind ends the MIDI part. An empty selection passes this loop and is
    // turned away by the size test further down.
    for (auto* item : items)
        if (dynamic_cast<MidiClip*>(item) == nullptr)
            return set;

    if (items.size() > 1)
    {
        addButtonProperty(set, "merge midi clips",
                          "merges the selected midi clips together into one single clip$mergemidi",
                          SchemeColours::actionButton, 8, 0, 8, 1, 0, 0);
        return set;
    }
    if (items.size() != 1)
        return set;

    // The bottom rows are placed by counting back from this number. With the fallback of 7, the
    // delete button lands in row 5 and the last two entries in row 6.
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7;

    addNumberProperty(set, "channel", "this midi channel number for notes in this clip$midichannelforclip", 8, 0, 8, 1,
                      1.0, 16.0, 1.0, 1, 0, 0.034, 0, AutomatableParameterPtr(), 0.5f, 1.0);
    addNumberProperty(set, "volume", "the scaling factor to apply to the note velocities in this clip", 8, 1, 8, 1,
                      -40.0, 0.0, 0.1, 1, 0, 0.034, 0, AutomatableParameterPtr(), 0.5f, 1.0);
    addButtonProperty(set, "show editor", "shows/hides the midi editor for this track$showhidemidieditor",
                      SchemeColours::actionButton, 0, 5, 8, 1, 0, 0);
    // Both choosers are the same component; the last argument tells them apart, 0 for quantise and
    // 1 for groove.
    set.addProperty(
        PropertyComponentPtr(new QuantisationChooserHolder(
            "quantise", "the type of quantisation to apply - click to change this, or use cursor up/down", items, 0)),
        17, 0, 8, 1);
    addNumberProperty(set, "amount", "lets you adjust how tightly quantised the notes are$quantiseamount", 17, 1, 8, 1,
                      0.0, 100.0, 1.0, 1, 0, 0.054, 0, AutomatableParameterPtr(), 0.4f, 1.0);
    set.addProperty(
        PropertyComponentPtr(new QuantisationChooserHolder(
            "groove", "the groove template to apply to this clip - click to change this, or use cursor up/down", items,
            1)),
        17, 2, 8, 1);
    addButtonProperty(set, "insert program change<p>",
                      "inserts a program change message into this clip$insertprogramchange",
                      SchemeColours::actionButton, 8, 2, 8, 1, 0, 0);
    addButtonProperty(set, "delete content<p>", "", SchemeColours::deleteButton, 8, rows - 2, 8, 1, 0, 0);
    set.addProperty(PropertyComponentPtr(new MidiCurrentProgramComp(items)), 8, rows - 1, 16, 1);
    // the window that lists the clip's messages has no other way in
    addButtonProperty(set, "show midi list editor...", "", SchemeColours::actionButton, 0, rows - 1, 8, 1, 0, 0);
    return set;
}

void MidiSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    if (name == "merge midi clips")
        MidiClip::mergeSelectedMidiClips();
    else
        ClipSelectableClass::setPropertyValue(items, name, value);
}

bool MidiSelectableClass::pasteInto(const Array<Selectable*>& items)
{
    if (items.size() != 1)
        return false;
    MidiStrip* strip = nullptr;
    // A MIDI clip whose strip is missing or of another type leaves a null pointer, and the paste
    // reports false. It does not fall back to the most recent strip, which is only asked when the
    // item is not a MIDI clip.
    if (auto* clip = dynamic_cast<MidiClip*>(items[0]))
        strip = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(clip));
    else
        strip = MidiStrip::getMostRecentStrip(nullptr);
    return strip != nullptr && strip->pasteMidiNotes();
}

bool MidiSelectableClass::canShareSelectionWith(SelectableClass* other)
{
    // A null class gives false as well, since the cast of a null pointer stays null.
    return dynamic_cast<ClipSelectableClass*>(other) != nullptr;
}
