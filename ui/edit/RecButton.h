#pragma once

#include "library/gui/Button.h"
#include "ui/TopicalTipComponent.h"

/** The small round "R" of an inputs-list row: lit while the row's device is
    connected to (armed for) its track, crossed out otherwise. */
class RecButton : public VOKA::Button, public TopicalTipComponent
{
public:
    RecButton();
    ~RecButton() override;

    bool isLit() const noexcept { return lit; }
    void setLit(bool shouldBeLit);

    VOKA::String getTipText() override;
    void paintButton(VOKA::GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    bool lit = false;
};
