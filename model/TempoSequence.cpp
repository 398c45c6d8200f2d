#include "model/TempoSequence.h"

#include "library/core/UndoManager.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/TempoCommands.h"
#include "model/TempoSettingSelectableClass.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstdlib>

using namespace VOKA;

namespace
{
std::atomic<bool> remapOnTempo { true };

/** A whole bar less than this many beats over still counts as whole: beat
    numbers summed over the steps of a ramp drift by far less. */
constexpr double barLineTolerance = 1.0e-9;

/** Like atoi, but a value too large for any int saturates instead of
    wrapping, so the clamps below see it as too large. */
long long readIntAttribute(const XmlElement& e, const char* name, long long defaultValue)
{
    if (!e.hasAttribute(name))
        return defaultValue;

    const String text(e.getAttribute(name));
    return std::strtoll(text.toCString(), nullptr, 10);
}

int clampToInt(long long value, int low, int high) noexcept
{
    return (int) std::min<long long>(std::max<long long>(value, low), high);
}

/** Bars outside the int range (absurd times) are pinned rather than overflowing. */
int toBarNumber(double bars) noexcept
{
    if (!(bars == bars))
        return 0;

    return (int) std::min(std::max(bars, (double) INT_MIN), (double) INT_MAX);
}
} // namespace

//==============================================================================
TempoSetting::TempoSetting(double bpmToUse, short numeratorToUse, short denominatorToUse, int tripletsToUse)
    : bpm(bpmToUse), numerator(numeratorToUse), denominator(denominatorToUse), triplets(tripletsToUse)
{}

TempoSetting::TempoSetting(const TempoSetting& other)
    : ReferenceCountedObject(), Selectable(), startBeat(other.startBeat), bpm(other.bpm), numerator(other.numerator),
      denominator(other.denominator), triplets(other.triplets), ramped(other.ramped)
{}

TempoSetting::TempoSetting(const XmlElement* element) { restoreFromXml(element); }

TempoSetting::~TempoSetting() = default;

void TempoSetting::restoreFromXml(const XmlElement* e)
{
    startBeat = 0;
    bpm = 120.0;
    numerator = 4;
    denominator = 4;
    triplets = 0;
    ramped = 0;

    if (e == nullptr || !e->matchesTag("TEMPO"))
        return;

    startBeat = clampToInt(readIntAttribute(*e, "startBeat", 0), 0, maxStartBeat);

    bpm = e->getAttributeDouble("bpm", 120.0);
    if (!std::isfinite(bpm))
        bpm = 120.0; // a NaN would pass both clamps and poison every conversion
    bpm = std::min(std::max(bpm, 20.0), 300.0);

    numerator = clampToInt(readIntAttribute(*e, "numerator", 4), 1, 32);
    denominator = clampToInt(readIntAttribute(*e, "denominator", 4), 1, 64);
    triplets = e->getAttributeBool("triplets", false) ? 1 : 0;
    ramped = e->getAttributeBool("ramped", false) ? 1 : 0;
}

XmlElement* TempoSetting::createXml() const
{
    auto* e = new XmlElement("TEMPO");
    e->setAttribute("startBeat", (int) startBeat);
    e->setAttribute("bpm", String::format("%.9g", bpm));
    e->setAttribute("numerator", (int) numerator);
    e->setAttribute("denominator", (int) denominator);

    if (triplets != 0)
        e->setAttribute("triplets", 1);

    if (ramped != 0)
        e->setAttribute("ramped", 1);

    return e;
}

TempoSetting* TempoSetting::getPrevious() const
{
    if (sequence == nullptr)
        return nullptr;

    const int index = sequence->indexOf(this);
    return index > 0 ? sequence->getTempo(index - 1) : nullptr;
}

String TempoSetting::getTimeSignatureText() const
{
    return String::format("%d/%d", (int) numerator, (int) denominator);
}

//==============================================================================
Edit* TempoSetting::getLiveEdit() const { return sequence != nullptr ? sequence->getLiveEdit() : nullptr; }

