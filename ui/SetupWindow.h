#pragma once

#include "library/gui/Component.h"

/** The small window that stays up while a new copy of the program installs
    its plug-ins and examples: the program's mark and "Installing Brevalune
    Version ...". */
class SetupWindow : public VOKA::Component
{
public:
    SetupWindow();
    ~SetupWindow() override;

    void paint(VOKA::GraphicsContext& g) override;
    /** Only hides it: the install goes on, and deletes it when done. */
    void closeRequested() override;

    static VOKA::String getMessageText();
};
