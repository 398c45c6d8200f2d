#include "midi/MidiPopoutToolbar.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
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

// Read from the settings each time, so an import of user settings shows at once.
bool MidiPopoutToolbar::isMidiPopupOnLeft()
{
    auto* settings = UserSettings::getInstance();
    return settings == nullptr || settings->getBool("midiPopupOnLeft", true);
}

void MidiPopoutToolbar::setMidiPopupOnLeft(bool onLeft)
{
    if (auto* settings = UserSettings::getInstance())
        settings->setBool("midiPopupOnLeft", onLeft);
}