void TempoSetting::set(int newStartBeat, double newBpm, int newNumerator, int newDenominator, bool newTriplets,
                       bool newRamped, UndoManager* um, bool remap)
{
    if (!std::isfinite(newBpm))
        return;

    newBpm = std::min(std::max(newBpm, 20.0), 300.0);
    // Limited as the file reader limits them: a zero or negative signature
    // would make every beat infinitely long or negative.
    newNumerator = std::clamp(newNumerator, 1, 32);
    newDenominator = std::clamp(newDenominator, 1, 64);
    newStartBeat = std::clamp(newStartBeat, 0, maxStartBeat);

    const int tripletsValue = newTriplets ? 1 : 0, rampedValue = newRamped ? 1 : 0;

    if (newBpm == bpm && newNumerator == numerator && newDenominator == denominator && tripletsValue == triplets
        && rampedValue == ramped && newStartBeat == startBeat)
        return;

    const TempoSettingPtr hold(this);
    Edit* edit = getLiveEdit();
    const bool remapping = remap && edit != nullptr;
    TempoRemapper remapper;

    if (remapping)
        remapper.capture(*edit);

    if (um == nullptr || edit == nullptr)
    {
        bpm = newBpm;
        numerator = (short) newNumerator;
        denominator = (short) newDenominator;
        triplets = tripletsValue;
        ramped = rampedValue;
        startBeat = newStartBeat;

        if (sequence != nullptr)
            sequence->rebuildSectionsFrom(sequence->indexOf(this) - 1);

        if (edit != nullptr)
        {
            changed();
            edit->markAsChanged(false, true);
        }
    }
    else
    {
        um->perform(new TempoChangeCommand(edit, sequence->indexOf(this), newBpm, newStartBeat, newNumerator,
                                           newDenominator, newTriplets, newRamped, bpm, startBeat, numerator,
                                           denominator, triplets != 0, ramped != 0));
    }

    if (remapping && Selectable::isValid(edit))
        remapper.apply(*edit);
}

void TempoSetting::setBpm(double newBpm, UndoManager* um)
{
    set(startBeat, newBpm, numerator, denominator, triplets != 0, ramped != 0, um, TempoSequence::isRemapOnTempo());
}

void TempoSetting::setTimeSignatureText(const String& text, UndoManager* um)
{
    const int slash = text.indexOfChar('/');

    if (slash < 0 || sequence == nullptr)
        return;

    const int newNumerator = text.substring(0, slash).trim().toInt();
    const int newDenominator = text.substring(slash + 1).trim().toInt();

    if (newNumerator <= 0 || newDenominator <= 0)
        return; // "4/0" or "0/4" would give beats of no or infinite length

    TempoSequence& seq = *sequence;
    int bar = 0;
    double beat = 0.0;
    seq.timeToBarsBeats(startTime, bar, beat);

    // Chosen before any of them changes, since a new signature moves the bar
    // lines after it.
    Array<TempoSetting*> inBar;
    for (int i = 0; i < seq.getNumTempos(); ++i)
    {
        auto* s = seq.getTempo(i);
        int settingBar = 0;
        double settingBeat = 0.0;
        seq.timeToBarsBeats(s->startTime, settingBar, settingBeat);

        if (settingBar == bar)
            inBar.add(s);
    }

    for (auto* s : inBar)
    {
        const TempoSettingPtr hold(s);
        s->set(s->startBeat, s->bpm, newNumerator, newDenominator, s->triplets != 0, s->ramped != 0, um, false);
    }
}

void TempoSetting::removeFromSequence()
{
    if (auto* edit = getLiveEdit())
        sequence->removeTempo(sequence->indexOf(this), &edit->getUndoManager(), TempoSequence::isRemapOnTempo());
}

SelectableClass* TempoSetting::getSelectableClass() { return TempoSettingSelectableClass::getInstance(); }

String TempoSetting::getSelectableDescription() { return "Tempo"; }

