/*
 * Plays a list of sounds, each over its own range of notes, from MIDI and from the editor's
 * keyboard, and edits, saves and restores that list. Changes come from the message thread: slow
 * loading is done first, then the list is altered under the lock that applyToBuffer holds while it
 * plays. A playing voice pairs a note from a fixed pool with a plain pointer to its sound, so
 * voices are dropped before their sound is replaced or destroyed. The pool is filled by
 * initialise, and until then no note can start.
 */
#include "filters/SamplerFilter.h"

#include "filters/FilterPanelRows.h"
#include "filters/FilterPresets.h"
#include "filters/SamplerComponent.h"
#include "library/core/Logger.h"
#include "library/core/XmlElement.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"
#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "ui/PropertySet.h"
#include "library/core/StringArray.h"
#include "playback/MidiMessageArray.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

using namespace VOKA;

namespace
{
// Keeps a note within MIDI's 0 to 127: -5 becomes 0 and 200 becomes 127.
int clampNote(int n) { return n < 0 ? 0 : (n > 127 ? 127 : n); }

// Plain comparisons would let a NaN through, as it is neither below low nor above high. Infinities
// take the limit on their side.
double clampOrZero(double v, double low, double high)
{
    if (!std::isfinite(v))
        return v > 0 ? high : (v < 0 ? low : 0.0); // NaN reads as 0
    return v < low ? low : (v > high ? high : v);
}

// Guards the pointer below, both when it is made on first use and when the object is destroyed.
std::mutex classLock;
SamplerClass* theSamplerClass = nullptr;
} // namespace

SamplerClass* SamplerClass::getInstance()
{
    const std::lock_guard<std::mutex> sl(classLock);
    if (theSamplerClass == nullptr)
        theSamplerClass = new SamplerClass();
    return theSamplerClass;
}

SamplerClass::~SamplerClass()
{
    const std::lock_guard<std::mutex> sl(classLock);
    // Once cleared, the next getInstance makes a new object rather than handing out a dead one.
    if (theSamplerClass == this)
        theSamplerClass = nullptr;
}

// A single selected sampler gets its whole editor; several items, or another kind of filter, get
// the base class's list.
PropertySet SamplerClass::getPropertyList(const Array<Selectable*>& items)
{
    if (items.size() != 1 || dynamic_cast<SamplerFilter*>(items.getFirst()) == nullptr)
        return AudioFilterBaseSelectableClass::getPropertyList(items);

    PropertySet set(getDescriptionOfSelectedItems(items), items);
    // The editor takes all 32 columns and all rows. The last row, r, also holds the presets from
    // column 10, the toggle from 18 and the delete button from 25 to 32.
    const int numRows = FilterPanelRows::getNumRows(), r = numRows - 1;
    set.addProperty(new SamplerComponent(items), 0, 0, 32, numRows);
    set.addProperty(new FilterPresetComponent(items, "Brevalune Sampler", false), 10, r, 8, 1);
    addToggleButtonProperty(set, "enabled", "bypasses the selected filters %%enable/disable selected filters%%",
                            SchemeColours::actionButton, 18, r, 7, 1, 0, nullptr, Colour(0xff000000), 0.4);
    addButtonProperty(set, "delete", "deletes the selected filters", SchemeColours::deleteButton, 25, r, 7, 1, 0, 0);
    return set;
}

