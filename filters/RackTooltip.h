#pragma once

#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "library/gui/GlowEffect.h"

/** The small name label shown beside a rack pin while the mouse is near it.
    It sits on the main window (or, without one, on the pin's top-level
    component), takes no clicks, and fades out once the mouse has left the
    component it appeared over. */
class RackTooltip : public VOKA::Component, public VOKA::Timer
{
public:
    /** x and y: the pin's centre in the owner's coordinates. */
    RackTooltip(VOKA::Component* owner, int x, int y, const VOKA::String& text, bool isInput);
    ~RackTooltip() override;

    VOKA::Component* getOwner() const noexcept { return owner; }

    /** Deletes every live label of that owner. */
    static void deleteTooltipsFor(const VOKA::Component* owner);
    static int getNumLiveTooltips();
    static RackTooltip* getLiveTooltip(int index);

    bool hitTest(int, int) override { return false; }
    void paint(VOKA::GraphicsContext& g) override;
    void timerTick() override;

private:
    VOKA::Component* owner;
    VOKA::Component* componentUnderMouse;
    VOKA::GlowEffect glow;
    float fontHeight = 12.0f;
    bool fading = false;
};
