#pragma once

#include "library/core/String.h"
#include "library/graphics/Colour.h"

namespace VOKA
{
class XmlElement;
}

/** The colours the user interface paints with. Painting code reads these
    directly every time it paints; they change in place when the user edits
    the scheme, so the next repaint shows the change. They hold their
    defaults from static initialisation, before any code runs. */
namespace SchemeColours
{
extern VOKA::Colour mainBackground;
extern VOKA::Colour tabAreaBackground;
extern VOKA::Colour menuBackground;
extern VOKA::Colour menuText;
extern VOKA::Colour propertyPanelBackground;
extern VOKA::Colour propertyPanelText;
extern VOKA::Colour propertyPanelOutline;
extern VOKA::Colour rolloverHelpText;
extern VOKA::Colour textHighlight;
extern VOKA::Colour projectListBackground;
extern VOKA::Colour projectListText;
extern VOKA::Colour projectListLogo;
extern VOKA::Colour projectListOutline;
extern VOKA::Colour mediaListBackground;
extern VOKA::Colour mediaListEditText;
extern VOKA::Colour mediaListWaveText;
extern VOKA::Colour mediaListMidiText;
extern VOKA::Colour mediaListHighlight;
extern VOKA::Colour mediaListOutline;
extern VOKA::Colour mediaListLogo;
extern VOKA::Colour mediaListHeaderBackground;
extern VOKA::Colour mediaListHeaderText;
extern VOKA::Colour searchPanelBackground;
extern VOKA::Colour searchPanelText;
extern VOKA::Colour searchPanelOutline;
extern VOKA::Colour labelledPropertyBackground;
extern VOKA::Colour valueEntryBoxBackground;
extern VOKA::Colour valueEntryBoxText;
extern VOKA::Colour stripWindowBackground;
extern VOKA::Colour stripWindowHorizontalLine;
extern VOKA::Colour cursor;
extern VOKA::Colour inOutMarker;
extern VOKA::Colour splitterComponentOver;
extern VOKA::Colour barLine;
extern VOKA::Colour selectedStrip;
extern VOKA::Colour waveform;
extern VOKA::Colour clipTitleText;
extern VOKA::Colour audioStrip;
extern VOKA::Colour midiStrip;
extern VOKA::Colour midiNote;
extern VOKA::Colour recordingStrip;
extern VOKA::Colour volumeControlBackground;
extern VOKA::Colour dialogueBackground;
extern VOKA::Colour filterBackground;
extern VOKA::Colour filterNameText;
extern VOKA::Colour builtInFilterBackground;
extern VOKA::Colour rackFilterColour;
extern VOKA::Colour synthFilterBackground;
extern VOKA::Colour vstFilterBackground;
extern VOKA::Colour vstWindowTitleBar;
extern VOKA::Colour vstWindowTitleBarText;
extern VOKA::Colour volPanFilterLine;
extern VOKA::Colour volPanFilterLineOver;
extern VOKA::Colour selectedFilterOutline;
extern VOKA::Colour filterTreeText;
extern VOKA::Colour filterTreeBackground;
extern VOKA::Colour selectedStripOutline;
extern VOKA::Colour inputDeviceBackground;
extern VOKA::Colour stripDragButton;
extern VOKA::Colour floatingVolumeBackground;
extern VOKA::Colour equaliserGraph;
extern VOKA::Colour detailOutline;
extern VOKA::Colour marquisSelection;
extern VOKA::Colour sliderBar;
extern VOKA::Colour deleteButton;
extern VOKA::Colour actionButton;
extern VOKA::Colour yellowButton;
extern VOKA::Colour blueButton;
extern VOKA::Colour lightBlueButton;
extern VOKA::Colour playButtons;
extern VOKA::Colour buttonText;
extern VOKA::Colour bigLevelMeterBackground;
} // namespace SchemeColours

/** 72: the number of scheme colours. An index below this names the same
    colour everywhere (editor rows, document order, the accessors below). */
int getNumSchemeColours();

/** The colour's name ("mainBackground"...); empty when out of range. */
VOKA::String getSchemeColourName(int index);

/** The colour itself; an index out of range gives mainBackground. */
VOKA::Colour* getSchemeColour(int index);

/** Every scheme colour back to its default. */
void restoreDefaultColours();

/** A new "COLOURS" document with one "COLOUR" element per scheme colour, in
    index order; the caller deletes it. */
VOKA::XmlElement* createColourSchemeXml();

/** Sets each scheme colour that the document names; everything it does not
    name, or names outside the scheme, is left alone. Null does nothing. */
void applyColourSchemeXml(const VOKA::XmlElement* scheme);

/** Sets one colour from the first "COLOUR" child whose "name" matches
    (case ignored); leaves it alone when there is none. Six hex digits or
    fewer read as an opaque colour. */
void readSchemeColourFromXml(const VOKA::XmlElement& scheme, VOKA::Colour& colour, const char* name);

/** The scheme's text form of one colour value. */
VOKA::String schemeColourToText(const VOKA::Colour& colour);

/** Applies the scheme stored in the user settings ("colours"), if any. */
void loadColourScheme();

/** Stores the current scheme in the user settings ("colours"). */
void saveColourScheme();
