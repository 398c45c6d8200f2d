#pragma once

#include "ui/StandardDialogueBox.h"

/** The "Automation Options" dialogue: the glide of recorded automation in
    milliseconds and the two machine-wide switches, ended by "ok". */
class AutomationOptionsBox : public StandardDialogueBox
{
public:
    AutomationOptionsBox();

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    bool isClosed() const noexcept { return closed; }

    /** Shows a new box modally at its usual size and deletes it when closed. */
    static void showOptions();

private:
    bool closed = false;
};
