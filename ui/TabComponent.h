#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "ui/DragSourceInterfaces.h"
#include "ui/StandardButton.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

/** The line of the tab bar that explains whatever is under the mouse (and
    feeds the pop-up help), shows a background task's name and progress, and
    the time of day. It never takes a click. */
class TipsPanel : public VOKA::Component, public VOKA::Timer
{
public:
    TipsPanel();
    ~TipsPanel() override;

    static constexpr int tickMs = 233;

    void paint(VOKA::GraphicsContext& g) override;
    bool hitTest(int x, int y) override;
    void timerTick() override;

    const VOKA::String& getTipText() const noexcept { return tipText; }
    const VOKA::String& getClockText() const noexcept { return clockText; }
    float getTaskProgress() const noexcept { return taskProgress; }
    VOKA::Component* getTipComponent() const noexcept { return tipComponent; }
    /** What the tip line shows: the text before "$", keys and platform sections resolved. */
    VOKA::String getShownTip() const;

    /** The help id of a tip: after the first "$" up to the next, trimmed. */
    static VOKA::String helpIdOf(const VOKA::String& tip);

private:
    VOKA::String tipText, clockText;
    VOKA::Component* tipComponent = nullptr;
    float taskProgress = 0.0f;
    int lastClockMinute = 0;
    int clockCountdown = 0;
    bool clockSet = false;
};

/** The main window's tab bar, 26 pixels high: overlapping tabs for the
    projects screen, the settings screen and the open edit; the tips line;
    and, at the right end, the switch between full-screen and movable window,
    "minimise" and "exit". A click on a tab asks the main window for that
    screen; dragging the bar moves a movable window; edit-tab drag sources
    can be dropped on the edit's tab. */
class TabComponent : public VOKA::Component,
                     public VOKA::ActionListener,
                     public VOKA::DragAndDropTarget,
                     public TopicalTipComponent
{
public:
    TabComponent();
    ~TabComponent() override;

    static constexpr int barHeight = 26;
    static constexpr int tabOverlap = 10;
    static constexpr int bottomBandHeight = 5;
    static constexpr int dragThreshold = 5;
    static constexpr int keptOnDesktop = 16;

    void clearTabs();
    void addTab(const VOKA::String& name);
    /** Brings the tab of that name to the front, keeping its slot; clears the hover in any case. */
    void setCurrentTab(const VOKA::String& name);
    VOKA::String getCurrentTabName() const { return names.size() > 0 ? names[0] : VOKA::String(); }
    /** Left to right, as they are drawn. */
    VOKA::StringArray getTabNames() const;
    /** Front to back: the current tab first. */
    VOKA::StringArray getTabNamesFrontToBack() const { return names; }
    int getSlot(int frontIndex) const { return slots[frontIndex]; }

    /** The front-index of the tab at that point, -1 for none. */
    int getTabIndexAt(int x, int y) const;
    int getTabWidth() const noexcept { return tabWidth; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    int getDragOverIndex() const noexcept { return dragOverIndex; }
    bool isDraggingWindow() const noexcept { return draggingWindow; }

    TipsPanel& getTipsPanel() const noexcept { return *tipsPanel; }
    StandardButton& getMinimiseButton() const noexcept { return *minimiseButton; }
    StandardButton& getExitButton() const noexcept { return *exitButton; }
    StandardButton& getWindowModeButton() const noexcept { return *windowModeButton; }

    VOKA::String getTipText() override;
    void actionCallback(const VOKA::String& message) override;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragMove(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent&) override {}
    void lookChanged() override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    VOKA::StringArray names;
    VOKA::Array<int> slots;
    int tabWidth = 0;
    int hoverIndex = -1;
    int mouseDownOffsetX = 0, mouseDownOffsetY = 0;
    int pressIndex = -1;
    bool draggingWindow = false;
    int dragOverIndex = -1;
    std::unique_ptr<TipsPanel> tipsPanel;
    std::unique_ptr<StandardButton> windowModeButton, minimiseButton, exitButton;

    void drawTab(VOKA::GraphicsContext& g, int frontIndex, int slot, const VOKA::String& name);
    void setHover(int index);
    bool isEditTab(int index) const;
    void updateDragOver(VOKA::Component* source, int x, int y);
    void setButtonColours();
};
