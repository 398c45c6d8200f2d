#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"
#include "library/gui/PopupMenu.h"
#include "model/AutomatableParameter.h"
#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

class Edit;
class Track;
class AutomationCurveEditor;

/** The "A" button in the corner of a curve editor: a click offers the
    parameters to show, a drag carries "automatableParamDrag" onto a filter
    box or a parameter's control, which hands its parameter back. */
class AutomationButton : public VOKA::Component, public TopicalTipComponent, public ParameterisableDragDropSource
{
public:
    AutomationButton(AutomationCurveEditor& owner, Track* track);
    ~AutomationButton() override = default;

    VOKA::String getTipText() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseEnter(const VOKA::MouseEvent&) override { repaint(); }
    void mouseExit(const VOKA::MouseEvent&) override { repaint(); }
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

    // ParameterisableDragDropSource
    void dropHappened() override;
    void setParameter(const AutomatableParameterPtr& parameter) override;

    /** Fills the parameter menu; the parameters in result order (id = index + 1). */
    void buildMenu(VOKA::PopupMenu& menu, VOKA::Array<AutomatableParameter*>& parameters);
    /** Acts on a menu result. An id with no parameter behind it hides the
        track's curve and selects nothing; a null entry (a parameter that went
        while the menu was open) does nothing. */
    void menuItemChosen(int result, const VOKA::Array<AutomatableParameter*>& parameters);

    static constexpr int hideItemId = 1000000;
    static constexpr int selectFilterItemId = 1000001;
    static constexpr int dragHintItemId = 0x6FFFFFFF;

    /** Set by the first drop of any "A" button; the menus then stop showing the tip. */
    static bool isDragHintNoLongerNeeded() noexcept;
    static void resetDragHintForTesting() noexcept;

private:
    AutomationCurveEditor& editor;
    Track* track;
    int isDragging = 0;
};

/** The tip line of the "A" button's menu. */
class DragHintComponent : public VOKA::PopupMenuCustomComponent
{
public:
    void getIdealSize(int& idealWidth, int& idealHeight) override
    {
        idealWidth = 150;
        idealHeight = 34;
    }
    void paint(VOKA::GraphicsContext& g) override;
};

/** The overlay over a track's clip area that draws the curve of the track's
    shown parameter and edits its points. It lets the mouse through
    everywhere but near the curve, its points and its button, so the clips
    beneath stay clickable. A drag is one undo transaction: every step undoes
    the gesture's own actions and makes them again from the start state. */
class AutomationCurveEditor : public VOKA::Component,
                              public SelectableListener,
                              public VOKA::ChangeListener,
                              public TopicalTipComponent
{
public:
    explicit AutomationCurveEditor(Track* track);
    ~AutomationCurveEditor() override;

    /** Adopts the track's shown parameter when it changed (a dead one never). */
    void updateParameter();
    void setTimeRange(double start, double end);
    Edit* getEdit() const;
    Track* getTrack() const noexcept { return track; }
    AutomatableParameter* getParameter() const noexcept { return parameter.get(); }
    VOKA::Colour getCurveColour() const;
    AutomationButton& getButton() noexcept { return *automationButton; }

    int getHoveredPoint() const noexcept { return hoveredPoint; }
    int getGhostX() const noexcept { return ghostX; }
    int getGhostY() const noexcept { return ghostY; }

    int timeToX(double t) const;
    double xToTime(int x) const;
    float valueToY(float v) const;
    float yToValue(int y) const;
    /** False while any mapping would divide by zero: nothing is drawn, hit or edited. */
    bool canMap() const;

    VOKA::String getTipText() override;
    void selectableObjectChanged(Selectable*) override {}
    void selectableObjectAboutToBeDeleted(Selectable*) override {}
    void changeCallback(void* source) override;

    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    Track* track;
    std::unique_ptr<AutomationButton> automationButton;
    AutomatableParameterPtr parameter;
    SelectableHandle parameterHandle;
    float valueMinimum = 0.0f, valueRange = 0.0f;
    double viewStart = 0.0, viewEnd = 0.0;
    int firstVisiblePoint = 0;
    int hoveredPoint = -1;
    int ghostX = 0, ghostY = 0;
    int dragStarted = 0, creatingNewPoint = 0;
    double newPointTime = 0.0;
    float newPointValue = 0.0f;

    // The dragged point is known by its id, never by its index: a key pressed
    // mid-drag may add or remove points before it.
    struct DraggedPoint
    {
        int id = 0;
        int lastIndex = -1;
        bool stepped = false;
        unsigned long long changesAfterStep = 0;
    };
    bool draggingPoint = false, dragDropped = false;
    DraggedPoint dragged;
    int parameterSelected = 0;
    VOKA::UndoManager* undoManager = nullptr;
    bool listeningToSelection = false;

    bool hasLiveParameter() const;
    /** Where the dragged point sits now, or -1 when the curve no longer holds it. */
    int findDraggedPoint() const;
    /** True while the history's last change is the drag's own open step. */
    bool isOwnStepLast() const;
    /** True once anything else has changed the history since the drag's step. */
    bool isHistoryChangedUnderTheDrag() const;
    /** Leaves the drag: later moves and the release change nothing. */
    void dropDrag();
    void updateHover(int x, int y);
    bool isNearVisiblePoint(int x, int y, int maxDx) const;
    void showPointBubble(int index);
};
