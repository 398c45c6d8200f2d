/*
 * Draws the parts of the sampler's editor and turns mouse moves on them into calls on the sampler.
 * The range marker, root marker and waveform are given a sound's index through showSound or
 * setSound, and read that sound's values from the sampler. Both markers take their position from
 * the keyboard, so it must be laid out before showSound is called. Drags are passed on with each
 * mouse move, while a marker's stored key position changes only when showSound runs again.
 */
#include "filters/SamplerEditorControls.h"

#include "filters/SamplerFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/gui/FileChooser.h"
#include "library/gui/MouseEvent.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "ui/FilePreviewComponent.h"
#include "ui/MainWindow.h"
#include "wave/WaveOverview.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
const int openHandCursor = 7;
} // namespace

//==============================================================================
SamplerKeyboardComp::SamplerKeyboardComp(SamplerFilter& s) : sampler(s) {}

// getX() turns the keyboard's own x into the parent's, which the markers need for their bounds.
// The rest is a fixed shift, the same for each note.
int SamplerKeyboardComp::getKeyCentreX(int note) const { return getX() + noteToX(note) + noteToX(1) / 2 + 1; }

// Passes on the whole set of held keys, since setHeldKeys works out for itself which are new. With
// 60 down and 64 pressed it gets both, and starts only 64.
void SamplerKeyboardComp::notePressed(int note, BitSet&)
{
    held.setBit(note);
    sampler.setHeldKeys(held);

    // Nothing sounds while the device is stopped: say so rather than stay silent.
    if (mainWindow != nullptr && mainWindow->getCurrentEdit() != nullptr)
    {
        // No device manager, no device and a stopped device all lead to the same warning.
        auto* devices = DeviceManager::getInstanceIfExists();
        auto* device = devices != nullptr ? devices->getAudioDevice() : nullptr;
        if (device == nullptr || !device->isRunning())
            mainWindow->showMidiLossWarning(nullptr, sampler.getTrack());
    }
}

// The smaller set makes setHeldKeys cut short the voices of the key that is gone.
void SamplerKeyboardComp::noteReleased(int note, BitSet&)
{
    held.clearBit(note);
    sampler.setHeldKeys(held);
}

//==============================================================================
RangeSelectionComp::RangeSelectionComp(SamplerFilter& s, SamplerKeyboardComp& k) : sampler(s), keyboard(k)
{
    setMouseCursor(MouseCursor(openHandCursor));
}

// The sampler answers -1 for the notes of an index it doesn't have, which is how an invalid sound
// is noticed.
void RangeSelectionComp::showSound(int index)
{
    soundIndex = index;
    const int low = sampler.getSoundMinNote(index), high = sampler.getSoundMaxNote(index);
    if (low < 0 || high < 0)
    {
        lowKeyX = highKeyX = -1;
        setBounds(0, 0, 0, 0);
        return;
    }
    lowKeyX = keyboard.getKeyCentreX(low);
    highKeyX = keyboard.getKeyCentreX(high);
    // With the keyboard at y 90 the marker starts at 60 and is 36 high, so it overlaps the keys by
    // 6 pixels.
    const int y = keyboard.getY() * 2 / 3;
    // The 32 pixels on each side leave room for the arrow heads. Keys at 100 and 300 give x 68 and
    // width 264; a range of one key is still 64 wide to grab.
    setBounds(lowKeyX - 32, y, highKeyX - lowKeyX + 64, keyboard.getY() - y + 6);
    repaint();
}

void RangeSelectionComp::paint(GraphicsContext& g)
{
    if (lowKeyX < 0 || highKeyX < 0)
        return;
    const float h = (float) getHeight();
    // Key positions are kept in the parent's co-ordinates, but painting uses the marker's own.
    const float lx = (float) (lowKeyX - getX()), hx = (float) (highKeyX - getX());
    g.setColour(Colour(0xffffffff));
    g.drawArrow(lx, 0.25f * h - 0.5f, lx, h - 1.0f, 5.0f, 15.0f, 15.0f);
    g.drawArrow(hx, 0.25f * h - 0.5f, hx, h - 1.0f, 5.0f, 15.0f, 15.0f);
    g.drawLine(lx - 2.5f, 0.25f * h - 2.5f, hx + 2.5f, 0.25f * h - 2.5f, 5.0f);
}