// Turns the clips of the clip sets on the clipboard into sounds, and leaves anything else to the
// base class.
bool SamplerClass::pasteInto(const Array<Selectable*>& items)
{
    auto* sampler = items.isEmpty() ? nullptr : dynamic_cast<SamplerFilter*>(items.getFirst());
    if (sampler == nullptr)
        return AudioFilterBaseSelectableClass::pasteInto(items);

    auto* clipboard = Clipboard::getInstance();
    bool foundClip = false;
    for (int i = 0; i < clipboard->getNumItems(); ++i)
    {
        const auto* set = clipboard->getItem(i);
        if (set == nullptr || !set->matchesTag("CLIPSET"))
            continue;
        for (auto* clip = set->getFirstChild(); clip != nullptr; clip = clip->getNextSibling())
        {
            if (!clip->matchesTag("CLIP"))
                continue;
            // Set before the sound is added, so a clip that is refused still counts as handled and
            // isn't offered to the base class.
            foundClip = true;
            // a clip's own saved form carries its gain
            const auto* inner = clip->getFirstChild();
            const double gain = inner != nullptr && inner->matchesTag("CLIP") ? inner->getAttributeDouble("gain") : 0.0;
            const String error =
                sampler->addSound(MediaId(clip->getAttribute("source")), clip->getAttribute("name"),
                                  clip->getAttributeDouble("offset"), clip->getAttributeDouble("length"), gain);
            if (error.isNotEmpty())
            {
                if (mainWindow != nullptr)
                    mainWindow->showErrorBubble(error);
                break;
            }
        }
    }
    return foundClip || AudioFilterBaseSelectableClass::pasteInto(items);
}