void TempoSetting::setPropertyValue(const String& name, const String& value)
{
    Edit* edit = getLiveEdit();

    if (edit == nullptr)
        return;

    auto* um = &edit->getUndoManager();
    const TempoSettingPtr hold(this);

    if (name == "bpm")
    {
        // Only the value reported when the user lets go of the row counts,
        // not each one passed while dragging.
        if (value.containsChar('r'))
            setBpm(value.toDouble(), um);
    }
    else if (name == "time signature")
    {
        um->beginNewTransaction(String());
        setTimeSignatureText(value, um);
        um->beginNewTransaction(String());
    }
    else if (name == "triplets")
    {
        set(startBeat, bpm, numerator, denominator, value.toInt() != 0, ramped != 0, um, false);
    }
    else if (name == "ramped tempo")
    {
        set(startBeat, bpm, numerator, denominator, triplets != 0, value.toInt() != 0, um,
            TempoSequence::isRemapOnTempo());
    }
}

String TempoSetting::getPropertyValue(const String& name)
{
    if (name == "bpm")
        return String::format("%.9g", bpm);

    if (name == "time signature")
        return getTimeSignatureText();

    if (name == "triplets")
        return triplets != 0 ? "1" : "0";

    if (name == "ramped tempo")
        return ramped != 0 ? "1" : "0";

    return name;
}

//==============================================================================
TempoSequence::TempoSequence()
{
    remapOnTempo.store(getAppSettingBool("remapOnTempo", true));
    // Never without a setting, so a cursor made before the owner restores the
    // real content still has a section to stand on.
    restoreFromXml(nullptr);
}

TempoSequence::TempoSequence(const TempoSequence& other)
{
    copySettingsFrom(other);
    rebuildSections();
}

TempoSequence& TempoSequence::operator=(const TempoSequence& other)
{
    if (this != &other)
    {
        // A tempo map replaced whole (a MIDI file's import, its undo and
        // redo) takes every old setting out, as reading one anew does.
        for (auto* s : settings)
            leaveSelection(s);

        releaseSettings();
        copySettingsFrom(other);
        rebuildSections();
    }

    return *this;
}

TempoSequence::~TempoSequence()
{
    // A setting still held by a panel or an undo command must not reach its
    // edit through this sequence once it is gone.
    releaseSettings();
}

void TempoSequence::leaveSelection(TempoSetting* setting)
{
    if (mainWindow == nullptr || setting == nullptr)
        return;

    mainWindow->deselect(setting);
}

void TempoSequence::releaseSettings()
{
    for (int i = settings.size(); --i >= 0;)
        settings.getUnchecked(i)->sequence = nullptr;

    settings.clear();
}

void TempoSequence::copySettingsFrom(const TempoSequence& other)
{
    for (auto* s : other.settings)
        settings.add(new TempoSetting(*s));
}

void TempoSequence::setEdit(Edit* newEdit)
{
    edit = newEdit;
    rebuildSections();
}

//==============================================================================
void TempoSequence::restoreFromXml(const XmlElement* e)
{
    // The settings read now replace every one there was: none of the old may
    // stay selected, or its panel would go on editing a setting the edit no
    // longer holds.
    for (auto* s : settings)
        leaveSelection(s);

    releaseSettings();

    if (e != nullptr && e->matchesTag("TEMPOSEQUENCE"))
        for (auto* child = e->getFirstChild(); child != nullptr; child = child->getNextSibling())
            if (!child->isTextNode())
                settings.add(new TempoSetting(child));

    if (settings.isEmpty())
        settings.add(new TempoSetting(120.0, 4, 4, false));

    // Each start beat comes after the one before as read; only then is the
    // first one moved to 0 (so 8, 8 reads as 0, 9). Start beats are capped
    // on reading, so these sums cannot overflow.
    const int count = settings.size();

    for (int i = 1; i < count; ++i)
    {
        auto* s = settings.getUnchecked(i);
        s->startBeat = std::max(s->startBeat, settings.getUnchecked(i - 1)->startBeat + 1);
    }

    // Settings counted on past the cap are pulled back below it, still in
    // order, so that what is written reads back unchanged.
    for (int i = count; --i > 0;)
    {
        auto* s = settings.getUnchecked(i);
        s->startBeat = std::min(s->startBeat, TempoSetting::maxStartBeat - (count - 1 - i));
    }

    settings.getUnchecked(0)->startBeat = 0;

    rebuildSections();
}

