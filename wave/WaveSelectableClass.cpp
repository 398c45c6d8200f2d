/*
 * Supplies the property rows for selected audio clips and applies the edits that come back from
 * them. getPropertyList adds its rows to those of ClipSelectableClass, and the name given to a row
 * is what setPropertyValue later receives. Group edits of gain and pan and the pitch menu are
 * handled here, while other names go on to the base class. A group edit measures from a snapshot
 * of the clips' values that lasts until markSnapshotStale is called, so successive values do not
 * accumulate. The file also draws the fade-shape icons and keeps the single shared instance.
 */
#include "wave/WaveSelectableClass.h"

#include "library/core/Mutex.h"
#include "library/core/RefCountedArray.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/Path.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"
#include "wave/ChannelChooserComponent.h"
#include "wave/TimeStretcher.h"
#include "wave/WaveAudioClip.h"

#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
// Guards waveClassInstance, which getInstance and the destructor both read and write.
Mutex waveClassLock;
WaveSelectableClass* waveClassInstance = nullptr;

// Keeps the order of items and skips whatever is not an audio clip, so a result shorter than items
// means a mixed selection.
Array<WaveAudioClip*> waveClipsAmong(const Array<Selectable*>& items)
{
    Array<WaveAudioClip*> clips;
    for (auto* s : items)
        if (auto* c = dynamic_cast<WaveAudioClip*>(s))
            clips.add(c);
    return clips;
}

// The property name also selects the icon, so it has to be one that createFadeShapeIcon knows;
// other names would give a null icon.
void addFadeShapeRow(PropertySet& set, const char* name, const char* helpText, int x)
{
    addToggleButtonProperty(set, name, helpText, SchemeColours::actionButton, x, 2, 1, 1, 0,
                            WaveSelectableClass::createFadeShapeIcon(name), Colour(0xff000000u), 0.5);
}
} // namespace

WaveSelectableClass* WaveSelectableClass::getInstance()
{
    // The test and the creation happen under one lock, so two threads calling at once cannot each
    // make an instance.
    const ScopedLock sl(waveClassLock);
    if (waveClassInstance == nullptr)
        waveClassInstance = new WaveSelectableClass();
    return waveClassInstance;
}

WaveSelectableClass::~WaveSelectableClass()
{
    const ScopedLock sl(waveClassLock);
    // Clears the pointer only if it refers to this object; a later getInstance then makes a new
    // one instead of returning a deleted one.
    if (waveClassInstance == this)
        waveClassInstance = nullptr;
}

bool WaveSelectableClass::canShareSelectionWith(SelectableClass* other)
{
    // A null other gives false, since dynamic_cast of a null pointer is null.
    return dynamic_cast<ClipSelectableClass*>(other) != nullptr;
}

