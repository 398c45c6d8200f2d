#pragma once

#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "model/AutomatableParameter.h"
#include "model/Edit.h"
#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"
#include "ui/VolumeControlComponent.h"
#include "ui/edit/FilterChainHolderComponent.h"
#include "ui/edit/LevelMeterComponent.h"

#include <memory>

class MasterLevelHolder;

/** The master output meter; a click on it also selects the master levels. */
class MasterLevel : public LevelMeterComponent
{
public:
    MasterLevel(MasterLevelHolder& holder, LevelMeasurer& measurer);
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    MasterLevelHolder& holder;
};

/** The master volume and pan of the current edit. Without a current edit it
    reads 0 for both and ignores changes. */
class MasterVolume : public VolumeControlComponent
{
public:
    MasterVolume(MasterLevelHolder& holder, const VOKA::Colour& background);

    void setVolumePosition(float position) override;
    float getVolumePosition(bool forEditing) override;
    void setPan(float pan) override;
    float getPan(bool forEditing) override;
    bool handlesMouseWheel() override { return true; }
    VOKA::String getTipText() override;

private:
    MasterLevelHolder& holder;
};

/** The edit's master filters as a row of boxes; a click on it selects the
    master levels. */
class MasterFilterChainComponent : public FilterChainHolderComponent, public EditListener
{
public:
    MasterFilterChainComponent(MasterLevelHolder& holder, Edit& edit);
    ~MasterFilterChainComponent() override;

    void getFilters(VOKA::RefCountedArray<AudioFilter>& result) override;
    void insertFilter(AudioFilter& filter, int index) override;
    int getMaximumNumFilters() const override;
    void editChanged() override;
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    MasterLevelHolder& holder;
    Edit& edit;
};

/** The output stage of the current edit in the transport bar: its master
    filters, volume and pan and output level. Selecting it shows the master
    level properties; automation can be dropped on it to drive the master
    volume or pan. */
class MasterLevelHolder : public VOKA::Component,
                          public Selectable,
                          public SelectableClass,
                          public TopicalTipComponent,
                          public AutomationDragDropTarget
{
public:
    MasterLevelHolder();
    ~MasterLevelHolder() override;

    /** The edit the master controls work on: the main window's current edit. */
    static Edit* getCurrentEdit();

    Selectable* getSelectable() noexcept { return this; }
    void repaintVolume();

    VOKA::String getTipText() override { return "click here for more master level options"; }
    bool isInterestedInAutomationDrag() override { return true; }
    AutomatableParameterPtr getDropTarget() override;

    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override { return "master volume control"; }
    void selectionStatusChanged(bool isNowSelected) override;
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;

    void mouseDown(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
    void resized() override;

    bool isShownSelected() const noexcept { return isSelected; }
    MasterFilterChainComponent* getFilterChain() const noexcept { return filterChain.get(); }
    MasterLevel& getLevelMeter() const noexcept { return *levelMeter; }
    MasterVolume& getVolumeControl() const noexcept { return *volumeControl; }

    /** The item ids of the normalisation menu. */
    enum NormaliseItems
    {
        maxOfEdit = 1,
        maxOfMarked = 2,
        rmsOfEdit = 4,
        rmsOfMarked = 6
    };
    /** Measures the edit (or its marked region) and moves the master volume
        so that its peak or RMS reaches the target, in one undo step. */
    void normaliseLevel(int item);
    /** The RMS target typed by the user, or false when the text holds no
        number or one outside -50..+12 dB. */
    static bool parseRmsTarget(const VOKA::String& text, float& db);
    /** Scales the master volume (or every point of its curve) by ratio,
        within the fader's range, as one undo step. */
    static void applyNormalisingRatio(Edit& edit, float ratio);

private:
    std::unique_ptr<MasterFilterChainComponent> filterChain;
    bool isSelected = false;
    VOKA::Colour backgroundColour;
    std::unique_ptr<MasterLevel> levelMeter;
    std::unique_ptr<MasterVolume> volumeControl;
};
