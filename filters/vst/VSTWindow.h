#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "platform/vst/VstInterface.h"

#include <cstdint>

class StandardButton;
class VSTPlugin;
class VSTPluginType;
class VSTWindow;

/** The small bar glued to the top of an editor window: the filter's name and
    the "hide" and "lock" buttons; dragging it moves both windows. */
class VSTTitleBarComponent : public VOKA::Component
{
public:
    VSTTitleBarComponent(const VOKA::String& name, VSTWindow& window);
    ~VSTTitleBarComponent() override;

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void lookChanged() override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    StandardButton* getHideButton() const noexcept { return hideButton; }
    StandardButton* getLockButton() const noexcept { return lockButton; }

private:
    int dragStartX = 0, dragStartY = 0;
    VSTWindow& window;
    StandardButton* hideButton;
    StandardButton* lockButton;
};

/** The desktop window holding the title bar. It belongs to the editor window
    and stays next to it in the stacking order: put behind it, it goes directly
    above it, where a window manager keeps an owned window. */
class VSTTitleWindow : public VOKA::Component
{
public:
    explicit VSTTitleWindow(VSTWindow& window);
    ~VSTTitleWindow() override;

    void keyPressed(const VOKA::KeyPress& key) override;
    void keyStateChanged() override;
    void moved() override;
    void movedToFront() override;
    /** As its "hide" button: the editor window owns the bar. */
    void closeRequested() override;

private:
    VSTWindow& window;
};

/** The borderless desktop window a plug-in draws its own editor into, placed
    over the editor area of the filter's panel. It opens the editor, sizes
    itself to it, gives it idle time, clicks and keys, and hides and shows
    itself with the main window. Every editor call is guarded: an exception
    in the plug-in is logged and answers 0. */
class VSTWindow : public VOKA::Component, public VOKA::ActionListener, private VOKA::Timer
{
public:
    /** area: the panel's editor area, which the window is placed over. */
    VSTWindow(VSTPlugin& filter, VOKA::Component& area);
    ~VSTWindow() override;

    void showEditor();
    void hideEditor(bool force);
    std::intptr_t callEditor(int opcode, int index, std::intptr_t value, void* ptr, float opt);

    /** The filter that holds the instance now (a spare window changes hands), or null. */
    VSTPlugin* getOwnerFilter() const;

    /** Brings the shown windows to the front in the order they last came there. */
    static void bringAllToFront();
    static int getNumOpenWindows();
    static VSTWindow* getOpenWindow(int index);

    bool isLocked() const noexcept { return locked != 0; }
    bool takesKeys() const noexcept { return wantsKeys != 0; }
    VSTTitleWindow* getTitleWindow() const noexcept { return titleWindow; }
    VSTTitleBarComponent* getTitleBar() const noexcept { return titleBar; }
    AEffect* getEffect() const noexcept { return effect; }

    /** Where an editor of that size goes over an area at that screen rectangle. */
    static VOKA::Rectangle placeEditor(int editorWidth, int editorHeight, int areaX, int areaY, int areaHeight);
    /** The editor's size from its rectangle (null: none): 300 x 100 without one, at least 32 x 32. */
    static void sizeForRect(const ERect* rect, int& width, int& height);

    /** The title bar shows "<filter> (track <n>)", the window's own title
        "<filter> (<track name>)"; the filter's name alone off a track. */
    void updateTitle();

    // Component
    void mouseDown(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void keyStateChanged() override;
    void resized() override;
    void moved() override;
    void movedToFront() override;
    void handleCommand(int commandId) override;
    void actionCallback(const VOKA::String& message) override;
    /** As the title bar's "hide": the filter's plug-in instance owns the window. */
    void closeRequested() override;

    /** One tick of the idle timer, as the timer runs it. */
    void tickForTesting() { timerTick(); }
    int getTimerPeriod() const noexcept { return timerPeriodMs; }
    bool isIdleTimerRunning() const noexcept { return isTimerRunning(); }

    static constexpr int titleHeight = 24;

private:
    VSTTitleBarComponent* titleBar = nullptr;
    int idleCountdown = 0;
    int locked = 0;
    int wantsKeys = 0;
    int inMouseCall = 0;
    int pendingMouseDowns = 0;
    int pendingMouseX = 0, pendingMouseY = 0;
    AEffect* effect = nullptr;
    VSTPluginType* pluginType = nullptr;
    VSTTitleWindow* titleWindow = nullptr;
    int timerPeriodMs = 0;

    void openEditor(VOKA::Component& area);
    void timerTick() override;
    void sendMouseDown(int x, int y);
    void passKeyToCommands(bool isKeyDown, const VOKA::KeyPress* key);

    VSTWindow(const VSTWindow&) = delete;
    VSTWindow& operator=(const VSTWindow&) = delete;
};
