#pragma once

#include "library/gui/Component.h"

/** The translucent cover over a frozen track's clip area; a press on it
    selects the track. */
class FrozenTrackCover : public VOKA::Component
{
public:
    FrozenTrackCover();
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
};
