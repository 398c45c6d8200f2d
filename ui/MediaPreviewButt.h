#pragma once

#include "library/core/Timer.h"
#include "ui/StandardButton.h"

/** The play button of a media preview: a green triangle, or a dark red square
    while the play head plays; the space bar clicks it. */
class MediaPreviewButt : public StandardButton, public VOKA::Timer
{
public:
    static constexpr int refreshMs = 200;

    MediaPreviewButt();
    ~MediaPreviewButt() override;

    void clicked() override;
    void paintButton(VOKA::GraphicsContext& g, bool isMouseOver, bool isButtonDown) override;
    void timerTick() override;

    bool isShowingPlaying() const noexcept { return showsPlaying; }

private:
    bool showsPlaying = false;
};