XmlElement* TempoSequence::createXml() const
{
    auto* e = new XmlElement("TEMPOSEQUENCE");

    for (auto* s : settings)
        e->appendChild(s->createXml());

    return e;
}

//==============================================================================
void TempoSequence::rebuildSections() { rebuildSectionsFrom(0); }

TempoSequence::ScopedRebuildBatch::ScopedRebuildBatch(TempoSequence& s) noexcept : sequence(s)
{
    ++sequence.batchDepth;
}

TempoSequence::ScopedRebuildBatch::~ScopedRebuildBatch()
{
    if (--sequence.batchDepth > 0 || sequence.heldRebuildFrom == INT_MAX)
        return;

    const int from = sequence.heldRebuildFrom;
    sequence.heldRebuildFrom = INT_MAX;
    sequence.rebuildSectionsFrom(from);
}

TempoSequence::ScopedBuildLimit::ScopedBuildLimit(TempoSequence& s) noexcept : sequence(s)
{
    sequence.buildLimited = true;
    sequence.buildLimitBeat = HUGE_VAL;
}

TempoSequence::ScopedBuildLimit::~ScopedBuildLimit()
{
    sequence.buildLimited = false;
    if (sequence.unbuiltFrom != INT_MAX)
        sequence.rebuildSectionsFrom(sequence.unbuiltFrom);
}

void TempoSequence::ScopedBuildLimit::setLimit(double beat)
{
    // a NaN would compare false and stop nowhere; build everything instead
    sequence.buildLimitBeat = beat == beat ? beat : HUGE_VAL;

    // A step that changed nothing rebuilt nothing, so the map may stop short
    // of the new beat: reading it there must not find the unbuilt part.
    const int next = sequence.unbuiltFrom;
    if (next != INT_MAX
        && (next >= sequence.settings.size()
            || (double) sequence.settings.getUnchecked(next)->startBeat <= sequence.buildLimitBeat + 2.0))
        sequence.rebuildSectionsFrom(next);
}

void TempoSequence::ScopedBuildLimit::buildAll()
{
    if (sequence.unbuiltFrom == INT_MAX)
        return;

    const double limit = sequence.buildLimitBeat;
    sequence.buildLimitBeat = HUGE_VAL;
    sequence.rebuildSectionsFrom(sequence.unbuiltFrom);
    sequence.buildLimitBeat = limit;
}

