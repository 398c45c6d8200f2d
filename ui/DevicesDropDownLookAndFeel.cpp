/*
 * Gives drop-downs that use its one shared instance the library's own colours, with the
 * background, list, pressed button and highlight replaced, partly from the current colour scheme.
 */
#include "ui/DevicesDropDownLookAndFeel.h"

#include "library/graphics/Colours.h"
#include "misc/ColourScheme.h"

using namespace VOKA;

DevicesDropDownLookAndFeel& DevicesDropDownLookAndFeel::getInstance()
{
    static DevicesDropDownLookAndFeel instance;
    return instance;
}

void DevicesDropDownLookAndFeel::getComboBoxColours(Colour& backgroundColour, Colour& textColour, Colour& outlineColour,
                                                    Colour& buttonDownColour, Colour& listBackgroundColour,
                                                    Colour& listTextColour, Colour& listHighlightColour)
{
    // The base call has to run first: placed later it could overwrite the colours set below. Text,
    // outline and list text keep what it gives them.
    LookAndFeel::getComboBoxColours(backgroundColour, textColour, outlineColour, buttonDownColour, listBackgroundColour,
                                    listTextColour, listHighlightColour);

    // read at every paint, so a changed colour scheme shows at once
    const Colour c = SchemeColours::mainBackground.blendedOver(Colours::white.withAlpha(0.25f)).brighter(0.1f);
    backgroundColour = c;
    listBackgroundColour = c;
    buttonDownColour = Colour((uint8) 85, (uint8) 85, (uint8) 85);
    listHighlightColour = SchemeColours::textHighlight;
}
