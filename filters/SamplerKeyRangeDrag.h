#pragma once

class SamplerFilter;

/** What the sampler editor's key-range control does with a drag: a press in
    the left half of the control holds the sound's top note and drags the
    bottom end, a press in the right half holds the bottom note and drags the
    top end; the range always runs between the held end and the note under
    the mouse. The key-note control moves only the key note.

    Notes come from x positions on the editor keyboard: 128 keys across its
    width, clamped to 0..127. */
class SamplerKeyRangeDrag
{
public:
    /** A press at pressX on a range control of that width, for the sound. */
    SamplerKeyRangeDrag(SamplerFilter& sampler, int soundIndex, float pressX, float controlWidth);

    /** The mouse is over x of a keyboard of that width; nothing once the
        sound has gone. */
    void dragToX(float x, float keyboardWidth);

    int getFixedNote() const noexcept { return fixedNote; }
    /** The note under the mouse, for the keyboard to show held; -1 before a drag. */
    int getHighlightedNote() const noexcept { return highlightedNote; }

    /** The key-note control dragged over x: returns the note to show held. */
    static int dragKeyNoteToX(SamplerFilter& sampler, int soundIndex, float x, float keyboardWidth);

    static int noteAtX(float x, float keyboardWidth) noexcept;

private:
    SamplerFilter& sampler;
    // the sound's id: a key may remove sounds before it while the button is held
    int soundId, fixedNote = 0, highlightedNote = -1;
};