//==============================================================================
/** The sampler's lock, remembering which thread holds it. */
class SamplerFilter::Hold
{
public:
    // The same thread may take the lock again, as initialise does through stopAllNotes, so only
    // the outermost Hold records the owner. lockDepth is touched only with the lock held and needs
    // no protection of its own.
    explicit Hold(const SamplerFilter& f) noexcept : filter(f)
    {
        filter.lock.enter();
        if (filter.lockDepth++ == 0)
            filter.lockOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Hold()
    {
        // The owner is cleared before the lock is let go. Done afterwards, it could wipe the id of
        // a thread that had just entered.
        if (--filter.lockDepth == 0)
            filter.lockOwner.store(std::thread::id(), std::memory_order_relaxed);
        filter.lock.exit();
    }

private:
    const SamplerFilter& filter;
};

// Needs no lock: a thread's id is stored only by that thread, so no other thread can make this
// true for the caller.
bool SamplerFilter::isLockHeldByCallingThread() const noexcept
{
    return lockOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

//==============================================================================
SamplerFilter::SamplerFilter() : AudioFilter(String("sampler"))
{
    // Room is made up front, so that adding a sound or a voice under the lock doesn't allocate.
    sounds.reserve(maxSounds);
    voices.reserve(maxVoices);
    scratch.clear();
}

SamplerFilter::~SamplerFilter()
{
    if (mainWindow != nullptr)
        mainWindow->refreshPropertiesIfShowing(this);
    {
        // Voices point into the sounds, so they go before the sounds are cleared.
        const Hold sl(*this);
        dropAllVoices();
    }
    // The cache may still hold a voice: it goes with the cache's last reference.
    pool.clear();
    sounds.clear();
}

SelectableClass* SamplerFilter::getSelectableClass() { return SamplerClass::getInstance(); }

// Takes no lock itself: the caller holds it, or is on the message thread. An index out of range
// gives null, which the getters turn into -1, 0 or an empty value.
SamplerSound* SamplerFilter::getSound(int index) const noexcept
{
    return index >= 0 && index < (int) sounds.size() ? sounds[(size_t) index].get() : nullptr;
}

//==============================================================================
int SamplerFilter::getNumSounds() const
{
    const Hold sl(*this);
    return (int) sounds.size();
}

// Returns an empty string on success and otherwise the text to show the user.
String SamplerFilter::addSound(const MediaId& source, const String& name, double startTime, double length,
                               double gainDb)
{
    if (getNumSounds() >= maxSounds)
        return "Can't load any more samples";

    // Loading may wait for the disk: done before the lock is taken.
    auto sound =
        std::make_unique<SamplerSound>(source, name, startTime, length, (float) clampOrZero(gainDb, -48.0, 48.0));
    {
        const Hold sl(*this);
        // Asked again because the loading ran without the lock, and the list may have filled since
        // the first check.
        if ((int) sounds.size() >= maxSounds)
            return "Can't load any more samples";
        sounds.push_back(std::move(sound));
    }
    changed();
    return String();
}

// The sound is moved out of the list and destroyed when the method returns, after the lock is
// released. All voices stop, not only those of this sound.
void SamplerFilter::removeSound(int index)
{
    std::unique_ptr<SamplerSound> removed;
    {
        const Hold sl(*this);
        if (getSound(index) == nullptr)
            return;
        dropAllVoices();
        removed = std::move(sounds[(size_t) index]);
        sounds.erase(sounds.begin() + index);
    }
    changed();
}

String SamplerFilter::getSoundName(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->name : String();
}

void SamplerFilter::setSoundName(int index, const String& name)
{
    {
        const Hold sl(*this);
        auto* s = getSound(index);
        // An unchanged name returns early, so no change is announced.
        if (s == nullptr || s->name == name)
            return;
        s->name = name;
    }
    changed();
}

AudioFile SamplerFilter::getSoundAudioFile(int index)
{
    // a released file is opened again (and its section loaded) away from the lock
    if (auto* s = getSound(index))
        if (s->getOpenFile() == nullptr)
            reloadFiles();
    // The sound is looked up again, as reloadFiles may have put a new object at this index.
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->getAudioFile() : AudioFile(File(), 0);
}

MediaId SamplerFilter::getSoundSource(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->source : MediaId();
}

// An index shifts when an earlier sound is removed, so drags keep this id and turn it back with
// indexOfSoundWithId. After removing sound 0, the sound at 2 is found at 1.
int SamplerFilter::getSoundId(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->id : -1;
}

int SamplerFilter::indexOfSoundWithId(int id) const
{
    const Hold sl(*this);
    for (size_t i = 0; i < sounds.size(); ++i)
        if (sounds[i] != nullptr && sounds[i]->id == id)
            return (int) i;
    return -1;
}

int SamplerFilter::getSoundKeyNote(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->keyNote : -1;
}

int SamplerFilter::getSoundMinNote(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->minNote : -1;
}

int SamplerFilter::getSoundMaxNote(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->maxNote : -1;
}

// The two ends may come in either order: 72 and 60 are stored as 60 to 72. The root note is
// clamped by itself and may lie outside the range.
void SamplerFilter::setSoundKeyRange(int index, int keyNote, int noteA, int noteB)
{
    {
        const Hold sl(*this);
        auto* s = getSound(index);
        if (s == nullptr)
            return;
        s->keyNote = clampNote(keyNote);
        s->minNote = clampNote(std::min(noteA, noteB));
        s->maxNote = clampNote(std::max(noteA, noteB));
    }
    changed();
}

float SamplerFilter::getSoundGainDb(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->gainDb : 0.0f;
}

float SamplerFilter::getSoundPan(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->pan : 0.0f;
}

void SamplerFilter::setSoundGainAndPan(int index, double gainDb, double pan)
{
    {
        const Hold sl(*this);
        auto* s = getSound(index);
        if (s == nullptr)
            return;
        // Clamped before comparing, so asking for 60 dB on a sound already at 48 is no change and
        // announces nothing.
        const float g = (float) clampOrZero(gainDb, -48.0, 48.0), p = (float) clampOrZero(pan, -1.0, 1.0);
        if (g == s->gainDb && p == s->pan)
            return;
        s->gainDb = g;
        s->pan = p;
    }
    changed();
}

double SamplerFilter::getSoundStartTime(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->startTime : 0.0;
}

double SamplerFilter::getSoundLength(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr ? s->length : 0.0;
}

// Call with the lock held and a valid index. The old sound comes back in replacement, so the
// caller can destroy it after letting the lock go.
void SamplerFilter::swapSound(int index, std::unique_ptr<SamplerSound>& replacement)
{
    dropAllVoices();
    std::swap(sounds[(size_t) index], replacement);
}

// Sounds are changed on the message thread only, so it reads them without the
// lock; the lock orders its changes against the audio thread.
void SamplerFilter::setSoundSection(int index, double startTime, double length)
{
    auto* s = getSound(index);
    if (s == nullptr)
        return;
    // Reading the section may be slow, so the new sound is complete before the audio thread is
    // made to wait.
    auto fresh = s->createReloaded(s->source, startTime, length);
    {
        const Hold sl(*this);
        swapSound(index, fresh);
    }
    // This now holds the old sound, which is freed outside the lock and before listeners hear of
    // the change.
    fresh.reset();
    changed();
}

// An open-ended sound plays on when its key comes up: releaseVoicesOf and setHeldKeys pass over
// its voices.
bool SamplerFilter::isSoundOpenEnded(int index) const
{
    const Hold sl(*this);
    auto* s = getSound(index);
    return s != nullptr && s->openEnded;
}

void SamplerFilter::setSoundOpenEnded(int index, bool openEnded)
{
    {
        const Hold sl(*this);
        auto* s = getSound(index);
        if (s == nullptr || s->openEnded == openEnded)
            return;
        s->openEnded = openEnded;
    }
    changed();
}

void SamplerFilter::setSoundSource(int index, const MediaId& source)
{
    auto* s = getSound(index);
    if (s == nullptr || s->source == source)
        return;
    // The file of the old source is let go, so the new one is what plays.
    auto fresh = s->createReloaded(source, s->startTime, s->length);
    {
        const Hold sl(*this);
        swapSound(index, fresh);
    }
    fresh.reset();
    changed();
    // Tries once more for each sound that is still missing, this one included if its new file
    // didn't open.
    reloadFiles();
}

// Lets go of a file in each sound that has it open. Only the voices of those sounds stop; the
// others play on, unlike in swapSound.
void SamplerFilter::releaseFile(const File& f)
{
    std::vector<std::unique_ptr<AudioFile>> released;
    {
        const Hold sl(*this);
        for (int i = (int) sounds.size(); --i >= 0;)
        {
            auto file = sounds[(size_t) i]->releaseFile(f);
            if (file == nullptr)
                continue;
            const SamplerSound* sound = sounds[(size_t) i].get();
            // Goes backwards because erasing moves the later voices down by one.
            for (int v = (int) voices.size(); --v >= 0;)
                if (voices[(size_t) v].sound == sound)
                {
                    // The note goes back to the pool, where startVoices looks for finished ones.
                    voices[(size_t) v].note->finished = 1;
                    voices.erase(voices.begin() + v);
                }
            released.push_back(std::move(file));
        }
    }
    // the files close here, outside the lock: closing may take a while
}

// Tries again to load the sounds whose files are missing. The others aren't touched, but any swap
// stops all voices. Each old sound is freed at the end of its turn, with the lock already
// released.
void SamplerFilter::reloadFiles()
{
    for (int i = 0; i < (int) sounds.size(); ++i)
    {
        auto* s = sounds[(size_t) i].get();
        if (!s->isMissing())
            continue;
        auto fresh = s->createReloaded(s->source, s->startTime, s->length);
        // a sound that stays silent needs no swap, and its voices (it has none) no stop
        if (fresh->numSamples == 0 && s->numSamples == 0 && fresh->isMissing())
            continue;
        {
            const Hold sl(*this);
            swapSound(i, fresh);
        }
    }
}

// Brings the sounds into line with the files their project items now point to. A source with no
// item gives an empty File, which counts as a difference from an open one.
void SamplerFilter::sourceMediaChanged()
{
    for (int i = 0; i < (int) sounds.size(); ++i)
    {
        auto* s = sounds[(size_t) i].get();
        File now;
        if (auto item = ProjectManager::getInstance()->findMediaObject(s->source))
            now = item->getFile();
        const auto* open = s->getOpenFile();
        // A sound that already has the right file open is left alone, so its notes aren't cut for
        // nothing.
        if (!s->isMissing() && open != nullptr && open->getFile() == now)
            continue;

        auto fresh = s->createReloaded(s->source, s->startTime, s->length);
        if (fresh->numSamples == 0 && s->numSamples == 0 && fresh->isMissing())
            continue; // still nothing to play: no swap, no voices stopped
        {
            const Hold sl(*this);
            swapSound(i, fresh);
        }
    }
}

//==============================================================================
void SamplerFilter::dropAllVoices() noexcept
{
    // Needs the lock. A finished note is free for startVoices to use again, once nothing but the
    // pool refers to it.
    for (auto& v : voices)
        v.note->finished = 1;
    voices.clear();
    // With no key counted as held, the next setHeldKeys treats those still down as new and starts
    // them again.
    heldKeys.reset();
}

void SamplerFilter::stopAllNotes()
{
    const Hold sl(*this);
    dropAllVoices();
}

int SamplerFilter::getNumPlayingVoices() const
{
    const Hold sl(*this);
    return (int) voices.size();
}

// Covers notes started by MIDI as well as keys clicked in the editor, as both are kept in
// heldKeys.
VOKA::BitSet SamplerFilter::getHeldKeys() const
{
    BitSet keys;
    const Hold sl(*this);
    for (int n = 0; n < 128; ++n)
        if (heldKeys[(size_t) n])
            keys.setBit(n);
    return keys;
}

// The offset is where in the block the release begins. The key counts as up even if an open-ended
// voice of it plays on.
void SamplerFilter::releaseVoicesOf(int note, int offset) noexcept
{
    for (auto& v : voices)
        if (v.note->noteNumber == note && v.note->openEnded == 0)
            v.note->release(offset);
    heldKeys.reset((size_t) note);
}

// Starts one voice for each sound whose range covers the note, so overlapping sounds play
// together. The last sound in the list goes first, and so gets a voice first when few are left.
void SamplerFilter::startVoices(int note, float velocity, int offset) noexcept
{
    for (int i = (int) sounds.size(); --i >= 0;)
    {
        if ((int) voices.size() >= maxVoices)
            return; // no voice is stolen
        const SamplerSound& s = *sounds[(size_t) i];
        // Passes over sounds that don't cover the note, have no samples or have no open file, such
        // as one let go by releaseFile.
        if (note < s.minNote || note > s.maxNote || s.numSamples < 1 || s.getOpenFile() == nullptr)
            continue;

        // An idle voice that nothing else holds any more (the cache may still be serving one).
        SampledNote* voice = nullptr;
        for (auto& p : pool)
            if (p->finished != 0 && p->getReferenceCount() == 1)
            {
                voice = p.get();
                break;
            }
        // With every pooled note busy, the remaining sounds are left out rather than a new note
        // being allocated here.
        if (voice == nullptr)
            return;
        // Makes what another thread wrote to the note before dropping its reference visible here,
        // before the note is used again.
        std::atomic_thread_fence(std::memory_order_acquire);

        // Marked only once a voice is found, so a MIDI note that no sound covers doesn't count as
        // held.
        heldKeys.set((size_t) note);
        // The note is handed the sound's open file and preloaded samples, which is why its voice
        // must go before either does.
        voice->start(note, s.keyNote, velocity, *s.getOpenFile(), getSampleRate(), offset, &s.preload, s.startSample,
                     s.numSamples, s.gainDb, s.pan, s.openEnded);
        voices.push_back({ voice, &s });
    }
}

// Takes the full set of keys that should be down and acts only on the differences from heldKeys.
void SamplerFilter::setHeldKeys(const BitSet& keys)
{
    const Hold sl(*this);
    std::bitset<128> wanted;
    for (int n = 0; n < 128; ++n)
        if (keys[n])
            wanted.set((size_t) n);
    if (wanted == heldKeys)
        return;

    for (auto& v : voices)
    {
        const int n = v.note->noteNumber;
        // A key let go leaves its voice at most 8 more samples: 5000 left becomes 8, while 3 stays
        // 3.
        if (v.note->openEnded == 0 && n >= 0 && n < 128 && heldKeys[(size_t) n] && !wanted[(size_t) n])
            v.note->samplesLeft = std::min(v.note->samplesLeft, 8);
    }
    // Editor keys have no velocity of their own, so they play at 0.75 from the start of the block.
    // Higher notes are served first.
    for (int n = 127; n >= 0; --n)
        if (wanted[(size_t) n] && !heldKeys[(size_t) n])
            startVoices(n, 0.75f, 0);
    // Stores keys that started no voice too; otherwise each later call would see them as new and
    // try them again.
    heldKeys = wanted;
}

//==============================================================================
void SamplerFilter::initialise(double, int)
{
    // Made before the lock is taken: the audio thread may still be using an earlier graph.
    std::vector<ReferencePtr<SampledNote>> newPool;
    // Made once and kept: a later initialise finds the pool filled and allocates no notes.
    if (pool.empty())
        for (int i = 0; i < voicePoolSize; ++i)
            newPool.push_back(new SampledNote());

    const Hold sl(*this);
    if (pool.empty())
        pool.swap(newPool);
    // Sized here so that applyToBuffer has its working space ready. It is only enlarged, not
    // shrunk.
    if (scratch.getNumChannels() < 2 || scratch.getNumSamples() < SampledNote::scratchSamples)
        scratch.setSize(2, SampledNote::scratchSamples);
    stopAllNotes();
}

// The pool and the scratch buffer stay for the next initialise.
void SamplerFilter::deinitialise() { stopAllNotes(); }

// Handles all of the block's MIDI first, then lets the voices add their sound to the buffer. The
// lock is held throughout, so the sounds can't be swapped in the middle of a block.
void SamplerFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                                  double midiTimeOffset, double)
{
    if (buffer == nullptr)
        return;
    // The scratch buffer is made with two channels, so a wider buffer is cut to two; a mono one
    // stays mono.
    if (buffer->getNumChannels() > 2)
        buffer->setSize(2, buffer->getNumSamples(), true);

    const double rate = getSampleRate();
    const Hold sl(*this);

    if (midi != nullptr)
        for (int i = 0; i < midi->size(); ++i)
        {
            const MidiMessage& m = *midi->getUnchecked(i);
            const double t = (m.getTimeStamp() - midiTimeOffset) * rate;
            // Seconds become a sample position: 0.01 at a rate of 44100 gives 441. Times before
            // the block count as 0, and the upper limit keeps the conversion to int from
            // overflowing.
            const int offset = t > 0.0 ? (t < 1.0e9 ? (int) std::nearbyint(t) : 1000000000) : 0;
            const uint8* data = m.getRawData();
            const int size = m.getRawDataSize();
            if (size < 1)
                continue;

            // Everything stops at once, open-ended voices included, for this first byte and for
            // MIDI controllers 120, all sound off, and 123, all notes off.
            if (data[0] == 0xfd)
                dropAllVoices();
            else if (m.isNoteOn())
            {
                const int note = m.getNoteNumber();
                // The same note struck again releases its earlier voices first. This also clears
                // the held key, so it must come before startVoices, which sets it.
                releaseVoicesOf(note, offset);
                startVoices(note, (float) m.getVelocity() / 127.0f, offset);
            }
            else if (m.isNoteOff())
                releaseVoicesOf(m.getNoteNumber(), offset);
            else if (m.isController() && (m.getControllerNumber() == 123 || m.getControllerNumber() == 120))
                dropAllVoices();
        }

    // Backwards, so that erasing a voice doesn't make the loop skip one.
    for (int i = (int) voices.size(); --i >= 0;)
    {
        SampledNote& v = *voices[(size_t) i].note;
        if (v.finished == 0)
            v.addNextBlock(*buffer, startSample, numSamples, scratch);
        // Asked again after playing, because a voice may have finished within this block and its
        // place can be freed now.
        if (v.finished != 0)
            voices.erase(voices.begin() + i);
    }
}

// Joins the names of all sounds covering the note, last in the list first: "kick" and then "snare"
// on one key give "snare + kick". With none the name is empty, and the answer is still true.
bool SamplerFilter::getNameForMidiNote(int note, int, String& nameOut)
{
    const Hold sl(*this);
    nameOut = String();
    for (int i = (int) sounds.size(); --i >= 0;)
    {
        const SamplerSound& s = *sounds[(size_t) i];
        if (note >= s.minNote && note <= s.maxNote)
            nameOut = nameOut.isEmpty() ? s.name : nameOut + " + " + s.name;
    }
    return true;
}

//==============================================================================
void SamplerFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    // Announced for any property, even one that set nothing.
    changed();
}

