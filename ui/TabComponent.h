#pragma once

#include "library/core/StringArray.h"
#include "library/gui/Component.h"

/** The main window's tab bar, 26 pixels high: a tab per screen on the left
    and, on the right, the window's buttons (from the right: exit, minimise,
    and the switch between full-screen and resizeable mode). A click on a tab
    reports its name to the main window. */
class TabComponent : public VOKA::Component
{
public:
    TabComponent();
    ~TabComponent() override;

    static constexpr int barHeight = 26;

    void clearTabs();
    void addTab(const VOKA::String& name);
    /** Selects the tab of that name (none when no tab has it). */
    void setCurrentTab(const VOKA::String& name);
    VOKA::String getCurrentTabName() const;
    VOKA::StringArray getTabNames() const { return tabNames; }

    enum class ButtonKind
    {
        none,
        exit,
        minimise,
        resizeMode
    };
    /** The tab under a point, -1 when none. */
    int getTabAt(int x, int y) const;
    ButtonKind getButtonAt(int x, int y) const;
    /** Left edge and width of a tab or a button, for tests and painting. */
    VOKA::Rectangle getTabArea(int index) const;
    VOKA::Rectangle getButtonArea(ButtonKind kind) const;

    /** What a click does: the tab's name to the main window, or the button's action. */
    void clickTab(int index);
    void clickButton(ButtonKind kind);

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    VOKA::StringArray tabNames;
    int currentTab = -1;

    int getTabWidth(int index) const;
};