// The press is given in the marker's own x and width, unlike the moves that follow, which are in
// the keyboard's.
void RangeSelectionComp::mouseDown(const MouseEvent& e)
{
    drag = std::make_unique<SamplerKeyRangeDrag>(sampler, soundIndex, (float) e.x, (float) getWidth());
}

void RangeSelectionComp::mouseDrag(const MouseEvent& e)
{
    if (drag == nullptr)
        return;
    // From the marker's x to the parent's, then to the keyboard's. With the marker at 68 and the
    // keyboard at 20, an e.x of 40 becomes 88. Reading getX() afresh keeps this right if the
    // marker is moved in mid-drag.
    const float x = (float) (e.x + getX() - keyboard.getX());
    drag->dragToX(x, (float) keyboard.getWidth());
    // Stays empty when no note is highlighted, which clears the keys.
    BitSet shown;
    if (drag->getHighlightedNote() >= 0)
        shown.setBit(drag->getHighlightedNote());
    keyboard.setKeysDown(shown);
}

void RangeSelectionComp::mouseUp(const MouseEvent&)
{
    drag.reset();
    keyboard.setKeysDown(BitSet());
}

//==============================================================================
RootNoteComp::RootNoteComp(SamplerFilter& s, SamplerKeyboardComp& k) : sampler(s), keyboard(k)
{
    setMouseCursor(MouseCursor(openHandCursor));
}

// The marker's size follows the editor's height: 300 gives 30 by 36, centred on the root key and
// reaching 3 pixels into the keyboard.
void RootNoteComp::showSound(int index, int editorWidth, int editorHeight)
{
    (void) editorWidth;
    soundIndex = index;
    const int root = sampler.getSoundKeyNote(index);
    if (root < 0)
    {
        rootKeyX = -1;
        setBounds(0, 0, 0, 0);
        return;
    }
    rootKeyX = keyboard.getKeyCentreX(root);
    const int w = (int) std::lround(editorHeight * 0.1), h = (int) std::lround(editorHeight * 0.12);
    setBounds(rootKeyX - w / 2, keyboard.getY() - h + 3, w, h);
    repaint();
}

void RootNoteComp::paint(GraphicsContext& g)
{
    if (rootKeyX < 0)
        return;
    Path triangle;
    // The tip is on the key's centre at the bottom; the other two corners are at the top.
    triangle.startNewSubPath((float) (rootKeyX - getX()), (float) (getHeight() - 1));
    triangle.lineTo(1.0f, 1.0f);
    triangle.lineTo((float) (getWidth() - 1), 1.0f);
    triangle.closeSubPath();
    g.setColour(Colour(0xff006400));
    g.fillPath(triangle, AffineTransform());
}

void RootNoteComp::mouseDown(const MouseEvent&) { draggedSoundId = sampler.getSoundId(soundIndex); }

void RootNoteComp::mouseDrag(const MouseEvent& e)
{
    // A sound removed during the drag is no longer found, and the rest of the drag does nothing.
    const int index = sampler.indexOfSoundWithId(draggedSoundId);
    if (index < 0)
        return;
    const float x = (float) (e.x + getX() - keyboard.getX());
    BitSet shown;
    shown.setBit(SamplerKeyRangeDrag::dragKeyNoteToX(sampler, index, x, (float) keyboard.getWidth()));
    keyboard.setKeysDown(shown);
}

void RootNoteComp::mouseUp(const MouseEvent&)
{
    draggedSoundId = -1;
    keyboard.setKeysDown(BitSet());
}