String SamplerFilter::getPropertyValue(const String& property)
{
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    // A property it doesn't know gives back its own name.
    return property;
}

// Adds one entry per sound to each array, in list order, so entries at the same place belong
// together.
void SamplerFilter::addSourceSections(Array<MediaId>& ids, Array<double>& starts, Array<double>& lengths)
{
    const Hold sl(*this);
    for (auto& s : sounds)
    {
        ids.add(s->source);
        starts.add(s->startTime);
        lengths.add(s->length);
    }
}

// Points the sound at a new source in which its material lies earlier by the given seconds: a
// start of 5 moved by 3 becomes 2. Only these two values change; nothing is loaded and no change
// is announced.
void SamplerFilter::moveContentBy(int index, const MediaId& newSource, double seconds)
{
    const Hold sl(*this);
    if (auto* s = getSound(index))
    {
        s->source = newSource;
        s->startTime -= seconds;
    }
}

//==============================================================================
XmlElement* SamplerFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "sampler");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);

    const Hold sl(*this);
    for (auto& s : sounds)
    {
        auto* c = new XmlElement("SOUND");
        c->setAttribute("name", s->name);
        c->setAttribute("mediaId", s->source.toString());
        c->setAttribute("keyNote", s->keyNote);
        c->setAttribute("minNote", s->minNote);
        c->setAttribute("maxNote", s->maxNote);
        // Values equal to their default are left out, here and below. restoreFromXml must go on
        // using the same defaults, or saved sounds would come back altered.
        if (s->gainDb != 0.0f)
            c->setAttribute("gainDb", (double) s->gainDb);
        if (s->pan != 0.0f)
            c->setAttribute("pan", (double) s->pan);
        if (s->startTime != 0.0)
            c->setAttribute("startTime", s->startTime);
        if (s->length != 0.0)
            c->setAttribute("length", s->length);
        if (s->openEnded)
            c->setAttribute("openEnded", "1");
        e->appendChild(c);
    }
    return e;
}

