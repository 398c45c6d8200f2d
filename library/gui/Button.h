#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "library/gui/KeyListener.h"
#include "library/gui/KeyPress.h"

#include <vector>

namespace VOKA
{

class Button;

/** Runs a button's auto-repeat and the end of its flash. */
class InternalButtonRepeatTimer : public Timer
{
public:
    explicit InternalButtonRepeatTimer(Button& owner) noexcept : owner(owner) {}
    void timerTick() override;

private:
    Button& owner;
};

/** The base of every clickable button: turns mouse presses, the return key
    and shortcut keys into clicks, announced as the button's name to its
    action listeners and through clicked(). Subclasses only draw. */
class Button : public Component, public ActionBroadcaster, public KeyListener
{
public:
    explicit Button(const String& name);
    ~Button() override;

    /** The command a triggered click posts to the button itself. */
    static constexpr int clickCommandId = 0x2f3f4f99;

    enum ButtonState
    {
        buttonNormal = 0,
        buttonOver = 1,
        buttonDown = 2
    };

    //==============================================================================
    /** Clicks later, on the message thread, and shows the button pressed briefly. */
    virtual void triggerClick();
    virtual String getTooltip();
    /** Sends the button's name to the action listeners. */
    virtual void clicked();
    virtual void paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) = 0;
    virtual void buttonStateChanged();

    void keyPressed(const KeyPress& key, Component* originatingComponent) override;
    using Component::keyStateChanged;
    void keyStateChanged(Component* originatingComponent) override;

    //==============================================================================
    void setEnabled(bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }
    int getButtonState() const noexcept { return buttonState; }
    bool isOver() const noexcept { return buttonState >= buttonOver; }
    bool isDown() const noexcept { return buttonState == buttonDown; }

    /** A negative initial delay turns auto-repeat off. */
    void setRepeatSpeed(int initialDelayMs, int repeatDelayMs);
    void setTriggeredOnMouseDown(bool isTriggeredOnMouseDown);

    /** Keys with code 0 are ignored. */
    void addShortcut(const KeyPress& key);
    void clearShortcuts();
    bool isShortcutPressed() const;
    bool isRegisteredForShortcut(const KeyPress& key) const;

    /** The repeat timer, null before its first use (tests look at it). */
    Timer* getRepeatTimer() const noexcept { return repeatTimer; }

    //==============================================================================
    void mouseEnter(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void setVisible(bool shouldBeVisible) override;
    void ancestorsChanged() override;
    void paint(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void handleCommand(int commandId) override;

private:
    friend class InternalButtonRepeatTimer;

    int buttonState = buttonNormal;
    bool enabled = true;
    bool flashPending = false;
    bool flashShowing = false;
    bool shortcutKeyDown = false;
    bool triggeredOnMouseDown = false;
    std::vector<KeyPress> shortcuts;
    ComponentHandle<> keySource;
    int repeatInitialDelay = -1;
    int repeatInterval = 0;
    InternalButtonRepeatTimer* repeatTimer = nullptr;

    int stateFor(bool mouseOver, bool mouseDown) const noexcept;
    void setState(int newState);
    void updateStateFromMouse();
    void startRepeatTimer(int ms);
    void stopRepeatTimer();
    void repeatTimerTick();
    void updateKeySource();
};

} // namespace VOKA
