/*
 * Holds the live colours of the user interface and converts them to and from XML. One table ties
 * each colour variable to its stored name and its default, and the lookups, the restore, the
 * writer and the reader all work from it, so a colour takes part in a scheme only through its row
 * there. Applying a document overwrites the variables in place and leaves unnamed colours as they
 * are. Loading and saving pass the same document through the user settings and do nothing while
 * there is no settings object.
 */
#include "misc/ColourScheme.h"

#include "library/core/XmlElement.h"
#include "misc/UserSettings.h"

#include <memory>

namespace SchemeColours
{
// Constant-initialised, so every colour holds its default before any
// constructor of another file's statics can paint with it.
VOKA::Colour mainBackground { 0xff88889fu };
// The values are written as alpha, red, green and blue, two hex digits each. Each default appears
// again in schemeTable, which restoreDefaultColours uses, so a change has to be made in both
// places or a fresh start and a restore would give different colours.
VOKA::Colour tabAreaBackground { 0xff000000u };
VOKA::Colour menuBackground { 0xffeef5f8u };
VOKA::Colour menuText { 0xff000000u };
VOKA::Colour propertyPanelBackground { 0xffa0a0bbu };
VOKA::Colour propertyPanelText { 0xffffffffu };
// Alpha 0x44 is 68 of 255, about 27 percent, so what lies beneath still shows through. An opaque
// value here would hide it.
VOKA::Colour propertyPanelOutline { 0x44000000u };
VOKA::Colour rolloverHelpText { 0xffd0d0f0u };
VOKA::Colour textHighlight { 0x401111eeu };
VOKA::Colour projectListBackground { 0xfff0f0f0u };
VOKA::Colour projectListText { 0xff000000u };
// Alpha 0x11 is 17 of 255, about 7 percent: a faint tint over the list background. mediaListLogo
// uses the same value.
VOKA::Colour projectListLogo { 0x1100008bu };
VOKA::Colour projectListOutline { 0x88000000u };
VOKA::Colour mediaListBackground { 0xfff0f0f0u };
// The three item texts share one light background and differ by hue: dark blue here, then a dark
// red-brown and a dark green.
VOKA::Colour mediaListEditText { 0xff001c63u };
VOKA::Colour mediaListWaveText { 0xff631e00u };
VOKA::Colour mediaListMidiText { 0xff1a6300u };
VOKA::Colour mediaListHighlight { 0x4ad3d3d3u };
VOKA::Colour mediaListOutline { 0x88000000u };
VOKA::Colour mediaListLogo { 0x1100008bu };
VOKA::Colour mediaListHeaderBackground { 0xffd3d3d3u };
VOKA::Colour mediaListHeaderText { 0xff000000u };
VOKA::Colour searchPanelBackground { 0xffd3d3d3u };
VOKA::Colour searchPanelText { 0xff000000u };
VOKA::Colour searchPanelOutline { 0x88000000u };
VOKA::Colour labelledPropertyBackground { 0x66ffffffu };
VOKA::Colour valueEntryBoxBackground { 0xfff8f8f8u };
VOKA::Colour valueEntryBoxText { 0xff000000u };
VOKA::Colour stripWindowBackground { 0xff9696afu };
VOKA::Colour stripWindowHorizontalLine { 0xffe0e0ffu };
VOKA::Colour cursor { 0xff800080u };
VOKA::Colour inOutMarker { 0xffe01010u };
VOKA::Colour splitterComponentOver { 0x301111ffu };
VOKA::Colour barLine { 0x40805090u };
VOKA::Colour selectedStrip { 0x50ff2222u };
VOKA::Colour waveform { 0xff00008bu };
VOKA::Colour clipTitleText { 0xff000000u };
// This strip colour and the next three share alpha 0x70, 112 of 255 or about 44 percent, so they
// tint what is painted beneath them.
VOKA::Colour audioStrip { 0x70add8e6u };
VOKA::Colour midiStrip { 0x7090ee90u };
VOKA::Colour midiNote { 0x70feff98u };
VOKA::Colour recordingStrip { 0x70f080a0u };
VOKA::Colour volumeControlBackground { 0xffd3d3d3u };
VOKA::Colour dialogueBackground { 0xffa8b0a0u };
VOKA::Colour filterBackground { 0xff80a888u };
VOKA::Colour filterNameText { 0xff000000u };
VOKA::Colour builtInFilterBackground { 0xff859980u };
VOKA::Colour rackFilterColour { 0xff908bb8u };
VOKA::Colour synthFilterBackground { 0xff809ca8u };
VOKA::Colour vstFilterBackground { 0xff80a8a8u };
VOKA::Colour vstWindowTitleBar { 0xffa1bfd0u };
VOKA::Colour vstWindowTitleBarText { 0xff000000u };
VOKA::Colour volPanFilterLine { 0xff000000u };
VOKA::Colour volPanFilterLineOver { 0xffffffffu };
VOKA::Colour selectedFilterOutline { 0xfff02020u };
VOKA::Colour filterTreeText { 0xff000000u };
VOKA::Colour filterTreeBackground { 0xffeef5f8u };
VOKA::Colour selectedStripOutline { 0xffcc3333u };
VOKA::Colour inputDeviceBackground { 0xcc94a880u };
VOKA::Colour stripDragButton { 0xffffbcb1u };
// Alpha 0xe0 is 224 of 255, about 88 percent: nearly solid, with a trace of the background left.
VOKA::Colour floatingVolumeBackground { 0xe0c0d0d0u };
VOKA::Colour equaliserGraph { 0xff3040d0u };
VOKA::Colour detailOutline { 0xffa9a9a9u };
VOKA::Colour marquisSelection { 0x44ffffffu };
VOKA::Colour sliderBar { 0x400000ffu };
VOKA::Colour deleteButton { 0xfff6b4b4u };
VOKA::Colour actionButton { 0xffc3d4c3u };
VOKA::Colour yellowButton { 0xffe3e3c6u };
VOKA::Colour blueButton { 0xffd0ccf0u };
VOKA::Colour lightBlueButton { 0xffc0cfebu };
VOKA::Colour playButtons { 0xffb8ccb0u };
VOKA::Colour buttonText { 0xff000000u };
VOKA::Colour bigLevelMeterBackground { 0xff000000u };
} // namespace SchemeColours

