#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"

namespace VOKA
{

class Button;

/** A top-level frame with its own title bar, a close button and one content
    component; dragged by any point that is not a resize edge. */
class DialogWindow : public Component, public ActionListener
{
public:
    DialogWindow(const String& title, const Colour& backgroundColour, bool escapeKeyTriggersCloseButton);
    ~DialogWindow() override;

    void setContentComponent(Component* newContent);
    Component* getContentComponent() const noexcept { return contentComponent; }
    Button* getCloseButton() const noexcept { return closeButton; }

    void setResizable(bool shouldBeResizable) { resizable = shouldBeResizable; }
    void setResizeLimits(int minW, int minH, int maxW, int maxH);

    /** 0 top-left ... 4 inside ... 8 bottom-right. */
    int getMouseZone() const noexcept { return mouseZone; }

    void setName(const String& newName) override;

    /** The default deletes the window. */
    virtual void closeButtonPressed();
    /** A window manager's close acts as the close button, unless a modal
        window blocks this one (its close button takes no click then either). */
    void closeRequested() override;
    void actionCallback(const String& message) override;

    void mouseMove(const MouseEvent& e) override;
    void mouseEnter(const MouseEvent& e) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void paint(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void resized() override;

private:
    Component* contentComponent = nullptr;
    Button* closeButton = nullptr;
    Colour backgroundColour;
    bool resizable = false;
    bool escapeKeyTriggersCloseButton;
    int mouseZone = 4;
    int dragStartMouseX = 0, dragStartMouseY = 0;
    int dragStartX = 0, dragStartY = 0, dragStartW = 0, dragStartH = 0;
    int minimumWidth = 200, maximumWidth, minimumHeight = 200, maximumHeight;

    void updateMouseZone(int x, int y);
};

} // namespace VOKA
