#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/gui/PopupMenu.h"
#include "library/gui/Slider.h"

#include <memory>

/** The options menu's row that sets the preview player's volume: a label on
    the left, a fader-law slider on the right. */
class PreviewVolComp : public VOKA::PopupMenuCustomComponent, public VOKA::ChangeListener
{
public:
    PreviewVolComp();
    ~PreviewVolComp() override;

    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    /** The slider moved: the preview volume follows at once. */
    void changeCallback(void* source) override;

    VOKA::Slider& getSlider() noexcept { return *slider; }

    float labelProportion = 0.5f;

private:
    std::unique_ptr<VOKA::Slider> slider;
};