namespace
{

struct SchemeEntry
{
    // Written to scheme files and to the user settings and used to find the colour again, so
    // renaming one makes stored schemes lose that colour. The editor also derives its row text
    // from it, which is why the capitals matter.
    const char* name;
    // Points at the variable the painting code reads, so a write through it takes effect without
    // any further copying.
    VOKA::Colour* colour;
    // Kept apart from the variable, whose own initial value is gone after the first edit.
    VOKA::uint32 defaultARGB;
};

// The order is the colours' index everywhere and the order of the document.
const SchemeEntry schemeTable[] = {
    { "mainBackground", &SchemeColours::mainBackground, 0xff88889fu },
    { "tabAreaBackground", &SchemeColours::tabAreaBackground, 0xff000000u },
    { "menuBackground", &SchemeColours::menuBackground, 0xffeef5f8u },
    { "menuText", &SchemeColours::menuText, 0xff000000u },
    { "propertyPanelBackground", &SchemeColours::propertyPanelBackground, 0xffa0a0bbu },
    { "propertyPanelText", &SchemeColours::propertyPanelText, 0xffffffffu },
    { "propertyPanelOutline", &SchemeColours::propertyPanelOutline, 0x44000000u },
    { "rolloverHelpText", &SchemeColours::rolloverHelpText, 0xffd0d0f0u },
    { "textHighlight", &SchemeColours::textHighlight, 0x401111eeu },
    { "projectListBackground", &SchemeColours::projectListBackground, 0xfff0f0f0u },
    { "projectListText", &SchemeColours::projectListText, 0xff000000u },
    { "projectListLogo", &SchemeColours::projectListLogo, 0x1100008bu },
    { "projectListOutline", &SchemeColours::projectListOutline, 0x88000000u },
    { "mediaListBackground", &SchemeColours::mediaListBackground, 0xfff0f0f0u },
    { "mediaListEditText", &SchemeColours::mediaListEditText, 0xff001c63u },
    { "mediaListWaveText", &SchemeColours::mediaListWaveText, 0xff631e00u },
    { "mediaListMidiText", &SchemeColours::mediaListMidiText, 0xff1a6300u },
    { "mediaListHighlight", &SchemeColours::mediaListHighlight, 0x4ad3d3d3u },
    { "mediaListOutline", &SchemeColours::mediaListOutline, 0x88000000u },
    { "mediaListLogo", &SchemeColours::mediaListLogo, 0x1100008bu },
    { "mediaListHeaderBackground", &SchemeColours::mediaListHeaderBackground, 0xffd3d3d3u },
    { "mediaListHeaderText", &SchemeColours::mediaListHeaderText, 0xff000000u },
    { "searchPanelBackground", &SchemeColours::searchPanelBackground, 0xffd3d3d3u },
    { "searchPanelText", &SchemeColours::searchPanelText, 0xff000000u },
    { "searchPanelOutline", &SchemeColours::searchPanelOutline, 0x88000000u },
    { "labelledPropertyBackground", &SchemeColours::labelledPropertyBackground, 0x66ffffffu },
    { "valueEntryBoxBackground", &SchemeColours::valueEntryBoxBackground, 0xfff8f8f8u },
    { "valueEntryBoxText", &SchemeColours::valueEntryBoxText, 0xff000000u },
    { "stripWindowBackground", &SchemeColours::stripWindowBackground, 0xff9696afu },
    { "stripWindowHorizontalLine", &SchemeColours::stripWindowHorizontalLine, 0xffe0e0ffu },
    { "cursor", &SchemeColours::cursor, 0xff800080u },
    { "inOutMarker", &SchemeColours::inOutMarker, 0xffe01010u },
    { "splitterComponentOver", &SchemeColours::splitterComponentOver, 0x301111ffu },
    { "barLine", &SchemeColours::barLine, 0x40805090u },
    { "selectedStrip", &SchemeColours::selectedStrip, 0x50ff2222u },
    { "waveform", &SchemeColours::waveform, 0xff00008bu },
    { "clipTitleText", &SchemeColours::clipTitleText, 0xff000000u },
    { "audioStrip", &SchemeColours::audioStrip, 0x70add8e6u },
    { "midiStrip", &SchemeColours::midiStrip, 0x7090ee90u },
    { "midiNote", &SchemeColours::midiNote, 0x70feff98u },
    { "recordingStrip", &SchemeColours::recordingStrip, 0x70f080a0u },
    { "volumeControlBackground", &SchemeColours::volumeControlBackground, 0xffd3d3d3u },
    { "dialogueBackground", &SchemeColours::dialogueBackground, 0xffa8b0a0u },
    { "filterBackground", &SchemeColours::filterBackground, 0xff80a888u },
    { "filterNameText", &SchemeColours::filterNameText, 0xff000000u },
    { "builtInFilterBackground", &SchemeColours::builtInFilterBackground, 0xff859980u },
    { "rackFilterColour", &SchemeColours::rackFilterColour, 0xff908bb8u },
    { "synthFilterBackground", &SchemeColours::synthFilterBackground, 0xff809ca8u },
    { "vstFilterBackground", &SchemeColours::vstFilterBackground, 0xff80a8a8u },
    { "vstWindowTitleBar", &SchemeColours::vstWindowTitleBar, 0xffa1bfd0u },
    { "vstWindowTitleBarText", &SchemeColours::vstWindowTitleBarText, 0xff000000u },
    { "volPanFilterLine", &SchemeColours::volPanFilterLine, 0xff000000u },
    { "volPanFilterLineOver", &SchemeColours::volPanFilterLineOver, 0xffffffffu },
    { "selectedFilterOutline", &SchemeColours::selectedFilterOutline, 0xfff02020u },
    { "filterTreeText", &SchemeColours::filterTreeText, 0xff000000u },
    { "filterTreeBackground", &SchemeColours::filterTreeBackground, 0xffeef5f8u },
    { "selectedStripOutline", &SchemeColours::selectedStripOutline, 0xffcc3333u },
    { "inputDeviceBackground", &SchemeColours::inputDeviceBackground, 0xcc94a880u },
    { "stripDragButton", &SchemeColours::stripDragButton, 0xffffbcb1u },
    { "floatingVolumeBackground", &SchemeColours::floatingVolumeBackground, 0xe0c0d0d0u },
    { "equaliserGraph", &SchemeColours::equaliserGraph, 0xff3040d0u },
    { "detailOutline", &SchemeColours::detailOutline, 0xffa9a9a9u },
    { "marquisSelection", &SchemeColours::marquisSelection, 0x44ffffffu },
    { "sliderBar", &SchemeColours::sliderBar, 0x400000ffu },
    { "deleteButton", &SchemeColours::deleteButton, 0xfff6b4b4u },
    { "actionButton", &SchemeColours::actionButton, 0xffc3d4c3u },
    { "yellowButton", &SchemeColours::yellowButton, 0xffe3e3c6u },
    { "blueButton", &SchemeColours::blueButton, 0xffd0ccf0u },
    { "lightBlueButton", &SchemeColours::lightBlueButton, 0xffc0cfebu },
    { "playButtons", &SchemeColours::playButtons, 0xffb8ccb0u },
    { "buttonText", &SchemeColours::buttonText, 0xff000000u },
    { "bigLevelMeterBackground", &SchemeColours::bigLevelMeterBackground, 0xff000000u },
};

constexpr int numSchemeColours = (int) (sizeof(schemeTable) / sizeof(schemeTable[0]));
// Stops the build when a row is added or dropped without this number being changed too. It checks
// the count alone: a row with the wrong variable or a repeated name would still compile.
static_assert(numSchemeColours == 72, "the scheme has 72 colours");

} // namespace

