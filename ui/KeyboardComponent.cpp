/*
 * Draws the notes as a piano keyboard and turns mouse positions into notes. A press is handled as
 * a drag: when the note under the mouse changes, the old one is released and the new one pressed
 * through virtual hooks that can add to the set of keys shown. That set is shared with
 * setKeysDown(), so mouse and outside notes replace each other.
 */
#include "ui/KeyboardComponent.h"

#include "library/audio/MidiMessage.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "misc/Utilities.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
const int whiteNotes[7] = { 0, 2, 4, 5, 7, 9, 11 };
const int blackNotes[5] = { 1, 3, 6, 8, 10 };
} // namespace

KeyboardComponent::KeyboardComponent() : pressedKeyColour(0xFFFFFFFFu), blackKeyColour(0xFF000000u) {}

KeyboardComponent::~KeyboardComponent() = default;

void KeyboardComponent::setKeysDown(const BitSet& keys)
{
    if (keys != keysDown)
    {
        keysDown = keys;
        repaint();
    }
}

int KeyboardComponent::noteToX(int note) const { return getWidth() * note / 128; }

// Reverses noteToX() up to rounding: at width 640, note 60 is at x 300 and x 300 gives 60. The
// result is not limited to 127 when x lies beyond the right edge.
int KeyboardComponent::xToNote(int x) const { return getWidth() > 0 ? x * 128 / getWidth() : -1; }

int KeyboardComponent::getNoteAt(int x, int y) const
{
    // Zones are computed in floating point: in whole pixels a narrow keyboard
    // has zones 0 pixels wide. The last octave is cut off at note 127, so its
    // upper zones hold no note.
    if (getWidth() <= 0 || x < 0)
        return -1;

    // At width 1280 an octave takes 120 pixels. For x 610 the upper half has zones of 24 pixels,
    // so k is 25, octave 5, note 61; the lower half has zones of about 17.1, so k is 35, note 60.
    const double octaveWidth = getWidth() * 12.0 / 128.0;
    int note;

    if (y < getHeight() / 2)
    {
        const int k = static_cast<int>(x / (octaveWidth / 5.0));
        note = (k / 5) * 12 + blackNotes[k % 5];
    }
    else
    {
        const int k = static_cast<int>(x / (octaveWidth / 7.0));
        note = (k / 7) * 12 + whiteNotes[k % 7];
    }

    return note <= 127 ? note : -1;
}

void KeyboardComponent::notePressed(int, BitSet&) {}

void KeyboardComponent::noteReleased(int, BitSet&) {}

void KeyboardComponent::mouseDown(const MouseEvent& e) { mouseDrag(e); }

void KeyboardComponent::mouseDrag(const MouseEvent& e)
{
    const bool inside = e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight();
    const int n = inside ? getNoteAt(e.x, e.y) : -1;

    if (n == mouseNote)
        return;

    // The set starts empty, so a change of note also drops keys shown through setKeysDown().
    BitSet shown;

    if (mouseNote >= 0)
        noteReleased(mouseNote, shown);

    // The order matters to overrides: getMouseNote() still gives the old note during
    // noteReleased() and already the new one during notePressed().
    mouseNote = n;

    if (n >= 0)
    {
        shown.setBit(n);
        notePressed(n, shown);
    }

    if (shown != keysDown)
    {
        keysDown = shown;
        repaint();
    }
}

void KeyboardComponent::mouseUp(const MouseEvent&)
{
    if (mouseNote >= 0)
    {
        // Keys an override adds here are dropped, since the release of the button clears the
        // display. The note is reset first, so getMouseNote() gives -1 inside the hook.
        BitSet none;
        const int released = mouseNote;
        mouseNote = -1;
        noteReleased(released, none);
    }

    if (!keysDown.isEmpty())
    {
        keysDown.clear();
        repaint();
    }
}

void KeyboardComponent::paint(GraphicsContext& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll(Colour(0x80FFFFFFu));

    const int blackWidth = std::max(2, w / 128 + 1);
    const int blackHeight = static_cast<int>(std::lround(0.6 * h));
    g.setFont(0.25f * h, Font::plain);

    for (int c = 0; c <= 120; c += 12)
    {
        const int x0 = w * c / 128;
        const int x1 = w * (c + 12) / 128;
        // Whole pixels are used: an octave of 120 pixels gives keys 17 wide, and the spare pixel
        // stays at its right end.
        const int whiteWidth = (x1 - x0) / 7;

        for (int j = 0; j < 7; ++j)
        {
            const int note = c + whiteNotes[j];
            const int x = x0 + j * whiteWidth;

            if (note <= 127 && keysDown[note])
            {
                g.setColour(pressedKeyColour);
                g.fillRect(x, 1, whiteWidth, h - 2);
            }

            g.setColour(Colour(0xFF808080u));
            g.drawLine(static_cast<float>(x), 0.0f, static_cast<float>(x), static_cast<float>(h));
        }

        for (int k = 0; k < 5; ++k)
        {
            const int note = c + blackNotes[k];
            // The black notes ascend, so the first one past 127 ends the loop: in the last octave
            // 121, 123 and 126 are drawn and 128 stops it.
            if (note > 127)
                break;

            const int x = noteToX(note);

            if (keysDown[note])
            {
                g.setColour(pressedKeyColour);
                g.fillRect(x, 1, blackWidth, blackHeight);
                g.setColour(blackKeyColour);
                g.drawRect(x, 0, blackWidth, blackHeight, 1);
            }
            else
            {
                g.setColour(blackKeyColour);
                g.fillRect(x, 0, blackWidth, blackHeight);
            }
        }

        // The offset makes middle C (note 60) carry the octave number the user chose.
        g.setColour(Colour(0xFF000000u));
        g.drawSingleLineText(MidiMessage::getMidiNoteName(c, true, true, 6 - getMiddleCOctave()), x0 + 1,
                             static_cast<int>(std::lround(0.95 * h)));
    }
}
