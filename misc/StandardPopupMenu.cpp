/*
 * Gives context menus their colours, the shortcut text of their items and a shared drop shadow.
 * Each standard menu points to one look object, made when the first menu needs it. Both functions
 * that add items get their text from the same builder, which asks the accelerator table for the
 * command's keys and falls back to the bare text when there is no command, table or key.
 */
#include "misc/StandardPopupMenu.h"

#include "misc/ColourScheme.h"
#include "ui/AcceleratorTable.h"

using namespace VOKA;

void BrevaluneMenuLookAndFeel::getPopupMenuColours(Colour& textColour, Colour& backgroundColour,
                                                   Colour& highlightedTextColour, Colour& highlightColour)
{
    textColour = SchemeColours::menuText;
    backgroundColour = SchemeColours::menuBackground;
    highlightedTextColour = SchemeColours::menuText;
    // Derived from the background, so a scheme that changes one changes both. A pure grey has no
    // saturation to multiply and only gets darker.
    highlightColour = SchemeColours::menuBackground.withMultipliedSaturation(5.0f).darker(0.2f);
}

//==============================================================================
StandardPopupMenu::StandardPopupMenu() { setLookAndFeel(&getSharedLookAndFeel()); }

BrevaluneMenuLookAndFeel& StandardPopupMenu::getSharedLookAndFeel()
{
    static BrevaluneMenuLookAndFeel shared;
    return shared;
}

//==============================================================================
String getMenuItemTextWithShortcut(const char* text, const char* commandDescription)
{
    String itemText(text);

    if (commandDescription == nullptr)
        return itemText;

    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        return itemText;

    String keys(table->getKeyTextsForCommand(commandDescription).toUpperCase());
    if (keys.isEmpty())
        return itemText;

    // Key text "s" ends up as [shortcut: 'S'], while "ctrl + s" is longer than one character and
    // becomes [CTRL + S].
    if (keys.length() == 1)
        keys = "shortcut: '" + keys + "'";

    return itemText + "<end>[" + keys + "]";
}

void addMenuItemWithShortcut(PopupMenu& menu, const char* text, int itemId, const char* commandDescription,
                             bool isActive, const Image* icon, bool isTicked)
{
    menu.addItem(itemId, getMenuItemTextWithShortcut(text, commandDescription), isActive, isTicked, icon);
}

void addColouredMenuItemWithShortcut(PopupMenu& menu, const char* text, int itemId, const char* commandDescription,
                                     const Colour& colour, bool isActive, const Image* icon, bool isTicked)
{
    menu.addColouredItem(itemId, getMenuItemTextWithShortcut(text, commandDescription), colour, isActive, isTicked,
                         icon);
}

//==============================================================================
namespace
{
struct SharedDropShadow
{
    SharedDropShadow() { effect.setShadowProperties(6, 0.7f, 0, 0); }
    DropShadowEffect effect;
};

// Made before main runs and destroyed after it, like the effects it stands for.
SharedDropShadow sharedDropShadow;
} // namespace

// Hands out the object itself, so properties set through this reference change the shadow for all
// its users.
DropShadowEffect& getSharedDropShadow() { return sharedDropShadow.effect; }
