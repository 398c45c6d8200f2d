#pragma once

#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

/** The small vertical fader that sets the level every preview plays at. */
class MediaPreviewVol : public VOKA::Component, public TopicalTipComponent
{
public:
    /** The fader's travel, as fader positions. */
    static constexpr float lowestPosition = 0.2f, highestPosition = 0.99f;

    MediaPreviewVol();
    ~MediaPreviewVol() override;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    VOKA::String getTipText() override;

    float getVolumeDb() const noexcept { return volumeDb; }

private:
    float volumeDb;
};
