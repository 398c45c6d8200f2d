#include "playback/audionodes/ClickNode.h"

#include "library/core/File.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "misc/Utilities.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/ClickSounds.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "ui/FilePreviewComponent.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
const char* noteKey(bool loud) { return loud ? "clickTrackMidiNoteBig" : "clickTrackMidiNoteLittle"; }
const char* sampleKey(bool loud) { return loud ? "clickTrackSampleBig" : "clickTrackSampleSmall"; }

// The settings are machine-wide text anyone can edit: a note outside 0..127
// would put a status bit into a data byte of the MIDI stream.
int clampNote(int note) { return std::clamp(note, 0, 127); }

// The level comes from the edit (or, without a click element in its file,
// from a machine-wide setting): above 1 it would overflow the data byte and
// at 0 the note-on would read as a note-off.
int velocityForLevel(float level)
{
    const float scaled = level * 127.0f;
    if (!(scaled >= 1.0f))
        return 1;
    return scaled >= 127.0f ? 127 : (int) scaled;
}
} // namespace

ClickNode::ClickNode(bool midi, Edit* e, double endTime) : isMidi(midi ? 1 : 0), edit(e)
{
    // The play head is made on first use; make sure that happens here, on the
    // message thread, rather than in the first render.
    PlayHead::getInstance();

    const double editLength = edit != nullptr ? edit->getLength() : 0.0;
    double limit = std::max(editLength * 2.0, 3600.0);
    if (std::isfinite(endTime))
        limit = std::min(limit, endTime);

    TempoSequence defaultTempo;
    const TempoSequence& tempo = edit != nullptr ? edit->getTempoSequence() : defaultTempo;

    // Just after 0, so that the edit's start lies on bar 0, beat 0 whatever
    // the rounding.
    TempoSequencePosition pos(tempo);
    pos.setTime(1.0e-10);
    pos.addBars(-8);

    while (pos.getTime() < limit)
    {
        int bar = 0;
        double beat = 0.0;
        pos.getBarsAndBeats(bar, beat);

        // Before the first bar line of the edit the position counts beats
        // back from the bar before it without wrapping, so the bars of the
        // lead-in are found modulo their length.
        if (beat < 0.0)
        {
            const int beatsPerBar = std::max(1, (int) pos.getCurrentSection().previousNumerator);
            beat = std::fmod(beat, (double) beatsPerBar);
            if (beat < 0.0)
                beat += beatsPerBar;
            if (std::lround(beat) == beatsPerBar)
                beat = 0.0;
        }

        if (std::lround(beat) == 0)
            loudClicks.setBit(clickTimes.size());

        clickTimes.add((float) pos.getTime());

        const double before = pos.getTime();
        pos.addBeats(1.0);
        if (!(pos.getTime() > before))
            break; // a sequence that cannot move on would never end the list
    }

    clickTimes.add(sentinelTime);
}

ClickNode::~ClickNode()
{
    releaseResources();
    loudClicks.clear();
    clickTimes.clear();
}

void ClickNode::getNodeProperties(AudioNodeProperties& out)
{
    out.hasAudio = isMidi ? 0 : 1;
    out.hasMidi = isMidi ? 1 : 0;
    out.numChannels = 1;
}

bool ClickNode::purgeSubNodes(bool keepAudio, bool keepMidi) { return (keepMidi && isMidi) || (keepAudio && !isMidi); }

SampleBuffer* ClickNode::loadSound(bool loud)
{
    const String path(getClickSamplePath(loud));
    if (path.isNotEmpty())
    {
        const File file(path);
        if (file.existsAsFile())
        {
            AudioFile audio(file, 0);
            // missing, unreadable, empty or over 10 s: the built-in sound instead
            if (SampleBuffer* buffer = audio.loadIntoNewBuffer())
            {
                if (buffer->getNumSamples() > 0 && buffer->getNumChannels() > 0)
                    return buffer;
                delete buffer;
            }
        }
    }

    return loud ? AudioFile::loadWavFromMemory(clicksounds::loudClickWav, clicksounds::loudClickWavSize)
                : AudioFile::loadWavFromMemory(clicksounds::quietClickWav, clicksounds::quietClickWavSize);
}