void SamplerFilter::restoreFromXml(const XmlElement* e)
{
    // With nothing to restore, the present sounds are kept and only the change is announced.
    if (e == nullptr)
    {
        changed();
        return;
    }
    setEnabled(e->getAttributeBool("enabled", true));

    // Every sound is loaded before the lock is taken; the list is swapped under it.
    std::vector<std::unique_ptr<SamplerSound>> restored;
    int ignored = 0;
    for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
    {
        if (!c->getTagName().equalsIgnoreCase("SOUND"))
            continue;
        if ((int) restored.size() >= maxSounds)
        {
            // Extra sounds are counted rather than loaded, and reported in one log line at the
            // end.
            ++ignored;
            continue;
        }
        auto s = std::make_unique<SamplerSound>(MediaId(c->getAttribute("mediaId")), c->getAttribute("name"),
                                                c->getAttributeDouble("startTime", 0.0),
                                                c->getAttributeDouble("length", 0.0),
                                                (float) clampOrZero(c->getAttributeDouble("gainDb", 0.0), -48.0, 48.0));
        // Saved values may be out of range, so they pass through the same limits as the setters
        // use. An absent note reads as 0.
        s->keyNote = clampNote(c->getAttributeInt("keyNote", 0));
        s->minNote = clampNote(c->getAttributeInt("minNote", 0));
        s->maxNote = clampNote(c->getAttributeInt("maxNote", 0));
        s->pan = (float) clampOrZero(c->getAttributeDouble("pan", 0.0), -1.0, 1.0);
        s->openEnded = c->getAttributeBool("openEnded", false);
        restored.push_back(std::move(s));
    }
    if (ignored > 0)
        Logger::writeToLog("Sampler: " + String(ignored) + " sounds beyond the first " + String(maxSounds)
                           + " were not loaded");

    // This vector becomes the sampler's own list in the swap, so it needs the room that the
    // constructor reserved in the old one.
    restored.reserve(maxSounds);
    {
        const Hold sl(*this);
        // The voices point to sounds in the old list, which is about to go.
        dropAllVoices();
        sounds.swap(restored);
    }
    // Frees the old sounds with the lock released, so the audio thread doesn't wait for it.
    restored.clear();
    changed();
}
