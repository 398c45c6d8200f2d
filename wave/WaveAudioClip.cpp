/*
 * Implements an audio clip on a track: its levels, fades, loop range, channel choice, stretch mode
 * and filters, with their saving, property rows and playback nodes. Most edits go through setters
 * that check the value and then either apply it at once or hand a command to the edit's undo
 * manager. Changes to fades, loop, stretch mode or channels rebuild playback, while gain and pan
 * reach the nodes through a shared levels object. Loop, fade and offset times are in timeline
 * seconds and are multiplied by the speed wherever source times are needed.
 */
#include "wave/WaveAudioClip.h"
#include "wave/WaveAudioStrip.h"

#include "library/core/RefCountedArray.h"
#include "library/core/UndoManager.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/ElementValues.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/Track.h"
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/TimeStretcher.h"
#include "wave/WaveClipCommands.h"
#include "wave/WaveSelectableClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace VOKA;

namespace
{
// Edit files are outside input: a number that is not finite reads as its default.
using ElementValues::readFinite;

String format(const char* pattern, double a, double b)
{
    char text[80];
    std::snprintf(text, sizeof(text), pattern, a, b);
    return String(text);
}

String toText(double value)
{
    return String(value, 0); // the "%.9g" text, without printf
}

/** The wave attributes in the order they are written (createXml spells
    the same order out). */
const char* const waveAttributeOrder[] = { "gain",     "pan",         "fadeIn",     "fadeInType",
                                           "fadeOut",  "fadeOutType", "loopStart",  "loopLength",
                                           "channels", "timeStretch", "stretchMode" };

/** The lowest gain kept from a file; anything quieter is silence anyway. */
constexpr double minimumReadGainDb = -1000.0;

bool isValueFinite(const String& value) { return std::isfinite(value.toDouble()); }

void showBubble(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showBubbleMessage(nullptr, 0, 0, text, false, false);
}

void showError(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showErrorBubble(text);
}
} // namespace

//==============================================================================
WaveAudioClip::WaveAudioClip(const MediaId& id) : KeptStateClip(id, SchemeColours::audioStrip) { setFilterListOwner(); }

WaveAudioClip::~WaveAudioClip() { filters.clear(); }

// The edit is reached through the track, so a clip off any track leaves the list with neither. It
// is called again wherever the track may have changed, as in setTrack() and before a filter goes
// in.
void WaveAudioClip::setFilterListOwner()
{
    auto* t = getTrack();
    filters.setOwner(t != nullptr ? t->getEdit() : nullptr, t, this);
}

// createAudioNode() hands the same levels object to its node, so a new gain or pan is passed on
// without a rebuild. Each value is stored on its own: a reader may briefly see the new gain with
// the old pan. Code that changes gain or pan must call this afterwards.
void WaveAudioClip::publishLevels() noexcept
{
    levels->gain.store(gain, std::memory_order_relaxed);
    levels->pan.store(pan, std::memory_order_relaxed);
}

void WaveAudioClip::setTrack(Track* newTrack)
{
    KeptStateClip::setTrack(newTrack);
    setFilterListOwner();
}

void WaveAudioClip::getFilters(Array<AudioFilter*>& result) const
{
    for (int i = 0; i < filters.size(); ++i)
        result.add(filters.getFilter(i));
}

void WaveAudioClip::removeFilter(AudioFilter* f)
{
    if (f != nullptr && filters.indexOf(f) >= 0)
        filters.removeFilter(f, true);
}

double WaveAudioClip::getFilterLatencySeconds() const
{
    double total = 0.0;
    for (int i = 0; i < filters.size(); ++i)
        if (auto* f = filters.getFilter(i); f != nullptr && f->isEnabled())
            total += f->getLatencySeconds();
    return total;
}

// An empty result means the filter may be added. Null gives an empty result too, so insertFilter()
// tests for null itself. The limit is five: with five present the next is refused.
String WaveAudioClip::canAddFilter(AudioFilter* filter) const
{
    if (filter == nullptr)
        return String();
    if (!filter->canBeAddedToClip())
        return "can't add this kind of filter to a clip!";
    if (filters.size() >= 5)
        return "can't add any more filters to this clip!";
    return String();
}