int getNumSchemeColours() { return numSchemeColours; }

VOKA::String getSchemeColourName(int index)
{
    if (index < 0 || index >= numSchemeColours)
        return {};

    return schemeTable[index].name;
}

VOKA::Colour* getSchemeColour(int index)
{
    // Falling back to row 0 means the result is never null, so callers can dereference it
    // unchecked. The colour editor relies on this when it passes -1 for no selection.
    if (index < 0 || index >= numSchemeColours)
        index = 0;

    return schemeTable[index].colour;
}

void restoreDefaultColours()
{
    // Changes the values in memory and nothing else. Repainting and storing are left to the
    // caller; the colour editor repaints straight afterwards and stores the scheme when it closes.
    for (const auto& entry : schemeTable)
        *entry.colour = VOKA::Colour(entry.defaultARGB);
}

VOKA::String schemeColourToText(const VOKA::Colour& colour)
{
    // Six digits or fewer read back as opaque, so a fully transparent colour
    // keeps all eight digits; anything else is written without leading zeros.
    if (colour.getAlpha() == 0)
    {
        // The added bit forces an eighth digit, which is then swapped for a zero. For 0x00123456
        // the sum is 0x10123456; dropping the leading 1 leaves "0123456", and the result is
        // "00123456". Without the padding it would be "123456", which reads back as opaque.
        const VOKA::String digits = VOKA::String::toHex((VOKA::int64)(colour.getARGB() | 0x10000000u));
        return VOKA::String("0") + digits.substring(1);
    }

    // An alpha of 1 or more always gives at least seven digits, so the reader keeps it: 0x05123456
    // becomes "5123456" and comes back with alpha 5.
    return VOKA::String::toHex((VOKA::int64) colour.getARGB());
}

