#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"

namespace VOKA
{
class Image;
}

class MenuComp;

/** The main window's panel of command buttons, laid out on a grid of eight
    columns by eight rows. Every button's click reaches the panel's action
    listeners as the button's text. */
class CommandListComponent : public VOKA::Component
{
public:
    CommandListComponent();
    ~CommandListComponent() override;

    MenuComp* addButton(const char* text, const VOKA::Colour& colour, const char* helpText, int column, int row,
                        int widthInEighths);
    /** The button owns the image. */
    MenuComp* addImageButton(const char* text, VOKA::Image* image, const VOKA::Colour& colour, const char* helpText,
                             int column, int row, int widthInEighths);

    /** The button added last with exactly this text, or null. */
    MenuComp* findButton(const char* text) const;
    void clearButtons();

    void addActionListener(VOKA::ActionListener* listener);
    void removeActionListener(VOKA::ActionListener* listener);

    /** Called by the buttons. */
    void sendButtonClick(const VOKA::String& text);

    void paint(VOKA::GraphicsContext&) override {}
    void lookChanged() override {}
    void resized() override;

private:
    VOKA::ActionListenerList listeners;

    MenuComp* addMenuComp(MenuComp* button);
};