bool WaveAudioClip::insertFilter(const AudioFilterPtr& filter)
{
    if (filter == nullptr || canAddFilter(filter.get()).isNotEmpty())
        return false;

    setFilterListOwner();
    filters.insertFilter(filter, -1, getEdit() != nullptr);
    if (filters.indexOf(filter.get()) < 0)
        return false;

    // filters become selectable with their panels
    if (auto* selectable = dynamic_cast<Selectable*>(filter.get()); selectable != nullptr && mainWindow != nullptr)
        mainWindow->select(selectable, false);
    return true;
}

Colour WaveAudioClip::getDefaultColour() const { return SchemeColours::audioStrip; }

Component* WaveAudioClip::createStripComponent() { return new WaveAudioStrip(this); }

bool WaveAudioClip::isInterpretedAttribute(const String& attributeName) const
{
    // Case as XmlElement's look-ups go: a name read as a setting must never
    // also be kept, or the kept copy is written over the value read. Names
    // of another length need no comparison: this runs for every attribute
    // of every clip read.
    const size_t length = (size_t) attributeName.length();
    // A setting that createXml() writes has to be in this list as well, or its attribute would not
    // count as interpreted here.
    for (auto* own : waveAttributeOrder)
        if (std::strlen(own) == length && attributeName.equalsIgnoreCase(own))
            return true;
    return false;
}

SelectableClass* WaveAudioClip::getSelectableClass() { return WaveSelectableClass::getInstance(); }

void WaveAudioClip::selectionStatusChanged(bool isNowSelected)
{
    KeptStateClip::selectionStatusChanged(isNowSelected);
    WaveSelectableClass::getInstance()->markSnapshotStale();
}

//==============================================================================
void WaveAudioClip::restoreTypeSpecificState(const XmlElement& e)
{
    // Values are bounded here because the fields are assigned directly, past the setters and their
    // clamps. The clip's length must be known by the time the fades are fitted, and both fades
    // must have been read by then, since each affects how far the other is scaled.
    KeptStateClip::restoreTypeSpecificState(e);
    setFilterListOwner();

    // An unbounded gain would make the factor infinite and poison the mix;
    // the cap is far above anything a person sets.
    gainDb = (float) std::clamp(readFinite(e, "gain", 0.0), minimumReadGainDb, (double) maximumReadGainDb);
    gain = dbToGain(gainDb);

    pan = (float) std::clamp(readFinite(e, "pan", 0.0), -1.0, 1.0);
    publishLevels();

    // a negative fade is never written, and read as one it would let the
    // other fade outgrow the clip when the two are fitted
    auto readFadeType = [&e](const char* name) {
        const int t = e.getAttributeInt(name, linearFade);
        return t >= linearFade && t <= sCurveFade ? t : (int) linearFade;
    };
    fadeIn = std::max(0.0, readFinite(e, "fadeIn", 0.0));
    fadeInType = readFadeType("fadeInType");
    fadeOut = std::max(0.0, readFinite(e, "fadeOut", 0.0));
    fadeOutType = readFadeType("fadeOutType");
    fitFadesToLength();

    // negative loop values would reach the nodes as reads before the file
    loopStart = std::max(0.0, readFinite(e, "loopStart", 0.0));
    loopLength = std::max(0.0, readFinite(e, "loopLength", 0.0));

    // No attribute means both channels; "l" or "r" leaves just that one on. The flags are never
    // both off, which createXml() relies on when it writes nothing for equal flags.
    useLeftChannel = useRightChannel = 1;
    const String channels(e.getAttribute("channels"));
    if (channels == "r")
        useLeftChannel = 0;
    else if (channels == "l")
        useRightChannel = 0;

    // Mode 1 is the default and is written as timeStretch alone; mode 0 or 2 needs stretchMode as
    // well. Without timeStretch the mode becomes -1, no stretching, whatever stretchMode says.
    stretchMode = e.getAttributeInt("stretchMode", 1);
    if (stretchMode < 0 || stretchMode > 2)
        stretchMode = 1;
    if (!e.getAttributeBool("timeStretch", false))
        stretchMode = -1;

    setFilterListOwner();
    filters.clear();
    filters.restoreFromXml(e);
}