VOKA::XmlElement* createColourSchemeXml()
{
    auto* scheme = new VOKA::XmlElement("COLOURS");

    // Colours are written whether or not they differ from their defaults, so a stored scheme fixes
    // all 72. A default changed in the code later will not show for a user with such a scheme
    // until the defaults are restored.
    for (const auto& entry : schemeTable)
    {
        auto* element = new VOKA::XmlElement("COLOUR");
        element->setAttribute("name", entry.name);
        element->setAttribute("colour", schemeColourToText(*entry.colour));
        scheme->appendChild(element);
    }

    return scheme;
}

void readSchemeColourFromXml(const VOKA::XmlElement& scheme, VOKA::Colour& colour, const char* name)
{
    for (auto* child = scheme.getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        // Elements with another tag or name are passed over. The search ends at the first match,
        // so a later duplicate has no effect.
        if (!child->matchesTag("COLOUR") || !child->getAttribute("name").equalsIgnoreCase(name))
            continue;

        const VOKA::String text = child->getAttribute("colour");
        // Keeps the low 32 bits of the parsed number, which is all a colour has room for.
        auto argb = (VOKA::uint32)(VOKA::uint64) text.parseHex64();

        // The number of characters decides, not the value: "a0a0bb" becomes 0xffa0a0bb, while
        // "1100008b" keeps its alpha of 0x11 and "00123456" stays fully transparent.
        if (text.length() <= 6)
            argb |= 0xff000000u;

        colour = VOKA::Colour(argb);
        return;
    }
}

void applyColourSchemeXml(const VOKA::XmlElement* scheme)
{
    if (scheme == nullptr)
        return;

    // Goes through the table rather than the document, so names outside the scheme are never
    // looked up. The direction makes no difference, since each row writes its own variable. The
    // tag of the document's root is not examined.
    for (int i = numSchemeColours; --i >= 0;)
        readSchemeColourFromXml(*scheme, *schemeTable[i].colour, schemeTable[i].name);
}

void loadColourScheme()
{
    auto* settings = UserSettings::getInstance();

    if (settings == nullptr)
        return;

    // The settings hand over a document that is deleted here. When none is stored the pointer is
    // null, which applyColourSchemeXml accepts, and the colours keep their present values.
    std::unique_ptr<VOKA::XmlElement> scheme(settings->getXml("colours"));
    applyColourSchemeXml(scheme.get());
}

void saveColourScheme()
{
    auto* settings = UserSettings::getInstance();

    if (settings == nullptr)
        return;

    // The document is built from the live colours at this moment, so a pending edit has to reach
    // the scheme first. It is passed by reference and still owned here, and it is deleted on
    // return.
    std::unique_ptr<VOKA::XmlElement> scheme(createColourSchemeXml());
    settings->setXml("colours", *scheme);
}
