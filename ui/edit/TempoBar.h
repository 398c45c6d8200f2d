#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"
#include "model/TempoSequence.h"
#include "ui/TopicalTipComponent.h"

class Edit;
class TimeBar;

/** The top third of the time bar: the edit's tempo sections, each with its
    tempo and time signature. A click selects a section; a press near a
    tempo change (not the first) drags it along the grid, and a release
    moves it by whole beats in one undo step; a popup click offers to insert
    or delete a change. */
class TempoBar : public VOKA::Component, public VOKA::ChangeListener, public TopicalTipComponent
{
public:
    TempoBar(TimeBar& timeBar, Edit& edit);
    ~TempoBar() override;

    VOKA::String getTipText() override;
    virtual void selectionChanged(void* source);
    void changeCallback(void* source) override { selectionChanged(source); }

    int getHoveredChange() const noexcept { return hoveredChange; }
    TempoSetting* getHoveredTempo() const noexcept { return hoveredTempo.get(); }
    double getDragTime() const noexcept { return dragTime; }

    /** Where a dragged change lands: the wanted time within the limits;
        when the limits cross (no grid point between the neighbours) the
        change stays at its start. */
    static double limitDragTime(double wanted, double lower, double upper, double changeStart) noexcept;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;

private:
    TimeBar& timeBar;
    Edit& edit;
    VOKA::Colour colour;
    TempoSettingPtr hoveredTempo;
    // The drag holds its change itself: a key pressed mid-drag may insert or
    // remove changes before it, and the index would then name a neighbour.
    TempoSettingPtr draggedChange;
    int hoveredChange = -1;
    double dragTime = 0.0;
    bool tempoSelected = false;
    bool dragged = false;

    void findHoveredChange(int x);
    void updateHover(int x);
    /** The grabbed change's index while it is still in the sequence (never
        the first); else the drag is dropped and -1. */
    int findDraggedChange();
    /** Where the dragged change at that index lands for a wanted time. */
    double placeDraggedChange(int index, double wanted) const;
};
