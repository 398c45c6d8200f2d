#pragma once

#include "ui/StandardDialogueBox.h"

/** The "Click Track Settings" box: the MIDI notes and the sound files of the
    loud and quiet clicks. The choices are machine-wide settings kept by the
    click node; each change marks the current edit changed so that its graph,
    and with it the click, is rebuilt. */
class ClickDialogue : public StandardDialogueBox
{
public:
    ClickDialogue();

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    /** Shows a new box modally at its usual size and deletes it when closed. */
    static void show();
};
