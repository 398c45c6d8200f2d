#pragma once

#include "library/gui/DropShadowEffect.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/PopupMenu.h"

/** The system's menu colours, read from the colour scheme each time a menu
    draws. Everything else is the base look. */
class BrevaluneMenuLookAndFeel : public VOKA::LookAndFeel
{
public:
    BrevaluneMenuLookAndFeel() = default;
    ~BrevaluneMenuLookAndFeel() override = default;

    void getPopupMenuColours(VOKA::Colour& textColour, VOKA::Colour& backgroundColour,
                             VOKA::Colour& highlightedTextColour, VOKA::Colour& highlightColour) override;
};

/** Every context menu of the system: a popup menu that draws with the shared
    menu look. */
class StandardPopupMenu : public VOKA::PopupMenu
{
public:
    StandardPopupMenu();

    /** The one look all standard menus share; made on first use, destroyed at exit. */
    static BrevaluneMenuLookAndFeel& getSharedLookAndFeel();
};

/** Adds an item whose text also shows the key bound to the command with that
    description (a null description shows none). */
void addMenuItemWithShortcut(VOKA::PopupMenu& menu, const char* text, int itemId, const char* commandDescription,
                             bool isActive, const VOKA::Image* icon, bool isTicked);

/** The same, drawn in its own colour. */
void addColouredMenuItemWithShortcut(VOKA::PopupMenu& menu, const char* text, int itemId,
                                     const char* commandDescription, const VOKA::Colour& colour, bool isActive,
                                     const VOKA::Image* icon, bool isTicked);

/** The item text: the text, then "<end>[" + the command's keys + "]" when it
    has any; one key of one character reads "shortcut: 'D'". */
VOKA::String getMenuItemTextWithShortcut(const char* text, const char* commandDescription);

/** The application shell's one drop shadow (radius 6, opacity 0.7, no offset
    until the main window sets its own). */
VOKA::DropShadowEffect& getSharedDropShadow();
