/*
 * Turns mouse, shortcut key, return key and posted command input into clicks, and keeps the visual
 * state in step. stateFor picks the state, and setState repaints and notifies when it changes. One
 * lazily created timer serves both auto-repeat and the brief pressed flash after a command click,
 * with flashPending and flashShowing telling the two uses apart. Shortcuts are heard through a key
 * listener on the outermost ancestor, which updateKeySource moves whenever the shortcuts or the
 * ancestors change.
 */
#include "library/gui/Button.h"

#include "library/graphics/GraphicsContext.h"
#include "library/core/GuardedCall.h"

namespace VOKA
{

void InternalButtonRepeatTimer::timerTick() { owner.repeatTimerTick(); }

//==============================================================================
Button::Button(const String& name) : Component(name) { setExplicitFocusOrder(128); }

Button::~Button()
{
    delete repeatTimer;
    repeatTimer = nullptr;
    // With no shortcuts left, updateKeySource wants no source and so removes this button from the
    // ancestor it listened to.
    shortcuts.clear();
    updateKeySource();
}

//==============================================================================
void Button::triggerClick() { postCommand(clickCommandId); }

String Button::getTooltip() { return getName(); }

void Button::clicked() { broadcastAction(getName()); }

void Button::buttonStateChanged() {}

void Button::keyPressed(const KeyPress&, Component*) {}

//==============================================================================
int Button::stateFor(bool mouseOver, bool mouseDown) const noexcept
{
    // The order sets the priority: disabled beats everything, and a held shortcut shows the button
    // down even with the mouse elsewhere. A mouse press that has moved off the button doesn't
    // count as down.
    if (!enabled)
        return buttonNormal;
    if (mouseOver && mouseDown)
        return buttonDown;
    if (shortcutKeyDown)
        return buttonDown;
    if (mouseOver)
        return buttonOver;
    return buttonNormal;
}

void Button::setState(int newState)
{
    if (newState == buttonState)
        return;

    buttonState = newState;
    repaint();
    buttonStateChanged();
}

void Button::updateStateFromMouse() { setState(stateFor(isMouseOver(), isMouseButtonDown())); }

void Button::startRepeatTimer(int ms)
{
    if (repeatTimer == nullptr)
        repeatTimer = new InternalButtonRepeatTimer(*this);

    repeatTimer->startTimer(ms);
}

void Button::stopRepeatTimer()
{
    if (repeatTimer != nullptr)
        repeatTimer->stopTimer();
}

void Button::repeatTimerTick()
{
    // The flash has been painted, so this tick ends it and returns to the state the mouse calls
    // for, without clicking.
    if (flashShowing)
    {
        stopRepeatTimer();
        updateStateFromMouse();
        flashShowing = false;
        return;
    }

    // a disabled button never clicks, from its repeat timer neither
    if (enabled && ((isMouseButtonDown() && isMouseOver()) || shortcutKeyDown))
    {
        // Set before the click, so that a handler calling stopRepeatTimer has the last word. It
        // also replaces the initial delay with the repeat interval after the first tick.
        startRepeatTimer(repeatInterval);

        // a failing repeated click must not stop the repeats
        if (!callGuarded([this] { clicked(); }))
            logGuardedFailure(__FILE__, __LINE__);
    }
    else if (!flashPending)
    {
        // While a flash still waits for its first paint the timer keeps running, as a later tick
        // has to end it.
        stopRepeatTimer();
    }
}

//==============================================================================
void Button::setEnabled(bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    updateStateFromMouse();
    repaint();
}

void Button::setRepeatSpeed(int initialDelayMs, int repeatDelayMs)
{
    // A negative initial delay turns off auto-repeat for mouse and shortcuts; the command flash
    // still uses the timer.
    repeatInitialDelay = initialDelayMs;
    repeatInterval = repeatDelayMs;
}

void Button::setTriggeredOnMouseDown(bool isTriggeredOnMouseDown) { triggeredOnMouseDown = isTriggeredOnMouseDown; }

void Button::addShortcut(const KeyPress& key)
{
    if (key.getKeyCode() == 0)
        return;

    shortcuts.push_back(key);
    updateKeySource();
}

void Button::clearShortcuts()
{
    shortcuts.clear();
    updateKeySource();
}

bool Button::isShortcutPressed() const
{
    for (const auto& k : shortcuts)
        if (k.isCurrentlyDown())
            return true;

    return false;
}

bool Button::isRegisteredForShortcut(const KeyPress& key) const
{
    for (const auto& k : shortcuts)
        if (k.getKeyCode() == key.getKeyCode() && k.getModifiers() == key.getModifiers())
            return true;

    return false;
}

void Button::updateKeySource()
{
    Component* wanted = nullptr;

    if (!shortcuts.empty())
    {
        // Climbs to the outermost ancestor, so this must run again after each change of parent or
        // the button would listen in its old hierarchy.
        wanted = this;
        while (wanted->getParentComponent() != nullptr)
            wanted = wanted->getParentComponent();
    }

    if (wanted == keySource)
        return;

    if (auto* source = keySource.get())
        source->removeKeyListener(this);

    keySource = wanted;

    if (keySource != nullptr)
    {
        // Removing first keeps the button from being registered twice.
        keySource->removeKeyListener(this);
        keySource->addKeyListener(this);
    }
}

void Button::keyStateChanged(Component*)
{
    if (!enabled)
        return;

    // Comparing old and new finds the edges: going down starts the repeat delay, and coming up
    // clicks. Key changes that leave the shortcut held do neither.
    const bool wasDown = shortcutKeyDown;
    shortcutKeyDown = isShortcutPressed();

    if (repeatInitialDelay >= 0 && shortcutKeyDown && !wasDown)
        startRepeatTimer(repeatInitialDelay);

    updateStateFromMouse();

    if (wasDown && !shortcutKeyDown)
        clicked();
}

//==============================================================================
void Button::mouseEnter(const MouseEvent&) { setState(stateFor(true, false)); }
void Button::mouseExit(const MouseEvent&) { setState(stateFor(false, false)); }

void Button::mouseDown(const MouseEvent&)
{
    if (repeatInitialDelay >= 0 && enabled)
        startRepeatTimer(repeatInitialDelay);

    setState(stateFor(true, true));

    if (enabled && triggeredOnMouseDown)
        clicked();
}

void Button::mouseDrag(const MouseEvent&)
{
    const int oldState = buttonState;
    setState(stateFor(isMouseOver(), true));

    // Dragging back onto the button resumes at the repeat interval, not the initial delay, and
    // waits at least 1 ms: an interval of 0 becomes 1.
    if (buttonState != oldState && repeatInitialDelay >= 0 && buttonState == buttonDown)
        startRepeatTimer(repeatInterval > 1 ? repeatInterval : 1);
}

void Button::mouseUp(const MouseEvent&)
{
    const bool over = isMouseOver();
    setState(stateFor(over, false));

    if (enabled && over && !triggeredOnMouseDown)
        clicked();
}

void Button::setVisible(bool shouldBeVisible)
{
    if (shouldBeVisible == isVisible())
    {
        Component::setVisible(shouldBeVisible);
        return;
    }

    Component::setVisible(shouldBeVisible);

    if (!shouldBeVisible)
    {
        // A hidden button may not be painted, so a waiting flash is dropped; otherwise it would
        // keep the timer going.
        flashPending = false;
        setState(stateFor(false, false));
    }
    else
    {
        updateStateFromMouse();
    }
}

void Button::ancestorsChanged()
{
    Component::ancestorsChanged();
    updateKeySource();
}

void Button::paint(GraphicsContext& g)
{
    // Only a paint moves the flash on, so the pressed look reaches the screen before a timer tick
    // may clear it.
    if (flashPending && enabled)
    {
        flashPending = false;
        flashShowing = true;
    }

    paintButton(g, buttonState >= buttonOver, buttonState == buttonDown);
}

void Button::keyPressed(const KeyPress& key)
{
    if (enabled && key.getKeyCode() == KeyPress::returnKey)
        triggerClick();
    else
        Component::keyPressed(key);
}

void Button::handleCommand(int commandId)
{
    if (commandId != clickCommandId)
    {
        Component::handleCommand(commandId);
        return;
    }

    if (enabled)
    {
        // The flash is set up before clicked(), so the pressed state is already in place when the
        // listeners run.
        flashPending = true;
        setState(buttonDown);
        startRepeatTimer(100);
        clicked();
    }
}

} // namespace VOKA