// Values at their default are left out, and restoreTypeSpecificState() puts the same defaults back
// when an attribute is absent. The base is Clip::createXml(); the kept state and the filters are
// added after the wave attributes, so the order of the output stays fixed.
XmlElement* WaveAudioClip::createXml()
{
    auto* e = Clip::createXml();

    // In the order of waveAttributeOrder, written out: matching each name
    // against each attribute cost more than writing the clip.
    if (gainDb != 0.0f)
        e->setAttribute("gain", toText((double) gainDb));
    if (pan != 0.0f)
        e->setAttribute("pan", toText((double) pan));
    if (fadeIn > 0.0)
        e->setAttribute("fadeIn", toText(fadeIn));
    if (fadeInType != linearFade)
        e->setAttribute("fadeInType", fadeInType);
    if (fadeOut > 0.0)
        e->setAttribute("fadeOut", toText(fadeOut));
    if (fadeOutType != linearFade)
        e->setAttribute("fadeOutType", fadeOutType);
    if (loopStart > 0.0)
        e->setAttribute("loopStart", toText(loopStart));
    if (loopLength > 0.0)
        e->setAttribute("loopLength", toText(loopLength));
    if (useLeftChannel != useRightChannel)
        e->setAttribute("channels", useLeftChannel != 0 ? "l" : "r");
    if (stretchMode >= 0)
        e->setAttribute("timeStretch", 1);
    if (stretchMode >= 0 && stretchMode != 1)
        e->setAttribute("stretchMode", stretchMode);

    writeKeptState(*e);
    filters.addToXml(*e);
    return e;
}

void WaveAudioClip::sourceChanged()
{
    KeptStateClip::sourceChanged();
    cachedSourceLength = 0.0;
}

// Opens the file once and keeps a usable length. A missing or invalid file gives 0, which also
// stands for "not known", so it is tried again at each call.
double WaveAudioClip::getSourceLength()
{
    if (cachedSourceLength == 0.0)
    {
        AudioFile file(getSourceFile(), 0);
        if (file.isValid())
        {
            const double seconds = file.getLength();
            if (std::isfinite(seconds) && seconds > 0.0)
                cachedSourceLength = seconds;
        }
    }
    return cachedSourceLength;
}

// The longest the clip may become, in timeline seconds. A looped clip may run for 24 hours;
// otherwise a 10 second file at speed 2 allows 5 seconds. An unknown source length gives a fixed
// 100000.
double WaveAudioClip::getMaximumLength()
{
    if (loopLength != 0.0)
        return 86400.0;

    const double sourceLength = getSourceLength();
    if (sourceLength > 0.0)
        return sourceLength / getSpeed();
    return 100000.0;
}

//==============================================================================
double WaveAudioClip::getFadeIn() const
{
    // Scales the fade when both together outrun the clip: with stored fades of 3 and 1 seconds in
    // a 2 second clip, the fade in comes out as 1.5 and the fade out as 0.5. The stored values
    // stay as they are here; fitFadesToLength() applies the same rule to the fields themselves.
    const double total = fadeIn + fadeOut;
    const double len = std::max(0.0, getLength());
    return total > len && total > 0.0 ? fadeIn * len / total : fadeIn;
}

double WaveAudioClip::getFadeOut() const
{
    const double total = fadeIn + fadeOut;
    const double len = std::max(0.0, getLength());
    return total > len && total > 0.0 ? fadeOut * len / total : fadeOut;
}

void WaveAudioClip::fitFadesToLength()
{
    const double total = fadeIn + fadeOut;
    const double len = std::max(0.0, getLength());
    if (total > len && total > 0.0)
    {
        fadeIn *= len / total;
        fadeOut *= len / total;
    }
}

// Makes room by shortening the other fade: in a 10 second clip with a 4 second fade out, a fade in
// of 8 cuts the fade out to 2. Returns false, with no command made, when the value is not finite,
// is unchanged or the clip has no edit. setFadeOut() mirrors this.
bool WaveAudioClip::setFadeIn(double seconds)
{
    if (!std::isfinite(seconds))
        return false;

    const double newIn = std::clamp(seconds, 0.0, std::max(0.0, getLength()));
    if (newIn == fadeIn || getEdit() == nullptr)
        return false;

    const double newOut = fadeOut < 0.0 ? 0.0 : std::min(fadeOut, getLength() - newIn);
    performFadeChange(newIn, newOut, fadeInType, fadeOutType);
    return true;
}

bool WaveAudioClip::setFadeOut(double seconds)
{
    if (!std::isfinite(seconds))
        return false;

    const double newOut = std::clamp(seconds, 0.0, std::max(0.0, getLength()));
    if (newOut == fadeOut || getEdit() == nullptr)
        return false;

    const double newIn = fadeIn < 0.0 ? 0.0 : std::min(fadeIn, getLength() - newOut);
    performFadeChange(newIn, newOut, fadeInType, fadeOutType);
    return true;
}

