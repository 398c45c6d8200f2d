#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

class Edit;
class HorizontalLevelMeterComp;
class InputDevice;
class RecButton;

/** One row of the inputs list: the input that feeds a track, with its level,
    an "R" button that arms or disarms it, and a menu (on a click) to give
    the track another input or none. The row's name is the input's alias. */
class ListViewTrackComponent : public VOKA::Component,
                               public VOKA::ChangeListener,
                               public VOKA::ActionListener,
                               public TopicalTipComponent
{
public:
    ListViewTrackComponent(Edit* edit, int trackIndex);
    ~ListViewTrackComponent() override;

    int getTrackIndex() const noexcept { return trackIndex; }
    RecButton* getRecButton() const noexcept { return recButton.get(); }
    HorizontalLevelMeterComp* getLevelMeter() const noexcept { return levelMeter.get(); }
    bool isInputSelected() const noexcept { return inputSelected; }

    /** The first enabled, placed input (wave inputs first) whose track
        position falls in this track; further ones are not shown. */
    InputDevice* findDevice() const;
    /** Reads the track's input again: name, meter, button. */
    void updateFromTrack();

    /** The menu's "<no input>" item. */
    static constexpr int noInputItem = 1000;

    VOKA::String getTipText() override;
    void changeCallback(void* objectThatHasChanged) override;
    void actionCallback(const VOKA::String& message) override;

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    Edit* edit;
    int trackIndex;
    bool inputSelected = false;
    std::unique_ptr<RecButton> recButton;
    std::unique_ptr<HorizontalLevelMeterComp> levelMeter;
    // The device the meter measures, so that another input with the same
    // name still gets a meter of its own.
    InputDevice* meteredDevice = nullptr;
};
