#pragma once

#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Colour.h"
#include "library/gui/DragAndDropContainer.h"
#include "model/AutomationCurve.h"
#include "model/Selectable.h"

#include <atomic>
#include <vector>

class AudioFilter;

/** One entry of a filter's list of timed value changes. */
struct TimedParameterChange
{
    double time = 0.0;
    float value = 0.0f;
    AutomatableParameter* parameter = nullptr;
};

/** One automatable value of a filter (volume, pan, a plug-in parameter): its
    value and range, its curve, the recording of the user's moves while
    automation is written, and the curve actions of the property panel.
    Number and slider rows of the property panel keep a counted reference to
    the parameter behind their value. */
class AutomatableParameter : public VOKA::ReferenceCountedObject, public Selectable
{
public:
    AutomatableParameter(const VOKA::String& name, AudioFilter* owner, float minimum, float maximum);
    ~AutomatableParameter() override;

    virtual VOKA::String getFullName();
    virtual VOKA::String getFullNameWithTrack();
    virtual AudioFilter* getOwnerFilter() const { return ownerFilter; }
    virtual void setValue(float newValue, bool isUserChange);
    virtual VOKA::String getTextForValue(float value);

    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "automation parameter"; }
    void selectionStatusChanged(bool) override { changed(); }
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    //==============================================================================
    VOKA::String getName() const { return name; }
    float getCurrentValue() const noexcept { return currentValue.load(std::memory_order_relaxed); }
    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    AutomationCurve& getCurve() noexcept { return curve; }
    const AutomationCurve& getCurve() const noexcept { return curve; }
    VOKA::Colour getCurveColour() const noexcept { return curveColour; }
    void setCurveColour(VOKA::Colour c) noexcept { curveColour = c; }

    void setOwnerFilter(AudioFilter* f) noexcept { ownerFilter = f; }
    void setShownOn(int trackIndex) noexcept { shownOn = trackIndex; }
    int getShownOn() const noexcept { return shownOn; }
    bool isCurrentlyRecording() const noexcept { return isRecording != 0; }
    void clearRecordingFlag() noexcept { isRecording = 0; }

    /** Set while the user holds the control: automation playback leaves the value alone. */
    void setUserChanging(bool b) noexcept { userChanging.store(b ? 1 : 0); }
    bool isBeingChangedByUser() const noexcept { return userChanging.load() != 0; }

    /** Called by the curve after every change. */
    void curveChanged();

    /** Appends the curve's sampled changes in time order (equal times in the
        order made), their times moved by timeOffset. */
    void addTimedChanges(std::vector<TimedParameterChange>& list, double timeOffset) const;

    VOKA::XmlElement* createCurveXml(bool evenIfEmpty) const;
    void saveCurveToXml(VOKA::XmlElement& parent) const;
    void restoreCurveFromXml(const VOKA::XmlElement* parent, VOKA::UndoManager* um);
    void restoreFromCurveElement(const VOKA::XmlElement& e, VOKA::UndoManager* um);

    /** The undo manager of the owner filter's edit, or null. */
    VOKA::UndoManager* getUndoManager() const;

    static constexpr VOKA::uint32 defaultCurveColour = 0xffe0c040;

    // Shared by every parameter's curve properties.
    static int onlyMarkedRegion;
    static float lastDisplacement, lastScale;

private:
    VOKA::String name;
    AudioFilter* ownerFilter = nullptr;
    AutomationCurve curve;
    VOKA::Colour curveColour { defaultCurveColour };
    int isRecording = 0;
    std::atomic<float> currentValue { 0.0f };
    float minimum, maximum;
    int shownOn = -1;
    std::atomic<int> userChanging { 0 };

    friend class AutomationRecordManager;
    friend class AutomatableParameterSelectableClass;
    /** "displace curve" or "scale curve" applied to the curve as it stands. */
    void moveCurveValues(const VOKA::String& property, const VOKA::String& value);
    bool getCurveRegion(double& start, double& end, bool forceMarked) const;
    void showRegionHasNoPoints(double start, double end);
};

using AutomatableParameterPtr = VOKA::ReferencePtr<AutomatableParameter>;

//==============================================================================
/** The one selectable class of automation parameters ("Automation Curve"). */
class AutomatableParameterSelectableClass : public SelectableClass
{
public:
    static AutomatableParameterSelectableClass* getInstance();
    VOKA::String getDescriptionOfSelectedItems(const VOKA::Array<Selectable*>& items) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;
    void deleteItems(const VOKA::Array<Selectable*>&, bool) override {}
    bool pasteInto(const VOKA::Array<Selectable*>& items) override;
    void selectAdjacent(const VOKA::Array<Selectable*>&, int, bool) override {}
    void scrollToShow(const VOKA::Array<Selectable*>&) override {}

    /** Pastes every CURVESECTION of the clipboard into the first selected
        parameter of an edit, at the cursor or fitted to the marked region. */
    bool pasteCurveSections(const VOKA::Array<Selectable*>& items, bool fitToMarks);

private:
    AutomatableParameterSelectableClass() : SelectableClass("Automation Curve") {}
};

//==============================================================================
/** Mixed into what a parameter drag starts from (a track's automation
    button): told of the drop, then given the parameter dropped on. */
class ParameterisableDragDropSource
{
public:
    virtual void dropHappened() {}
    virtual void setParameter(const AutomatableParameterPtr& parameter) = 0;

protected:
    virtual ~ParameterisableDragDropSource() = default;
};

/** Mixed into a component that shows a parameter: a drag from a track's
    automation button ("automatableParamDrag") lights it while it hovers, and
    a drop hands the source the parameter the component gives. Other drags
    are ignored here; a component that takes more drags overrides the calls
    and passes the automation drags back to these. */
class AutomationDragDropTarget : public VOKA::DragAndDropTarget
{
public:
    ~AutomationDragDropTarget() override = default;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* sourceComponent, int x, int y) override;
    void itemDragMove(const VOKA::String&, VOKA::Component*, int, int) override {}
    void itemDragExit(const VOKA::String& description, VOKA::Component* sourceComponent) override;
    /** May run the target's menu loop, after which the target may be gone. */
    void itemDropped(const VOKA::String& description, VOKA::Component* sourceComponent, int x, int y) override;

    virtual bool isInterestedInAutomationDrag() = 0;
    virtual AutomatableParameterPtr getDropTarget() = 0;

    bool isAutomationDragOver() const noexcept { return dragOver != 0; }

private:
    int dragOver = 0;
};