void WaveAudioClip::setFadeInType(int type)
{
    if (type == fadeInType)
        changed();
    else
        performFadeChange(fadeIn, fadeOut, type, fadeOutType);
}

void WaveAudioClip::setFadeOutType(int type)
{
    if (type == fadeOutType)
        changed();
    else
        performFadeChange(fadeIn, fadeOut, fadeInType, type);
}

// Both lengths and both types travel in one command, so a change that moves both fades is a single
// step. The command gets the clip's id, not a pointer. Without an edit nothing happens.
void WaveAudioClip::performFadeChange(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType)
{
    if (auto* edit = getEdit())
        edit->getUndoManager().perform(
            new SetFadeInOutCommand(getMediaId(), newFadeIn, newFadeOut, newFadeInType, newFadeOutType));
}

// Applies the values at once, without making an undo step. Fitting comes after both lengths are
// set, because it scales them by their total. A clip that is on no track skips the notification
// and the rebuild.
void WaveAudioClip::setFadesDirectly(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType)
{
    fadeIn = newFadeIn;
    fadeOut = newFadeOut;
    fadeInType = newFadeInType;
    fadeOutType = newFadeOutType;
    fitFadesToLength();

    if (getTrack() != nullptr)
    {
        changed();
        rebuildPlayback();
    }
}

void WaveAudioClip::rebuildPlayback()
{
    if (auto* edit = getEdit())
        edit->triggerPlaybackRebuild();
}

//==============================================================================
void WaveAudioClip::setLoopRange(double start, double length, UndoManager* um)
{
    if (!std::isfinite(start) || !std::isfinite(length))
        return;

    // The limits are in timeline seconds: a 10 second file at speed 2 gives s = 5, so the start
    // goes up to 5 and the length up to 10. When the source length is unknown s is 0 and both
    // values become 0, which means no loop.
    const double s = getSourceLength() / getSpeed();
    start = std::clamp(start, 0.0, std::max(0.0, s));
    length = std::clamp(length, 0.0, std::max(0.0, 2.0 * s));

    if (start == loopStart && length == loopLength)
        return;

    if (um == nullptr)
    {
        loopStart = start;
        loopLength = length;
        changed();
        rebuildPlayback();
    }
    else
    {
        um->perform(new SetLoopinessCommand(getMediaId(), start, length));
    }
}

void WaveAudioClip::setSpeed(double ratio, bool undoable)
{
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return;

    // the loop follows the speed the clip will really have
    ratio = std::clamp(ratio, minimumSpeed, maximumSpeed);
    // A loop keeps covering the same stretch of source: 4 seconds at speed 1 become 2 at speed 2.
    // The new times are worked out before the base class changes the speed and applied after it,
    // since setLoopRange() takes its limits from the speed then in force.
    const double oldSpeed = getSpeed();
    const double newLoopStart = loopStart * oldSpeed / ratio;
    const double newLoopLength = loopLength * oldSpeed / ratio;

    KeptStateClip::setSpeed(ratio, undoable);

    auto* edit = getEdit();
    setLoopRange(newLoopStart, newLoopLength, undoable && edit != nullptr ? &edit->getUndoManager() : nullptr);
}

void WaveAudioClip::setStretchMode(int mode, bool undoable)
{
    if (mode == stretchMode)
        return;

    // -1 means no stretching, 0 to 2 are the modes of TimeStretcher. The clamp applies only on the
    // direct path; the command gets the mode as given.
    if (!undoable)
    {
        stretchMode = std::clamp(mode, -1, 2);
        changed();
        rebuildPlayback();
    }
    else if (auto* edit = getEdit())
    {
        edit->getUndoManager().perform(new SetTimeStretchCommand(getMediaId(), mode));
    }
}

void WaveAudioClip::setGainDb(float db, bool undoable)
{
    if (!std::isfinite(db))
        return;

    db = std::clamp(db, -100.0f, 24.0f);
    if (db == gainDb)
        return;

    if (!undoable)
    {
        gainDb = db;
        gain = dbToGain(db);
        publishLevels();
        changed();
    }
    else if (auto* edit = getEdit())
    {
        edit->getUndoManager().perform(new SetGainCommand(getMediaId(), db));
    }
}