void TempoSequence::rebuildSectionsFrom(int fromSetting)
{
    if (batchDepth > 0)
    {
        // Valid to start from the lowest: a change at index k shifts or
        // touches nothing before k, so the kept per-setting data up to the
        // lowest asked-for index still matches the settings there.
        heldRebuildFrom = std::min(heldRebuildFrom, std::max(fromSetting, 0));
        return;
    }

    if (settings.isEmpty())
    {
        restoreFromXml(nullptr); // comes back here with the default setting
        return;
    }

    ++numRebuildsDone;

    // what the last rebuild left unbuilt is built along with the rest
    fromSetting = std::min(fromSetting, unbuiltFrom);
    unbuiltFrom = INT_MAX;

    double t = 0.0, b = 0.0, q = 0.0;

    if (fromSetting > 0 && fromSetting < (int) firstSectionOf.size() && fromSetting < settings.size())
    {
        sections.resize((size_t) firstSectionOf[(size_t) fromSetting]);
        t = timeAt[(size_t) fromSetting];
        b = beatAt[(size_t) fromSetting];
        q = ppqAt[(size_t) fromSetting];
    }
    else
    {
        fromSetting = 0;
        sections.clear();
    }

    firstSectionOf.resize((size_t) fromSetting);
    timeAt.resize((size_t) fromSetting);
    beatAt.resize((size_t) fromSetting);
    ppqAt.resize((size_t) fromSetting);

    for (int i = fromSetting; i < settings.size(); ++i)
    {
        firstSectionOf.push_back((int) sections.size());
        timeAt.push_back(t);
        beatAt.push_back(b);
        ppqAt.push_back(q);

        auto* s = settings.getUnchecked(i);
        auto* previous = i > 0 ? settings.getUnchecked(i - 1) : nullptr;
        auto* next = settings[i + 1];

        s->sequence = this;
        s->endTime = 86400.0;
        s->startTime = t;

        if (i == 0)
            s->startBeat = 0;

        if (previous != nullptr)
            previous->endTime = t;

        int numSteps = 1;
        double bpmIncrement = 0.0;
        double stepBeats = 1000000.0;

        if (next != nullptr)
        {
            if (s->ramped != 0 && next->bpm != s->bpm)
            {
                const double beats = (double) next->startBeat - (double) s->startBeat;
                const double bpmChange = next->bpm - s->bpm;
                double stepLength = beats / bpmChange;

                if (stepLength < 0.25)
                    stepLength = 0.25; // a falling ramp always comes here

                numSteps = (int) std::min(100.0, std::nearbyint(beats / stepLength));

                if (numSteps <= 0)
                    continue; // the next tempo applies from here on

                bpmIncrement = bpmChange / numSteps;
            }

            stepBeats = ((double) next->startBeat - b) / numSteps;
        }

        for (int j = 0; j < numSteps; ++j)
        {
            TempoSection x;
            x.bpm = s->bpm + j * bpmIncrement;
            x.startTime = t;
            x.startBeat = b;
            x.ppqStart = q;
            x.numerator = s->numerator;
            x.denominator = s->denominator;
            x.triplets = s->triplets;
            x.secondsPerBeat = 240.0 / (x.bpm * x.denominator);
            x.beatsPerSecond = 1.0 / x.secondsPerBeat;
            x.previousNumerator = x.numerator;

            if (sections.empty())
            {
                x.startBar = 0;
                x.barStartTime = 0.0;
                x.barStartOffset = 0.0;
            }
            else
            {
                const auto& prior = sections.back();
                const double priorBarBeat = prior.startBeat + prior.barStartOffset;

                // Counted in beats, not through seconds: a change that falls on
                // a bar line must not come out a hair past it and lose a bar.
                const double wholeBars = std::ceil((x.startBeat - priorBarBeat - barLineTolerance) / prior.numerator);

                x.startBar = toBarNumber(prior.startBar + wholeBars);
                const double firstBarBeat = std::round(priorBarBeat) + wholeBars * prior.numerator;
                x.barStartOffset = firstBarBeat - x.startBeat;
                x.barStartTime = t + x.barStartOffset * x.secondsPerBeat;

                for (size_t k = sections.size(); k-- > 0;)
                {
                    if (sections[k].startBar < x.startBar)
                    {
                        x.previousNumerator = sections[k].numerator;
                        break;
                    }
                }
            }

            sections.push_back(x);
            t += stepBeats * x.secondsPerBeat;
            b += stepBeats;
            q += stepBeats * 4.0 / x.denominator;
        }

        // Two beats of margin: the sections of the settings after this one
        // then start well past the limit even where a ramp's summed steps
        // drift, so no answer up to the limit could have come from them. The
        // next rebuild starts again from this setting, whose start is kept.
        if (buildLimited && i + 1 < settings.size() && (double) s->startBeat > buildLimitBeat + 2.0)
        {
            unbuiltFrom = i;
            break;
        }
    }
}

//==============================================================================
TempoSetting* TempoSequence::getTempoAt(double time) const { return settings[indexOfTempoAt(time)]; }

int TempoSequence::indexOfTempoAt(double time) const
{
    for (int i = settings.size(); --i >= 0;)
        if (settings.getUnchecked(i)->startTime <= time)
            return i;

    return 0;
}

TempoSetting* TempoSequence::getTempoAtBeat(int beat) const
{
    for (int i = settings.size(); --i >= 0;)
        if (settings.getUnchecked(i)->startBeat <= beat)
            return settings.getUnchecked(i);

    return settings[0];
}