//==============================================================================
VolKnob::VolKnob()
    : CircularKnob("vol", -24.0f, 24.0f,
                   "extra attenuation to apply to the currently selected sample (double-click to reset)$samplergain")
{}

// The minus sign comes from the format, so only the plus is added: 3 reads "+3.0 dB" and -6 reads
// "-6.0 dB". The knob spans 24 dB either way, though the sampler accepts 48.
String VolKnob::getTextFromValue(float v) { return (v >= 0.0f ? "+" : "") + String::format("%.1f", v) + " dB"; }

PanKnob::PanKnob()
    : CircularKnob("pan", -1.0f, 1.0f,
                   "panning to apply to the currently selected sample (double-click to reset)$samplerpan")
{}

String PanKnob::getTextFromValue(float v) { return String::format("%.1f", v); }

//==============================================================================
SamplerWaveformComp::SamplerWaveformComp(SamplerFilter& s)
    : sampler(s),
      findMissing("find missing file...", Colour(0xff808080), "searches for a new file to use for this sample")
{
    addChildComponent(&findMissing);
    findMissing.addActionListener(this);
}

SamplerWaveformComp::~SamplerWaveformComp()
{
    // The timer stops before the members it reads are destroyed. The button is a member too, so it
    // leaves the child list before the Component base, which outlives it, is torn down.
    stopTimer();
    removeChildComponent(&findMissing);
}

// The timer repaints the waveform while its overview is being made, and timerTick stops it again.
// The values kept for a drag aren't touched, so a refresh in mid-drag doesn't end it.
void SamplerWaveformComp::setSound(int index, const ReferencePtr<WaveOverview>& newOverview, bool offerFindMissing)
{
    soundIndex = index;
    overview = newOverview;
    findMissing.setVisible(offerFindMissing);
    startTimer(150);
    repaint();
}

void SamplerWaveformComp::resized() { findMissing.setBoundsRelative(0.65f, 0.2f, 0.3f, 0.6f); }

void SamplerWaveformComp::paint(GraphicsContext& g)
{
    g.setColour(Colour(0xffffffff).withAlpha(0.3f));
    g.fillAll();
    const int w = getWidth(), h = getHeight();
    if (overview != nullptr)
    {
        const double length = sampler.getSoundLength(soundIndex);
        g.setColour(Colour(0xff000000));
        // One column at each side is left for the handles, and w - 2 is also the divisor, so it
        // must be above 0. A 2 second section in a width of 402 gives 0.005 seconds per pixel.
        if (w > 2 && length > 0.0)
            overview->drawChannels(g, 1, 0, w - 2, h, sampler.getSoundStartTime(soundIndex), length / (w - 2), 1.0f,
                                   1.0f, true, true);
        // the drag handles
        g.setColour(Colour(0xffffffff));
        g.fillRect(0, 0, 1, h);
        g.fillRect(w - 1, 0, 1, h);
    }
    else if (soundIndex >= 0)
    {
        g.setColour(Colour(0xff000000));
        g.setFont(14.0f, Font::plain);
        g.drawText("(file missing)", 0, 0, w, h, Justification(Justification::centred), false);
    }
}

void SamplerWaveformComp::mouseMove(const MouseEvent& e)
{
    // At a width of 200, x below 80 takes the start and above 120 the end; between them neither is
    // dragged.
    dragsStart = e.x < 0.4 * getWidth();
    dragsEnd = e.x > 0.6 * getWidth();
    setMouseCursor(MouseCursor(dragsStart || dragsEnd ? openHandCursor : (int) MouseCursor::normalCursor));
}

void SamplerWaveformComp::mouseEnter(const MouseEvent& e) { mouseMove(e); }