void WaveAudioClip::setPan(float newPan, bool undoable)
{
    if (!std::isfinite(newPan))
        return;

    if (std::abs(newPan) < 0.01f)
        newPan = 0.0f;
    newPan = std::clamp(newPan, -1.0f, 1.0f);
    if (newPan == pan)
        return;

    if (!undoable)
    {
        pan = newPan;
        publishLevels();
        changed();
    }
    else if (auto* edit = getEdit())
    {
        edit->getUndoManager().perform(new SetPanCommand(getMediaId(), newPan));
    }
}

void WaveAudioClip::setUseLeftChannel(bool on)
{
    if ((useLeftChannel != 0) == on)
        return;

    useLeftChannel = on ? 1 : 0;
    // At least one channel stays on, so switching this one off switches the other on. Both channel
    // setters act directly, without an undo step.
    if (!on)
        useRightChannel = 1;
    changed();
    rebuildPlayback();
}

void WaveAudioClip::setUseRightChannel(bool on)
{
    if ((useRightChannel != 0) == on)
        return;

    useRightChannel = on ? 1 : 0;
    if (!on)
        useLeftChannel = 1;
    changed();
    rebuildPlayback();
}

//==============================================================================
void WaveAudioClip::autoCrossfade()
{
    auto* track = getTrack();
    if (track == nullptr)
        return;

    const int index = track->indexOfClip(this);
    if (index < 0)
        return;

    // Walks back from this clip to the nearest earlier one in the track's list whose end lies
    // inside this clip but whose start does not. For a clip from 10 to 20 and one from 5 to 12,
    // 11.99 is inside and 5 is not. The 0.01 seconds keep clips that merely touch from counting.
    WaveAudioClip* previous = nullptr;
    for (int i = index; --i >= 0;)
        if (auto* p = dynamic_cast<WaveAudioClip*>(track->getClip(i)))
            if (containsTime(p->getEnd() - 0.01) && !containsTime(p->getStart()))
            {
                previous = p;
                break;
            }

    WaveAudioClip* next = nullptr;
    for (int i = index + 1; i < track->getNumClips(); ++i)
        if (auto* n = dynamic_cast<WaveAudioClip*>(track->getClip(i)))
            if (containsTime(n->getStart() + 0.01) && !containsTime(n->getEnd()))
            {
                next = n;
                break;
            }

    if (previous == nullptr && next == nullptr)
    {
        showBubble("To use auto-crossfade, first select a clip that partially overlaps another");
        return;
    }

    // The menu runs the message loop and the changes below may drop the last
    // other reference: the clips are held from here on.
    const ClipPtr holdThis(this), holdPrevious(previous), holdNext(next);

    // Read as two bits: 1 for the start, 2 for the end, 3 for both. With only one neighbour there
    // is nothing to ask.
    int choice = previous != nullptr ? 1 : 2;
    if (previous != nullptr && next != nullptr)
    {
        StandardPopupMenu menu;
        menu.addItem(1, "crossfade at the start of this clip");
        menu.addItem(2, "crossfade at the end of this clip");
        // Both ends are offered only when the neighbours do not meet, so that the two fades do not
        // overlap inside this clip.
        if (previous->getEnd() < next->getStart())
            menu.addItem(3, "crossfade both ends of this clip");
        choice = menu.show();

        // an undo meanwhile may have taken any of them off the track
        if (getTrack() != track || previous->getTrack() != track || next->getTrack() != track)
            return;
    }

    if (choice == 0)
        return;

    // New transactions before and after keep the fade commands together as one undo step, apart
    // from what comes earlier and later.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();

    if ((choice & 1) != 0 && previous != nullptr)
    {
        // A previous clip ending at 12 and this one starting at 10 give both a 2 second fade.
        // setFadeIn() may shorten this clip's fade out, and setFadeOut() the neighbour's fade in,
        // to make room.
        const double overlap = previous->getEnd() - getStart();
        setFadeIn(overlap);
        previous->setFadeOut(overlap);
        setFadeInType(convexFade);
        previous->setFadeOutType(convexFade);
    }

    if ((choice & 2) != 0 && next != nullptr)
    {
        const double overlap = getEnd() - next->getStart();
        setFadeOut(overlap);
        next->setFadeIn(overlap);
        setFadeOutType(convexFade);
        next->setFadeInType(convexFade);
    }

    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

//==============================================================================
AudioNode* WaveAudioClip::createAudioNode(bool waitForCache)
{
    // Builds the chain from the source outwards: file reader, then filters, then fades, so the
    // fades also shape what the filters add. Each stage is given the node before it.
    AudioNode* node =
        new WaveAudioNode(AudioFile(getSourceFile(), 0), loopStart, loopLength, getOffset(), getLength(), levels,
                          getSpeed(), stretchMode, useLeftChannel != 0, useRightChannel != 0, waitForCache);

    node = filters.createAudioNodes(node, false);

    // The fitted fades are used, not the stored ones. In a 10 second clip a fade out of 2 starts
    // at 10 - 2 = 8. With no fades the extra node is left out.
    const double in = getFadeIn(), out = getFadeOut();
    if (in > 0.0 || out > 0.0)
        node = new FadeInOutAudioNode(node, in, getLength() - out, out, fadeInType, fadeOutType);

    return node;
}

// Leaves out the filters, the clip's own fades and its levels, for which null is passed. The whole
// source means from 0 for up to six hours, 21600 seconds. Only a 0.01 second fade in is put around
// it.
AudioNode* WaveAudioClip::createPreviewNode(bool wholeSource)
{
    auto* node = new WaveAudioNode(AudioFile(getSourceFile(), 0), loopStart, loopLength,
                                   wholeSource ? 0.0 : getOffset(), wholeSource ? 21600.0 : getLength(), nullptr,
                                   getSpeed(), stretchMode, useLeftChannel != 0, useRightChannel != 0, true);
    return new FadeInOutAudioNode(node, 0.01, 0.0, 0.0, linearFade, linearFade);
}

void WaveAudioClip::editInExternalEditor()
{
    if (auto item = ProjectManager::getInstance()->findMediaObject(getSourceId()))
        item->launchExternalEditor();
}

//==============================================================================
void WaveAudioClip::addSourceSections(Array<MediaId>& ids, Array<double>& starts, Array<double>& lengths)
{
    // Adds one entry to each of the three arrays, with times in source seconds. An unlooped clip
    // at offset 2, length 3 and speed 2 uses the source from 4 for 6 seconds. A looped clip
    // reports its loop range instead, and the offset plays no part.
    ids.add(getSourceId());
    if (loopLength == 0.0)
    {
        starts.add(getOffset() * getSpeed());
        lengths.add(getLength() * getSpeed());
    }
    else
    {
        starts.add(loopStart * getSpeed());
        lengths.add(loopLength * getSpeed());
    }
}

void WaveAudioClip::moveContentBy(int /*sectionIndex*/, const MediaId& newSource, double newStartInOldSource)
{
    setSourceId(newSource);

    // The new source begins newStartInOldSource seconds into the old one, so positions move back
    // by that much. A start of 4 at speed 2 is a shift of 2: an offset of 5 becomes 3. A looped
    // clip shifts its loop start instead.
    const double shift = newStartInOldSource / getSpeed();
    if (loopLength == 0.0)
        setOffset(getOffset() - shift, false);
    else
        loopStart -= shift;
}

//==============================================================================
String WaveAudioClip::getPropertyValue(const String& name)
{
    // Gain and pan give the number followed by a quoted label, such as 3.000000"+3.0 dB" for a
    // gain of 3. Below -96 dB the label is -INF, but the number before it is still the real one.
    if (name == "gain")
    {
        if (gainDb < -96.0f)
            return toText((double) gainDb) + "\"-INF\"";
        return format("%f\"%+.1f dB\"", (double) gainDb, (double) gainDb);
    }
    if (name == "pan")
        return format("%f\"%+.2f\"", (double) pan, (double) pan);
    if (name == "pitch")
        return "change pitch/speed<p>";
    if (name == "stretch")
    {
        const StringArray modes(TimeStretcher::getModeNames());
        return stretchMode >= 0 && stretchMode < modes.size() ? modes[stretchMode] : String("no time-stretching");
    }
    if (name == "fade in")
        return toText(getFadeIn());
    if (name == "fade out")
        return toText(getFadeOut());

    // The columns stand for fade types 1 to 4, so their order must follow the values of the fade
    // type constants. The first row is for the fade in, the second for the fade out.
    static const char* const fadeIds[][4] = { { "fil", "fiv", "fic", "fis" }, { "fol", "fov", "foc", "fos" } };
    for (int type = 0; type < 4; ++type)
    {
        if (name == fadeIds[0][type])
            return fadeInType == type + 1 ? "1" : "0";
        if (name == fadeIds[1][type])
            return fadeOutType == type + 1 ? "1" : "0";
    }

    if (name == "file")
    {
        if (getSourceFile().existsAsFile())
            return getSourceFile().fullPath;
        if (auto item = ProjectManager::getInstance()->findMediaObject(getSourceId()))
            if (item->getStoredFilePath().isNotEmpty())
                return item->getStoredFilePath();
        return "(unknown file)";
    }
    if (name == "searchLost")
        return getSourceFile().existsAsFile() ? "change source file" : "search for lost material";
    if (name == "autoxfade")
        return "auto crossfade";
    if (name == "looping")
        return loopLength > 0.0 ? "disable looping" : "loop this clip<p>";
    if (name == "view source info" || name == "add/remove markers<p>")
        return name;

    return KeptStateClip::getPropertyValue(name);
}

void WaveAudioClip::setPropertyValue(const String& name, const String& value)
{
    // an undo below may take this clip off its track, and the track's list
    // may hold the last reference
    const ClipPtr hold(this);
    auto* edit = getEdit();

    // The last transaction is undone before the new value is set, so the value goes in as a
    // replacement for that step, not on top of it.
    auto undoPreviousStepOfThisRow = [edit] {
        if (edit != nullptr)
            edit->getUndoManager().undoLastTransactionOnly();
    };

    if (name == "gain" || name == "pan" || name == "fade in" || name == "fade out")
    {
        // Tested before the undo, so refused text does not cost the user the previous step.
        if (!isValueFinite(value))
            return; // typed "nan" or "inf"

        undoPreviousStepOfThisRow();
        if (name == "gain")
            setGainDb(value.toFloat(), true);
        else if (name == "pan")
            setPan(value.toFloat(), true);
        else if (name == "fade in")
            setFadeIn(value.toDouble());
        else
            setFadeOut(value.toDouble());
        return;
    }

    // A button sets its type whatever value arrives with the name. The pairing must agree with the
    // table in getPropertyValue(), which reports "1" for the type in use.
    static const struct
    {
        const char* name;
        bool fadeIn;
        int type;
    } fadeButtons[] = { { "fic", true, concaveFade }, { "fiv", true, convexFade },   { "fil", true, linearFade },
                        { "fis", true, sCurveFade },  { "foc", false, concaveFade }, { "fov", false, convexFade },
                        { "fol", false, linearFade }, { "fos", false, sCurveFade } };
    for (auto& b : fadeButtons)
        if (name == b.name)
        {
            if (b.fadeIn)
                setFadeInType(b.type);
            else
                setFadeOutType(b.type);
            return;
        }

    if (name == "file")
        setSourceFile(File(value));
    else if (name == "autoxfade")
        autoCrossfade();
    else if (name == "stretch")
    {
        if (edit != nullptr)
            edit->getUndoManager().beginNewTransaction(String());
        setStretchMode(TimeStretcher::getModeNames().indexOf(value), true);
        if (edit != nullptr)
            edit->getUndoManager().beginNewTransaction(String());
    }
    else if (name == "looping")
        showLoopMenu();
    else if (name == "view source info")
        viewSourceInfo();
    else if (name == "searchLost")
        searchForMissingSource();
    else if (name == "add/remove markers<p>")
        showMarkersMenu();
    else
        KeptStateClip::setPropertyValue(name, value);
}

void WaveAudioClip::viewSourceInfo()
{
    if (auto item = ProjectManager::getInstance()->findMediaObject(getSourceId()))
    {
        if (mainWindow != nullptr)
            mainWindow->select(item.get(), false);
    }
    else
    {
        showError("Couldn't find the source media object for this clip");
    }
}

void WaveAudioClip::showLoopMenu()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    UndoManager& um = edit->getUndoManager();

    if (loopLength != 0.0)
    {
        // Kept aside because setLoopRange() sets loopStart to 0. It becomes the clip's offset, so
        // the clip goes on from where the loop began.
        const double oldLoopStart = loopStart;
        um.beginNewTransaction(String());
        setLoopRange(0.0, 0.0, &um);
        const double newLength = std::max(0.0, std::min(getLength(), getSourceLength() - oldLoopStart));
        setPosition(getStart(), newLength, oldLoopStart, true);
        um.beginNewTransaction(String());
        return;
    }

    if (getSourceLength() == 0.0)
    {
        showError("only clips which refer to a valid wave file can be looped");
        return;
    }

    StandardPopupMenu menu;
    for (int n : { 2, 3, 4, 8, 16, 32 })
        menu.addItem(n, "loop x" + String(n));
    const int n = menu.show();
    // the clip is held by the caller, but an undo meanwhile may have taken it out of its edit
    if (n == 0 || getEdit() != edit)
        return;

    // For a 2 second clip at offset 1 and a choice of x4, the loop starts at 1 and lasts 2, the
    // clip becomes 8 long and the offset 0. The loop is set first: it takes over the offset before
    // that is cleared, and getMaximumLength() is far higher for a looped clip than for one bound
    // to its source.
    const double length = std::min(getLength(), getSourceLength() / getSpeed());
    um.beginNewTransaction(String());
    setLoopRange(getOffset(), length, &um);
    setLength(n * length, true, true);
    setOffset(0.0, true);
    um.beginNewTransaction(String());
}

