#pragma once

#include "library/gui/LookAndFeel.h"

/** The look of the audio device chooser on the device settings: the
    library's drop-down with a background and list that belong to the
    settings screen's frame, a dark pressed button and the scheme's
    highlight. */
class DevicesDropDownLookAndFeel : public VOKA::LookAndFeel
{
public:
    /** Made on first use, destroyed at exit. */
    static DevicesDropDownLookAndFeel& getInstance();

    void getComboBoxColours(VOKA::Colour& backgroundColour, VOKA::Colour& textColour, VOKA::Colour& outlineColour,
                            VOKA::Colour& buttonDownColour, VOKA::Colour& listBackgroundColour,
                            VOKA::Colour& listTextColour, VOKA::Colour& listHighlightColour) override;
};
