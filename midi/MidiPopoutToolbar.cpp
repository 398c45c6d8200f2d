#include "midi/MidiPopoutToolbar.h"

#include "ui/AcceleratorTable.h"

using namespace VOKA;

namespace
{
void pickUpTool(const String&, bool, int) {}
void editorCommand(const String&) {}
} // namespace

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
