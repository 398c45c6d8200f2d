#pragma once

#include "library/core/Array.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/graphics/Rectangle.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/ScrollBar.h"

namespace VOKA
{

class TabbedComponent;

/** Holds the tab components and lays them out along the row. */
class TabHolderComponent : public Component, public ChangeListener
{
public:
    explicit TabHolderComponent(TabbedComponent& owner);
    ~TabHolderComponent() override;

    void paint(GraphicsContext& g) override;
    void resized() override;
    void changeCallback(void* source) override;

private:
    TabbedComponent& owner;
};

/** Draws part of the outline around the content; ignores clicks. */
class TabEdgeDrawComponent : public Component
{
public:
    explicit TabEdgeDrawComponent(TabbedComponent& owner);
    void paint(GraphicsContext& g) override;

private:
    TabbedComponent& owner;
};

/** A row of tabs along one side of a content area, the current tab joined to
    the content's outline. What choosing a tab means is up to the subclass. */
class TabbedComponent : public Component
{
public:
    enum Orientation
    {
        top = 0,
        bottom = 1,
        left = 2,
        right = 3
    };

    explicit TabbedComponent(const String& name);
    ~TabbedComponent() override;

    virtual void currentTabChanged(int newIndex, bool wasAlreadyCurrent, const ModifierKeys& modifiers) = 0;

    void setOrientation(int orientation, int tabDepth, int edgeIndentX, int edgeIndentY);
    void setColours(const Colour& background, const Colour& text, const Colour& outline, const Colour& tabOutline,
                    const Colour& tabBackground);
    void setTabOverlap(int overlap) { tabOverlap = overlap; }
    void setIndents(int startIndent, int endIndent);
    void setOutlineStyle(float cornerSize, float outlineThickness, float thicknessWithSelectedTab);

    /** Takes ownership of the tab; a negative index appends. */
    void addTab(int index, Component* tab);
    void removeTab(int index);
    void clearTabs();
    int getNumTabs() const { return tabs.size(); }
    Component* getTab(int index) const { return index >= 0 && index < tabs.size() ? tabs[index] : nullptr; }
    int indexOfTab(const Component* tab) const;

    void setCurrentTabIndex(int index);
    int getCurrentTabIndex() const noexcept { return currentTabIndex; }

    /** Returns the previous content, which the caller then owns (null when unchanged). */
    Component* setContentComponent(Component* content);
    Component* getContentComponent() const noexcept { return contentComponent.get(); }

    int getOrientation() const noexcept { return orientation; }
    int getTabOverlap() const noexcept { return tabOverlap; }
    const Colour& getTextColour() const noexcept { return textColour; }
    ScrollBar* getScrollBar() const noexcept { return scrollBar; }
    TabHolderComponent* getTabHolder() const noexcept { return tabHolder; }
    const Rectangle& getContentArea() const noexcept { return contentArea; }
    const Path& getOutlinePath() const noexcept { return outlinePath; }

    void paint(GraphicsContext& g) override;
    void resized() override;

    void updateTabs();

private:
    friend class TabHolderComponent;
    friend class TabEdgeDrawComponent;

    int orientation = top;
    int currentTabIndex = -1;
    int tabDepth = 25;
    int tabOverlap = 4;
    int edgeIndentX = 4, edgeIndentY = 4;
    int startIndent = 0, endIndent = 0;
    Colour backgroundColour { 0xFF808080 }, tabBackgroundColour { 0xFF555555 }, textColour { 0xFF000000 },
        outlineColour { 0xFFFFFFFF }, tabOutlineColour { 0xFFFFFFFF };
    // Owned, but the application may delete it itself: only the very
    // component given is ever deleted here.
    ComponentHandle<> contentComponent;
    TabHolderComponent* tabHolder = nullptr;
    Array<Component*> tabs;
    ScrollBar* scrollBar = nullptr;
    Rectangle contentArea;
    TabEdgeDrawComponent* edgeComponents[6] = {};
    Path outlinePath, strokedOutlinePath;
    float cornerSize = 7.0f, outlineThickness = 1.25f, thicknessWithSelectedTab = 1.25f;

    void paintOutline(GraphicsContext& g, Component& onto);
};

/** The default tab: draws its name. */
class TabbedComponentBasicTab : public Component
{
public:
    explicit TabbedComponentBasicTab(const String& name);

    virtual void paintTab(GraphicsContext& g, bool isCurrent, TabbedComponent& owner);

    void mouseDown(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;
    void paint(GraphicsContext& g) override;

private:
    TabbedComponent* getOwner() const;
};

} // namespace VOKA
