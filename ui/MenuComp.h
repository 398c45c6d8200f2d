#pragma once

#include "ui/StandardButton.h"

class CommandListComponent;

/** One button of the command list: it knows its place on the list's grid
    of eighths and reports its clicks through the list, not through itself. */
class MenuComp : public StandardButton
{
public:
    MenuComp(CommandListComponent& owner, const VOKA::String& text, const VOKA::Colour& colour, const char* helpText,
             int column, int row, int widthInEighths);
    /** Takes ownership of the image. */
    MenuComp(CommandListComponent& owner, const VOKA::String& text, VOKA::Image* image, const VOKA::Colour& colour,
             const char* helpText, int column, int row, int widthInEighths);
    ~MenuComp() override;

    /** Sends the text, "<p>" included, to the list's listeners. */
    void clicked() override;

    int getColumn() const noexcept { return column; }
    int getRow() const noexcept { return row; }
    int getWidthInEighths() const noexcept { return widthInEighths; }

private:
    CommandListComponent* owner;
    VOKA::int32 column, row, widthInEighths;
};