int TempoSequence::indexOf(const TempoSetting* setting) const
{
    return settings.indexOf(const_cast<TempoSetting*>(setting));
}

int TempoSequence::indexOfSectionAt(double time) const noexcept
{
    // The last section that has started by the time (the first one before
    // any): the start times never go down.
    int low = 1, high = (int) sections.size();
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (sections[(size_t) middle].startTime <= time)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

double TempoSequence::getBpmAt(double time) const
{
    if (sections.empty())
        return 120.0;

    return sections[(size_t) indexOfSectionAt(time)].bpm;
}

double TempoSequence::timeToBeats(double time) const
{
    if (sections.empty())
        return 0.0;

    const auto& s = sections[(size_t) indexOfSectionAt(time)];
    return (time - s.startTime) * s.beatsPerSecond + s.startBeat;
}

double TempoSequence::beatsToTime(double beats) const
{
    if (sections.empty())
        return 0.0;

    int index = 0;

    for (int i = (int) sections.size(); --i > 0;)
    {
        if (beats - sections[(size_t) i].startBeat >= 0)
        {
            index = i;
            break;
        }
    }

    const auto& s = sections[(size_t) index];
    return s.secondsPerBeat * (beats - s.startBeat) + s.startTime;
}

void TempoSequence::timeToBarsBeats(double time, int& bar, double& beat) const
{
    bar = 0;
    beat = 0.0;

    if (sections.empty())
        return;

    const auto& s = sections[(size_t) indexOfSectionAt(time)];
    const double u = (time - s.barStartTime) * s.beatsPerSecond;
    const double m = s.numerator;

    if (u >= 0)
    {
        bar = toBarNumber(s.startBar + std::floor(u / m));
        beat = std::fmod(u, m);
    }
    else if (time < 0)
    {
        bar = toBarNumber(std::floor(u / m));
        beat = m - std::fmod(-u, m);

        if (beat >= m)
            beat = 0.0; // an exact bar line before the start
    }
    else
    {
        bar = s.startBar - 1;
        beat = s.previousNumerator + u;
    }
}

void TempoSequence::timeToBarsBeats(double time, int& bar, int& beat, double& fraction) const
{
    double exactBeat = 0.0;
    timeToBarsBeats(time, bar, exactBeat);

    const double whole = std::floor(exactBeat);
    fraction = exactBeat - whole;
    beat = (int) std::min(std::max(whole, (double) INT_MIN), (double) INT_MAX);

    if (fraction >= 1.0) // a tiny negative beat rounds up to a whole one
    {
        fraction = 0.0;
        ++beat;
    }
    else if (!(fraction >= 0.0))
    {
        fraction = 0.0;
    }
}

double TempoSequence::barsBeatsToTime(int bar, double beat) const
{
    for (int i = (int) sections.size(); --i >= 0;)
    {
        const auto& s = sections[(size_t) i];

        if ((long long) s.startBar == (long long) bar + 1 && beat >= s.previousNumerator - s.barStartOffset)
            return s.barStartTime - s.secondsPerBeat * (s.previousNumerator - beat);

        if (s.startBar <= bar || i == 0)
            return (((double) bar - s.startBar) * s.numerator + beat) * s.secondsPerBeat + s.barStartTime;
    }

    return 0.0;
}

//==============================================================================
Edit* TempoSequence::getLiveEdit() const { return edit != nullptr && Selectable::isValid(edit) ? edit : nullptr; }

TempoSettingPtr TempoSequence::insertTempoAtTime(double time, UndoManager* um)
{
    if (!std::isfinite(time))
        return nullptr;

    // Kept on the beats a setting may start on: a negative beat would sort
    // before the first setting.
    const double beats = std::nearbyint(timeToBeats(time));
    const int beat = (int) std::min(std::max(beats, 0.0), (double) TempoSetting::maxStartBeat);

    TempoSetting* current = getTempoAtBeat(beat);

    if (current == nullptr || current->startBeat == beat)
        return current;

    TempoSettingPtr setting(new TempoSetting(*current));
    setting->startBeat = beat;
    setting->bpm = getBpmAt(time);

    return insertTempo(setting, indexOf(current) + 1, um, false);
}

TempoSettingPtr TempoSequence::insertTempo(TempoSettingPtr setting, int index, UndoManager* um, bool remap)
{
    if (setting == nullptr)
        return nullptr;

    Edit* liveEdit = getLiveEdit();
    const bool remapping = remap && liveEdit != nullptr;
    TempoRemapper remapper;

    if (remapping)
        remapper.capture(*liveEdit);

    TempoSettingPtr result;

    if (um == nullptr || liveEdit == nullptr)
    {
        const int at = index < 0 || index > settings.size() ? settings.size() : index;
        settings.insert(at, setting.get());
        setting->sequence = this; // before the rebuild, which a batch may hold back
        rebuildSectionsFrom(at - 1);

        if (liveEdit != nullptr)
            liveEdit->markAsChanged(true, true);

        result = setting;
    }
    else
    {
        auto* command = new InsertTempoCommand(liveEdit, setting->createXml(), index);

        if (um->perform(command))
            result = settings[command->index];
    }

    if (remapping && Selectable::isValid(liveEdit))
        remapper.apply(*liveEdit);

    return result;
}

void TempoSequence::removeTempo(int index, UndoManager* um, bool remap)
{
    if (index < 0 || index >= settings.size() || settings.size() <= 1)
        return;

    Edit* liveEdit = getLiveEdit();
    const bool remapping = remap && liveEdit != nullptr;
    TempoRemapper remapper;

    if (remapping)
        remapper.capture(*liveEdit);

    if (um == nullptr || liveEdit == nullptr)
    {
        const TempoSettingPtr hold(settings[index]);
        // Undo and delete both come through here: a removed setting must not
        // stay selected with its panel showing (the panel may then be all that
        // holds it).
        leaveSelection(hold.get());
        hold->sequence = nullptr;
        settings.remove(index);
        rebuildSectionsFrom(index - 1);

        if (liveEdit != nullptr)
            liveEdit->markAsChanged(true, true);
    }
    else
    {
        um->perform(new DeleteTempoCommand(liveEdit, index));
    }

    if (remapping && Selectable::isValid(liveEdit))
        remapper.apply(*liveEdit);
}

void TempoSequence::removeTemposBetween(double start, double end, UndoManager* um)
{
    Edit* liveEdit = getLiveEdit();
    TempoRemapper remapper;

    if (liveEdit != nullptr)
        remapper.capture(*liveEdit);

    for (int i = settings.size(); --i >= 1;)
        if (auto* s = settings[i])
            if (start <= s->startTime && s->startTime < end)
                removeTempo(i, um, false);

    if (liveEdit != nullptr && Selectable::isValid(liveEdit))
        remapper.apply(*liveEdit);
}

void TempoSequence::moveTempoStart(int index, int deltaBeats, UndoManager* um)
{
    auto* s = settings[index];

    if (index <= 0 || s == nullptr || deltaBeats == 0)
        return;

    const long long previous = settings.getUnchecked(index - 1)->startBeat;
    const long long next = index + 1 < settings.size() ? settings.getUnchecked(index + 1)->startBeat
                                                       : (long long) TempoSetting::maxStartBeat;

    if (next < previous + 2)
        return;

    const long long newStart = std::clamp((long long) s->startBeat + deltaBeats, previous + 1, next - 1);
    const TempoSettingPtr hold(s);
    s->set((int) newStart, s->bpm, s->numerator, s->denominator, s->triplets != 0, s->ramped != 0, um,
           isRemapOnTempo());
}

//==============================================================================
bool TempoSequence::isRemapOnTempo() noexcept { return remapOnTempo.load(); }

void TempoSequence::setRemapOnTempo(bool shouldRemap)
{
    remapOnTempo.store(shouldRemap);
    setAppSettingBool("remapOnTempo", shouldRemap);
}
