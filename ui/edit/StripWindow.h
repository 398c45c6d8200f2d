#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Array.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"

#include <memory>

class CurrentQuantiseLevelComp;
class CursorComponent;
class InputsPanel;
class Edit;
class MarkInOutComponent;
class NewFilterGenerator;
class OverallPosClock;
class RackFilterEditorArea;
class StandardButton;
class TimeBar;
class TrackComponentHolder;
class UprightResizeComponent;
class VerticalComponent;

namespace VOKA
{
class ScrollBar;
}

/** The edit view: the time ruler over the clip area, the scrolling holder
    of the tracks with the inputs column at its left, the vertical scroll
    bar, the filter-area divider, the overall-position bar, the new-filter
    box, the rack button and rack area, the snap-resolution callout, and
    the cursor, mark and time-zero lines down across the tracks. The mouse
    wheel scrolls and zooms. */
class StripWindow : public VOKA::Component, public VOKA::ChangeListener, public VOKA::ActionListener
{
public:
    explicit StripWindow(Edit& edit);
    ~StripWindow() override;

    Edit& getEdit() const noexcept { return edit; }
    TrackComponentHolder* getTrackComponentHolder() const noexcept { return trackHolder.get(); }
    RackFilterEditorArea* getRackArea() const noexcept { return rackArea.get(); }
    InputsPanel* getInputsPanel() const noexcept { return inputsPanel.get(); }
    TimeBar* getTimeBar() const noexcept { return timeBar.get(); }
    VOKA::ScrollBar* getScrollBar() const noexcept { return scrollBar.get(); }
    OverallPosClock* getOverallPosClock() const noexcept { return overallPos.get(); }
    UprightResizeComponent* getUprightResizer() const noexcept { return uprightResizer.get(); }
    CurrentQuantiseLevelComp* getQuantiseLevelComp() const noexcept { return quantiseLevel.get(); }
    CursorComponent* getCursorLine() const noexcept { return cursorLine.get(); }
    MarkInOutComponent* getMarkInLine() const noexcept { return markInLine.get(); }
    MarkInOutComponent* getMarkOutLine() const noexcept { return markOutLine.get(); }
    int getRulerHeight() const noexcept { return rulerHeight; }
    int getInputsUnit() const noexcept { return inputsUnit; }

    /** The clip area's size in pixels (the time bar's width, the tracks' height). */
    int getTrackAreaWidth() const;
    int getTrackAreaHeight() const;
    /** The edit time at x of the clip area. */
    double getTimeAtX(int x) const;
    /** The track holder's zoom; 0 while it has no width. */
    double getSecondsPerPixel() const;

    void refreshTrackComponents();
    void relayoutInputsPanel();

    void addVertical(VerticalComponent* line);
    void updateVerticals();
    void showQuantiseLevel(bool show, int timeoutMs);

    bool areRacksShowing() const;
    double getRackProportion() const;
    void setRackProportion(double p);
    void showRacks(bool show);

    void layOut();

    void changeCallback(void* source) override;
    void actionCallback(const VOKA::String& message) override;

    void paint(VOKA::GraphicsContext& g) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseWheelMove(const VOKA::MouseEvent& e, float increment) override;

private:
    Edit& edit;
    int rulerHeight = 38;
    int inputsUnit = 0;

    std::unique_ptr<TimeBar> timeBar;
    std::unique_ptr<TrackComponentHolder> trackHolder;
    std::unique_ptr<InputsPanel> inputsPanel;
    std::unique_ptr<UprightResizeComponent> uprightResizer;
    std::unique_ptr<VOKA::ScrollBar> scrollBar;
    std::unique_ptr<OverallPosClock> overallPos;
    std::unique_ptr<CurrentQuantiseLevelComp> quantiseLevel;
    std::unique_ptr<NewFilterGenerator> newFilterGenerator;
    std::unique_ptr<RackFilterEditorArea> rackArea;
    std::unique_ptr<StandardButton> racksButton;
    std::unique_ptr<CursorComponent> cursorLine;
    std::unique_ptr<MarkInOutComponent> markInLine, markOutLine;
    std::unique_ptr<CursorComponent> timeZeroLine;
    VOKA::Array<VerticalComponent*> verticals;
    bool scrollBarWasVisible = false;
    bool layingOut = false;
};