//==============================================================================
PropertySet WaveSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(ClipSelectableClass::getPropertyList(items));

    const auto clips = waveClipsAmong(items);
    // With no audio clips, or with other items mixed in, only the base class's rows are returned.
    if (clips.isEmpty() || clips.size() != items.size())
        return set;

    // These rows appear for a single clip only; gain, pan, looping and pitch further down are also
    // offered for a group.
    if (items.size() == 1)
    {
        addDurationProperty(set, "fade in", "length of fade-in", 17, 0, 8, 1, 1, 0);
        addDurationProperty(set, "fade out", "length of fade-out", 17, 1, 8, 1, 1, 0);

        const char* const fadeInHelp = "set the shape of the fade-in curve$fadeshape";
        const char* const fadeOutHelp = "set the shape of the fade-out curve$fadeshape";
        // x runs on through both loops: the fade-in shapes take columns 17 to 20 and the fade-out
        // shapes 21 to 24, filling the same eight columns as the fade length rows above.
        int x = 17;
        for (auto* name : { "fiv", "fil", "fic", "fis" })
            addFadeShapeRow(set, name, fadeInHelp, x++);
        for (auto* name : { "fov", "fol", "foc", "fos" })
            addFadeShapeRow(set, name, fadeOutHelp, x++);

        addButtonProperty(set, "autoxfade", "automatically creates a crossfade between overlapping clips$autocrossfade",
                          SchemeColours::actionButton, 17, 3, 8, 1, 0, 0);
        addButtonProperty(set, "add/remove markers<p>", "adds/removes markers from this clip",
                          SchemeColours::actionButton, 17, 4, 8, 1, 0, 0);
        addTextProperty(set, "file", "file", 8, 5, 18, 1, 0, Colours::transparentBlack,
                        SchemeColours::valueEntryBoxText);
        addButtonProperty(set, "view source info", "click to view the info for this clip's source media",
                          SchemeColours::yellowButton, 8, 6, 8, 1, 0, 0);
        addButtonProperty(set, "searchLost",
                          "searches for the missing audio file that this clip refers to$searchformissingaudiobutton",
                          SchemeColours::actionButton, 16, 6, 8, 1, 0, 0);

        // The "no time-stretching" entry comes first, so mode i of TimeStretcher stands at index i
        // + 1 in the choices.
        StringArray stretchChoices;
        stretchChoices.add("no time-stretching");
        const StringArray modes(TimeStretcher::getModeNames());
        for (int i = 0; i < modes.size(); ++i)
            stretchChoices.add(modes[i]);
        addChoiceProperty(set, "stretch", stretchChoices,
                          "the type of time-stretch algorithm to use for this clip$timestretchmode", 0, 6, 8, 1, 0.054);

        set.addProperty(PropertyComponentPtr(new ChannelChooserComponent(
                            "selects which channels are used from the file$audioclipchannelselector", items)),
                        8, 4, 8, 1);
    }

    addNumberProperty(set, "gain", "gain", 8, 0, 8, 1, -100.0, 24.0, 0.1, 1, 0, 0.034, 0, AutomatableParameterPtr(),
                      0.5f, 1.0);
    addNumberProperty(set, "pan", "pan", 8, 1, 8, 1, -1.0, 1.0, 0.01, 1, 0, 0.034, 0, AutomatableParameterPtr(), 0.5f,
                      1.0);
    addButtonProperty(set, "looping", "change this clip's loop properties$cliploopingbutton",
                      SchemeColours::actionButton, 8, 2, 8, 1, 0, 0);
    addButtonProperty(set, "pitch", "sets the playback speed in terms of pitch", SchemeColours::actionButton, 0, 5, 8,
                      1, 0, 0);
    return set;
}

void WaveSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    if (items.size() > 1 && (name == "gain" || name == "pan"))
    {
        // Infinity and NaN are turned away before the snapshot, the undo history or a clip is
        // touched.
        if (!std::isfinite(value.toDouble()))
            return;

        // Counted references keep the clips alive while the undo and the setters below run.
        RefCountedArray<Clip> held;
        for (auto* c : waveClipsAmong(items))
            held.add(c);

        // Taken once per selection and reused for each later value, in the same order as held, so
        // that index k means the same clip in both.
        if (snapshotStale != 0)
        {
            gainSnapshot.clear();
            panSnapshot.clear();
            for (auto* c : held)
            {
                auto* w = static_cast<WaveAudioClip*>(c);
                gainSnapshot.add(w->getGainDb());
                panSnapshot.add(w->getPan());
            }
            snapshotStale = 0;
        }

        // the previous value of this drag goes, for the whole group at once
        if (auto* first = dynamic_cast<Clip*>(items[0]))
            if (auto* edit = first->getEdit())
                edit->getUndoManager().undoLastTransactionOnly();

        const bool isGain = name == "gain";
        const Array<float>& snapshot = isGain ? gainSnapshot : panSnapshot;
        // The new value is read as the first clip's, and its distance from that clip's snapshot
        // moves the whole group. With gains of -6 and -3, a value of -4 gives a delta of 2 and
        // results of -4 and -1; a following -5 gives 1, hence -5 and -2.
        const float delta = value.toFloat() - (snapshot.isEmpty() ? 0.0f : snapshot[0]);

        for (int k = 0; k < held.size(); ++k)
        {
            auto* w = static_cast<WaveAudioClip*>(held[k]);
            const float v = (k < snapshot.size() ? snapshot[k] : 0.0f) + delta;
            if (isGain)
                w->setGainDb(v, true);
            else
                w->setPan(v, true);
        }
        return;
    }

    if (name == "pitch")
    {
        // The row's value is not used: the amount comes from the menu.
        showPitchMenu(items);
        return;
    }

    // the clip rows' own multi-clip edits and buttons, then each item's own
    ClipSelectableClass::setPropertyValue(items, name, value);
}

