/*
 * Builds a modal box with two note rows and two file rows, one of each for the loud and the quiet
 * click. It holds no values itself: reads and writes are matched by row name and passed straight
 * to ClickNode's static functions, so the names used in the constructor must be the same in both
 * property methods.
 */
#include "playback/ClickDialogue.h"

#include "library/audio/MidiMessage.h"
#include "playback/audionodes/ClickNode.h"

#include <cmath>
#include <memory>

using namespace VOKA;

ClickDialogue::ClickDialogue() : StandardDialogueBox("Click Track Settings", 32, 8)
{
    // The text lines show their own name as their value, so they go without
    // a label, or the line would be drawn twice.
    addTextProperty("midi note numbers to use for midi devices:", "", 0, 0, 32, 1, 0, Colour(), Colour(0xff000000));
    addNumberProperty("note (loud)", "the midi note number to use when playing a loud click on a midi device", 0, 1, 32,
                      1, 0.0, 127.0, 1.0, 1, 0, 0.3, 0, AutomatableParameterPtr(), 0.3f, 1.0);
    addNumberProperty("note (quiet)", "the midi note number to use when playing a quiet click on a midi device", 0, 2,
                      32, 1, 0.0, 127.0, 1.0, 1, 0, 0.3, 0, AutomatableParameterPtr(), 0.3f, 1.0);
    addTextProperty("audio files to use for audio devices (leave these blank for default sounds):", "", 0, 4, 32, 1, 0,
                    Colour(), Colour(0xff000000));
    addFileProperty("file (loud)", "the wave audio file to use when playing a loud click on a wave output device", 0, 5,
                    32, 1, 1);
    addFileProperty("file (quiet)", "the wave audio file to use when playing a quiet click on a wave output device", 0,
                    6, 32, 1, 1);
}

void ClickDialogue::show()
{
    auto box = std::make_unique<ClickDialogue>();
    box->runModal(500, 244);
}

void ClickDialogue::setPropertyValue(const String& name, const String& value)
{
    const bool loud = name.endsWith("(loud)");

    if (name == "note (loud)" || name == "note (quiet)")
    {
        // Typed values are clamped and then rounded: 200 becomes 127 and 60.6 becomes 61.
        // Infinities and not-a-number leave the stored note alone.
        const double note = value.toDouble();
        // the row offers 0..127; typed text can be anything
        if (std::isfinite(note))
            ClickNode::setClickNote(loud, (int) std::lround(std::fmin(std::fmax(note, 0.0), 127.0)));
    }
    else if (name == "file (loud)" || name == "file (quiet)")
    {
        // A value starting with '$' is a request to choose a sample, not a path; anything else,
        // including blank text, is stored as the path.
        if (value.startsWithChar('$'))
        {
            ClickNode::chooseClickSample(loud);
            changed();
        }
        else
        {
            ClickNode::setClickSamplePath(loud, value);
        }
    }
}

String ClickDialogue::getPropertyValue(const String& name)
{
    if (name == "note (loud)" || name == "note (quiet)")
    {
        const int note = ClickNode::getClickNote(name == "note (loud)");
        const String text(note);
        // The drum name is looked up only for valid MIDI notes. With a name X, note 36 gives 36"36
        // (X)": the plain value, then the display text in quotes.
        const String drum(note >= 0 && note < 128 ? MidiMessage::getDrumSoundName(note) : String());
        if (drum.isEmpty())
            return text;
        return text + "\"" + text + " (" + drum + ")\"";
    }
    if (name == "file (loud)" || name == "file (quiet)")
        return ClickNode::getClickSamplePath(name == "file (loud)");
    return name;
}
