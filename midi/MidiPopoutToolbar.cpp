#include "midi/MidiPopoutToolbar.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "ui/AcceleratorTable.h"

using namespace VOKA;

namespace
{
void pickUpTool(const String&, bool, int) {}
void editorCommand(const String&) {}
} // namespace

MidiPopoutToolbar::MidiPopoutToolbar(TrackComponent& t) : Component("midi toolbar"), owner(t) {}

MidiPopoutToolbar::~MidiPopoutToolbar() = default;

void MidiPopoutToolbar::refresh() { repaint(); }

void MidiPopoutToolbar::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::mainBackground);
    g.setColour(Colour(0xff555555u));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void MidiPopoutToolbar::setHighlightedNotes(const Array<int>& notes, const Array<int>&, int, const String&)
{
    bool same = notes.size() == cachedHighlightedNotes.size();
    for (int i = 0; same && i < notes.size(); ++i)
        same = notes[i] == cachedHighlightedNotes[i];
    if (same)
        return;
    cachedHighlightedNotes = notes;
    repaint();
}

void MidiPopoutToolbar::clearHighlightedNotes() { setHighlightedNotes(Array<int>(), Array<int>(), 0, {}); }

void MidiPopoutToolbar::registerCommands()
{
    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        return;

    table->addKeyStateCommand("pick up midi selection tool", pickUpTool, 0);
    table->addKeyStateCommand("pick up midi pencil tool", pickUpTool, 0);
    table->addKeyStateCommand("pick up midi eraser tool", pickUpTool, 0);
    table->addCommand("switch to 'notes' mode in midi editor", editorCommand, 0);
    table->addCommand("switch to 'velocities' mode in midi editor", editorCommand, 0);
    table->addCommand("mute/unmute midi note echo in the midi editor", editorCommand, 0);
    table->addCommand("show/hide the midi pop-up toolbar", editorCommand, 0);
}
