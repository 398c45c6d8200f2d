#pragma once

#include "filters/AudioFilter.h"
#include "library/graphics/Path.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/PopupMenu.h"
#include "model/AutomatableParameter.h"
#include "ui/SelectableComponent.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/FilterDragSource.h"
#include "ui/edit/StandardFilterDrawComponent.h"

#include <memory>

class Track;
class FilterComponent;

/** Takes over a box's mouse (the rack editor's wrapper does). */
class FilterComponentMouseDragListener
{
public:
    virtual void mouseDown(FilterComponent* box, int x, int y) = 0;
    virtual void mouseDrag(FilterComponent* box, int x, int y) = 0;
    virtual void mouseUp(FilterComponent* box, int x, int y) = 0;

protected:
    ~FilterComponentMouseDragListener() = default;
};

/** A filter's box in the chain that shows it. It holds its filter, so the
    filter lives at least as long as its box, and follows its changes. A
    click selects it, a drag of more than 6 pixels moves it ("move filter")
    or, with ctrl or command, copies it ("copy filter"); the right button
    opens its menu and a double-click its editor. An "A" button dropped on
    it shows one of its parameters. */
class FilterComponent : public StandardFilterDrawComponent,
                        public SelectableComponent,
                        public TopicalTipComponent,
                        public AutomationDragDropTarget,
                        public FilterDragSource
{
public:
    FilterComponent(AudioFilter& filter, bool repaintOnAnyChange);
    ~FilterComponent() override;

    /** The track whose chain shows the box; null for master and rack filters. */
    void setTrack(Track* newTrack) noexcept { track = newTrack; }
    void setMouseDragListener(FilterComponentMouseDragListener* l) noexcept { mouseDragListener = l; }
    Track* getSourceTrack() const override { return track; }
    AudioFilter* getDraggedFilter() const override { return filter.get(); }
    AudioFilter& getFilter() const noexcept { return *filter; }

    VOKA::String getTipText() override;
    int getDrawState() override;

    // SelectableComponent
    void selectionStateChanged() override;
    void selectedObjectChanged() override;

    // AutomationDragDropTarget
    bool isInterestedInAutomationDrag() override;
    AutomatableParameterPtr getDropTarget() override;

    // a parameter drag is the box's own; any other drag goes on to the
    // target that holds the box, as if the box took none
    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragMove(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

    virtual void addMenuItems(VOKA::PopupMenu& menu);
    virtual void menuItemChosen(int itemId);

    enum MenuIds
    {
        enableItem = 1,
        enableAllInTrackItem = 2,
        selectAllInTrackItem = 3,
        selectSameTypeItem = 4,
        deleteItem = 5,
        clearCurvesItem = 6,
        replaceItem = 7,
        wrapInRackItem = 8,
        showCurveItemBase = 0x123000
    };

    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    void resized() override;

    int getNumChangesSeen() const noexcept { return numChangesSeen; }

protected:
    AudioFilterPtr filter;
    Track* track = nullptr;
    int drawsOwnSelectionOutline = 0;
    bool repaintOnAnyChange = false;
    int shownDisabled = 0;
    int numChangesSeen = 0;
    VOKA::Path disabledCross;
    FilterComponentMouseDragListener* mouseDragListener = nullptr;

private:
    bool dragging = false;

    /** The nearest drop target above the box, with (x, y) turned into its coordinates. */
    VOKA::DragAndDropTarget* getEnclosingTarget(int& x, int& y);

    FilterComponent(const FilterComponent&) = delete;
    FilterComponent& operator=(const FilterComponent&) = delete;
};

/** The box most filters show: the filter's name with a glow over a small
    icon shape, which the filter gives (it may give none). A filter whose
    plug-in failed to load shows a warning sign. */
class TextOnlyFilterComponent : public FilterComponent
{
public:
    TextOnlyFilterComponent(AudioFilter* filter, VOKA::Path* icon, float iconDarkening, bool repaintOnAnyChange);
    ~TextOnlyFilterComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
    void drawShape(VOKA::GraphicsContext& g, int state) override;
    void selectedObjectChanged() override;

private:
    std::unique_ptr<VOKA::Path> icon;
    float iconDarkening = 0.12f;
};
