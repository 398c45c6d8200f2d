/*
 * Turns mouse x positions into notes and writes them to one sound through the sampler. The end to
 * hold is read once, at the press; each later move finds the sound by id and rewrites its range
 * from that end.
 */
#include "filters/SamplerKeyRangeDrag.h"

#include "filters/SamplerFilter.h"

#include <cmath>

SamplerKeyRangeDrag::SamplerKeyRangeDrag(SamplerFilter& s, int soundIndex, float pressX, float controlWidth)
    : sampler(s), soundId(s.getSoundId(soundIndex))
{
    fixedNote =
        pressX < controlWidth * 0.5f ? sampler.getSoundMaxNote(soundIndex) : sampler.getSoundMinNote(soundIndex);
}

int SamplerKeyRangeDrag::noteAtX(float x, float keyboardWidth) noexcept
{
    // Negated comparisons make a NaN width or position give note 0 too, instead of reaching the
    // cast.
    if (!(keyboardWidth > 0.0f) || !(x > 0.0f))
        return 0;
    // On a keyboard 640 wide, x 322 gives 64.4, so note 64.
    const float note = std::floor(x * 128.0f / keyboardWidth);
    return note >= 127.0f ? 127 : (int) note;
}

void SamplerKeyRangeDrag::dragToX(float x, float keyboardWidth)
{
    const int sound = sampler.indexOfSoundWithId(soundId);
    if (sound < 0)
    {
        highlightedNote = -1;
        return; // the sound has gone
    }
    highlightedNote = noteAtX(x, keyboardWidth);
    sampler.setSoundKeyRange(sound, sampler.getSoundKeyNote(sound), fixedNote, highlightedNote);
}

int SamplerKeyRangeDrag::dragKeyNoteToX(SamplerFilter& sampler, int soundIndex, float x, float keyboardWidth)
{
    const int note = noteAtX(x, keyboardWidth);
    if (sampler.getSoundKeyNote(soundIndex) >= 0)
        sampler.setSoundKeyRange(soundIndex, note, sampler.getSoundMinNote(soundIndex),
                                 sampler.getSoundMaxNote(soundIndex));
    return note;
}
