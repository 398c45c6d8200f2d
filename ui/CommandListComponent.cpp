/*
 * Keeps MenuComp buttons as child components and places them on a grid of eighths. The child list
 * is the sole record of the buttons: lookup, deletion and layout walk it and pick out the
 * MenuComps by dynamic_cast. Adding a button runs the layout at once, while clicks come in through
 * sendButtonClick and go out to the listeners as text.
 */
#include "ui/CommandListComponent.h"

#include "ui/MenuComp.h"

using namespace VOKA;

CommandListComponent::CommandListComponent() = default;

CommandListComponent::~CommandListComponent() { clearButtons(); }

// Takes ownership: the button lives until clearButtons deletes it, at the latest from the
// destructor.
MenuComp* CommandListComponent::addMenuComp(MenuComp* button)
{
    addVisibleChild(button);
    resized();
    return button;
}

MenuComp* CommandListComponent::addButton(const char* text, const Colour& colour, const char* helpText, int column,
                                          int row, int widthInEighths)
{
    return addMenuComp(new MenuComp(*this, text, colour, helpText, column, row, widthInEighths));
}

MenuComp* CommandListComponent::addImageButton(const char* text, Image* image, const Colour& colour,
                                               const char* helpText, int column, int row, int widthInEighths)
{
    return addMenuComp(new MenuComp(*this, text, image, colour, helpText, column, row, widthInEighths));
}

MenuComp* CommandListComponent::findButton(const char* text) const
{
    // children are kept front-most last, and each new button goes in front
    const String wanted(text);
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* c = getChildComponent(i); c != nullptr && c->getName() == wanted)
            return dynamic_cast<MenuComp*>(c);
    return nullptr;
}

void CommandListComponent::clearButtons()
{
    // Counting down keeps the indices still to be visited valid while children are removed.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* button = dynamic_cast<MenuComp*>(getChildComponent(i)))
        {
            removeChildComponent(button);
            delete button;
        }
}

void CommandListComponent::addActionListener(ActionListener* listener) { listeners.addActionListener(listener); }

void CommandListComponent::removeActionListener(ActionListener* listener) { listeners.removeActionListener(listener); }

void CommandListComponent::sendButtonClick(const String& text) { listeners.broadcastAction(text); }

void CommandListComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<MenuComp*>(getChildComponent(i)))
        {
            // The height is the distance between two rounded-down edges, so rows meet without a
            // gap: at h = 100, row 0 covers 0 to 12 and row 1 covers 12 to 25.
            const int y = h * b->getRow() / 8;
            b->setBounds(w * b->getColumn() / 8, y, w * b->getWidthInEighths() / 8, h * (b->getRow() + 1) / 8 - y);
        }
}