void WaveSelectableClass::showPitchMenu(const Array<Selectable*>& items)
{
    // Each id is the step in cents that the formula below uses, except 10000, which resets. An id
    // of 0 cannot be used, as it stands for no choice.
    StandardPopupMenu menu;
    menu.addItem(1200, "+ 1 octave");
    menu.addSeparator();
    menu.addItem(200, "+ 2 semitones");
    menu.addItem(100, "+ 1 semitone");
    menu.addSeparator();
    menu.addItem(10, "+ 10 cents");
    menu.addItem(1, "+ 1 cent");
    menu.addSeparator();
    menu.addItem(10000, "reset to original speed");
    menu.addSeparator();
    menu.addItem(-1, "- 1 cent");
    menu.addItem(-10, "- 10 cents");
    menu.addSeparator();
    menu.addItem(-100, "- 1 semitone");
    menu.addItem(-200, "- 2 semitones");
    menu.addSeparator();
    menu.addItem(-1200, "- 1 octave");

    // Clips may go away while the menu is open, so the selection is kept as handles and only what
    // is still live afterwards is changed.
    const SelectableHandles kept(items);
    const int id = menu.show();
    if (id == 0)
        return;

    RefCountedArray<Clip> held;
    for (auto* c : waveClipsAmong(kept.getLive()))
        held.add(c);

    for (int i = held.size(); --i >= 0;)
    {
        auto* clip = static_cast<WaveAudioClip*>(held[i]);
        const double oldSpeed = clip->getSpeed();
        // 1200 cents double the speed: from 1.0, "+ 1 octave" gives 2.0 and a scale factor of 1.0
        // / 2.0 = 0.5 around the clip's start. A reset from 2.0 gives a factor of 2.
        const double newSpeed = id > 9999 ? 1.0 : oldSpeed * std::pow(2.0, id / 1200.0);
        clip->scaleSpeedAround(clip->getStart(), oldSpeed / newSpeed, true);
        clip->setSpeed(newSpeed, true);
    }
}

//==============================================================================
Path* WaveSelectableClass::createFadeShapeIcon(const String& name)
{
    auto p = std::make_unique<Path>();

    // Fills the area under one curve, with y growing downwards: along the bottom, up the
    // full-level side, then back along the curve. The control point sets the bend: for a fade-in,
    // (0.2, 0.2) puts the curve's middle at (0.35, 0.35), above the straight line, and (0.8, 0.8)
    // puts it at (0.65, 0.65), below it.
    auto curveShape = [&p](bool fadeIn, float cx, float cy) {
        const float edge = fadeIn ? 0.0f : 1.0f, far = 1.0f - edge;
        p->startNewSubPath(edge, 1.0f);
        p->lineTo(far, 1.0f);
        p->lineTo(far, 0.0f);
        p->quadraticTo(cx, cy, edge, 1.0f);
        p->closeSubPath();
    };
    // Two curves meet at the centre. Their control points must lie opposite each other across
    // (0.5, 0.5), as (0.55, 0.1) and (0.45, 0.9) do, or the join shows a kink.
    auto sShape = [&p](bool fadeIn, float c1x, float c1y, float c2x, float c2y) {
        const float edge = fadeIn ? 0.0f : 1.0f, far = 1.0f - edge;
        p->startNewSubPath(edge, 1.0f);
        p->lineTo(far, 1.0f);
        p->lineTo(far, 0.0f);
        p->quadraticTo(c1x, c1y, 0.5f, 0.5f);
        p->quadraticTo(c2x, c2y, edge, 1.0f);
        p->closeSubPath();
    };

    if (name == "fil")
    {
        p->startNewSubPath(0.0f, 1.0f);
        p->lineTo(1.0f, 1.0f);
        p->lineTo(1.0f, 0.0f);
        p->closeSubPath();
    }
    else if (name == "fol")
    {
        p->startNewSubPath(1.0f, 1.0f);
        p->lineTo(0.0f, 1.0f);
        p->lineTo(0.0f, 0.0f);
        p->closeSubPath();
    }
    else if (name == "fiv")
        curveShape(true, 0.2f, 0.2f);
    else if (name == "fic")
        curveShape(true, 0.8f, 0.8f);
    else if (name == "fov")
        curveShape(false, 0.8f, 0.2f);
    else if (name == "foc")
        curveShape(false, 0.2f, 0.8f);
    else if (name == "fis")
        sShape(true, 0.55f, 0.1f, 0.45f, 0.9f);
    else if (name == "fos")
        sShape(false, 0.45f, 0.1f, 0.55f, 0.9f);
    else
        return nullptr;

    // Ownership passes to the caller here; for an unknown name the unique_ptr has already freed
    // the empty path.
    return p.release();
}
