/*
 * Keeps a command button's grid place, set once at construction, and turns a click into a call on
 * the owning list with the button's text. The list is held by plain pointer, so it must still
 * exist whenever a click arrives.
 */
#include "ui/MenuComp.h"

#include "ui/CommandListComponent.h"

using namespace VOKA;

MenuComp::MenuComp(CommandListComponent& ownerList, const String& text, const Colour& colour, const char* helpText,
                   int col, int rowIndex, int width)
    : StandardButton(text, colour, helpText), owner(&ownerList), column(col), row(rowIndex), widthInEighths(width)
{}

MenuComp::MenuComp(CommandListComponent& ownerList, const String& text, Image* image, const Colour& colour,
                   const char* helpText, int col, int rowIndex, int width)
    : StandardButton(text, nullptr, image, colour, Colour(0xff000000u), helpText, 0.4f, false), owner(&ownerList),
      column(col), row(rowIndex), widthInEighths(width)
{}

MenuComp::~MenuComp() = default;

void MenuComp::clicked() { owner->sendButtonClick(getName()); }