void SamplerWaveformComp::mouseDown(const MouseEvent& e)
{
    // Settles which end is dragged from the press itself, even if no move came before it.
    mouseMove(e);
    mouseDownX = e.x;
    draggedSoundId = sampler.getSoundId(soundIndex);
    // Each move is worked out from these values rather than from the last move, so rounding
    // doesn't add up.
    startAtMouseDown = sampler.getSoundStartTime(soundIndex);
    lengthAtMouseDown = sampler.getSoundLength(soundIndex);
}

// Scales the section so that the grabbed point follows the mouse. At width 200 with start 1 and
// length 3, pulling the start from x 50 to 100 gives length 3 * 100 / 150 = 2 and start 2; the end
// stays at 4. Each move replaces the sound, so the drag relies on the replacement keeping its id.
void SamplerWaveformComp::mouseDrag(const MouseEvent& e)
{
    const int sound = sampler.indexOfSoundWithId(draggedSoundId);
    if (sound < 0 || !(dragsStart || dragsEnd))
        return;
    const double w = getWidth(), x = e.x, x0 = mouseDownX;
    const double start = startAtMouseDown, length = lengthAtMouseDown;

    // A length of 0 or less would mean "to the end of the file" to the sound,
    // so a handle pulled past the other edge stops at the shortest section.
    double shortest = 0.0;
    {
        auto file = sampler.getSoundAudioFile(sound);
        const double rate = file.getSampleRate();
        if (rate > 0.0)
            shortest = std::min(SamplerSound::minSectionSamples / rate, std::max(0.0, file.getLength() - start));
    }

    if (dragsStart)
    {
        // The start is grabbed below 0.4 of the width, so w - x0 stays above 0.
        double newLength = std::max(length * (w - x) / (w - x0), shortest);
        newLength = std::min(newLength, start + length); // the end stays
        double newStart = start + length - newLength;
        if (newStart < 0.0)
        {
            newStart = 0.0;
            newLength = start + length;
        }
        sampler.setSoundSection(sound, newStart, newLength);
    }
    else if (x0 > 0.0)
    {
        // The tiny floor keeps the length above 0 even when the file's rate is unknown and
        // shortest is 0.
        const double newLength = std::max(length * x / x0, std::max(shortest, 1.0e-9));
        sampler.setSoundSection(sound, start, newLength);
    }
    repaint();
}

// The repaint after stopping shows the finished overview.
void SamplerWaveformComp::timerTick()
{
    if (overview == nullptr || overview->isFinished())
        stopTimer();
    repaint();
}

void SamplerWaveformComp::actionCallback(const String& message)
{
    // The button is recognised by its name, which is the message it sends.
    if (message == findMissing.getName())
        findMissingFile();
}

void SamplerWaveformComp::findMissingFile()
{
    Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    if (edit == nullptr || soundIndex < 0)
        return;
    FileChooser chooser("Select the new file that this sample should use", getLastPath("findSampleDir"), "*");
    FilePreviewComponent preview;
    // The component may be deleted while the chooser is open, so this handle is asked before any
    // member is read again.
    const ComponentHandle<> self(this);
    const bool chosen = chooser.browseForFileToOpen(&preview);
    // the edit read above may have closed meanwhile: found again
    edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    if (!self.isAlive() || !chosen || edit == nullptr || soundIndex < 0)
        return;
    const File file(chooser.getResult());
    // The chooser lists every file, so other kinds are turned away here, without a message.
    if (!file.existsAsFile() || !(isWavOrAiffFile(file) || isOggFile(file)))
        return;
    setLastPath("findSampleDir", file);

    auto project = edit->getProject();
    auto item = project != nullptr
                    ? project->createNewItem(file, "wave", file.getFileNameWithoutExtension(), String(), false)
                    : MediaObjectPtr();
    if (item == nullptr)
    {
        mainWindow->showBubbleMessageAtCentre(this, "Couldn't import this file!");
        return;
    }
    // The index is the one shown now, which may differ from the one shown when the chooser opened.
    sampler.setSoundSource(soundIndex, item->getMediaId());
}