void WaveAudioClip::showMarkersMenu()
{
    // The markers belong to the media object, not to the clip, which is why a read-only project
    // refuses the change.
    auto item = ProjectManager::getInstance()->findMediaObject(getSourceId());
    if (item == nullptr)
    {
        showError("this clip doesn't refer back to any source material");
        return;
    }

    if (auto project = item->getProject(); project != nullptr && project->isReadOnly())
    {
        showError("Can't change the markers for media belonging to a read-only project");
        return;
    }

    // The items act on the cursor where it stands at the choice: playback
    // may move it while the menu is up, out of the clip too.
    struct AtCursor
    {
        Array<double> marks;
        double time = 0.0;
        bool inside = false;
        int nearest = -1;
    };
    auto readCursor = [this] {
        AtCursor a;
        auto* edit = getEdit();
        // Marker and cursor times count from the start of the clip here.
        a.marks = getMarkTimes();
        a.time = (edit != nullptr ? edit->getCursorPosition() : 0.0) - getStart();
        a.inside = a.time >= 0.0 && a.time < getLength();

        // "near" is what 256 pixels of the track area cover at the current zoom
        const int width = mainWindow != nullptr ? mainWindow->getTrackAreaWidth() : 0;
        // Without an edit or a track width the distance is 0, and no marker counts as near. A
        // marker exactly at the limit does not either.
        double bestDistance = edit != nullptr && width > 0 ? edit->pixelsToDuration(256, width) : 0.0;
        for (int i = a.marks.size(); --i >= 0;)
        {
            const double d = std::abs(a.marks[i] - a.time);
            if (d < bestDistance)
            {
                bestDistance = d;
                a.nearest = i;
            }
        }
        return a;
    };

    const AtCursor shown = readCursor();
    StandardPopupMenu menu;
    menu.addItem(1, "add a marker at the cursor position", shown.inside);
    menu.addItem(2, "move the nearest marker to the cursor position", shown.inside && shown.nearest >= 0);
    menu.addSeparator();
    menu.addItem(3, "delete the marker nearest to the cursor", shown.nearest >= 0);

    const int choice = menu.show();
    // the clip is held by the caller, but may have left its edit meanwhile:
    // its edit is found again, never remembered across the loop
    auto* edit = getEdit();
    if (choice == 0 || edit == nullptr)
        return;
    item = ProjectManager::getInstance()->findMediaObject(getSourceId());
    if (item == nullptr)
        return;

    // an item that would now be disabled does nothing
    AtCursor now = readCursor();
    Array<double>& marks = now.marks;
    if (choice == 1 && now.inside)
        marks.add(now.time);
    else if (choice == 2 && now.inside && now.nearest >= 0)
        marks.set(now.nearest, now.time);
    else if (choice == 3 && now.nearest >= 0)
        marks.remove(now.nearest);
    else
        return;

    Array<double> sourceTimes;
    // Back to source time: a marker 3 seconds into a clip with offset 1 and speed 2 is stored at
    // (3 + 1) x 2 = 8.
    for (auto m : marks)
        sourceTimes.add((m + getOffset()) * getSpeed());
    item->setMarks(sourceTimes);

    if (auto project = item->getProject())
        project->changed();
    changed();
    if (edit != nullptr)
        edit->markAsChanged(false, false);
}