void ClickNode::prepareToPlay(double startTime, double newSampleRate, int blockSize)
{
    (void) blockSize;
    sampleRate = newSampleRate;

    if (!isMidi)
    {
        if (loudSound == nullptr)
            loudSound.reset(loadSound(true));
        if (quietSound == nullptr)
            quietSound.reset(loadSound(false));
    }
    else
    {
        loudNote = clampNote(getClickNote(true));
        quietNote = clampNote(getClickNote(false));
    }

    nextClick = 0;
    while (nextClick < clickTimes.size() - 1 && !(clickTimes.getUnchecked(nextClick) > startTime))
        ++nextClick;
}

void ClickNode::releaseResources()
{
    loudSound.reset();
    quietSound.reset();
}

void ClickNode::readAhead(int mode, double time) { (void) mode, (void) time; }

void ClickNode::seek(double startTime) noexcept
{
    const int last = clickTimes.size() - 1; // the sentinel
    nextClick = std::clamp(nextClick, 0, std::max(0, last));

    while (nextClick < last && clickTimes.getUnchecked(nextClick) < startTime)
        ++nextClick;

    // back to the first click at or after the start (after a jump backwards)
    while (nextClick > 0 && clickTimes.getUnchecked(nextClick - 1) >= startTime)
        --nextClick;
}

void ClickNode::renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                            MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    clearUnlessAdding(dest, startSample, numSamples, midiDest, addToDest);

    if (PlayHead::getInstance()->isUserDragging())
        return;

    const float gain = edit != nullptr ? edit->getClickTrackLevel() : 1.0f;
    const bool emphasise = edit == nullptr || edit->isClickEmphasisingBars();

    seek(startTime);

    if (!isMidi)
    {
        if (dest == nullptr)
            return;

        // a click that began before this block may still be sounding
        if (nextClick > 0)
            --nextClick;

        for (;;)
        {
            const double t = clickTimes.getUnchecked(nextClick);
            if (!(t < endTime) || nextClick >= clickTimes.size() - 1)
                break;

            const SampleBuffer* sound = (emphasise && loudClicks[nextClick]) ? loudSound.get() : quietSound.get();
            ++nextClick;

            if (sound == nullptr)
                continue;

            const double exactOffset = (t - startTime) * sampleRate;
            if (exactOffset <= -(double) sound->getNumSamples())
                continue; // long over

            const int offset = (int) std::lround(exactOffset);
            const int destOffset = std::max(offset, 0);
            const int sourceOffset = std::max(-offset, 0);
            const int n = std::min(sound->getNumSamples() - sourceOffset, numSamples - destOffset);

            if (n > 0)
                for (int c = dest->getNumChannels(); --c >= 0;)
                    dest->addFrom(*sound, c, startSample + destOffset, std::min(c, sound->getNumChannels() - 1),
                                  sourceOffset, n, gain);
        }
    }
    else if (midiDest != nullptr)
    {
        const int velocity = velocityForLevel(gain);

        for (;;)
        {
            const double t = clickTimes.getUnchecked(nextClick);
            if (!(t < endTime) || nextClick >= clickTimes.size() - 1)
                break;

            const int note = (emphasise && loudClicks[nextClick]) ? loudNote : quietNote;
            ++nextClick;

            if (t >= startTime)
            {
                const double stamp = midiTimeOffset + (t - startTime);
                midiDest->addCopy(MidiMessage::noteOn(10, note, (uint8) velocity), stamp);
            }
        }
    }
}

//==============================================================================
int ClickNode::getClickNote(bool loud) { return getAppSettingInt(noteKey(loud), loud ? 37 : 76); }

String ClickNode::getClickSamplePath(bool loud) { return getAppSetting(sampleKey(loud)); }

void ClickNode::setClickNote(bool loud, int note)
{
    setAppSetting(noteKey(loud), String(note), false);
    if (mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
}

void ClickNode::setClickSamplePath(bool loud, const String& path)
{
    setAppSetting(sampleKey(loud), path, false);
    if (mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
}

void ClickNode::chooseClickSample(bool loud)
{
    FileChooser chooser("Choose a new click sound", getLastPath("click"), "*");
    FilePreviewComponent preview;
    if (!chooser.browseForFileToOpen(&preview))
        return;

    const File file(chooser.getResult());
    if (!isWavOrAiffFile(file))
        return;

    setLastPath("click", file.getParentDirectory());
    if (!AudioFile(file, 0).isValid())
    {
        AlertWindow::showMessageBox(2, "Error", "This wasn't a valid wave file", "ok");
        return;
    }

    setClickSamplePath(loud, file.fullPath);
}
