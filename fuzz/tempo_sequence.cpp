// Fuzzes the tempo sequence of an edit file: whatever TEMPOSEQUENCE element
// the bytes hold, every conversion between seconds, beats, bars and quarter
// notes must stay finite, beats must never run backwards in time, the cursor
// must agree with the sequence, and what the sequence writes must read back
// the same.
#include "fuzz/FuzzHome.h"
#include "library/core/String.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "model/TimeCodeFormat.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
/** The sequence reads a machine-wide setting: give the run a HOME of its own. */
void useScratchHome() { fuzzsupport::useScratchHome("tempo-sequence"); }

using fuzzsupport::check;

bool finite(double value) { return std::isfinite(value); }

/** Agreement of two times, allowing for the rounding of long sums. */
bool close(double a, double b)
{
    return std::fabs(a - b) <= 1.0e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

void checkTimes(const TempoSequence& sequence)
{
    const int numSections = sequence.getNumSections();
    const double lastStart = sequence.getSection(numSections - 1).startTime;
    check(finite(lastStart) && lastStart >= 0);

    // The sequence's own look-ups search the sections from the end; keep the
    // work per input bounded however many sections the bytes make.
    const int numPoints = std::max(64, std::min(4096, 400000 / numSections));
    const double from = -10.0, to = lastStart + 120.0;

    TempoSequencePosition cursor(sequence), inverse(sequence);
    double lastBeats = -HUGE_VAL, lastPPQ = -HUGE_VAL;

    for (int i = 0; i <= numPoints; ++i)
    {
        const double t = from + (to - from) * i / numPoints;

        const double beats = sequence.timeToBeats(t);
        check(finite(beats));
        check(beats >= lastBeats);
        lastBeats = beats;
        check(close(sequence.beatsToTime(beats), t));
        check(finite(sequence.getBpmAt(t)));
        check(sequence.getTempoAt(t) != nullptr);

        int bar = 0, wholeBeat = 0;
        double beat = 0.0, fraction = 0.0;
        sequence.timeToBarsBeats(t, bar, beat);
        check(finite(beat));
        check(finite(sequence.barsBeatsToTime(bar, beat)));
        sequence.timeToBarsBeats(t, bar, wholeBeat, fraction);
        check(fraction >= 0.0 && fraction < 1.0);

        cursor.setTime(t);
        int cursorBar = 0;
        double cursorBeat = 0.0;
        cursor.getBarsAndBeats(cursorBar, cursorBeat);
        check(finite(cursorBeat));

        const double ppq = cursor.getPPQPosition();
        check(finite(ppq));
        check(ppq >= lastPPQ);
        lastPPQ = ppq;
        check(finite(cursor.getPPQPositionOfLastBarStart()));

        inverse.setPPQPosition(ppq);
        check(close(inverse.getTime(), t));
    }

    // Each change's own start, and stepping by beats and bars through them.
    TempoSequencePosition stepper(sequence);

    for (int i = 0; i < sequence.getNumTempos() && i < 64; ++i)
    {
        const double start = sequence.getTempo(i)->startTime;
        check(finite(start));
        stepper.setTime(start);
        stepper.addBeats(1.5);
        check(finite(stepper.getTime()) && stepper.getTime() >= start);
        stepper.addBars(2);
        stepper.addBars(-3);
        stepper.addBeats(-0.75);
        check(finite(stepper.getTime()));
    }

    // Far past the end and far before the start, in one call each.
    stepper.setTime(0.0);
    stepper.addBars(100000);
    check(finite(stepper.getTime()));
    stepper.addBars(-200000);
    check(finite(stepper.getTime()));
}

void checkTimeCodes(const TempoSequence& sequence)
{
    const TimeCodeFormat barsBeats;
    const TempoSetting& first = *sequence.getTempo(0);
    const double times[] = { -3.3, 0.0,   0.7,
                             5.0,  61.25, sequence.getSection(sequence.getNumSections() - 1).startTime + 1.0 };

    for (double t : times)
    {
        for (int level = 0; level < barsBeats.getNumSnapLevels(); level += 3)
        {
            const TimeCodeSnapType snap(TimeCodeFormat::barsBeats, level);
            check(finite(snap.roundTimeDown(t, sequence)));
            check(finite(snap.roundTimeNearest(t, sequence)));
            check(finite(snap.roundTimeUp(t, sequence)));
            check(snap.getTimeText(t, sequence, true).isNotEmpty());
            check(finite(snap.getApproxIntervalSeconds(first)));
        }

        check(barsBeats.getFullTimeText(t, sequence, false).isNotEmpty());
        check(barsBeats.getFullTimeText(t, sequence, true).isNotEmpty());

        String fields[4];
        barsBeats.getFieldTexts(t, sequence, fields, false);
        for (int field = 0; field < 3; ++field)
            check(finite(barsBeats.setFieldValue(t, sequence, field, 3, false)));
    }

    TimeCodeSnapType(TimeCodeFormat::barsBeats, 0).getCoarsestLevelAt(times[3], sequence);
    barsBeats.chooseSnapTypeForZoom(first, 0.01);
}

/** What the sequence writes must read back to the same settings. */
void checkRoundTrip(const TempoSequence& sequence)
{
    std::unique_ptr<XmlElement> written(sequence.createXml());
    check(written != nullptr && written->countChildren() == sequence.getNumTempos());

    XmlParser parser(written->toDocumentText(String(), false, true, "UTF-8"));
    std::unique_ptr<XmlElement> reread(parser.getDocumentElement());
    check(reread != nullptr);

    TempoSequence again;
    again.restoreFromXml(reread.get());
    std::unique_ptr<XmlElement> rewritten(again.createXml());
    check(rewritten->isSameAs(written.get(), false));
    check(again.getNumSections() == sequence.getNumSections());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useScratchHome();

    if (size > 256 * 1024)
        return 0;

    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlParser parser(String(text.c_str()));
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());

    TempoSequence sequence;
    sequence.restoreFromXml(root.get());

    check(sequence.getNumTempos() >= 1);
    check(sequence.getNumSections() >= 1);
    check(sequence.getTempo(0)->startBeat == 0);

    for (int i = 0; i < sequence.getNumTempos(); ++i)
    {
        const auto* s = sequence.getTempo(i);
        check(s->sequence == &sequence);
        check(s->bpm >= 20.0 && s->bpm <= 300.0);
        check(s->numerator >= 1 && s->numerator <= 32);
        check(s->denominator >= 1 && s->denominator <= 64);
        check(i == 0 || s->startBeat > sequence.getTempo(i - 1)->startBeat);
    }

    checkTimes(sequence);
    checkTimeCodes(sequence);
    checkRoundTrip(sequence);

    // A copy made for the audio thread converts the same way.
    const TempoSequence copy(sequence);
    check(copy.getNumSections() == sequence.getNumSections());
    check(close(copy.timeToBeats(12.5), sequence.timeToBeats(12.5)));
    return 0;
}
